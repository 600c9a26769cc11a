/*
 * A platform-name test for Wayland, and a pure tray-click decision: for example, shown, not
 * minimised and inactive on Wayland gives Show.
 */
#include "shell/windowsystem.h"

#include <QGuiApplication>

namespace velmo {

bool on_wayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

TrayClick tray_click_action(bool reports_minimised, bool visible, bool minimised, bool active)
{
    if (!visible || minimised)
        return TrayClick::Show;
    if (!reports_minimised && !active)
        return TrayClick::Show;
    return TrayClick::Hide;
}

} // namespace velmo
