// Steam's libraryfolders.vdf: the other folders holding games.
// Property: the paths read are exactly the non-empty "path" values of the file, in
// order, backslash pairs halved, never one holding a NUL or a double quote; text
// bytes that don't decode are dropped, never turned into replacement characters.

#include "fuzzcheck.h"
#include "steamvalues.h"

#include "integrations/steam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = velmo::decode_dropping_invalid(fuzz_bytes(data, size));
    FUZZ_CHECK(!text.contains(QChar(QChar::ReplacementCharacter)));
    const QStringList paths = velmo::library_paths_in_vdf(text);

    QStringList expected;
    for (const QString &raw : quoted_values_after(text, QStringLiteral("path")))
        expected << velmo::halve_backslash_pairs(raw);
    FUZZ_CHECK(paths == expected);
    for (const QString &path : paths) {
        FUZZ_CHECK(!path.isEmpty());
        FUZZ_CHECK(!path.contains(QChar(0)) && !path.contains(QLatin1Char('"')));
        FUZZ_CHECK(path.size() <= text.size());
    }
    return 0;
}
