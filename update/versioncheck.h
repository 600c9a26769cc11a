#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace velmo {

// The real file is a few dozen bytes; anything past this is not ours.
constexpr qint64 VERSION_FILE_MAX_BYTES = 1024 * 1024;

// One integer per dotted field: blanks around a field and one sign are allowed,
// anything else unreadable counts 0. Fields beyond 64 bits saturate, which keeps
// them ordered against every smaller value.
QVector<qint64> version_tuple(const QString &text);

// Field by field from the left; on an equal start the longer list is greater.
bool version_is_newer(const QVector<qint64> &candidate, const QVector<qint64> &running);

struct VersionOffer {
    QString version;
    QString url;
};

// The rule of the version-description file: strict UTF-8 without a byte-order
// mark, one JSON object whose "version" and "url" are non-empty strings, a
// version newer than `running`, and an http or https address (the address goes
// to the desktop's handler, so a file: or custom-scheme link must not get there).
// True when the body offers an update; *offer then holds both texts unchanged.
bool read_version_offer(const QByteArray &body, const QString &running, VersionOffer *offer);


} // namespace velmo
