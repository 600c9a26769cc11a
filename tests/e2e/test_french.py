"""French as a user meets it: the page's language whatever the system's, the
program's own context menu on each kind of target, and French spell-checking."""

import contextlib
import json
import os
import subprocess
import time

import pytest

from harness import App, stop_process, wait_for

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get('VELMO_BUILD_DIR', '')
DICTIONARY = os.path.join(BUILD_DIR, 'qtwebengine_dictionaries', 'fr.bdic')

EDIT = ['Annuler', 'Rétablir', 'Couper', 'Copier', 'Coller', 'Tout sélectionner']
# The engine's own browser menu, in English and in French: never in ours.
BROWSER_ENTRIES = {'Back', 'Forward', 'Reload', 'Save page', 'View page source', 'Inspect',
                   'Paste and match style', 'Précédent', 'Suivant', 'Actualiser', 'Recharger',
                   'Enregistrer la page', 'Afficher la source de la page', 'Inspecter'}


@pytest.fixture
def french_page(launch, http):
    """starts the program on the test page with its context menus logged."""
    with open(os.path.join(SOURCE_DIR, 'resources', 'icon.png'), 'rb') as f:
        http.routes['/image.png'] = (200, {'Content-Type': 'image/png'}, f.read())

    def start(env=None):
        app = launch(page='/french.html', env={**App.CONTEXT_MENU_LOG, **(env or {})})
        app.wait_window_state('normal')
        app.connect_page(http.url('/french.html'))
        # Before the page commits, DevTools may still show the empty first document.
        wait_for(lambda: app.eval("document.readyState === 'complete' && !!document.getElementById('image') "
                                  "&& document.getElementById('image').complete"),
                 what='the test page')
        return app
    return start


def shown(menu):
    """A menu as texts, in parentheses where disabled."""
    return [e['text'] if e['enabled'] else f"({e['text']})" for e in menu]


# -- the page's language --------------------------------------------------------------

@pytest.mark.parametrize('lang', ['en_US.UTF-8', 'C'])
def test_the_page_sees_french_whatever_the_systems_language(french_page, http, lang):
    app = french_page(env={'LANG': lang, 'LANGUAGE': 'en_US:en', 'LC_ALL': None, 'LC_MESSAGES': None})
    assert app.eval('navigator.language').startswith('fr')
    assert app.eval("document.getElementById('required').validationMessage") == 'Veuillez renseigner ce champ.'
    languages = {r['headers'].get('Accept-Language') for r in http.requests if r['path'] == '/french.html'}
    assert len(languages) == 1
    first = languages.pop().split(',')[0].split(';')[0].strip()
    assert first.split('-')[0] == 'fr', first


# -- the context menu -----------------------------------------------------------------

def select_all_of(app, selector):
    app.eval(f"(() => {{ const node = document.querySelector({json.dumps(selector)}); "
             "const range = document.createRange(); range.selectNodeContents(node); "
             "const selection = getSelection(); selection.removeAllRanges(); selection.addRange(range); "
             "return true; })()")


# (what is clicked, how the page is prepared, the menu's entries: disabled in parentheses)
TARGETS = [
    ('an empty field', '#field', None,
     ['(Annuler)', '(Rétablir)', '(Couper)', '(Copier)', 'Coller', '(Tout sélectionner)']),
    ('a field with its text selected', '#field',
     "(() => { const f = document.getElementById('field'); f.value = 'Bonjour tout le monde'; "
     "f.focus(); f.select(); return true; })()",
     ['(Annuler)', '(Rétablir)', 'Couper', 'Copier', 'Coller', 'Tout sélectionner']),
    ('a selection in the page', '#text', 'select', ['Copier']),
    ('a web link', '#web', None, ['Ouvrir dans le navigateur', "Copier l'adresse du lien"]),
    ('an image', '#image', None, ["Copier l'image", "Copier l'adresse de l'image"]),
]


@pytest.mark.parametrize('selector, prepare, expected', [t[1:] for t in TARGETS], ids=[t[0] for t in TARGETS])
def test_the_menu_offers_what_applies_to_the_target(french_page, selector, prepare, expected):
    app = french_page()
    if prepare == 'select':
        select_all_of(app, selector)
    elif prepare:
        app.eval(prepare)
    menu = app.open_context_menu(selector)
    assert shown(menu) == expected
    assert not BROWSER_ENTRIES & {e['text'] for e in menu}
    app.close_menu()


def test_no_menu_opens_on_a_plain_part_of_the_page(french_page):
    app = french_page()
    clicks = "window.contextMenuEvents.plain || 0"
    # Again if the first click after the page loaded landed nowhere, until the page had it.
    for _ in range(4):
        app.click_at(app.screen_point('#plain'), button=3)
        with contextlib.suppress(AssertionError):
            wait_for(lambda: app.eval(clicks) > 0, 5, what='the right click in the page')
            break
    else:
        raise AssertionError('the page never had the right click')
    # The program hears of a right click after the page: the next menu logged is the
    # link's, and the plain click opened none before it.
    app.open_context_menu('#web')
    link = ['Ouvrir dans le navigateur', "Copier l'adresse du lien"]
    menus = [shown(m) for m in app.context_menus()]
    assert menus and all(m == link for m in menus), menus  # the link's, once more if its click was repeated
    app.close_menu()


def test_paste_inserts_the_clipboards_text(french_page, display):
    text = 'Salut, on lance une partie ?'
    owner = subprocess.Popen(['xclip', '-quiet', '-selection', 'clipboard', '-i'], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, DISPLAY=display.name))
    try:
        owner.stdin.write(text.encode())
        owner.stdin.close()
        app = french_page()
        app.eval("document.getElementById('second').value = 'Message : '; true")
        # The caret goes where the user clicks: after the text already there.
        app.click_at(app.screen_point('#second', dx=280, dy=22))
        menu = app.open_context_menu('#second', dx=280, dy=22)
        app.choose(menu, 'Coller')
        wait_for(lambda: app.eval("document.getElementById('second').value") == 'Message : ' + text,
                 what='the clipboard pasted into the field')
    finally:
        stop_process(owner)


def test_open_in_the_browser_hands_web_links_over_once(french_page, fakebin, http):
    environment = fakebin.add_environment_recorder(
        'xdg-open', ['QTWEBENGINE_DICTIONARIES_PATH', 'QTWEBENGINE_CHROMIUM_FLAGS'])
    app = french_page()
    for selector in ('#script', '#file'):
        menu = app.open_context_menu(selector)
        # Shown, but not for these: the desktop would start a program for them.
        assert shown(menu)[0] == '(Ouvrir dans le navigateur)'
        app.choose(menu, 'Ouvrir dans le navigateur')
        app.close_menu()
    menu = app.open_context_menu('#web')
    app.choose(menu, 'Ouvrir dans le navigateur')
    wait_for(lambda: fakebin.calls('xdg-open'), what='the browser to be started')
    # Nothing of the engine's own set-up reaches the browser.
    wait_for(lambda: environment(), what='the browser to record its environment')
    assert environment() == [{'QTWEBENGINE_DICTIONARIES_PATH': None, 'QTWEBENGINE_CHROMIUM_FLAGS': '--no-sandbox'}]
    # Only the web link, once; the page itself stays where it was.
    assert fakebin.calls('xdg-open') == [['https://velmoos.example/salon']]
    assert app.eval('location.href') == http.url('/french.html')


# -- spell-checking ---------------------------------------------------------------------

needs_dictionary = pytest.mark.skipif(not os.path.isfile(DICTIONARY),
                                      reason='built without the French dictionary (hunspell-fr)')


def menu_on_first_word(app, selector):
    return app.open_context_menu(selector, dx=20, dy=20)


@needs_dictionary
def test_a_misspelt_word_gets_french_suggestions_and_one_replaces_it(french_page):
    app = french_page()
    app.type_into('#field', 'bonjur ')
    suggestions = app.spelling_suggestions('#field')
    assert 'bonjour' in suggestions
    menu = menu_on_first_word(app, '#field')
    assert [e['text'] for e in menu][len(suggestions):] == EDIT
    app.close_menu()

    menu = menu_on_first_word(app, '#field')
    app.choose(menu, 'bonjour')
    wait_for(lambda: app.eval("document.getElementById('field').value") == 'bonjour ',
             what='the suggestion to replace the word')

    # A correct French word, once the checker has marked the misspelt one after it: no suggestions.
    app.type_into('#second', 'bonjour bonjur ')
    second_word = 6 + app.eval("(() => { const c = document.createElement('canvas').getContext('2d'); "
                               "c.font = getComputedStyle(document.getElementById('second')).font; "
                               "return c.measureText('bonjour ').width; })()")
    assert 'bonjour' in app.spelling_suggestions('#second', dx=second_word + 15)
    assert [e['text'] for e in menu_on_first_word(app, '#second')] == EDIT
    app.close_menu()


def test_without_a_dictionary_the_program_runs_without_spell_checking(french_page, home):
    # The user's own dictionaries folder, without French: the engine reads that one.
    empty = os.path.join(home, 'dictionaries')
    os.makedirs(empty)
    app = french_page(env={'QTWEBENGINE_DICTIONARIES_PATH': empty})
    app.type_into('#field', 'bonjur ')
    # Asked again and again for longer than a checker takes to mark it (see above).
    deadline = time.monotonic() + 6
    while time.monotonic() < deadline:
        assert [e['text'] for e in menu_on_first_word(app, '#field')] == EDIT
        app.close_menu()
        time.sleep(0.5)
    assert 'dictionary' not in app.stderr().lower()
