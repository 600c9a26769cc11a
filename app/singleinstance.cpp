#include "app/singleinstance.h"

#include "app/logging.h"
#include "foundation/settings.h"
#include "platform/instancechannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

namespace velmo {

namespace {
// A local connection is made or refused at once; waiting longer only helps a server
// whose queue is full.
constexpr int CONNECT_TIMEOUT_MS = 2000;
// The running instance answers from its event loop. Still starting up (the web
// engine can take seconds on a busy machine) or hung, it counts as running all the
// same: a second process on the same profile is what this whole check prevents.
constexpr int ANSWER_TIMEOUT_MS = 5000;
// An instance that hangs up without answering has left its event loop and is saving
// the profile on its way out; the new start waits for it to go, then takes over.
constexpr int CLOSING_RETRY_MS = 100;
constexpr int CLOSING_RETRIES = 150;
// Covers a holder that is itself waiting for an answer or a closing instance.
constexpr int LOCK_TIMEOUT_MS = 30000;
// A connection that says nothing useful is not kept open.
constexpr int REQUEST_TIMEOUT_MS = 3000;
} // namespace

InstanceRequest parse_instance_request(const QByteArray &received, QByteArray *token)
{
    const int end = received.indexOf('\n');
    if (end < 0)
        return received.size() >= MAX_REQUEST_BYTES ? InstanceRequest::Invalid : InstanceRequest::Incomplete;
    if (end >= MAX_REQUEST_BYTES)
        return InstanceRequest::Invalid;
    const QByteArray line = received.left(end + 1);
    if (line == SHOW_REQUEST)
        return InstanceRequest::Show;
    if (line == PING_REQUEST)
        return InstanceRequest::Ping;
    const QByteArray show_with_token = QByteArray(SHOW_REQUEST).chopped(1) + ' ';
    if (line.startsWith(show_with_token)) {
        const QByteArray given = line.mid(show_with_token.size()).chopped(1);
        if (!valid_activation_token(given))
            return InstanceRequest::Invalid;
        if (token)
            *token = given;
        return InstanceRequest::Show;
    }
    return InstanceRequest::Invalid;
}

bool valid_activation_token(const QByteArray &token)
{
    if (token.isEmpty() || token.size() > MAX_ACTIVATION_TOKEN_BYTES)
        return false;
    for (const char c : token) {
        if (c < '!' || c > '~' || c == '"' || c == '\\')
            return false;
    }
    return true;
}

QByteArray activation_token_from_environment()
{
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (!token.isEmpty())
            return valid_activation_token(token) ? token : QByteArray();
    }
    return {};
}

QString instance_key(const QString &data_dir)
{
    const QByteArray digest = QCryptographicHash::hash(data_dir.toUtf8(), QCryptographicHash::Sha256);
    // 16 hex digits keep the socket path well inside the 108 bytes Unix allows.
    return QStringLiteral("velmo-messenger-") + QString::fromLatin1(digest.toHex().left(16));
}

SingleInstance::SingleInstance()
    : SingleInstance(instance_server_name(instance_key(data_dir())),
                     instance_lock_path(instance_key(data_dir())))
{
}

SingleInstance::SingleInstance(const QString &server_name, const QString &lock_path)
    : _server_name(server_name)
    , _lock_path(lock_path)
{
}

// Closing the server removes its socket file, so the next start finds nobody at once.
SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim(bool ask_to_show, const QByteArray &activation_token)
{
    if (_server_name.isEmpty() || _lock_path.isEmpty()) {
        qCWarning(lc_instance, "no private runtime directory; not checking for a running instance");
        return true;
    }

    // Two starts at the same moment (autostart and a click) would otherwise both find
    // nobody and both listen; the lock makes look-and-listen one step. QLockFile sees
    // through a lock left by a process that died.
    QLockFile lock(_lock_path);
    if (!lock.tryLock(LOCK_TIMEOUT_MS))
        qCWarning(lc_instance, "could not take the start-up lock; checking for a running instance without it");

    QByteArray request = ask_to_show ? SHOW_REQUEST : PING_REQUEST;
    if (ask_to_show && valid_activation_token(activation_token))
        request = QByteArray(SHOW_REQUEST).chopped(1) + ' ' + activation_token + '\n';
    for (int attempt = 0; attempt < CLOSING_RETRIES; ++attempt) {
        switch (_ask(request)) {
        case Answer::Handled:
            qCInfo(lc_instance).noquote() << (ask_to_show ? "already running; asked it to show its window" : "already running");
            return false;
        case Answer::Busy:
            qCWarning(lc_instance, "already running, but it did not answer");
            return false;
        case Answer::Absent:
            // A program that fails to listen still runs: the user gets a window,
            // only without protection against a second start.
            _listen();
            return true;
        case Answer::Closing:
            QThread::msleep(CLOSING_RETRY_MS);
            break;
        }
    }
    qCWarning(lc_instance, "a running instance is still closing; try again in a moment");
    return false;
}

bool SingleInstance::is_listening() const
{
    return _server && _server->isListening();
}

SingleInstance::Answer SingleInstance::_ask(const QByteArray &request) const
{
    QLocalSocket socket;
    socket.connectToServer(_server_name);
    if (!socket.waitForConnected(CONNECT_TIMEOUT_MS)) {
        // No socket, or one nobody listens on (left by a crash): nobody is running.
        // A full queue is a running instance too busy to accept.
        return socket.error() == QLocalSocket::SocketTimeoutError ? Answer::Busy : Answer::Absent;
    }
    // Someone else's channel under our name is no instance of ours: say nothing to it
    // and start as if nobody ran.
    if (!server_is_same_user(socket.socketDescriptor())) {
        qCWarning(lc_instance, "the instance channel belongs to another user; starting without it");
        return Answer::Absent;
    }

    socket.write(request);
    QByteArray answer;
    const QDeadlineTimer deadline(ANSWER_TIMEOUT_MS);
    while (!answer.contains('\n') && answer.size() < MAX_REQUEST_BYTES) {
        const bool more = socket.waitForReadyRead(int(deadline.remainingTime()));
        answer += socket.read(MAX_REQUEST_BYTES);
        if (more)
            continue;
        if (answer.contains('\n'))
            break;
        return socket.error() == QLocalSocket::SocketTimeoutError || deadline.hasExpired() ? Answer::Busy
                                                                                           : Answer::Closing;
    }
    return answer.startsWith(REQUEST_ANSWER) ? Answer::Handled : Answer::Busy;
}

bool SingleInstance::_listen()
{
    // Only reached when connecting failed, under the lock: whatever socket file is
    // there belongs to a process that is gone.
    QLocalServer::removeServer(_server_name);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(_server_name)) {
        qCWarning(lc_instance).noquote() << "cannot listen for later starts:" << server->errorString();
        delete server;
        return false;
    }
    _server = server;
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_on_new_connection);
    return true;
}

void SingleInstance::_on_new_connection()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peer_is_same_user(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Bounds what a peer can make us buffer before we judge its request.
        socket->setReadBufferSize(MAX_REQUEST_BYTES);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _serve(socket); });
        QTimer::singleShot(REQUEST_TIMEOUT_MS, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        _serve(socket);
    }
}

void SingleInstance::_serve(QLocalSocket *socket)
{
    QByteArray token;
    const InstanceRequest request = parse_instance_request(socket->peek(MAX_REQUEST_BYTES), &token);
    if (request == InstanceRequest::Incomplete)
        return;
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (request == InstanceRequest::Invalid) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (request == InstanceRequest::Show)
        emit showRequested(token);
    socket->write(REQUEST_ANSWER);
    socket->disconnectFromServer();
}

} // namespace velmo
