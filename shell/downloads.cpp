#include "shell/downloads.h"

#include "foundation/settings.h"
#include "shell/logging.h"
#include "shell/originpolicy.h"
#include "shell/traynotice.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QWebEngineDownloadRequest>
#else
#include <QWebEngineDownloadItem>
#endif

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace velmo {

namespace {
constexpr int OUTCOME_MS = 6000;
// Room for " (999)" and the engine's own suffix on its partial file within the
// 255 bytes most file systems allow for a name.
constexpr int MAX_NAME_BYTES = 200;
// An extension longer than this is part of the name, not a type.
constexpr int MAX_EXTENSION = 16;
constexpr int MAX_RENAME_ATTEMPTS = 100;
// The engine lets go of a broken-off download's partial file on its own thread, after
// it has told us the download ended: a folder removed at that moment can be left
// behind, or made again, by its last steps. It is looked at again once they are done.
constexpr int LATE_SWEEPS_MS[] = {1000, 5000};
// The hidden folder each download is written into: QTemporaryDir puts six letters or
// digits in place of the Xs.
const char TEMPORARY_PREFIX[] = ".velmo-";
const char TEMPORARY_PLACEHOLDER[] = "XXXXXX";

bool unsafe_char(QChar c)
{
    // Control and format characters (line breaks, right-to-left overrides that make
    // "txt.exe" read as "exe.txt"), separators and the characters Windows reserves.
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    return QStringLiteral("<>:\"/\\|?*").contains(c);
}

// Names Windows keeps for devices, whatever the case and extension: "NUL.txt" there
// is no file but the null device.
bool device_name(const QString &name)
{
    static const QRegularExpression devices(
            QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9\u00B9\u00B2\u00B3]|LPT[0-9\u00B9\u00B2\u00B3]) *(\\..*)?$"),
            QRegularExpression::CaseInsensitiveOption);
    return devices.match(name).hasMatch();
}

// Where the extension starts (the last dot, not the first character), or the length.
int extension_start(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.size() - dot <= MAX_EXTENSION ? dot : name.size();
}
} // namespace

Downloads::Downloads(QWebEngineProfile *profile, QWebEnginePage *page, TrayNotices *notices, QObject *parent)
    : QObject(parent)
    , _page(page)
    , _notices(notices)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &Downloads::_on_requested);
    // One instance runs per user, and it has started no download yet: a folder of ours
    // is what a killed run (a crash, a logout) left.
    remove_leftovers(folder());
}

Downloads::~Downloads()
{
    // Quitting ends unfinished downloads; their partial files go with their folders.
    for (auto it = _running.begin(); it != _running.end(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->cancel();
        delete it.value();
    }
}

QString Downloads::folder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir;
}

QString Downloads::safe_file_name(const QString &suggested)
{
    QString name = suggested;
    // Only the last part of a path: "../../.bashrc" is ".bashrc", then "bashrc".
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(slash + 1);
    for (QChar &c : name) {
        if (unsafe_char(c))
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    // A leading dot hides the file; trailing dots and spaces vanish on Windows.
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        name = tr("téléchargement");
    if (device_name(name))
        name.prepend(QLatin1Char('_'));
    // Shortened before the extension, never inside a surrogate pair.
    const int ext = extension_start(name);
    QString base = name.left(ext);
    const QString extension = name.mid(ext);
    while (!base.isEmpty() && (base + extension).toUtf8().size() > MAX_NAME_BYTES) {
        base.chop(1);
        if (!base.isEmpty() && base.at(base.size() - 1).isHighSurrogate())
            base.chop(1);
    }
    if (base.trimmed().isEmpty())
        base = tr("téléchargement");
    return base + extension;
}

QString Downloads::free_path(const QString &dir, const QString &name)
{
    const QDir folder(dir);
    QString candidate = folder.filePath(name);
    const int ext = extension_start(name);
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = folder.filePath(QStringLiteral("%1 (%2)%3").arg(name.left(ext)).arg(n).arg(name.mid(ext)));
    return candidate;
}

void Downloads::remove_leftovers(const QString &dir)
{
    static const QRegularExpression ours(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(QLatin1String(TEMPORARY_PREFIX)) + QStringLiteral("[A-Za-z0-9]{6}")));
    // Links are not listed, so none is followed out of the folder. The name filter keeps
    // a full download folder from being looked at entry by entry at every start.
    const QFileInfoList found = QDir(dir).entryInfoList({QLatin1String(TEMPORARY_PREFIX) + QLatin1Char('*')},
                                                        QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : found) {
        if (!ours.match(info.fileName()).hasMatch() || info.isSymLink())
            continue;
#ifdef Q_OS_WIN
        if (info.isJunction())
            continue;
#endif
#ifdef Q_OS_UNIX
        // QTemporaryDir makes its folders for the user alone.
        constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        if (info.ownerId() != ::getuid() || (info.permissions() & others))
            continue;
#endif
        // The engine writes plain files there and nothing else: a folder holding
        // anything more is not one of ours.
        QDir folder(info.absoluteFilePath());
        const QFileInfoList inside = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!std::all_of(inside.cbegin(), inside.cend(),
                         [](const QFileInfo &entry) { return entry.isFile() && !entry.isSymLink(); }))
            continue;
        for (const QFileInfo &entry : inside)
            QFile::remove(entry.absoluteFilePath());
        if (folder.rmdir(folder.absolutePath()))
            qCDebug(lc_downloads) << "removed the leftover folder" << info.absoluteFilePath();
    }
}

void Downloads::open_folder() const
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder()));
}

void Downloads::_on_requested(DownloadItem *item)
{
    // The rule of the page bridge: the messenger's own page, showing the messenger.
    if (item->page() != _page || !_page || !same_origin(_page->url(), QUrl(SOCIAL_URL()))) {
        qCDebug(lc_downloads) << "refused a download from" << (item->page() ? item->page()->url() : QUrl());
        item->cancel();
        return;
    }
    // The engine tries a download that the network broke off again on its own, as a
    // new request of the same id: it goes on in the same place.
    for (auto it = _running.begin(); it != _running.end(); ++it) {
        if (it.key()->id() == item->id()) {
            Running *running = it.value();
            disconnect(it.key(), nullptr, this, nullptr);
            _running.erase(it);
            _start(item, running);
            return;
        }
    }
    const QString name = safe_file_name(item->suggestedFileName());
    const QString dir = folder();
    // A hidden folder of its own beside the final place: the same file system, so the
    // finished file moves in one step, and a failure removes every partial file.
    std::unique_ptr<QTemporaryDir> temporary;
    if (QDir().mkpath(dir))
        temporary = std::make_unique<QTemporaryDir>(QDir(dir).filePath(QLatin1String(TEMPORARY_PREFIX) + QLatin1String(TEMPORARY_PLACEHOLDER)));
    if (!temporary || !temporary->isValid()) {
        item->cancel();
        qCDebug(lc_downloads) << "cannot make a folder for the download in" << dir;
        show_app_notice(_notices, _failed_text(name), OUTCOME_MS, NoticeKind::Download);
        return;
    }
    _start(item, new Running{std::move(temporary), name});
}

void Downloads::_start(DownloadItem *item, Running *running)
{
    item->setDownloadDirectory(running->dir->path());
    item->setDownloadFileName(running->name);
    _running.insert(item, running);
    connect(item, &DownloadItem::stateChanged, this, [this, item] { _on_state_changed(item); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    connect(item, &DownloadItem::receivedBytesChanged, this, &Downloads::_update_progress);
    connect(item, &DownloadItem::totalBytesChanged, this, &Downloads::_update_progress);
#else
    connect(item, &DownloadItem::downloadProgress, this, &Downloads::_update_progress);
#endif
    connect(item, &QObject::destroyed, this, [this, item] {
        if (Running *gone = _running.take(item)) {
            delete gone;
            _update_progress();
        }
    });
    item->accept();
    _update_progress();
}

void Downloads::_on_state_changed(DownloadItem *item)
{
    switch (item->state()) {
    case DownloadItem::DownloadCompleted:
        _finish(item, true);
        break;
    case DownloadItem::DownloadInterrupted:
        qCDebug(lc_downloads).noquote() << "download interrupted:" << item->interruptReasonString();
        // The engine may try an interrupted download again on its own, into a folder
        // that is about to go: it ends here.
        disconnect(item, nullptr, this, nullptr);
        item->cancel();
        _finish(item, false);
        break;
    case DownloadItem::DownloadCancelled:
        _finish(item, false);
        break;
    default:
        break;
    }
}

void Downloads::_finish(DownloadItem *item, bool complete)
{
    Running *running = _running.take(item);
    if (!running)
        return;
    disconnect(item, nullptr, this, nullptr);
    QString shown = running->name;
    bool moved = false;
    if (complete) {
        const QString from = QDir(running->dir->path()).filePath(running->name);
        const QString dir = QFileInfo(running->dir->path()).absolutePath();
        // rename never replaces a file; one that took the free name meanwhile makes us look again.
        for (int attempt = 0; attempt < MAX_RENAME_ATTEMPTS && !moved && QFileInfo::exists(from); ++attempt) {
            const QString to = free_path(dir, running->name);
            moved = QFile::rename(from, to);
            if (moved)
                shown = QFileInfo(to).fileName();
        }
    }
    const QString temporary = running->dir->path();
    delete running; // the temporary folder, with whatever is left in it
    for (const int ms : LATE_SWEEPS_MS)
        QTimer::singleShot(ms, this, [temporary] { QDir(temporary).removeRecursively(); });
    _update_progress();
    show_app_notice(_notices, moved ? tr("Téléchargement terminé : %1").arg(shown) : _failed_text(shown), OUTCOME_MS,
                    NoticeKind::Download);
}

QString Downloads::_failed_text(const QString &name)
{
    return tr("Échec du téléchargement : %1").arg(name);
}

void Downloads::_update_progress()
{
    qint64 received = 0;
    qint64 total = 0;
    for (auto it = _running.cbegin(); it != _running.cend(); ++it) {
        if (it.key()->totalBytes() > 0) {
            received += qMin(it.key()->receivedBytes(), it.key()->totalBytes());
            total += it.key()->totalBytes();
        }
    }
    QString text;
    if (total > 0)
        text = tr("Téléchargement : %1 %").arg(int(received * 100 / total));
    else if (!_running.isEmpty())
        // Downloads whose size the server did not give have no share to show.
        text = tr("Téléchargement en cours...");
    if (text == _progress_text)
        return;
    _progress_text = text;
    Q_EMIT progressChanged(text);
}

} // namespace velmo
