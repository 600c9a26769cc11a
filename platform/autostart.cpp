#include "platform/autostart.h"

#include "foundation/textdecoding.h"
#include "platform/logging.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace velmo {

QString xdg_autostart_override(const QString &desktop_entry)
{
    return QDir::homePath() + QStringLiteral("/.config/autostart/") + desktop_entry + QStringLiteral(".desktop");
}

XdgAutostart::XdgAutostart(const QString &override_path)
    : _override_path(override_path)
{
}

bool XdgAutostart::is_enabled() const
{
    // isFile() follows symbolic links and is false for a directory, a dangling link,
    // or a path that can't be examined at all.
    if (!QFileInfo(_override_path).isFile())
        return true;
    QFile file(_override_path);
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

bool XdgAutostart::set_enabled(bool enabled) const
{
    if (enabled) {
        QFile file(_override_path);
        if (file.remove())
            return true;
        // Nothing to remove is no failure; a dangling link is something, and was removed.
        const QFileInfo info(_override_path);
        if (!info.exists() && !info.isSymLink())
            return true;
        qCDebug(lc_autostart, "could not remove %s: %s", qUtf8Printable(_override_path),
                qUtf8Printable(file.errorString()));
        return false;
    }
    const QString folder = QFileInfo(_override_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        // QDir gives no reason of its own; the failing call's errno is the reason.
        const int error = errno;
        qCDebug(lc_autostart, "could not create the folder %s: %s", qUtf8Printable(folder),
                qUtf8Printable(qt_error_string(error)));
        return false;
    }
    // Written beside the override and renamed over it: a crash halfway never leaves a
    // truncated file, which the desktop would read as "start".
    QSaveFile file(_override_path);
    const qint64 size = qint64(sizeof(AUTOSTART_OVERRIDE_TEXT) - 1);
    const char *failed = nullptr;
    if (!file.open(QIODevice::WriteOnly))
        failed = "open";
    else if (file.write(AUTOSTART_OVERRIDE_TEXT, size) != size)
        failed = "write";
    else if (!file.commit())
        failed = "save";
    if (!failed)
        return true;
    // The file written beside the override goes with `file`, uncommitted.
    qCDebug(lc_autostart, "could not %s %s: %s", failed, qUtf8Printable(_override_path),
            qUtf8Printable(file.errorString()));
    return false;
}

RunKeyAutostart::RunKeyAutostart(Registry *registry, const QString &value_name, const QString &command)
    : _registry(registry)
    , _value_name(value_name)
    , _command(command)
{
}

bool RunKeyAutostart::is_enabled() const
{
    // The data is never compared, nor its type: a value left by another copy of the
    // program, or pointing elsewhere, still means start at login is on. A missing or
    // unreadable key reads as off.
    return _registry && _registry->has_value(QString::fromLatin1(AUTOSTART_REG_KEY), _value_name);
}

bool RunKeyAutostart::set_enabled(bool enabled) const
{
    if (!_registry) {
        qCDebug(lc_autostart, "no registry to store start at login in");
        return false;
    }
    // The registry opens the Run key with set-value access only and never creates it;
    // a value already gone counts as deleted. A failure changes nothing.
    const QString key = QString::fromLatin1(AUTOSTART_REG_KEY);
    if (enabled ? _registry->set_string(key, _value_name, _command) : _registry->delete_value(key, _value_name))
        return true;
    qCDebug(lc_autostart, "could not %s the value %s under HKEY_CURRENT_USER\\%s",
            enabled ? "write" : "delete", qUtf8Printable(_value_name), qUtf8Printable(key));
    return false;
}

} // namespace velmo
