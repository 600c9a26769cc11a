"""The page's channel once the page has gone idle, hidden in the tray: the program's
main thread falls asleep, and a game the watcher reports still reaches the page, and
the page's calls still answer, after the first load as after a reload.

With Qt 5.15 the web channel would keep a 50 ms timer running on the main thread once
the page's client reports itself idle; the program stops it. The wait for the main
thread to sleep is what shows the page has gone idle (and, on Qt 5, that the timer
stopped); what the page receives afterwards is what this proves.

The program runs in a private PID namespace, so that its game watcher sees only the
game these tests start."""

import time

import pytest

from harness import wait_for
from test_steam import SCAN_INTERVAL_S, reaper, start_game, steam_home, wait_running  # noqa: F401 (fixtures)

# The timer the program stops would wake the main thread twenty times a second; a
# sleeping main thread wakes only for the game watcher's scan every thirty seconds
# and the desktop's rare messages.
ASLEEP_WAKEUPS_PER_S = 4


def main_thread_wakeups(app):
    """How often the program's main thread has gone to sleep and woken since it
    started: its voluntary context switches."""
    pid = app.program_pid
    with open(f'/proc/{pid}/task/{pid}/status') as f:
        for line in f:
            if line.startswith('voluntary_ctxt_switches:'):
                return int(line.split()[1])
    raise AssertionError('no context switches in /proc')


def asleep(app):
    # No DevTools traffic during the second: it runs on the main thread too.
    before = main_thread_wakeups(app)
    time.sleep(1.0)
    return main_thread_wakeups(app) - before <= ASLEEP_WAKEUPS_PER_S


def wait_idle(app):
    app.wait_bridge()
    wait_for(lambda: asleep(app), 30, interval=0, what="the program's main thread to fall asleep")


@pytest.mark.slow
@pytest.mark.parametrize('reloads', [0, 1], ids=['after the first load', 'after a reload of the page'])
def test_game_reports_and_answers_reach_the_page_once_it_is_idle(launch, desktop, steam_home, reaper, reloads):
    app = launch(args=['--minimized'], pid_namespace=True)
    wait_idle(app)
    for _ in range(reloads):
        app.eval('window.bridge = null; setTimeout(() => location.reload(), 0)')
        wait_idle(app)
    assert app.eval('window.games') == []

    game = start_game(app, reaper, '440')
    wait_running(game)
    wait_for(lambda: app.eval('window.games'), SCAN_INTERVAL_S + 15, interval=1.0, what='the game report')
    assert app.eval('window.games') == [['Team Fortress 2', '440']]

    # Every kind of answer: a text, and none (the page's callback still runs).
    assert app.call('configureThunderbird', 'joueur@velmo.example', 'Joueur') == 'skipped'
    assert app.call('notify', 'Toujours là', 'la page répond encore') is None
    desktop.wait_notice('la page répond encore')
