// Steam's appmanifest_<AppID>.acf: the running game's name, shown to the page.
// Property: the name is exactly the first non-empty "name" value of the file, as
// written, never one holding a NUL or a double quote; absent when there is none.

#include "fuzzcheck.h"
#include "steamvalues.h"

#include "integrations/steam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = velmo::decode_dropping_invalid(fuzz_bytes(data, size));
    const std::optional<QString> name = velmo::game_name_in_manifest(text);
    const QStringList names = quoted_values_after(text, QStringLiteral("name"));
    FUZZ_CHECK(name.has_value() == !names.isEmpty());
    if (name) {
        FUZZ_CHECK(*name == names.first());
        FUZZ_CHECK(!name->isEmpty() && !name->contains(QChar(0)) && !name->contains(QLatin1Char('"')));
    }
    return 0;
}
