/*
 * Puts Qt's own texts and the web profile into French whatever the system's language.
 * install_qt_french sets the default locale and loads Qt's catalogues from the system's
 * translation folder. make_profile_french sets the page's Accept-Language and, on request, French
 * spell checking.
 */
#include "foundation/language.h"

#include "foundation/environment.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWebEngineProfile>

namespace velmo {

namespace {
QString _translations_path()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 names this lookup path and Qt 5 names it location; both return the system's translation
    // folder.
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}
} // namespace

QStringList qt_french_catalogues()
{
    return {QStringLiteral("qtbase_fr"), QStringLiteral("qtwebengine_fr")};
}

QStringList install_qt_french(QCoreApplication *app)
{
    // Dates and sizes in Qt's dialogs follow the default locale.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QStringList loaded;
    const QString folder = _translations_path();
    for (const QString &catalogue : qt_french_catalogues()) {
        // Parented to app so that an installed translator lives as long as the application; one
        // that fails to load or install is deleted at once, so the result lists only catalogues
        // really in use.
        auto *translator = new QTranslator(app);
        if (translator->load(catalogue, folder) && QCoreApplication::installTranslator(translator))
            loaded.append(catalogue);
        else
            delete translator;
    }
    return loaded;
}

void make_profile_french(QWebEngineProfile *profile, bool with_spelling)
{
    profile->setHttpAcceptLanguage(QString::fromLatin1(ACCEPT_LANGUAGE));
    if (!with_spelling)
        return;
    profile->setSpellCheckLanguages({QString::fromLatin1(SPELLING_LANGUAGE)});
    profile->setSpellCheckEnabled(true);
}

} // namespace velmo
