"""One instance per user: a later start hands over to the running program and steps
aside before it touches the web profile. Every start in a test shares HOME and
XDG_RUNTIME_DIR, as two starts by one user do."""

import glob
import os
import signal
import socket
import sys
import time

import pytest

from harness import wait_for

STRACE = '/usr/bin/strace'


def data_dir(home):
    return os.path.join(home, '.local', 'share', 'velmo-messenger')


def instance_socket(home):
    found = glob.glob(os.path.join(home, '.runtime', 'velmo-messenger-*.sock'))
    assert len(found) == 1, found
    return found[0]


def visible_windows(app):
    out = app.display.x(['xdotool', 'search', '--all', '--onlyvisible', '--pid', str(app.pid),
                         '--name', '^Velmo Messenger$']).stdout
    return out.split()


def active_window(app):
    return app.display.x(['xdotool', 'getactivewindow']).stdout.strip()


def knock(path, request, uid=None):
    """Sends request on the instance's socket, as user uid when given, and returns
    everything the instance says before it hangs up."""
    anchor = os.open(path, os.O_PATH)
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        code = 0
        try:
            os.close(read_end)
            if uid is not None:
                os.setgroups([])
                os.setgid(uid)
                os.setuid(uid)
            with socket.socket(socket.AF_UNIX) as peer:
                peer.settimeout(10)
                # Through the descriptor: the directory on the way admits only its owner.
                peer.connect(f'/proc/self/fd/{anchor}')
                answer = b''
                try:
                    peer.sendall(request)
                    while chunk := peer.recv(64):
                        answer += chunk
                except (BrokenPipeError, ConnectionResetError):
                    pass  # hung up on, with what it had unread
            os.write(write_end, answer)
        except BaseException as error:
            print('knock:', repr(error), file=sys.stderr)
            code = 1
        finally:
            os._exit(code)
    os.close(write_end)
    os.close(anchor)
    with os.fdopen(read_end, 'rb') as pipe:
        answer = pipe.read()
    _, status = os.waitpid(child, 0)
    assert os.waitstatus_to_exitcode(status) == 0, 'the peer could not talk to the instance'
    return answer


def stays(predicate, seconds=2.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        assert predicate()
        time.sleep(0.1)


def hide(app, how):
    if how == 'started with --minimized':
        return
    app.wait_window_state('normal')
    if how == 'closed to the tray':
        app.wm_close()
        app.wait_window_state('hidden')
    else:
        app.wait_bridge()
        app.call('minimizeWindow')
        app.wait_window_state('minimized')


@pytest.mark.parametrize('how', ['started with --minimized', 'closed to the tray', 'minimised'])
def test_a_second_start_shows_the_running_window(launch, desktop, how):
    first = launch(args=('--minimized',) if how == 'started with --minimized' else ())
    first.tray_service()
    hide(first, how)
    assert visible_windows(first) == [] or first.window_state() == 'minimized'

    # As from a launcher: the X11 startup id travels with the request and changes nothing
    # of what X11 does with it.
    second = launch(env={'DESKTOP_STARTUP_ID': 'launcher-4242-0-host_TIME0'})
    assert second.wait_exit(30) == 0

    first.wait_window_state('normal')
    wait_for(lambda: active_window(first) == first.window_id(), 10, what='the window to be active')
    assert first.alive()
    assert len(desktop.tray_items()) == 1


def test_a_second_start_with_minimized_leaves_the_window_hidden(launch, desktop):
    first = launch(args=('--minimized',))
    first.tray_service()

    second = launch(args=('--minimized',))
    assert second.wait_exit(30) == 0

    stays(lambda: visible_windows(first) == [])
    assert first.alive()
    assert len(desktop.tray_items()) == 1


def test_a_second_start_touches_nothing_in_the_profile(launch, desktop, home, binary):
    first = launch()
    first.wait_bridge()
    assert os.path.isdir(os.path.join(data_dir(home), 'storage'))
    trace = os.path.join(home, 'second.trace')

    # Every file the second start names, from its first system call to its exit.
    second = launch(program=STRACE, args=('-f', '-qq', '-e', 'trace=%file', '-o', trace, binary))
    assert second.wait_exit(30) == 0

    with open(trace) as f:
        calls = f.read()
    assert os.path.basename(instance_socket(home)).replace('.sock', '.lock') in calls
    assert data_dir(home) not in calls
    assert len(desktop.tray_items()) == 1
    first.wait_window_state('normal')
    assert first.alive()


def test_a_start_after_a_crash_becomes_the_instance(launch, desktop, home):
    first = launch()
    first.tray_service()
    stale = instance_socket(home)
    os.killpg(first.pid, signal.SIGKILL)
    first.wait_exit()
    assert os.path.exists(stale)

    second = launch()
    wait_for(lambda: len(desktop.tray_items()) == 2, 30, what="the new start's tray icon")
    second.wait_window_state('normal')
    assert second.alive()

    # It listens now: the next start hands over to it.
    second.wm_close()
    second.wait_window_state('hidden')
    third = launch()
    assert third.wait_exit(30) == 0
    second.wait_window_state('normal')
    assert len(desktop.tray_items()) == 2


def test_starts_at_the_same_moment_leave_one_instance(launch, desktop, home, binary):
    # Held at a gate until all are ready, then released together.
    gate = os.path.join(home, 'gate')
    runner = os.path.join(home, 'gated')
    with open(runner, 'w') as f:
        f.write(f'#!/bin/sh\nwhile [ ! -e "{gate}" ]; do sleep 0.01; done\nexec "$@"\n')
    os.chmod(runner, 0o755)
    apps = [launch(program=runner, args=(binary,)) for _ in range(4)]
    open(gate, 'w').close()

    wait_for(lambda: sum(not app.alive() for app in apps) == 3, 60, what='all starts but one to step aside')
    survivors = [app for app in apps if app.alive()]
    assert [app.wait_exit(0) for app in apps if app not in survivors] == [0, 0, 0]
    wait_for(lambda: len(desktop.tray_items()) == 1, 30, what='the tray icon')
    survivors[0].wait_window_state('normal')
    stays(lambda: survivors[0].alive() and len(desktop.tray_items()) == 1, 3)


def test_a_start_right_after_quitting_becomes_the_instance(launch, desktop):
    first = launch()
    first.tray_service()
    first.menu_click('Quitter')
    second = launch()

    assert first.wait_exit(30) == 0
    wait_for(lambda: len(desktop.tray_items()) == 2, 30, what="the new start's tray icon")
    second.wait_window_state('normal')
    assert second.alive()


def test_only_our_own_user_and_request_are_heard(launch, desktop, home):
    first = launch(args=('--minimized',))
    first.tray_service()
    path = instance_socket(home)
    # As if the runtime directory had been opened up: the peer check still holds.
    os.chmod(path, 0o777)

    assert knock(path, b'show\n', uid=65534) == b''
    assert knock(path, b'hello\n') == b''
    assert knock(path, b'show\r\n') == b''
    # A token must be one visible word of bounded length.
    assert knock(path, b'show ' + b't' * 300 + b'\n') == b''
    assert knock(path, b'show a b\n') == b''
    assert knock(path, b'show "x"\n') == b''
    stays(lambda: visible_windows(first) == [])

    assert knock(path, b'show\n') == b'ok\n'
    first.wait_window_state('normal')
    assert knock(path, b'show kwin-1_TIME0\n') == b'ok\n'
    assert len(desktop.tray_items()) == 1
