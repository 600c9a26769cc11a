#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QSystemTrayIcon>

class QMenu;
class QStackedWidget;
class QWebEngineView;

namespace velmo {

class Downloads;
class FullScreen;
class GameWatcher;
class LoadRecovery;
class MainPage;
class MessengerBridge;
class PageZoom;
class TrayHostWatcher;
class TrayNotices;
class UpdateChannels;
enum class NoticeKind;

// The program's one window: the messenger page in a frameless window, the tray icon
// and its menu, and the wiring between the page, the bridge, the notices and the
// update channels.
class MessengerWindow : public QMainWindow
{
    Q_OBJECT

public:
    MessengerWindow();
    ~MessengerWindow() override;

    // A later start asked for the window, with the desktop's activation token if it had one.
    void show_for_start(const QByteArray &activation_token);

    // The About box's rich text, separate so it can be checked without a modal dialog.
    static QString about_text();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The set-up steps of the constructor, in this order.
    QStackedWidget *_setup_page();
    void _setup_tray();
    void _setup_page_tools();
    void _setup_bridge();
    void _setup_updates();
    void _setup_recovery(QStackedWidget *stack);

    void _build_tray_menu();
    void _create_tray();
    bool _has_tray() const;
    void _update_tray_tooltip();
    void _show_window();
    void _show_window_for(const QByteArray &activation_token);
    void _toggle_window();
    void _on_tray_activated(QSystemTrayIcon::ActivationReason reason);
    void _show_about();
    void _on_popup_opened();
    // Before the program loads the page again itself: a fresh channel, so that the
    // page's subscription to gameChanged shows when its channel is ready.
    void _renew_channel();
    // A click that the notification server reports, on a notice of a known kind.
    void _on_notice_clicked(velmo::NoticeKind kind, const QByteArray &activation_token);

    QIcon _icon;
    QWebEngineView *_view = nullptr;
    MainPage *_page = nullptr;
    // Null until the desktop's tray is settled (TrayHostWatcher).
    QSystemTrayIcon *_tray = nullptr;
    TrayHostWatcher *_tray_host = nullptr;
    // Every notice goes out through here; clicks on them come back through it.
    TrayNotices *_notices = nullptr;
    QMenu *_tray_menu = nullptr;
    MessengerBridge *_bridge = nullptr;
    Downloads *_downloads = nullptr;
    FullScreen *_full_screen = nullptr;
    PageZoom *_zoom = nullptr;
    UpdateChannels *_updates = nullptr;
    GameWatcher *_game_watcher = nullptr;
    LoadRecovery *_recovery = nullptr;
};

} // namespace velmo
