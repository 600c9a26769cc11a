/*
 * Exercises run_child, which starts a program directly, without a shell, and reports through a
 * ChildResult whether it started, exited, timed out or was interrupted, with its exit code and
 * both output streams. It also covers start_detached, which starts a program without waiting for
 * it. The cases cover missing programs and arguments full of shell syntax. They cover timeouts
 * that kill the child or leave it running in its own session, and a wait interrupted from its
 * thread. They cover a SIGCHLD disposition that hides the child's end. Finally they cover the
 * one-line description that describe_child_end writes to the log, including its cap on error text.
 */
#include "platform/childprocess.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>

using namespace velmo;

class TestChildProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void capturesOutputAndExitCode();
    void argumentsReachTheChildUnchangedWithoutAShell();
    void missingProgramIsNotStarted();
    void timeOutKillsTheChild();
    void interruptionEndsTheWaitPromptly();
    void childLeftRunningSurvivesInItsOwnSession();
    void detachedStartDiscardsOutput();
    void uncollectedOutcomeIsNoSuccess_data();
    void uncollectedOutcomeIsNoSuccess();
    void endIsDescribedForTheLog_data();
    void endIsDescribedForTheLog();
    void errorTextIsCutForTheLog();
};

void TestChildProcess::capturesOutputAndExitCode()
{
    const ChildResult r = run_child(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 100")});
    QVERIFY(r.started);
    QVERIFY(r.exited);
    QCOMPARE(r.exit_code, 100);
    QCOMPARE(r.out, QByteArray("out\n"));
    QCOMPARE(r.err, QByteArray("err\n"));
    // Exit code 100 is nonzero, so succeeded() is false even though the child exited normally and
    // both streams were captured.
    QVERIFY(!r.succeeded());
}

void TestChildProcess::argumentsReachTheChildUnchangedWithoutAShell()
{
    // The string holds a space, a semicolon, a command substitution, both kinds of quote and a
    // non-ASCII letter; any shell parsing would split or expand it and change the output.
    const QString tricky = QStringLiteral("a b; $(touch /tmp/never) \"' é");
    // With "%s" printf prints its argument as is, without a newline, so the output must equal the
    // input exactly once decoded from UTF-8.
    const ChildResult r = run_child(QStringLiteral("printf"), {QStringLiteral("%s"), tricky});
    QVERIFY(r.succeeded());
    QCOMPARE(QString::fromUtf8(r.out), tricky);
}

void TestChildProcess::missingProgramIsNotStarted()
{
    const ChildResult r = run_child(QStringLiteral("no-such-program-velmo"), {});
    // A program that cannot be found is reported as neither started nor exited; describe_child_end
    // turns this into "could not be started".
    QVERIFY(!r.started);
    QVERIFY(!r.exited);
}

void TestChildProcess::timeOutKillsTheChild()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("survived"));
    ChildOptions options;
    // The child sleeps 2 s before touching the marker, so the 300 ms timeout always fires first
    // and, by default, the child is killed.
    options.timeout_ms = 300;
    const ChildResult r = run_child(QStringLiteral("sh"),
                                    {QStringLiteral("-c"), QStringLiteral("sleep 2; touch '%1'").arg(marker)}, options);
    QVERIFY(r.started);
    QVERIFY(r.timed_out);
    QVERIFY(!r.exited);
    // 2.5 s outlasts the child's 2 s sleep, so a marker now would show the child had been left
    // alive.
    QThread::msleep(2500);
    QVERIFY(!QFile::exists(marker));
}

void TestChildProcess::interruptionEndsTheWaitPromptly()
{
    ChildResult result;
    QElapsedTimer clock;
    // run_child runs on a worker thread so that this thread can request its interruption; result
    // is written by the worker and read only after wait() returns.
    QScopedPointer<QThread> worker(QThread::create([&result] {
        result = run_child(QStringLiteral("sleep"), {QStringLiteral("30")});
    }));
    worker->start();
    // 200 ms lets the worker start sleep before the interruption arrives, so started is expected
    // to be true.
    QThread::msleep(200);
    clock.start();
    worker->requestInterruption();
    QVERIFY(worker->wait(2000));
    // sleep 30 would take 30 s; finishing within 1 s shows the wait checks for interruption rather
    // than only for the child's end.
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(result.started);
    QVERIFY(result.interrupted);
}

void TestChildProcess::childLeftRunningSurvivesInItsOwnSession()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("done"));
    ChildOptions options;
    options.timeout_ms = 200;
    // Without the kill, and in a new session, the child outlives the 200 ms timeout and touches
    // the marker about 1 s later; the check allows 5 s.
    options.kill_on_timeout = false;
    options.new_session = true;
    options.discard_output = true;
    const ChildResult r = run_child(QStringLiteral("sh"),
                                    {QStringLiteral("-c"), QStringLiteral("sleep 1; echo noise; touch '%1'").arg(marker)}, options);
    QVERIFY(r.timed_out);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
}

void TestChildProcess::detachedStartDiscardsOutput()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("args"));
    // sh -c takes the word after the script as $0 and the next as $1, so the marker records both
    // extra arguments exactly as passed.
    QVERIFY(start_detached(QStringLiteral("sh"),
                           {QStringLiteral("-c"), QStringLiteral("echo \"$0 $1\" > '%1'; echo to-null").arg(marker),
                            QStringLiteral("run"), QStringLiteral("org.mozilla.thunderbird")}));
    // start_detached returns before the child writes, so the test polls until the file exists and
    // is not empty.
    QTRY_VERIFY(QFile::exists(marker) && QFileInfo(marker).size() > 0);
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("run org.mozilla.thunderbird\n"));
    QVERIFY(!start_detached(QStringLiteral("no-such-program-velmo"), {}));
}

void TestChildProcess::uncollectedOutcomeIsNoSuccess_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("a child that fails") << QStringLiteral("exit 1");
    // Even a zero exit counts as no success, since the status is never collected.
    QTest::newRow("a child that succeeds, unseen") << QStringLiteral("exit 0");
    QTest::newRow("a child that writes, then fails") << QStringLiteral("echo out; exit 3");
}

void TestChildProcess::uncollectedOutcomeIsNoSuccess()
{
    // With SIGCHLD ignored the kernel reaps every child at once and waitpid() finds
    // none: what the child ended with can never be known.
    QFETCH(QString, script);
    struct sigaction ignore = {};
    struct sigaction saved = {};
    ignore.sa_handler = SIG_IGN;
    // saved keeps the previous disposition so it is restored straight after run_child, before any
    // assertion can return early and leave SIGCHLD ignored for later tests.
    QCOMPARE(sigaction(SIGCHLD, &ignore, &saved), 0);
    const ChildResult r = run_child(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    sigaction(SIGCHLD, &saved, nullptr);
    QVERIFY(r.started);
    QVERIFY(!r.timed_out);
    QVERIFY(!r.exited);
    QVERIFY(!r.succeeded());
}

void TestChildProcess::endIsDescribedForTheLog_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("timeout_ms");
    QTest::addColumn<QString>("description");
    QTest::newRow("a failure with its error text")
        << "sh" << "echo 'Error: no repository' >&2; exit 1" << 30000
        << "exit status 1; standard error: Error: no repository";
    QTest::newRow("a success that said nothing") << "sh" << "exit 0" << 30000 << "exit status 0";
    // The script is passed but never runs, since the program cannot be started at all.
    QTest::newRow("a program that is not there") << "no-such-program-velmo" << "" << 30000 << "could not be started";
    // 200 ms against sleep 10 forces the timeout case.
    QTest::newRow("a program that took too long") << "sh" << "sleep 10" << 200 << "timed out";
    // kill -KILL $$ makes the shell kill itself, so it never exits normally; the description
    // covers this alongside an end that was never seen.
    QTest::newRow("a program killed by a signal")
        << "sh" << "kill -KILL $$" << 30000 << "killed by a signal, or its end was not seen";
}

void TestChildProcess::endIsDescribedForTheLog()
{
    QFETCH(QString, program);
    QFETCH(QString, script);
    QFETCH(int, timeout_ms);
    QFETCH(QString, description);
    ChildOptions options;
    options.timeout_ms = timeout_ms;
    const ChildResult r = run_child(program, {QStringLiteral("-c"), script}, options);
    QCOMPARE(describe_child_end(r), description);
}

void TestChildProcess::errorTextIsCutForTheLog()
{
    // A chatty program's error text is cut, so one failure cannot flood the log.
    const ChildResult r = run_child(QStringLiteral("sh"),
                                    {QStringLiteral("-c"), QStringLiteral("head -c 5000 /dev/zero | tr '\\0' x >&2; exit 2")});
    // 5000 'x' bytes go to standard error; the description keeps exactly 500 of them after the
    // prefix.
    const QString prefix = QStringLiteral("exit status 2; standard error: ");
    const QString description = describe_child_end(r);
    QVERIFY(description.startsWith(prefix));
    QCOMPARE(description.mid(prefix.size()), QString(500, QLatin1Char('x')));
}

QTEST_GUILESS_MAIN(TestChildProcess)
#include "tst_childprocess.moc"
