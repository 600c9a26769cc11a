/*
 * Runs http_get against local HTTP and HTTPS servers that answer on the test thread, while each
 * fetch runs on a worker thread so the servers' event loop stays free. TinyServer reads one
 * request per connection, records its path and User-Agent, and answers from a table of Route
 * entries keyed by path, so a test can check both the result and what reached the server. fetch
 * starts the worker, spins a local event loop until the thread finishes, and can ask for
 * interruption on a timer. initTestCase fills the routes and, when openssl can make a self-signed
 * certificate, starts a TLS server with a copy of those routes plus two redirects of its own.
 */
#include "foundation/settings.h"
#include "platform/httpget.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace velmo;

namespace {

// One canned reply. Mode sets how much of it goes out: all of it with a Content-Length; all of it
// without one, so only the closing connection marks the end; nothing at all; or the status line
// and headers followed by silence on a connection left open.
struct Route {
    enum Mode { Answer, AnswerWithoutLength, Silent, HeadersThenSilence };
    int status = 200;
    QByteArray body;
    QByteArray location;
    Mode mode = Answer;
};

// Just enough HTTP/1.1 for one GET per connection, on a plain or a TLS socket.
class TinyServer : public QTcpServer
{
public:
    // Keyed by the exact request-target, query included. A path that is not listed gets a 404 with
    // the body "missing".
    QHash<QByteArray, Route> routes;
    // Filled in arrival order by _serve. Tests clear these lists before a fetch and inspect them
    // afterwards to prove what reached this server.
    QList<QByteArray> paths;
    QList<QByteArray> user_agents;
    // Both stay null on a plain server. A non-null key alone switches base() and
    // incomingConnection to TLS.
    QSslCertificate certificate;
    QSslKey key;

    QString base() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(key.isNull() ? "http" : "https").arg(serverPort());
    }

protected:
    // Both socket kinds are parented to the server. A QSslSocket emits readyRead only for
    // decrypted data, so _serve sees plain text either way, and a failed handshake means _serve is
    // never called.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = nullptr;
        if (key.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto *tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            tls->setLocalCertificate(certificate);
            tls->setPrivateKey(key);
            tls->startServerEncryption();
            socket = tls;
        }
        // The socket is the context object, so the connection goes away with the socket.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _serve(socket); });
    }

private:
    // Accumulates the request across readyRead calls in a dynamic property, since a request may
    // arrive in pieces. Nothing is parsed until the blank line ending the headers has arrived, and
    // the answered flag keeps later data on the same connection from producing a second reply. Any
    // request body is ignored.
    void _serve(QTcpSocket *socket)
    {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        const QList<QByteArray> lines = request.split('\n');
        // For "GET /to-picture HTTP/1.1\r" the second space-separated word is /to-picture.
        // value(1) yields an empty array if the line has no space.
        const QByteArray path = lines.first().split(' ').value(1);
        paths << path;
        // Splitting on \n leaves a trailing \r on each line; trimmed() strips it from the
        // User-Agent value. Header names match case-insensitively, and mid(11) skips the 11
        // characters of "user-agent:".
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("user-agent:"))
                user_agents << line.mid(11).trimmed();

        const Route route = routes.value(path, Route{404, "missing", {}, Route::Answer});
        // Silent reads the request and never writes, so the client waits on a connection that
        // stays open.
        if (route.mode == Route::Silent)
            return;
        // Connection: close, together with the disconnect after the body, lets a reply without
        // Content-Length end when the connection closes.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Whatever\r\nConnection: close\r\n";
        if (!route.location.isEmpty())
            head += "Location: " + route.location + "\r\n";
        if (route.mode == Route::Answer)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        socket->write(head + "\r\n");
        // There is no disconnect here, so the client has the headers and then waits for a body
        // that never comes.
        if (route.mode == Route::HeadersThenSilence)
            return;
        socket->write(route.body);
        // disconnectFromHost waits for pending writes to be sent before it closes the connection.
        socket->disconnectFromHost();
    }
};

// http_get belongs on a worker thread; the servers answer on this one.
HttpResult fetch(const QString &address, qint64 max_bytes, int timeout_ms = 8000, int interrupt_after_ms = -1)
{
    // The worker's lambda writes result. This thread reads it only after the thread has finished
    // or has been waited for below.
    HttpResult result;
    const QUrl url(address);
    // http_get blocks the worker thread only, so this thread's loop keeps serving both servers.
    QScopedPointer<QThread> worker(QThread::create([&] { result = http_get(url, http_user_agent(), max_bytes, timeout_ms); }));
    QEventLoop loop;
    // finished is emitted from the worker thread, but the loop lives here, so the quit arrives
    // queued on this thread.
    QObject::connect(worker.data(), &QThread::finished, &loop, &QEventLoop::quit);
    // A value of -1 means no interruption. Otherwise the request lands that many milliseconds into
    // the fetch, for example 200 ms against a 60000 ms time-out.
    if (interrupt_after_ms >= 0)
        QTimer::singleShot(interrupt_after_ms, &loop, [&] { worker->requestInterruption(); });
    // Far beyond any time-out used here: a fetch that hangs fails the test, not the run.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // Started after finished is connected, so even a fetch that ends at once leaves a queued quit
    // for the loop.
    worker->start();
    loop.exec();
    // Either finished or the 30 s guard ended the loop. In the second case the worker is asked to
    // stop and is joined before its captured result leaves scope, and the error text marks the
    // hang so tests can tell it apart from an ordinary failure.
    if (!worker->isFinished()) {
        worker->requestInterruption();
        worker->wait();
        result.error = QStringLiteral("still running after 30 s");
    }
    return result;
}

} // namespace

class TestHttpGet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void answers_data();
    void answers();
    void identityHeader();
    void stalls_data();
    void stalls();
    void connectionThatNeverOpens();
    void interruptionEndsTheWait();
    void untrustedCertificate();
    void trustedCertificate_data();
    void trustedCertificate();

private:
    // Both servers listen for the whole run. _dir holds the certificate files, and
    // _have_certificate decides whether the TLS tests run or skip.
    TinyServer _plain;
    TinyServer _tls;
    QTemporaryDir _dir;
    bool _have_certificate = false;
};

void TestHttpGet::initTestCase()
{
    // answers uses a 16-byte cap, so /sixteen sits exactly at it and /seventeen is one byte over,
    // once with a Content-Length and once without.
    _plain.routes.insert("/picture", {200, "\x89PNG pic", {}, Route::Answer});
    _plain.routes.insert("/empty", {200, "", {}, Route::Answer});
    _plain.routes.insert("/sixteen", {200, "0123456789abcdef", {}, Route::Answer});
    _plain.routes.insert("/seventeen", {200, "0123456789abcdefg", {}, Route::Answer});
    _plain.routes.insert("/seventeen-unannounced", {200, "0123456789abcdefg", {}, Route::AnswerWithoutLength});
    _plain.routes.insert("/broken", {500, "oops", {}, Route::Answer});
    // A relative Location resolves against the same server. /to-file points at another scheme, and
    // /nowhere is a redirect status with no Location at all.
    _plain.routes.insert("/to-picture", {302, "", "/picture", Route::Answer});
    _plain.routes.insert("/to-missing", {302, "", "/missing", Route::Answer});
    _plain.routes.insert("/to-file", {302, "", "file:///etc/hostname", Route::Answer});
    _plain.routes.insert("/nowhere", {301, "moved", {}, Route::Answer});
    // These two routes serve the stall and interruption tests.
    _plain.routes.insert("/silent", {200, "", {}, Route::Silent});
    _plain.routes.insert("/half", {200, "never sent", {}, Route::HeadersThenSilence});
    // Loopback only, on a port the system picks.
    QVERIFY(_plain.listen(QHostAddress::LocalHost));

    // A certificate no authority signed, made fresh for this run.
    const QString cert = _dir.filePath(QStringLiteral("cert.pem"));
    const QString key = _dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    // A missing openssl, a crash or a non-zero exit all make the TLS tests skip rather than fail.
    _have_certificate = openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
            && openssl.exitCode() == 0;
    if (_have_certificate) {
        QFile cert_file(cert), key_file(key);
        QVERIFY(cert_file.open(QIODevice::ReadOnly) && key_file.open(QIODevice::ReadOnly));
        _tls.certificate = QSslCertificate(cert_file.readAll());
        _tls.key = QSslKey(key_file.readAll(), QSsl::Rsa);
        // Copied before the TLS-only redirects are added, so the plain server has no /to-plain or
        // /to-self.
        _tls.routes = _plain.routes;
        // An absolute http address: following it would send the request to _plain unencrypted.
        _tls.routes.insert("/to-plain", {302, "", (_plain.base() + "/picture").toUtf8(), Route::Answer});
        _tls.routes.insert("/to-self", {302, "", "/picture", Route::Answer});
        QVERIFY(_tls.listen(QHostAddress::LocalHost));
    }
}

void TestHttpGet::answers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QString base = _plain.base();
    const QByteArray picture = "\x89PNG pic";
    // A status of 0 marks cases where no request may go out: another scheme, no host, or an empty
    // address. A status of -1 skips the status check.
    QTest::newRow("a picture answered with 200") << base + "/picture" << true << 200 << picture;
    QTest::newRow("an empty body") << base + "/empty" << true << 200 << QByteArray();
    QTest::newRow("a body exactly at the cap") << base + "/sixteen" << true << 200 << QByteArray("0123456789abcdef");
    QTest::newRow("a body one byte over the cap") << base + "/seventeen" << false << 200 << QByteArray();
    QTest::newRow("an unannounced body over the cap") << base + "/seventeen-unannounced" << false << 200 << QByteArray();
    QTest::newRow("not found") << base + "/missing" << false << 404 << QByteArray();
    QTest::newRow("a server error") << base + "/broken" << false << 500 << QByteArray();
    QTest::newRow("a redirect to the picture") << base + "/to-picture" << true << 200 << picture;
    QTest::newRow("a redirect to a missing address") << base + "/to-missing" << false << 404 << QByteArray();
    QTest::newRow("a redirect to a local file") << base + "/to-file" << false << -1 << QByteArray();
    QTest::newRow("a redirect status without a target") << base + "/nowhere" << false << 301 << QByteArray();
    QTest::newRow("a local file address") << "file:///etc/hostname" << false << 0 << QByteArray();
    QTest::newRow("an ftp address") << "ftp://127.0.0.1/picture" << false << 0 << QByteArray();
    QTest::newRow("an address without a host") << "http:///picture" << false << 0 << QByteArray();
    QTest::newRow("an empty address") << "" << false << 0 << QByteArray();
}

void TestHttpGet::answers()
{
    QFETCH(QString, address);
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const HttpResult result = fetch(address, 16);
    QCOMPARE(result.ok, ok);
    // The test requires ok and an empty error to agree: a failure carries a message, and a success
    // has none.
    QCOMPARE(result.error.isEmpty(), ok);
    if (status >= 0) // a refused redirect may or may not report the redirect's status
        QCOMPARE(result.status, status);
    QCOMPARE(result.body, body);
}

void TestHttpGet::identityHeader()
{
    _plain.user_agents.clear();
    QVERIFY(fetch(_plain.base() + "/picture", 1024).ok);
    // Exactly one request arrives, and it carries this exact value, which must also be what
    // http_user_agent returns.
    QCOMPARE(_plain.user_agents, QList<QByteArray>{"VelmoMessenger/1.1"});
    QCOMPARE(_plain.user_agents.first(), http_user_agent().toUtf8());
}

void TestHttpGet::stalls_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("a server that never answers") << "/silent";
    QTest::newRow("a server that stops after the headers") << "/half";
}

void TestHttpGet::stalls()
{
    QFETCH(QString, path);
    // The 300 ms time-out is far below the 30 s guard, so the fetch's own timer must end the
    // stall; the error check below tells that apart from the guard firing.
    const HttpResult result = fetch(_plain.base() + path, 1024, 300);
    QVERIFY(!result.ok);
    QVERIFY(result.error != QLatin1String("still running after 30 s"));
    QVERIFY(result.body.isEmpty());
}

void TestHttpGet::connectionThatNeverOpens()
{
#ifdef Q_OS_UNIX
    // A listening socket whose accept queue is full: Linux drops further SYNs, so a
    // connection attempt hangs in its handshake, like a host that has gone away.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets bind pick a free port; getsockname then reads back the port actually bound.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    // With a backlog of 0 and the filler connection already queued, the queue is full, and the
    // listener never calls accept.
    QCOMPARE(::listen(listener, 0), 0);
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    QCOMPARE(::connect(filler, reinterpret_cast<sockaddr *>(&address), length), 0);

    const HttpResult result = fetch(QStringLiteral("http://127.0.0.1:%1/picture").arg(ntohs(address.sin_port)), 1024, 300);
    ::close(filler);
    ::close(listener);
    QVERIFY(!result.ok);
    // Status 0 means no response ever came.
    QCOMPARE(result.status, 0);
    QVERIFY(result.error != QLatin1String("still running after 30 s"));
#else
    QSKIP("needs a POSIX socket with a full accept queue");
#endif
}

void TestHttpGet::interruptionEndsTheWait()
{
    // The time-out is far away: only the interruption can end this fetch in time.
    const HttpResult result = fetch(_plain.base() + "/silent", 1024, 60000, 200);
    QVERIFY(!result.ok);
    // The exact error the fetch must report when the interruption arrives at 200 ms.
    QCOMPARE(result.error, QStringLiteral("interrupted"));
}

void TestHttpGet::untrustedCertificate()
{
    if (!_have_certificate)
        QSKIP("openssl is needed to make a certificate");
    _tls.paths.clear();
    const HttpResult result = fetch(_tls.base() + "/picture", 1024);
    QVERIFY(!result.ok);
    QCOMPARE(result.status, 0);
    QVERIFY(result.body.isEmpty());
    // No path recorded means the handshake failed before any request was sent, because _serve only
    // receives data after the handshake.
    QVERIFY(_tls.paths.isEmpty());
}

void TestHttpGet::trustedCertificate_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::newRow("a picture over https") << "/picture" << true;
    QTest::newRow("a redirect that stays on https") << "/to-self" << true;
    QTest::newRow("a redirect down to http") << "/to-plain" << false;
}

void TestHttpGet::trustedCertificate()
{
    if (!_have_certificate)
        QSKIP("openssl is needed to make a certificate");
    QFETCH(QString, path);
    QFETCH(bool, ok);
    // The same certificate, now as if an authority of the system had signed it: this
    // proves the refusal above came from the verification and not from a broken TLS.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(_tls.certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);

    _plain.paths.clear();
    // /to-self is a relative redirect that stays on the TLS server; /to-plain leads to _plain over
    // http.
    const HttpResult result = fetch(_tls.base() + path, 1024);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.body, ok ? QByteArray("\x89PNG pic") : QByteArray());
    // Nothing may travel in the clear, not even the request that a downgrade asks for.
    QVERIFY(_plain.paths.isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
