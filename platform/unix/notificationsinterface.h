#pragma once

#include <QDBusAbstractInterface>

namespace velmo {

// The notification server's signals as Qt signals. QtDBus subscribes to a signal
// declared here once something connects to it, with the service name as sender: a
// signal of the same name from any other bus connection never reaches us.
class NotificationsInterface : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    NotificationsInterface(const QDBusConnection &connection, QObject *parent);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action_key);
    void NotificationClosed(uint id, uint reason);
};

} // namespace velmo
