"""The application shell as a user meets it: start-up, the window, the tray, the
page's storage, pop-ups and permissions."""

import contextlib
import os
import signal
import time

import pytest

from harness import wait_for

CLOSE_NOTICE = 'Toujours actif dans la zone de notification.'
POPUP_NOTICE = 'Onglet ouvert dans ton navigateur — bascule dessus pour continuer la connexion Steam.'


# -- start-up -------------------------------------------------------------------

def test_flags_default_when_unset(launch):
    # As root the web engine refuses to start without --no-sandbox: a page that
    # loads at all proves the default reached it.
    app = launch(chromium_flags=None)
    app.wait_bridge()
    assert 'not supported' not in app.stderr()


def test_flags_set_by_the_user_are_kept(launch):
    app = launch(chromium_flags='--no-sandbox --js-flags=--expose-gc')
    app.wait_bridge()
    assert app.eval('typeof gc') == 'function'


def test_flags_set_empty_are_kept(launch):
    # An empty value is the user's choice too: no --no-sandbox is added, so the
    # engine, running as root here, gives up.
    app = launch(chromium_flags='')
    wait_for(lambda: 'without --no-sandbox is not supported' in app.stderr(), 30,
             what='the engine to refuse running as root')
    assert app.targets() == []


def record_engine_flags(fakebin, name):
    """The QTWEBENGINE_CHROMIUM_FLAGS each call of the fake `name` found (None when absent)."""
    records = fakebin.add_environment_recorder(name, ['QTWEBENGINE_CHROMIUM_FLAGS'])
    return lambda: [r['QTWEBENGINE_CHROMIUM_FLAGS'] for r in records()]


@pytest.mark.parametrize('flags', [None, '--no-sandbox --js-flags=--expose-gc', ''],
                         ids=['the user set none', 'the user set their own', 'the user set it empty'])
def test_programs_we_start_see_only_the_users_engine_flags(launch, desktop, fakebin, http, flags):
    # The engine's default (no sandbox) is ours: the desktop's browser or mail client
    # started for a pop-up or the mailbox must not inherit it. The user's own value is theirs.
    browser = record_engine_flags(fakebin, 'xdg-open')
    thunderbird = record_engine_flags(fakebin, 'flatpak')
    env = {'QTWEBENGINE_DISABLE_SANDBOX': '1'} if flags == '' else None  # the engine must run as root here
    app = launch(chromium_flags=flags, env=env)
    app.wait_bridge()
    app.eval(f"window.open({http.url('/elsewhere')!r}); true")
    app.call('copyMailboxPassword', 'motdepasse')
    wait_for(lambda: browser() and thunderbird(), what='the browser and Thunderbird to be started')
    assert browser() == [flags]
    assert thunderbird() == [flags]
    if flags is not None and 'expose-gc' in flags:
        assert app.eval('typeof gc') == 'function'  # and the engine still got them


def test_minimized_start_shows_only_the_tray_and_loads_the_page(launch, desktop):
    app = launch(args=['--minimized'])
    app.tray_service()
    app.wait_bridge()
    assert app.window_state() == 'hidden'
    app.call('notify', 'Salut', 'depuis une fenêtre cachée')
    desktop.wait_notice('depuis une fenêtre cachée')
    app.tray_click()
    app.wait_window_state('normal')


@pytest.mark.parametrize('arg', ['--minimized=1', '-minimized', '--MINIMIZED'])
def test_arguments_resembling_minimized_show_the_window(launch, arg):
    app = launch(args=[arg])
    app.wait_window_state('normal')


def test_data_directory_that_cannot_be_created_stops_start_up(launch, home, desktop):
    with open(os.path.join(home, '.local'), 'w') as f:
        f.write('a file where a directory must go')
    app = launch()
    assert app.wait_exit(30) != 0
    assert 'velmo-messenger' in app.stderr() and 'data directory' in app.stderr()
    assert desktop.tray_items() == []


def test_page_requests_carry_the_web_engine_user_agent(launch, http):
    app = launch()
    app.wait_bridge()
    agents = {r['headers'].get('User-Agent') for r in http.requests if r['path'].startswith('/bridge.html')}
    assert agents == {'VelmoOS-Messenger/1.0'}


@pytest.mark.parametrize('how', ['tray menu', 'SIGTERM', 'SIGHUP'])
def test_sign_in_survives_a_restart(launch, http, home, how):
    app = launch()
    app.wait_bridge()
    app.eval("localStorage.setItem('velmoid-token', 'jeton-123'); document.cookie = 'session=abc; path=/'; true")
    if how == 'tray menu':
        app.menu_click('Quitter')
    else:
        os.kill(app.pid, getattr(signal, how))
    assert app.wait_exit(20) == 0
    assert os.path.isdir(os.path.join(home, '.local/share/velmo-messenger/storage'))

    again = launch()
    again.wait_bridge()
    assert again.eval("localStorage.getItem('velmoid-token')") == 'jeton-123'
    assert 'session=abc' in again.eval('document.cookie')


# -- window and tray --------------------------------------------------------------

def test_window_is_frameless_with_the_specified_size(launch):
    app = launch()
    app.wait_window_state('normal')
    assert app.geometry()[2:] == (430, 700)
    hints = app.display.x(['xprop', '-id', app.window_id(), '_MOTIF_WM_HINTS']).stdout
    # Motif hints: flags, functions, decorations (0 = no frame)
    assert int(hints.split('=')[1].split(',')[2], 0) == 0


def test_window_manager_close_hides_to_tray_with_a_notice(launch, desktop):
    app = launch()
    app.wait_window_state('normal')
    app.wait_bridge()
    app.wm_close()
    app.wait_window_state('hidden')
    notice = desktop.wait_notice(CLOSE_NOTICE)
    assert (notice['summary'], notice['expire_timeout']) == ('Velmo Messenger', 3000)
    assert app.alive()
    assert app.eval('1 + 1') == 2


def test_tray_clicks_toggle_and_other_clicks_do_nothing(launch):
    app = launch()
    app.wait_window_state('normal')
    app.tray_click()
    app.wait_window_state('hidden')
    app.tray_context_menu()
    app.tray_middle_click()
    app.wait_bridge()  # a round trip through the event loop after both requests
    assert app.window_state() == 'hidden'
    app.tray_click()
    app.wait_window_state('normal')
    app.display.x(['xdotool', 'windowminimize', app.window_id()])
    app.wait_window_state('minimized')
    app.tray_click()
    app.wait_window_state('normal')


def test_tray_menu_opens_shows_about_and_quits(launch, desktop):
    app = launch(args=['--minimized'])
    entries = [(label, kind) for _, label, kind, _ in app.menu_entries()]
    assert entries[0] == ('Ouvrir Velmo Messenger', 'standard')
    assert entries[1][1] == 'separator'
    assert entries[-3:] == [('À propos', 'standard'), ('', 'separator'), ('Quitter', 'standard')]
    app.menu_click('Ouvrir Velmo Messenger')
    app.wait_window_state('normal')

    app.menu_click('À propos')
    about = wait_for(lambda: app.display.x(['xdotool', 'search', '--name', '^À propos de Velmo Messenger$']).stdout.split(),
                     what='the About box')
    # The box is modal, yet the page and its notices go on meanwhile.
    app.wait_bridge()
    app.call('notify', 'Pendant', 'la boîte À propos est ouverte')
    desktop.wait_notice('la boîte À propos est ouverte')
    app.display.x(['wmctrl', '-i', '-c', about[0]])

    app.menu_click('Quitter')
    assert app.wait_exit(20) == 0


def test_empty_page_address_shows_a_blank_view(launch, desktop):
    app = launch(url='')
    app.tray_service()
    app.wait_window_state('normal')
    page = wait_for(lambda: next((t for t in app.targets() if t.get('type') == 'page'), None), what='the view')
    assert page['url'] in ('', 'about:blank')
    assert app.alive()


# -- pop-ups ------------------------------------------------------------------------

@pytest.mark.parametrize('features', ['', 'popup', 'width=400,height=300'])
def test_popup_goes_to_the_system_browser(launch, desktop, fakebin, http, features):
    app = launch()
    app.wait_bridge()
    target = http.url('/steam-login?openid=1')
    app.eval(f"window.open({target!r}, '_blank', {features!r}); true")
    notice = desktop.wait_notice(POPUP_NOTICE)
    assert notice['expire_timeout'] == 6000
    wait_for(lambda: fakebin.calls('xdg-open'), what='the browser to be started')
    assert fakebin.calls('xdg-open') == [[target]]


def test_popup_through_about_blank_is_handed_over_once(launch, desktop, fakebin, http):
    app = launch()
    app.wait_bridge()
    target = http.url('/steam-login')
    app.eval(f"const w = window.open('about:blank'); setTimeout(() => w.location.href = {target!r}, 300); true")
    desktop.wait_notice(POPUP_NOTICE)
    wait_for(lambda: fakebin.calls('xdg-open'), what='the browser to be started')
    app.eval('new Promise(r => setTimeout(r, 1000))')
    assert fakebin.calls('xdg-open') == [[target]]
    assert [n['body'] for n in desktop.notices()].count(POPUP_NOTICE) == 1


def test_popup_with_another_scheme_is_dropped(launch, desktop, fakebin, http):
    app = launch()
    app.wait_bridge()
    app.eval("window.open('steam://run/440'); window.open('ftp://127.0.0.1/x'); true")
    # The web address opened last is handed over; the two before it are not.
    target = http.url('/after')
    app.eval(f"window.open({target!r}); true")
    desktop.wait_notice(POPUP_NOTICE)
    wait_for(lambda: fakebin.calls('xdg-open'), what='the browser to be started')
    assert fakebin.calls('xdg-open') == [[target]]
    assert [n['body'] for n in desktop.notices()].count(POPUP_NOTICE) == 1


# What a page may do with pop-ups on its own: hand a few to the browser per ten
# seconds, keep a few blank ones alive, each for half a minute at most.
SCRIPTED_HANDOFFS = 3
HANDOFF_WINDOW_S = 10
BLANK_POPUPS = 4
BLANK_LIFETIME_S = 30


def popup_notices(desktop):
    return [n['body'] for n in desktop.notices()].count(POPUP_NOTICE)


def flood(app, target, count=30):
    app.eval(f"for (let i = 0; i < {count}; ++i) window.open({target!r} + '?n=' + i); true")


def wait_popups_gone(app):
    """Until the main page is the only page left: every pop-up handed over, dropped or
    refused."""
    wait_for(lambda: len([t for t in app.targets() if t.get('type') == 'page']) == 1, what='the pop-ups to go')


def test_a_flood_of_popups_hands_over_a_few_per_ten_seconds(launch, desktop, fakebin, http):
    app = launch()
    app.wait_bridge()
    flood(app, http.url('/flood'))
    wait_for(lambda: len(fakebin.calls('xdg-open')) >= SCRIPTED_HANDOFFS, what='the first hand-offs')
    first = time.monotonic()
    flood(app, http.url('/again'))
    app.eval('new Promise(r => setTimeout(r, 2000))')
    assert len(fakebin.calls('xdg-open')) == SCRIPTED_HANDOFFS
    assert all(call[0].startswith(http.url('/flood?n=')) for call in fakebin.calls('xdg-open'))
    assert popup_notices(desktop) == SCRIPTED_HANDOFFS

    # Ten seconds on, the page may hand over again.
    time.sleep(max(0.0, first + HANDOFF_WINDOW_S + 0.5 - time.monotonic()))
    later = http.url('/later')
    app.eval(f"window.open({later!r}); true")
    wait_for(lambda: len(fakebin.calls('xdg-open')) > SCRIPTED_HANDOFFS, what='a hand-off after the pause')
    assert fakebin.calls('xdg-open')[-1] == [later]


LINK_PAGE = b"""<!doctype html><meta charset="utf-8"><title>liens</title>
<a id="link" target="_blank" style="position:fixed;inset:0;display:block">un lien</a>
<script>document.getElementById('link').href = location.origin + '/clicked';</script>"""


def test_the_users_own_clicks_on_links_are_never_limited(launch, desktop, fakebin, http, display):
    http.routes['/links.html'] = (200, {'Content-Type': 'text/html; charset=utf-8'}, LINK_PAGE)
    app = launch(page='/links.html')
    app.wait_window_state('normal')
    # Pop-up pages are DevTools targets too: talk to the page of links by its address.
    app.connect_page(url_prefix=http.url('/links.html'))
    wait_for(lambda: app.eval('document.readyState') == 'complete', what='the page of links')
    # The page spends its own allowance first.
    flood(app, http.url('/flood'))
    wait_for(lambda: len(fakebin.calls('xdg-open')) >= SCRIPTED_HANDOFFS, what='the scripted hand-offs')
    wait_popups_gone(app)
    assert len(fakebin.calls('xdg-open')) == SCRIPTED_HANDOFFS
    # ...and keeps as many blank pop-ups alive as it may.
    fill_blank_popups(app)
    x, y, width, height = app.geometry()
    clicks = 2 * SCRIPTED_HANDOFFS
    for n in range(1, clicks + 1):
        if live_blank_popups(app) < BLANK_POPUPS:  # half a minute gone on a slow machine
            fill_blank_popups(app)
        # A few pixels apart and a moment later each time: separate clicks, no double-click.
        # The window manager may take the very first click of a test display for itself
        # (focus); a user then clicks again. A click the limit dropped would be dropped
        # again, and a late hand-off would show as one too many at the end.
        for attempt in range(3):
            display.x(['xdotool', 'mousemove', str(x + width // 2 + 5 * n + attempt), str(y + height // 2),
                       'click', '1'])
            with contextlib.suppress(AssertionError):
                wait_for(lambda: len(fakebin.calls('xdg-open')) >= SCRIPTED_HANDOFFS + n, 10,
                         what=f'click {n} handed over')
                break
        else:
            raise AssertionError(f'click {n} was never handed over')
        time.sleep(0.6)
    assert fakebin.calls('xdg-open')[SCRIPTED_HANDOFFS:] == [[http.url('/clicked')]] * clicks
    assert popup_notices(desktop) == SCRIPTED_HANDOFFS + clicks


def live_blank_popups(app):
    return app.eval('window.blanks.filter(w => w && !w.closed).length')


def fill_blank_popups(app):
    """Opens blank pop-ups by script until the cap refuses one (a refused pop-up closes
    a moment after window.open returned it)."""
    app.eval(f"""window.blanks = (window.blanks || []).filter(w => w && !w.closed);
        for (let i = window.blanks.length; i <= {BLANK_POPUPS}; ++i) window.blanks.push(window.open(''));
        true""")
    wait_for(lambda: live_blank_popups(app) == BLANK_POPUPS, what='all but the last blank pop-up kept')


@pytest.mark.slow
def test_blank_popups_are_capped_and_freed_after_half_a_minute(launch, http):
    app = launch()
    app.wait_bridge()
    app.eval("window.blanks = []; for (let i = 0; i < 10; ++i) window.blanks.push(window.open('')); true")
    opened = time.monotonic()
    wait_for(lambda: live_blank_popups(app) == BLANK_POPUPS, what='all but a few refused')
    # Still there well within their half minute...
    time.sleep(max(0.0, opened + BLANK_LIFETIME_S - 5 - time.monotonic()))
    assert live_blank_popups(app) == BLANK_POPUPS
    # ...and gone after it.
    wait_for(lambda: live_blank_popups(app) == 0, 15, interval=0.5, what='the blank pop-ups freed')
    assert app.eval("window.blanks.push(window.open('')); !!window.blanks[window.blanks.length - 1]")


# -- permissions --------------------------------------------------------------------

MEDIA = {
    'microphone': "navigator.mediaDevices.getUserMedia({audio: true})",
    'microphone and camera': "navigator.mediaDevices.getUserMedia({audio: true, video: true})",
    'camera alone': "navigator.mediaDevices.getUserMedia({video: true})",
    'screen capture': "navigator.mediaDevices.getDisplayMedia({video: true})",
}


def _ask(app, request):
    return app.eval(f"{request}.then(s => {{ s.getTracks().forEach(t => t.stop()); return 'granted'; }},"
                    " e => e.name)")


@pytest.mark.parametrize('feature,expected', [
    ('microphone', 'granted'),
    ('microphone and camera', 'granted'),
    ('camera alone', 'NotAllowedError'),
    ('screen capture', 'NotAllowedError'),
])
def test_media_permissions_for_the_messenger_origin(launch, feature, expected):
    app = launch(chromium_flags='--no-sandbox --use-fake-device-for-media-stream')
    app.wait_bridge()
    assert _ask(app, MEDIA[feature]) == expected


def test_other_requests_and_other_origins_are_denied(launch, http):
    app = launch(chromium_flags='--no-sandbox --use-fake-device-for-media-stream')
    app.wait_bridge()
    assert app.eval('Notification.requestPermission()') == 'denied'
    assert app.eval("new Promise(r => navigator.geolocation.getCurrentPosition(() => r('granted'),"
                    " e => r(e.code === e.PERMISSION_DENIED ? 'denied' : 'error:' + e.code)))") == 'denied'
    # Same server, another host name: another origin.
    other = http.url('/bridge.html').replace('127.0.0.1', 'localhost')
    app.eval(f'location.href = {other!r}; true')
    app.connect_page(url_prefix=other)
    wait_for(lambda: app.eval('document.readyState') == 'complete', what='the other page')
    assert _ask(app, MEDIA['microphone']) == 'NotAllowedError'
