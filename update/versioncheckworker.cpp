#include "update/versioncheckworker.h"

#include "foundation/settings.h"
#include "platform/httpget.h"
#include "update/versioncheck.h"

#include <QUrl>

namespace velmo {

VersionCheckWorker::VersionCheckWorker(QObject *parent)
    : QThread(parent)
{
}

void VersionCheckWorker::run()
{
    const HttpResult reply = http_get(QUrl(VERSION_CHECK_URL()), http_user_agent(), VERSION_FILE_MAX_BYTES);
    if (!reply.ok || isInterruptionRequested())
        return;
    VersionOffer offer;
    if (read_version_offer(reply.body, QLatin1String(VERSION), &offer))
        Q_EMIT updateAvailable(offer.version, offer.url);
}

} // namespace velmo
