"""The page comes back by itself: a start while the messenger's server cannot be
reached, a server answering with an error status, and a renderer process that dies.

What the program's own view shows is read from its log (QT_LOGGING_RULES turns on
velmo.recovery, which writes every text the view takes); that the web engine's page
is not what the window shows meanwhile is read from the page itself, whose document is
hidden while the window is on screen."""

import contextlib
import os
import re
import shutil
import signal
import time

import pytest

import harness
from harness import wait_for
from test_steam import reaper, start_game, steam_home, running  # noqa: F401 (fixtures)

LOG_RULES = {'QT_LOGGING_RULES': 'velmo.recovery.debug=true'}
COUNTDOWN = re.compile(r'view: Connexion impossible — nouvel essai dans (\d+) s \| Réessayer')
STOPPED = 'view: La page s’est arrêtée plusieurs fois de suite. | Recharger'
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
        # The window shows the program's view, not the engine's error page.
        assert page_hidden(app)
    assert 'nouvel essai' not in app.eval('document.body ? document.body.innerText : ""')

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
    wait_for(lambda: 8 in starts_of_countdowns(app), 40, interval=0.1, what='a wait of 8 s')
    server = harness.HttpServer(port=port)
    try:
        # Space presses the button, which has the keyboard once the view shows.
        pressed = time.monotonic()
        app.display.x(['xdotool', 'windowactivate', '--sync', app.window_id(), 'key', 'space'])
        wait_for(lambda: page_requests(server), 10, interval=0.1, what='the retry')
        app.wait_bridge()
        assert page_requests(server)[0]['time'] - pressed < 5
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


def start_with_game(launch, home, reaper_path, appid):
    """The program in a private PID namespace with a game running before the game
    watcher's first scan (2 s after the window, which comes after the data directory):
    the watcher then knows the game whether or not the first page heard of it."""
    data_dir = os.path.join(home, '.local', 'share', 'velmo-messenger')
    for _ in range(4):
        app = launch(pid_namespace=True, env=LOG_RULES)
        game = start_game(app, reaper_path, appid) if appid else None
        not_yet = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not os.path.isdir(data_dir):
            not_yet = time.time()
            time.sleep(0.01)
        if game is not None:
            wait_for(lambda: running(game), 10, what='the launcher to run')
        if game is None or (not_yet is not None and time.time() < not_yet + 1.5):
            app.wait_bridge()
            # Well past the first scan.
            time.sleep(max(0.0, (not_yet or time.time()) + 4 - time.time()))
            return app
        if game:
            game.stop()
        app.stop()
        shutil.rmtree(data_dir, ignore_errors=True)
    pytest.skip('the game could not start before the first scan on this busy machine')


@pytest.mark.parametrize('appid', ['440', None], ids=['game running', 'no game'])
def test_killed_renderer_brings_the_page_back_and_the_game_again(launch, desktop, steam_home, reaper, appid):
    app = start_with_game(launch, steam_home, reaper, appid)
    old = kill_renderer(app)
    killed = time.monotonic()
    wait_page_back(app, old)
    assert time.monotonic() - killed < 15
    notify_from_page(app, desktop, 'de retour après la fin du rendu')
    expected = [['Team Fortress 2', '440']] if appid else []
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

    app.display.x(['xdotool', 'windowactivate', '--sync', app.window_id(), 'key', 'space'])
    wait_for(lambda: len(page_requests(http)) > loads, 15, interval=0.1, what='the reload')
    app.wait_bridge()
    notify_from_page(app, desktop, 'rechargée à la demande')
    wait_for(lambda: not page_hidden(app), 10, what='the page in the window')
