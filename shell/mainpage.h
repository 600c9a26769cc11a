#pragma once

#include "shell/origingate.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWebEnginePage>

class QWebChannel;

namespace velmo {

// How far a page may go with pop-ups. A page can open windows in a loop: each hand-off
// starts a browser tab, and a pop-up left blank is a whole page kept alive, unseen.
struct PopupLimits {
    // Hand-offs the page makes on its own (not right after a click or key press of the
    // user in the window): at most this many within the window of time; the rest are
    // dropped without a notice.
    int scripted_handoffs = 3;
    int handoff_window_ms = 10000;
    // A click or key press makes the next pop-up the user's own, if it comes within
    // this time; those are never limited.
    int user_input_ms = 5000;
    // A pop-up still blank after this time is deleted; at most this many live at once,
    // further ones the page opens on its own are refused (the user's never are).
    int blank_lifetime_ms = 30000;
    int blank_popups = 4;
};

// The messenger page. Every window it opens goes to the system browser: Steam
// refuses its sign-in inside an embedded view. It answers its own permission
// requests (the microphone and camera for the messenger's origin, nothing else) and
// carries the web channel that publishes the bridge.
class MainPage : public QWebEnginePage
{
    Q_OBJECT

public:
    MainPage(QWebEngineProfile *profile, QObject *parent = nullptr, const PopupLimits &limits = {});

    // Publishes the object the page knows as "bridge", through a web channel of the
    // page's own. Before the first load, so the channel is in place before the page's
    // first line runs.
    void publish_bridge(QObject *bridge);
    // Before the program loads the page again itself: the old channel still counts
    // the previous page as subscribed and would not tell when the new one listens.
    void renew_channel();

    // False from the moment the main frame accepts a navigation to another origin until
    // it is back on the messenger's: url() changes only once the new page has been
    // committed, and its first script must already find the bridge closed.
    bool bridge_open() const { return _gate.is_open(); }

Q_SIGNALS:
    void popupOpened();

protected:
    QWebEnginePage *createWindow(QWebEnginePage::WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Called on each address change of a pop-up page until it leaves about:blank.
    void _open_externally(QWebEnginePage *popup, const QUrl &url);
    void _on_permission_requested(const QUrl &origin, QWebEnginePage::Feature feature);
    QWidget *_view_widget() const;
    bool _take_user_input();
    bool _scripted_handoff_allowed();

    PopupLimits _limits;
    OriginGate _gate;
    // Pop-ups not yet handed off.
    QList<QPointer<QWebEnginePage>> _blank_popups;
    // Times of the latest scripted hand-offs, oldest first.
    QList<qint64> _handoffs;
    QElapsedTimer _clock;
    qint64 _user_input_at = -1;
    QObject *_bridge = nullptr;
    QWebChannel *_channel = nullptr;
};

} // namespace velmo
