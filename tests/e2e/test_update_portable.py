"""Update notices of the portable packages: the version file on the web site, the
notice of a newer version, and clicks on notices opening the download address.

The portable test build reads its version file from the `site` server and checks
every second after the first check."""

import json
import os
import threading
import time

import pytest

import harness
from harness import wait_for

VERSION_PATH = '/apps/velmo-messenger-version-linux.json'
DOWNLOAD = 'https://velmoos.example/telecharger/velmo-messenger-1.2.AppImage'
OTHER_DOWNLOAD = 'https://miroir.velmoos.example/velmo-messenger-1.3.AppImage'
QUIET_SPELL = 1.5  # long enough for a tick, a check and a notice to have happened


def offer_text(version):
    return f'Nouvelle version {version} disponible — clique ici pour la télécharger.'


def version_file(version='1.2', url=DOWNLOAD, status=200):
    body = json.dumps({'version': version, 'url': url}).encode()
    return status, {'Content-Type': 'application/json'}, body


def raw_file(body, status=200):
    return status, {'Content-Type': 'application/json'}, body


def version_requests(server):
    return [r for r in server.requests if r['path'] == VERSION_PATH]


def update_notices(desktop):
    return [n for n in desktop.notices() if n['body'].startswith('Nouvelle version ')]


def chat_notice(app, desktop):
    """A notice that has nothing to do with updates: a chat message from the page."""
    app.wait_bridge()
    app.call('notify', 'Alice', 'Salut, tu joues ce soir ?')
    return desktop.wait_notice('Salut, tu joues ce soir ?')


@pytest.mark.parametrize('args', [(), ('--minimized',)], ids=['window shown', 'started in the tray'])
def test_a_newer_version_is_announced(launch, portable_binary, site, desktop, args):
    site.routes[VERSION_PATH] = version_file('1.2')
    launch(program=portable_binary, args=args)
    notice = desktop.wait_notice(offer_text('1.2'))
    assert notice['summary'] == 'Velmo Messenger'
    assert notice['expire_timeout'] == 10000
    assert version_requests(site)[0]['headers'].get('User-Agent') == 'VelmoMessenger/1.1'


GOOD = json.dumps({'version': '1.2', 'url': DOWNLOAD}).encode()


@pytest.mark.parametrize('reply', [
    pytest.param(version_file('1.1'), id='the same version'),
    pytest.param(raw_file(b'{"version": 1.2, "url": "%s"}' % DOWNLOAD.encode()), id='the version as a JSON number'),
    pytest.param(raw_file(b'{"version": "1.2"}'), id='no address'),
    pytest.param(version_file('1.2', url=''), id='an empty address'),
    pytest.param(raw_file(b'[' + GOOD + b']'), id='a JSON array'),
    pytest.param(raw_file(b'\xef\xbb\xbf' + GOOD), id='a byte-order mark'),
    pytest.param(raw_file(GOOD.replace(b'.AppImage', b'\xff.AppImage')), id='invalid UTF-8'),
    pytest.param(raw_file(GOOD, status=500), id='an error status'),
    pytest.param(raw_file(GOOD, status=404), id='no such file'),
    pytest.param(version_file('1.2', url='file:///etc/passwd'), id='a local file address'),
    pytest.param(raw_file(GOOD + b' ' * (1024 * 1024)), id='a file over 1 MiB'),
    pytest.param(None, id='the server unreachable'),
])
def test_no_notice_without_a_valid_newer_version(launch, portable_binary, desktop, reply):
    site = None
    try:
        if reply is not None:
            site = harness.HttpServer(port=int(os.environ['VELMO_TEST_SITE_PORT']))
            site.routes[VERSION_PATH] = reply
        app = launch(program=portable_binary)
        if site:
            # The second check starts only once the first has ended, offer or not.
            wait_for(lambda: len(version_requests(site)) >= 2, 30, what='two checks')
        else:
            app.wait_bridge()
        time.sleep(QUIET_SPELL)
        assert update_notices(desktop) == []
        assert app.alive()
    finally:
        if site:
            site.close()


def test_an_unreachable_server_is_tried_again_at_the_next_tick(launch, portable_binary, desktop):
    app = launch(program=portable_binary)
    app.wait_bridge()
    time.sleep(QUIET_SPELL)
    assert update_notices(desktop) == []
    site = harness.HttpServer(port=int(os.environ['VELMO_TEST_SITE_PORT']))
    try:
        site.routes[VERSION_PATH] = version_file('1.2')
        desktop.wait_notice(offer_text('1.2'))
    finally:
        site.close()


def test_a_click_on_the_offer_opens_the_latest_address_and_a_chat_notice_shows_the_window(
        launch, portable_binary, site, desktop, fakebin):
    current = {'reply': version_file('1.1')}
    site.routes[VERSION_PATH] = lambda handler: current['reply']
    app = launch(program=portable_binary, args=['--minimized'])
    app.tray_service()
    chat = chat_notice(app, desktop)
    wait_for(lambda: len(version_requests(site)) >= 1, 30, what='a first check')

    # After an offer a chat notice still only leads to the window...
    current['reply'] = version_file('1.2', DOWNLOAD)
    offer = desktop.wait_notice(offer_text('1.2'))
    assert app.window_state() == 'hidden'
    desktop.click_notice(chat['id'])
    app.wait_window_state('normal')
    time.sleep(QUIET_SPELL)
    assert fakebin.calls('xdg-open') == []

    # ...and the offer opens the address, on every click.
    desktop.click_notice(offer['id'])
    wait_for(lambda: fakebin.calls('xdg-open') == [[DOWNLOAD]], what='the browser opening the address')
    desktop.click_notice(offer['id'])
    wait_for(lambda: fakebin.calls('xdg-open') == [[DOWNLOAD]] * 2, what='the address opened again')

    # A later offer with another address replaces it, for the earlier offer too.
    current['reply'] = version_file('1.3', OTHER_DOWNLOAD)
    desktop.wait_notice(offer_text('1.3'))
    desktop.click_notice(offer['id'])
    wait_for(lambda: fakebin.calls('xdg-open') == [[DOWNLOAD]] * 2 + [[OTHER_DOWNLOAD]],
             what='the second address opened')


TRAY_HOST_WAIT = 30  # seconds the program waits for a StatusNotifierItem host at start


@pytest.mark.desktop(notification_server=False, tray_host=False)
def test_without_a_notification_server_every_click_on_a_balloon_goes_to_the_pending_update(
        launch, portable_binary, site, desktop, fakebin, xembed_tray):
    # A light desktop: an XEmbed tray, no StatusNotifierItem host, no notification server.
    # The icon docks there once the wait for a host is over, and every notice is one of
    # Qt's own balloons, whose click does not tell which notice it was: all of them lead
    # to the pending update, none to the window.
    offers = {'left': 0}

    def reply(handler):
        if offers['left']:
            offers['left'] -= 1
            return version_file('1.2', DOWNLOAD)
        return version_file('1.1')

    site.routes[VERSION_PATH] = reply
    app = launch(program=portable_binary, args=['--minimized'])
    app.wait_bridge()
    app.call('notify', 'Alice', 'Salut, tu joues ce soir ?')  # kept until the icon exists
    chat = app.wait_balloon(timeout=TRAY_HOST_WAIT + 20)
    wait_for(lambda: version_requests(site), what='the update checks running')

    # No offer yet: the click closes the balloon (well before its 6 s are up) and leads
    # nowhere, not even to the window.
    app.x_click(chat)
    wait_for(lambda: chat not in app.balloons(), timeout=2, what='the click closing the balloon')
    time.sleep(QUIET_SPELL)
    assert app.window_state() == 'hidden'
    assert fakebin.calls('xdg-open') == []

    # One offer (the checks after it find nothing newer): a click on it opens the address...
    offers['left'] = 1
    offer = app.wait_balloon()
    app.x_click(offer)
    wait_for(lambda: fakebin.calls('xdg-open') == [[DOWNLOAD]], what='the browser opening the address')

    # ...and from then on so does a click on a chat notice, which leaves the window hidden.
    app.call('notify', 'Bob', 'On lance une partie ?')
    app.x_click(app.wait_balloon())
    wait_for(lambda: fakebin.calls('xdg-open') == [[DOWNLOAD]] * 2, what='the chat notice opening the address')
    time.sleep(QUIET_SPELL)
    assert app.window_state() == 'hidden'

    # The program's own notice too: the icon shows the window, a close sends it back to
    # the tray with a notice.
    app.x_click(app.xembed_tray_icon())
    app.wait_window_state('normal')
    app.wm_close()
    app.wait_window_state('hidden')
    app.x_click(app.wait_balloon())
    wait_for(lambda: fakebin.calls('xdg-open') == [[DOWNLOAD]] * 3, what='the close notice opening the address')
    time.sleep(QUIET_SPELL)
    assert app.window_state() == 'hidden'
    assert fakebin.calls('xdg-open') == [[DOWNLOAD]] * 3


FOREIGN_ID = 4242  # a notice of another program: the server never gave us this id


@pytest.mark.parametrize('foreign_click', [
    pytest.param(lambda desktop, offer: desktop.click_notice(FOREIGN_ID), id='another program\'s notice'),
    pytest.param(lambda desktop, offer: desktop.click_notice_as_impostor(offer['id']),
                 id='our notice, but told by another bus connection'),
    pytest.param(lambda desktop, offer: desktop.click_notice(offer['id'], action='reply'),
                 id='an action we never offered'),
    pytest.param(lambda desktop, offer: (desktop.close_notice(offer['id']), desktop.click_notice(offer['id'])),
                 id='our notice once the server has closed it'),
    pytest.param(lambda desktop, offer: (desktop.restart_notification_server(), desktop.click_notice(offer['id'])),
                 id='a restarted server reusing the id of our notice'),
])
def test_only_clicks_on_our_own_notices_open_the_address(launch, portable_binary, site, desktop, fakebin,
                                                         foreign_click):
    site.routes[VERSION_PATH] = version_file('1.2', DOWNLOAD)
    app = launch(program=portable_binary)
    offer = desktop.wait_notice(offer_text('1.2'))
    # The offer's id reaches the program with the server's answer, just after the notice
    # is recorded; a click told by another connection could overtake that answer.
    time.sleep(0.5)
    foreign_click(desktop, offer)
    time.sleep(QUIET_SPELL)
    assert fakebin.calls('xdg-open') == []

    # The checks go on; a click on an offer still on screen opens the address.
    before = len(desktop.notices())
    fresh = wait_for(lambda: next((n for n in update_notices(desktop) if n['id'] > before), None),
                     what='a later offer')
    time.sleep(0.5)  # its id reaches the program with the server's answer
    desktop.click_notice(fresh['id'])
    wait_for(lambda: fakebin.calls('xdg-open') == [[DOWNLOAD]], what='the browser opening the address')


def test_ticks_during_a_check_start_no_second_one(launch, portable_binary, site, desktop):
    held = {}

    def slow_first_reply(handler):
        if not held:
            time.sleep(3.5)  # three ticks come and go; the program's wait is 8 s
            held['until'] = time.monotonic()
        return version_file('1.1')

    site.routes[VERSION_PATH] = slow_first_reply
    launch(program=portable_binary)
    wait_for(lambda: len(version_requests(site)) >= 2, 30, what='a check after the slow one')
    times = [r['time'] for r in version_requests(site)]
    assert times[1] >= held['until'], 'a second check ran while the first still waited'


def test_quitting_while_a_check_waits_ends_promptly(launch, portable_binary, site, desktop):
    arrived = threading.Event()

    def never_answer(handler):
        arrived.set()
        time.sleep(7)
        return version_file('1.1')

    site.routes[VERSION_PATH] = never_answer
    app = launch(program=portable_binary)
    app.wait_bridge()
    assert arrived.wait(30)
    app.menu_click('Quitter')
    assert app.wait_exit(timeout=5) == 0
    assert 'QThread' not in app.stderr()


def test_without_an_update_channel_clicks_do_nothing(launch, desktop, fakebin):
    # The default build is the RPM package; away from /usr/bin it has no channel.
    fakebin.add('dnf', 'exit 100')
    fakebin.add('pkexec')
    app = launch()
    chat = chat_notice(app, desktop)
    time.sleep(6)  # past the moment of a first check
    desktop.click_notice(chat['id'])
    time.sleep(QUIET_SPELL)
    assert fakebin.calls('xdg-open') == []
    assert fakebin.calls('dnf') == []
    assert fakebin.calls('pkexec') == []
    assert update_notices(desktop) == []


@pytest.mark.parametrize('env, logged', [
    ({'QT_LOGGING_RULES': 'velmo.update.debug=true'}, True),
    ({'QT_LOGGING_RULES': 'velmo.*.debug=true'}, True),
    ({}, False),
], ids=['with the update log turned on', 'with every area turned on', 'by default'])
def test_a_failed_check_tells_why_in_the_log_only_when_asked(launch, portable_binary, site, desktop, env, logged):
    site.routes[VERSION_PATH] = raw_file(b'gone', status=404)
    app = launch(program=portable_binary, env=env)
    # The second check starts only once the first has ended and said why it failed.
    wait_for(lambda: len(version_requests(site)) >= 2, 30, what='two checks')
    lines = [l for l in app.stderr().splitlines() if 'version check failed' in l]
    if logged:
        assert lines, app.stderr()
        assert 'velmo.update' in lines[0] and 'Not Found' in lines[0]
    else:
        assert lines == []
    assert update_notices(desktop) == []
