"""The page keeps its pace while the window is hidden in the tray: its one-second timers
keep firing at the engine's ordinary pace for a hidden page (wake-ups once a second),
and a notice sent from one of them goes out on time.

The web engine slows a page hidden for five minutes down to one wake-up a minute. Each
case arms that slowdown itself, as a user's flags could, through one of the two ways the
engine gets its switches: the program's command line (after --webEngineArgs, which
Qt 5.15 passes on with the rest) and the user's QTWEBENGINE_CHROMIUM_FLAGS. A program
that did not turn the slowdown off fires these timers once a minute from the end of the
grace period on. Qt 6's engine takes the grace period as a feature parameter, so there
it is 10 seconds; Qt 5.15's reads no feature parameters from its switches, so there the
cases wait out the real five minutes."""

import subprocess
import time

import pytest

from harness import wait_for

WATCH = 30             # seconds of hidden life watched after the grace period
NOTICE_AFTER = 25      # the page's notice is due this long after the grace period ends
LATE = 2.5             # and may leave this much later (one timer period and the trip to the server)

TIMERS = """(() => {
    window.intervalTicks = [];
    setInterval(() => intervalTicks.push(performance.now()), 1000);
    window.chainTicks = [];
    (function next() { chainTicks.push(performance.now()); setTimeout(next, 1000); })();
    window.noticeDue = null;
    setInterval(() => {
        if (noticeDue !== null && performance.now() >= noticeDue) {
            noticeDue = null;
            bridge.notify('Rappel', 'toujours à l\\'heure');
        }
    }, 1000);
    return true;
})()"""


def hide_by_closing(app):
    app.wait_window_state('normal')
    app.wm_close()


def already_hidden(app):
    pass


@pytest.fixture(scope='module')
def armed(binary):
    """(grace period in seconds, the switch that arms the slowdown)."""
    linked = subprocess.run(['ldd', binary], capture_output=True, text=True).stdout
    if 'libQt5WebEngineCore' in linked:
        return 300, '--enable-features=IntensiveWakeUpThrottling'
    return 10, '--enable-features=IntensiveWakeUpThrottling:grace_period_seconds/10'


@pytest.mark.slow
@pytest.mark.parametrize('how', ['command line', 'variable'],
                         ids=['the default flags, closed to the tray', 'the user\'s own flags, started minimized'])
def test_hidden_page_timers_keep_one_second(launch, desktop, armed, how):
    grace, switch = armed
    if how == 'command line':
        start, hide = dict(chromium_flags=None, args=('--webEngineArgs', switch)), hide_by_closing
    else:
        start, hide = dict(chromium_flags=f'--no-sandbox {switch}', args=('--minimized',)), already_hidden
    app = launch(**start)
    app.wait_bridge()
    app.eval(TIMERS)
    hide(app)
    wait_for(lambda: app.eval('document.visibilityState') == 'hidden', what='the page to be hidden')
    hidden_at = app.eval('performance.now()')

    # Well past the grace period, the notice is set to leave from the timer.
    time.sleep(grace + 5)
    before = time.monotonic()
    page_now = app.eval('performance.now()')
    offset = (before + time.monotonic()) / 2 - page_now / 1000  # page time -> test clock
    due_page = hidden_at + (grace + NOTICE_AFTER) * 1000
    app.eval(f'noticeDue = {due_page}; true')
    due = offset + due_page / 1000

    notice = desktop.wait_notice("toujours à l'heure", timeout=NOTICE_AFTER + 60)
    arrived = time.monotonic()
    assert notice['summary'] == 'Rappel'
    assert arrived - due <= LATE, f'the notice left {arrived - due:.1f} s late'

    time.sleep(max(0.0, hidden_at / 1000 + grace + WATCH - app.eval('performance.now()') / 1000))
    assert app.eval('document.visibilityState') == 'hidden'
    # A hidden page keeps the engine's ordinary pace: wake-ups on whole seconds. An
    # interval of one second fires every second; a chain of one-second timeouts, each
    # set a little after a wake-up, waits for the next but one now and then.
    for timer, most in (('intervalTicks', 1100), ('chainTicks', 2100)):
        ticks = [t for t in app.eval(timer) if t >= hidden_at + grace * 1000]
        gaps = [b - a for a, b in zip(ticks, ticks[1:])]
        assert len(ticks) >= WATCH * 1000 / most - 2, f'{timer}: {len(ticks)} ticks in {WATCH} s'
        assert max(gaps) <= most, f'{timer}: gaps up to {max(gaps):.0f} ms'
