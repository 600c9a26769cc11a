/*
 * Carries out what the page asks of the program: window moves, resizes and state changes, notices,
 * an avatar sync, mail setup and a password copy, and sends gameChanged the other way. Each
 * request first checks _page_is_messenger (window and page present, bridge open, current address
 * on the messenger's origin) and otherwise does nothing or returns "skipped". Window moves go
 * through one reused PendingWindowDrag, resizes through the platform's system resize, the password
 * through the clipboard. A callback set by when_game_listener_subscribes runs once, the next time
 * anything connects to gameChanged.
 */
#include "shell/messengerbridge.h"

#include "foundation/environment.h"
#include "foundation/settings.h"
#include "foundation/workers.h"
#include "integrations/avatarsync.h"
#include "integrations/thunderbird.h"
#include "shell/mainpage.h"
#include "shell/originpolicy.h"
#include "shell/traynotice.h"
#include "shell/windowdrag.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace velmo {

namespace {
// How long a page notification stays up, in milliseconds.
constexpr int NOTIFY_MS = 6000;
}

// Example: "top-left" gives TopEdge and LeftEdge; unknown parts are skipped, so "" or "middle"
// gives no edge at all.
Qt::Edges parse_resize_edges(const QString &edge)
{
    Qt::Edges edges;
    for (const QString &part : edge.split(QLatin1Char('-'))) {
        if (part == QLatin1String("top"))
            edges |= Qt::TopEdge;
        else if (part == QLatin1String("bottom"))
            edges |= Qt::BottomEdge;
        else if (part == QLatin1String("left"))
            edges |= Qt::LeftEdge;
        else if (part == QLatin1String("right"))
            edges |= Qt::RightEdge;
    }
    return edges;
}

MessengerBridge::MessengerBridge(TrayNotices *notices, MainPage *page, QWidget *window, QObject *parent)
    : QObject(parent)
    , _notices(notices)
    , _page(page)
    , _window(window)
{
}

bool MessengerBridge::_page_is_messenger() const
{
    // bridge_open turns false as soon as the main frame accepts a navigation elsewhere, before
    // url() changes; the origin check covers the page once it has changed.
    return _window && _page && _page->bridge_open() && same_origin(_page->url(), QUrl(SOCIAL_URL()));
}

void MessengerBridge::when_game_listener_subscribes(std::function<void()> action)
{
    // Replaces any action not yet run: only one is held.
    _on_next_game_listener = std::move(action);
}

void MessengerBridge::forward_game(const QString &name, const QString &appid)
{
    if (_page_is_messenger())
        Q_EMIT gameChanged(name, appid);
}

void MessengerBridge::connectNotify(const QMetaMethod &signal)
{
    // Runs at most once: the exchange empties the slot, so later subscriptions do nothing until a
    // new action is set.
    if (!_on_next_game_listener || signal != QMetaMethod::fromSignal(&MessengerBridge::gameChanged))
        return;
    // Queued: the channel is still in the middle of connecting.
    QTimer::singleShot(0, this, std::exchange(_on_next_game_listener, nullptr));
}

void MessengerBridge::syncKdeAvatar(const QString &url, const QString &email)
{
    if (url.isEmpty() || !_page_is_messenger() || !_is_velmoos())
        return;
    // One sync at a time; a request during one is dropped, not queued.
    if (_avatar_worker && _avatar_worker->isRunning())
        return;
    _avatar_worker = new KdeAvatarSyncWorker(url, email, this);
    start_worker(_avatar_worker);
}

QString MessengerBridge::configureThunderbird(const QString &email, const QString &display_name)
{
    // The caller gets "skipped" when the page is not the messenger, rather than a result.
    if (!_page_is_messenger())
        return QStringLiteral("skipped");
    return configure_thunderbird_account(email, display_name);
}

void MessengerBridge::copyMailboxPassword(const QString &password)
{
    if (password.isEmpty() || !_page_is_messenger())
        return;
    _copy_mailbox_password(password);
}

void MessengerBridge::_copy_mailbox_password(const QString &password)
{
    // The clipboard is the password's only stop: never a file, a log or the profile.
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Without a clipboard the password goes nowhere and nothing else happens.
    if (!clipboard)
        return;
    // The hint keeps the password out of clipboard managers' histories (Klipper keeps
    // its history on disk), while a paste still gets the text.
    auto *data = new QMimeData;
    data->setText(password);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes the new data, so the password is in place before Thunderbird starts.
    clipboard->setMimeData(data);
    launch_thunderbird();
    show_app_notice(_notices, mailbox_password_notice(), MAILBOX_PASSWORD_NOTICE_MS);
}

void MessengerBridge::notify(const QString &title, const QString &body)
{
    if (!_page_is_messenger())
        return;
    show_tray_notice(_notices, title, body, NOTIFY_MS);
}

void MessengerBridge::startWindowDrag()
{
    if (!_page_is_messenger())
        return;
    QWindow *handle = _window->windowHandle();
    // A window never shown may still own a native handle; moving it means nothing.
    if (!handle || !_window->isVisible())
        return;
    // Made once and reused for later presses; a null QPointer after its destruction makes a new
    // one.
    if (!_drag)
        _drag = new PendingWindowDrag(handle);
    _drag->arm();
}

void MessengerBridge::startWindowResize(const QString &edge)
{
    if (!_page_is_messenger())
        return;
    QWindow *handle = _window->windowHandle();
    if (!handle || !_window->isVisible())
        return;
    // An edge string naming no known side gives no edges, and no resize starts.
    const Qt::Edges edges = parse_resize_edges(edge);
    if (edges)
        handle->startSystemResize(edges);
}

void MessengerBridge::minimizeWindow()
{
    if (_page_is_messenger())
        _window->showMinimized();
}

void MessengerBridge::toggleMaximizeWindow()
{
    if (_page_is_messenger())
        toggle_maximized(_window);
}

void MessengerBridge::closeWindow()
{
    if (_page_is_messenger())
        _window->close();
}

} // namespace velmo
