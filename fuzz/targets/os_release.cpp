// /etc/os-release: the marker line tells the program it runs on its own system.
// Property: marked exactly when a line begins with the marker, whatever other lines,
// bytes or encodings surround it.

#include "fuzzcheck.h"

#include "foundation/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz_bytes(data, size);
    const QByteArray marker("VELMOOS_VERSION=");
    const bool marked = velmo::os_release_marks_velmoos(text);
    FUZZ_CHECK(marked == (text.startsWith(marker) || text.contains('\n' + marker)));
    FUZZ_CHECK(velmo::os_release_marks_velmoos("NAME=\"Debian GNU/Linux\"\n" + text) == marked);
    FUZZ_CHECK(velmo::os_release_marks_velmoos(text + "\nVELMOOS_VERSION=\"2\"\n"));
    return 0;
}
