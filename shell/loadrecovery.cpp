/*
 * Watches the main page's loads and renderer and puts a LoadFailureView in the stack in place of
 * the web view when one of the program's own loads fails. Three timers drive it: a single-shot
 * retry timer, a one-second tick for the shown countdown, and a single-shot reload after a
 * renderer end. On Qt 6 it reads loadingChanged and network reachability; on Qt 5 it has only
 * loadStarted and loadFinished, and a JavaScript mark in the application world tells a real
 * failure from a navigation that left the page as it was. The flags _own_load, _failed and
 * _stopped decide which events act; a success resets the delay and brings index 0 back.
 */
#include "shell/loadrecovery.h"

#include "shell/loadfailureview.h"
#include "shell/logging.h"
#include "shell/originpolicy.h"

#include <QStackedWidget>
#include <QTimer>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QNetworkInformation>
#include <QWebEngineLoadingInfo>
#endif

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QPointer>
#include <QWebEngineScript>
#endif

#include <algorithm>
#include <utility>

namespace velmo {

namespace {
// Chromium's net::ERR_ABORTED: the load was replaced or cancelled, not failed.
constexpr int ERR_ABORTED = -3;
} // namespace

LoadRecovery::LoadRecovery(QWebEnginePage *page, const QUrl &home, QStackedWidget *stack, QObject *parent)
    : QObject(parent)
    , _page(page)
    , _stack(stack)
    , _home(home)
{
    // Renderer end times are read from this clock, so it runs from construction on.
    _clock.start();
    _view = new LoadFailureView(stack);
    stack->addWidget(_view);
    connect(_view, &LoadFailureView::retryRequested, this, &LoadRecovery::_on_action);

    _retry_timer = new QTimer(this);
    _retry_timer->setSingleShot(true);
    connect(_retry_timer, &QTimer::timeout, this, &LoadRecovery::_retry);
    _tick_timer = new QTimer(this);
    _tick_timer->setInterval(1000);
    connect(_tick_timer, &QTimer::timeout, this, &LoadRecovery::_tick);
    _reload_timer = new QTimer(this);
    _reload_timer->setSingleShot(true);
    connect(_reload_timer, &QTimer::timeout, this, &LoadRecovery::_reload_after_end);

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        qCDebug(lc_recovery) << "loading:" << info.status() << info.isErrorPage() << info.url();
        // The engine's own error page also reports success; counting it would hide the failure
        // view while the page is still down.
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage()) {
            _on_load_succeeded();
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            qCDebug(lc_recovery) << "load failed:" << info.url() << info.errorDomain() << info.errorCode()
                                 << info.errorString();
            if (info.errorCode() != ERR_ABORTED)
                _on_load_failed(info.url());
        }
    });
    // Without a backend (no NetworkManager, say) the delays alone bring the page back.
    if (QNetworkInformation::loadDefaultBackend()) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    qCDebug(lc_recovery) << "network reachability:" << reachability;
                    if (reachability == QNetworkInformation::Reachability::Online)
                        _on_network_reachable();
                });
    } else {
        qCDebug(lc_recovery) << "no network information backend";
    }
#else
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        _load_started = true;
        ++_load_serial;
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok) {
            _load_started = false;
            // Marks the loaded document, in a world of the program's own that the
            // page's scripts never see.
            _page->runJavaScript(QStringLiteral("window.velmoLoadedDocument = true"),
                                 QWebEngineScript::ApplicationWorld);
            _on_load_succeeded();
            return;
        }
        // A failure with no start seen before it is ignored, and the flag is cleared so that a
        // second report for the same load does nothing.
        if (!std::exchange(_load_started, false))
            return;
        // Qt 5 also reports a navigation that was cancelled or refused, after which the
        // page stays as it was, as a failure. A real one leaves a new document (the
        // engine's error page or the server's error answer), which has no mark.
        const quint64 serial = _load_serial;
        // The address asked for is preferred; when it is invalid the page's current address is
        // used.
        const QUrl url = _page->requestedUrl().isValid() ? _page->requestedUrl() : _page->url();
        // The script's answer comes later, and this object may be gone by then.
        QPointer<LoadRecovery> alive(this);
        _page->runJavaScript(QStringLiteral("window.velmoLoadedDocument === true"),
                             QWebEngineScript::ApplicationWorld, [alive, serial, url](const QVariant &marked) {
                                 // A load started since the question was asked makes this answer
                                 // stale.
                                 if (!alive || serial != alive->_load_serial)
                                     return;
                                 const bool stayed = marked.toBool();
                                 qCDebug(lc_recovery) << "load failed:" << url << (stayed ? "(the page stayed)" : "");
                                 if (!stayed)
                                     alive->_on_load_failed(url);
                             });
    });
#endif
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                qCDebug(lc_recovery) << "renderer ended:" << status << code;
                _on_renderer_ended();
            });
}

int LoadRecovery::next_retry_delay(int delay_ms)
{
    // Example: 0 or less gives 1000; 1000 gives 2000; 32000 gives 60000 (64000 capped); 60000
    // stays 60000.
    return delay_ms <= 0 ? FIRST_RETRY_MS : std::min(delay_ms * 2, LONGEST_RETRY_MS);
}

bool LoadRecovery::record_renderer_end(QList<qint64> &ends, qint64 now_ms)
{
    ends.append(now_ms);
    // Example with a window of 300000 ms: ends at 0, 100000 and 250000, a new one at 310000; 0 is
    // dropped, three remain, so the limit of three is reached.
    ends.erase(std::remove_if(ends.begin(), ends.end(),
                              [now_ms](qint64 at) { return now_ms - at >= RENDERER_ENDS_WINDOW_MS; }),
               ends.end());
    return ends.size() >= RENDERER_ENDS_LIMIT;
}

QUrl LoadRecovery::retry_address(const QUrl &failed, const QUrl &home)
{
    // A valid failed address of the home's origin is kept; an invalid one or one of any other
    // origin gives home.
    return failed.isValid() && same_origin(failed, home) ? failed : home;
}

void LoadRecovery::_on_load_failed(const QUrl &url)
{
    // After the first success this flag is false, so a failing navigation the page starts itself
    // is left alone.
    if (!_own_load) {
        qCDebug(lc_recovery) << "a navigation of the page failed, left to the page:" << url;
        return;
    }
    // A reload planned after a renderer end is dropped, and a stopped state left: this retry takes
    // over.
    _reload_timer->stop();
    _stopped = false;
    _failed = true;
    _retry_url = retry_address(url, _home);
    _show_failure_view();
    // Rounded up for the display: 1000 shows 1, 1500 shows 2, 60000 shows 60.
    _seconds_left = (_delay_ms + 999) / 1000;
    _retry_timer->start(_delay_ms);
    _tick_timer->start();
    _view->show_countdown(_seconds_left);
    qCDebug(lc_recovery) << "next try in" << _delay_ms << "ms:" << _retry_url;
    // Doubled only after the timer started, so this wait uses the current delay and the next
    // failure the longer one.
    _delay_ms = next_retry_delay(_delay_ms);
}

void LoadRecovery::_on_load_succeeded()
{
    _own_load = false;
    _delay_ms = FIRST_RETRY_MS;
    // Nothing was on show, so only the reset above happens.
    if (!_failed && !_stopped && _stack->currentWidget() != _view)
        return;
    qCDebug(lc_recovery) << "page back:" << _page->url();
    _failed = false;
    _stopped = false;
    _stop_timers();
    // Index 0 is the web view, which the stack held before the failure view was added after it.
    _stack->setCurrentIndex(0);
}

void LoadRecovery::_on_renderer_ended()
{
    if (record_renderer_end(_renderer_ends, _clock.elapsed())) {
        qCDebug(lc_recovery) << "renderer ended" << _renderer_ends.size() << "times: no more reloads";
        _stopped = true;
        _failed = false;
        _stop_timers();
        _show_failure_view();
        _view->show_stopped();
        return;
    }
    // A retry that is already planned loads the page anyway.
    if (_failed || _stopped)
        return;
    // A second end within the second restarts the wait, so one reload follows a burst of ends.
    _reload_timer->start(RELOAD_AFTER_END_MS);
}

void LoadRecovery::_on_network_reachable()
{
    // Only while waiting on the timer: a retry already under way has stopped it, so a reachability
    // report does not start a second load.
    if (_failed && _retry_timer->isActive())
        _retry();
}

void LoadRecovery::_retry()
{
    // The countdown stops, or it would keep overwriting the connecting message.
    _stop_timers();
    _view->show_connecting();
    qCDebug(lc_recovery) << "retrying" << _retry_url;
    _own_load = true;
    // Sent before the load starts, so listeners can prepare before the new document runs.
    Q_EMIT reloading();
    // Falls back to home when no failed address was recorded.
    _page->load(_retry_url.isEmpty() ? _home : _retry_url);
}

void LoadRecovery::_reload_after_end()
{
    qCDebug(lc_recovery) << "reloading after the renderer ended";
    _own_load = true;
    Q_EMIT reloading();
    // Reloads whatever address the page is on, unlike a retry, which loads the recorded one.
    _page->triggerAction(QWebEnginePage::Reload);
}

void LoadRecovery::_on_action()
{
    qCDebug(lc_recovery) << "the user asked for the page";
    // The button follows the state: stopped reloads, failed retries at once instead of waiting,
    // and in any other state nothing happens.
    if (_stopped) {
        // The user asked: the count starts again.
        _renderer_ends.clear();
        _view->show_connecting();
        _reload_after_end();
    } else if (_failed) {
        _retry();
    }
}

void LoadRecovery::_tick()
{
    // Holds at 1 rather than 0, since the delay was rounded up: 1500 ms shows 2, then 1 until the
    // retry fires.
    if (_seconds_left > 1)
        --_seconds_left;
    _view->show_countdown(_seconds_left);
}

void LoadRecovery::_show_failure_view()
{
    _stack->setCurrentWidget(_view);
}

void LoadRecovery::_stop_timers()
{
    _retry_timer->stop();
    _tick_timer->stop();
    _reload_timer->stop();
}

} // namespace velmo
