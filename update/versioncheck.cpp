/*
 * Compares dotted version strings and applies the version file's rule. version_tuple turns each
 * dot-separated piece into a number through read_field, and version_is_newer compares the two
 * lists. read_version_offer checks, in order: the byte-order mark, strict UTF-8, one JSON object,
 * two non-empty strings, a newer version and a web address.
 */
#include "update/versioncheck.h"

#include "foundation/textdecoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace velmo {

namespace {

// A sign with no digits, or any other character, gives 0: "+" → 0, "3a" → 0, " -7 " → -7.
qint64 read_field(const QString &piece)
{
    const QString field = piece.trimmed();
    int pos = 0;
    bool negative = false;
    if (pos < field.size() && (field.at(pos) == QLatin1Char('+') || field.at(pos) == QLatin1Char('-'))) {
        negative = field.at(pos) == QLatin1Char('-');
        ++pos;
    }
    if (pos == field.size())
        return 0;
    const qint64 limit = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    bool saturated = false;
    for (; pos < field.size(); ++pos) {
        const QChar c = field.at(pos);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        const int digit = c.unicode() - '0';
        // This test holds exactly when value*10+digit would pass the limit, so no overflow ever
        // happens. After saturating, the loop still checks each character, so
        // "99999999999999999999x" gives 0.
        if (!saturated && value > (limit - digit) / 10)
            saturated = true;
        if (!saturated)
            value = value * 10 + digit;
    }
    if (saturated)
        return negative ? std::numeric_limits<qint64>::min() : limit;
    return negative ? -value : value;
}

bool is_web_address(const QString &text)
{
    const QUrl url(text);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

QVector<qint64> version_tuple(const QString &text)
{
    QVector<qint64> fields;
    for (const QString &piece : text.split(QLatin1Char('.')))
        fields.append(read_field(piece));
    return fields;
}

bool version_is_newer(const QVector<qint64> &candidate, const QVector<qint64> &running)
{
    // The comparison asks whether running sorts before candidate. For example, "1.2" → [1,2]
    // against "1.2.0" → [1,2,0] makes 1.2.0 the newer one.
    return std::lexicographical_compare(running.cbegin(), running.cend(),
                                        candidate.cbegin(), candidate.cend());
}

bool read_version_offer(const QByteArray &body, const QString &running, VersionOffer *offer)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return false;
    QString text;
    if (!decode_utf8_strict(body, &text))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue url = object.value(QLatin1String("url"));
    if (!version.isString() || !url.isString())
        return false;
    const QString version_text = version.toString();
    const QString url_text = url.toString();
    if (version_text.isEmpty() || url_text.isEmpty())
        return false;
    if (!version_is_newer(version_tuple(version_text), version_tuple(running)))
        return false;
    if (!is_web_address(url_text))
        return false;
    // Both fields are written only here, so a false return leaves *offer as the caller had it.
    offer->version = version_text;
    offer->url = url_text;
    return true;
}

} // namespace velmo
