#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace velmo {

class KdeAvatarSyncWorker;
class MainPage;
class PendingWindowDrag;
class TrayNotices;

// "top-left" and the like: parts split at hyphens, each mapped exactly (capitals
// count), unknown and empty parts skipped, the rest or-ed together.
Qt::Edges parse_resize_edges(const QString &edge);

// The one object the page sees, published as "bridge". Its meta-object is the page's
// view: signals and public slots only, in this order. Plain public methods (leading
// underscore) are not published by the web channel.
class MessengerBridge : public QObject
{
    Q_OBJECT

public:
    // The page whose origin every member checks, and the window its title bar moves.
    MessengerBridge(TrayNotices *notices, MainPage *page, QWidget *window, QObject *parent);

    // Reports the game being played to the page (gameChanged), if it shows the messenger.
    void forward_game(const QString &name, const QString &appid);

    // Runs `action` once, on the next turn of the event loop, when a page next
    // subscribes to gameChanged through a fresh web channel: that page's channel is
    // then ready and a report reaches it.
    void when_game_listener_subscribes(std::function<void()> action);

Q_SIGNALS:
    void gameChanged(const QString &name, const QString &appid);

public Q_SLOTS:
    void syncKdeAvatar(const QString &url, const QString &email);
    QString configureThunderbird(const QString &email, const QString &display_name);
    void copyMailboxPassword(const QString &password);
    void notify(const QString &title, const QString &body);
    void startWindowDrag();
    void startWindowResize(const QString &edge);
    void minimizeWindow();
    void toggleMaximizeWindow();
    void closeWindow();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    // Every member acts only while the main page shows the messenger's own origin: a
    // navigation to another site must not inherit the mailbox, clipboard or account.
    bool _page_is_messenger() const;
    void _copy_mailbox_password(const QString &password);

    TrayNotices *_notices = nullptr;
    QPointer<MainPage> _page;
    QPointer<QWidget> _window;
    std::function<void()> _on_next_game_listener;
    // Made with the window's native window, on the first move request.
    QPointer<PendingWindowDrag> _drag;
    // The latest account-picture sync; null before the first and once a finished one
    // has been released.
    QPointer<KdeAvatarSyncWorker> _avatar_worker;
};

} // namespace velmo
