#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWebEnginePage>

class QAction;
class QMenu;
class QTimer;
class QWebChannel;
class QWebEngineView;

namespace velmo {

class DnfUpdateApplyWorker;
class DnfUpdateCheckWorker;
class Downloads;
class FullScreen;
class GameWatcher;
class LoadRecovery;
class MainPage;
class MessengerBridge;
class PageZoom;
class TrayHostWatcher;
class TrayNotices;
class VersionCheckWorker;
enum class NoticeKind;

class MessengerWindow : public QMainWindow
{
    Q_OBJECT

public:
    MessengerWindow();
    ~MessengerWindow() override;

    void _show_window();
    // A later start asked for the window, with the desktop's activation token if it had one.
    void _show_window_for_start(const QByteArray &activation_token);
    void _toggle_window();
    void _on_tray_activated(QSystemTrayIcon::ActivationReason reason);
    void _show_about();
    void _on_permission_requested(const QUrl &origin, QWebEnginePage::Feature feature);
    void _on_popup_opened();
    // Before the program loads the page again itself: a fresh channel, so that the
    // page's subscription to gameChanged shows when its channel is ready.
    void _renew_channel();
    // A click that the notification server reports, on a notice of a known kind.
    void _on_notice_clicked(velmo::NoticeKind kind);
    void _update_tray_tooltip();

    // The About box's rich text, separate so it can be checked without a modal dialog.
    static QString _about_text();

    // Update channels (messengerwindow_updates.cpp).
    void _setup_update_channel();
    void _check_for_updates();
    void _on_update_available(const QString &new_version, const QString &url);
    void _on_tray_message_clicked();
    void _check_for_dnf_updates();
    void _on_dnf_update_available(const QString &new_version);
    void _apply_dnf_update();
    void _on_dnf_update_applied(bool ok);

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
    QWebChannel *_channel = nullptr;
    QAction *act_autostart = nullptr;
    Downloads *_downloads = nullptr;
    FullScreen *_full_screen = nullptr;
    PageZoom *_zoom = nullptr;

    // Update state. A worker member is null or holds the latest worker of its kind;
    // finished workers delete themselves, which nulls the member.
    QString _pending_update_url;
    bool _pending_dnf_update = false;
    QPointer<VersionCheckWorker> _version_worker;
    QPointer<DnfUpdateCheckWorker> _dnf_check_worker;
    QPointer<DnfUpdateApplyWorker> _dnf_apply_worker;
    QTimer *_update_timer = nullptr;
    GameWatcher *_game_watcher = nullptr;
    LoadRecovery *_recovery = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void _build_tray_menu();
    QWebChannel *_make_channel();
    void _create_tray();
    bool _has_tray() const;
    void _stop_workers();
};

} // namespace velmo
