#include "platform/trayhostwatcher.h"

#include "platform/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace velmo {

namespace {
const char WATCHER_SERVICE[] = "org.kde.StatusNotifierWatcher";
const char WATCHER_PATH[] = "/StatusNotifierWatcher";
const char HOST_REGISTERED[] = "IsStatusNotifierHostRegistered";
// The watcher's name can come before any host has registered with it (on Plasma the
// watcher lives in kded, the host in the shell); Qt looks at this same property, so a
// name without a host is asked again until the wait ends.
constexpr int HOST_POLL_MS = 500;
} // namespace

TrayHostWatcher::TrayHostWatcher(QObject *parent)
    : QObject(parent)
    , _wait(new QTimer(this))
    , _poll(new QTimer(this))
{
    _wait->setSingleShot(true);
    connect(_wait, &QTimer::timeout, this, [this] {
        qCDebug(lc_tray) << "no StatusNotifierItem host after" << TRAY_HOST_WAIT_MS << "ms";
        _settle(false);
    });
    _wait->start(TRAY_HOST_WAIT_MS);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, this, [this] { _settle(false); });
        return;
    }
    auto *name = new QDBusServiceWatcher(QString::fromLatin1(WATCHER_SERVICE), bus,
                                         QDBusServiceWatcher::WatchForRegistration, this);
    connect(name, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::_ask_host);
    connect(_poll, &QTimer::timeout, this, &TrayHostWatcher::_ask_host);
    _poll->start(HOST_POLL_MS);
    _ask_host();
}

void TrayHostWatcher::_ask_host()
{
    if (_ready)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(WATCHER_SERVICE),
                                                      QString::fromLatin1(WATCHER_PATH),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(WATCHER_SERVICE) << QString::fromLatin1(HOST_REGISTERED);
    auto *call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        const QDBusPendingReply<QDBusVariant> reply = *answer;
        answer->deleteLater();
        // An absent watcher answers with an error: still waiting.
        if (reply.isValid() && reply.value().variant().toBool())
            _settle(true);
    });
}

void TrayHostWatcher::_settle(bool found_host)
{
    if (_ready)
        return;
    _ready = true;
    _found_host = found_host;
    _wait->stop();
    _poll->stop();
    Q_EMIT ready();
}

} // namespace velmo
