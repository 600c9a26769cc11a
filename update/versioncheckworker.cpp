/*
 * Downloads the version file on a worker thread, limited to VERSION_FILE_MAX_BYTES. It emits
 * updateAvailable only when read_version_offer accepts the file against the running VERSION.
 */
#include "update/versioncheckworker.h"

#include "foundation/settings.h"
#include "platform/httpget.h"
#include "update/logging.h"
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
    if (!reply.ok) {
        qCDebug(lc_update).noquote() << "version check failed:" << reply.error;
        return;
    }
    // Checked only after the download returns, so a stop request discards the reply without
    // judging it.
    if (isInterruptionRequested())
        return;
    VersionOffer offer;
    if (read_version_offer(reply.body, QLatin1String(VERSION), &offer))
        Q_EMIT updateAvailable(offer.version, offer.url);
    else
        qCDebug(lc_update) << "the version file offers no newer version:" << reply.body.left(200);
}

} // namespace velmo
