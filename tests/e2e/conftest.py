import os
import tempfile

import pytest

import harness


def pytest_configure(config):
    config.addinivalue_line('markers', 'slow: takes more than a few seconds')


@pytest.fixture(scope='session')
def binary():
    path = os.environ.get('VELMO_BIN')
    assert path and os.path.isfile(path), 'VELMO_BIN must name the built program'
    return os.path.abspath(path)


@pytest.fixture(scope='session')
def display():
    d = harness.Display()
    yield d
    d.close()


@pytest.fixture
def desktop():
    d = harness.Desktop()
    yield d
    d.close()


@pytest.fixture
def http():
    server = harness.HttpServer()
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
    pid_namespace=False) starts the program; os_release, when given, is the text of
    /etc/os-release it sees; pid_namespace runs it in a private PID namespace, where
    app.start_in_namespace(argv) starts processes it can see."""
    apps = []

    def start(url=None, args=(), env=None, os_release=None, namespace_setup=(), program=None,
              chromium_flags='--no-sandbox', page='/bridge.html', pid_namespace=False):
        setup = list(namespace_setup)
        if os_release is not None:
            path = os.path.join(home, 'os-release')
            with open(path, 'w') as f:
                f.write(os_release)
            setup.insert(0, f'mount --bind {path} /etc/os-release')
        if url is None and page is not None:
            url = http.url(page)
        app = harness.App(program or binary, display, desktop, home, fakebin, url, args, env,
                          setup, chromium_flags, pid_namespace)
        apps.append(app)
        return app

    yield start
    for app in apps:
        app.stop()
