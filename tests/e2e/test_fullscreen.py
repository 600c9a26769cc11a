"""Full screen for the messenger's page (a video call's button): granted to its own
origin only, and left by the page or the Escape key for exactly the former state."""

import time

import pytest

from harness import wait_for

PAGE = '/media.html'


def wait_page(app):
    """Waits until the media test page has loaded (window.download is its own)."""
    wait_for(lambda: app._try_eval('typeof window.download') == 'function', 30, interval=0.2,
             what='the media page')


def maximize(app):
    app.display.x(['wmctrl', '-i', '-r', app.window_id(), '-b', 'add,maximized_vert,maximized_horz'])
    app.wait_window_state('maximized')


def leave_by_escape(app):
    app.keys('Escape')


def leave_by_the_page(app):
    app.eval('document.exitFullscreen()')


@pytest.mark.parametrize('start', ['normal', 'maximized'])
@pytest.mark.parametrize('leave', [leave_by_escape, leave_by_the_page], ids=['Escape', 'the page\'s exit'])
def test_full_screen_and_back_to_the_same_state(launch, desktop, start, leave):
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    # A place and size of the user's own, which a maximised window keeps for later.
    app.display.x(['xdotool', 'windowsize', app.window_id(), '500', '640'])
    app.display.x(['xdotool', 'windowmove', app.window_id(), '150', '90'])
    wait_for(lambda: app.geometry() == (150, 90, 500, 640), what=f'the window moved and resized ({app.geometry()})')
    normal = app.geometry()
    if start == 'maximized':
        maximize(app)
    before = app.geometry()

    app.click('#full')
    app.wait_window_state('fullscreen')
    wait_for(lambda: app.eval('window.fullScreenAnswer') == 'granted', what='the page in full screen')
    assert app.geometry()[2:] == (1280, 1024)

    leave(app)
    app.wait_window_state(start)
    wait_for(lambda: app.geometry() == before, what=f'the geometry {before} (is {app.geometry()})')
    wait_for(lambda: app.eval('document.fullscreenElement === null'), what='the page out of full screen')
    if start == 'maximized':
        app.display.x(['wmctrl', '-i', '-r', app.window_id(), '-b', 'remove,maximized_vert,maximized_horz'])
        app.wait_window_state('normal')
        wait_for(lambda: app.geometry() == normal, what=f'the normal geometry {normal} (is {app.geometry()})')


def test_only_a_lasting_window_state_takes_the_page_out_of_full_screen(launch, desktop):
    # The window manager applies a maximised window's change to full screen in steps
    # (maximised off, then full screen on), and the window may be told of the state in
    # between: that is no way out of full screen for the page, or the window would stay
    # full screen with a page that has left it and no Escape to come back.
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    app.click('#full')
    app.wait_window_state('fullscreen')
    wait_for(lambda: app.eval('document.fullscreenElement !== null'), what='the page in full screen')

    wid = app.window_id()
    app.display.x(['sh', '-c', f'wmctrl -i -r {wid} -b remove,fullscreen; sleep 0.1; wmctrl -i -r {wid} -b add,fullscreen'])
    time.sleep(1.5)
    assert app.window_state() == 'fullscreen'
    assert app.eval('document.fullscreenElement !== null')

    # A window that really leaves full screen (shown normal from the tray, or by the
    # window manager) takes the page out of it too.
    app.display.x(['wmctrl', '-i', '-r', wid, '-b', 'remove,fullscreen'])
    app.wait_window_state('normal')
    wait_for(lambda: app.eval('document.fullscreenElement === null'), what='the page out of full screen')


def test_another_origin_stays_in_the_window(launch, http, desktop):
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    app.eval(f'location.href = "http://localhost:{http.port}{PAGE}"')
    wait_for(lambda: app._try_eval('location.host') == f'localhost:{http.port}', what='the other origin')
    wait_page(app)
    app.click_until('#full', lambda: app.eval('window.fullScreenAsked'), 'the click on the page\'s button')
    time.sleep(1.5)
    assert app.window_state() == 'normal'
    assert app.eval('document.fullscreenElement === null')
    assert app.eval('window.fullScreenAnswer') != 'granted'
