#include "shell/windowdrag.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace velmo {

namespace {
QPoint global_position(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition().toPoint();
#else
    return event->globalPos();
#endif
}
} // namespace

void start_window_move(QWindow *window)
{
    if (window && window->isVisible())
        window->startSystemMove();
}

void toggle_maximized(QWidget *window)
{
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

bool past_drag_distance(const QPoint &press, const QPoint &now, int distance)
{
    return (now - press).manhattanLength() >= distance;
}

PendingWindowDrag::PendingWindowDrag(QWindow *window)
    : QObject(window)
    , _window(window)
{
    window->installEventFilter(this);
}

void PendingWindowDrag::arm()
{
    // The request crosses from the page's process, so the button may be up already:
    // then it was a click, and the page has its release.
    if (!_window || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    // Watching began after this press (the first request): it was made about here.
    if (!_pressed) {
        _press = QCursor::pos();
        _pressed = true;
    }
    _waiting = true;
    // The pointer may have gone past the distance while the request was on its way.
    const QPoint pointer = QCursor::pos();
    if (past_drag_distance(_press, pointer, QGuiApplication::styleHints()->startDragDistance()))
        _start();
}

bool PendingWindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            _press = global_position(mouse);
            _pressed = true;
        }
        _waiting = false;
        break;
    }
    case QEvent::MouseButtonRelease:
        _pressed = false;
        _waiting = false;
        break;
    case QEvent::MouseMove:
        if (_waiting) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint pointer = global_position(mouse);
            if (!(mouse->buttons() & Qt::LeftButton))
                _waiting = false;
            else if (past_drag_distance(_press, pointer, QGuiApplication::styleHints()->startDragDistance()))
                _start();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PendingWindowDrag::_start()
{
    _waiting = false;
    _pressed = false;
    // The window system moves the window from where the pointer is now, so the spot
    // grabbed trails the pointer by the drag distance, as in other toolkits' title bars.
    start_window_move(_window);
}

} // namespace velmo
