#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace velmo {

class DesktopNotifier;

// What a click on a notice leads to, where the notification server tells which one was
// clicked: an update offer to the update, a download's outcome to the download folder,
// any other notice (a chat message, the program's own) to the window.
enum class NoticeKind { Chat, UpdateOffer, Download };

// Where the program's notices go, and where a click on one of them comes back from.
// While a freedesktop notification server is on the session bus (a Linux desktop) the
// notices go to it directly: Qt's tray sends Information notices without any action,
// so the server offers nothing to click, and Qt reports every program's notice clicks
// as its own. While there is none (Windows, a desktop without such a server, a shell
// restarting) they are the tray icon's own messages, whose clicks the tray reports.
class TrayNotices : public QObject
{
    Q_OBJECT

public:
    explicit TrayNotices(QObject *parent);

    // The tray icon, once it exists. through_server: the icon lives on D-Bus, so its
    // messages are the notification server's too, and its messageClicked repeats every
    // click the server reports (any program's): those reach us through the server alone.
    void set_tray(QSystemTrayIcon *tray, bool through_server);

    void show(const QString &title, const QString &text, int ms, NoticeKind kind = NoticeKind::Chat);

Q_SIGNALS:
    // A click on one of the tray's own messages: the toolkit does not tell which.
    void clicked();
    // A click on one of our notices, as the notification server reported it.
    // `activation_token`: the server's token for the click, empty when it gave none.
    void noticeClicked(velmo::NoticeKind kind, const QByteArray &activation_token);

private:
    struct Notice
    {
        QString title;
        QString text;
        int ms = 0;
        NoticeKind kind = NoticeKind::Chat;
    };

    void _show_held();

    QSystemTrayIcon *_tray = nullptr;
    DesktopNotifier *_notifier = nullptr;
    // Notices raised while there was neither a server nor a tray icon yet (the first
    // seconds of a login), shown as soon as one of them comes.
    QList<Notice> _held;
};

} // namespace velmo
