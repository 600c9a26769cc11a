/*
 * Binds the freedesktop notification service, at its well-known name and object path, on the
 * connection the caller passes in.
 */
#include "platform/unix/notificationsinterface.h"

namespace velmo {

NotificationsInterface::NotificationsInterface(const QDBusConnection &connection, QObject *parent)
    : QDBusAbstractInterface(QStringLiteral("org.freedesktop.Notifications"),
                             QStringLiteral("/org/freedesktop/Notifications"), "org.freedesktop.Notifications",
                             connection, parent)
{
}

} // namespace velmo
