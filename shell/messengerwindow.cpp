#include "shell/messengerwindow.h"

#include "foundation/icon.h"
#include "foundation/profile.h"
#include "foundation/settings.h"
#include "foundation/workers.h"
#include "integrations/autostart.h"
#include "integrations/gamewatcher.h"
#include "platform/trayhostwatcher.h"
#include "shell/contextmenu.h"
#include "shell/downloads.h"
#include "shell/fullscreen.h"
#include "shell/loadrecovery.h"
#include "shell/mainpage.h"
#include "shell/messengerbridge.h"
#include "shell/pagezoom.h"
#include "shell/traynotice.h"
#include "shell/traynotices.h"
#include "shell/windowsystem.h"
#include "update/updatechannels.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace velmo {

namespace {
constexpr int CLOSE_TO_TRAY_MS = 3000;
constexpr int POPUP_MS = 6000;
} // namespace

MessengerWindow::MessengerWindow()
{
    setWindowTitle(QString::fromUtf8(APP_NAME));
    resize(430, 700);
    setMinimumSize(360, 540);
    setWindowFlag(Qt::FramelessWindowHint, true);

    const QString icon_path = find_icon();
    _icon = icon_path.isEmpty() ? style()->standardIcon(QStyle::SP_ComputerIcon) : QIcon(icon_path);
    if (!icon_path.isEmpty())
        setWindowIcon(_icon);

    QStackedWidget *stack = _setup_page();
    _setup_tray();
    _setup_page_tools();
    _setup_bridge();
    _setup_updates();
    _setup_recovery(stack);

    // Loaded last, so the channel is in place before the page's first line runs.
    _view->load(QUrl(SOCIAL_URL()));
}

QStackedWidget *MessengerWindow::_setup_page()
{
    _view = new QWebEngineView(this);
    _page = new MainPage(get_profile(), _view);
    _view->setPage(_page);
    connect(_page, &MainPage::popupOpened, this, &MessengerWindow::_on_popup_opened);
    // The program's own view takes the web view's place while the page cannot load.
    auto *stack = new QStackedWidget(this);
    stack->addWidget(_view);
    setCentralWidget(stack);
    return stack;
}

void MessengerWindow::_setup_tray()
{
    _build_tray_menu();
    _notices = new TrayNotices(this);
    connect(_notices, &TrayNotices::noticeClicked, this, &MessengerWindow::_on_notice_clicked);
    // The icon itself waits for the desktop's tray (see TrayHostWatcher); the page
    // loads meanwhile, and notices wait for a way to be seen.
    _tray_host = new TrayHostWatcher(this);
    connect(_tray_host, &TrayHostWatcher::ready, this, &MessengerWindow::_create_tray);
}

void MessengerWindow::_setup_page_tools()
{
    new ContextMenu(_view);
    _downloads = new Downloads(get_profile(), _page, _notices, this);
    connect(_downloads, &Downloads::progressChanged, this, &MessengerWindow::_update_tray_tooltip);
    _full_screen = new FullScreen(this, _page, this);
    _zoom = new PageZoom(this, _page, this);
}

void MessengerWindow::_setup_bridge()
{
    _bridge = new MessengerBridge(_notices, _page, this, this);
    _page->publish_bridge(_bridge);
    _game_watcher = new GameWatcher(this);
    connect(_game_watcher, &GameWatcher::gameChanged, _bridge, &MessengerBridge::forward_game);
}

void MessengerWindow::_setup_updates()
{
    _updates = new UpdateChannels(this);
    connect(_updates, &UpdateChannels::noticeRequested, this, [this](const QString &text, int ms, bool offer) {
        show_app_notice(_notices, text, ms, offer ? NoticeKind::UpdateOffer : NoticeKind::Chat);
    });
    // A click on any of the tray's own messages counts (the toolkit does not tell which
    // was clicked): they all lead to the pending update. Where the notification server
    // tells, only an update offer leads there (_on_notice_clicked).
    if (_updates->has_channel())
        connect(_notices, &TrayNotices::clicked, _updates, &UpdateChannels::offer_clicked);
}

void MessengerWindow::_setup_recovery(QStackedWidget *stack)
{
    _recovery = new LoadRecovery(_page, QUrl(SOCIAL_URL()), stack, this);
    connect(_recovery, &LoadRecovery::reloading, this, &MessengerWindow::_renew_channel);
}

MessengerWindow::~MessengerWindow()
{
    // The bridge's and the update channels' workers, before the objects they report to go.
    stop_workers(this);
    // Pages go before the profile, which main releases after this.
    delete _view;
    _view = nullptr;
    _page = nullptr;
}

void MessengerWindow::_build_tray_menu()
{
    _tray_menu = new QMenu(this);
    auto *act_open = new QAction(tr("Ouvrir Velmo Messenger"), this);
    connect(act_open, &QAction::triggered, this, &MessengerWindow::_show_window);
    _tray_menu->addAction(act_open);
    _tray_menu->addSeparator();
    auto *act_autostart = new QAction(tr("Lancer au démarrage"), this);
    act_autostart->setCheckable(true);
    // Checked before the connection, so that showing the stored choice stores nothing.
    act_autostart->setChecked(is_autostart_enabled());
    connect(act_autostart, &QAction::toggled, this, [act_autostart](bool enabled) {
        // A choice that could not be stored leaves the check mark on what is stored.
        if (!set_autostart(enabled)) {
            const QSignalBlocker blocker(act_autostart);
            act_autostart->setChecked(is_autostart_enabled());
        }
    });
    _tray_menu->addAction(act_autostart);
    auto *act_about = new QAction(tr("À propos"), this);
    connect(act_about, &QAction::triggered, this, &MessengerWindow::_show_about);
    _tray_menu->addAction(act_about);
    _tray_menu->addSeparator();
    auto *act_quit = new QAction(tr("Quitter"), this);
    // exit(), not quit(): Qt 6's quit() first asks every window to close, and ours
    // refuses (close means hide), which would cancel the quit.
    connect(act_quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
    _tray_menu->addAction(act_quit);
}

void MessengerWindow::_create_tray()
{
    _tray = new QSystemTrayIcon(_icon, this);
    _update_tray_tooltip();
    _tray->setContextMenu(_tray_menu);
    connect(_tray, &QSystemTrayIcon::activated, this, &MessengerWindow::_on_tray_activated);
    _tray->show();
    _notices->set_tray(_tray, _tray_host->found_host());
    // Neither window nor icon would leave the user no way to reach the program.
    if (!_has_tray() && !isVisible())
        _show_window();
}

void MessengerWindow::_update_tray_tooltip()
{
    // Downloads may run before the icon exists (it waits for the tray at login).
    if (!_tray)
        return;
    const QString progress = _downloads->progress_text();
    _tray->setToolTip(progress.isEmpty() ? QString::fromUtf8(APP_NAME) : progress);
}

bool MessengerWindow::_has_tray() const
{
    // Asked only once the icon exists: Qt keeps its first answer for good.
    return _tray && QSystemTrayIcon::isSystemTrayAvailable();
}

void MessengerWindow::_show_window()
{
    showNormal();
    raise();
    activateWindow();
}

void MessengerWindow::show_for_start(const QByteArray &activation_token)
{
    _show_window_for(activation_token);
}

void MessengerWindow::_show_window_for(const QByteArray &activation_token)
{
    // A Wayland compositor raises or restores a window only for the token of a user's
    // action: the launch of a new start, a click on a notice. Qt's Wayland support
    // takes it from the environment when the window asks to be activated (Qt 5.15's
    // has no such support and shows the window without it); it is set for that one
    // request and gone after, so no later activation reuses it. Qt's X11 support reads the startup id only as
    // the program starts: there the window is shown and raised as any request allows.
    if (activation_token.isEmpty() || !on_wayland()) {
        _show_window();
        return;
    }
    qputenv("XDG_ACTIVATION_TOKEN", activation_token);
    _show_window();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

void MessengerWindow::_toggle_window()
{
    if (tray_click_action(!on_wayland(), isVisible(), isMinimized(), isActiveWindow()) == TrayClick::Show) {
        _show_window();
        return;
    }
    // Qt's tray icon keeps the token a Wayland panel hands over with each click in the
    // environment, where the next activation takes it. A click that hides leaves it
    // unspent: a later activation would offer the compositor a token of the wrong
    // moment, and the programs we start would inherit it.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    hide();
}

void MessengerWindow::_on_tray_activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        _toggle_window();
}

QString MessengerWindow::about_text()
{
    const QUrl site(QString::fromUtf8(SITE_URL));
    return tr("<h3>Velmo Messenger %1</h3>"
              "<p>Messagerie VelmoID — amis, discussions, appels vocaux.</p>"
              "<p><a href=\"%2\">%3</a></p>"
              "<p style=\"color:#888;font-size:11px;\">VelmoOS — Distribution Linux gaming</p>")
            .arg(QLatin1String(VERSION), site.toString().toHtmlEscaped(), site.host().toHtmlEscaped());
}

void MessengerWindow::_show_about()
{
    QMessageBox::about(this, tr("À propos de Velmo Messenger"), about_text());
}

void MessengerWindow::_on_popup_opened()
{
    show_app_notice(_notices,
                    tr("Onglet ouvert dans ton navigateur — bascule dessus pour continuer la connexion Steam."),
                    POPUP_MS);
}

void MessengerWindow::_renew_channel()
{
    _page->renew_channel();
    _bridge->when_game_listener_subscribes([this] {
        if (const std::optional<SteamGame> game = _game_watcher->current_game())
            _bridge->forward_game(game->name, game->appid);
    });
}

void MessengerWindow::_on_notice_clicked(NoticeKind kind, const QByteArray &activation_token)
{
    switch (kind) {
    case NoticeKind::UpdateOffer:
        _updates->offer_clicked();
        break;
    case NoticeKind::Download:
        _downloads->open_folder();
        break;
    case NoticeKind::Chat:
        _show_window_for(activation_token);
        break;
    }
}

void MessengerWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // Without a tray there is no way back from hidden: the task bar keeps the window.
    // While the tray is still awaited, hiding is safe: the window comes back if none turns up.
    if (_tray && !_has_tray()) {
        showMinimized();
        return;
    }
    hide();
    show_app_notice(_notices, tr("Toujours actif dans la zone de notification."), CLOSE_TO_TRAY_MS);
}

} // namespace velmo
