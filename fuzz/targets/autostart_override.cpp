// The per-user autostart override: start at login is off only when the file decodes
// cleanly and holds the line this program writes to turn it off.
// Property: an input without those bytes never turns start at login off; a cleanly
// decoding input with the line appended always does; a file that does not decode
// never does.

#include "fuzzcheck.h"

#include "foundation/textdecoding.h"
#include "platform/autostart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz_bytes(data, size);
    const bool allows = velmo::override_text_allows_autostart(bytes);
    QString text;
    const bool clean = velmo::decode_locale_strict(bytes, &text);
    if (!clean)
        FUZZ_CHECK(allows);
    if (!bytes.contains("Hidden=true"))
        FUZZ_CHECK(allows);
    if (clean) {
        FUZZ_CHECK(allows == !bytes.contains("Hidden=true"));
        FUZZ_CHECK(!velmo::override_text_allows_autostart(bytes + "\n" + velmo::AUTOSTART_OVERRIDE_TEXT));
    }
    return 0;
}
