#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmo {

// Thunderbird's own files as text: which profile profiles.ini names, and the lines of
// prefs.js that make a mail account (user_pref("key", value); one per line).

// The profile value that profiles.ini names (install section first, then the first
// profile section with a Path=), not yet joined; empty when it names none.
QString default_profile_value(const QString &ini_text);

// A relative value lives beside profiles.ini; an absolute one is used unchanged.
QString join_profile_path(const QString &ini_dir, const QString &value);

// The directory of the default profile that the profiles.ini at `profiles_ini`
// names, or an empty text when there is no usable one; `error`, when given, then
// says why.
QString default_profile_dir(const QString &profiles_ini, QString *error = nullptr);

// Whole-file text in the locale encoding with line ends normalised to line feeds;
// false when the file can't be read or its bytes don't decode.
bool read_prefs_text(const QString &path, QString *text);
bool decode_prefs_text(const QByteArray &bytes, QString *text);

// The text as a string literal's content in prefs.js: backslashes, double quotes and
// line ends escaped.
QString escape_pref_string(const QString &text);

// True when the text already holds an identity whose address is exactly `email`.
bool has_identity(const QString &prefs_text, const QString &email);

// The next free number of the family whose keys start with `prefix` (for example
// "mail.account.account"): the largest number found plus one, 1 when there is none.
// Decimal digits in a string, of any length: the file sets no bound, and a number
// that wrapped around would hand the new account the keys of an existing one.
QString next_pref_index(const QString &prefs_text, const QString &prefix);

// The entries of the last well-formed value of list `key` in the text, as written
// there (escapes included), empty pieces dropped.
QStringList pref_list(const QString &prefs_text, const QString &key);

// The preference lines of one new account for a file whose text is `prefs_text`: 21,
// or 22 when the file names no default account yet.
QStringList account_pref_lines(const QString &prefs_text, const QString &email,
                               const QString &display_name);

// Appends `piece` in one write. On a failure part-way the file is cut back to its
// previous length, so Thunderbird never reads half an account and nothing that was
// there changes. `error`, when given, says why it failed.
bool append_whole(const QString &path, const QByteArray &piece, QString *error = nullptr);

} // namespace velmo
