#include "platform/desktopnotifier.h"

// Windows has no freedesktop notification server: notices stay with the tray icon's
// balloons, whose clicks the tray reports itself.

namespace velmo {

class DesktopNotifier::Private
{
};

DesktopNotifier::DesktopNotifier(const QString &, const QString &, QObject *parent)
    : QObject(parent)
{
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::is_present() const
{
    return false;
}

void DesktopNotifier::notify(const QString &, const QString &, int, int)
{
}

} // namespace velmo
