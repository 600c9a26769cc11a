#include "platform/desktopnotifier.h"

// Windows has no freedesktop notification server: notices stay with the tray icon's
// balloons, whose clicks the tray reports itself.

namespace velmo {

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
}

void DesktopNotifier::notify(const QString &, const QString &, int, int)
{
}

void DesktopNotifier::_on_notify_answered(QDBusPendingCallWatcher *, int)
{
}

void DesktopNotifier::_on_action_invoked(uint, const QString &)
{
}

void DesktopNotifier::_on_notification_closed(uint, uint)
{
}

void DesktopNotifier::_on_owner_changed(const QString &, const QString &, const QString &)
{
}

} // namespace velmo
