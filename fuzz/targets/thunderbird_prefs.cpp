// The account lines appended to Thunderbird's prefs.js, for an address and a name the
// page chose and a prefs.js that Thunderbird (or its user) wrote.
// Property: the address and name are either refused, or every line written reads
// back, through a reader as strict as Thunderbird's own, as exactly one preference,
// with the address and the name exactly as given and the new account at the end of
// the account list; never a key twice, never a NUL.
// Input: address, NUL, name, NUL, prefs.js. The address and the name are read as
// UTF-8 that may encode lone surrogates (a page's strings may hold them); a byte that
// is not UTF-8 becomes a lone low surrogate.

#include "fuzzcheck.h"

#include "foundation/textdecoding.h"
#include "integrations/thunderbird.h"
#include "integrations/thunderbirdprefs.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

namespace {

QString loose_utf8(const QByteArray &bytes)
{
    QString out;
    for (int i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes.at(i));
        int extra = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
        uint cp = extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        if (lead < 0x80) {
            out += QChar(lead);
            ++i;
            continue;
        }
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= bytes.size() || (uchar(bytes.at(i + k)) & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (uchar(bytes.at(i + k)) & 0x3F);
        }
        const uint minimum = extra == 2 ? 0x800 : extra == 3 ? 0x10000 : 0x80;
        if (!ok || cp < minimum || cp > 0x10FFFF) {
            out += QChar(0xDC00 | lead);
            ++i;
            continue;
        }
        if (cp > 0xFFFF) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(ushort(cp));
        }
        i += extra + 1;
    }
    return out;
}

// Thunderbird's preference-file grammar, for lines: user_pref("key", value); where
// value is a string, an integer, true or false. Strings hold no raw control
// character; escapes are \" \' \\ \n \r \t \xHH \uHHHH.
class StrictLine
{
public:
    explicit StrictLine(const QString &line) : _s(line) {}

    bool read(QString *key, QVariant *value)
    {
        if (!literal("user_pref"))
            return false;
        blanks();
        if (!literal("("))
            return false;
        blanks();
        if (!string(key))
            return false;
        blanks();
        if (!literal(","))
            return false;
        blanks();
        QString text;
        if (peek() == QLatin1Char('"')) {
            if (!string(&text))
                return false;
            *value = text;
        } else if (literal("true")) {
            *value = true;
        } else if (literal("false")) {
            *value = false;
        } else {
            const int start = _p;
            if (peek() == QLatin1Char('-'))
                ++_p;
            const int digits = _p;
            while (peek().isDigit() && peek().unicode() < 128)
                ++_p;
            if (_p == digits)
                return false;
            *value = _s.mid(start, _p - start).toLongLong();
        }
        blanks();
        if (!literal(")"))
            return false;
        blanks();
        if (!literal(";"))
            return false;
        return _p == _s.size();
    }

private:
    QChar peek() const { return _p < _s.size() ? _s.at(_p) : QChar(); }
    void blanks()
    {
        while (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t'))
            ++_p;
    }
    bool literal(const char *word)
    {
        const QString w = QLatin1String(word);
        if (_s.mid(_p, w.size()) != w)
            return false;
        _p += w.size();
        return true;
    }
    bool hex(int count, uint *value)
    {
        *value = 0;
        for (int k = 0; k < count; ++k) {
            const int digit = QStringLiteral("0123456789abcdef").indexOf(peek().toLower());
            if (_p >= _s.size() || digit < 0)
                return false;
            *value = *value * 16 + uint(digit);
            ++_p;
        }
        return true;
    }
    bool string(QString *out)
    {
        if (!literal("\""))
            return false;
        out->clear();
        while (_p < _s.size()) {
            const QChar c = _s.at(_p++);
            if (c == QLatin1Char('"'))
                return true;
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return false;
            if (c != QLatin1Char('\\')) {
                *out += c;
                continue;
            }
            const QChar e = peek();
            ++_p;
            uint code = 0;
            switch (e.unicode()) {
            case '"': case '\'': case '\\': *out += e; break;
            case 'n': *out += QLatin1Char('\n'); break;
            case 'r': *out += QLatin1Char('\r'); break;
            case 't': *out += QLatin1Char('\t'); break;
            case 'x':
                if (!hex(2, &code))
                    return false;
                *out += QChar(ushort(code));
                break;
            case 'u':
                if (!hex(4, &code))
                    return false;
                *out += QChar(ushort(code));
                break;
            default:
                return false;
            }
        }
        return false;
    }

    const QString _s;
    int _p = 0;
};

QString only_key_ending(const QMap<QString, QVariant> &prefs, const QString &prefix, const QString &suffix)
{
    QString found;
    for (auto it = prefs.cbegin(); it != prefs.cend(); ++it) {
        if (it.key().startsWith(prefix) && it.key().endsWith(suffix)) {
            FUZZ_CHECK(found.isEmpty());
            found = it.key();
        }
    }
    FUZZ_CHECK(!found.isEmpty());
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = split_parts(fuzz_bytes(data, size), 2);
    const QString email = loose_utf8(parts.at(0));
    const QString name = loose_utf8(parts.at(1));
    QString prefs_text;
    // The program leaves a prefs.js that does not decode alone.
    if (!velmo::decode_prefs_text(parts.at(2), &prefs_text))
        return 0;
    if (!velmo::account_fields_allowed(email, name)) {
        // Refusals stay narrow: an address with an @ and two texts of printable
        // characters are always taken; line breaks count as printable, as the file
        // carries them escaped.
        bool printable = true;
        for (const QChar c : email + name)
            printable = printable
                    && (c.category() != QChar::Other_Control || c == QLatin1Char('\n') || c == QLatin1Char('\r'));
        FUZZ_CHECK(!email.contains(QLatin1Char('@')) || !printable || !email.isValidUtf16()
                   || !name.isValidUtf16());
        return 0;
    }
    FUZZ_CHECK(email.contains(QLatin1Char('@')));

    const QStringList lines = velmo::account_pref_lines(prefs_text, email, name);
    const bool has_default = prefs_text.contains(QLatin1String("mail.accountmanager.defaultaccount"));
    FUZZ_CHECK(lines.size() == (has_default ? 21 : 22));

    // What goes into the file, read back as Thunderbird reads it: UTF-8, line by line.
    const QByteArray written = (QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    FUZZ_CHECK(!written.contains('\0'));
    QString text;
    FUZZ_CHECK(velmo::decode_utf8_strict(written, &text));
    const QStringList read_lines = text.split(QLatin1Char('\n'));
    FUZZ_CHECK(read_lines.size() == lines.size() + 2);
    FUZZ_CHECK(read_lines.first().isEmpty() && read_lines.last().isEmpty());
    QMap<QString, QVariant> prefs;
    for (int i = 1; i + 1 < read_lines.size(); ++i) {
        QString key;
        QVariant value;
        FUZZ_CHECK(StrictLine(read_lines.at(i)).read(&key, &value));
        FUZZ_CHECK(!prefs.contains(key));
        prefs.insert(key, value);
    }

    const int at = email.indexOf(QLatin1Char('@'));
    const QString shown = name.isEmpty() ? email.left(at) : name;
    const QString identity = only_key_ending(prefs, QStringLiteral("mail.identity.id"), QStringLiteral(".useremail"));
    FUZZ_CHECK(prefs.value(identity).toString() == email);
    const QString identity_base = identity.chopped(int(qstrlen(".useremail")));
    FUZZ_CHECK(prefs.value(identity_base + QStringLiteral(".fullName")).toString() == shown);
    const QString server = only_key_ending(prefs, QStringLiteral("mail.server.server"), QStringLiteral(".userName"));
    const QString server_base = server.chopped(int(qstrlen(".userName")));
    FUZZ_CHECK(prefs.value(server).toString() == email);
    FUZZ_CHECK(prefs.value(server_base + QStringLiteral(".name")).toString() == email);
    FUZZ_CHECK(prefs.value(server_base + QStringLiteral(".hostname")).toString()
               == QStringLiteral("mail.") + email.mid(at + 1));
    const QString smtp = only_key_ending(prefs, QStringLiteral("mail.smtpserver.smtp"), QStringLiteral(".username"));
    FUZZ_CHECK(prefs.value(smtp).toString() == email);

    const QStringList accounts = prefs.value(QStringLiteral("mail.accountmanager.accounts")).toString()
                                         .split(QLatin1Char(','));
    FUZZ_CHECK(prefs.contains(QStringLiteral("mail.account.") + accounts.last() + QStringLiteral(".server")));
    const QStringList smtps = prefs.value(QStringLiteral("mail.smtpservers")).toString().split(QLatin1Char(','));
    FUZZ_CHECK(QStringLiteral("mail.smtpserver.") + smtps.last() + QStringLiteral(".username") == smtp);
    return 0;
}
