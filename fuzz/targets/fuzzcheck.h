#pragma once

// What every target shares: the input as Qt bytes, and a property check that aborts,
// so that libFuzzer keeps the input that broke it and prints the property.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__,      \
                         __LINE__);                                                          \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

inline QByteArray fuzz_bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// The blanks PCRE2's \s stands for without Unicode properties: ASCII only.
inline bool is_ascii_blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\v') || c == QLatin1Char('\f') || c == QLatin1Char('\r');
}

// Splits the input at its first `count` NUL bytes into count + 1 parts (missing parts
// are empty): the targets whose reader takes several texts read them this way.
inline QList<QByteArray> split_parts(const QByteArray &input, int count)
{
    QList<QByteArray> parts;
    int from = 0;
    for (int i = 0; i < count; ++i) {
        const int end = input.indexOf('\0', from);
        if (end < 0) {
            parts << input.mid(from);
            from = input.size() + 1;
            continue;
        }
        parts << input.mid(from, end - from);
        from = end + 1;
    }
    parts << (from <= input.size() ? input.mid(from) : QByteArray());
    return parts;
}
