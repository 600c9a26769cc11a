#pragma once

#include <QObject>
#include <QRect>

class QWebEngineFullScreenRequest;
class QTimer;
class QWebEnginePage;
class QWidget;

namespace velmo {

// The page's full-screen requests (a video call's full-screen button): granted to the
// messenger's own origin only. Leaving, by the page's own request or the Escape key,
// puts the window back exactly as it was: normal or maximised, at the same place and size.
class FullScreen : public QObject
{
    Q_OBJECT

public:
    FullScreen(QWidget *window, QWebEnginePage *page, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _on_requested(QWebEngineFullScreenRequest request);
    void _enter();
    void _leave();
    void _on_window_left();

    // How long a window state without full screen must last to count as leaving it.
    static constexpr int LEFT_CHECK_MS = 500;

    QWidget *_window = nullptr;
    QWebEnginePage *_page = nullptr;
    bool _active = false;
    bool _was_maximized = false;
    QRect _normal_geometry;
    QTimer *_left_check = nullptr;
};

} // namespace velmo
