// The version-description file a server hands out, and the comparison of versions.
// Property: an offer is made only for a file that is strict UTF-8 JSON without a
// byte-order mark, with an http(s) address and a version newer than the running one,
// and the offer holds the file's texts unchanged; "newer" is a strict total order
// (irreflexive, antisymmetric, transitive, and two versions are either ordered or
// read as the same fields) on the first three lines of the input.

#include "fuzzcheck.h"

#include "foundation/textdecoding.h"
#include "update/versioncheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUrl>

using velmo::version_is_newer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz_bytes(data, size);

    for (const char *running : {"1.1", "0", "1.1.0", "99999999999999999999"}) {
        velmo::VersionOffer offer;
        if (!velmo::read_version_offer(body, QLatin1String(running), &offer))
            continue;
        QString text;
        FUZZ_CHECK(!body.startsWith("\xEF\xBB\xBF") && velmo::decode_utf8_strict(body, &text));
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        FUZZ_CHECK(offer.version == object.value(QLatin1String("version")).toString());
        FUZZ_CHECK(offer.url == object.value(QLatin1String("url")).toString());
        FUZZ_CHECK(version_is_newer(velmo::version_tuple(offer.version),
                                    velmo::version_tuple(QLatin1String(running))));
        const QUrl url(offer.url);
        FUZZ_CHECK(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
        FUZZ_CHECK(!url.host().isEmpty());
    }

    QList<QByteArray> lines = body.split('\n');
    while (lines.size() < 3)
        lines << QByteArray();
    QVector<qint64> v[3];
    for (int i = 0; i < 3; ++i) {
        const QString text = QString::fromUtf8(lines.at(i));
        v[i] = velmo::version_tuple(text);
        FUZZ_CHECK(v[i].size() == text.count(QLatin1Char('.')) + 1);
    }
    for (int i = 0; i < 3; ++i) {
        FUZZ_CHECK(!version_is_newer(v[i], v[i]));
        for (int j = 0; j < 3; ++j) {
            const bool ij = version_is_newer(v[i], v[j]);
            const bool ji = version_is_newer(v[j], v[i]);
            FUZZ_CHECK(!(ij && ji));
            FUZZ_CHECK(ij || ji || v[i] == v[j]);
            for (int k = 0; k < 3; ++k) {
                if (ij && version_is_newer(v[j], v[k]))
                    FUZZ_CHECK(version_is_newer(v[i], v[k]));
            }
        }
    }
    return 0;
}
