/*
 * Reads Thunderbird's profiles.ini and prefs.js as text and builds the preference lines of one new
 * IMAP and SMTP account. default_profile_dir reads profiles.ini through read_prefs_text, picks the
 * value with default_profile_value, joins it with join_profile_path and checks that the directory
 * exists. account_pref_lines numbers the new keys with next_pref_index, extends the file's
 * existing lists read by pref_list and escapes texts with escape_pref_string. append_whole then
 * adds the lines in a single write. Key numbers stay decimal strings throughout, so no integer
 * width limits them.
 */
#include "integrations/thunderbirdprefs.h"

#include "foundation/textdecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmo {

namespace {

// \s and \S in their Unicode sense, as in the other Perl-style engines; digits stay
// ASCII ([0-9] below) because the numbers are read as decimal text.
QRegularExpression pattern(const QString &source,
                           QRegularExpression::PatternOptions extra = QRegularExpression::NoPatternOption)
{
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption | extra);
}

// Decimal digits without leading zeros ("0" for zero).
QString strip_zeros(const QString &digits)
{
    // Stops one short of the end so that an all-zero number keeps one digit: "007" gives "7",
    // "000" gives "0".
    int first = 0;
    while (first < digits.size() - 1 && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

// Meant for numbers already stripped of leading zeros: the shorter one is smaller, and at equal
// length QString order matches numeric order for ASCII digits, so "99" < "100" and "123" < "129".
bool less_than(const QString &a, const QString &b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Carries from the right: "129" gives "130"; "999" turns every digit to '0' and leaves the loop,
// and the leading '1' gives "1000".
QString plus_one(QString digits)
{
    for (int i = digits.size() - 1; i >= 0; --i) {
        if (digits.at(i) != QLatin1Char('9')) {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

// The value goes in as given, so a string value must arrive already escaped and quoted, as
// quoted() and escape_pref_string do for the callers.
QString pref_line(const QString &key, const QString &value)
{
    return QStringLiteral("user_pref(\"") + key + QStringLiteral("\", ") + value + QStringLiteral(");");
}

QString quoted(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

// On a decoding failure `text` is left untouched. "\r\n" is replaced before the lone '\r', so a
// Windows line end becomes one line feed, not two.
bool decode_prefs_text(const QByteArray &bytes, QString *text)
{
    QString decoded;
    if (!decode_locale_strict(bytes, &decoded))
        return false;
    QString normalised = decoded;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    *text = normalised;
    return true;
}

// The error check after readAll keeps a read that failed part-way from being decoded as if it were
// the whole file.
bool read_prefs_text(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    return decode_prefs_text(bytes, text);
}

// MultilineOption lets ^ match at every line start. Default= must be on the line right after the
// [Install...] header. The \S+ value ends at the first white space.
QString default_profile_value(const QString &ini_text)
{
    static const QRegularExpression install = pattern(
            QStringLiteral("^\\[Install[0-9A-Fa-f]+\\]\\s*\\r?\\nDefault=(\\S+)"),
            QRegularExpression::MultilineOption);
    QRegularExpressionMatch match = install.match(ini_text);
    if (match.hasMatch())
        return match.captured(1);
    // The lazy [^\[]* cannot cross a '[', so Path= is taken only from inside the [ProfileN]
    // section it follows.
    static const QRegularExpression profile = pattern(
            QStringLiteral("\\[Profile[0-9]+\\](?:[^\\[]*?)Path=(\\S+)"),
            QRegularExpression::DotMatchesEverythingOption);
    match = profile.match(ini_text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// For example, "/home/u/.thunderbird" and "abc.default" give "/home/u/.thunderbird/abc.default";
// "/data/p" is returned unchanged.
QString join_profile_path(const QString &ini_dir, const QString &value)
{
    if (value.startsWith(QLatin1Char('/')))
        return value;
    if (ini_dir.endsWith(QLatin1Char('/')))
        return ini_dir + value;
    return ini_dir + QLatin1Char('/') + value;
}

QString default_profile_dir(const QString &profiles_ini, QString *error)
{
    // Writes the reason only when a pointer was given, and returns an empty text, so every failure
    // answers empty.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    const QFileInfo ini(profiles_ini);
    if (!ini.isFile())
        return fail(QStringLiteral("no profiles.ini at %1").arg(profiles_ini));
    QString text;
    if (!read_prefs_text(profiles_ini, &text))
        return fail(QStringLiteral("%1 can't be read or doesn't decode").arg(profiles_ini));
    const QString value = default_profile_value(text);
    if (value.isEmpty())
        return fail(QStringLiteral("%1 names no profile").arg(profiles_ini));
    // ini.path() is the directory part of profiles_ini, where a relative value lives.
    const QString dir = join_profile_path(ini.path(), value);
    if (!QFileInfo(dir).isDir())
        return fail(QStringLiteral("the profile directory %1 is missing").arg(dir));
    return dir;
}

QString escape_pref_string(const QString &text)
{
    QString escaped;
    // The input's length is only a lower bound; each escaped character adds one more.
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '"': escaped += QLatin1String("\\\""); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool has_identity(const QString &prefs_text, const QString &email)
{
    // The address is escaped so that its dots and pluses match literally. The closing quote makes
    // it an exact match, not a prefix, under any identity number.
    const QRegularExpression identity = pattern(
            QStringLiteral("mail\\.identity\\.id[0-9]+\\.useremail\",\\s*\"")
            + QRegularExpression::escape(email) + QLatin1Char('"'));
    return identity.match(prefs_text).hasMatch();
}

QString next_pref_index(const QString &prefs_text, const QString &prefix)
{
    // The trailing "\." requires a dot after the digits, so "mail.account.account12.server" counts
    // as 12. Leading zeros are stripped, so "007" and "7" count as one number. For example,
    // account1 and account3 give "4".
    const QRegularExpression family = pattern(QRegularExpression::escape(prefix)
                                              + QStringLiteral("([0-9]+)\\."));
    QString largest;
    QRegularExpressionMatchIterator it = family.globalMatch(prefs_text);
    while (it.hasNext()) {
        const QString number = strip_zeros(it.next().captured(1));
        if (largest.isEmpty() || less_than(largest, number))
            largest = number;
    }
    return largest.isEmpty() ? QStringLiteral("1") : plus_one(largest);
}

QStringList pref_list(const QString &prefs_text, const QString &key)
{
    // Only a value that is a well-formed string of the file's grammar: Thunderbird
    // skips a line that isn't, and its pieces are written back as they stand, so a
    // broken escape copied over would cost the new line too.
    const QRegularExpression list = pattern(
            QRegularExpression::escape(key)
            + QStringLiteral("\",\\s*\"((?:[^\"\\\\\\x00-\\x1f\\x7f]"
                             "|\\\\(?:[\"'\\\\nrt]|x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4}))*)\""));
    // Only the last match is kept, since a later line for the same key replaces an earlier one
    // when Thunderbird reads the file.
    QString last;
    QRegularExpressionMatchIterator it = list.globalMatch(prefs_text);
    while (it.hasNext())
        last = it.next().captured(1);
    QStringList entries;
    // With no match, `last` is empty and split yields one empty piece, which is dropped, so the
    // list is empty. "a,,b" gives "a" and "b".
    for (const QString &piece : last.split(QLatin1Char(','))) {
        if (!piece.isEmpty())
            entries << piece;
    }
    return entries;
}

QStringList account_pref_lines(const QString &prefs_text, const QString &email,
                               const QString &display_name)
{
    // The '@' is guaranteed by account_fields_allowed, which the caller checks first. The split is
    // at the first '@'.
    const int at = email.indexOf(QLatin1Char('@'));
    const QString local = email.left(at);
    const QString domain = escape_pref_string(email.mid(at + 1));
    const QString address = escape_pref_string(email);
    const QString name = escape_pref_string(display_name.isEmpty() ? local : display_name);

    // The four families are numbered independently, each from the highest number the file already
    // uses.
    const QString a = next_pref_index(prefs_text, QStringLiteral("mail.account.account"));
    const QString s = next_pref_index(prefs_text, QStringLiteral("mail.server.server"));
    const QString i = next_pref_index(prefs_text, QStringLiteral("mail.identity.id"));
    const QString t = next_pref_index(prefs_text, QStringLiteral("mail.smtpserver.smtp"));
    const QString account = QStringLiteral("account") + a;
    const QString smtp = QStringLiteral("smtp") + t;
    // Entries come from the file's own text and go back unescaped, as they were.
    const QString smtp_list = (pref_list(prefs_text, QStringLiteral("mail.smtpservers")) << smtp)
                                      .join(QLatin1Char(','));
    const QString account_list =
            (pref_list(prefs_text, QStringLiteral("mail.accountmanager.accounts")) << account)
                    .join(QLatin1Char(','));

    const QString server = QStringLiteral("mail.server.server") + s;
    const QString smtp_key = QStringLiteral("mail.smtpserver.") + smtp;
    const QString identity = QStringLiteral("mail.identity.id") + i;
    // The incoming and the outgoing server share this host name, built from the domain.
    const QString host = quoted(QStringLiteral("mail.") + domain);
    const QString yes = QStringLiteral("true");

    QStringList lines = {
        pref_line(server + QStringLiteral(".hostname"), host),
        pref_line(server + QStringLiteral(".name"), quoted(address)),
        pref_line(server + QStringLiteral(".port"), QStringLiteral("993")),
        pref_line(server + QStringLiteral(".socketType"), QStringLiteral("3")),
        pref_line(server + QStringLiteral(".isSecure"), yes),
        pref_line(server + QStringLiteral(".type"), quoted(QStringLiteral("imap"))),
        pref_line(server + QStringLiteral(".userName"), quoted(address)),
        pref_line(server + QStringLiteral(".login_at_startup"), yes),
        pref_line(server + QStringLiteral(".check_new_mail"), yes),
        pref_line(smtp_key + QStringLiteral(".hostname"), host),
        pref_line(smtp_key + QStringLiteral(".port"), QStringLiteral("465")),
        pref_line(smtp_key + QStringLiteral(".try_ssl"), QStringLiteral("3")),
        pref_line(smtp_key + QStringLiteral(".username"), quoted(address)),
        pref_line(QStringLiteral("mail.smtpservers"), quoted(smtp_list)),
        pref_line(identity + QStringLiteral(".useremail"), quoted(address)),
        pref_line(identity + QStringLiteral(".fullName"), quoted(name)),
        pref_line(identity + QStringLiteral(".smtpServer"), quoted(smtp)),
        pref_line(identity + QStringLiteral(".valid"), yes),
        pref_line(QStringLiteral("mail.account.") + account + QStringLiteral(".identities"),
                  quoted(QStringLiteral("id") + i)),
        pref_line(QStringLiteral("mail.account.") + account + QStringLiteral(".server"),
                  quoted(QStringLiteral("server") + s)),
        pref_line(QStringLiteral("mail.accountmanager.accounts"), quoted(account_list)),
    };
    // A plain substring test over the whole text: any mention of the key counts, and the new
    // account is then not made the default.
    if (!prefs_text.contains(QLatin1String("mail.accountmanager.defaultaccount")))
        lines << pref_line(QStringLiteral("mail.accountmanager.defaultaccount"), quoted(account));
    return lines;
}

bool append_whole(const QString &path, const QByteArray &piece, QString *error)
{
    QFile file(path);
    // Unbuffered: a short write shows in the count returned here, not in a later flush.
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Taken after opening, as the length to cut back to if the write goes wrong.
    const qint64 before = file.size();
    const bool written = file.write(piece) == piece.size();
    // Closed before the error check, so that an error raised while closing also counts as a
    // failure.
    file.close();
    if (written && file.error() == QFileDevice::NoError)
        return true;
    if (error)
        *error = written ? file.errorString() : QStringLiteral("short write: ") + file.errorString();
    QFile::resize(path, before);
    return false;
}

} // namespace velmo
