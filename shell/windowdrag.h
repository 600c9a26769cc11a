#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;
class QWindow;

namespace velmo {

// Hands the pointer to the window system, which moves the window until the button
// goes up: the one way a frameless window is moved on every desktop, Wayland too.
// Does nothing for a window that is not shown.
void start_window_move(QWindow *window);

// A double click on a title bar: maximise, or back to the normal size.
void toggle_maximized(QWidget *window);

// The pointer has travelled far enough from where the button went down to count as a
// drag rather than a click (the platform's drag distance, as for drag and drop).
bool past_drag_distance(const QPoint &press, const QPoint &now, int distance);

// The page's title bar asks for a move on every press. Handing the pointer to the
// window system at once would take the release away from the page, and with it every
// click and double-click on its title bar; so the move starts only once the pointer,
// button still held, has left the drag distance, and a press released first starts
// nothing. Watches the window's own mouse events and lets every one through.
class PendingWindowDrag : public QObject
{
    Q_OBJECT

public:
    explicit PendingWindowDrag(QWindow *window);

    // The page asked for a move: wait for the pointer, if the left button is held.
    void arm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _start();

    QPointer<QWindow> _window;
    QPoint _press;
    bool _pressed = false;
    bool _waiting = false;
};

} // namespace velmo
