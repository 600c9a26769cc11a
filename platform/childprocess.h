#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmo {

struct ChildOptions {
    int timeout_ms = 30000;
    // The child leads a new process session, so a signal to our group (a terminal's
    // Ctrl+C, a session manager) does not reach it.
    bool new_session = false;
    // Output to the null device instead of a pipe: a child that must outlive us
    // would die of SIGPIPE writing to a pipe nobody reads any more.
    bool discard_output = false;
    // false: when the time-out passes or the caller's thread is interrupted, stop
    // waiting but leave the child running (an upgrade that pkexec has started).
    bool kill_on_timeout = true;
};

struct ChildResult {
    bool started = false;
    bool timed_out = false;   // the time-out passed before the child ended
    bool interrupted = false; // the calling QThread was asked to stop
    // ended by exit(), not by a signal, and its status collected: a child the system
    // reaped behind our back (SIGCHLD ignored) ended with an unknown outcome
    bool exited = false;
    int exit_code = -1;
    QByteArray out;
    QByteArray err;

    bool succeeded() const { return exited && exit_code == 0; }
};

// Runs a program (a name without a slash is looked up on PATH) with an argument list,
// no shell. Blocks the calling thread; a worker's requestInterruption() ends the wait
// within about 50 ms.
ChildResult run_child(const QString &program, const QStringList &args,
                      const ChildOptions &options = {});

// How a child ended, for a log line: "exit status 1", "killed by a signal", "timed
// out" and the like, then the start of what it wrote to its standard error.
QString describe_child_end(const ChildResult &result);

// Starts a program detached in a new session, standard output and error to the null
// device, standard input inherited. Never waits; false when it could not be started.
bool start_detached(const QString &program, const QStringList &args);

} // namespace velmo
