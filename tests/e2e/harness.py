"""End-to-end harness: the real binary under Xvfb and openbox, with private D-Bus
buses, a notification server and a tray host, a local HTTP server, fake desktop
programs first on PATH and the DevTools protocol to run JavaScript in the page.

Everything a test starts is stopped by process id when the test ends."""

import contextlib
import http.server
import random
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

import dbus
import dbus.lowlevel
import websocket

SYSTEM_PYTHON = '/usr/bin/python3'
HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, 'pages')


def wait_for(predicate, timeout=20.0, interval=0.05, what='condition'):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(interval)
    raise AssertionError(f'timed out after {timeout}s waiting for {what} (last: {last!r})')


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def stop_process(proc, sig=signal.SIGTERM, timeout=5):
    if proc is None or proc.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        proc.send_signal(sig)
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            proc.kill()
        proc.wait()


class Display:
    """Xvfb on a free display, with openbox so that minimise, maximise, close
    requests and window-system moves behave as on a desktop.

    Xvfb's own -displayfd choice races when several servers start at once (two can
    report the same number, and the loser's window manager then finds no display), so
    the number is drawn here and the whole start is retried until both answer."""

    def __init__(self):
        self.xvfb = self.wm = None
        for _ in range(8):
            if self._start():
                return
            self.close()
        raise RuntimeError('could not start Xvfb with openbox')

    def _start(self):
        number = random.randint(100, 30000)
        if os.path.exists(f'/tmp/.X{number}-lock') or os.path.exists(f'/tmp/.X11-unix/X{number}'):
            return False
        self.name = f':{number}'
        self.xvfb = subprocess.Popen(['Xvfb', self.name, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not self._until(lambda: self.x(['xprop', '-root']).returncode == 0, self.xvfb, 30):
            return False
        env = dict(os.environ, DISPLAY=self.name)
        env.pop('DBUS_SESSION_BUS_ADDRESS', None)
        self.wm = subprocess.Popen(['openbox', '--sm-disable'], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self._until(lambda: 'window id' in self.x(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK']).stdout,
                           self.wm, 60) and self.xvfb.poll() is None

    @staticmethod
    def _until(predicate, proc, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                return False
            try:
                if predicate():
                    return True
            except subprocess.TimeoutExpired:
                pass
            time.sleep(0.1)
        return False

    def x(self, argv):
        return subprocess.run(argv, env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True, timeout=10)

    def close(self):
        stop_process(self.wm)
        stop_process(self.xvfb)


class XEmbedTray:
    """trayer, a system tray of the older X11 kind (XEmbed), at the bottom right of
    the display: with no StatusNotifierItem host on the session bus Qt docks the icon
    there, and the icon's messages are Qt's own balloons (see App.balloons)."""

    def __init__(self, display):
        self.proc = subprocess.Popen(['trayer', '--edge', 'bottom', '--align', 'right', '--widthtype', 'request',
                                      '--height', '24'],
                                     env=dict(os.environ, DISPLAY=display.name),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.proc.poll() is not None or display.x(['xdotool', 'search', '--class', '^trayer$']).stdout,
                 what='the XEmbed tray on the display')
        assert self.proc.poll() is None, 'trayer ended at once'

    def close(self):
        stop_process(self.proc)


KWIN = '/usr/bin/kwin_wayland'


class KWin:
    """KWin as a Wayland compositor in its headless virtual mode, on the desktop's
    session bus, with its own runtime directory and socket (`socket`, an absolute path:
    Wayland clients take one in WAYLAND_DISPLAY) and its own home for its settings.

    Debian installs kwin_wayland with a file capability, which a container refuses to
    execute; a plain copy carries no capability and runs as any program.

    The test sees the windows as KWin does, through KWin's scripting over D-Bus: each
    script prints its answer as one JSON line, which KWin writes to its output."""

    SOCKET_NAME = 'wayland-velmo'

    def __init__(self, desktop, width=1280, height=1024, fake_input=False):
        self.desktop = desktop
        self.dir = tempfile.mkdtemp(prefix='velmo-kwin-')
        runtime = os.path.join(self.dir, 'runtime')
        os.makedirs(runtime, mode=0o700)
        self.socket = os.path.join(runtime, self.SOCKET_NAME)
        binary = shutil.copy(KWIN, os.path.join(self.dir, 'kwin_wayland'))
        env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': self.dir, 'XDG_RUNTIME_DIR': runtime,
               'DBUS_SESSION_BUS_ADDRESS': desktop.session.address, 'LANG': 'C.UTF-8'}
        if fake_input:
            # KWin offers its input injection only to programs that a desktop file of the
            # system grants it; this lifts the check for every client, the tests' too.
            env['KWIN_WAYLAND_NO_PERMISSION_CHECKS'] = '1'
        self.output_path = os.path.join(self.dir, 'kwin.log')
        self._output = open(self.output_path, 'wb')
        self.proc = subprocess.Popen([binary, '--virtual', '--width', str(width), '--height', str(height),
                                      '--socket', self.SOCKET_NAME, '--no-lockscreen', '--no-global-shortcuts',
                                      '--no-kactivities'],
                                     env=env, stdout=self._output, stderr=subprocess.STDOUT, start_new_session=True)
        self._scripts = 0
        try:
            wait_for(lambda: self.proc.poll() is not None or (os.path.exists(self.socket) and self._scripting()),
                     60, interval=0.1, what='KWin on its socket and its scripting on the bus')
            assert self.proc.poll() is None, f'KWin ended at once:\n{self.output()}'
        except BaseException:
            self.close()
            raise

    def _scripting(self):
        # KWin takes its bus name before its scripting object is there.
        try:
            return 'org.kde.kwin.Scripting' in self.desktop.session.connection.call_blocking(
                'org.kde.KWin', '/Scripting', 'org.freedesktop.DBus.Introspectable', 'Introspect', '', ())
        except dbus.exceptions.DBusException:
            return False

    def client_env(self):
        """What a program needs in its environment to be KWin's client rather than X11's."""
        return {'QT_QPA_PLATFORM': 'wayland', 'WAYLAND_DISPLAY': self.socket, 'DISPLAY': None}

    def output(self):
        self._output.flush()
        with open(self.output_path, 'rb') as f:
            return f.read().decode(errors='replace')

    def script(self, body, timeout=15):
        """Runs `body` (JavaScript: a function body that returns a JSON-able value) as a
        KWin script and returns its value."""
        self._scripts += 1
        number = self._scripts
        mark = f'velmo-answer-{number} '
        path = os.path.join(self.dir, f'script-{number}.js')
        with open(path, 'w') as f:
            f.write(f'print({json.dumps(mark)} + JSON.stringify((function () {{\n{body}\n}})()));\n')
        bus = self.desktop.session.connection
        plugin = f'velmo-{number}'
        script_id = bus.call_blocking('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'loadScript',
                                      'ss', (path, plugin))
        assert script_id >= 0, f'KWin did not load {path}'
        try:
            bus.call_blocking('org.kde.KWin', f'/{script_id}', 'org.kde.kwin.Script', 'run', '', ())
            line = wait_for(lambda: next((line for line in self.output().splitlines() if mark in line), None),
                            timeout, what=f'the answer of KWin script {number}')
        finally:
            bus.call_blocking('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'unloadScript', 's', (plugin,))
        return json.loads(line.split(mark, 1)[1])

    # A JavaScript expression: the window with process id `pid` whose caption is `caption`.
    @staticmethod
    def _find(pid, caption):
        return (f'workspace.clientList().filter(function (c) {{ return c.pid === {int(pid)} '
                f'&& c.caption === {json.dumps(caption)}; }})[0]')

    def windows(self):
        """The windows KWin manages, as dicts: caption, resourceClass, pid, minimized,
        active, demandsAttention and the frame's x, y, width, height."""
        return self.script('return workspace.clientList().map(function (c) { return {'
                           'caption: c.caption, resourceClass: String(c.resourceClass), pid: c.pid, '
                           'minimized: c.minimized, active: c.active, demandsAttention: c.demandsAttention, '
                           'x: c.x, y: c.y, width: c.width, height: c.height}; });')

    def window(self, pid, caption):
        """The window of process `pid` with that caption, or None while KWin has none."""
        return next((w for w in self.windows() if w['pid'] == pid and w['caption'] == caption), None)

    def wait_window(self, pid, caption, timeout=30, **state):
        """Waits until the window exists and each of `state` (e.g. minimized=False) holds."""
        def matches():
            found = self.window(pid, caption)
            return found if found and all(found[k] == v for k, v in state.items()) else None
        return wait_for(matches, timeout, interval=0.2,
                        what=f'{caption!r} of {pid} with {state} (is {self.window(pid, caption)})')

    def minimize(self, pid, caption):
        """Minimises the window, as its title bar button or the task bar does."""
        assert self.script(f'var c = {self._find(pid, caption)}; if (!c) return false; '
                           'c.minimized = true; return true;'), f'no window {caption!r} of {pid}'

    def activate(self, pid, caption):
        """Gives the window the focus, as a click on it does."""
        assert self.script(f'var c = {self._find(pid, caption)}; if (!c) return false; '
                           'workspace.activeClient = c; return true;'), f'no window {caption!r} of {pid}'

    def close_window(self, pid, caption):
        """Asks the window to close, as its close button or Alt+F4 does."""
        assert self.script(f'var c = {self._find(pid, caption)}; if (!c) return false; '
                           'c.closeWindow(); return true;'), f'no window {caption!r} of {pid}'

    def close(self):
        stop_process(self.proc)
        self._output.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Bus:
    """A private dbus-daemon; `mock` starts a python-dbusmock template on it."""

    def __init__(self):
        self.daemon = subprocess.Popen(
            ['dbus-daemon', '--session', '--nofork', '--print-address'],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.mocks = []
        self.connection = dbus.bus.BusConnection(self.address)

    def mock(self, template, parameters=None, system=False):
        argv = [SYSTEM_PYTHON, '-m', 'dbusmock', '--template', template]
        if system:
            argv.insert(3, '--system')
        if parameters:
            argv += ['--parameters', json.dumps(parameters)]
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address,
                   DBUS_SYSTEM_BUS_ADDRESS=self.address)
        proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.mocks.append(proc)
        return proc

    def wait_name(self, name, timeout=15):
        wait_for(lambda: self.connection.name_has_owner(name), timeout, what=f'{name} on the bus')

    def close(self):
        for proc in self.mocks:
            stop_process(proc)
        with contextlib.suppress(Exception):
            self.connection.close()
        stop_process(self.daemon)


NOTIFICATIONS = 'org.freedesktop.Notifications'
TRAY_WATCHER = 'org.kde.StatusNotifierWatcher'


class Desktop:
    """A session bus with a notification server and a tray host, plus a second bus
    standing in for the system bus. Both services start before the program unless told
    otherwise (notification_server=False, tray_host=False); a test can start, stop and
    restart each of them later, as a desktop shell coming up or crashing does."""

    def __init__(self, notification_server=True, tray_host=True):
        self.session = Bus()
        self._notification_server = self._tray_host = None
        self._monitors = []
        if notification_server:
            self.start_notification_server()
        if tray_host:
            self.start_tray_host()
        self.system = Bus()

    def _start(self, template, name, parameters=None):
        proc = self.session.mock(template, parameters)
        self.session.wait_name(name)
        return proc

    def _stop(self, proc, name):
        stop_process(proc)
        self.session.mocks.remove(proc)
        wait_for(lambda: not self.session.connection.name_has_owner(name), what=f'{name} to leave the bus')

    def start_notification_server(self, capabilities=None):
        """A new notification server: it numbers its notices from 1 and knows only its own.
        `capabilities` (space-separated) replaces the default list, which holds body-markup."""
        assert self._notification_server is None, 'a notification server runs already'
        self._notification_server = self._start('notification_daemon', NOTIFICATIONS,
                                                {'capabilities': capabilities} if capabilities else None)

    def stop_notification_server(self):
        self._stop(self._notification_server, NOTIFICATIONS)
        self._notification_server = None

    def start_tray_host(self):
        """A StatusNotifierWatcher with a host registered, as a desktop shell brings."""
        assert self._tray_host is None, 'a tray host runs already'
        self._tray_host = self._start(os.path.join(HERE, 'sni_watcher_template.py'), TRAY_WATCHER)

    def stop_tray_host(self):
        self._stop(self._tray_host, TRAY_WATCHER)
        self._tray_host = None

    @property
    def _notify_mock(self):
        obj = self.session.connection.get_object('org.freedesktop.Notifications',
                                                 '/org/freedesktop/Notifications')
        return dbus.Interface(obj, 'org.freedesktop.DBus.Mock')

    def notices(self):
        """Every Notify call so far: dicts with id, summary, body, expire_timeout,
        actions, and the rest of the call: app_name, replaces_id, app_icon, hints."""
        result = []
        for index, (_, args) in enumerate(self._notify_mock.GetMethodCalls('Notify')):
            result.append({'id': index + 1, 'summary': str(args[3]), 'body': str(args[4]),
                           'expire_timeout': int(args[7]), 'actions': [str(a) for a in args[5]],
                           'app_name': str(args[0]), 'replaces_id': int(args[1]), 'app_icon': str(args[2]),
                           'hints': {str(k): v for k, v in args[6].items()}})
        return result

    def wait_notice(self, body, timeout=20):
        return wait_for(lambda: next((n for n in self.notices() if n['body'] == body), None),
                        timeout, what=f'notice {body!r} (have {[n["body"] for n in self.notices()]})')

    def click_notice(self, notice_id, action='default', activation_token=None):
        """The notification server reporting a click on notice_id (any program's); with
        a token, handed over first, as Plasma's server does on Wayland."""
        if activation_token is not None:
            self._notify_mock.EmitSignal('org.freedesktop.Notifications', 'ActivationToken', 'us',
                                         [dbus.UInt32(notice_id), activation_token])
        self._notify_mock.EmitSignal('org.freedesktop.Notifications', 'ActionInvoked', 'us',
                                     [dbus.UInt32(notice_id), action])

    def close_notice(self, notice_id):
        """The notification server closing notice_id (NotificationClosed, reason expired)."""
        self._notify_mock.EmitSignal('org.freedesktop.Notifications', 'NotificationClosed', 'uu',
                                     [dbus.UInt32(notice_id), dbus.UInt32(1)])

    def restart_notification_server(self, capabilities=None):
        """A new notification server on the bus (a desktop shell restarting): it
        numbers its notices from 1 again. `capabilities` (space-separated) replaces
        the default list, which holds body-markup."""
        self.stop_notification_server()
        self.start_notification_server(capabilities)

    def click_notice_as_impostor(self, notice_id, action='default'):
        """The same ActionInvoked signal, sent by another bus connection than the
        notification server's: any program on the session bus can send it."""
        message = dbus.lowlevel.SignalMessage('/org/freedesktop/Notifications',
                                              'org.freedesktop.Notifications', 'ActionInvoked')
        message.append(dbus.UInt32(notice_id), action, signature='us')
        self.session.connection.send_message(message)
        self.session.connection.flush()

    def tray_items(self):
        """The items registered with the tray host; none while no host runs."""
        if not self.session.connection.name_has_owner(TRAY_WATCHER):
            return []
        obj = self.session.connection.get_object('org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher')
        props = dbus.Interface(obj, 'org.freedesktop.DBus.Properties')
        return [str(i) for i in props.Get('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems')]

    def watch_notify_calls(self):
        """Every Notify call sent on the session bus from now on, delivered or not
        (a call while no server runs fails, but a bus monitor still sees it)."""
        monitor = NotifyMonitor(self.session.address)
        self._monitors.append(monitor)
        return monitor

    def close(self):
        for monitor in self._monitors:
            monitor.close()
        self.session.close()
        self.system.close()


class NotifyMonitor:
    """dbus-monitor on a bus, keeping the Notify calls it sees. Each call is a dict:
    app_name, app_icon, summary, body, actions (the list as sent)."""

    def __init__(self, address):
        self._log = tempfile.NamedTemporaryFile(prefix='velmo-monitor-', suffix='.log', delete=False)
        self.proc = subprocess.Popen(
            ['dbus-monitor', '--address', address,
             "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
            stdout=self._log, stderr=subprocess.DEVNULL)
        # dbus-monitor prints a NameAcquired/NameLost pair first, once it has become a monitor.
        wait_for(lambda: 'NameLost' in self._text(), 10, what='dbus-monitor to start')

    def _text(self):
        with open(self._log.name, encoding='utf-8', errors='replace') as f:
            return f.read()

    def calls(self):
        result = []
        for block in self._text().split('\nmethod call ')[1:]:
            if 'member=Notify' not in block.split('\n', 1)[0]:
                continue
            lines = block.split('\n')[1:]
            # Top-level arguments are indented by three spaces, their contents further.
            top = [line for line in lines if line.startswith('   ') and not line.startswith('    ')]
            strings = [line.strip()[len('string "'):-1] for line in top if line.strip().startswith('string "')]
            inner = block.split('array [', 1)[1].split(']', 1)[0] if 'array [' in block else ''
            actions = [line.strip()[len('string "'):-1] for line in inner.split('\n')
                       if line.strip().startswith('string "')]
            if len(strings) >= 4:
                result.append({'app_name': strings[0], 'app_icon': strings[1], 'summary': strings[2],
                               'body': strings[3], 'actions': actions})
        return result

    def wait_call(self, body, timeout=20):
        return wait_for(lambda: next((c for c in self.calls() if c['body'] == body), None), timeout,
                        what=f'a Notify call with {body!r} (have {[c["body"] for c in self.calls()]})')

    def close(self):
        stop_process(self.proc)
        self._log.close()
        with contextlib.suppress(OSError):
            os.unlink(self._log.name)


class HttpServer:
    """A threaded HTTP server on 127.0.0.1 serving tests/e2e/pages, plus routes that a
    test adds: path -> (status, headers, body) or a callable(handler) -> same.
    Every request is recorded with its headers. `port` 0 picks a free one."""

    def __init__(self, root=PAGES, port=0):
        self.routes = {}
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=root, **kwargs)

            def log_message(self, *args):
                pass

            def do_GET(self):
                server.requests.append({'path': self.path, 'headers': dict(self.headers),
                                        'time': time.monotonic()})
                route = server.routes.get(self.path.split('?')[0])
                if route is None:
                    return super().do_GET()
                if callable(route):
                    route = route(self)
                    if route is None:
                        return
                status, headers, body = route
                self.send_response(status)
                for key, value in headers.items():
                    self.send_header(key, value)
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                with contextlib.suppress(BrokenPipeError, ConnectionResetError):
                    self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.base = f'http://127.0.0.1:{self.port}'
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return self.base + path

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class FakeBin:
    """A directory first on PATH holding stand-ins for desktop programs. Each one
    records its arguments, one call per line (JSON), in <name>.calls."""

    def __init__(self, root):
        self.dir = os.path.join(root, 'fakebin')
        os.makedirs(self.dir, exist_ok=True)
        self.add('xdg-open')

    def add(self, name, script_body='exit 0'):
        path = os.path.join(self.dir, name)
        log = os.path.join(self.dir, name + '.calls')
        with open(path, 'w') as f:
            f.write('#!/bin/sh\n'
                    f'{SYSTEM_PYTHON} -c \'import json,sys; print(json.dumps(sys.argv[1:]))\' "$@" >> "{log}"\n'
                    + script_body + '\n')
        os.chmod(path, 0o755)
        return path

    def add_environment_recorder(self, name, variables):
        """Makes the fake `name` also record the given environment variables as it finds
        them (None when absent), one dict a call; returns the reader of those records."""
        log = os.path.join(self.dir, name + '.env')
        # json.dumps quotes with ", which the shell's single quotes keep as they are.
        record = f'import json, os; print(json.dumps({{k: os.environ.get(k) for k in {json.dumps(list(variables))}}}))'
        self.add(name, f"{SYSTEM_PYTHON} -c '{record}' >> '{log}'")

        def records():
            if not os.path.exists(log):
                return []
            with open(log) as f:
                return [json.loads(line) for line in f if line.strip()]
        return records

    def calls(self, name):
        path = os.path.join(self.dir, name + '.calls')
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]


def _first_child(pid):
    try:
        with open(f'/proc/{pid}/task/{pid}/children') as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


class NamespacedProcess:
    """A process started with nsenter in another process's PID namespace. nsenter
    forks it and waits for it; self.pid is the process itself, as seen from here."""

    def __init__(self, target_pid, argv):
        self.launcher = subprocess.Popen(['nsenter', '--target', str(target_pid), '--pid', '--', *argv],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        def started():
            if self.launcher.poll() is not None:
                raise RuntimeError(f'nsenter could not start {argv!r}')
            return _first_child(self.launcher.pid)
        self.pid = wait_for(started, 10, what='the process started by nsenter')

    def comm(self):
        try:
            with open(f'/proc/{self.pid}/comm') as f:
                return f.read().strip()
        except OSError:
            return None

    def stop(self):
        if self.launcher.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.kill(self.pid, signal.SIGKILL)
        stop_process(self.launcher)


class App:
    """The program under test, started headless against the harness's desktop."""

    def __init__(self, binary, display, desktop, home, fakebin, url, args=(), env=None,
                 namespace_setup=(), chromium_flags='--no-sandbox', pid_namespace=False, wrapper=()):
        self.binary = binary
        self.display = display
        self.desktop = desktop
        self.home = home
        self.devtools_port = free_port()
        runtime = os.path.join(home, '.runtime')
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        full_env = {
            'PATH': fakebin.dir + ':' + os.environ.get('PATH', '/usr/bin:/bin'),
            'HOME': home,
            'USER': os.environ.get('USER', 'root'),
            'DISPLAY': display.name,
            'XDG_RUNTIME_DIR': runtime,
            'DBUS_SESSION_BUS_ADDRESS': desktop.session.address,
            'DBUS_SYSTEM_BUS_ADDRESS': desktop.system.address,
            'QTWEBENGINE_REMOTE_DEBUGGING': f'127.0.0.1:{self.devtools_port}',
            'QT_QPA_PLATFORM': 'xcb',
            'LANG': 'C.UTF-8',
        }
        if url is not None:
            full_env['VELMO_MESSENGER_URL'] = url
        if chromium_flags is not None:
            full_env['QTWEBENGINE_CHROMIUM_FLAGS'] = chromium_flags
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        self.env = full_env
        # wrapper: a command that execs the program (its path and arguments follow it).
        argv = [*wrapper, binary, *args]
        if pid_namespace:
            # Also a private PID namespace with its own /proc, the program its first
            # process: `pgrep` inside sees only the program and what a test starts
            # there (in_namespace), not the test runner nor the machine. unshare
            # forks, so the program's pid (program_pid) is unshare's child; window
            # lookups by pid don't apply (the program sees itself as pid 1).
            script = '\n'.join([*namespace_setup, 'exec "$@"'])
            argv = ['unshare', '-p', '-f', '--kill-child', '--mount-proc', '-m', '--propagation', 'private',
                    'sh', '-ec', script, 'sh', *argv]
        elif namespace_setup:
            # A private mount namespace: the program sees another /etc/os-release or
            # /usr/bin without this machine changing. unshare and sh exec, so the pid
            # is the program's own.
            script = '\n'.join([*namespace_setup, 'exec "$@"'])
            argv = ['unshare', '-m', '--propagation', 'private', 'sh', '-ec', script, 'sh', *argv]
        self.stderr_path = os.path.join(home, 'app.stderr')
        # Later starts in the same home keep their own log (app-2.stderr, ...).
        number = 2
        while os.path.exists(self.stderr_path):
            self.stderr_path = os.path.join(home, f'app-{number}.stderr')
            number += 1
        self._stderr = open(self.stderr_path, 'wb')
        self.proc = subprocess.Popen(argv, env=full_env, stdout=subprocess.DEVNULL,
                                     stderr=self._stderr, start_new_session=True)
        self.pid = self.proc.pid
        self.program_pid = self._forked_child() if pid_namespace else self.pid
        self._in_namespace = []
        self._namespaced = []
        self._ws = None
        self._msg_id = 0
        self._seen_balloons = set()

    def _forked_child(self):
        def child():
            with contextlib.suppress(OSError):
                with open(f'/proc/{self.pid}/task/{self.pid}/children') as f:
                    pids = f.read().split()
                    return int(pids[0]) if pids else None
            return None
        return wait_for(child, 10, what='the program forked by unshare')

    # -- process -------------------------------------------------------------
    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=15):
        return self.proc.wait(timeout)

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, 'rb') as f:
            return f.read().decode(errors='replace')

    def stop(self):
        for proc in self._namespaced:
            proc.stop()
        if self._ws:
            with contextlib.suppress(Exception):
                self._ws.close()
        for proc in self._in_namespace:
            self.end_in_namespace(proc)
        if self.program_pid != self.pid and self.proc.poll() is None:
            # unshare holds SIGTERM back while it waits; the program itself ends the namespace.
            with contextlib.suppress(ProcessLookupError):
                os.kill(self.program_pid, signal.SIGTERM)
        stop_process(self.proc, timeout=10)
        # Web-engine helpers live in the program's session; none may outlive a test.
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(self.pid, signal.SIGKILL)
        self._stderr.close()

    def in_namespace(self, argv):
        """Starts argv inside the program's namespaces (pid_namespace=True), where the
        program's own probes see it. Stopped with the program, or earlier by end_in_namespace."""
        proc = subprocess.Popen(['nsenter', '-t', str(self.program_pid), '-p', '-m', '--', *argv],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self._in_namespace.append(proc)
        return proc

    def end_in_namespace(self, proc, timeout=5):
        """Stops what in_namespace started: nsenter's child would outlive nsenter alone,
        so the signal goes to the whole process group."""
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()

    def seen_path(self, path):
        """The file at `path` as the program sees it, through its own mount namespace."""
        return f'/proc/{self.program_pid}/root{path}'

    def start_in_namespace(self, argv):
        """Like in_namespace, with the process's own pid as seen from here (nsenter
        forks it); stopped at the latest when the test ends."""
        proc = NamespacedProcess(self.program_pid, argv)
        self._namespaced.append(proc)
        return proc

    # -- the page --------------------------------------------------------------
    def targets(self):
        try:
            with urllib.request.urlopen(f'http://127.0.0.1:{self.devtools_port}/json/list', timeout=2) as r:
                return json.loads(r.read())
        except OSError:
            return []

    def connect_page(self, url_prefix=None, timeout=30):
        def find():
            for target in self.targets():
                if target.get('type') == 'page' and (url_prefix is None or target.get('url', '').startswith(url_prefix)):
                    return target
            return None
        target = wait_for(find, timeout, interval=0.2, what='the page in DevTools')
        if self._ws:
            with contextlib.suppress(Exception):
                self._ws.close()
        self._ws = websocket.create_connection(target['webSocketDebuggerUrl'], timeout=30,
                                               suppress_origin=True)
        return target

    def eval(self, expression, timeout=30):
        """Evaluates JavaScript in the page (promises awaited) and returns its value."""
        if self._ws is None:
            self.connect_page()
        self._msg_id += 1
        msg_id = self._msg_id
        self._ws.settimeout(timeout)
        self._ws.send(json.dumps({'id': msg_id, 'method': 'Runtime.evaluate', 'params': {
            'expression': expression, 'awaitPromise': True, 'returnByValue': True,
            'userGesture': True}}))
        while True:
            reply = json.loads(self._ws.recv())
            if reply.get('id') != msg_id:
                continue
            result = reply.get('result', {})
            if 'exceptionDetails' in result:
                raise AssertionError(f'page error: {result["exceptionDetails"]}')
            return result.get('result', {}).get('value')

    def devtools(self, method, params=None, timeout=30):
        """Sends one DevTools command to the page and returns its result."""
        if self._ws is None:
            self.connect_page()
        self._msg_id += 1
        msg_id = self._msg_id
        self._ws.settimeout(timeout)
        self._ws.send(json.dumps({'id': msg_id, 'method': method, 'params': params or {}}))
        while True:
            reply = json.loads(self._ws.recv())
            if reply.get('id') == msg_id:
                if 'error' in reply:
                    raise AssertionError(f'DevTools {method}: {reply["error"]}')
                return reply.get('result', {})

    def click(self, selector):
        """A real left click (a user gesture for the page) in the middle of an element."""
        x, y = self.eval(f'(() => {{ const r = document.querySelector({json.dumps(selector)})'
                         '.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()')
        for kind in ('mousePressed', 'mouseReleased'):
            self.devtools('Input.dispatchMouseEvent', {'type': kind, 'x': x, 'y': y, 'button': 'left',
                                                       'clickCount': 1})

    def click_until(self, selector, seen, what, attempts=5, wait=3.0):
        """Clicks the element until seen() holds. A renderer that has just taken over
        after a navigation to another origin drops input until its first frame is
        shown, which takes seconds under load; a user would simply click again."""
        for _ in range(attempts - 1):
            self.click(selector)
            try:
                return wait_for(seen, wait, what=what)
            except AssertionError:
                pass
        self.click(selector)
        return wait_for(seen, 20.0, what=what)

    def wait_bridge(self, timeout=30):
        """Waits until the page has its bridge (the test pages set window.bridge)."""
        wait_for(lambda: self._try_eval('!!window.bridge'), timeout, interval=0.2, what='the bridge in the page')

    def _try_eval(self, expression):
        try:
            return self.eval(expression, timeout=5)
        except Exception:
            self._ws = None
            return None

    def call(self, method, *args):
        """Calls a bridge member from the page and returns its answer."""
        js_args = ', '.join(json.dumps(a) for a in args)
        return self.eval(f'window.call({json.dumps(method)}{", " if args else ""}{js_args})')

    # -- the tray --------------------------------------------------------------
    def tray_service(self, timeout=20):
        return wait_for(lambda: next(iter(self.desktop.tray_items()), None), timeout, what='the tray icon')

    def _tray_item(self):
        obj = self.desktop.session.connection.get_object(self.tray_service(), '/StatusNotifierItem')
        return dbus.Interface(obj, 'org.kde.StatusNotifierItem')

    def tray_click(self, activation_token=None):
        """A left click on the icon; with a token, handed over first, as a Wayland
        desktop's tray does so that the window may come forward (Qt 6 takes one, Qt 5.15 not)."""
        item = self._tray_item()
        if activation_token is not None:
            item.ProvideXdgActivationToken(activation_token)
        item.Activate(0, 0)

    def tray_middle_click(self):
        self._tray_item().SecondaryActivate(0, 0)

    def tray_context_menu(self):
        self._tray_item().ContextMenu(0, 0)

    def _menu(self):
        obj = self.desktop.session.connection.get_object(self.tray_service(), '/MenuBar')
        return dbus.Interface(obj, 'com.canonical.dbusmenu')

    def tray_tooltip(self):
        """The tray icon's tooltip title, as the tray host shows it."""
        obj = self.desktop.session.connection.get_object(self.tray_service(), '/StatusNotifierItem')
        props = dbus.Interface(obj, 'org.freedesktop.DBus.Properties')
        return str(props.Get('org.kde.StatusNotifierItem', 'ToolTip')[2])

    def menu_entries(self):
        """The tray menu as (id, label, type, toggle-state) rows, top to bottom."""
        _, layout = self._menu().GetLayout(0, -1, [])
        rows = []
        for child in layout[2]:
            props = child[1]
            rows.append((int(child[0]), str(props.get('label', '')), str(props.get('type', 'standard')),
                         int(props['toggle-state']) if 'toggle-state' in props else None))
        return rows

    def menu_click(self, label):
        menu = self._menu()
        for item_id, item_label, _, _ in self.menu_entries():
            if item_label.replace('&', '') == label:
                menu.Event(item_id, 'clicked', dbus.String('', variant_level=1), dbus.UInt32(0))
                return
        raise AssertionError(f'no tray menu entry {label!r} in {self.menu_entries()}')

    # -- the window ------------------------------------------------------------
    def window_id(self, timeout=20):
        def find():
            out = self.display.x(['xdotool', 'search', '--all', '--pid', str(self.pid), '--name', '^Velmo Messenger$']).stdout.split()
            return out[0] if out else None
        return wait_for(find, timeout, what='the main window')

    def window_state(self):
        """'hidden', 'minimized', 'fullscreen', 'maximized' or 'normal', as the window manager sees it.
        A window never shown has no X window yet: hidden too."""
        try:
            wid = self.window_id(timeout=0.5)
        except AssertionError:
            return 'hidden'
        info = self.display.x(['xwininfo', '-id', wid]).stdout
        state = self.display.x(['xprop', '-id', wid, '_NET_WM_STATE', 'WM_STATE']).stdout
        if '_NET_WM_STATE_HIDDEN' in state or 'Iconic' in state:
            return 'minimized'
        if 'IsViewable' not in info:
            return 'hidden'
        if '_NET_WM_STATE_FULLSCREEN' in state:
            return 'fullscreen'
        if '_NET_WM_STATE_MAXIMIZED_VERT' in state and '_NET_WM_STATE_MAXIMIZED_HORZ' in state:
            return 'maximized'
        return 'normal'

    def wait_window_state(self, expected, timeout=15):
        return wait_for(lambda: self.window_state() == expected, timeout,
                        what=f'window {expected} (is {self.window_state()})')

    def geometry(self):
        out = self.display.x(['xdotool', 'getwindowgeometry', '--shell', self.window_id()]).stdout
        values = dict(line.split('=', 1) for line in out.split() if '=' in line)
        return tuple(int(values[k]) for k in ('X', 'Y', 'WIDTH', 'HEIGHT'))

    def keys(self, *keys):
        """Key presses (xdotool names, e.g. 'ctrl+plus') in the focused main window."""
        self.display.x(['xdotool', 'windowactivate', '--sync', self.window_id()])
        self.display.x(['xdotool', 'key', '--delay', '100', *keys])

    def wm_close(self):
        """A close request from the window manager, as the task bar or Alt+F4 sends."""
        self.display.x(['wmctrl', '-i', '-c', self.window_id()])

    # -- the page's context menu ---------------------------------------------------
    # The program logs each menu it shows, with its entries' places on the screen, at
    # debug level on velmo.contextmenu: start it with CONTEXT_MENU_LOG in its env.
    CONTEXT_MENU_LOG = {'QT_LOGGING_RULES': 'velmo.contextmenu.debug=true'}

    def screen_point(self, selector, dx=None, dy=None):
        """Where on the screen the page's element is: its centre, or (dx, dy) from its
        top left corner. The view fills the frameless window."""
        rect = self.eval(f"(() => {{ const r = document.querySelector({json.dumps(selector)})"
                         ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        x, y = self.geometry()[:2]
        left, top, width, height = rect
        return (int(x + left + (width / 2 if dx is None else dx)), int(y + top + (height / 2 if dy is None else dy)))

    def click_at(self, point, button=1):
        self.display.x(['xdotool', 'mousemove', str(point[0]), str(point[1]), 'click', str(button)])

    def context_menus(self):
        """Every context menu shown so far: lists of {'text', 'enabled', 'x', 'y'}."""
        return [json.loads(line.split(' shown ', 1)[1]) for line in self.stderr().splitlines()
                if line.startswith('velmo.contextmenu: shown ')]

    def menu_windows(self):
        """The program's windows on screen besides the main one and balloons: its menus
        (without an XEmbed tray, whose icon would count too)."""
        main = self.window_id()
        return [w for w in self._shown_windows() if w != main and not self._is_balloon(w)]

    def _menu_shown(self, menu):
        """A menu window on screen under the logged menu's first entry."""
        x, y = menu[0]['x'], menu[0]['y']
        for wid in self.menu_windows():
            out = self.display.x(['xdotool', 'getwindowgeometry', '--shell', wid]).stdout
            g = dict(line.split('=', 1) for line in out.split() if '=' in line)
            if int(g['X']) <= x < int(g['X']) + int(g['WIDTH']) and int(g['Y']) <= y < int(g['Y']) + int(g['HEIGHT']):
                return True
        return False

    def open_context_menu(self, selector, dx=None, dy=None, timeout=20):
        """A right click on the element, as a user does; the menu that opens, once it is
        on screen (the program logs it just before)."""
        point = self.screen_point(selector, dx, dy)
        # Under load the first click after the page loads may land nowhere: a user
        # would click again, once any menu still open (a late answer) is closed.
        for attempt in range(4):
            self.close_menu()
            before = len(self.context_menus())
            self.click_at(point, button=3)
            try:
                menu = wait_for(lambda: self.context_menus()[-1] if len(self.context_menus()) > before else None,
                                timeout if attempt == 3 else 5, what=f'a context menu on {selector}')
            except AssertionError:
                if attempt == 3:
                    raise
                continue
            wait_for(lambda: self._menu_shown(menu), timeout, what=f'the context menu on {selector} on screen')
            return menu

    def choose(self, menu, text):
        """A click on the menu's entry."""
        entry = next((e for e in menu if e['text'] == text), None)
        assert entry is not None, f'no entry {text!r} in {[e["text"] for e in menu]}'
        wait_for(lambda: self._menu_shown(menu), what='the menu on screen')
        self.click_at((entry['x'], entry['y']))

    def close_menu(self):
        """Escape while a menu is on screen, until none is."""
        for _ in range(4):
            if not self.menu_windows():
                return
            self.display.x(['xdotool', 'key', 'Escape'])
            with contextlib.suppress(AssertionError):
                wait_for(lambda: not self.menu_windows(), 3, what='the menu closed')
        assert not self.menu_windows(), 'a menu that Escape does not close'

    def type_into(self, selector, text):
        """A click into the page's field, then the keys of `text`, as a user types."""
        focused = f"document.activeElement === document.querySelector({json.dumps(selector)})"
        # Under load the window manager may still be settling the window when the first
        # click comes, and that click lands nowhere: a user would click again.
        for _ in range(4):
            self.click_at(self.screen_point(selector))
            with contextlib.suppress(AssertionError):
                wait_for(lambda: self.eval(focused), 5, what=f'{selector} focused')
                break
        else:
            raise AssertionError(f'{selector} never took the focus after four clicks')
        self.display.x(['xdotool', 'type', '--delay', '30', text])
        wait_for(lambda: self.eval(f"document.querySelector({json.dumps(selector)}).value") == text,
                 what=f'{text!r} typed')

    def spelling_suggestions(self, selector, dx=20, dy=20, timeout=30):
        """The suggestions a right click on the field's word at (dx, dy) offers, once
        the spell checker has marked it (it does so shortly after the word is typed)."""
        def marked():
            menu = self.open_context_menu(selector, dx=dx, dy=dy)
            self.close_menu()
            texts = [e['text'] for e in menu]
            return texts[:texts.index('Annuler')] if texts[0] != 'Annuler' else None
        return wait_for(marked, timeout, interval=0.5, what=f'suggestions in {selector}')

    # -- Qt's own tray, docked in an XEmbed tray -------------------------------
    def _bypasses_window_manager(self, wid):
        return 'Override Redirect State: yes' in self.display.x(['xwininfo', '-id', wid]).stdout

    def _shown_windows(self):
        # The icon and its balloons have the program's class but, unlike the main window, no WM_NAME.
        return self.display.x(['xdotool', 'search', '--all', '--onlyvisible', '--pid', str(self.pid),
                               '--class', '^Velmo Messenger$']).stdout.split()

    def _is_balloon(self, wid):
        return '_NET_WM_WINDOW_TYPE_TOOLTIP' in self.display.x(['xprop', '-id', wid, '_NET_WM_WINDOW_TYPE']).stdout

    def balloons(self):
        """The message balloons on screen (window ids): the icon's messages while it is
        docked in an XEmbed tray. Qt shows one at a time, each in a new window."""
        return [w for w in self._shown_windows() if self._is_balloon(w)]

    def wait_balloon(self, timeout=20):
        """A balloon that no earlier wait_balloon returned."""
        wid = wait_for(lambda: next((w for w in self.balloons() if w not in self._seen_balloons), None),
                       timeout, interval=0.1, what='a new balloon from the tray icon')
        self._seen_balloons.add(wid)
        return wid

    def xembed_tray_icon(self, timeout=20):
        """The icon's window, docked in the XEmbed tray."""
        return wait_for(lambda: next((w for w in self._shown_windows()
                                      if self._bypasses_window_manager(w) and not self._is_balloon(w)), None),
                        timeout, what='the icon in the XEmbed tray')

    def x_click(self, wid):
        """A real left click through the X server in the middle of window wid."""
        out = self.display.x(['xdotool', 'getwindowgeometry', '--shell', wid]).stdout
        values = dict(line.split('=', 1) for line in out.split() if '=' in line)
        x = int(values['X']) + int(values['WIDTH']) // 2
        y = int(values['Y']) + int(values['HEIGHT']) // 2
        self.display.x(['xdotool', 'mousemove', '--sync', str(x), str(y), 'click', '1'])
