"""Steam game detection as the page meets it: a launcher process named `reaper`
carrying `AppId=<id>` runs, and the page connected to bridge.gameChanged receives
the game's name (from the manifest in the user's Steam library) and AppID: at the
first scan about two seconds after start, then at the scans every thirty seconds.

The program runs in a private PID namespace, so that it sees only the games these
tests start and not other tests' launchers."""

import os
import shutil
import tempfile
import time

import pytest

from harness import SYSTEM_PYTHON, wait_for

GAMES = {'440': 'Team Fortress 2', '570': 'Dota 2'}
FIRST_SCAN_S = 2.0
SCAN_INTERVAL_S = 30.0
# The web engine's renderer in the program's own process: the page then listens
# about a second sooner, before the first scan even on a busy machine. Nothing in
# the game watcher depends on the web engine's process model.
ONE_PROCESS_WEB_ENGINE = '--no-sandbox --single-process'
NOBODY = 65534  # another local user: nobody, group nogroup


@pytest.fixture
def steam_home(home):
    """A native Steam install with its library holding the two games' manifests."""
    steamapps = os.path.join(home, '.local', 'share', 'Steam', 'steamapps')
    os.makedirs(steamapps)
    for appid, name in GAMES.items():
        with open(os.path.join(steamapps, f'appmanifest_{appid}.acf'), 'w') as f:
            f.write(f'"AppState"\n{{\n\t"appid"\t\t"{appid}"\n\t"name"\t\t"{name}"\n}}\n')
    return home


@pytest.fixture
def reaper(home):
    """A program that Linux names `reaper`: a link of that name to the Python
    interpreter, which then sleeps with Steam's launcher arguments."""
    bindir = os.path.join(home, 'steam-runtime')
    os.makedirs(bindir)
    path = os.path.join(bindir, 'reaper')
    os.symlink(SYSTEM_PYTHON, path)
    return path


@pytest.fixture
def anyones_reaper():
    """The same launcher in a directory every user may enter."""
    with tempfile.TemporaryDirectory(prefix='velmo-reaper-') as bindir:
        os.chmod(bindir, 0o755)
        path = os.path.join(bindir, 'reaper')
        os.symlink(SYSTEM_PYTHON, path)
        yield path


def start_game(app, reaper, appid, uid=None):
    """uid: another local user to run the launcher as (user and group id); the test's
    own user otherwise."""
    run_as = ['setpriv', f'--reuid={uid}', f'--regid={uid}', '--clear-groups', '--'] if uid is not None else []
    return app.start_in_namespace([*run_as, reaper, '-c', 'import time; time.sleep(600)',
                                   'SteamLaunch', f'AppId={appid}', '--', f'/games/{appid}/game'])


def running(game):
    # The exec renames the process a moment before its arguments can be read.
    try:
        with open(f'/proc/{game.pid}/cmdline', 'rb') as f:
            return game.comm() == 'reaper' and b'AppId=' in f.read()
    except OSError:
        return False


def wait_running(game):
    wait_for(lambda: running(game), 10, what='the launcher to run')


def start_app(launch, home, reaper=None, appid=None, foreign=None):
    """Starts the program, and with it a game in its namespace, long before the first
    scan; foreign = (launcher, appid): first another user's game (nobody's). That first report is sent once and never repeated, so it proves something
    only when the page already listens at the first scan; on a machine too busy to
    load the page within two seconds the start is tried again, a few times at most.

    The first scan comes 2 s after the window is built, and the window after the data
    directory: the last moment that directory was seen missing bounds it from below."""
    data_dir = os.path.join(home, '.local', 'share', 'velmo-messenger')
    for _ in range(5):
        shutil.rmtree(data_dir, ignore_errors=True)
        app = launch(pid_namespace=True, chromium_flags=ONE_PROCESS_WEB_ENGINE)
        other = start_game(app, *foreign, uid=NOBODY) if foreign else None
        if other:
            wait_running(other)
        game = start_game(app, reaper, appid) if appid else None
        not_yet = game_ready = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            now = time.time()
            if not os.path.isdir(data_dir):
                not_yet = now
            elif game is None or game_ready is not None:
                break
            if game is not None and game_ready is None and running(game):
                game_ready = time.time()
            time.sleep(0.01)
        app.wait_bridge()
        listening = app.eval('window.gamesListenedSince') / 1000.0
        first_scan_after = None if not_yet is None else not_yet + FIRST_SCAN_S
        if (first_scan_after is not None and listening + 0.1 < first_scan_after
                and (game is None or game_ready < first_scan_after)):
            return app, game, not_yet, listening
        for started in (game, other):
            if started:
                started.stop()
        app.stop()
    pytest.skip('the page could not listen before the first scan on this busy machine')


def games(app):
    return app.eval('window.games')


def test_running_game_is_reported_then_its_replacement_then_the_stop(launch, steam_home, reaper):
    app, game_a, started, _ = start_app(launch, steam_home, reaper, '440')

    # The first scan, about two seconds after start: well before the thirty-second one.
    wait_for(lambda: games(app), SCAN_INTERVAL_S - 5, interval=0.2, what='the first report')
    assert time.time() - started < SCAN_INTERVAL_S - 5
    assert games(app) == [['Team Fortress 2', '440']]

    # Game A gives way to game B between two scans: one report, no empty pair between.
    game_a.stop()
    game_b = start_game(app, reaper, '570')
    wait_running(game_b)
    wait_for(lambda: len(games(app)) >= 2, SCAN_INTERVAL_S + 15, interval=0.5, what='the report of game B')
    assert games(app) == [['Team Fortress 2', '440'], ['Dota 2', '570']]

    # Play stops: the empty pair at the next scan.
    game_b.stop()
    wait_for(lambda: len(games(app)) >= 3, SCAN_INTERVAL_S + 15, interval=0.5, what='the stop report')
    assert games(app) == [['Team Fortress 2', '440'], ['Dota 2', '570'], ['', '']]


def test_nothing_is_reported_when_no_game_runs(launch, steam_home):
    app, _, _, listening = start_app(launch, steam_home)
    # The window, and so the first scan's timer, came before the page: wait until
    # that scan is well past.
    time.sleep(max(0.0, listening + FIRST_SCAN_S + 1.5 - time.time()))
    assert games(app) == []
    assert app.alive()


@pytest.mark.parametrize('own', ['570', None], ids=['with a game of ours', 'alone'])
def test_another_users_launcher_does_not_count(launch, steam_home, reaper, anyones_reaper, own):
    # Listed first (a lower process id), so a scan that took it would stop there.
    app, game, _, listening = start_app(launch, steam_home, reaper, own, foreign=(anyones_reaper, '440'))
    if own:
        wait_for(lambda: games(app), SCAN_INTERVAL_S - 5, interval=0.2, what='the first report')
        assert games(app) == [['Dota 2', '570']]
    else:
        time.sleep(max(0.0, listening + FIRST_SCAN_S + 1.5 - time.time()))
        assert games(app) == []
