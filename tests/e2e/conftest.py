import os
import tempfile

import pytest

import harness


def pytest_configure(config):
    config.addinivalue_line('markers', 'slow: takes more than a few seconds')
    config.addinivalue_line('markers', 'desktop(notification_server=True, tray_host=True): which of '
                                       'the desktop\'s services run before the program starts')
    config.addinivalue_line('markers', 'kwin(fake_input=False): whether KWin lets the test inject '
                                       'pointer events')


@pytest.fixture(scope='session')
def binary():
    path = os.environ.get('VELMO_BIN')
    assert path and os.path.isfile(path), 'VELMO_BIN must name the built program'
    return os.path.abspath(path)


@pytest.fixture(scope='session')
def portable_binary():
    """The portable package built for the tests: its web site is `site`, and its
    update check ticks every second after the first one."""
    path = os.environ.get('VELMO_PORTABLE_BIN')
    assert path and os.path.isfile(path), 'VELMO_PORTABLE_BIN must name the portable test build'
    return os.path.abspath(path)


@pytest.fixture(scope='session')
def rpm_binary():
    """The RPM package built for the tests, its dnf check ticking every second."""
    path = os.environ.get('VELMO_RPM_BIN')
    assert path and os.path.isfile(path), 'VELMO_RPM_BIN must name the RPM test build'
    return os.path.abspath(path)


@pytest.fixture(scope='session')
def display():
    d = harness.Display()
    yield d
    d.close()


@pytest.fixture
def xembed_tray(display):
    """An XEmbed system tray on the display for the test's length (see harness.XEmbedTray)."""
    tray = harness.XEmbedTray(display)
    yield tray
    tray.close()


@pytest.fixture
def desktop(request):
    marker = request.node.get_closest_marker('desktop')
    d = harness.Desktop(**(marker.kwargs if marker else {}))
    yield d
    d.close()


@pytest.fixture
def kwin(request, desktop):
    """KWin as a headless Wayland compositor on the desktop's session bus (see
    harness.KWin); ask for it before `launch`, so that it outlives the programs."""
    marker = request.node.get_closest_marker('kwin')
    compositor = harness.KWin(desktop, **(marker.kwargs if marker else {}))
    yield compositor
    compositor.close()


@pytest.fixture
def http():
    server = harness.HttpServer()
    yield server
    server.close()


@pytest.fixture
def site():
    """The web site built into the portable test build: a local server on the fixed
    port VELMO_TEST_SITE_PORT."""
    port = int(os.environ.get('VELMO_TEST_SITE_PORT', '0'))
    assert port, 'VELMO_TEST_SITE_PORT must give the port built into the portable test build'
    server = harness.HttpServer(port=port)
    yield server
    server.close()


@pytest.fixture
def home():
    # Absolute on purpose: a relative HOME makes the web engine spin.
    with tempfile.TemporaryDirectory(prefix='velmo-home-') as path:
        yield os.path.realpath(path)


@pytest.fixture
def fakebin(home):
    return harness.FakeBin(home)


@pytest.fixture
def launch(binary, display, desktop, home, fakebin, http):
    """launch(url=..., args=..., env=..., os_release=None, namespace_setup=(), binary=...,
    pid_namespace=False, wrapper=()) starts the program (through wrapper, a command that
    execs it); os_release, when given, is the text of
    /etc/os-release it sees; pid_namespace runs it as the first process of a private
    PID namespace (see harness.App: in_namespace, start_in_namespace)."""
    apps = []

    def start(url=None, args=(), env=None, os_release=None, namespace_setup=(), program=None,
              chromium_flags='--no-sandbox', page='/bridge.html', pid_namespace=False, wrapper=()):
        setup = list(namespace_setup)
        if os_release is not None:
            path = os.path.join(home, 'os-release')
            with open(path, 'w') as f:
                f.write(os_release)
            setup.insert(0, f'mount --bind {path} /etc/os-release')
        if url is None and page is not None:
            url = http.url(page)
        app = harness.App(program or binary, display, desktop, home, fakebin, url, args, env,
                          setup, chromium_flags, pid_namespace, wrapper)
        apps.append(app)
        return app

    yield start
    for app in apps:
        app.stop()
