#include "shell/messengerwindow.h"

#include "app/icon.h"
#include "app/profile.h"
#include "app/settings.h"
#include "integrations/autostart.h"
#include "integrations/gamewatcher.h"
#include "shell/contextmenu.h"
#include "shell/mainpage.h"
#include "shell/messengerbridge.h"
#include "shell/originpolicy.h"
#include "shell/traynotice.h"
#include "shell/traynotices.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace velmo {

namespace {
const char CLOSE_TO_TRAY_TEXT[] = "Toujours actif dans la zone de notification.";
constexpr int CLOSE_TO_TRAY_MS = 3000;
const char POPUP_TEXT[] = "Onglet ouvert dans ton navigateur — bascule dessus pour continuer la connexion Steam.";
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

    _view = new QWebEngineView(this);
    _page = new MainPage(get_profile(), _view);
    _view->setPage(_page);
    new ContextMenu(_view);
    _page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    _page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    setCentralWidget(_view);

    _tray = new QSystemTrayIcon(_icon, this);
    _tray->setToolTip(QString::fromUtf8(APP_NAME));
    _build_tray_menu();
    connect(_tray, &QSystemTrayIcon::activated, this, &MessengerWindow::_on_tray_activated);
    _tray->show();
    _notices = new TrayNotices(_tray, this);

    _bridge = new MessengerBridge(_notices, this, this);
    _channel = new QWebChannel(this);
    _channel->registerObject(QStringLiteral("bridge"), _bridge);
    _page->setWebChannel(_channel);

    connect(_page, &QWebEnginePage::featurePermissionRequested, this, &MessengerWindow::_on_permission_requested);
    connect(_page, &MainPage::popupOpened, this, &MessengerWindow::_on_popup_opened);

    _game_watcher = new GameWatcher(this);
    connect(_game_watcher, &GameWatcher::gameChanged, _bridge, &MessengerBridge::_forward_game);

    _setup_update_channel();

    // Loaded last, so the channel is in place before the page's first line runs.
    _view->load(QUrl(SOCIAL_URL()));
}

MessengerWindow::~MessengerWindow()
{
    _stop_workers();
    // Pages go before the profile, which main releases after this.
    delete _view;
    _view = nullptr;
    _page = nullptr;
}

void MessengerWindow::_stop_workers()
{
    // Every worker polls for interruption while it waits, so this returns within a
    // fraction of a second; a child that must outlive us (an upgrade) is left running.
    const QList<QThread *> workers = findChildren<QThread *>();
    for (QThread *worker : workers)
        worker->requestInterruption();
    for (QThread *worker : workers)
        worker->wait();
}

void MessengerWindow::_build_tray_menu()
{
    _tray_menu = new QMenu(this);
    auto *act_open = new QAction(QStringLiteral("Ouvrir Velmo Messenger"), this);
    connect(act_open, &QAction::triggered, this, &MessengerWindow::_show_window);
    _tray_menu->addAction(act_open);
    _tray_menu->addSeparator();
    act_autostart = new QAction(QStringLiteral("Lancer au démarrage"), this);
    act_autostart->setCheckable(true);
    // Checked before the connection, so that showing the stored choice stores nothing.
    act_autostart->setChecked(is_autostart_enabled());
    connect(act_autostart, &QAction::toggled, this, &set_autostart);
    _tray_menu->addAction(act_autostart);
    auto *act_about = new QAction(QStringLiteral("À propos"), this);
    connect(act_about, &QAction::triggered, this, &MessengerWindow::_show_about);
    _tray_menu->addAction(act_about);
    _tray_menu->addSeparator();
    auto *act_quit = new QAction(QStringLiteral("Quitter"), this);
    // exit(), not quit(): Qt 6's quit() first asks every window to close, and ours
    // refuses (close means hide), which would cancel the quit.
    connect(act_quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
    _tray_menu->addAction(act_quit);
    _tray->setContextMenu(_tray_menu);
}

void MessengerWindow::_show_window()
{
    showNormal();
    raise();
    activateWindow();
}

void MessengerWindow::_toggle_window()
{
    if (isVisible() && !isMinimized())
        hide();
    else
        _show_window();
}

void MessengerWindow::_on_tray_activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        _toggle_window();
}

QString MessengerWindow::_about_text()
{
    const QUrl site(QString::fromUtf8(SITE_URL));
    return QStringLiteral("<h3>Velmo Messenger %1</h3>"
                          "<p>Messagerie VelmoID — amis, discussions, appels vocaux.</p>"
                          "<p><a href=\"%2\">%3</a></p>"
                          "<p style=\"color:#888;font-size:11px;\">VelmoOS — Distribution Linux gaming</p>")
            .arg(QLatin1String(VERSION), site.toString().toHtmlEscaped(), site.host().toHtmlEscaped());
}

void MessengerWindow::_show_about()
{
    QMessageBox::about(this, QStringLiteral("À propos de Velmo Messenger"), _about_text());
}

void MessengerWindow::_on_permission_requested(const QUrl &origin, QWebEnginePage::Feature feature)
{
    const bool granted = permission_granted(origin, feature, QUrl(SOCIAL_URL()));
    _page->setFeaturePermission(origin, feature,
                                granted ? QWebEnginePage::PermissionGrantedByUser
                                        : QWebEnginePage::PermissionDeniedByUser);
}

void MessengerWindow::_on_popup_opened()
{
    show_app_notice(_notices, QString::fromUtf8(POPUP_TEXT), POPUP_MS);
}

void MessengerWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
    show_app_notice(_notices, QString::fromUtf8(CLOSE_TO_TRAY_TEXT), CLOSE_TO_TRAY_MS);
}

} // namespace velmo
