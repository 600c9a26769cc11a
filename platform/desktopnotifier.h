#pragma once

#include <QList>
#include <QObject>
#include <QHash>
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

    // A notification server runs on the session bus now, or the bus can start one.
    // Followed through the server's bus name, so it is right at the moment of asking.
    bool is_present() const { return _present; }

    // Sends the notice without waiting for the server; the id it hands back is kept
    // once its answer arrives, with the caller's tag, which a click on it reports.
    void notify(const QString &title, const QString &text, int ms, int tag = 0);

Q_SIGNALS:
    void clicked(int tag);
    // The server came onto the bus or left it.
    void presenceChanged(bool present);

private:
    void _send(const QString &title, const QString &text, int ms, int tag);
    void _ask_capabilities();
    void _forget_capabilities();
    void _on_notify_answered(QDBusPendingCallWatcher *call, int tag);
    void _on_action_invoked(uint id, const QString &action_key);
    void _on_notification_closed(uint id, uint reason);
    void _on_owner_changed(const QString &service, const QString &old_owner, const QString &new_owner);

    NotificationsInterface *_server = nullptr;
    // Ids of our notices still on screen (or in the server's history), with their tags.
    QHash<uint, int> _sent_ids;
    bool _activatable = false;
    bool _present = false;

    // Whether the server reads notice bodies as markup: asked once per server, and
    // notices wait for the answer so that none goes out in the wrong form.
    enum class Markup { Unknown, Asking, Plain, Rendered };
    Markup _markup = Markup::Unknown;
    uint _server_generation = 0;
    struct WaitingNotice {
        QString title;
        QString text;
        int ms;
        int tag;
    };
    QList<WaitingNotice> _waiting;
};

} // namespace velmo
