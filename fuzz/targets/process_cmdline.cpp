// A process's command line (/proc/<pid>/cmdline), which any program of the user can
// choose, and the Steam AppID read from the arguments of Steam's game launcher.
// Property: one argument per NUL-separated piece (a final NUL ends the last one),
// none holding a NUL, the bytes back exactly when they are valid UTF-8; the AppID is
// exactly the ASCII digits after the first "AppId=" followed by a digit in the
// arguments joined with blanks, all of them.

#include "fuzzcheck.h"

#include "foundation/textdecoding.h"
#include "integrations/steam.h"
#include "platform/processes.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz_bytes(data, size);
    const QStringList arguments = velmo::arguments_from_cmdline(bytes);

    QByteArray body = bytes;
    if (body.endsWith('\0'))
        body.chop(1);
    FUZZ_CHECK(arguments.size() == (body.isEmpty() ? 0 : body.count('\0') + 1));
    for (const QString &argument : arguments)
        FUZZ_CHECK(!argument.contains(QChar(0)));
    QString text;
    if (velmo::decode_utf8_strict(body, &text))
        FUZZ_CHECK(arguments.join(QChar(0)) == text);

    const QString joined = arguments.join(QLatin1Char(' '));
    QString expected;
    bool found = false;
    const QString key = QStringLiteral("AppId=");
    for (int at = joined.indexOf(key); at >= 0 && !found; at = joined.indexOf(key, at + 1)) {
        int end = at + key.size();
        while (end < joined.size() && joined.at(end) >= QLatin1Char('0') && joined.at(end) <= QLatin1Char('9'))
            ++end;
        if (end > at + key.size()) {
            expected = joined.mid(at + key.size(), end - at - key.size());
            found = true;
        }
    }
    const std::optional<QString> appid = velmo::appid_in_arguments(arguments);
    FUZZ_CHECK(appid.has_value() == found);
    if (appid)
        FUZZ_CHECK(*appid == expected);
    return 0;
}
