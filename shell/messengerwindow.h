#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWebEnginePage>

class QMenu;
class QWebChannel;
class QWebEngineView;

namespace velmo {

class GameWatcher;
class MainPage;
class MessengerBridge;

class MessengerWindow : public QMainWindow
{
    Q_OBJECT

public:
    MessengerWindow();
    ~MessengerWindow() override;

    void _show_window();
    void _toggle_window();
    void _on_tray_activated(QSystemTrayIcon::ActivationReason reason);
    void _show_about();
    void _on_permission_requested(const QUrl &origin, QWebEnginePage::Feature feature);
    void _on_popup_opened();

    // The About box's rich text, separate so it can be checked without a modal dialog.
    static QString _about_text();

    QIcon _icon;
    QWebEngineView *_view = nullptr;
    MainPage *_page = nullptr;
    QSystemTrayIcon *_tray = nullptr;
    QMenu *_tray_menu = nullptr;
    MessengerBridge *_bridge = nullptr;
    QWebChannel *_channel = nullptr;
    GameWatcher *_game_watcher = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void _build_tray_menu();
    void _stop_workers();
};

} // namespace velmo
