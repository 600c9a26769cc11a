'''Account picture and e-mail sync: the page hands over a picture address and an
e-mail address; on VelmoOS the program downloads the picture into its data directory
and sets both on the system account through AccountsService, with the real gdbus
talking to a mock service on the private system bus.'''

import os
import ssl
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import dbus
import pytest

import harness

VELMOOS = 'VELMOOS_VERSION=1\n'
ACCOUNTS_TEMPLATE = os.path.join(harness.HERE, 'accounts_template.py')
USER_PATH = '/org/freedesktop/Accounts/User1000'
PICTURE = bytes(range(256)) * 64           # every byte value, so nothing may be decoded
EARLIER = b'\x89PNG the earlier picture'
MAX_BYTES = 10 * 1024 * 1024
EMAIL = 'ana@velmo.example'


class Accounts:
    '''The AccountsService mock and what it was asked.'''

    def __init__(self, desktop, parameters):
        desktop.system.mock(ACCOUNTS_TEMPLATE, parameters, system=True)
        desktop.system.wait_name('org.freedesktop.Accounts')
        self.bus = desktop.system.connection

    def _calls(self, path, method):
        mock = dbus.Interface(self.bus.get_object('org.freedesktop.Accounts', path),
                              'org.freedesktop.DBus.Mock')
        return [str(args[0]) for _, args in mock.GetMethodCalls(method)]

    def lookups(self):
        return self._calls('/org/freedesktop/Accounts', 'FindUserByName')

    def icons(self):
        return self._calls(USER_PATH, 'SetIconFile')

    def emails(self):
        return self._calls(USER_PATH, 'SetEmail')

    def all_calls(self):
        """Every call each object of the mock recorded, in order."""
        calls = {}
        for path in ('/org/freedesktop/Accounts', USER_PATH):
            mock = dbus.Interface(self.bus.get_object('org.freedesktop.Accounts', path),
                                  'org.freedesktop.DBus.Mock')
            calls[path] = [str(method) for _, method, _ in mock.GetCalls()]
        return calls

    def everything(self):
        return self.lookups() + self.icons() + self.emails()


class Gate:
    '''Server routes that hold their answer until the test opens the gate.'''

    def __init__(self):
        self.opened = threading.Event()

    def route(self, body=PICTURE):
        def answer(_handler):
            if not self.opened.wait(60):
                return None  # never answered: the client gives up first
            return 200, {'Content-Type': 'image/png'}, body
        return answer

    def silent(self):
        def answer(_handler):
            self.opened.wait(60)
        return answer


@pytest.fixture
def gate():
    g = Gate()
    yield g
    g.opened.set()


@pytest.fixture
def avatar_file(home):
    return os.path.join(home, '.local', 'share', 'velmo-messenger', 'avatar.png')


@pytest.fixture
def start(launch, desktop, http):
    '''start(accounts={...}, env={...}, os_release=...) -> (app, accounts): the AccountsService
    mock first, then the program signed in as "velmo" unless env says otherwise.'''
    http.routes['/avatar.png'] = (200, {'Content-Type': 'image/png'}, PICTURE)

    def run(accounts=None, env=None, os_release=VELMOOS, namespace_setup=()):
        service = Accounts(desktop, accounts or {})
        app = launch(env={'USER': 'velmo', **(env or {})}, os_release=os_release,
                     namespace_setup=namespace_setup)
        app.wait_bridge()
        return app, service
    return run


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, 'rb') as f:
        return f.read()


def served(http, path):
    return [r for r in http.requests if r['path'] == path]


def sync(app, url, email=EMAIL):
    app.call('syncKdeAvatar', url, email)


def wait_idle(app, http, gate):
    '''Returns once no sync runs: only then is a new request accepted. The probe's own
    download waits at the gate, so it changes nothing while the test looks.'''
    http.routes['/probe.png'] = gate.route()

    def accepted():
        sync(app, http.url('/probe.png'), 'probe@velmo.example')
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            if served(http, '/probe.png'):
                return True
            time.sleep(0.05)
        return False
    harness.wait_for(accepted, timeout=30, interval=0, what='the running sync to end')


@pytest.mark.parametrize('email, body', [
    pytest.param(EMAIL, PICTURE, id='picture and e-mail'),
    pytest.param('', PICTURE, id='picture alone for an empty e-mail'),
    pytest.param(EMAIL, b'\x89' * MAX_BYTES, id='a picture of exactly 10 MiB'),
])
def test_sync_sets_picture_and_email(start, http, gate, avatar_file, email, body):
    http.routes['/avatar.png'] = (200, {'Content-Type': 'image/png'}, body)
    app, accounts = start()
    sync(app, http.url('/avatar.png'), email)

    harness.wait_for(lambda: accounts.icons(), what='SetIconFile')
    assert accounts.lookups() == ['velmo']
    assert accounts.icons() == [avatar_file]
    assert read(avatar_file) == body
    if email:
        harness.wait_for(lambda: accounts.emails(), what='SetEmail')
        assert accounts.emails() == [email]
    else:
        wait_idle(app, http, gate)
        assert accounts.emails() == []
    assert [r['headers'].get('User-Agent') for r in served(http, '/avatar.png')] == ['VelmoMessenger/1.1']


@pytest.mark.parametrize('email', [
    pytest.param('--dest=org.example.Evil', id='an option of gdbus'),
    pytest.param("o'neil@example.org", id='a quote'),
    pytest.param('ana\\b@velmo.example', id='a backslash'),
    pytest.param('"ana" <ana@velmo.example>', id='double quotes and brackets'),
])
def test_the_address_reaches_accounts_service_exactly(start, http, avatar_file, email):
    app, accounts = start()
    sync(app, http.url('/avatar.png'), email)
    harness.wait_for(lambda: accounts.emails(), what='SetEmail')
    assert accounts.emails() == [email]
    assert accounts.lookups() == ['velmo']
    assert accounts.icons() == [avatar_file]
    # Nothing else was asked of the service, under any name.
    assert accounts.all_calls() == {'/org/freedesktop/Accounts': ['FindUserByName'],
                                    USER_PATH: ['SetIconFile', 'SetEmail']}


def test_user_unset_looks_up_the_empty_name(start, http, avatar_file):
    app, accounts = start(accounts={'user': ''}, env={'USER': None})
    sync(app, http.url('/avatar.png'))
    harness.wait_for(lambda: accounts.emails(), what='SetEmail')
    assert accounts.lookups() == ['']
    assert accounts.icons() == [avatar_file]
    assert accounts.emails() == [EMAIL]


def _closed_port_address():
    return f'http://127.0.0.1:{harness.free_port()}/avatar.png'


@pytest.mark.parametrize('case', [
    'error status',
    'redirect to a failing address',
    pytest.param('server stalls past the time-out', marks=pytest.mark.slow),
    'local file address',
    'body over 10 MiB',
])
def test_failed_download_changes_nothing(start, http, gate, home, avatar_file, case):
    write(avatar_file, EARLIER)
    routes = {
        'error status': (500, {}, b'server error'),
        'redirect to a failing address': (302, {'Location': _closed_port_address()}, b''),
        'server stalls past the time-out': gate.silent(),
        'body over 10 MiB': (200, {'Content-Type': 'image/png'}, b'\x89' * (MAX_BYTES + 1)),
    }
    if case == 'local file address':
        local = os.path.join(home, 'picture.png')
        write(local, PICTURE)
        url = 'file://' + local
    else:
        http.routes['/bad.png'] = routes[case]
        url = http.url('/bad.png')
    app, accounts = start()
    sync(app, url)

    if case != 'local file address':
        harness.wait_for(lambda: served(http, '/bad.png'), what='the download')
    wait_idle(app, http, gate)
    assert read(avatar_file) == EARLIER
    assert accounts.everything() == []


def test_full_disk_keeps_the_earlier_picture(start, http, gate, home, avatar_file):
    # The data directory on a small file system of its own, in the program's mount
    # namespace only: the new picture cannot fit beside the earlier one.
    write(os.path.join(home, 'earlier.png'), EARLIER)
    data_dir = os.path.dirname(avatar_file)
    os.makedirs(data_dir)
    http.routes['/large.png'] = (200, {'Content-Type': 'image/png'}, b'\x89' * (4 * 1024 * 1024))
    app, accounts = start(namespace_setup=[
        f'mount -t tmpfs -o size=3m tmpfs {data_dir}',
        f'cp {home}/earlier.png {avatar_file}'])
    seen_by_app = f'/proc/{app.pid}/root{avatar_file}'
    sync(app, http.url('/large.png'))
    harness.wait_for(lambda: served(http, '/large.png'), what='the download')
    wait_idle(app, http, gate)
    assert read(seen_by_app) == EARLIER
    # and no half-written copy is left beside it
    assert [n for n in os.listdir(os.path.dirname(seen_by_app)) if 'avatar' in n] == ['avatar.png']
    assert accounts.everything() == []


def test_unknown_user_keeps_the_new_picture_and_sets_nothing(start, http, gate, avatar_file):
    write(avatar_file, EARLIER)
    app, accounts = start(env={'USER': 'nobody'})
    sync(app, http.url('/avatar.png'))
    harness.wait_for(lambda: accounts.lookups(), what='FindUserByName')
    wait_idle(app, http, gate)
    assert accounts.lookups() == ['nobody']
    assert accounts.icons() == [] and accounts.emails() == []
    assert read(avatar_file) == PICTURE


def test_refused_picture_does_not_stop_the_email(start, http, avatar_file):
    app, accounts = start(accounts={'refuse_icon': True})
    sync(app, http.url('/avatar.png'))
    harness.wait_for(lambda: accounts.emails(), what='SetEmail')
    assert accounts.icons() == [avatar_file]
    assert accounts.emails() == [EMAIL]


@pytest.mark.slow
def test_picture_call_over_its_time_out_skips_the_email(start, http, gate, fakebin):
    # The real gdbus for every call but the picture, which hangs like a service that
    # stopped answering halfway.
    fakebin.add('gdbus', 'case "$*" in *SetIconFile*) exec sleep 60;; esac\nexec /usr/bin/gdbus "$@"')
    app, accounts = start()
    sync(app, http.url('/avatar.png'))
    harness.wait_for(lambda: any('SetIconFile' in ' '.join(c) for c in fakebin.calls('gdbus')),
                     what='the picture call')
    wait_idle(app, http, gate)
    assert accounts.lookups() == ['velmo']
    assert not any('SetEmail' in ' '.join(c) for c in fakebin.calls('gdbus'))
    assert accounts.emails() == []


def test_empty_address_does_nothing(start, http, gate, avatar_file):
    app, accounts = start()
    sync(app, '')
    wait_idle(app, http, gate)
    assert read(avatar_file) is None
    assert accounts.everything() == []


def test_not_velmoos_does_nothing(start, http, avatar_file):
    app, accounts = start(os_release='ID=debian\nVERSION_ID="12"\n')
    sync(app, http.url('/avatar.png'))
    # Nothing to wait for: give an accepted request ample time to show.
    time.sleep(2)
    assert served(http, '/avatar.png') == []
    assert read(avatar_file) is None
    assert accounts.everything() == []


def test_request_during_a_sync_is_dropped(start, http, gate, avatar_file):
    http.routes['/first.png'] = gate.route(b'first picture')
    http.routes['/third.png'] = (200, {}, b'third picture')
    app, accounts = start()
    sync(app, http.url('/first.png'), 'first@velmo.example')
    harness.wait_for(lambda: served(http, '/first.png'), what='the first download')
    sync(app, http.url('/second.png'), 'second@velmo.example')
    gate.opened.set()
    harness.wait_for(lambda: accounts.emails(), what='the first sync')
    assert read(avatar_file) == b'first picture'

    # Once the first has ended, the next request runs in full.
    def third_accepted():
        sync(app, http.url('/third.png'), 'third@velmo.example')
        time.sleep(0.3)
        return served(http, '/third.png')
    harness.wait_for(third_accepted, what='a request after the sync')
    harness.wait_for(lambda: len(accounts.emails()) == 2, what='the third sync')
    assert accounts.emails() == ['first@velmo.example', 'third@velmo.example']
    assert len(accounts.icons()) == 2
    assert served(http, '/second.png') == []
    assert read(avatar_file) == b'third picture'


class SelfSignedServer:
    '''HTTPS on 127.0.0.1 with a certificate that no authority signed. Failed
    handshakes are recorded, so a test sees that the program did connect.'''

    def __init__(self, directory):
        cert, key = os.path.join(directory, 'cert.pem'), os.path.join(directory, 'key.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                        '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
                        '-keyout', key, '-out', cert], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.requests = []
        self.handshake_errors = []
        outer = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                self.send_response(200)
                self.send_header('Content-Length', str(len(PICTURE)))
                self.end_headers()
                self.wfile.write(PICTURE)

            def log_message(self, *args):
                pass

        class Server(ThreadingHTTPServer):
            daemon_threads = True

            def get_request(self):
                sock, address = self.socket.accept()
                sock.settimeout(10)
                try:
                    return context.wrap_socket(sock, server_side=True), address
                except (ssl.SSLError, OSError) as error:
                    outer.handshake_errors.append(str(error))
                    sock.close()
                    raise OSError('handshake failed') from error

        self.httpd = Server(('127.0.0.1', 0), Handler)
        self.url = f'https://127.0.0.1:{self.httpd.server_address[1]}/avatar.png'
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def test_self_signed_https_is_refused(start, http, gate, home, avatar_file):
    write(avatar_file, EARLIER)
    server = SelfSignedServer(home)
    try:
        app, accounts = start()
        sync(app, server.url)
        harness.wait_for(lambda: server.handshake_errors, what='the TLS handshake')
        wait_idle(app, http, gate)
        assert server.requests == []
        assert read(avatar_file) == EARLIER
        assert accounts.everything() == []
    finally:
        server.close()


def _gdbus_child(app):
    out = subprocess.run(['pgrep', '-P', str(app.pid), '-x', 'gdbus'], capture_output=True, text=True)
    return out.stdout.strip()


@pytest.mark.parametrize('stall', ['download', 'gdbus'])
def test_quit_during_a_stalled_sync(start, http, gate, avatar_file, stall):
    http.routes['/stalled.png'] = gate.silent()
    app, accounts = start(accounts={'hang_lookup': stall == 'gdbus'})
    if stall == 'download':
        sync(app, http.url('/stalled.png'))
        harness.wait_for(lambda: served(http, '/stalled.png'), what='the download')
    else:
        sync(app, http.url('/avatar.png'))
        harness.wait_for(lambda: _gdbus_child(app), what='gdbus waiting for AccountsService')
    app.menu_click('Quitter')
    # Both waits last 8 s or more: ending well before means the sync gave way.
    assert app.wait_exit(timeout=4) == 0
    assert 'QThread: Destroyed while thread is still running' not in app.stderr()
