"""Files the messenger's page hands over: they land in the desktop's download folder
(named by the test's ~/.config/user-dirs.dirs), under a safe name that never replaces
a file, complete or not at all, with a notice at the end and the progress in the tray."""

import os
import re
import signal
import socket
import threading
import time
import urllib.parse

import pytest

from harness import wait_for

PAGE = '/media.html'


def wait_page(app):
    """Waits until the media test page has loaded (window.download is its own)."""
    wait_for(lambda: app._try_eval('typeof window.download') == 'function', 30, interval=0.2,
             what='the media page')
QUIET_SPELL = 1.5
FOLDER_NAME = 'Téléchargements'
BODY = bytes(range(256)) * 800  # 200 KiB holding every byte value


@pytest.fixture
def folder(home):
    """The download folder the desktop names; created by the program when needed."""
    os.makedirs(os.path.join(home, '.config'), exist_ok=True)
    with open(os.path.join(home, '.config', 'user-dirs.dirs'), 'w') as f:
        f.write(f'XDG_DOWNLOAD_DIR="$HOME/{FOLDER_NAME}"\n')
    return os.path.join(home, FOLDER_NAME)


def attachment(body, filename=None):
    headers = {'Content-Type': 'application/octet-stream'}
    if filename is not None:
        headers['Content-Disposition'] = f"attachment; filename*=UTF-8''{urllib.parse.quote(filename)}"
    return 200, headers, body


def start_attachment(handler, name, length):
    """The head of an attachment whose body the route sends itself, bit by bit."""
    handler.send_response(200)
    handler.send_header('Content-Type', 'application/octet-stream')
    handler.send_header('Content-Disposition', f'attachment; filename="{name}"')
    handler.send_header('Content-Length', str(length))
    handler.end_headers()


def entries(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def start_download(app, path, name=''):
    app.eval(f'window.download({path!r}, {name!r})')


def done(name):
    return f'Téléchargement terminé : {name}'


def test_a_download_lands_whole_and_a_second_one_beside_it(launch, http, desktop, folder, fakebin):
    http.routes['/files/notes.bin'] = attachment(BODY)
    app = launch(page=PAGE)
    wait_page(app)
    start_download(app, '/files/notes.bin')
    notice = desktop.wait_notice(done('notes.bin'))
    assert (notice['summary'], notice['expire_timeout']) == ('Velmo Messenger', 6000)
    with open(os.path.join(folder, 'notes.bin'), 'rb') as f:
        assert f.read() == BODY

    start_download(app, '/files/notes.bin')
    desktop.wait_notice(done('notes (1).bin'))
    start_download(app, '/files/notes.bin')
    desktop.wait_notice(done('notes (2).bin'))
    assert entries(folder) == ['notes (1).bin', 'notes (2).bin', 'notes.bin']
    for name in entries(folder):
        with open(os.path.join(folder, name), 'rb') as f:
            assert f.read() == BODY
    # Nothing downloaded is opened by itself.
    assert fakebin.calls('xdg-open') == []

    # A click on the notice shows the folder, not the file.
    desktop.click_notice(notice['id'])
    wait_for(lambda: fakebin.calls('xdg-open'), what='the file manager')
    [[url]] = fakebin.calls('xdg-open')
    assert urllib.parse.unquote(url) == 'file://' + folder


@pytest.mark.parametrize('suggested', [
    pytest.param('../../.bashrc', id='a path up and out to a hidden file'),
    pytest.param('mot\nde passe.txt', id='a line break'),
    pytest.param('/etc/cron.d/velmo', id='an absolute path'),
    pytest.param('..', id='nothing but dots'),
])
def test_a_hostile_name_lands_as_a_plain_file_in_the_folder(launch, http, desktop, folder, home, suggested):
    http.routes['/files/x'] = attachment(BODY, filename=suggested)
    app = launch(page=PAGE)
    wait_page(app)
    start_download(app, '/files/x')
    notice = wait_for(lambda: next((n for n in desktop.notices()
                                    if n['body'].startswith('Téléchargement terminé : ')), None),
                      what='the finished notice')
    [name] = entries(folder)
    assert notice['body'] == done(name)
    assert not name.startswith('.')
    assert '/' not in name and not any(ord(c) < 32 for c in name)
    path = os.path.join(folder, name)
    assert os.path.isfile(path) and not os.path.islink(path)
    with open(path, 'rb') as f:
        assert f.read() == BODY
    assert not os.path.exists(os.path.join(home, '.bashrc'))


def test_a_download_broken_off_leaves_nothing(launch, http, desktop, folder):
    def broken(handler):
        start_attachment(handler, 'gros.bin', len(BODY) * 4)
        handler.wfile.write(BODY)
        handler.wfile.flush()
        handler.connection.shutdown(socket.SHUT_RDWR)
        handler.close_connection = True
        return None

    http.routes['/files/gros.bin'] = broken
    app = launch(page=PAGE)
    wait_page(app)
    start_download(app, '/files/gros.bin')
    notice = desktop.wait_notice('Échec du téléchargement : gros.bin')
    assert (notice['summary'], notice['expire_timeout']) == ('Velmo Messenger', 6000)
    # The engine lets go of the partial file on its own thread after it reports the end,
    # which under load can leave the hidden folder behind (seen in CI) or make it anew:
    # the program looks again once those last steps are done (5 s after the notice).
    time.sleep(5 + QUIET_SPELL)
    assert entries(folder) == []  # not even a hidden partial file
    assert not any(n['body'].startswith('Téléchargement terminé') for n in desktop.notices())


def test_what_a_killed_run_left_is_removed_at_the_next_start(launch, http, desktop, folder):
    release = threading.Event()

    def half(handler):
        start_attachment(handler, 'coupe.bin', len(BODY))
        handler.wfile.write(BODY[:len(BODY) // 2])
        handler.wfile.flush()
        release.wait(60)
        return None

    http.routes['/files/coupe.bin'] = half
    app = launch(page=PAGE)
    wait_page(app)
    start_download(app, '/files/coupe.bin')
    wait_for(lambda: app.tray_tooltip() == 'Téléchargement : 50 %', what='the download half way')
    # Killed mid-download, as a logout or a crash does: nothing could clean up.
    os.killpg(app.pid, signal.SIGKILL)
    app.wait_exit()
    release.set()
    [leftover] = entries(folder)
    assert re.fullmatch(r'\.velmo-[A-Za-z0-9]{6}', leftover)
    assert os.listdir(os.path.join(folder, leftover))  # the partial file
    # The user's own things with names like it.
    mine = ['.velmo-notes', '.velmo-abcdefg', 'velmo-abcdef', '.velmo-abc_ef']
    for name in mine:
        os.makedirs(os.path.join(folder, name))
        with open(os.path.join(folder, name, 'coupe.bin'), 'wb') as f:
            f.write(BODY)
    with open(os.path.join(folder, '.velmo-Fichie'), 'wb') as f:
        f.write(BODY)
    mine.append('.velmo-Fichie')

    app = launch(page=PAGE)
    wait_page(app)
    assert entries(folder) == sorted(mine)
    for name in mine[:-1]:
        assert os.listdir(os.path.join(folder, name)) == ['coupe.bin']


def test_the_tray_shows_the_progress_while_a_download_runs(launch, http, desktop, folder):
    release = threading.Event()

    def half_then_rest(handler):
        start_attachment(handler, 'moitie.bin', len(BODY))
        handler.wfile.write(BODY[:len(BODY) * 42 // 100])
        handler.wfile.flush()
        release.wait(60)
        handler.wfile.write(BODY[len(BODY) * 42 // 100:])
        return None

    http.routes['/files/moitie.bin'] = half_then_rest
    app = launch(page=PAGE)
    wait_page(app)
    assert app.tray_tooltip() == 'Velmo Messenger'
    start_download(app, '/files/moitie.bin')
    wait_for(lambda: app.tray_tooltip() == 'Téléchargement : 42 %', what='the progress in the tray')
    assert 'moitie.bin' not in entries(folder)  # not in place before it is complete
    release.set()
    desktop.wait_notice(done('moitie.bin'))
    wait_for(lambda: app.tray_tooltip() == 'Velmo Messenger', what='the tooltip back')
    with open(os.path.join(folder, 'moitie.bin'), 'rb') as f:
        assert f.read() == BODY


def test_another_origin_cannot_download(launch, http, desktop, folder):
    http.routes['/files/notes.bin'] = attachment(BODY)
    http.routes['/files/autre.bin'] = attachment(BODY)
    app = launch(page=PAGE, env={'QT_LOGGING_RULES': 'velmo.downloads.debug=true'})
    wait_page(app)
    # The same server under another name is another origin.
    app.eval(f'location.href = "http://localhost:{http.port}{PAGE}"')
    wait_for(lambda: app._try_eval('location.host') == f'localhost:{http.port}', what='the other origin')
    wait_page(app)
    start_download(app, '/files/autre.bin')
    wait_for(lambda: 'refused a download' in app.stderr(), what='the download refused')

    # Back on the messenger, its own download lands, and only that one.
    app.eval(f'location.href = {http.url(PAGE)!r}')
    wait_for(lambda: app._try_eval('location.href') == http.url(PAGE), what='the messenger again')
    wait_page(app)
    start_download(app, '/files/notes.bin')
    desktop.wait_notice(done('notes.bin'))
    assert entries(folder) == ['notes.bin']
    assert [n['body'] for n in desktop.notices()] == [done('notes.bin')]
