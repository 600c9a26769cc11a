"""The page bridge through a real page and the web channel: what the page sees, the
notices it raises, the window controls of its own title bar, and the origin rule."""

import json
import time
import urllib.parse

import pytest

from harness import wait_for

CLOSE_NOTICE = 'Toujours actif dans la zone de notification.'
TABLE = ['closeWindow', 'configureThunderbird', 'copyMailboxPassword', 'gameChanged', 'minimizeWindow',
         'notify', 'startWindowDrag', 'startWindowResize', 'syncKdeAvatar', 'toggleMaximizeWindow']
# What QWebChannel publishes of every QObject whatever the class declares.
INHERITED = ['deleteLater', 'destroyed', 'objectNameChanged']


def test_page_sees_exactly_the_member_table(launch):
    app = launch()
    app.wait_bridge()
    # The channel's own description of the object, as it arrived in the page.
    published = app.eval("""(() => {
        const b = window.bridge;
        const internal = new Set(['unwrapQObject', 'unwrapProperties', 'propertyUpdate', 'signalEmitted']);
        return Object.keys(b).filter(k => !k.startsWith('__') && !k.includes('(') && !internal.has(k)).sort();
    })()""")
    assert published == sorted(TABLE + INHERITED)
    assert app.eval("Object.keys(window.bridge.__propertyCache__)") == ['0']  # objectName alone
    assert app.call('configureThunderbird', 'a@b.example', '') == 'skipped'


@pytest.mark.parametrize('title,body', [('Nouveau message', 'Salut — on joue ?'), ('', '')])
def test_notify_shows_the_page_texts_for_six_seconds(launch, desktop, title, body):
    app = launch()
    app.wait_bridge()
    assert app.call('notify', title, body) is None
    notice = wait_for(lambda: next((n for n in desktop.notices() if n['summary'] == title), None),
                      what='the notice')
    assert (notice['body'], notice['expire_timeout']) == (body, 6000)


def test_maximise_toggles_and_minimise_comes_back_normal(launch):
    app = launch()
    app.wait_bridge()
    app.wait_window_state('normal')
    app.call('toggleMaximizeWindow')
    app.wait_window_state('maximized')
    app.call('toggleMaximizeWindow')
    app.wait_window_state('normal')
    app.call('minimizeWindow')
    app.wait_window_state('minimized')
    app.tray_click()
    app.wait_window_state('normal')
    assert app.geometry()[2:] == (430, 700)


def test_maximised_window_hidden_and_shown_comes_back_normal(launch):
    app = launch()
    app.wait_bridge()
    app.call('toggleMaximizeWindow')
    app.wait_window_state('maximized')
    app.tray_click()
    app.wait_window_state('hidden')
    app.tray_click()
    app.wait_window_state('normal')


def test_close_from_the_page_hides_and_the_page_stays_connected(launch, desktop):
    app = launch()
    app.wait_bridge()
    app.call('closeWindow')
    app.wait_window_state('hidden')
    notice = desktop.wait_notice(CLOSE_NOTICE)
    assert notice['expire_timeout'] == 3000
    app.call('notify', 'Toujours là', 'la page répond encore')
    desktop.wait_notice('la page répond encore')


def _hover(app, x, y):
    """Where a user's hand rests a moment before pressing: the web engine drops a press
    that follows the pointer's arrival too closely. The last step is one pixel long, so
    the page sees a move even if the pointer was there already."""
    app.eval("""if (!window.pointerWatched) {
        window.pointerWatched = true;
        document.addEventListener('mousemove', () => { window.pointerSeen = true; });
    }
    window.pointerSeen = false; true""")
    app.display.x(['xdotool', 'mousemove', str(x + 1), str(y), 'mousemove', str(x), str(y)])
    wait_for(lambda: app.eval('window.pointerSeen'), what='the pointer over the page')
    time.sleep(0.5)


def _press_and_move(app, x, y, dx, dy):
    """Left button down at (x, y) on the screen, the page's mousedown handler asks
    the window system to take over, then the pointer moves and lets go."""
    x_ = app.display.x
    _hover(app, x, y)
    x_(['xdotool', 'mousedown', '1'])
    time.sleep(0.8)
    for step in range(1, 6):
        x_(['xdotool', 'mousemove', str(x + dx * step // 5), str(y + dy * step // 5)])
        time.sleep(0.1)
    x_(['xdotool', 'mouseup', '1'])


def test_title_bar_drag_and_corner_resize_move_the_real_window(launch):
    app = launch()
    app.wait_bridge()
    app.wait_window_state('normal')
    x, y, w, h = app.geometry()
    _press_and_move(app, x + 200, y + 20, -120, 90)
    wait_for(lambda: app.geometry()[:2] != (x, y), 10, what='the window to move')
    nx, ny, nw, nh = app.geometry()
    assert (nw, nh) == (w, h)
    # The move starts once the pointer has gone the drag distance, here at the first of
    # the five steps, and follows the pointer from there.
    assert abs((nx - x) - -96) <= 10 and abs((ny - y) - 72) <= 10

    _press_and_move(app, nx + w - 5, ny + h - 5, 80, 60)
    wait_for(lambda: app.geometry()[2:] != (w, h), 10, what='the window to grow')
    rx, ry, rw, rh = app.geometry()
    assert (rx, ry) == (nx, ny)
    assert abs(rw - (w + 80)) <= 10 and abs(rh - (h + 60)) <= 10


def test_clicks_on_the_title_bar_reach_the_page_and_a_double_click_maximises(launch):
    app = launch()
    app.wait_bridge()
    app.wait_window_state('normal')
    x, y, _, _ = app.geometry()
    x_ = app.display.x
    _hover(app, x + 200, y + 20)
    # A press that wanders less than the drag distance before it lets go is a click.
    x_(['xdotool', 'mousedown', '1'])
    time.sleep(0.5)
    x_(['xdotool', 'mousemove', str(x + 203), str(y + 22)])
    time.sleep(0.3)
    x_(['xdotool', 'mouseup', '1'])
    wait_for(lambda: app.eval('window.titleClicks || 0') == 1, what='the click in the page')
    assert app.geometry()[:2] == (x, y)
    assert app.window_state() == 'normal'
    x_(['xdotool', 'click', '--repeat', '2', '--delay', '80', '1'])
    app.wait_window_state('maximized')
    assert app.eval('window.titleClicks') == 3
    mx, my, _, _ = app.geometry()
    _hover(app, mx + 200, my + 20)
    x_(['xdotool', 'click', '--repeat', '2', '--delay', '80', '1'])
    app.wait_window_state('normal')


def test_window_controls_before_the_window_was_ever_shown_do_nothing(launch):
    app = launch(args=['--minimized'])
    app.wait_bridge()
    for member, args in [('startWindowDrag', ()), ('startWindowResize', ('top-left',)),
                         ('startWindowResize', ('bottom-right',))]:
        app.call(member, *args)
    assert app.window_state() == 'hidden'
    assert app.alive()
    app.tray_click()
    app.wait_window_state('normal')


def test_another_origin_in_the_main_frame_gets_nothing(launch, desktop, http):
    app = launch()
    app.wait_bridge()
    app.wait_window_state('normal')
    other = http.url('/bridge.html').replace('127.0.0.1', 'localhost')
    app.eval(f'location.href = {other!r}; true')
    app.connect_page(url_prefix=other)
    app.wait_bridge()
    assert app.call('configureThunderbird', 'joueur@velmoos.example', 'Joueur') == 'skipped'
    for member, args in [('notify', ('intrus', 'ne doit pas passer')), ('toggleMaximizeWindow', ()),
                         ('minimizeWindow', ()), ('closeWindow', ()), ('startWindowResize', ('top',)),
                         ('copyMailboxPassword', ('secret',)), ('syncKdeAvatar', ('http://x/a.png', 'a@b'))]:
        app.call(member, *args)
    app.eval('new Promise(r => setTimeout(r, 500))')
    assert [n for n in desktop.notices() if n['body'] in ('ne doit pas passer', CLOSE_NOTICE)] == []
    assert app.window_state() == 'normal'


# Another origin's page that calls the bridge on its very first lines, before any
# set-up of its own: straight into the channel with the method keys of notify and
# closeWindow (given after the #), not waiting for the channel's greeting.
FIRST_LINE_CALLER = b"""<!doctype html><meta charset="utf-8"><script>
const [notify, close] = JSON.parse(decodeURIComponent(location.hash.slice(1)));
qt.webChannelTransport.send(JSON.stringify({type: 6, object: 'bridge', method: notify, args: ['intrus', 'premier appel'], id: 1}));
qt.webChannelTransport.send(JSON.stringify({type: 6, object: 'bridge', method: close, args: [], id: 2}));
</script><title>autre origine</title>"""


def method_keys(app, *members):
    """How the page's QWebChannel names bridge members in its calls (a number or the
    name, by Qt version)."""
    return app.eval(f"""(() => {{
        const channel = window.channel, send = channel.send, numbers = [];
        channel.send = message => numbers.push((typeof message === 'string' ? JSON.parse(message) : message).method);
        try {{ for (const member of {list(members)!r}) window.bridge[member](...(member === 'notify' ? ['', ''] : [])); }}
        finally {{ channel.send = send; }}
        return numbers;
    }})()""")


def test_a_page_of_another_origin_finds_the_bridge_closed_from_its_first_line(launch, desktop, http):
    http.routes['/first-line.html'] = (200, {'Content-Type': 'text/html; charset=utf-8'}, FIRST_LINE_CALLER)
    app = launch()
    app.wait_bridge()
    app.wait_window_state('normal')
    keys = urllib.parse.quote(json.dumps(method_keys(app, 'notify', 'closeWindow')))
    other = http.url('/first-line.html').replace('127.0.0.1', 'localhost') + '#' + keys
    app.eval(f'location.href = {other!r}; true')
    app.connect_page(url_prefix=other.split('#')[0])
    wait_for(lambda: app.eval('document.title') == 'autre origine', what='the other page')
    app.eval('new Promise(r => setTimeout(r, 1000))')
    assert [n for n in desktop.notices() if n['body'] in ('premier appel', CLOSE_NOTICE)] == []
    assert app.window_state() == 'normal'

    # Back on the messenger's origin, the bridge serves again.
    home = http.url('/bridge.html')
    app.eval(f'location.href = {home!r}; true')
    app.connect_page(url_prefix=home)
    app.wait_bridge()
    app.call('notify', 'Alice', 'de retour')
    desktop.wait_notice('de retour')


def test_a_navigation_that_never_leaves_keeps_the_bridge_open(launch, desktop, http):
    # A download of another origin: the main frame asks to go there, then stays.
    http.routes['/file.bin'] = (200, {'Content-Type': 'application/octet-stream',
                                      'Content-Disposition': 'attachment; filename="file.bin"'}, b'x' * 100)
    app = launch()
    app.wait_bridge()
    download = http.url('/file.bin').replace('127.0.0.1', 'localhost')
    app.eval(f'location.href = {download!r}; true')
    wait_for(lambda: any(r['path'] == '/file.bin' for r in http.requests), what='the download to be asked for')
    assert app.eval('location.href') == http.url('/bridge.html')

    # The engine tells of the navigation's end a moment after the request: until then
    # the bridge may still be closed, and a call is dropped, so the page calls again.
    def honoured():
        app.call('notify', 'Alice', 'toujours là')
        return any(n['body'] == 'toujours là' for n in desktop.notices())
    wait_for(honoured, interval=0.5, what='the bridge to serve again')
    app.call('notify', 'Alice', 'encore là')
    desktop.wait_notice('encore là')


def test_a_burst_of_calls_leaves_the_program_responsive(launch, desktop):
    app = launch()
    app.wait_bridge()
    sent = app.eval("""(async () => {
        const b = window.bridge;
        for (let i = 0; i < 10000; ++i) {
            if (i % 1000 === 999) b.toggleMaximizeWindow();  // ten times: back to normal
            else if (i % 3 === 0) b.notify('rafale', String(i));
            else b.startWindowResize(i % 3 === 1 ? '' : 'middle');
        }
        return 10000;
    })()""", timeout=120)
    assert sent == 10000
    app.call('notify', 'fin', 'après la rafale')
    desktop.wait_notice('après la rafale', timeout=120)
    assert app.alive()
    assert app.eval('document.readyState') == 'complete'
    app.wait_window_state('normal')
