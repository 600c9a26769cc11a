#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QWebEnginePage>

class QStackedWidget;
class QTimer;

namespace velmo {

class LoadFailureView;

// Brings the main page back by itself. A failed load of the page (no network, DNS,
// refused or timed-out connection, a server error status) puts the program's own view
// in place of the web engine's error page and retries after 1 s, 2 s, 4 s ... 60 s at
// most, and at once when the system reports the network back (Qt 6). A renderer that
// ends is followed by a reload a second later; after three ends within five minutes
// the view offers "Recharger" instead, so a page that kills its renderer on every
// load does not loop. Only the program's own loads count: the first one at start (until
// a load has worked), its retries and its reloads. A navigation of a page that has
// loaded, even one that fails, is the page's own business, and a retry never follows
// the page to an address of another origin: it loads the messenger's own.
class LoadRecovery : public QObject
{
    Q_OBJECT

public:
    // The stack holds the web view; the failure view is added to it and shown in the
    // view's place when needed. `home` is the messenger's address, which the program
    // loads at start (after this is made).
    LoadRecovery(QWebEnginePage *page, const QUrl &home, QStackedWidget *stack, QObject *parent);

    static constexpr int FIRST_RETRY_MS = 1000;
    static constexpr int LONGEST_RETRY_MS = 60000;
    static constexpr int RELOAD_AFTER_END_MS = 1000;
    static constexpr int RENDERER_ENDS_LIMIT = 3;
    static constexpr qint64 RENDERER_ENDS_WINDOW_MS = 5 * 60 * 1000;

    // The delay after `delay_ms`: doubled, at most LONGEST_RETRY_MS.
    static int next_retry_delay(int delay_ms);
    // Adds an end at `now_ms` to `ends`, forgets those older than the window, and
    // tells whether the limit is reached.
    static bool record_renderer_end(QList<qint64> &ends, qint64 now_ms);
    // What a retry after `failed` loads: that address while it is the messenger's
    // origin (a page of it the user was on), else the messenger's own address.
    static QUrl retry_address(const QUrl &failed, const QUrl &home);

Q_SIGNALS:
    // Just before the program itself loads the page again (a retry or a reload after
    // the renderer ended).
    void reloading();

private:
    void _on_load_failed(const QUrl &url);
    void _on_load_succeeded();
    void _on_renderer_ended();
    void _on_network_reachable();
    void _retry();
    void _reload_after_end();
    void _on_action();
    void _tick();
    void _show_failure_view();
    void _stop_timers();

    LoadFailureView *_view = nullptr;
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Counts load starts, so that a late answer about an older load is dropped.
    quint64 _load_serial = 0;
#endif
    QWebEnginePage *_page = nullptr;
    QStackedWidget *_stack = nullptr;
    QTimer *_retry_timer = nullptr;
    QTimer *_tick_timer = nullptr;
    QTimer *_reload_timer = nullptr;
    QUrl _home;
    QUrl _retry_url;
    // A load of the program's own is under way: the start-up load until one has
    // worked, a retry, a reload. Only its failure is recovered from.
    bool _own_load = true;
    int _delay_ms = FIRST_RETRY_MS;
    int _seconds_left = 0;
    // Waiting for or trying a retry after a failed load.
    bool _failed = false;
    // Too many renderer ends: nothing is reloaded until the user asks.
    bool _stopped = false;
    QList<qint64> _renderer_ends;
    QElapsedTimer _clock;
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    bool _load_started = false;
#endif
};

} // namespace velmo
