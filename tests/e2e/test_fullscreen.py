"""Full screen for the messenger's page (a video call's button): granted to its own
origin only, and left by the page or the Escape key for exactly the former state."""

import time

import pytest

from harness import wait_for

PAGE = '/media.html'


def wait_page(app):
    """Waits until the media test page has loaded (window.download is its own)."""
    wait_for(lambda: app._try_eval('typeof window.download') == 'function', 30, interval=0.2,
             what='the media page')


# Full screen off, then on again, from one process: the window manager applies the
# first change, and the second follows a moment later, well within the program's
# 0.5 s before a state counts as lasting (a second process to start could take longer
# under load). X11 by ctypes, as the machine has libX11 but maybe no Python binding.
FLICKER = r'''
import ctypes, sys, time
c = ctypes
x = c.CDLL('libX11.so.6')
x.XOpenDisplay.restype = c.c_void_p
x.XOpenDisplay.argtypes = [c.c_char_p]
x.XInternAtom.restype = c.c_ulong
x.XInternAtom.argtypes = [c.c_void_p, c.c_char_p, c.c_int]
x.XDefaultRootWindow.restype = c.c_ulong
x.XDefaultRootWindow.argtypes = [c.c_void_p]
x.XSendEvent.argtypes = [c.c_void_p, c.c_ulong, c.c_int, c.c_long, c.c_void_p]
x.XFlush.argtypes = [c.c_void_p]
x.XGetWindowProperty.argtypes = [c.c_void_p, c.c_ulong, c.c_ulong, c.c_long, c.c_long, c.c_int, c.c_ulong,
                                 c.POINTER(c.c_ulong), c.POINTER(c.c_int), c.POINTER(c.c_ulong),
                                 c.POINTER(c.c_ulong), c.POINTER(c.c_void_p)]
x.XFree.argtypes = [c.c_void_p]


class ClientMessage(c.Structure):
    _fields_ = [('type', c.c_int), ('serial', c.c_ulong), ('send_event', c.c_int), ('display', c.c_void_p),
                ('window', c.c_ulong), ('message_type', c.c_ulong), ('format', c.c_int), ('l', c.c_long * 5)]


class Event(c.Union):
    _fields_ = [('xclient', ClientMessage), ('pad', c.c_long * 24)]


display = x.XOpenDisplay(None)
window = int(sys.argv[1])
state = x.XInternAtom(display, b'_NET_WM_STATE', 0)
fullscreen = x.XInternAtom(display, b'_NET_WM_STATE_FULLSCREEN', 0)


def is_fullscreen():
    kind, size, count, after, data = c.c_ulong(), c.c_int(), c.c_ulong(), c.c_ulong(), c.c_void_p()
    x.XGetWindowProperty(display, window, state, 0, 64, 0, 4, c.byref(kind), c.byref(size), c.byref(count),
                         c.byref(after), c.byref(data))  # 4: XA_ATOM
    atoms = list(c.cast(data, c.POINTER(c.c_ulong))[:count.value]) if data.value else []
    if data.value:
        x.XFree(data)
    return fullscreen in atoms


def send(action):
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = state
    event.xclient.format = 32
    event.xclient.l[0], event.xclient.l[1] = action, fullscreen  # the source left 0, as wmctrl sends it
    # SubstructureRedirectMask | SubstructureNotifyMask, to the window manager
    x.XSendEvent(display, x.XDefaultRootWindow(display), 0, (1 << 20) | (1 << 19), c.byref(event))
    x.XFlush(display)


send(0)  # _NET_WM_STATE_REMOVE
deadline = time.monotonic() + 0.3
while is_fullscreen() and time.monotonic() < deadline:
    time.sleep(0.01)
left = not is_fullscreen()
time.sleep(0.1)
send(1)  # _NET_WM_STATE_ADD
print('left' if left else 'stayed')
'''


def maximize(app):
    app.display.x(['wmctrl', '-i', '-r', app.window_id(), '-b', 'add,maximized_vert,maximized_horz'])
    app.wait_window_state('maximized')


def click_full(app):
    """A click on the page's full-screen button; again if the renderer dropped it."""
    app.click_until('#full', lambda: app.eval('window.fullScreenAsked'), 'the click on the page\'s button')


def leave_by_escape(app):
    app.keys('Escape')


def leave_by_the_page(app):
    app.eval('document.exitFullscreen()')


@pytest.mark.parametrize('start', ['normal', 'maximized'])
@pytest.mark.parametrize('leave', [leave_by_escape, leave_by_the_page], ids=['Escape', 'the page\'s exit'])
def test_full_screen_and_back_to_the_same_state(launch, desktop, start, leave):
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    # A place and size of the user's own, which a maximised window keeps for later.
    app.display.x(['xdotool', 'windowsize', app.window_id(), '500', '640'])
    app.display.x(['xdotool', 'windowmove', app.window_id(), '150', '90'])
    wait_for(lambda: app.geometry() == (150, 90, 500, 640), what=f'the window moved and resized ({app.geometry()})')
    normal = app.geometry()
    if start == 'maximized':
        maximize(app)
    before = app.geometry()

    click_full(app)
    app.wait_window_state('fullscreen')
    wait_for(lambda: app.eval('window.fullScreenAnswer') == 'granted', what='the page in full screen')
    assert app.geometry()[2:] == (1280, 1024)

    leave(app)
    app.wait_window_state(start)
    wait_for(lambda: app.geometry() == before, what=f'the geometry {before} (is {app.geometry()})')
    wait_for(lambda: app.eval('document.fullscreenElement === null'), what='the page out of full screen')
    if start == 'maximized':
        app.display.x(['wmctrl', '-i', '-r', app.window_id(), '-b', 'remove,maximized_vert,maximized_horz'])
        app.wait_window_state('normal')
        wait_for(lambda: app.geometry() == normal, what=f'the normal geometry {normal} (is {app.geometry()})')


def test_only_a_lasting_window_state_takes_the_page_out_of_full_screen(launch, desktop):
    # The window manager applies a maximised window's change to full screen in steps
    # (maximised off, then full screen on), and the window may be told of the state in
    # between: that is no way out of full screen for the page, or the window would stay
    # full screen with a page that has left it and no Escape to come back.
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    click_full(app)
    app.wait_window_state('fullscreen')
    wait_for(lambda: app.eval('document.fullscreenElement !== null'), what='the page in full screen')

    wid = app.window_id()
    flicker = app.display.x(['/usr/bin/python3', '-c', FLICKER, wid])
    assert flicker.stdout.strip() == 'left', flicker.stderr  # the window was out of full screen a moment
    time.sleep(1.5)
    assert app.window_state() == 'fullscreen'
    assert app.eval('document.fullscreenElement !== null')

    # A window that really leaves full screen (shown normal from the tray, or by the
    # window manager) takes the page out of it too.
    app.display.x(['wmctrl', '-i', '-r', wid, '-b', 'remove,fullscreen'])
    app.wait_window_state('normal')
    wait_for(lambda: app.eval('document.fullscreenElement === null'), what='the page out of full screen')


def test_another_origin_stays_in_the_window(launch, http, desktop):
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    app.eval(f'location.href = "http://localhost:{http.port}{PAGE}"')
    wait_for(lambda: app._try_eval('location.host') == f'localhost:{http.port}', what='the other origin')
    wait_page(app)
    click_full(app)
    # The engine leaves a refused request's promise pending (the page is told nothing):
    # a while for a wrong grant to show.
    time.sleep(1.5)
    assert app.window_state() == 'normal'
    assert app.eval('document.fullscreenElement === null')
    assert app.eval('window.fullScreenAnswer') != 'granted'
