"""The page's zoom: Ctrl + plus, =, minus, 0 and Ctrl + wheel step through the browser
levels; the level is kept in the settings file across restarts."""

import os

import pytest

from harness import wait_for

PAGE = '/media.html'


def wait_page(app):
    """Waits until the media test page has loaded (window.download is its own)."""
    wait_for(lambda: app._try_eval('typeof window.download') == 'function', 30, interval=0.2,
             what='the media page')
SETTINGS_DIR = os.path.join('.config', 'Velmo Messenger')


def ratio(app):
    return app._try_eval('window.devicePixelRatio')


def wait_ratio(app, expected):
    wait_for(lambda: ratio(app) is not None and abs(ratio(app) - expected) < 0.001,
             what=f'devicePixelRatio {expected} (is {ratio(app)})')


def test_the_level_steps_and_is_kept_across_restarts(launch, desktop, home):
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    wait_ratio(app, 1)
    app.keys('ctrl+plus')
    wait_ratio(app, 1.1)
    app.keys('ctrl+plus')
    wait_ratio(app, 1.25)

    app.menu_click('Quitter')
    assert app.wait_exit() == 0
    with open(os.path.join(home, SETTINGS_DIR, 'settings.ini')) as f:
        assert 'zoom=125' in f.read()

    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    wait_ratio(app, 1.25)
    app.keys('ctrl+minus')
    wait_ratio(app, 1.1)
    app.keys('ctrl+equal')
    wait_ratio(app, 1.25)
    app.keys('ctrl+0')
    wait_ratio(app, 1)
    # The wheel away from the user zooms in, towards the user out, a level a notch.
    app.display.x(['xdotool', 'mousemove', '--window', app.window_id(), '200', '300'])
    app.display.x(['xdotool', 'keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl'])
    wait_ratio(app, 1.25)
    app.display.x(['xdotool', 'keydown', 'ctrl', 'click', '5', 'click', '5', 'click', '5', 'keyup', 'ctrl'])
    wait_ratio(app, 0.9)


@pytest.mark.parametrize('content', [
    pytest.param(b'\xff\xfe\x00\x01 garbage\n[[[\n=\n', id='bytes that are no settings at all'),
    pytest.param(b'[General]\nzoom=137\n', id='a level that is not one of the steps'),
    pytest.param(b'[General]\nzoom=deux\n', id='a word'),
    pytest.param(b'[General]\nzoom=99999999999999999999\n', id='a huge number'),
])
def test_an_odd_settings_file_starts_at_100_percent_and_takes_the_next_level(launch, desktop, home, content):
    os.makedirs(os.path.join(home, SETTINGS_DIR))
    with open(os.path.join(home, SETTINGS_DIR, 'settings.ini'), 'wb') as f:
        f.write(content)
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    app.keys('ctrl+plus')
    wait_ratio(app, 1.1)  # stepping from 100 %, the level it started at

    # The new level is saved over the odd file, and the next start has it.
    app.menu_click('Quitter')
    assert app.wait_exit() == 0
    with open(os.path.join(home, SETTINGS_DIR, 'settings.ini')) as f:
        assert 'zoom=110' in f.read().split()
    app = launch(page=PAGE)
    app.wait_window_state('normal')
    wait_page(app)
    wait_ratio(app, 1.1)
