#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;
class QWebEngineProfile;

namespace velmo {

// What the page's requests ask for: French first, whatever the system's language.
constexpr char ACCEPT_LANGUAGE[] = "fr-FR,fr,en-US,en";

// Qt's catalogues of its own texts (standard buttons, message boxes, file dialogs,
// the context menus of Qt's widgets); the web engine's when the system has one.
QStringList qt_french_catalogues();

// Qt's French from the system's translation folder, whatever the system's language,
// for `app`'s lifetime. The catalogues loaded, by name; none when the system lacks
// them, and the program then shows Qt's English texts.
QStringList install_qt_french(QCoreApplication *app);

// The page's side of French: Accept-Language, and the spell checker on the French
// dictionary when the engine has one (`with_spelling`); without it, no spell-checking
// and no complaint.
void make_profile_french(QWebEngineProfile *profile, bool with_spelling);

} // namespace velmo
