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
    // Sent just before ActionInvoked by servers that let the program come forward on
    // Wayland (Plasma): the token of the user's click, for the compositor.
    void ActivationToken(uint id, const QString &activation_token);
};

} // namespace velmo
