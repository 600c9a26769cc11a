#include "shell/mainpage.h"

#include "foundation/settings.h"
#include "shell/channeltimerguard.h"
#include "shell/originpolicy.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace velmo {

namespace {
// Marks a pop-up opened right after the user's own click or key press.
const char OPENED_BY_USER[] = "_velmo_opened_by_user";
} // namespace

MainPage::MainPage(QWebEngineProfile *profile, QObject *parent, const PopupLimits &limits)
    : QWebEnginePage(profile, parent)
    , _limits(limits)
    , _gate(QUrl(SOCIAL_URL()))
{
    _clock.start();
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &MainPage::_on_permission_requested);
    // The clicks land on the view's inner widgets, which come and go with the renderer;
    // the application sees every event first.
    QCoreApplication::instance()->installEventFilter(this);
    connect(this, &QWebEnginePage::loadStarted, this, [this] { _gate.load_started(); });
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) { _gate.url_changed(url); });
    // A navigation that never leaves (a download, a mail address) changes no address.
    connect(this, &QWebEnginePage::loadFinished, this, [this] { _gate.load_finished(); });
}

void MainPage::publish_bridge(QObject *bridge)
{
    _bridge = bridge;
    renew_channel();
}

void MainPage::renew_channel()
{
    QWebChannel *old = _channel;
    _channel = new QWebChannel(this);
    new ChannelTimerGuard(_channel);
    if (_bridge)
        _channel->registerObject(QStringLiteral("bridge"), _bridge);
    setWebChannel(_channel);
    delete old;
}

void MainPage::_on_permission_requested(const QUrl &origin, QWebEnginePage::Feature feature)
{
    const bool granted = permission_granted(origin, feature, QUrl(SOCIAL_URL()));
    setFeaturePermission(origin, feature,
                         granted ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
}

QWidget *MainPage::_view_widget() const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QWebEngineView::forPage(this);
#else
    return view();
#endif
}

bool MainPage::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool user_input = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
            || type == QEvent::KeyPress;
    if (user_input && watched->isWidgetType()) {
        QWidget *view = _view_widget();
        auto *widget = static_cast<QWidget *>(watched);
        if (view && (widget == view || view->isAncestorOf(widget)))
            _user_input_at = _clock.elapsed();
    }
    return QWebEnginePage::eventFilter(watched, event);
}

bool MainPage::_take_user_input()
{
    if (_user_input_at < 0 || _clock.elapsed() - _user_input_at > _limits.user_input_ms)
        return false;
    _user_input_at = -1; // one pop-up per click
    return true;
}

bool MainPage::_scripted_handoff_allowed()
{
    const qint64 now = _clock.elapsed();
    while (!_handoffs.isEmpty() && now - _handoffs.first() >= _limits.handoff_window_ms)
        _handoffs.removeFirst();
    if (_handoffs.size() >= _limits.scripted_handoffs)
        return false;
    _handoffs.append(now);
    return true;
}

QWebEnginePage *MainPage::createWindow(QWebEnginePage::WebWindowType)
{
    // The user's own click comes first: it is never refused, whatever blank pop-ups the
    // page keeps alive, and one pop-up per click cannot flood. Still blank, it is a page
    // kept alive like any other, so it counts towards the cap the page's own pop-ups meet.
    const bool opened_by_user = _take_user_input();
    _blank_popups.removeAll(QPointer<QWebEnginePage>());
    if (!opened_by_user && _blank_popups.size() >= _limits.blank_popups)
        return nullptr;
    // Never shown and never attached to a view: it exists only to learn the address.
    auto *popup = new QWebEnginePage(profile(), this);
    if (opened_by_user)
        popup->setProperty(OPENED_BY_USER, true);
    _blank_popups.append(popup);
    connect(popup, &QWebEnginePage::urlChanged, this,
            [this, popup](const QUrl &url) { _open_externally(popup, url); });
    QTimer::singleShot(_limits.blank_lifetime_ms, popup, [this, popup] {
        _blank_popups.removeAll(popup);
        popup->deleteLater();
    });
    return popup;
}

void MainPage::_open_externally(QWebEnginePage *popup, const QUrl &url)
{
    const QString text = url.toString();
    if (text.isEmpty() || text == QLatin1String("about:blank"))
        return;
    // The first real address settles the pop-up; later changes of a dying page don't count.
    disconnect(popup, &QWebEnginePage::urlChanged, this, nullptr);
    _blank_popups.removeAll(popup);
    popup->deleteLater();
    if (!may_open_externally(url))
        return;
    if (!popup->property(OPENED_BY_USER).toBool() && !_scripted_handoff_allowed())
        return;
    QDesktopServices::openUrl(url);
    Q_EMIT popupOpened();
}

bool MainPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool accepted = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    if (accepted)
        _gate.navigation_accepted(url, isMainFrame);
    return accepted;
}

} // namespace velmo
