/*
 * Tests the update path in two layers: pure functions that parse and compare version strings, read
 * a JSON version file and pick an offered version out of `dnf check-update` output; and two worker
 * threads that really start dnf and pkexec. The workers are run against shell-script fakes written
 * into /usr/bin, which initTestCase first covers with an overlay in a private mount namespace.
 * Each row's init puts decoys of the same names first on PATH, and cleanup fails the row if a
 * decoy ran, so a worker passes only by starting the absolute paths. Each fake appends its
 * arguments to a `<name>.calls` file in the row's directory, and the tests compare that file.
 */
#include "update/dnfupdate.h"
#include "update/dnfupdateapplyworker.h"
#include "update/dnfupdatecheckworker.h"
#include "update/versioncheck.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sched.h>
#include <sys/mount.h>

using namespace velmo;

namespace {
// The bounds a field saturates to when its digits overflow qint64, as the last two versionFields
// rows expect.
constexpr qint64 I64_MAX = std::numeric_limits<qint64>::max();
constexpr qint64 I64_MIN = std::numeric_limits<qint64>::min();
// The running version that every offer in versionFields and versionFile is compared against.
const QString RUNNING = QStringLiteral("1.1");
} // namespace

// Qt Test runs the private slots in order: initTestCase and cleanupTestCase once around
// everything, and init and cleanup around every data row of every test function.
class TestUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void versionFields_data();
    void versionFields();
    void versionFile_data();
    void versionFile();
    void dnfOutput_data();
    void dnfOutput();
    void dnfCheckWorker_data();
    void dnfCheckWorker();
    void dnfApplyWorker_data();
    void dnfApplyWorker();
    // Has no data function: a single run that interrupts the apply worker while its pkexec is
    // still busy.
    void upgradeOutlivesQuitting();

private:
    void fake_program(const QString &name, const QByteArray &body);

    // A fresh directory from init, deleted in cleanup, so every row gets its own decoys and
    // `.calls` logs; it is null between rows.
    QTemporaryDir *_bin = nullptr;
    // PATH as it was before init prepended _bin, restored by cleanup.
    QByteArray _saved_path;
    // Holds the overlay's upper and work directories and lives as long as the test object, so it
    // outlasts the mount that cleanupTestCase detaches.
    QTemporaryDir _overlay;
};

// pkexec and dnf are run from /usr/bin, so the fakes go there: onto an overlay of
// /usr/bin in a mount namespace of this process's own, which nothing else sees.
void TestUpdate::initTestCase()
{
    // QTemporaryDir creates its directory when it is constructed; an invalid one means that
    // creation failed.
    QVERIFY(_overlay.isValid());
    // unshare gives this process its own mount table, and remounting / as recursively private
    // keeps the overlay below from propagating to any other namespace. Without the privilege both
    // fail, and the whole test is skipped rather than failed.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP("needs a mount namespace of its own: run it through ctest (unshare --map-root-user)");
    // The upper directory receives every file written into /usr/bin; the work directory is the
    // scratch space overlayfs needs beside it.
    const QByteArray upper = QFile::encodeName(_overlay.filePath(QStringLiteral("upper")));
    const QByteArray work = QFile::encodeName(_overlay.filePath(QStringLiteral("work")));
    QVERIFY(QDir().mkpath(QString::fromLocal8Bit(upper)) && QDir().mkpath(QString::fromLocal8Bit(work)));
    // The real /usr/bin is the read-only lower layer, so its programs stay visible while the fakes
    // land only in upper.
    const QByteArray options = "lowerdir=/usr/bin,upperdir=" + upper + ",workdir=" + work;
    QVERIFY2(::mount("overlay", "/usr/bin", "overlay", 0, options.constData()) == 0, std::strerror(errno));
    // The "pkexec is missing" row needs the worker's pkexec path to be absent once the fake is
    // removed, so a machine whose /usr/bin already has either program stops here.
    QVERIFY2(!QFile::exists(QLatin1String(PKEXEC_PATH)) && !QFile::exists(QLatin1String(DNF_PATH)),
             "this machine has its own pkexec or dnf in /usr/bin");
}

// MNT_DETACH detaches lazily, so a /usr/bin still in use does not block it; the result is ignored,
// which also covers a skipped initTestCase that mounted nothing.
void TestUpdate::cleanupTestCase()
{
    ::umount2("/usr/bin", MNT_DETACH);
}

void TestUpdate::init()
{
    _bin = new QTemporaryDir;
    _saved_path = qgetenv("PATH");
    // _bin goes before the saved PATH, so any lookup by bare name finds the decoys first.
    qputenv("PATH", QFile::encodeName(_bin->path()) + ':' + _saved_path);
    // Programs of the same names first on PATH, which must never run.
    for (const QString &name : {QStringLiteral("pkexec"), QStringLiteral("dnf")}) {
        QFile decoy(_bin->filePath(name));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        // The decoy logs `$0 $*` to decoys.calls beside itself and exits 0, so a worker that
        // wrongly ran it would look successful; the log file, not the worker's result, is what
        // exposes it.
        decoy.write("#!/bin/sh\nprintf '%s\\n' \"$0 $*\" >> \"$(dirname \"$0\")/decoys.calls\"\nexit 0\n");
        decoy.close();
        // Without the execute bit a PATH lookup would pass the decoy by, and the check in cleanup
        // could never fire.
        decoy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TestUpdate::cleanup()
{
    // This runs before the directory is deleted, because the log's existence is the only sign a
    // program was started by name through PATH.
    QVERIFY2(!QFile::exists(_bin->filePath(QStringLiteral("decoys.calls"))), "a program was found through PATH");
    qputenv("PATH", _saved_path);
    delete _bin;
    _bin = nullptr;
    // Removing the fakes makes every row start without them, which the "pkexec is missing" row
    // depends on after the earlier rows wrote one.
    QFile::remove(QLatin1String(PKEXEC_PATH));
    QFile::remove(QLatin1String(DNF_PATH));
}

// A fake at /usr/bin/<name> that records its arguments in <name>.calls of the test's
// directory, then runs body.
void TestUpdate::fake_program(const QString &name, const QByteArray &body)
{
    // /usr/bin is the overlay at this point, so the fake lands in the upper layer and never
    // touches the real directory.
    QFile file(QStringLiteral("/usr/bin/") + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Arguments are logged before body runs, so they are recorded even when body exits non-zero or
    // kills its shell; the log sits in _bin and goes with the row's directory.
    file.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(_bin->filePath(name)) + ".calls'\n"
               + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestUpdate::versionFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<qint64>>("fields");
    QTest::addColumn<bool>("offered");
    // Against the running version 1.1.
    QTest::newRow("the same version") << "1.1" << QVector<qint64>{1, 1} << false;
    // No zero padding: {1, 1, 0} beats {1, 1} because the lists are equal up to the shorter one's
    // end and this one is longer.
    QTest::newRow("a longer list with an equal start") << "1.1.0" << QVector<qint64>{1, 1, 0} << true;
    QTest::newRow("a higher minor") << "1.2" << QVector<qint64>{1, 2} << true;
    // Fields compare as numbers, not text: 10 > 1 in the second field makes "1.10" newer.
    QTest::newRow("a two-digit minor compares by value") << "1.10" << QVector<qint64>{1, 10} << true;
    QTest::newRow("a single higher field") << "2" << QVector<qint64>{2} << true;
    QTest::newRow("leading zeros") << "01.02" << QVector<qint64>{1, 2} << true;
    // The piece "2-beta" is not a whole integer, so it becomes 0, and {1, 0} is below {1, 1}.
    QTest::newRow("letters make a field zero") << "1.2-beta" << QVector<qint64>{1, 0} << false;
    QTest::newRow("a prefix letter makes a field zero") << "v2.0" << QVector<qint64>{0, 0} << false;
    // The empty middle piece becomes 0, so {1, 0, 2} loses to {1, 1} at the second field despite
    // its extra field.
    QTest::newRow("an empty piece counts") << "1..2" << QVector<qint64>{1, 0, 2} << false;
    // Blanks around a field and a leading plus are accepted, so " 1 " reads as 1 and " +2 " as 2.
    QTest::newRow("blanks and a plus sign") << " 1 . +2 " << QVector<qint64>{1, 2} << true;
    QTest::newRow("a minus sign") << "1.-5" << QVector<qint64>{1, -5} << false;
    QTest::newRow("a sign alone") << "1.+" << QVector<qint64>{1, 0} << false;
    // A blank inside the piece "2 3" makes the whole field 0 instead of splitting it.
    QTest::newRow("a blank inside a field") << "1.2 3" << QVector<qint64>{1, 0} << false;
    // An empty text still gives one field, {0}, never an empty list.
    QTest::newRow("an empty text") << "" << QVector<qint64>{0} << false;
    QTest::newRow("the largest 64-bit field") << "1.9223372036854775807" << QVector<qint64>{1, I64_MAX} << true;
    // Overflow saturates toward the sign of the digits instead of wrapping or falling to 0, so a
    // huge field still counts as newer and a huge negative one as older.
    QTest::newRow("a field too large for 64 bits stays large")
            << "1.99999999999999999999" << QVector<qint64>{1, I64_MAX} << true;
    QTest::newRow("a negative field too large for 64 bits stays small")
            << "1.-99999999999999999999" << QVector<qint64>{1, I64_MIN} << false;
}

void TestUpdate::versionFields()
{
    QFETCH(QString, text);
    QFETCH(QVector<qint64>, fields);
    QFETCH(bool, offered);
    QCOMPARE(version_tuple(text), fields);
    // Both sides go through version_tuple, so the offer decision sees the same parsing rules as
    // the field check above.
    QCOMPARE(version_is_newer(version_tuple(text), version_tuple(RUNNING)), offered);
}

void TestUpdate::versionFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    const QString dl = QStringLiteral("https://velmoos.example/dl");
    QTest::newRow("a newer version") << QByteArray(R"({"version": "1.2", "url": "https://velmoos.example/dl"})")
                                     << true << "1.2" << dl;
    // Members other than version and url, of any JSON type, are ignored.
    QTest::newRow("other members are ignored")
            << QByteArray(R"({"notes": [1, 2], "version": "1.1.0", "url": "https://velmoos.example/dl", "x": null})")
            << true << "1.1.0" << dl;
    // The version " 2 " is handed on with its blanks, while the comparison still parses it as {2}
    // and finds it newer than {1, 1}.
    QTest::newRow("texts are passed on untrimmed")
            << QByteArray(R"({"version": " 2 ", "url": "http://velmoos.example/dl?a=1#b"})")
            << true << " 2 " << "http://velmoos.example/dl?a=1#b";
    // With a duplicated member the last value wins: "1.3" here, and in the next row "1.0", which
    // is not newer and so gives no offer.
    QTest::newRow("a member written twice counts with its last value")
            << QByteArray(R"({"version": "1.0", "url": "https://velmoos.example/dl", "version": "1.3"})")
            << true << "1.3" << dl;
    QTest::newRow("the last of two values decides against an offer")
            << QByteArray(R"({"version": "1.3", "url": "https://velmoos.example/dl", "version": "1.0"})")
            << false << "" << "";
    QTest::newRow("a non-ASCII address in UTF-8")
            << QByteArray("{\"version\": \"1.2\", \"url\": \"https://velmoos.example/t\xc3\xa9l\xc3\xa9\"}")
            << true << "1.2" << QStringLiteral("https://velmoos.example/t\u00e9l\u00e9");
    QTest::newRow("the same version") << QByteArray(R"({"version": "1.1", "url": "https://velmoos.example/dl"})")
                                      << false << "" << "";
    // The version must be a JSON string; a number is refused even though 1.2 would be newer.
    QTest::newRow("the version as a JSON number") << QByteArray(R"({"version": 1.2, "url": "https://velmoos.example/dl"})")
                                                  << false << "" << "";
    QTest::newRow("no address") << QByteArray(R"({"version": "1.2"})") << false << "" << "";
    QTest::newRow("an empty address") << QByteArray(R"({"version": "1.2", "url": ""})") << false << "" << "";
    QTest::newRow("a null address") << QByteArray(R"({"version": "1.2", "url": null})") << false << "" << "";
    QTest::newRow("an empty version") << QByteArray(R"({"version": "", "url": "https://velmoos.example/dl"})")
                                      << false << "" << "";
    QTest::newRow("a JSON array") << QByteArray(R"([{"version": "1.2", "url": "https://velmoos.example/dl"}])")
                                  << false << "" << "";
    // A byte-order mark before the object is enough to refuse the whole body.
    QTest::newRow("a byte-order mark before a valid object")
            << QByteArray("\xEF\xBB\xBF{\"version\": \"1.2\", \"url\": \"https://velmoos.example/dl\"}")
            << false << "" << "";
    // Any malformed UTF-8 anywhere refuses the whole body, not just the bad member.
    QTest::newRow("an invalid UTF-8 byte")
            << QByteArray("{\"version\": \"1.2\", \"url\": \"https://velmoos.example/\xff\"}") << false << "" << "";
    QTest::newRow("an overlong UTF-8 form")
            << QByteArray("{\"version\": \"1.2\", \"url\": \"https://velmoos.example/\xc0\xaf\"}") << false << "" << "";
    QTest::newRow("an encoded surrogate")
            << QByteArray("{\"version\": \"1.2\", \"url\": \"https://velmoos.example/\xed\xa0\x80\"}") << false << "" << "";
    QTest::newRow("text after the object") << QByteArray(R"({"version": "1.2", "url": "https://velmoos.example/dl"} x)")
                                           << false << "" << "";
    QTest::newRow("an empty body") << QByteArray() << false << "" << "";
    // Only web addresses with a host are offered: http and https with a host pass in the rows
    // above, and every other scheme, a hostless https and a relative path are refused.
    QTest::newRow("a file address") << QByteArray(R"({"version": "1.2", "url": "file:///etc/passwd"})")
                                    << false << "" << "";
    QTest::newRow("a script address") << QByteArray(R"({"version": "1.2", "url": "javascript:void 0"})")
                                      << false << "" << "";
    QTest::newRow("another program's scheme") << QByteArray(R"({"version": "1.2", "url": "steam://run/440"})")
                                              << false << "" << "";
    QTest::newRow("a web scheme without a host") << QByteArray(R"({"version": "1.2", "url": "https:///dl"})")
                                                 << false << "" << "";
    QTest::newRow("a relative address") << QByteArray(R"({"version": "1.2", "url": "/apps/dl"})")
                                        << false << "" << "";
}

void TestUpdate::versionFile()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, offered);
    QFETCH(QString, version);
    QFETCH(QString, url);
    VersionOffer offer;
    // A refused body must leave offer's strings empty, so no partial result from a rejected file
    // is seen.
    QCOMPARE(read_version_offer(body, RUNNING, &offer), offered);
    QCOMPARE(offer.version, version);
    QCOMPARE(offer.url, url);
}

void TestUpdate::dnfOutput_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("version");
    // The metadata banner dnf prints before its list, which the parser must skip.
    const QString metadata = QStringLiteral(
            "Last metadata expiration check: 0:41:03 ago on Tue 14 May 2024 09:12:44 CEST.\n\n");
    // Status 100 is what `dnf check-update` exits with when it lists updates; 0 means none and 1
    // an error. The version is the second whitespace-separated field of the package's line.
    QTest::newRow("the metadata line first") << 100
            << metadata + "velmo-messenger.x86_64                 1.2-1.fc40                 velmo\n" << "1.2-1.fc40";
    QTest::newRow("a cold-cache download line first") << 100
            << "Velmo Messenger                                  41 kB/s | 3.1 kB     00:00    \n"
               "velmo-messenger.noarch   1.2-1   velmo\n" << "1.2-1";
    QTest::newRow("the name with its architecture") << 100 << "velmo-messenger.noarch   1.2-1   repo" << "1.2-1";
    QTest::newRow("an epoch") << 100 << metadata + "velmo-messenger.noarch   1:1.2-1   repo\n" << "1:1.2-1";
    QTest::newRow("tabs between the fields") << 100 << "velmo-messenger.noarch\t1.2-1\trepo\n" << "1.2-1";
    QTest::newRow("Windows line ends") << 100 << "velmo-messenger.noarch 1.2-1 repo\r\n" << "1.2-1";
    // The first line whose name begins with velmo-messenger decides, so the -data package listed
    // first supplies "1.3-1".
    QTest::newRow("a longer package name that begins the same way comes first") << 100
            << metadata + "velmo-messenger-data.noarch   1.3-1   velmo\n"
                          "velmo-messenger.noarch        1.2-1   velmo\n" << "1.3-1";
    // When dnf wraps a long name onto its own line, that first matching line has no version field;
    // the answer is empty, and the later complete line is not consulted.
    QTest::newRow("the first matching line holds only the name") << 100
            << metadata + "velmo-messenger.noarch\n"
                          "                                1.2-1                velmo\n"
                          "velmo-messenger.x86_64   1.2-1   velmo\n" << "";
    // With status 0 or 1 a listed package line is ignored, so only the exit status decides whether
    // to look at the output.
    QTest::newRow("nothing to update") << 0 << metadata + "velmo-messenger.noarch   1.2-1   repo\n" << "";
    QTest::newRow("an error") << 1 << "Error: Failed to download metadata for repo 'velmo'\n" << "";
    QTest::newRow("an error that still lists the package") << 1 << "velmo-messenger.noarch   1.2-1   repo\n" << "";
    QTest::newRow("updates for other packages only") << 100 << metadata + "kernel.x86_64   6.8.9-300.fc40   updates\n"
                                                      << "";
    // A line must begin with the name itself; leading blanks or different capitals do not match.
    QTest::newRow("an indented line is not the package's") << 100 << "  velmo-messenger.noarch 1.2-1 repo\n" << "";
    QTest::newRow("capitals are another name") << 100 << "Velmo-messenger.noarch 1.2-1 repo\n" << "";
    QTest::newRow("no output") << 100 << "" << "";
}

void TestUpdate::dnfOutput()
{
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, version);
    QCOMPARE(dnf_offered_version(status, output), version);
}

void TestUpdate::dnfCheckWorker_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("offers");
    QTest::newRow("an update") << QByteArray("echo 'velmo-messenger.noarch  1.2-1  velmo'; exit 100")
                               << QStringList{"1.2-1"};
    QTest::newRow("nothing to update") << QByteArray("exit 0") << QStringList{};
    // printf's octal escape puts a byte into the version that is not valid text, and the whole
    // output is then refused.
    QTest::newRow("output that is not text") << QByteArray("printf 'velmo-messenger.noarch  1.2-1\\377  velmo\\n'; exit 100")
                                             << QStringList{};
    // The shell kills itself after printing a valid line, so an exit by signal gives no offer even
    // though the output would parse.
    QTest::newRow("killed by a signal") << QByteArray("echo 'velmo-messenger.noarch  1.2-1  velmo'; kill -9 $$")
                                        << QStringList{};
}

void TestUpdate::dnfCheckWorker()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, offers);
    fake_program(QStringLiteral("dnf"), script);
    DnfUpdateCheckWorker worker(nullptr);
    QSignalSpy spy(&worker, &DnfUpdateCheckWorker::updateAvailable);
    worker.start();
    // wait() is in milliseconds, so a worker that never finishes fails after 20 seconds instead of
    // hanging the run.
    QVERIFY(worker.wait(20000));
    QStringList got;
    // Every emission is collected, so an empty list shows that no offer was signalled and a single
    // entry shows exactly one.
    for (const QList<QVariant> &args : spy)
        got << args.at(0).toString();
    QCOMPARE(got, offers);
    QFile calls(_bin->filePath(QStringLiteral("dnf.calls")));
    QVERIFY(calls.open(QIODevice::ReadOnly));
    // The fake logs only `$*`, so this checks that dnf ran once with exactly these arguments; that
    // it was started by its absolute path is left to the decoy check in cleanup.
    QCOMPARE(calls.readAll(), QByteArray("check-update velmo-messenger\n"));
}

void TestUpdate::dnfApplyWorker_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("ok");
    QTest::newRow("the upgrade succeeds") << true << QByteArray("exit 0") << true;
    // 126 is the status pkexec exits with when the authentication dialog is dismissed, and it must
    // count as failure.
    QTest::newRow("the password prompt is dismissed") << true << QByteArray("exit 126") << false;
    QTest::newRow("dnf fails") << true << QByteArray("echo 'Error: nothing provides' >&2; exit 1") << false;
    // About 2,000,000 bytes of output, far more than a pipe buffer holds; the row passes only if
    // the child is not stalled writing output the worker never reads, within the 20 second wait.
    QTest::newRow("a lot of output that nobody reads")
            << true << QByteArray("yes 'Installing velmo-messenger' | head -c 2000000; exit 0") << true;
    // No fake is written, so the only program named pkexec is the PATH decoy, which must not be
    // run; the result is failure.
    QTest::newRow("pkexec is missing") << false << QByteArray() << false;
}

void TestUpdate::dnfApplyWorker()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, script);
    QFETCH(bool, ok);
    if (present)
        fake_program(QStringLiteral("pkexec"), script); // else only the one on PATH
    DnfUpdateApplyWorker worker(nullptr);
    QSignalSpy spy(&worker, &DnfUpdateApplyWorker::finished_ok);
    worker.start();
    QVERIFY(worker.wait(20000));
    // Exactly one finished_ok per run, whatever the outcome.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), ok);
    if (present) {
        QFile calls(_bin->filePath(QStringLiteral("pkexec.calls")));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        // pkexec must be given the absolute dnf path and the -y flag.
        QCOMPARE(calls.readAll(), QByteArray("/usr/bin/dnf upgrade -y velmo-messenger\n"));
    }
}

void TestUpdate::upgradeOutlivesQuitting()
{
    // Quitting asks every worker to stop; the wait for pkexec ends, the upgrade does not.
    const QString started = _bin->filePath(QStringLiteral("started"));
    // The marker is touched only at the end of the fake's script, so its presence shows the script
    // ran to completion.
    const QString marker = _bin->filePath(QStringLiteral("upgraded"));
    fake_program(QStringLiteral("pkexec"),
                 "touch '" + QFile::encodeName(started) + "'; sleep 2; echo done; echo done >&2; touch '"
                         + QFile::encodeName(marker) + "'");
    DnfUpdateApplyWorker worker(nullptr);
    QSignalSpy spy(&worker, &DnfUpdateApplyWorker::finished_ok);
    worker.start();
    // Waiting for the started file makes sure the interruption arrives while the fake is in its 2
    // second sleep.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 10000);
    worker.requestInterruption();
    // One second is less than that sleep, so the worker must stop waiting on pkexec rather than
    // sit out the run.
    QVERIFY(worker.wait(1000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    // The marker is still absent right after the worker returned, so the script is still running.
    QVERIFY(!QFile::exists(marker));
    // The writes to stdout and stderr come after the worker has returned, so the marker appearing
    // means neither the worker's stopping nor those writes ended the upgrade.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
}

// A QCoreApplication is enough: nothing here shows a window.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
