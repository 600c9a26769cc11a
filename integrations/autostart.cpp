#include "integrations/autostart.h"

#include "app/settings.h"
#include "app/textdecoding.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmo {

QString AUTOSTART_LINUX_OVERRIDE()
{
    return QDir::homePath() + QStringLiteral("/.config/autostart/velmo-messenger.desktop");
}

QString _autostart_command()
{
    return QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
            + QStringLiteral("\" --minimized");
}

bool is_autostart_enabled()
{
    if (IS_WINDOWS)
        return _run_key_has_autostart(system_registry());
    return _override_allows_autostart(AUTOSTART_LINUX_OVERRIDE());
}

void set_autostart(bool enabled)
{
    if (IS_WINDOWS)
        _set_run_key_autostart(system_registry(), enabled);
    else
        _write_autostart_override(AUTOSTART_LINUX_OVERRIDE(), enabled);
}

bool _override_allows_autostart(const QString &override_path)
{
    // isFile() follows symbolic links and is false for a directory, a dangling link,
    // or a path that can't be examined at all.
    if (!QFileInfo(override_path).isFile())
        return true;
    QFile file(override_path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return true;
    return override_text_allows_autostart(bytes);
}

bool override_text_allows_autostart(const QByteArray &bytes)
{
    QString text;
    // An override that does not decode cleanly counts as unreadable, which means "start".
    if (!decode_locale_strict(bytes, &text))
        return true;
    // A plain substring test, letter case as written: only the spelling that this
    // program itself writes counts as off, wherever it stands in the text.
    return !text.contains(QLatin1String("Hidden=true"));
}

void _write_autostart_override(const QString &override_path, bool enabled)
{
    if (enabled) {
        QFile::remove(override_path);
        return;
    }
    if (!QDir().mkpath(QFileInfo(override_path).absolutePath()))
        return;
    // Written beside the override and renamed over it: a crash halfway never leaves a
    // truncated file, which the desktop would read as "start".
    QSaveFile file(override_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const qint64 size = qint64(sizeof(AUTOSTART_OVERRIDE_TEXT) - 1);
    if (file.write(AUTOSTART_OVERRIDE_TEXT, size) != size) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

bool _run_key_has_autostart(const Registry *registry)
{
    // The data is never compared, nor its type: a value left by another copy of the
    // program, or pointing elsewhere, still means start at login is on. A missing or
    // unreadable key reads as off.
    return registry
            && registry->has_value(QString::fromLatin1(AUTOSTART_REG_KEY), QString::fromLatin1(AUTOSTART_REG_NAME));
}

void _set_run_key_autostart(Registry *registry, bool enabled)
{
    if (!registry)
        return;
    // The registry opens the Run key with set-value access only and never creates it;
    // a value already gone counts as deleted. Failures change nothing and stay silent.
    const QString key = QString::fromLatin1(AUTOSTART_REG_KEY);
    const QString name = QString::fromLatin1(AUTOSTART_REG_NAME);
    if (enabled)
        registry->set_string(key, name, _autostart_command());
    else
        registry->delete_value(key, name);
}

} // namespace velmo
