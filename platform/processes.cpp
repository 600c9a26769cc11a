/*
 * Splits /proc cmdline bytes into arguments, decoding each with the local 8-bit encoding.
 */
#include "platform/processes.h"

namespace velmo {

QStringList arguments_from_cmdline(QByteArray bytes)
{
    QStringList arguments;
    // Only one trailing NUL is dropped: "a\0\0" gives "a" and an empty argument.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return arguments;
    const QList<QByteArray> parts = bytes.split('\0');
    for (const QByteArray &part : parts)
        arguments << QString::fromLocal8Bit(part);
    return arguments;
}

} // namespace velmo
