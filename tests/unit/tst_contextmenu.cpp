/*
 * Checks context_entries, which turns a ContextTarget describing what was right-clicked into an
 * ordered list of ContextEntry items, and open_in_browser. A helper renders each entry as text, so
 * every data row compares the whole menu, with enabled state and separators, in one string list.
 * In every editable row all six edit entries appear, disabled where the engine disallows them,
 * with spelling suggestions placed ahead of them. Selection, link and image groups are divided by
 * separators. A further test checks which web action each entry triggers, and another checks that
 * links with non-web schemes are refused.
 */
#include "shell/contextmenu.h"

#include <QtTest>

using namespace velmo;

// Lets ContextTarget serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(velmo::ContextTarget)

namespace {

// An entry as text: its label, in parentheses when disabled; "|" for a separator.
QStringList _shown(const QList<ContextEntry> &entries)
{
    QStringList shown;
    for (const ContextEntry &entry : entries) {
        // Separators carry no label, so they are shown as "|"; a disabled "Couper" becomes
        // "(Couper)", making enabled state visible in the compared text.
        if (entry.kind == ContextEntry::Separator)
            shown.append(QStringLiteral("|"));
        else
            shown.append(entry.enabled ? entry.text : QLatin1Char('(') + entry.text + QLatin1Char(')'));
    }
    return shown;
}

ContextTarget _field(bool undo, bool redo, bool cut, bool copy, bool paste, bool select_all)
{
    ContextTarget target;
    // Every target built here is editable, so its menu holds the edit group; the flags below only
    // enable or disable entries within it.
    target.editable = true;
    target.can_undo = undo;
    target.can_redo = redo;
    target.can_cut = cut;
    target.can_copy = copy;
    target.can_paste = paste;
    target.can_select_all = select_all;
    return target;
}

} // namespace

class TestContextMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entries_data();
    void entries();
    void entriesTriggerTheEnginesActions();
    void browserLinksOnly();
};

void TestContextMenu::entries_data()
{
    QTest::addColumn<ContextTarget>("target");
    QTest::addColumn<QStringList>("shown");

    // The full edit group with every entry enabled: undo and redo, then cut, copy and paste, then
    // select all, with a separator between each pair of groups.
    const QStringList edit_all{QStringLiteral("Annuler"), QStringLiteral("Rétablir"), QStringLiteral("|"),
                               QStringLiteral("Couper"), QStringLiteral("Copier"), QStringLiteral("Coller"),
                               QStringLiteral("|"), QStringLiteral("Tout sélectionner")};

    // Only pasting is allowed: every edit entry still appears, but all except Coller are disabled.
    QTest::newRow("an empty field: only pasting")
        << _field(false, false, false, false, true, false)
        << QStringList{QStringLiteral("(Annuler)"), QStringLiteral("(Rétablir)"), QStringLiteral("|"),
                       QStringLiteral("(Couper)"), QStringLiteral("(Copier)"), QStringLiteral("Coller"),
                       QStringLiteral("|"), QStringLiteral("(Tout sélectionner)")};
    QTest::newRow("a field with typed text selected: everything the engine allows")
        << _field(true, true, true, true, true, true) << edit_all;

    ContextTarget misspelt = _field(true, false, false, false, true, true);
    misspelt.misspelt_word = QStringLiteral("bonjur");
    misspelt.suggestions = QStringList{QStringLiteral("bonjour"), QStringLiteral("bon jure")};
    // Suggestions come first, then a separator, then the edit group as its flags give it.
    QTest::newRow("a misspelt word: the suggestions first")
        << misspelt
        << QStringList{QStringLiteral("bonjour"), QStringLiteral("bon jure"), QStringLiteral("|"),
                       QStringLiteral("Annuler"), QStringLiteral("(Rétablir)"), QStringLiteral("|"),
                       QStringLiteral("(Couper)"), QStringLiteral("(Copier)"), QStringLiteral("Coller"),
                       QStringLiteral("|"), QStringLiteral("Tout sélectionner")};
    // The word stays misspelt with no suggestions, so one disabled placeholder takes the
    // suggestions' place.
    misspelt.suggestions.clear();
    QTest::newRow("a misspelt word without suggestions says so")
        << misspelt
        << QStringList{QStringLiteral("(Aucune suggestion)"), QStringLiteral("|"),
                       QStringLiteral("Annuler"), QStringLiteral("(Rétablir)"), QStringLiteral("|"),
                       QStringLiteral("(Couper)"), QStringLiteral("(Copier)"), QStringLiteral("Coller"),
                       QStringLiteral("|"), QStringLiteral("Tout sélectionner")};

    ContextTarget selection;
    selection.selected_text = QStringLiteral("Salut");
    // A selection outside an editable field yields only the copy entry, with no edit group.
    QTest::newRow("a selection in the page: copying") << selection << QStringList{QStringLiteral("Copier")};

    ContextTarget link;
    link.link = QUrl(QStringLiteral("https://velmoos.example/"));
    QTest::newRow("a web link: the browser and its address")
        << link << QStringList{QStringLiteral("Ouvrir dans le navigateur"), QStringLiteral("Copier l'adresse du lien")};
    // The address can still be copied, but opening the link in the browser is disabled for this
    // scheme.
    link.link = QUrl(QStringLiteral("javascript:alert(1)"));
    QTest::newRow("a javascript: link is not for the browser")
        << link << QStringList{QStringLiteral("(Ouvrir dans le navigateur)"), QStringLiteral("Copier l'adresse du lien")};
    link.link = QUrl(QStringLiteral("file:///etc/passwd"));
    QTest::newRow("a file: link is not for the browser")
        << link << QStringList{QStringLiteral("(Ouvrir dans le navigateur)"), QStringLiteral("Copier l'adresse du lien")};

    ContextTarget image;
    image.image = QUrl(QStringLiteral("https://velmoos.example/chat.png"));
    QTest::newRow("an image: the image and its address")
        << image << QStringList{QStringLiteral("Copier l'image"), QStringLiteral("Copier l'adresse de l'image")};
    // With selection, link and image all set, their groups appear in that order, separated.
    image.link = QUrl(QStringLiteral("https://velmoos.example/album"));
    image.selected_text = QStringLiteral("légende");
    QTest::newRow("a selected image inside a link: each in its group")
        << image
        << QStringList{QStringLiteral("Copier"), QStringLiteral("|"), QStringLiteral("Ouvrir dans le navigateur"),
                       QStringLiteral("Copier l'adresse du lien"), QStringLiteral("|"), QStringLiteral("Copier l'image"),
                       QStringLiteral("Copier l'adresse de l'image")};

    // A default target, with nothing set, yields no entries, so no menu is shown.
    QTest::newRow("a plain click on the page: no menu") << ContextTarget() << QStringList{};
}

void TestContextMenu::entries()
{
    QFETCH(ContextTarget, target);
    QFETCH(QStringList, shown);
    QCOMPARE(_shown(context_entries(target)), shown);
}

void TestContextMenu::entriesTriggerTheEnginesActions()
{
    ContextTarget target = _field(true, true, true, true, true, true);
    target.link = QUrl(QStringLiteral("https://velmoos.example/"));
    target.image = QUrl(QStringLiteral("https://velmoos.example/chat.png"));
    QList<QWebEnginePage::WebAction> actions;
    for (const ContextEntry &entry : context_entries(target)) {
        // The browser entry is absent from the expected list, so it is not of the Action kind;
        // separators are skipped as well.
        if (entry.kind == ContextEntry::Action)
            actions.append(entry.action);
    }
    // The actions follow the menu's order: edit group, then the link's address, then the image and
    // its address.
    QCOMPARE(actions, (QList<QWebEnginePage::WebAction>{
                          QWebEnginePage::Undo, QWebEnginePage::Redo, QWebEnginePage::Cut, QWebEnginePage::Copy,
                          QWebEnginePage::Paste, QWebEnginePage::SelectAll, QWebEnginePage::CopyLinkToClipboard,
                          QWebEnginePage::CopyImageToClipboard, QWebEnginePage::CopyImageUrlToClipboard}));
}

void TestContextMenu::browserLinksOnly()
{
    // Refused before the desktop is asked: nothing here may start a program.
    QVERIFY(!open_in_browser(QUrl(QStringLiteral("javascript:alert(1)"))));
    // A file: path to a program and a custom scheme are refused too, returning false just as
    // javascript: does.
    QVERIFY(!open_in_browser(QUrl(QStringLiteral("file:///usr/bin/xterm"))));
    QVERIFY(!open_in_browser(QUrl(QStringLiteral("steam://run/730"))));
}

QTEST_GUILESS_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
