#include "platform/httpget.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

namespace velmo {

namespace {

constexpr int INTERRUPTION_POLL_MS = 50;

bool is_web_address(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

HttpResult failure(int status, const QString &error)
{
    HttpResult result;
    result.status = status;
    result.error = error;
    return result;
}

} // namespace

HttpResult http_get(const QUrl &url, const QString &user_agent, qint64 max_bytes, int timeout_ms)
{
    // Qt would also fetch file:, data: and qrc: addresses: a page must not make the
    // program read local files on its behalf.
    if (!is_web_address(url))
        return failure(0, QStringLiteral("not an http or https address"));
    QThread *self = QThread::currentThread();
    if (self->isInterruptionRequested())
        return failure(0, QStringLiteral("interrupted"));

    // A manager of our own, living and dying in this thread: managers are not shared
    // across threads, and one per call keeps no cookies or connections between calls.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, user_agent);
    // Qt 5 follows no redirect unless told; Qt 6 defaults to this same policy.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Restarted by every byte that moves, so it bounds the connection set-up and each
    // wait for data, not the whole transfer.
    request.setTransferTimeout(timeout_ms);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkReply *reply = manager.get(request);
    QByteArray body;
    bool too_large = false;
    bool interrupted = false;
    QEventLoop loop;

    // A hostile or broken server must not make us hold an unbounded body in memory:
    // stop as soon as the announced or received size passes the cap.
    const auto give_up_if_too_large = [&](qint64 received, qint64 announced) {
        if (!too_large && (received > max_bytes || announced > max_bytes)) {
            too_large = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, give_up_if_too_large);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        give_up_if_too_large(body.size(), -1);
    });
    // A redirect response's own body is no part of the answer.
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&] { body.clear(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    QTimer poll;
    poll.setInterval(INTERRUPTION_POLL_MS);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (self->isInterruptionRequested()) {
            interrupted = true;
            reply->abort();
        }
    });
    poll.start();
    if (!reply->isFinished())
        loop.exec();
    poll.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (interrupted)
        return failure(status, QStringLiteral("interrupted"));
    if (too_large)
        return failure(status, QStringLiteral("body larger than %1 bytes").arg(max_bytes));
    if (reply->error() != QNetworkReply::NoError)
        return failure(status, reply->errorString());
    // 1xx and 3xx finals carry no error in Qt: a redirect it refused to follow
    // (https to http, too many hops) ends here.
    if (status < 200 || status > 299)
        return failure(status, QStringLiteral("HTTP status %1").arg(status));
    body += reply->readAll();
    if (body.size() > max_bytes)
        return failure(status, QStringLiteral("body larger than %1 bytes").arg(max_bytes));

    HttpResult result;
    result.ok = true;
    result.status = status;
    result.body = body;
    return result;
}

} // namespace velmo
