"""Start at login: the tray entry "Lancer au démarrage" shows the stored choice and
changes it, through the per-user XDG autostart override."""

import os

import pytest

from harness import wait_for

ENTRY = 'Lancer au démarrage'
OFF = b'[Desktop Entry]\nHidden=true\n'


def override_path(home):
    return os.path.join(home, '.config', 'autostart', 'velmo-messenger.desktop')


def autostart_dir_state(home):
    """Everything under ~/.config/autostart: name -> (inode, mtime, bytes); None when
    the directory does not exist."""
    root = os.path.dirname(override_path(home))
    if not os.path.isdir(root):
        return None
    state = {}
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        st = os.lstat(path)
        with open(path, 'rb') as f:
            state[name] = (st.st_ino, st.st_mtime_ns, f.read())
    return state


def entry_check(app):
    return next(row[3] for row in app.menu_entries() if row[1] == ENTRY)


def wait_menu(app):
    return wait_for(lambda: any(row[1] == ENTRY for row in app.menu_entries()), what='the tray menu')


@pytest.mark.parametrize('stored, checked', [
    pytest.param(None, 1, id='no override: checked'),
    pytest.param(OFF, 0, id='the override written to turn it off: unchecked'),
    pytest.param(b'[Desktop Entry]\nName=Velmo Messenger\nHidden=true\n', 0, id='Hidden=true among other keys: unchecked'),
    pytest.param(b'[Desktop Entry]\nHidden=false\n', 1, id='Hidden=false: checked'),
])
def test_the_check_mark_shows_the_stored_choice_and_starting_writes_nothing(launch, home, stored, checked):
    if stored is not None:
        os.makedirs(os.path.dirname(override_path(home)))
        with open(override_path(home), 'wb') as f:
            f.write(stored)
    before = autostart_dir_state(home)

    app = launch()
    app.wait_bridge()  # the window is built and its page is running
    wait_menu(app)

    rows = [(label, kind) for _, label, kind, _ in app.menu_entries()]
    assert rows == [('Ouvrir Velmo Messenger', 'standard'), ('', 'separator'), (ENTRY, 'standard'),
                    ('À propos', 'standard'), ('', 'separator'), ('Quitter', 'standard')]
    assert entry_check(app) == checked
    assert autostart_dir_state(home) == before

    app.menu_click('Quitter')
    assert app.wait_exit() == 0
    assert autostart_dir_state(home) == before


def test_toggling_the_entry_writes_and_deletes_the_override_at_once(launch, home):
    path = override_path(home)
    app = launch()
    wait_menu(app)
    assert entry_check(app) == 1

    app.menu_click(ENTRY)
    wait_for(lambda: os.path.isfile(path) and open(path, 'rb').read() == OFF, timeout=5,
             what='the override turning start at login off')
    assert os.listdir(os.path.dirname(path)) == ['velmo-messenger.desktop']
    wait_for(lambda: entry_check(app) == 0, timeout=5, what='the check mark to go')

    app.menu_click(ENTRY)
    wait_for(lambda: not os.path.lexists(path), timeout=5, what='the override to be deleted')
    wait_for(lambda: entry_check(app) == 1, timeout=5, what='the check mark to come back')

    app.menu_click(ENTRY)
    wait_for(lambda: os.path.isfile(path), timeout=5, what='the override written again')
    app.menu_click('Quitter')
    assert app.wait_exit() == 0
    with open(path, 'rb') as f:
        assert f.read() == OFF



AUTOSTART_LOG = {'QT_LOGGING_RULES': 'velmo.autostart.debug=true'}


def test_a_choice_that_cannot_be_stored_keeps_the_check_mark_true_and_is_logged(launch, home):
    # A file where the autostart folder belongs: the override can't be written there,
    # whoever runs the program (root included).
    blocker = os.path.dirname(override_path(home))
    os.makedirs(os.path.dirname(blocker))
    with open(blocker, 'wb') as f:
        f.write(b'not a folder\n')
    app = launch(env=AUTOSTART_LOG)
    wait_menu(app)
    assert entry_check(app) == 1

    def failures():
        return [line for line in app.stderr().splitlines() if 'could not create the folder' in line]

    for attempt in (1, 2):
        app.menu_click(ENTRY)
        wait_for(lambda: len(failures()) == attempt, timeout=5, what='the failure in the log')
        line = failures()[-1]
        assert line.startswith('velmo.autostart: ') and blocker in line
        # Still on, as stored: the desktop will start the program at the next login.
        assert entry_check(app) == 1
        with open(blocker, 'rb') as f:
            assert f.read() == b'not a folder\n'

    # Nothing else in that category, nothing for the user to read.
    assert [l for l in app.stderr().splitlines() if l.startswith('velmo.autostart')] == failures()
    app.menu_click('Quitter')
    assert app.wait_exit() == 0
