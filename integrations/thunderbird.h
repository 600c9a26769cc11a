#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmo {

// Mailbox set-up in Flatpak Thunderbird: the account's preference lines are appended
// to the default profile's prefs.js, which Thunderbird reads at its next start. The
// mailbox password never goes there; the page hands it over separately, through the
// clipboard.

constexpr char THUNDERBIRD_FLATPAK_ID[] = "org.mozilla.thunderbird";
constexpr char MAILBOX_PASSWORD_NOTICE[] =
        "Mot de passe boîte mail copié — Thunderbird va s'ouvrir, colle-le (Ctrl+V).";
constexpr int MAILBOX_PASSWORD_NOTICE_MS = 8000;

// ~/.var/app/org.mozilla.thunderbird/.thunderbird/profiles.ini. The first call fixes
// the value for the life of the process; main() makes that call at start-up.
QString THUNDERBIRD_PROFILES_INI();

// "created", "already", "running" or "skipped". Runs on the main thread: the longest
// wait is pgrep's 3-second time-out.
QString configure_thunderbird_account(const QString &email, const QString &display_name);

// Whether configure_thunderbird_account takes this address and name at all: an
// address with an @, and neither text holding a character that prefs.js can't carry.
bool account_fields_allowed(const QString &email, const QString &display_name);

// The default profile's directory, or an empty string when there is no usable one.
QString _thunderbird_profile_dir();
QString _thunderbird_profile_dir_at(const QString &profiles_ini);

// The profile value that profiles.ini names (install section first, then the first
// profile section with a Path=), not yet joined; empty when it names none.
QString _profile_value(const QString &ini_text);
// A relative value lives beside profiles.ini; an absolute one is used unchanged.
QString _join_profile_path(const QString &ini_dir, const QString &value);

bool _thunderbird_running();
void _launch_thunderbird();

QString _js_escape(const QString &text);

// Whole-file text in the locale encoding with line ends normalised to line feeds;
// false when the file can't be read or its bytes don't decode.
bool _read_text_file(const QString &path, QString *text);
bool _decode_text(const QByteArray &bytes, QString *text);

// True when the text already holds an identity whose address is exactly `email`.
bool _has_identity(const QString &prefs_text, const QString &email);

// The next free number of the family whose keys start with `prefix` (for example
// "mail.account.account"): the largest number found plus one, 1 when there is none.
// Decimal digits in a string, of any length: the file sets no bound, and a number
// that wrapped around would hand the new account the keys of an existing one.
QString _next_index(const QString &prefs_text, const QString &prefix);

// The entries of the last well-formed value of list `key` in the text, as written
// there (escapes included), empty pieces dropped.
QStringList _pref_list(const QString &prefs_text, const QString &key);

// The preference lines of one new account for a file whose text is `prefs_text`: 21,
// or 22 when the file names no default account yet.
QStringList _account_lines(const QString &prefs_text, const QString &email,
                           const QString &display_name);

// Appends `piece` in one write. On a failure part-way the file is cut back to its
// previous length, so Thunderbird never reads half an account and nothing that was
// there changes.
bool _append_whole(const QString &path, const QByteArray &piece);

} // namespace velmo
