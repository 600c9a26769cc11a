#pragma once

// An independent reading of the quoted "key" "value" pairs that Steam's text files
// hold, for comparing with the program's readers: every non-empty value without a
// NUL that follows the key, at least one ASCII blank and a double quote, scanning on
// after each pair taken.

#include "fuzzcheck.h"

#include <QStringList>

inline QStringList quoted_values_after(const QString &text, const QString &key)
{
    QStringList values;
    const QString quoted_key = QLatin1Char('"') + key + QLatin1Char('"');
    int from = 0;
    for (int at = text.indexOf(quoted_key, from); at >= 0; at = text.indexOf(quoted_key, from)) {
        int pos = at + quoted_key.size();
        while (pos < text.size() && is_ascii_blank(text.at(pos)))
            ++pos;
        from = at + 1;
        if (pos == at + quoted_key.size() || pos >= text.size() || text.at(pos) != QLatin1Char('"'))
            continue;
        const int close = text.indexOf(QLatin1Char('"'), pos + 1);
        if (close <= pos + 1)
            continue;
        const QString value = text.mid(pos + 1, close - pos - 1);
        if (value.contains(QChar(0)))
            continue;
        values << value;
        from = close + 1;
    }
    return values;
}
