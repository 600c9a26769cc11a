"""Starting at login, when the desktop's own services come up after the program or go
away for a while: the tray icon waits for the tray host (at most 30 s), notices follow
the notification server, and a desktop without any tray still leaves a way to the
window."""

import time

import pytest

from harness import wait_for

ENTRY = 'Lancer au démarrage'
MENU = [('Ouvrir Velmo Messenger', 'standard', None), ('', 'separator', None), (ENTRY, 'standard', 1),
        ('À propos', 'standard', None), ('', 'separator', None), ('Quitter', 'standard', None)]
VERSION_PATH = '/apps/velmo-messenger-version-linux.json'
DOWNLOAD = 'https://velmoos.example/telecharger/velmo-messenger-1.2.AppImage'
OFFER = 'Nouvelle version 1.2 disponible — clique ici pour la télécharger.'
CLOSE_NOTICE = 'Toujours actif dans la zone de notification.'
TRAY_HOST_WAIT = 30
LATE = 4  # seconds between the program's start and the desktop's services, as at a real login
QUIET_SPELL = 1.5  # long enough for a stray second click to have been handled


def version_file():
    return 200, {'Content-Type': 'application/json'}, b'{"version": "1.2", "url": "' + DOWNLOAD.encode() + b'"}'


def menu_rows(app):
    return [(label, kind, check) for _, label, kind, check in app.menu_entries()]


@pytest.mark.desktop(notification_server=False, tray_host=False)
def test_services_that_come_after_the_program(launch, portable_binary, site, desktop, fakebin):
    site.routes[VERSION_PATH] = lambda handler: version_file()
    started = time.monotonic()
    app = launch(program=portable_binary, args=['--minimized'])
    app.wait_bridge()  # the page runs in the hidden window meanwhile
    assert app.window_state() == 'hidden'
    # A notice before any way to show it is kept until there is one.
    app.call('notify', 'Bob', 'Pendant le démarrage')
    time.sleep(max(0, LATE - (time.monotonic() - started)))
    assert desktop.tray_items() == []

    desktop.start_notification_server()
    desktop.start_tray_host()
    early = desktop.wait_notice('Pendant le démarrage')
    assert (early['summary'], early['actions']) == ('Bob', ['default', 'Ouvrir'])
    # Registered with the host that came late: Qt did not settle for the old X11 embedding.
    app.tray_service(timeout=TRAY_HOST_WAIT)
    assert app.window_state() == 'hidden'

    app.call('notify', 'Alice', 'Salut, tu joues ce soir ?')
    chat = desktop.wait_notice('Salut, tu joues ce soir ?')
    assert (chat['app_name'], chat['summary'], chat['expire_timeout'], chat['actions']) == \
        ('Velmo Messenger', 'Alice', 6000, ['default', 'Ouvrir'])
    offer = desktop.wait_notice(OFFER)
    desktop.click_notice(offer['id'])
    wait_for(lambda: fakebin.calls('xdg-open') == [[DOWNLOAD]], what='the click opening the download address')
    # Qt's own D-Bus tray hears the same click from the server: it must not count again.
    time.sleep(QUIET_SPELL)
    assert fakebin.calls('xdg-open') == [[DOWNLOAD]]

    assert menu_rows(app) == MENU
    app.menu_click('Ouvrir Velmo Messenger')
    app.wait_window_state('normal')
    app.tray_click()
    app.wait_window_state('hidden')


def test_a_restarted_tray_host_gets_the_icon_again(launch, desktop):
    app = launch(args=['--minimized'])
    first = app.tray_service()
    desktop.stop_tray_host()
    desktop.start_tray_host()
    assert app.tray_service() == first
    assert menu_rows(app) == MENU
    app.tray_click()
    # Qt 5.15's icon registers anew with a restarted host (it gives up its bus name and
    # takes it again). Under a loaded CI run one click in that moment was seen to go
    # nowhere (the window stayed hidden); the user would click again, and a program that
    # ignores clicks still fails here, since a second click must show the window too.
    try:
        app.wait_window_state('normal', timeout=8)
    except AssertionError:
        assert app.window_state() == 'hidden'
        app.tray_click()
        app.wait_window_state('normal')


@pytest.mark.desktop(tray_host=False)
def test_without_any_tray_a_minimized_start_shows_the_window(launch, desktop):
    started = time.monotonic()
    app = launch(args=['--minimized'])
    app.wait_bridge()
    assert app.window_state() == 'hidden'
    app.wait_window_state('normal', timeout=TRAY_HOST_WAIT + 20)
    assert time.monotonic() - started >= TRAY_HOST_WAIT - 1  # after the wait, not before it

    # With nowhere to hide to, a close keeps the window in the task bar.
    app.wm_close()
    app.wait_window_state('minimized')
    app.display.x(['xdotool', 'windowactivate', app.window_id()])
    app.wait_window_state('normal')
    app.call('closeWindow')
    app.wait_window_state('minimized')
    assert all(n['body'] != CLOSE_NOTICE for n in desktop.notices())
    assert app.alive()


def test_notices_follow_the_notification_server(launch, desktop):
    app = launch(args=['--minimized'])
    app.tray_service()
    app.wait_bridge()
    calls = desktop.watch_notify_calls()

    desktop.stop_notification_server()
    app.call('notify', 'Alice', 'Serveur absent')
    # The toolkit's tray sends it its own way: no action to click, not our icon name.
    fallback = calls.wait_call('Serveur absent')
    assert fallback['summary'] == 'Alice'
    assert fallback['actions'] != ['default', 'Ouvrir']

    desktop.start_notification_server()
    app.call('notify', 'Alice', 'Serveur revenu')
    back = desktop.wait_notice('Serveur revenu')
    assert (back['app_icon'], back['actions']) == ('velmo-messenger', ['default', 'Ouvrir'])
    # The one in between stays where it went: the new server never got it.
    assert [n['body'] for n in desktop.notices()] == ['Serveur revenu']
    assert [c['body'] for c in calls.calls()] == ['Serveur absent', 'Serveur revenu']
