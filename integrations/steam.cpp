#include "integrations/steam.h"

#include "foundation/settings.h"
#include "integrations/logging.h"
#include "platform/processes.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmo {

namespace {

// The Steam client's two default install locations on Windows; SteamPath in the
// registry names the real one, which may be elsewhere.
const char *const WINDOWS_STEAM_BASES[] = {
    "C:\\Program Files (x86)\\Steam",
    "C:\\Program Files\\Steam",
};

// Linux: the native client (a symbolic link it keeps, and where it really lives),
// then the Flatpak.
const char *const HOME_STEAMAPPS[] = {
    ".steam/steam/steamapps",
    ".local/share/Steam/steamapps",
    ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps",
};

QString read_steam_file(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lc_steam).noquote() << "cannot read" << path << "-" << file.errorString();
        return QString();
    }
    return decode_dropping_invalid(file.readAll());
}

void add_if_directory(QStringList &folders, const QString &path)
{
    if (!folders.contains(path) && QFileInfo(path).isDir())
        folders << path;
}

} // namespace

SteamHost SteamHost::current()
{
    SteamHost host;
    host.is_windows = IS_WINDOWS;
    host.registry = system_registry();
    host.processes = system_process_table();
    host.home = QDir::homePath();
    return host;
}

QString decode_dropping_invalid(const QByteArray &bytes)
{
    QString text = QString::fromLocal8Bit(bytes);
    text.remove(QChar(QChar::ReplacementCharacter));
    return text;
}

QString join_steam_path(const QString &parent, const QString &child, bool is_windows)
{
    const bool ends_with_separator = parent.endsWith(QLatin1Char('/'))
            || (is_windows && parent.endsWith(QLatin1Char('\\')));
    if (ends_with_separator)
        return parent + child;
    return parent + (is_windows ? QLatin1Char('\\') : QLatin1Char('/')) + child;
}

QString halve_backslash_pairs(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        result += value.at(i);
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\\'))
            ++i;
    }
    return result;
}

QStringList library_paths_in_vdf(const QString &text)
{
    // A NUL belongs in no path (the system would cut the path there): such a value is
    // no library.
    static const QRegularExpression path_entry(QStringLiteral("\"path\"\\s+\"([^\"\\x00]+)\""));
    QStringList paths;
    QRegularExpressionMatchIterator it = path_entry.globalMatch(text);
    while (it.hasNext())
        paths << halve_backslash_pairs(it.next().captured(1));
    return paths;
}

std::optional<QString> game_name_in_manifest(const QString &text)
{
    static const QRegularExpression name_entry(QStringLiteral("\"name\"\\s+\"([^\"\\x00]+)\""));
    const QRegularExpressionMatch match = name_entry.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> appid_in_arguments(const QStringList &arguments)
{
    // Steam starts each game as `reaper SteamLaunch AppId=<id> -- <game>`. ASCII
    // digits only, and "AppId" spelt exactly so.
    static const QRegularExpression appid(QStringLiteral("AppId=([0-9]+)"));
    const QRegularExpressionMatch match = appid.match(arguments.join(QLatin1Char(' ')));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> detect_running_steam_appid()
{
    return detect_running_steam_appid(SteamHost::current());
}

std::optional<QString> detect_running_steam_appid(const SteamHost &host)
{
    if (host.is_windows) {
        // The client keeps RunningAppID current: the game's AppID, 0 when none.
        if (!host.registry)
            return std::nullopt;
        const auto running = host.registry->read_dword(QString::fromLatin1(STEAM_REG_KEY),
                                                       QString::fromLatin1(STEAM_RUNNING_APPID_VALUE));
        if (!running || *running == 0)
            return std::nullopt;
        return QString::number(*running);
    }

    // Steam on Linux runs every game under its launcher `reaper`, whose arguments
    // carry the AppID. Names are cheap; owners and command lines are read for
    // launchers only. Another user's launcher is their game, not ours, and anyone
    // can name a process so.
    if (!host.processes)
        return std::nullopt;
    std::optional<QString> found;
    host.processes->for_each([&found](const ProcessEntry &process) {
        if (!process.name().contains(QLatin1String("reaper"), Qt::CaseInsensitive) || !process.is_ours())
            return true;
        found = appid_in_arguments(process.arguments());
        return !found.has_value();
    });
    return found;
}

QStringList steam_folder_candidates(const SteamHost &host)
{
    QStringList candidates;
    if (host.is_windows) {
        if (host.registry) {
            const auto steam_path = host.registry->read_string(QString::fromLatin1(STEAM_REG_KEY),
                                                               QString::fromLatin1(STEAM_PATH_VALUE));
            if (steam_path)
                candidates << join_steam_path(*steam_path, QStringLiteral("steamapps"), true);
        }
        for (const char *base : WINDOWS_STEAM_BASES)
            candidates << join_steam_path(QString::fromLatin1(base), QStringLiteral("steamapps"), true);
    } else {
        for (const char *relative : HOME_STEAMAPPS)
            candidates << join_steam_path(host.home, QString::fromLatin1(relative), false);
    }
    return candidates;
}

QStringList find_steam_library_folders()
{
    return find_steam_library_folders(SteamHost::current());
}

QStringList find_steam_library_folders(const SteamHost &host)
{
    QStringList folders;
    for (const QString &candidate : steam_folder_candidates(host))
        add_if_directory(folders, candidate);

    // Further libraries are listed in the first-pass folders' own files only; a
    // library found that way is not searched in turn.
    const QStringList first_pass = folders;
    for (const QString &folder : first_pass) {
        const QString text = read_steam_file(join_steam_path(folder, QStringLiteral("libraryfolders.vdf"),
                                                              host.is_windows));
        for (const QString &library : library_paths_in_vdf(text))
            add_if_directory(folders, join_steam_path(library, QStringLiteral("steamapps"), host.is_windows));
    }
    return folders;
}

QString game_name_from_appid(const QString &appid)
{
    return game_name_from_appid(appid, SteamHost::current());
}

QString game_name_from_appid(const QString &appid, const SteamHost &host)
{
    const QString manifest = QStringLiteral("appmanifest_") + appid + QStringLiteral(".acf");
    for (const QString &folder : find_steam_library_folders(host)) {
        const auto name = game_name_in_manifest(read_steam_file(join_steam_path(folder, manifest,
                                                                                  host.is_windows)));
        if (name)
            return *name;
    }
    return QCoreApplication::translate("velmo::Steam", "Jeu Steam %1").arg(appid);
}

} // namespace velmo
