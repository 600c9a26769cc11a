"""The RPM install's update channel: dnf is asked for a newer package, a click on any
notice installs it through pkexec, and a last notice tells the outcome.

The RPM test build checks every second after the first check; each test places it at
/usr/bin/velmo-messenger inside a private mount namespace (an overlay on /usr/bin), with
fake dnf and pkexec next to it in /usr/bin, where the program runs them from; programs of
the same names first on PATH must never run. The fakes are steered through files in `control`:
dnf fails with what `fail` holds (exit 1), offers what `offer` holds (exit 100) and
nothing otherwise (exit 0); pkexec waits
while `hold` exists, then leaves `upgraded` and exits with the status in `status`."""

import os
import time

import pytest

from harness import FakeBin, wait_for

INSTALL_PATH = '/usr/bin/velmo-messenger'
UPGRADE = ['/usr/bin/dnf', 'upgrade', '-y', 'velmo-messenger']
INSTALLING = 'Mise à jour en cours...'
INSTALLED = "Mise à jour installée — redémarre Velmo Messenger pour l'appliquer."
FAILED = 'Échec de la mise à jour — réessaie avec `sudo dnf upgrade velmo-messenger`.'
QUIET_SPELL = 1.5  # long enough for a click or a tick and its consequence


def offer_text(version):
    return f"Nouvelle version {version} disponible — clique ici pour l'installer (mot de passe admin demandé)."


class PackageTools:
    """Fake dnf and pkexec for /usr/bin, decoys of the same names on PATH, and the
    switches that steer the fakes."""

    def __init__(self, fakebin, home):
        self.decoys = fakebin
        fakebin.add('dnf')
        fakebin.add('pkexec')
        self.system = FakeBin(os.path.join(home, 'system'))
        self.control = os.path.join(home, 'control')
        os.makedirs(self.control)
        c = self.control
        self.system.add('dnf', f'if [ -e "{c}/fail" ]; then cat "{c}/fail" >&2; exit 1; fi\n'
                               f'if [ -e "{c}/offer" ]; then cat "{c}/offer"; exit 100; fi\nexit 0')
        # The loop is bounded so that a failed test leaves no process behind for long.
        self.system.add('pkexec', f'n=0; while [ -e "{c}/hold" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n'
                              f'touch "{c}/upgraded"\n'
                              f'exit $(cat "{c}/status" 2>/dev/null || echo 0)')

    def _path(self, name):
        return os.path.join(self.control, name)

    def offer(self, version):
        with open(self._path('offer'), 'w') as f:
            f.write('Last metadata expiration check: 0:03:12 ago on Tue 14 May 2024 09:12:44 CEST.\n\n'
                    f'velmo-messenger.x86_64    {version}    velmo\n')

    def fail_checks(self, error):
        """dnf check-update fails with `error` on its standard error and status 1."""
        with open(self._path('fail'), 'w') as f:
            f.write(error + '\n')

    def withdraw(self):
        if os.path.exists(self._path('offer')):
            os.remove(self._path('offer'))

    def hold(self):
        open(self._path('hold'), 'w').close()

    def release(self):
        if os.path.exists(self._path('hold')):
            os.remove(self._path('hold'))

    def upgrade_status(self, status):
        with open(self._path('status'), 'w') as f:
            f.write(str(status))

    def upgraded(self):
        return os.path.exists(self._path('upgraded'))

    def upgrades(self):
        return self.system.calls('pkexec')

    def checks(self):
        return self.system.calls('dnf')

    def decoy_calls(self):
        return self.decoys.calls('pkexec') + self.decoys.calls('dnf')

    def install_lines(self):
        """Namespace set-up lines that put the fakes into the overlay on /usr/bin."""
        return [f'cp {self.system.dir}/dnf {self.system.dir}/pkexec /usr/bin/']


@pytest.fixture
def tools(fakebin, home):
    t = PackageTools(fakebin, home)
    yield t
    t.release()  # a held fake upgrade ends with the test


def at_usr_bin(home, source, tools, link_elsewhere=False):
    """Namespace set-up lines: an overlay on /usr/bin holding the fake tools and `source`
    as velmo-messenger, or a link there to a copy elsewhere."""
    upper, work = os.path.join(home, 'usr-bin'), os.path.join(home, 'usr-bin.work')
    lines = [f'mkdir -p {upper} {work}',
             f'mount -t overlay overlay -o lowerdir=/usr/bin,upperdir={upper},workdir={work} /usr/bin',
             *tools.install_lines()]
    if link_elsewhere:
        elsewhere = os.path.join(home, 'opt', 'velmo-messenger')
        lines += [f'mkdir -p {os.path.dirname(elsewhere)}', f'cp {source} {elsewhere}',
                  f'ln -s {elsewhere} {INSTALL_PATH}']
    else:
        lines.append(f'cp {source} {INSTALL_PATH}')
    return lines


@pytest.fixture
def installed(launch, rpm_binary, home, tools):
    """Starts the RPM test build from /usr/bin/velmo-messenger."""
    def start(**kwargs):
        return launch(namespace_setup=at_usr_bin(home, rpm_binary, tools), program=INSTALL_PATH, **kwargs)
    return start


def chat_notice(app, desktop, text='Salut, tu joues ce soir ?'):
    """A notice that has nothing to do with updates: a chat message from the page."""
    app.wait_bridge()
    app.call('notify', 'Alice', text)
    return desktop.wait_notice(text)


def bodies(desktop):
    return [n['body'] for n in desktop.notices()]


@pytest.mark.parametrize('status, outcome', [(0, INSTALLED), (1, FAILED)], ids=['upgraded', 'dnf failed'])
def test_an_offer_is_installed_on_a_click_on_it(installed, desktop, tools, status, outcome):
    tools.offer('1.2-1.fc40')
    tools.upgrade_status(status)
    app = installed()
    offer = desktop.wait_notice(offer_text('1.2-1.fc40'))
    assert (offer['summary'], offer['expire_timeout']) == ('Velmo Messenger', 10000)
    assert tools.checks()[0] == ['check-update', 'velmo-messenger']
    tools.withdraw()

    # A chat notice leads to the window only.
    chat = chat_notice(app, desktop)
    desktop.click_notice(chat['id'])
    time.sleep(QUIET_SPELL)
    assert tools.upgrades() == []

    desktop.click_notice(offer['id'])
    installing = desktop.wait_notice(INSTALLING)
    assert (installing['summary'], installing['expire_timeout']) == ('Velmo Messenger', 6000)
    done = desktop.wait_notice(outcome)
    assert (done['summary'], done['expire_timeout']) == ('Velmo Messenger', 8000)
    assert tools.upgrades() == [UPGRADE]
    assert tools.decoy_calls() == []
    assert ({INSTALLED, FAILED} - {outcome}).isdisjoint(bodies(desktop))


def test_two_quick_clicks_start_one_upgrade(installed, desktop, tools):
    tools.offer('1.2-1')
    tools.hold()
    app = installed()
    offer = desktop.wait_notice(offer_text('1.2-1'))
    tools.withdraw()
    desktop.click_notice(offer['id'])
    desktop.click_notice(offer['id'])
    desktop.wait_notice(INSTALLING)
    wait_for(lambda: tools.upgrades(), what='the upgrade to start')
    time.sleep(QUIET_SPELL)
    assert tools.upgrades() == [UPGRADE]
    assert bodies(desktop).count(INSTALLING) == 1
    tools.release()
    desktop.wait_notice(INSTALLED)
    assert app.alive()


def test_an_offer_during_the_upgrade_is_installed_after_it(installed, desktop, tools):
    tools.offer('1.2-1')
    tools.hold()
    app = installed()
    offer = desktop.wait_notice(offer_text('1.2-1'))
    tools.withdraw()
    desktop.click_notice(offer['id'])
    desktop.wait_notice(INSTALLING)

    # A check that offers while the upgrade runs shows its notice...
    tools.offer('1.3-1')
    second = desktop.wait_notice(offer_text('1.3-1'))
    tools.withdraw()
    # ...but a click before the outcome changes nothing.
    desktop.click_notice(second['id'])
    time.sleep(QUIET_SPELL)
    assert tools.upgrades() == [UPGRADE]
    assert bodies(desktop).count(INSTALLING) == 1

    tools.release()
    desktop.wait_notice(INSTALLED)
    desktop.click_notice(second['id'])
    wait_for(lambda: tools.upgrades() == [UPGRADE, UPGRADE], what='a second upgrade')
    wait_for(lambda: bodies(desktop).count(INSTALLING) == 2, what='its notice')
    wait_for(lambda: bodies(desktop).count(INSTALLED) == 2, what='its outcome')


def test_a_dismissed_password_prompt_fails_and_later_clicks_do_nothing(installed, desktop, tools, fakebin):
    tools.offer('1.2-1')
    tools.upgrade_status(126)  # pkexec: the user dismissed the authentication dialog
    app = installed()
    offer = desktop.wait_notice(offer_text('1.2-1'))
    tools.withdraw()
    desktop.click_notice(offer['id'])
    desktop.wait_notice(FAILED)
    assert INSTALLED not in bodies(desktop)

    chat = chat_notice(app, desktop)
    desktop.click_notice(chat['id'])
    desktop.click_notice(offer['id'])
    time.sleep(QUIET_SPELL)
    assert tools.upgrades() == [UPGRADE]
    assert bodies(desktop).count(INSTALLING) == 1
    assert fakebin.calls('xdg-open') == []


def test_quitting_during_the_upgrade_leaves_it_running(installed, desktop, tools, home):
    tools.offer('1.2-1')
    tools.hold()
    app = installed()
    offer = desktop.wait_notice(offer_text('1.2-1'))
    desktop.click_notice(offer['id'])
    desktop.wait_notice(INSTALLING)
    wait_for(lambda: tools.upgrades(), what='the upgrade to start')

    app.menu_click('Quitter')
    assert app.wait_exit(timeout=5) == 0
    assert not tools.upgraded()
    assert 'QThread' not in app.stderr()
    app.stop()  # as the harness does: the program's whole process group goes

    # The upgrade lives in a session of its own and ends on its own time.
    time.sleep(0.5)
    tools.release()
    wait_for(tools.upgraded, 10, what='the upgrade to run to its end')


@pytest.mark.parametrize('how, on', [
    ('by its full path', True),
    ('through a link to it', True),
    ('through the search path', True),
    ('by a relative path', True),
    ('while it is itself a link elsewhere', False),
    ('on VelmoOS', False),
    ('as a portable build', False),
])
def test_the_channel_needs_the_rpm_install_outside_velmoos(launch, rpm_binary, portable_binary, home, desktop,
                                                          tools, how, on):
    tools.offer('1.2-1')
    source = portable_binary if how == 'as a portable build' else rpm_binary
    setup = at_usr_bin(home, source, tools, link_elsewhere=how == 'while it is itself a link elsewhere')
    program = INSTALL_PATH
    if how == 'through a link to it':
        program = os.path.join(home, 'velmo')
        os.symlink(INSTALL_PATH, program)
    elif how == 'through the search path':
        program = 'velmo-messenger'
    elif how == 'by a relative path':
        program = os.path.relpath(INSTALL_PATH)
    app = launch(namespace_setup=setup, program=program,
                 os_release='NAME=VelmoOS\nVELMOOS_VERSION=2\n' if how == 'on VelmoOS' else None)
    if on:
        desktop.wait_notice(offer_text('1.2-1'))
        assert tools.checks()[0] == ['check-update', 'velmo-messenger']
    else:
        chat = chat_notice(app, desktop)
        time.sleep(QUIET_SPELL)  # several ticks of an update channel
        desktop.click_notice(chat['id'])
        time.sleep(QUIET_SPELL)
        assert tools.checks() == []
        assert tools.upgrades() == []
        assert not any(b.startswith('Nouvelle version') for b in bodies(desktop))


UPDATE_LOG = {'QT_LOGGING_RULES': 'velmo.update.debug=true'}
METADATA_ERROR = "Error: Failed to download metadata for repo 'velmo': Cannot download repomd.xml"


@pytest.mark.parametrize('env, logged', [(UPDATE_LOG, True), ({}, False)],
                         ids=['with the update log turned on', 'by default'])
def test_a_failed_check_tells_why_in_the_log_only_when_asked(installed, desktop, tools, env, logged):
    tools.fail_checks(METADATA_ERROR)
    app = installed(env=env)
    wait_for(lambda: len(tools.checks()) >= 2, 30, what='two checks')
    if logged:
        wait_for(lambda: METADATA_ERROR in app.stderr(), 10, what="dnf's error in the log")
        line = next(l for l in app.stderr().splitlines() if METADATA_ERROR in l)
        assert 'velmo.update' in line and 'exit status 1' in line
    else:
        time.sleep(QUIET_SPELL)
        assert METADATA_ERROR not in app.stderr()
        assert 'velmo.update' not in app.stderr()
    # Silent for the user either way.
    assert not any(b.startswith('Nouvelle version') for b in bodies(desktop))


def test_a_failed_upgrade_tells_its_status_in_the_log(installed, desktop, tools):
    tools.offer('1.2-1.fc40')
    tools.upgrade_status(3)
    app = installed(env=UPDATE_LOG)
    desktop.click_notice(desktop.wait_notice(offer_text('1.2-1.fc40'))['id'])
    desktop.wait_notice(FAILED)
    wait_for(lambda: 'pkexec dnf upgrade failed' in app.stderr(), 10, what='the failed upgrade in the log')
    line = next(l for l in app.stderr().splitlines() if 'pkexec dnf upgrade failed' in l)
    assert 'exit status 3' in line
