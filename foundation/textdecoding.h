#pragma once

#include <QByteArray>
#include <QString>

namespace velmo {

// Strict decoding of other programs' files and output. Qt's decoders replace what
// they can't read with U+FFFD, whose own encoding never matches the bytes it
// replaced: a faithful round trip is what proves the text clean. Values taken from
// a half-decoded text can't be trusted, so callers treat false as a failed read.
bool decode_locale_strict(const QByteArray &bytes, QString *text);
bool decode_utf8_strict(const QByteArray &bytes, QString *text);

} // namespace velmo
