#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace velmo {

struct HttpResult {
    bool ok = false;
    int status = 0;
    QByteArray body;
    QString error;
};

// Blocking GET for worker threads (never the main thread). Carries `user_agent` as User-Agent,
// 8 s time-out on connecting and on each wait for data, redirects followed but never from https
// down to http, certificate verified against the system's authorities, http and https only,
// a non-2xx final status is a failure, a body larger than max_bytes is a failure.
// Ends promptly (well under a second) once the calling QThread's interruption is requested.
HttpResult http_get(const QUrl &url, const QString &user_agent, qint64 max_bytes, int timeout_ms = 8000);

} // namespace velmo
