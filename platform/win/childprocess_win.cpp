#include "platform/childprocess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace velmo {

// Windows has no process sessions or SIGPIPE; QProcess covers what the program needs.
ChildResult run_child(const QString &program, const QStringList &args, const ChildOptions &options)
{
    ChildResult result;
    QProcess process;
    if (options.discard_output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return result;
    result.started = true;
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(50)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (clock.elapsed() >= options.timeout_ms)
            result.timed_out = true;
        else if (QThread::currentThread()->isInterruptionRequested())
            result.interrupted = true;
        else
            continue;
        // kill_on_timeout=false serves only the package upgrade, which never runs on
        // Windows; QProcess would stop the child on destruction anyway.
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exited = process.exitStatus() == QProcess::NormalExit;
    result.exit_code = process.exitCode();
    return result;
}

bool start_detached(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace velmo
