// gdbus's printed answer to AccountsService's FindUserByName: the object path of the
// user, which later goes back to gdbus as an argument.
// Property: the path taken is exactly the first non-empty quoted value after
// "objectpath " in output that is valid UTF-8, with no quote in it; nothing else.

#include "fuzzcheck.h"

#include "foundation/textdecoding.h"
#include "integrations/avatarsync.h"

namespace {

QString expected_path(const QByteArray &output)
{
    QString text;
    if (!velmo::decode_utf8_strict(output, &text))
        return {};
    const QString opening = QStringLiteral("objectpath '");
    for (int at = text.indexOf(opening); at >= 0; at = text.indexOf(opening, at + 1)) {
        const int start = at + opening.size();
        const int close = text.indexOf(QLatin1Char('\''), start);
        if (close > start)
            return text.mid(start, close - start);
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = fuzz_bytes(data, size);
    const QString path = velmo::object_path_from_gdbus(output);
    FUZZ_CHECK(path == expected_path(output));
    FUZZ_CHECK(!path.contains(QLatin1Char('\'')));
    if (!path.isEmpty())
        FUZZ_CHECK(output.contains("objectpath '" + path.toUtf8() + "'"));
    return 0;
}
