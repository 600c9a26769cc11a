// Thunderbird's profiles.ini: which profile directory gets the new account.
// Property: a file that does not decode cleanly names no profile; the value taken is
// a run of non-blank characters that stands in the file right after "Default=" or
// "Path=" and ends where the file or a blank does; joined to the folder of the file
// it is unchanged when absolute and the folder's child otherwise.

#include "fuzzcheck.h"

#include "foundation/textdecoding.h"
#include "integrations/thunderbird.h"
#include "integrations/thunderbirdprefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz_bytes(data, size);
    QString text;
    if (!velmo::decode_prefs_text(bytes, &text)) {
        QString decoded;
        FUZZ_CHECK(!velmo::decode_locale_strict(bytes, &decoded));
        return 0;
    }
    FUZZ_CHECK(!text.contains(QLatin1Char('\r')));
    const QString value = velmo::default_profile_value(text);
    if (value.isEmpty())
        return 0;
    for (const QChar c : value)
        FUZZ_CHECK(!c.isSpace());

    bool stands = false;
    for (const QString key : {QStringLiteral("Default="), QStringLiteral("Path=")}) {
        const QString entry = key + value;
        for (int at = text.indexOf(entry); at >= 0 && !stands; at = text.indexOf(entry, at + 1)) {
            const int end = at + entry.size();
            stands = end == text.size() || text.at(end).isSpace();
        }
    }
    FUZZ_CHECK(stands);

    const QString dir = QStringLiteral("/home/ana/.var/app/org.mozilla.thunderbird/.thunderbird");
    const QString joined = velmo::join_profile_path(dir, value);
    if (value.startsWith(QLatin1Char('/')))
        FUZZ_CHECK(joined == value);
    else
        FUZZ_CHECK(joined == dir + QLatin1Char('/') + value);
    return 0;
}
