// What `dnf check-update velmo-messenger` prints, and its exit code.
// Property: a version is offered only for exit code 100, only from the first line
// that begins with the package's name, and it is exactly that line's second field:
// non-empty, without blanks.
// Input: the first byte is the exit code, the rest dnf's output.

#include "fuzzcheck.h"

#include "foundation/textdecoding.h"
#include "update/dnfupdate.h"

#include <QStringList>

namespace {

QString second_field_of_first_match(const QString &output)
{
    const QString package = QLatin1String(velmo::DNF_PACKAGE);
    int start = 0;
    for (;;) {
        const int end = output.indexOf(QLatin1Char('\n'), start);
        const QString line = output.mid(start, end < 0 ? -1 : end - start);
        if (line.startsWith(package)) {
            QStringList fields;
            QString field;
            for (const QChar c : line) {
                if (c.isSpace()) {
                    if (!field.isEmpty())
                        fields << field;
                    field.clear();
                } else {
                    field += c;
                }
            }
            if (!field.isEmpty())
                fields << field;
            return fields.size() >= 2 ? fields.at(1) : QString();
        }
        if (end < 0)
            return {};
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int exit_code = data[0];
    QString output;
    if (!velmo::decode_locale_strict(fuzz_bytes(data + 1, size - 1), &output))
        return 0;
    const QString version = velmo::dnf_offered_version(exit_code, output);
    const QString offered = velmo::dnf_offered_version(velmo::DNF_UPDATES_AVAILABLE, output);
    FUZZ_CHECK(offered == second_field_of_first_match(output));
    FUZZ_CHECK(version == (exit_code == velmo::DNF_UPDATES_AVAILABLE ? offered : QString()));
    for (const QChar c : offered)
        FUZZ_CHECK(!c.isSpace());
    return 0;
}
