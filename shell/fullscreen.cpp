#include "shell/fullscreen.h"

#include "foundation/settings.h"
#include "shell/originpolicy.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWidget>

namespace velmo {

FullScreen::FullScreen(QWidget *window, QWebEnginePage *page, QObject *parent)
    : QObject(parent)
    , _window(window)
    , _page(page)
{
    // Off by default in the engine: without it every request is refused before ours.
    _page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(_page, &QWebEnginePage::fullScreenRequested, this, &FullScreen::_on_requested);
    _window->installEventFilter(this);
    _left_check = new QTimer(this);
    _left_check->setSingleShot(true);
    _left_check->setInterval(LEFT_CHECK_MS);
    connect(_left_check, &QTimer::timeout, this, &FullScreen::_on_window_left);
}

void FullScreen::_on_requested(QWebEngineFullScreenRequest request)
{
    if (!request.toggleOn()) {
        // Leaving is always fine, whoever asks.
        request.accept();
        _leave();
        return;
    }
    if (!is_messenger_origin(request.origin(), QUrl(SOCIAL_URL()))) {
        request.reject();
        return;
    }
    request.accept();
    _enter();
}

void FullScreen::_enter()
{
    if (_active)
        return;
    _active = true;
    _was_maximized = _window->isMaximized();
    _normal_geometry = _window->normalGeometry();
    if (!_normal_geometry.isValid())
        _normal_geometry = _window->geometry();
    // Escape reaches the page's own widgets, not the window: watched application-wide
    // while full screen only.
    qApp->installEventFilter(this);
    _window->showFullScreen();
}

void FullScreen::_leave()
{
    if (!_active)
        return;
    _active = false;
    _left_check->stop();
    qApp->removeEventFilter(this);
    if (!_window->isFullScreen())
        return; // left some other way (shown from the tray): nothing to put back
    _window->showNormal();
    _window->setGeometry(_normal_geometry);
    if (_was_maximized)
        _window->showMaximized();
}

bool FullScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (!_active)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget
            && widget->window() == _window) {
            // The page hears of it and asks to leave, which puts the window back.
            _page->triggerAction(QWebEnginePage::ExitFullScreen);
            return true;
        }
    } else if (event->type() == QEvent::WindowStateChange && watched == _window && !_window->isFullScreen()) {
        // The window manager applies a change in steps (a maximised window is first
        // unmaximised, then made full screen) and the state in between reaches us too:
        // only a state that lasts means the window really left.
        _left_check->start();
    }
    return QObject::eventFilter(watched, event);
}

void FullScreen::_on_window_left()
{
    if (!_active || _window->isFullScreen())
        return;
    // The window left full screen without the page (the tray's "Ouvrir" shows it
    // normal): the page must leave it too, and nothing is put back.
    _active = false;
    qApp->removeEventFilter(this);
    _page->triggerAction(QWebEnginePage::ExitFullScreen);
}

} // namespace velmo
