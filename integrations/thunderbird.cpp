#include "integrations/thunderbird.h"

#include "foundation/environment.h"
#include "integrations/logging.h"
#include "integrations/thunderbirdprefs.h"
#include "platform/childprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velmo {

namespace {

// Every text of the mailbox set-up that the user reads.
class ThunderbirdTexts
{
    Q_DECLARE_TR_FUNCTIONS(ThunderbirdTexts)

public:
    static QString password_copied()
    {
        return tr("Mot de passe boîte mail copié — Thunderbird va s'ouvrir, colle-le (Ctrl+V).");
    }
};

const QString CREATED = QStringLiteral("created");
const QString ALREADY = QStringLiteral("already");
const QString RUNNING = QStringLiteral("running");
const QString SKIPPED = QStringLiteral("skipped");

constexpr int PGREP_TIMEOUT_MS = 3000;

QString _skipped(const QString &why)
{
    qCDebug(lc_thunderbird, "mailbox set-up skipped: %s", qUtf8Printable(why));
    return SKIPPED;
}

bool _thunderbird_running()
{
    ChildOptions options;
    options.timeout_ms = PGREP_TIMEOUT_MS;
    const ChildResult result = run_child(QStringLiteral("pgrep"),
                                         {QStringLiteral("-f"), QStringLiteral("thunderbird")}, options);
    return result.succeeded();
}

// A NUL ends Thunderbird's reading of prefs.js (the account would be half there and
// every later line lost), and no other control character belongs in an address or a
// name; line feeds and carriage returns are written escaped.
bool _has_control_characters(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return true;
    }
    return false;
}

} // namespace

QString mailbox_password_notice()
{
    return ThunderbirdTexts::password_copied();
}

QString THUNDERBIRD_PROFILES_INI()
{
    static const QString path = QDir::homePath() + QStringLiteral("/.var/app/")
            + QLatin1String(THUNDERBIRD_FLATPAK_ID) + QStringLiteral("/.thunderbird/profiles.ini");
    return path;
}

void launch_thunderbird()
{
    start_detached(QStringLiteral("flatpak"),
                   {QStringLiteral("run"), QLatin1String(THUNDERBIRD_FLATPAK_ID)});
}

bool account_fields_allowed(const QString &email, const QString &display_name)
{
    if (email.isEmpty() || !email.contains(QLatin1Char('@')))
        return false;
    // A page's strings may hold a lone surrogate, which UTF-8 can't carry: the file
    // would get a replacement character instead, and the account an address that is
    // not the user's.
    if (!email.isValidUtf16() || !display_name.isValidUtf16())
        return false;
    return !_has_control_characters(email) && !_has_control_characters(display_name);
}

QString configure_thunderbird_account(const QString &email, const QString &display_name)
{
    // The reason names no address or name: the log may end up in a bug report.
    if (!account_fields_allowed(email, display_name))
        return _skipped(QStringLiteral("no @ in the address, or a character prefs.js can't carry"));
    if (!_is_velmoos())
        return _skipped(QStringLiteral("not VelmoOS"));
    QString error;
    const QString profile = default_profile_dir(THUNDERBIRD_PROFILES_INI(), &error);
    if (profile.isEmpty())
        return _skipped(error);
    const QString prefs = profile + QStringLiteral("/prefs.js");
    if (!QFileInfo(prefs).isFile())
        return _skipped(QStringLiteral("no prefs.js in %1").arg(profile));
    // Thunderbird rewrites prefs.js from memory when it quits: lines added under a
    // running one would be lost, so this comes before the file is even read.
    if (_thunderbird_running())
        return RUNNING;
    QString text;
    if (!read_prefs_text(prefs, &text))
        return _skipped(QStringLiteral("%1 can't be read or doesn't decode").arg(prefs));
    if (has_identity(text, email))
        return ALREADY;
    const QStringList lines = account_pref_lines(text, email, display_name);
    const QString piece = QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (!append_whole(prefs, piece.toUtf8(), &error))
        return _skipped(QStringLiteral("appending to %1 failed: %2").arg(prefs, error));
    return CREATED;
}

} // namespace velmo
