/*
 * Decodes bytes as local 8-bit or UTF-8 and accepts the result only when re-encoding it gives back
 * exactly the same bytes.
 */
#include "foundation/textdecoding.h"

namespace velmo {

bool decode_locale_strict(const QByteArray &bytes, QString *text)
{
    const QString decoded = QString::fromLocal8Bit(bytes.constData(), bytes.size());
    // A replaced byte makes the re-encoded bytes differ, so *text is left untouched whenever this
    // returns false.
    if (decoded.toLocal8Bit() != bytes)
        return false;
    *text = decoded;
    return true;
}

bool decode_utf8_strict(const QByteArray &bytes, QString *text)
{
    const QString decoded = QString::fromUtf8(bytes.constData(), bytes.size());
    if (decoded.toUtf8() != bytes)
        return false;
    *text = decoded;
    return true;
}

} // namespace velmo
