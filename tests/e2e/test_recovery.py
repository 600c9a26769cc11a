"""The page comes back by itself: a start while the messenger's server cannot be
reached, a server answering with an error status, and a renderer process that dies.

What the program's own view shows is read from its log (QT_LOGGING_RULES turns on
velmo.recovery, which writes every text the view takes); that the web engine's page
is not what the window shows meanwhile is read from the page itself, whose document is
hidden while the window is on screen."""

import contextlib
import json
import os
import re
import signal
import time

import pytest

import harness
from harness import wait_for
from test_steam import reaper, start_game, steam_home, running  # noqa: F401 (fixtures)

LOG_RULES = {'QT_LOGGING_RULES': 'velmo.recovery.debug=true'}
COUNTDOWN = re.compile(r'view: Connexion impossible — nouvel essai dans (\d+) s \| Réessayer')
STOPPED = "view: La page s'est arrêtée plusieurs fois de suite. | Recharger"
ASKED = 'the user asked for the page'
PAGE = os.path.join(harness.PAGES, 'bridge.html')


def qt6():
    cache = os.path.join(os.environ.get('VELMO_BUILD_DIR', ''), 'CMakeCache.txt')
    with open(cache) as f:
        return 'USE_QT6:BOOL=ON' in f.read()


def countdowns(app):
    """Every count the view showed, in order."""
    return [int(n) for n in COUNTDOWN.findall(app.stderr())]


def starts_of_countdowns(app):
    """The first count of each wait: the delays the program chose, in seconds."""
    counts = countdowns(app)
    return [n for i, n in enumerate(counts) if i == 0 or n > counts[i - 1]]


def page_requests(server):
    return [r for r in server.requests if r['path'].startswith('/bridge.html')]


def page_hidden(app):
    """The engine's page (its error page included) is not on screen."""
    app.connect_page()
    return app.eval('document.visibilityState') == 'hidden'


def notify_from_page(app, desktop, body):
    app.call('notify', 'Velmo', body)
    desktop.wait_notice(body)


def engine_error_page(app):
    """The document in the page is the web engine's own error page ("This site can't
    be reached"), not the messenger's."""
    app.connect_page()
    return app.eval('location.href').startswith('chrome-error://')


def press_the_button(app):
    """Space on the view's button, which has the keyboard once the view shows. A key
    press lost on its way (the window still being activated, say) is given again after
    a few seconds, as a user would; the log tells when the view got it."""
    asked = app.stderr().count(ASKED)
    for attempt in range(5):
        app.display.x(['xdotool', 'windowactivate', '--sync', app.window_id(), 'key', 'space'])
        try:
            return wait_for(lambda: app.stderr().count(ASKED) > asked, 3 if attempt < 4 else 10,
                            interval=0.1, what='the button pressed')
        except AssertionError:
            if attempt == 4:
                raise


# -- the server cannot be reached ---------------------------------------------------

@pytest.mark.parametrize('args', [(), ('--minimized',)], ids=['shown', 'minimized'])
def test_server_down_at_start_shows_the_own_view_then_the_page_when_the_server_starts(
        launch, desktop, args):
    port = harness.free_port()
    app = launch(url=f'http://127.0.0.1:{port}/bridge.html', args=args, env=LOG_RULES)

    # Retried on its own, each wait longer than the one before, the count going down.
    wait_for(lambda: starts_of_countdowns(app)[:3] == [1, 2, 4], 40, interval=0.2,
             what='waits of 1, 2 and 4 s')
    wait_for(lambda: countdowns(app)[-1] == 3, 6, interval=0.1, what='the count going down')
    if args:
        assert app.window_state() == 'hidden'
    else:
        assert app.window_state() == 'normal'
        # The window shows the program's view, not the engine's error page: that page is
        # what the engine holds, hidden.
        assert page_hidden(app)
    assert engine_error_page(app)

    # The server comes up during a wait of 8 s: the page is there within that wait.
    wait_for(lambda: 8 in starts_of_countdowns(app), 20, interval=0.1, what='a wait of 8 s')
    started = time.monotonic()
    server = harness.HttpServer(port=port)
    try:
        wait_for(lambda: page_requests(server), 10, interval=0.1, what='the retry')
        assert page_requests(server)[0]['time'] - started < 8.5
        app.wait_bridge()
        notify_from_page(app, desktop, 'le serveur répond')
        if args:
            assert app.window_state() == 'hidden'
        else:
            wait_for(lambda: not page_hidden(app), 10, what='the page in the window')
        assert app.eval('location.href') == f'http://127.0.0.1:{port}/bridge.html'
        assert app.alive()
    finally:
        app.stop()
        server.close()


def test_retry_button_tries_at_once(launch, desktop):
    port = harness.free_port()
    app = launch(url=f'http://127.0.0.1:{port}/bridge.html', env=LOG_RULES)
    # The press comes early in a wait of 16 s, so that the program's own retry is far.
    wait_for(lambda: 16 in starts_of_countdowns(app), 60, interval=0.1, what='a wait of 16 s')
    waiting = time.monotonic()
    server = harness.HttpServer(port=port)
    try:
        press_the_button(app)
        wait_for(lambda: page_requests(server), 10, interval=0.1, what='the retry')
        # Before the end of the wait (16 s from about when it was seen): the button's try.
        assert page_requests(server)[0]['time'] - waiting < 14
        app.wait_bridge()
        notify_from_page(app, desktop, 'réessayé')
    finally:
        app.stop()
        server.close()


def test_network_back_retries_at_once(launch, desktop):
    if not qt6():
        pytest.skip('Qt 5 has no network information: the delays alone bring the page back')
    # NetworkManager on the program's system bus, disconnected.
    desktop.system.mock('networkmanager', {'State': 20, 'Connectivity': 1}, system=True)
    desktop.system.wait_name('org.freedesktop.NetworkManager')
    port = harness.free_port()
    app = launch(url=f'http://127.0.0.1:{port}/bridge.html', env=LOG_RULES)
    wait_for(lambda: 16 in starts_of_countdowns(app), 60, interval=0.1, what='a wait of 16 s')
    server = harness.HttpServer(port=port)
    try:
        back = time.monotonic()
        obj = desktop.system.connection.get_object('org.freedesktop.NetworkManager',
                                                   '/org/freedesktop/NetworkManager')
        mock = harness.dbus.Interface(obj, 'org.freedesktop.DBus.Mock')
        mock.SetConnectivity(4)
        mock.SetGlobalConnectionState(70)
        wait_for(lambda: page_requests(server), 10, interval=0.1, what='the retry')
        assert page_requests(server)[0]['time'] - back < 5
        app.wait_bridge()
        notify_from_page(app, desktop, 'réseau revenu')
    finally:
        app.stop()
        server.close()


def test_server_error_status_is_retried_then_the_page_loads(launch, desktop, http):
    errors = []

    def page(handler):
        if len(errors) < 3:
            errors.append(time.monotonic())
            return 503, {'Content-Type': 'text/html'}, b'<html><body>Service indisponible</body></html>'
        with open(PAGE, 'rb') as f:
            return 200, {'Content-Type': 'text/html'}, f.read()

    http.routes['/bridge.html'] = page
    app = launch(env=LOG_RULES)
    app.wait_bridge(timeout=60)
    notify_from_page(app, desktop, 'après trois refus')
    assert len(errors) == 3
    # Each refusal was followed by a wait of the view, the waits growing.
    assert starts_of_countdowns(app)[:3] == [1, 2, 4]
    assert errors[2] - errors[1] > errors[1] - errors[0]
    wait_for(lambda: not page_hidden(app), 10, what='the page in the window')


def test_a_navigation_that_leaves_the_page_in_place_is_no_failure(launch, desktop, http):
    # A 204 answer cancels the navigation in the engine, as a refused navigation does:
    # the page stays and must not be replaced by the view.
    http.routes['/nocontent'] = (204, {}, b'')
    app = launch(env=LOG_RULES)
    app.wait_bridge()
    app.eval('window.stays = true; location.href = "/nocontent"; true')
    wait_for(lambda: any(r['path'] == '/nocontent' for r in http.requests), 10, what='the navigation')
    time.sleep(3)
    assert countdowns(app) == []
    assert app.eval('window.stays') is True
    notify_from_page(app, desktop, 'toujours là')
    assert not page_hidden(app)


def test_a_failed_navigation_of_the_loaded_page_is_left_to_the_page(launch, desktop, http):
    # After a good start the page goes to a dead address of another site: the engine
    # shows its error page there, and the program neither puts its view in place nor
    # retries that address (nor its own) for ever.
    dead = f'http://127.0.0.1:{harness.free_port()}/ailleurs'
    app = launch(env=LOG_RULES)
    app.wait_bridge()
    loads = len(page_requests(http))
    app.eval(f'location.href = {json.dumps(dead)}; true')
    wait_for(lambda: 'load failed:' in app.stderr(), 20, interval=0.2, what='the failed navigation')
    wait_for(lambda: app._try_eval('location.href') and engine_error_page(app), 20, interval=0.5,
             what="the engine's error page")
    # Well past the first retry's delay of one second.
    time.sleep(4)
    assert countdowns(app) == []
    assert 'retrying' not in app.stderr()
    assert len(page_requests(http)) == loads
    assert not page_hidden(app)


# -- the view's own title bar -----------------------------------------------------------

def pointer_to(app, x, y):
    """Moves the pointer and waits until it is there: a press that follows a move at
    once may reach the window before the pointer does, and be lost."""
    app.display.x(['xdotool', 'mousemove', str(x), str(y)])

    def there():
        out = app.display.x(['xdotool', 'getmouselocation', '--shell']).stdout
        values = dict(line.split('=', 1) for line in out.split() if '=' in line)
        return (int(values['X']), int(values['Y'])) == (x, y)
    wait_for(there, 5, what='the pointer')
    time.sleep(0.3)


def test_the_views_title_bar_maximises_on_a_double_click_and_moves_the_window(launch):
    port = harness.free_port()
    app = launch(url=f'http://127.0.0.1:{port}/bridge.html', env=LOG_RULES)
    wait_for(lambda: countdowns(app), 30, interval=0.2, what='the view')
    app.wait_window_state('normal')
    x_ = app.display.x
    x, y, w, h = app.geometry()
    pointer_to(app, x + 150, y + 15)
    x_(['xdotool', 'click', '--repeat', '2', '--delay', '80', '1'])
    app.wait_window_state('maximized')
    mx, my, _, _ = app.geometry()
    pointer_to(app, mx + 150, my + 15)
    x_(['xdotool', 'click', '--repeat', '2', '--delay', '80', '1'])
    app.wait_window_state('normal')
    wait_for(lambda: app.geometry()[2:] == (w, h), 10, what='the normal size')

    # A press that goes past the drag distance moves the window with the pointer.
    x, y, w, h = app.geometry()
    pointer_to(app, x + 150, y + 15)
    x_(['xdotool', 'mousedown', '1'])
    time.sleep(0.5)
    for step in range(1, 6):
        x_(['xdotool', 'mousemove', str(x + 150 - 24 * step), str(y + 15 + 18 * step)])
        time.sleep(0.1)
    x_(['xdotool', 'mouseup', '1'])
    wait_for(lambda: app.geometry()[:2] != (x, y), 10, what='the window to move')
    nx, ny, nw, nh = app.geometry()
    assert (nw, nh) == (w, h)
    # Following the pointer from the drag distance on, as on the page's title bar.
    assert abs((nx - x) - -96) <= 10 and abs((ny - y) - 72) <= 10
    assert app.window_state() == 'normal'


# -- the renderer dies ------------------------------------------------------------------

def _children(pid):
    try:
        with open(f'/proc/{pid}/task/{pid}/children') as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def renderers(app):
    """The renderer processes of the program under test: found down its own process
    tree, never by name alone."""
    found, todo = [], [app.program_pid]
    while todo:
        pid = todo.pop()
        for child in _children(pid):
            todo.append(child)
            with contextlib.suppress(OSError):
                with open(f'/proc/{child}/cmdline', 'rb') as f:
                    if b'--type=renderer' in f.read():
                        found.append(child)
    return found


def kill_renderer(app):
    """SIGKILL to the program's renderers (its one page's, and a spare one the engine
    may keep ready)."""
    pids = wait_for(lambda: renderers(app), 20, what='the renderer')
    app.eval('window.beforeTheEnd = true')
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    return pids


def wait_page_back(app, old_renderers, timeout=30):
    wait_for(lambda: set(renderers(app)) - set(old_renderers), timeout, what='a new renderer')
    wait_for(lambda: app._try_eval('!!window.bridge && !window.beforeTheEnd'), timeout, interval=0.2,
             what='the reloaded page with its bridge')


GAME = ['Team Fortress 2', '440']


@pytest.mark.parametrize('appid', ['440', None], ids=['game running', 'no game'])
def test_killed_renderer_brings_the_page_back_and_the_game_again(launch, desktop, steam_home, reaper, appid):
    # The program in a private PID namespace, where the game runs. The game starts once
    # the page listens, so the watcher's next scan (2 s after the window, then every
    # 30 s) reports it to this first page: then the watcher knows it for sure.
    app = launch(pid_namespace=True, env=LOG_RULES)
    app.wait_bridge()
    if appid:
        game = start_game(app, reaper, appid)
        wait_for(lambda: running(game), 10, what='the launcher to run')
        wait_for(lambda: app.eval('window.games') == [GAME], 45, interval=0.5, what='the game reported')
    else:
        # Well past the first scan, which found nothing to report.
        wait_for(lambda: app.eval('Date.now() - window.gamesListenedSince') > 4000, 10, interval=0.5,
                 what='the first scan')
    old = kill_renderer(app)
    killed = time.monotonic()
    wait_page_back(app, old)
    assert time.monotonic() - killed < 15
    notify_from_page(app, desktop, 'de retour après la fin du rendu')
    expected = [GAME] if appid else []
    # Sent once to the new page, when its channel is ready.
    if appid:
        wait_for(lambda: app.eval('window.games'), 10, interval=0.2, what='the game reported again')
    time.sleep(1)
    assert app.eval('window.games') == expected


def test_three_renderer_ends_stop_the_reloads_until_the_user_reloads(launch, desktop, http):
    app = launch(env=LOG_RULES)
    app.wait_bridge()
    for _ in range(2):
        wait_page_back(app, kill_renderer(app))
    loads = len(page_requests(http))
    kill_renderer(app)
    wait_for(lambda: STOPPED in app.stderr(), 15, what='the view with "Recharger"')
    # No further reload: well past the one-second reload delay, nothing was asked.
    time.sleep(4)
    assert len(page_requests(http)) == loads
    assert app.stderr().count('reloading after the renderer ended') == 2

    press_the_button(app)
    wait_for(lambda: len(page_requests(http)) > loads, 15, interval=0.1, what='the reload')
    app.wait_bridge()
    notify_from_page(app, desktop, 'rechargée à la demande')
    wait_for(lambda: not page_hidden(app), 10, what='the page in the window')
