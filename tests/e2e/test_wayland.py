"""On a Wayland desktop: the program is a client of KWin (headless), which raises or
restores a window only for an activation token that it issued for a user's action.
A second start hands the token its launcher gave it to the running program, a tray
click uses the one the tray hands over, and the page's title bar keeps its clicks.

Here a small Wayland client of the test's own plays the launcher and the panel: it
shows a window, KWin gives it the focus as a user's click would, and it asks KWin for
tokens. The program's Wayland protocol log (WAYLAND_DEBUG) shows what it sends."""

import os
import re
import time

import pytest

from harness import wait_for
from wayland_client import WaylandClient

TITLE = 'Velmo Messenger'
LAUNCHER = 'Lanceur'
APP_ID = 'velmo-messenger'


def qt_major(binary):
    with open(binary, 'rb') as f:
        return 6 if b'libQt6Core.so.6' in f.read() else 5


def needs_xdg_activation(binary):
    if qt_major(binary) == 5:
        pytest.skip("Qt 5.15's Wayland support has no xdg-activation: it cannot hand a token to the "
                    'compositor, which then neither raises nor restores the window')


@pytest.fixture
def launcher(kwin):
    """The test's own Wayland window, with the focus, as a launcher or a panel clicked."""
    client = WaylandClient(kwin.socket)
    surface = client.show_window(LAUNCHER, 'velmo-test-launcher')
    kwin.wait_window(os.getpid(), LAUNCHER)
    client.surface = surface
    yield client
    client.close()


def start_on_wayland(kwin, launch, **env):
    """The program as KWin's client, logging its Wayland requests."""
    return launch(env={**kwin.client_env(), 'WAYLAND_DEBUG': '1', **env})


def activations(app, token):
    """The program's requests to activate one of its surfaces with `token`."""
    return re.findall(r'-> xdg_activation_v1@\d+\.activate\("' + re.escape(token) + r'", wl_surface@\d+\)',
                      app.stderr())


def put_out_of_sight(kwin, app, launcher, how):
    if how == 'minimised':
        kwin.minimize(app.pid, TITLE)
        kwin.wait_window(app.pid, TITLE, minimized=True)
    elif how == 'hidden to the tray':
        kwin.close_window(app.pid, TITLE)
        wait_for(lambda: kwin.window(app.pid, TITLE) is None, what='the window hidden to the tray')
    kwin.activate(os.getpid(), LAUNCHER)
    kwin.wait_window(os.getpid(), LAUNCHER, active=True)
    if how != 'hidden to the tray':
        kwin.wait_window(app.pid, TITLE, active=False)


@pytest.mark.slow
@pytest.mark.parametrize('how', ['minimised', 'behind another window', 'hidden to the tray'])
def test_a_second_start_brings_the_window_forward_with_its_launchers_token(kwin, launch, binary, launcher, how):
    if how != 'hidden to the tray':
        needs_xdg_activation(binary)
    app = start_on_wayland(kwin, launch)
    kwin.wait_window(app.pid, TITLE)
    put_out_of_sight(kwin, app, launcher, how)

    token = launcher.activation_token(launcher.surface, APP_ID)
    second = launch(env={**kwin.client_env(), 'XDG_ACTIVATION_TOKEN': token})
    assert second.wait_exit(30) == 0

    kwin.wait_window(app.pid, TITLE, minimized=False, active=True)
    if qt_major(binary) == 6:
        assert len(activations(app, token)) == 1, app.stderr()[-3000:]
    assert app.alive()


@pytest.mark.slow
def test_a_token_the_compositor_never_issued_brings_nothing_forward(kwin, launch, binary, launcher):
    needs_xdg_activation(binary)
    # The control for the test above: the program's own show and raise requests do not
    # restore a window on Wayland; only the compositor's check of the token does.
    app = start_on_wayland(kwin, launch)
    kwin.wait_window(app.pid, TITLE)
    put_out_of_sight(kwin, app, launcher, 'minimised')

    second = launch(env={**kwin.client_env(), 'XDG_ACTIVATION_TOKEN': 'never-issued-42'})
    assert second.wait_exit(30) == 0

    wait_for(lambda: activations(app, 'never-issued-42'), what='the activation request')
    kwin.wait_window(app.pid, TITLE, demandsAttention=True)
    window = kwin.window(app.pid, TITLE)
    assert window['minimized'] and not window['active'], window


@pytest.mark.slow
def test_a_tray_click_on_a_minimised_window_shows_it_at_once(kwin, launch, binary, launcher):
    needs_xdg_activation(binary)
    app = start_on_wayland(kwin, launch)
    kwin.wait_window(app.pid, TITLE)
    app.tray_service()
    put_out_of_sight(kwin, app, launcher, 'minimised')

    # The panel asks for a token as the user clicks, and hands it to the icon first.
    token = launcher.activation_token(launcher.surface, APP_ID)
    app.tray_click(token)
    kwin.wait_window(app.pid, TITLE, minimized=False, active=True)
    assert len(activations(app, token)) == 1

    # The window is in sight and active now: the next click hides it. The token the
    # panel hands over with that click is not spent, then or later: a start without a
    # token of its own brings the window back without offering it.
    unspent = launcher.activation_token(launcher.surface, APP_ID)
    app.tray_click(unspent)
    wait_for(lambda: kwin.window(app.pid, TITLE) is None, what='the window hidden')
    second = launch(env=kwin.client_env())
    assert second.wait_exit(30) == 0
    kwin.wait_window(app.pid, TITLE)
    assert activations(app, unspent) == []


@pytest.mark.slow
def test_a_click_on_a_chat_notice_brings_the_window_forward_with_the_servers_token(
        kwin, launch, binary, launcher, desktop):
    needs_xdg_activation(binary)
    app = start_on_wayland(kwin, launch)
    kwin.wait_window(app.pid, TITLE)
    app.wait_bridge()
    put_out_of_sight(kwin, app, launcher, 'minimised')
    app.call('notify', 'Alice', 'On lance une partie ?')
    notice = desktop.wait_notice('On lance une partie ?')

    # The server asks KWin for a token as the user clicks the notice, and hands it over first.
    token = launcher.activation_token(launcher.surface, APP_ID)
    desktop.click_notice(notice['id'], activation_token=token)
    kwin.wait_window(app.pid, TITLE, minimized=False, active=True)
    assert len(activations(app, token)) == 1


@pytest.mark.slow
def test_tray_clicks_hide_the_active_window_and_bring_it_back(kwin, launch):
    app = start_on_wayland(kwin, launch)
    kwin.wait_window(app.pid, TITLE, active=True)
    app.tray_click()
    wait_for(lambda: kwin.window(app.pid, TITLE) is None, what='the window hidden')
    app.tray_click()
    kwin.wait_window(app.pid, TITLE, minimized=False, active=True)


def title_bar_point(kwin, app, dx=200, dy=20):
    """Where on the screen a point of the page's title bar is (the view fills the frameless window)."""
    window = kwin.window(app.pid, TITLE)
    return window['x'] + dx, window['y'] + dy


@pytest.fixture
def pointer(kwin):
    """A pointer driven through KWin, there before the program starts: a program binds
    the seat's pointer only once the seat has one."""
    client = WaylandClient(kwin.socket)
    client.fake_input()
    yield client
    client.close()


@pytest.mark.slow
@pytest.mark.kwin(fake_input=True)
def test_the_title_bar_keeps_its_clicks_and_a_drag_moves_the_window(kwin, pointer, launch):
    app = start_on_wayland(kwin, launch)
    app.wait_bridge()
    start = kwin.wait_window(app.pid, TITLE, active=True)
    app.eval("document.addEventListener('mousemove', () => { window.pointerSeen = true; })")

    def hover(x, y):
        # Where a user's hand rests a moment before pressing: the web engine drops a
        # press that follows the pointer's arrival too closely. Each place differs from
        # the last within the window, or the page would see no move.
        app.eval('window.pointerSeen = false')
        pointer.pointer_to(x, y)
        wait_for(lambda: app.eval('window.pointerSeen'), what='the pointer over the page')
        time.sleep(0.5)

    hover(*title_bar_point(kwin, app))

    # A click, then a double-click: each reaches the page, whose double-click maximises.
    pointer.pointer_button(True)
    pointer.pointer_button(False)
    wait_for(lambda: app.eval('window.titleClicks || 0') == 1, what='the click in the page')
    assert kwin.window(app.pid, TITLE)['width'] == start['width']
    time.sleep(1)  # more than the double-click interval: the next click is a new one
    for pressed in (True, False, True, False):
        pointer.pointer_button(pressed)
    wait_for(lambda: kwin.window(app.pid, TITLE)['width'] > start['width'], what='the window maximised')
    assert app.eval('window.titleClicks') == 3
    hover(*title_bar_point(kwin, app, dx=300))
    for pressed in (True, False, True, False):
        pointer.pointer_button(pressed)
    kwin.wait_window(app.pid, TITLE, width=start['width'], height=start['height'])
    assert app.eval('window.titleClicks') == 5

    # Press and drag: the compositor moves the window, following the pointer. The move
    # starts once the page's request has come back, so the hand keeps going, as a user's
    # does, until the window follows, and lets go only then.
    x, y = title_bar_point(kwin, app, dx=250)
    hover(x, y)
    pointer.pointer_button(True)
    for step in range(1, 6):
        pointer.pointer_to(x - 24 * step, y + 18 * step)
        time.sleep(0.1)

    def moved():
        for wiggle in (0, 4):
            pointer.pointer_to(x - 120 - wiggle, y + 90 + wiggle)
        window = kwin.window(app.pid, TITLE)
        return window if (window['x'], window['y']) != (start['x'], start['y']) else None
    window = wait_for(moved, what='the window to follow the pointer')
    pointer.pointer_button(False)
    assert (window['width'], window['height']) == (start['width'], start['height'])
    assert window['x'] < start['x'] and window['y'] > start['y'], (start, window)
