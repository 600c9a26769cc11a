/*
 * Builds this program's autostart entry from its desktop entry name, its Run-key value name and
 * its launch command, then hands it to the platform's read and store calls, rebuilt fresh on each
 * call.
 */
#include "integrations/autostart.h"

#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDir>

namespace velmo {

QString AUTOSTART_LINUX_OVERRIDE()
{
    return xdg_autostart_override(QString::fromLatin1(DESKTOP_ENTRY_NAME));
}

QString autostart_command()
{
    // Quoted so a path containing spaces stays one argument; separators follow the platform's
    // native form.
    return QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
            + QStringLiteral("\" --minimized");
}

AutostartEntry autostart_entry()
{
    return {QString::fromLatin1(DESKTOP_ENTRY_NAME), QString::fromLatin1(AUTOSTART_REG_NAME), autostart_command()};
}

bool is_autostart_enabled()
{
    return read_autostart(autostart_entry());
}

bool set_autostart(bool enabled)
{
    return store_autostart(autostart_entry(), enabled);
}

} // namespace velmo
