/*
 * Gives a web view the program's own right-click menu. The constructor switches the view to a
 * custom menu policy, so each right click reaches _show, which reads the engine's data through
 * _target into a ContextTarget. context_entries turns that target into groups of entries with
 * separators between them. _show builds a QMenu from those entries: edit actions go to the page,
 * suggestions replace the misspelt word, and links go to open_in_browser. At debug level it logs
 * what was shown.
 */
#include "shell/contextmenu.h"

#include "shell/logging.h"
#include "shell/originpolicy.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QWebEngineView>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QWebEngineContextMenuRequest>
#else
#include <QWebEngineContextMenuData>
#endif

namespace velmo {

namespace {

// The enabled argument defaults to true for entries whose use does not depend on the engine's edit
// flags, such as copying a selection, link or image.
ContextEntry _entry(const QString &text, QWebEnginePage::WebAction action, bool enabled = true)
{
    ContextEntry entry;
    entry.kind = ContextEntry::Action;
    entry.text = text;
    entry.action = action;
    entry.enabled = enabled;
    return entry;
}

// A default ContextEntry is a Separator, so one is appended between groups. Empty groups are
// skipped, and nothing is added before the first group, so the menu never starts with a separator
// or shows two in a row. For example, spelling followed by undo gives [suggestions…, separator,
// Undo, Redo].
void _add_group(QList<ContextEntry> *entries, const QList<ContextEntry> &group)
{
    if (group.isEmpty())
        return;
    if (!entries->isEmpty())
        entries->append(ContextEntry());
    entries->append(group);
}

} // namespace

QList<ContextEntry> context_entries(const ContextTarget &target)
{
    QList<ContextEntry> entries;
    if (target.editable) {
        if (!target.misspelt_word.isEmpty()) {
            QList<ContextEntry> spelling;
            for (const QString &suggestion : target.suggestions) {
                ContextEntry entry;
                entry.kind = ContextEntry::Suggestion;
                entry.text = suggestion;
                spelling.append(entry);
            }
            // With no suggestions, a disabled entry keeps the spelling group in the menu while
            // offering nothing to trigger.
            if (spelling.isEmpty()) {
                ContextEntry none;
                none.kind = ContextEntry::Suggestion;
                none.text = ContextMenu::tr("Aucune suggestion");
                none.enabled = false;
                spelling.append(none);
            }
            _add_group(&entries, spelling);
        }
        // These entries follow the engine's edit flags and are shown disabled rather than left
        // out.
        _add_group(&entries, {_entry(ContextMenu::tr("Annuler"), QWebEnginePage::Undo, target.can_undo),
                              _entry(ContextMenu::tr("Rétablir"), QWebEnginePage::Redo, target.can_redo)});
        _add_group(&entries, {_entry(ContextMenu::tr("Couper"), QWebEnginePage::Cut, target.can_cut),
                              _entry(ContextMenu::tr("Copier"), QWebEnginePage::Copy, target.can_copy),
                              _entry(ContextMenu::tr("Coller"), QWebEnginePage::Paste, target.can_paste)});
        _add_group(&entries, {_entry(ContextMenu::tr("Tout sélectionner"), QWebEnginePage::SelectAll, target.can_select_all)});
    } else if (!target.selected_text.isEmpty()) {
        _add_group(&entries, {_entry(ContextMenu::tr("Copier"), QWebEnginePage::Copy)});
    }
    if (!target.link.isEmpty()) {
        ContextEntry open;
        open.kind = ContextEntry::OpenLink;
        open.text = ContextMenu::tr("Ouvrir dans le navigateur");
        // A link that may_open_externally refuses keeps a disabled Open entry, but copying its
        // address stays available.
        open.enabled = may_open_externally(target.link);
        _add_group(&entries,
                   {open, _entry(ContextMenu::tr("Copier l'adresse du lien"), QWebEnginePage::CopyLinkToClipboard)});
    }
    if (!target.image.isEmpty()) {
        _add_group(&entries, {_entry(ContextMenu::tr("Copier l'image"), QWebEnginePage::CopyImageToClipboard),
                              _entry(ContextMenu::tr("Copier l'adresse de l'image"), QWebEnginePage::CopyImageUrlToClipboard)});
    }
    return entries;
}

bool open_in_browser(const QUrl &url)
{
    // The check runs again when the link is opened, so no refused URL reaches the desktop however
    // this is called.
    if (!may_open_externally(url))
        return false;
    return QDesktopServices::openUrl(url);
}

ContextMenu::ContextMenu(QWebEngineView *view)
    : QObject(view)
    , _view(view)
{
    // The engine then hands each request over instead of building its own menu.
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_view, &QWidget::customContextMenuRequested, this, &ContextMenu::_show);
}

ContextTarget ContextMenu::_target() const
{
    // A default target has every flag false and every field empty, so it yields no entries and
    // _show shows no menu.
    ContextTarget target;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QWebEngineContextMenuRequest *data = _view->lastContextMenuRequest();
    if (!data)
        return target;
    using Request = QWebEngineContextMenuRequest;
    // Only images fill target.image; a video's or audio's media URL is ignored.
    const bool image = data->mediaType() == Request::MediaTypeImage;
#else
    const QWebEngineContextMenuData &request = _view->page()->contextMenuData();
    if (!request.isValid())
        return target;
    const QWebEngineContextMenuData *data = &request;
    using Request = QWebEngineContextMenuData;
    const bool image = data->mediaType() == Request::MediaTypeImage;
#endif
    target.editable = data->isContentEditable();
    target.selected_text = data->selectedText();
    target.link = data->linkUrl();
    if (image)
        target.image = data->mediaUrl();
    target.misspelt_word = data->misspelledWord();
    target.suggestions = data->spellCheckerSuggestions();
    const auto flags = data->editFlags();
    target.can_undo = flags.testFlag(Request::CanUndo);
    target.can_redo = flags.testFlag(Request::CanRedo);
    target.can_cut = flags.testFlag(Request::CanCut);
    target.can_copy = flags.testFlag(Request::CanCopy);
    target.can_paste = flags.testFlag(Request::CanPaste);
    target.can_select_all = flags.testFlag(Request::CanSelectAll);
    return target;
}

void ContextMenu::_show(const QPoint &position)
{
    const ContextTarget target = _target();
    const QList<ContextEntry> entries = context_entries(target);
    if (entries.isEmpty())
        return;

    // The menu belongs to the view and is deleted when closed, so repeated right clicks do not
    // pile up menus.
    auto *menu = new QMenu(_view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWebEnginePage *page = _view->page();
    for (const ContextEntry &entry : entries) {
        if (entry.kind == ContextEntry::Separator) {
            menu->addSeparator();
            continue;
        }
        QString text = entry.text;
        // A single & would become a shortcut marker; a suggestion "R&D" would read "RD". Doubling
        // shows it literally, while entry.text stays unchanged for the replacement.
        QAction *action = menu->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(entry.enabled);
        switch (entry.kind) {
        case ContextEntry::Action:
            // With the page as context, the connection ends if the page goes away. The action is
            // captured by value.
            connect(action, &QAction::triggered, page, [page, which = entry.action] { page->triggerAction(which); });
            break;
        case ContextEntry::Suggestion:
            connect(action, &QAction::triggered, page,
                    [page, word = entry.text] { page->replaceMisspelledWord(word); });
            break;
        case ContextEntry::OpenLink:
            // The link is captured by value from this click's target.
            connect(action, &QAction::triggered, this, [link = target.link] { open_in_browser(link); });
            break;
        case ContextEntry::Separator:
            break;
        }
    }
    // popup returns at once, and the logging below reads the menu's position afterwards.
    menu->popup(_view->mapToGlobal(position));

    if (lc_contextmenu().isDebugEnabled()) {
        QJsonArray shown;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // actionGeometry is relative to the menu; adding the menu's position gives the centre
            // in screen coordinates.
            const QRect area = menu->actionGeometry(action).translated(menu->pos());
            // The doubled & is undone so that the logged text matches the entry's own text.
            shown.append(QJsonObject{{QStringLiteral("text"), action->text().replace(QStringLiteral("&&"), QStringLiteral("&"))},
                                     {QStringLiteral("enabled"), action->isEnabled()},
                                     {QStringLiteral("x"), area.center().x()},
                                     {QStringLiteral("y"), area.center().y()}});
        }
        qCDebug(lc_contextmenu).noquote()
                << "shown" << QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
    }
}

} // namespace velmo
