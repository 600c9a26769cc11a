#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QDBusPendingCallWatcher;

namespace velmo {

class NotificationsInterface;

// The desktop's own notification server (org.freedesktop.Notifications on the session
// bus), where the platform has one. Notices sent here offer a default action, so the
// server lets the user click them; clicked() fires for a click on one of our own
// notices only, as told by the server itself.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // A notification server runs on the session bus or the bus can start one. Asks the
    // bus synchronously (a local round trip), so it is asked once, at start.
    static bool is_available();

    // Sends the notice without waiting for the server; the id it hands back is kept
    // once its answer arrives.
    void notify(const QString &title, const QString &text, int ms);

Q_SIGNALS:
    void clicked();

private:
    void _send(const QString &title, const QString &text, int ms);
    void _ask_capabilities();
    void _forget_capabilities();
    void _on_notify_answered(QDBusPendingCallWatcher *call);
    void _on_action_invoked(uint id, const QString &action_key);
    void _on_notification_closed(uint id, uint reason);

    NotificationsInterface *_server = nullptr;
    // Ids of our notices still on screen (or in the server's history).
    QSet<uint> _sent_ids;

    // Whether the server reads notice bodies as markup: asked once per server, and
    // notices wait for the answer so that none goes out in the wrong form.
    enum class Markup { Unknown, Asking, Plain, Rendered };
    Markup _markup = Markup::Unknown;
    uint _server_generation = 0;
    struct WaitingNotice {
        QString title;
        QString text;
        int ms;
    };
    QList<WaitingNotice> _waiting;
};

} // namespace velmo
