"""The packages: the portable .deb and the distribution's RPM, made by CPack from the
build tree under test and checked as a packager and a user meet them. The .deb is
installed with dpkg into a throwaway root, its program run as /usr/bin/velmo-messenger
in a private mount namespace, then removed and purged; nothing on this machine
changes."""

import filecmp
import glob
import os
import re
import struct
import subprocess
import tempfile
import zlib

import pytest

from harness import App

BUILD_DIR = os.environ.get('VELMO_BUILD_DIR', '')
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PROGRAM = '/usr/bin/velmo-messenger'
ICON = '/usr/share/icons/hicolor/256x256/apps/velmo-messenger.png'
DESKTOP_ENTRY = '/usr/share/applications/velmo-messenger.desktop'
AUTOSTART_ENTRY = '/etc/xdg/autostart/velmo-messenger.desktop'
METAINFO = '/usr/share/metainfo/example.velmoos.Messenger.metainfo.xml'
DICTIONARY = '/usr/share/velmo-messenger/qtwebengine_dictionaries/fr.bdic'
BUILT_DICTIONARY = os.path.join(BUILD_DIR, 'qtwebengine_dictionaries', 'fr.bdic')
FILES = {PROGRAM, ICON, DESKTOP_ENTRY, AUTOSTART_ENTRY, METAINFO}
# A build machine without hunspell-fr makes packages without spell-checking.
if os.path.isfile(BUILT_DICTIONARY):
    FILES.add(DICTIONARY)

# Where each packaged file comes from in the source tree (or the build tree).
SOURCES = {
    ICON: os.path.join(SOURCE_DIR, 'resources', 'icon.png'),
    DESKTOP_ENTRY: os.path.join(SOURCE_DIR, 'packaging', 'velmo-messenger.desktop'),
    AUTOSTART_ENTRY: os.path.join(SOURCE_DIR, 'packaging', 'autostart', 'velmo-messenger.desktop'),
    METAINFO: os.path.join(BUILD_DIR, 'packaging', os.path.basename(METAINFO)),
}
if DICTIONARY in FILES:
    SOURCES[DICTIONARY] = BUILT_DICTIONARY


def built_with_qt6():
    with open(os.path.join(BUILD_DIR, 'CMakeCache.txt')) as f:
        return re.search(r'^USE_QT6:BOOL=(ON|TRUE|1)$', f.read(), re.M | re.I) is not None


# The distributions' Qt WebEngine packages for the Qt of the build under test.
if BUILD_DIR and built_with_qt6():
    DEB_DEPENDS = {'libqt6webenginecore6', 'libqt6webenginewidgets6', 'libqt6webchannel6', 'qt6-qpa-plugins',
                   'qt6-translations-l10n', 'hicolor-icon-theme'}
    RPM_REQUIRES = {'qt6-qtwebengine', 'qt6-qtwebchannel', 'qt6-qtbase-gui', 'qt6-qttranslations',
                    'hicolor-icon-theme'}
else:
    # Qt 5's WebEngine widgets library brings its core library along.
    DEB_DEPENDS = {'libqt5webenginewidgets5', 'libqt5webchannel5', 'qttranslations5-l10n', 'hicolor-icon-theme'}
    RPM_REQUIRES = {'qt5-qtwebengine', 'qt5-qtwebchannel', 'qt5-qtbase-gui', 'qt5-qttranslations',
                    'hicolor-icon-theme'}


def assert_shipped_as_validated(root):
    # The validators run on the sources (ctest: packaging.*); the package ships
    # exactly those bytes.
    for path, source in SOURCES.items():
        assert filecmp.cmp(root + path, source, shallow=False), path


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, timeout=600, **kwargs).stdout


@pytest.fixture(scope='module')
def packages():
    assert os.path.isfile(os.path.join(BUILD_DIR, 'CPackConfig.cmake')), 'VELMO_BUILD_DIR must name the build tree'
    with tempfile.TemporaryDirectory(prefix='velmo-packages-') as out:
        for generator in ('DEB', 'RPM'):
            run(['cpack', '--config', os.path.join(BUILD_DIR, 'CPackConfig.cmake'), '-G', generator, '-B', out])
        debs = glob.glob(os.path.join(out, '*.deb'))
        rpms = glob.glob(os.path.join(out, '*.rpm'))
        assert len(debs) == 1 and len(rpms) == 1, os.listdir(out)
        yield {'deb': debs[0], 'rpm': rpms[0]}


@pytest.fixture
def throwaway_root():
    with tempfile.TemporaryDirectory(prefix='velmo-root-') as root:
        yield root


def tree(root, skip=()):
    """Every path under root, relative and with a leading slash, except under skip."""
    paths = set()
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = '/' + os.path.relpath(os.path.join(base, name), root)
            if not any(path == s or path.startswith(s + '/') for s in skip):
                paths.add(path)
    return paths


def installed_version(package):
    result = subprocess.run(['dpkg-query', '-W', '-f=${Status} ${Version}', package],
                            capture_output=True, text=True)
    if result.returncode != 0 or not result.stdout.startswith('install ok installed '):
        return None
    return result.stdout.split(' ')[-1]


def dependency_met(clause):
    """One Depends clause ("a (>= 1) | b") against this machine's installed packages."""
    for alternative in clause.split('|'):
        m = re.fullmatch(r'\s*([a-z0-9][a-z0-9+.-]*)(?::\w+)?\s*(?:\((<<|<=|=|>=|>>)\s*([^)\s]+)\))?\s*', alternative)
        assert m, f'unreadable dependency {alternative!r}'
        name, op, version = m.groups()
        have = installed_version(name)
        if have is None:
            continue
        if op is None or subprocess.run(['dpkg', '--compare-versions', have,
                                         {'<<': 'lt', '<=': 'le', '=': 'eq', '>=': 'ge', '>>': 'gt'}[op],
                                         version]).returncode == 0:
            return True
    return False


def png_argb(path):
    """The pixels of an 8-bit RGBA PNG as 0xAARRGGBB integers, row by row."""
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, color, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert (depth, color, interlace) == (8, 6, 0)
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    previous = bytearray(stride)
    pixels = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + predictor) & 0xFF
        for x in range(0, stride, 4):
            r, g, b, a = line[x:x + 4]
            pixels.append(a << 24 | r << 16 | g << 8 | b)
        previous = line
    return width, height, pixels


def same_pixel(a, b):
    """Equal up to the rounding of Qt's premultiplied alpha for translucent pixels."""
    alpha = a >> 24
    if alpha != b >> 24:
        return False
    if alpha == 0:
        return True
    tolerance = 0 if alpha == 255 else 255 // alpha + 1
    return all(abs((a >> s & 0xFF) - (b >> s & 0xFF)) <= tolerance for s in (0, 8, 16))


def window_icons(app):
    """The window's _NET_WM_ICON, as {(width, height): pixels}."""
    out = app.display.x(['xprop', '-id', app.window_id(), '-len', '100000000', '-notype',
                         '-f', '_NET_WM_ICON', '32c', '=$0+', '_NET_WM_ICON']).stdout
    values = [int(v) for v in re.findall(r'\d+', out.split('=', 1)[1])] if '=' in out else []
    icons = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def test_the_deb_names_its_files_and_dependencies(packages):
    fields = run(['dpkg-deb', '-f', packages['deb'], 'Package', 'Version', 'Architecture', 'Depends'])
    info = dict(line.split(': ', 1) for line in fields.splitlines())
    assert info['Package'] == 'velmo-messenger'
    assert info['Version'] == '1.1-1'
    assert info['Architecture'] == run(['dpkg', '--print-architecture']).strip()
    depends = [clause.strip() for clause in info['Depends'].split(',')]
    names = {re.split(r'[\s(|]', clause)[0] for clause in depends}
    assert DEB_DEPENDS <= names
    # This machine runs the program, so every dependency must be met here.
    assert [clause for clause in depends if not dependency_met(clause)] == []

    listing = run(['dpkg-deb', '-c', packages['deb']])
    files = {line.split()[-1].lstrip('.') for line in listing.splitlines() if not line.startswith('d')}
    assert files == FILES
    assert run(['dpkg-deb', '-I', packages['deb'], 'conffiles']).split() == [AUTOSTART_ENTRY]


def test_the_deb_installs_runs_from_usr_bin_and_purges_to_nothing(packages, throwaway_root, launch, http):
    root = throwaway_root
    admin = os.path.join(root, 'var', 'lib', 'dpkg')
    for sub in ('info', 'updates', 'triggers'):
        os.makedirs(os.path.join(admin, sub))
    for name in ('status', 'available'):
        open(os.path.join(admin, name), 'w').close()
    before = tree(root, skip=['/var/lib/dpkg'])

    # The throwaway root has none of the libraries; this machine has them (see above).
    run(['dpkg', '--root', root, '--force-depends', '-i', packages['deb']])
    assert run(['dpkg-query', '--admindir', admin, '-W', '-f=${Status}', 'velmo-messenger']) == 'install ok installed'
    assert {p for p in tree(root, skip=['/var/lib/dpkg']) if os.path.isfile(root + p)} == FILES
    assert os.listdir(os.path.join(root, 'usr', 'bin')) == ['velmo-messenger']  # no icon.png beside it
    assert_shipped_as_validated(root)

    # The installed program as /usr/bin/velmo-messenger, with the installed icon at
    # its hicolor path, in a private mount namespace: the package's /usr laid over
    # this machine's.
    assert not os.path.exists('/usr/bin/icon.png') and not os.path.exists(ICON), \
        'this machine must not have the program installed for real'
    app = launch(program=PROGRAM, namespace_setup=[f'mount -t overlay overlay -o lowerdir={root}/usr:/usr /usr'],
                 env=App.CONTEXT_MENU_LOG)
    app.wait_bridge()  # the local page is loaded and has the program's bridge
    assert app.eval('location.href') == http.url('/bridge.html')
    width, height, pixels = png_argb(root + ICON)
    shown = window_icons(app).get((width, height))
    assert shown is not None and len(shown) == len(pixels)
    assert [i for i, (a, b) in enumerate(zip(shown, pixels)) if not same_pixel(a, b)] == []
    # The task bar groups the window with its menu entry by the window's class.
    with open(root + DESKTOP_ENTRY) as f:
        wm_class = re.search(r'^StartupWMClass=(.*)$', f.read(), re.M).group(1)
    assert app.display.x(['xprop', '-id', app.window_id(), 'WM_CLASS']).stdout.strip().endswith(f', "{wm_class}"')
    if DICTIONARY in FILES:
        # The installed dictionary is the one the installed program spell-checks with.
        app.eval("document.body.insertAdjacentHTML('afterbegin', '<textarea id=\"field\" "
                 "style=\"font: 16px sans-serif; padding: 4px; width: 300px; height: 44px\"></textarea>'); true")
        app.type_into('#field', 'bonjur ')
        assert 'bonjour' in app.spelling_suggestions('#field')
    app.menu_click('Quitter')
    assert app.wait_exit() == 0
    assert 'QThread: Destroyed' not in app.stderr()

    run(['dpkg', '--root', root, '-r', 'velmo-messenger'])
    # Removal keeps the administrator's configuration file, as for every package...
    assert {p for p in tree(root, skip=['/var/lib/dpkg']) if os.path.isfile(root + p)} == {AUTOSTART_ENTRY}
    run(['dpkg', '--root', root, '--purge', 'velmo-messenger'])
    # ...and purging leaves the root as it was, with dpkg knowing nothing of the package.
    assert tree(root, skip=['/var/lib/dpkg']) == before
    assert subprocess.run(['dpkg-query', '--admindir', admin, '-W', 'velmo-messenger'],
                          capture_output=True).returncode != 0
    assert [n for n in os.listdir(os.path.join(admin, 'info')) if n.startswith('velmo-messenger')] == []


def test_the_rpm_names_its_files_and_dependencies(packages, throwaway_root):
    rpm = packages['rpm']
    assert run(['rpm', '-qp', '--qf', '%{NAME} %{VERSION} %{RELEASE}', rpm]) == 'velmo-messenger 1.1 1'
    # Its own folders are the package's too.
    own_folders = {os.path.dirname(DICTIONARY), os.path.dirname(os.path.dirname(DICTIONARY))} \
        if DICTIONARY in FILES else set()
    assert set(run(['rpm', '-qlp', rpm]).split()) == FILES | own_folders
    assert run(['rpm', '-qcp', rpm]).split() == [AUTOSTART_ENTRY]
    requires = set(run(['rpm', '-qRp', rpm]).split('\n'))
    assert RPM_REQUIRES <= requires
    assert run(['rpm', '-qp', '--qf', '%{PREFIXES}', rpm]) == '(none)'  # not relocatable

    # Installed and erased in a throwaway root: only directories that other packages
    # own on a real system stay behind, no file.
    db = ['--root', throwaway_root, '--dbpath', '/var/lib/rpm']
    run(['rpm', *db, '--initdb'])
    run(['rpm', *db, '-i', '--nodeps', rpm])
    assert run(['rpm', *db, '-q', 'velmo-messenger']).startswith('velmo-messenger-1.1-1.')
    assert {p for p in tree(throwaway_root, skip=['/var/lib/rpm']) if os.path.isfile(throwaway_root + p)} == FILES
    assert_shipped_as_validated(throwaway_root)
    run(['rpm', *db, '-e', 'velmo-messenger'])
    assert {p for p in tree(throwaway_root, skip=['/var/lib/rpm']) if not os.path.isdir(throwaway_root + p)} == set()
