/*
 * Sets a default for the web engine's flags variable and recognises a VelmoOS system from
 * /etc/os-release, reading the file afresh at each call; Windows, a missing file or an unreadable
 * one all give false.
 */
#include "app/environment.h"

#include "app/settings.h"

#include <QFile>

namespace velmo {

void apply_webengine_flags_default()
{
    if (IS_WINDOWS)
        return;
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", DEFAULT_CHROMIUM_FLAGS);
}

bool os_release_marks_velmoos(const QByteArray &text)
{
    // Bytes, not text: undecodable bytes elsewhere in the file can't hide the marker.
    static const QByteArray marker("VELMOOS_VERSION=");
    // A marker line with a trailing '\r' still matches, but an indented one does not.
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(marker))
            return true;
    }
    return false;
}

bool _is_velmoos()
{
    if (IS_WINDOWS)
        return false;
    QFile file(QStringLiteral("/etc/os-release"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return os_release_marks_velmoos(file.readAll());
}

} // namespace velmo
