/*
 * Tests of the single-instance guard, which lets one running instance serve later starts over a
 * local socket. init() gives each test a fresh temporary folder for the socket name and the
 * start-up lock file. start_second runs a later start on a worker thread while this thread's event
 * loop serves the running instance. Some tests check request parsing, token extraction, the
 * instance key and reading the activation token from the environment directly. The rest pit a
 * claiming start against real or hand-built servers that answer, stay silent, hang up, or belong
 * to another user.
 */
#include "app/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <unistd.h>

// Qt 5 needs it for the _data() table; Qt 6 registers it on its own.
Q_DECLARE_METATYPE(velmo::InstanceRequest)

using namespace velmo;

namespace {

// The outcome of a later start: runs is what claim() returned, true when the start goes on as the
// instance, and listening is whether it then serves the socket itself.
struct SecondStart {
    bool runs = true;
    bool listening = false;
};

// A later start runs on another thread, as it would in another process: claim()
// blocks until the running instance, served by this thread's event loop, answers.
SecondStart start_second(const QString &name, const QString &lock, bool ask_to_show,
                         const std::function<void()> &meanwhile = {}, const QByteArray &token = {})
{
    // result and done are captured by reference; the function waits for the thread before
    // returning, so both outlive it.
    SecondStart result;
    std::atomic<bool> done{false};
    QScopedPointer<QThread> thread(QThread::create([&] {
        SingleInstance second(name, lock);
        result.runs = second.claim(ask_to_show, token);
        result.listening = second.is_listening();
        done = true;
    }));
    thread->start();
    // meanwhile runs on this thread while the later start is blocked, so a test can change the
    // scene, for example by starting the first instance, before the wait.
    if (meanwhile)
        meanwhile();
    // QTRY_VERIFY_WITH_TIMEOUT spins this thread's event loop so the first instance can answer.
    // The QTest macros return with no value on failure, which a function returning SecondStart
    // cannot do, so the check is wrapped in a void lambda.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 30000); }();
    thread->wait();
    return result;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void request_data();
    void request();
    void key();
    void handOver_data();
    void handOver();
    void requestToken_data();
    void requestToken();
    void tokenHandOver_data();
    void tokenHandOver();
    void tokenFromEnvironment_data();
    void tokenFromEnvironment();
    void startWaitsForOneBetweenLookingAndListening();
    void closingInstanceIsWaitedFor();
    void silentInstanceStillCounts();
    void anotherUsersServerIsNoInstance();
    void noPlaceToListen();
    void connections_data();
    void connections();

private:
    // Reset in init() before every test, so no socket or lock file carries over from an earlier
    // test.
    QScopedPointer<QTemporaryDir> _dir;
    QString _name;
    QString _lock;
};

void TestSingleInstance::init()
{
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
    _name = _dir->filePath(QStringLiteral("instance.sock"));
    _lock = _dir->filePath(QStringLiteral("instance.lock"));
}

void TestSingleInstance::request_data()
{
    // A request is one line ending in a line feed: show or ping in lower case, where show may be
    // followed by one blank and a token. The token must have no blank, quote, control byte or byte
    // past ASCII, and be at most MAX_ACTIVATION_TOKEN_BYTES long. Data without the line end is
    // Incomplete until it reaches MAX_REQUEST_BYTES, which makes it Invalid. Anything after the
    // first line end is ignored.
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<InstanceRequest>("request");
    QTest::newRow("the show request") << QByteArray("show\n") << InstanceRequest::Show;
    QTest::newRow("the ping request") << QByteArray("ping\n") << InstanceRequest::Ping;
    QTest::newRow("half a request so far") << QByteArray("sh") << InstanceRequest::Incomplete;
    QTest::newRow("nothing so far") << QByteArray() << InstanceRequest::Incomplete;
    QTest::newRow("the request without its line end") << QByteArray("show") << InstanceRequest::Incomplete;
    QTest::newRow("an unknown word") << QByteArray("hello\n") << InstanceRequest::Invalid;
    QTest::newRow("the request in capitals") << QByteArray("SHOW\n") << InstanceRequest::Invalid;
    QTest::newRow("a carriage return before the line end") << QByteArray("show\r\n") << InstanceRequest::Invalid;
    QTest::newRow("a blank before the line end") << QByteArray("show \n") << InstanceRequest::Invalid;
    QTest::newRow("an empty line") << QByteArray("\n") << InstanceRequest::Invalid;
    QTest::newRow("a long line with no end in sight") << QByteArray(MAX_REQUEST_BYTES, 'x') << InstanceRequest::Invalid;
    QTest::newRow("a long line ending past the bound") << QByteArray(MAX_REQUEST_BYTES + 4, 'x') + '\n' << InstanceRequest::Invalid;
    QTest::newRow("a show request with its token") << QByteArray("show kwin-1_TIME42\n") << InstanceRequest::Show;
    QTest::newRow("a show request with the longest token") << "show " + QByteArray(MAX_ACTIVATION_TOKEN_BYTES, 't') + '\n' << InstanceRequest::Show;
    QTest::newRow("a token one byte too long") << "show " + QByteArray(MAX_ACTIVATION_TOKEN_BYTES + 1, 't') + '\n' << InstanceRequest::Invalid;
    QTest::newRow("a show request with a token still coming") << "show " + QByteArray(MAX_ACTIVATION_TOKEN_BYTES, 't') << InstanceRequest::Incomplete;
    QTest::newRow("a show request with an empty token") << QByteArray("show \n") << InstanceRequest::Invalid;
    QTest::newRow("a token with a blank inside") << QByteArray("show a b\n") << InstanceRequest::Invalid;
    QTest::newRow("a token with a quote") << QByteArray("show a\"b\n") << InstanceRequest::Invalid;
    QTest::newRow("a token with a control character") << QByteArray("show a\tb\n") << InstanceRequest::Invalid;
    QTest::newRow("a token with a byte past ASCII") << QByteArray("show caf\xc3\xa9\n") << InstanceRequest::Invalid;
    QTest::newRow("a ping with a token") << QByteArray("ping abc\n") << InstanceRequest::Invalid;
    QTest::newRow("bytes after the request are not looked at") << QByteArray("show\nxyz") << InstanceRequest::Show;
}

void TestSingleInstance::request()
{
    QFETCH(QByteArray, received);
    QFETCH(InstanceRequest, request);
    QCOMPARE(parse_instance_request(received), request);
}

void TestSingleInstance::key()
{
    // The key comes from the data folder path: it is stable for one path, differs for another
    // user's path, and takes the form velmo-messenger- followed by 16 lower-case hex digits.
    const QString home_a = QStringLiteral("/home/alice/.local/share/velmo-messenger");
    const QString home_b = QStringLiteral("/home/bob/.local/share/velmo-messenger");
    QCOMPARE(instance_key(home_a), instance_key(home_a));
    QVERIFY(instance_key(home_a) != instance_key(home_b));
    QVERIFY(QRegularExpression(QStringLiteral("^velmo-messenger-[0-9a-f]{16}$")).match(instance_key(home_a)).hasMatch());
}

void TestSingleInstance::handOver_data()
{
    QTest::addColumn<bool>("ask_to_show");
    QTest::addColumn<int>("shows");
    QTest::newRow("a start without --minimized asks for the window") << true << 1;
    QTest::newRow("a start with --minimized asks nothing") << false << 0;
}

void TestSingleInstance::handOver()
{
    QFETCH(bool, ask_to_show);
    QFETCH(int, shows);

    // The first claim finds nobody, so it runs and listens. The spy is attached afterwards, so it
    // counts only requests from the later start.
    SingleInstance first(_name, _lock);
    QVERIFY(first.claim(true));
    QVERIFY(first.is_listening());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    // A later start neither runs nor listens; it asks for the window only when ask_to_show is
    // true, and the first instance keeps listening.
    const SecondStart second = start_second(_name, _lock, ask_to_show);
    QVERIFY(!second.runs);
    QVERIFY(!second.listening);
    QCOMPARE(int(shown.count()), shows);
    QVERIFY(first.is_listening());
}

void TestSingleInstance::requestToken_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("the show request has none") << QByteArray("show\n") << QByteArray();
    QTest::newRow("a Wayland token") << QByteArray("show 8a0c1f52-7d3e-4b6a-9c1d-2e5f7a9b0c3d\n")
                                     << QByteArray("8a0c1f52-7d3e-4b6a-9c1d-2e5f7a9b0c3d");
    QTest::newRow("an X11 startup id") << QByteArray("show launcher/velmo/1234-0-host_TIME98765\n")
                                       << QByteArray("launcher/velmo/1234-0-host_TIME98765");
    QTest::newRow("a refused token gives nothing") << QByteArray("show a b\n") << QByteArray();
}

void TestSingleInstance::requestToken()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, token);
    QByteArray found;
    // The token is returned through the optional out-parameter and stays empty when the request is
    // refused.
    parse_instance_request(received, &found);
    QCOMPARE(found, token);
}

void TestSingleInstance::tokenHandOver_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("handed");
    QTest::newRow("a start with a token hands it over") << QByteArray("kwin-7_TIME1234") << QByteArray("kwin-7_TIME1234");
    QTest::newRow("a start without one asks all the same") << QByteArray() << QByteArray();
    // A token that would break the request line is dropped, but the show request is still sent, so
    // the signal fires once with an empty token.
    QTest::newRow("a malformed token is left out of the request") << QByteArray("a\nshow b") << QByteArray();
    QTest::newRow("an over-long token is left out of the request")
            << QByteArray(MAX_ACTIVATION_TOKEN_BYTES + 1, 't') << QByteArray();
}

void TestSingleInstance::tokenHandOver()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, handed);

    SingleInstance first(_name, _lock);
    QVERIFY(first.claim(true));
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    const SecondStart second = start_second(_name, _lock, true, {}, given);
    QVERIFY(!second.runs);
    QCOMPARE(int(shown.count()), 1);
    // showRequested carries the token as its first argument.
    QCOMPARE(shown.at(0).at(0).toByteArray(), handed);
}

void TestSingleInstance::tokenFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("x11");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("the Wayland token") << QByteArray("kwin-3") << QByteArray() << QByteArray("kwin-3");
    QTest::newRow("the X11 startup id") << QByteArray() << QByteArray("host-1_TIME5") << QByteArray("host-1_TIME5");
    QTest::newRow("both: the Wayland token wins") << QByteArray("kwin-3") << QByteArray("host-1_TIME5")
                                                  << QByteArray("kwin-3");
    // A malformed Wayland token gives no token at all rather than falling back to the X11 id.
    QTest::newRow("a malformed Wayland token gives none") << QByteArray("kwin 3") << QByteArray("host-1_TIME5")
                                                          << QByteArray();
}

void TestSingleInstance::tokenFromEnvironment()
{
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, x11);
    QFETCH(QByteArray, token);
    // Both variables are saved and restored before the comparison, because a failing QCOMPARE
    // returns at once and would leave the process environment changed for later tests.
    const QByteArray saved_wayland = qgetenv("XDG_ACTIVATION_TOKEN");
    const QByteArray saved_x11 = qgetenv("DESKTOP_STARTUP_ID");
    // An empty value means unset, so restoring a variable that was missing removes it again.
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("XDG_ACTIVATION_TOKEN", wayland);
    set("DESKTOP_STARTUP_ID", x11);
    const QByteArray found = activation_token_from_environment();
    set("XDG_ACTIVATION_TOKEN", saved_wayland);
    set("DESKTOP_STARTUP_ID", saved_x11);
    QCOMPARE(found, token);
}

void TestSingleInstance::startWaitsForOneBetweenLookingAndListening()
{
    // Another start has found nobody and holds the start-up lock, but is not
    // listening yet. Looking now would find nobody too: the later start must wait.
    QLockFile looking(_lock);
    // The first instance gets a different lock file, so its own claim is not held up by the lock
    // taken here.
    QVERIFY(looking.tryLock(0));
    SingleInstance first(_name, _dir->filePath(QStringLiteral("unused.lock")));

    const SecondStart second = start_second(_name, _lock, true, [&] {
        // After a second the first instance claims, and only then is the lock released, so the
        // later start, waiting on the lock, finds it listening.
        QTest::qWait(1000);
        QVERIFY(first.claim(true));
        looking.unlock();
    });
    QVERIFY(!second.runs);
    QVERIFY(!second.listening);
    QVERIFY(first.is_listening());
}

void TestSingleInstance::closingInstanceIsWaitedFor()
{
    // An instance on its way out: its event loop has ended, so it hangs up on every
    // caller without answering, and then its socket goes.
    QLocalServer closing;
    // Closing inside the first newConnection handler leaves the name free when the later start
    // tries again; the test expects that start to become the instance and listen.
    QVERIFY(closing.listen(_name));
    connect(&closing, &QLocalServer::newConnection, &closing, [&closing] {
        while (QLocalSocket *socket = closing.nextPendingConnection())
            socket->abort();
        closing.close();
    });

    const SecondStart second = start_second(_name, _lock, true);
    QVERIFY(second.runs);
    QVERIFY(second.listening);
}

void TestSingleInstance::anotherUsersServerIsNoInstance()
{
    // Another user's process took our channel's name first and answers like an
    // instance: a start must neither talk to it nor step aside for it.
    if (::geteuid() != 0)
        QSKIP("needs root, to serve the channel as another user");
    // Opens the folder to every user, so the process run as another user can create its socket in
    // it.
    QVERIFY(QFile::setPermissions(_dir->path(), QFileDevice::Permissions(0x7777)));
    const QString heard = _dir->filePath(QStringLiteral("heard"));
    // The Python server appends anything it receives to the heard file and answers every caller
    // with ok, as a real instance would.
    const QString impostor = QStringLiteral(
            "import socket, sys\n"
            "server = socket.socket(socket.AF_UNIX)\n"
            "server.bind(sys.argv[1]); server.listen(8)\n"
            "while True:\n"
            "    peer, _ = server.accept()\n"
            "    said = peer.recv(64)\n"
            "    if said: open(sys.argv[2], 'ab').write(said)\n"
            "    peer.sendall(b'ok\\n'); peer.close()\n");
    QProcess server;
    // setpriv switches to another user and group id before running Python, so the socket belongs
    // to someone else.
    server.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                             QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"),
                                             QStringLiteral("-c"), impostor, _name, heard});
    QVERIFY(server.waitForStarted());
    // Waits for the socket file; otherwise the later start could find the name free for a reason
    // other than the one tested.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(_name), 10000);

    const SecondStart second = start_second(_name, _lock, true);
    server.kill();
    server.waitForFinished();
    QVERIFY(second.runs);
    QVERIFY(second.listening);
    // The heard file must not exist, which shows the later start sent not even a ping to a server
    // owned by another user.
    QVERIFY(!QFileInfo::exists(heard));
}

void TestSingleInstance::silentInstanceStillCounts()
{
    // Accepts but never answers: hung, or still building its window.
    QLocalServer silent;
    QVERIFY(silent.listen(_name));

    // The later start gives way to it, and the server is left listening.
    const SecondStart second = start_second(_name, _lock, true);
    QVERIFY(!second.runs);
    QVERIFY(!second.listening);
    QVERIFY(silent.isListening());
}

void TestSingleInstance::noPlaceToListen()
{
    // The program still starts; only the check is lost.
    SingleInstance lone(_dir->filePath(QStringLiteral("missing/instance.sock")),
                        _dir->filePath(QStringLiteral("missing/instance.lock")));
    // The socket and lock paths sit in a folder that does not exist.
    QVERIFY(lone.claim(true));
    QVERIFY(!lone.is_listening());

    // Empty names give the same outcome.
    SingleInstance nameless{QString(), QString()};
    QVERIFY(nameless.claim(true));
    QVERIFY(!nameless.is_listening());
}

void TestSingleInstance::connections_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("shows");
    QTest::newRow("the show request") << QByteArray("show\n") << QByteArray("ok\n") << 1;
    QTest::newRow("the ping request") << QByteArray("ping\n") << QByteArray("ok\n") << 0;
    QTest::newRow("an unknown word") << QByteArray("hello\n") << QByteArray() << 0;
    QTest::newRow("the request in capitals") << QByteArray("SHOW\n") << QByteArray() << 0;
    QTest::newRow("a flood of bytes") << QByteArray(64 * 1024, 's') << QByteArray() << 0;
    QTest::newRow("the request without its line end") << QByteArray("show") << QByteArray() << 0;
    QTest::newRow("the show request with a token") << QByteArray("show kwin-1\n") << QByteArray("ok\n") << 1;
    QTest::newRow("a token with a blank inside") << QByteArray("show a b\n") << QByteArray() << 0;
    // Requests that parse get ok, and the show request also emits the signal. Anything else gets
    // no answer, including 64 KiB of bytes, a line without its end, and silence.
    QTest::newRow("an over-long token") << "show " + QByteArray(4 * MAX_REQUEST_BYTES, 't') + '\n' << QByteArray() << 0;
    QTest::newRow("silence") << QByteArray() << QByteArray() << 0;
}

void TestSingleInstance::connections()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);
    QFETCH(int, shows);

    SingleInstance first(_name, _lock);
    QVERIFY(first.claim(true));
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    QLocalSocket peer;
    QByteArray received;
    // Bytes are gathered as they arrive and once more after the disconnect, so an answer sent just
    // before closing is kept.
    connect(&peer, &QLocalSocket::readyRead, &peer, [&] { received += peer.readAll(); });
    peer.connectToServer(_name);
    QVERIFY(peer.waitForConnected(2000));
    peer.write(sent);
    // Every connection ends from the instance's side, answered or not: at once for a
    // request it can judge, after a few seconds for one that never completes.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 10000);
    received += peer.readAll();
    QCOMPARE(received, answer);
    QCOMPARE(int(shown.count()), shows);
    // A misbehaving peer never stops the first instance from listening.
    QVERIFY(first.is_listening());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
