#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

class QMenu;
class QWebEngineView;

namespace velmo {

// What was right-clicked, as the engine describes it.
struct ContextTarget {
    bool editable = false;
    QString selected_text;
    QUrl link;
    QUrl image;             // only for an image, not for other media
    QString misspelt_word;  // under the pointer, in an editable field
    QStringList suggestions;
    // What the engine allows in the field.
    bool can_undo = false;
    bool can_redo = false;
    bool can_cut = false;
    bool can_copy = false;
    bool can_paste = false;
    bool can_select_all = false;
};

struct ContextEntry {
    enum Kind { Separator, Action, Suggestion, OpenLink };
    Kind kind = Separator;
    QString text;
    QWebEnginePage::WebAction action = QWebEnginePage::NoWebAction;
    bool enabled = true;
};

// The menu of a chat application, never a browser's: spelling and editing in a field,
// copying a selection, a link or an image. Empty where none applies (no menu then).
QList<ContextEntry> context_entries(const ContextTarget &target);

// A link chosen by the user goes to the desktop's browser under the same scheme rule
// as the page's pop-ups; false when it is not handed over.
bool open_in_browser(const QUrl &url);

// Gives `view` the program's own context menu in place of the engine's, whose entries
// (back, reload, save page, view source, inspect) have no place in a messenger.
// Each shown menu is logged with its entries (texts, enabled states and where they
// are on the screen) at debug level on the category velmo.contextmenu.
class ContextMenu : public QObject
{
    Q_OBJECT

public:
    explicit ContextMenu(QWebEngineView *view);

private:
    void _show(const QPoint &position);
    // The engine's data of the latest right click.
    ContextTarget _target() const;

    QWebEngineView *_view;
};

} // namespace velmo
