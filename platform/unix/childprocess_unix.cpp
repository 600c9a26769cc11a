/*
 * Starts external programs with posix_spawnp, with default signal handling restored in each child.
 * run_child reads stdin from /dev/null and sends stdout and stderr either to /dev/null or through
 * pipes it drains in 50 ms poll slices. It returns once both pipes have closed and the child is
 * reaped, or when the time-out passes or the calling QThread asks for interruption. A child still
 * running at that point is killed and reaped, or left to a detached thread that reaps it.
 * start_detached spawns into a new session with output discarded and reaps in the background too.
 */
#include "platform/childprocess.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace velmo {

namespace {

// Owns the locally encoded program and arguments; pointers refer to their data and end with the
// nullptr that exec requires, so an Argv must outlive the spawn call.
struct Argv {
    std::vector<QByteArray> storage;
    std::vector<char *> pointers;
    Argv(const QString &program, const QStringList &args)
    {
        storage.push_back(program.toLocal8Bit());
        for (const QString &arg : args)
            storage.push_back(arg.toLocal8Bit());
        for (QByteArray &item : storage)
            pointers.push_back(item.data());
        pointers.push_back(nullptr);
    }
};

// Qt ignores SIGPIPE for its sockets and dispositions of ignored signals survive
// exec; children get the defaults back.
void reset_signals(posix_spawnattr_t *attr, short extra_flags)
{
    // These five go back to their default action in the child, and its signal mask is emptied so
    // none starts blocked.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(attr, &defaults);
    posix_spawnattr_setsigmask(attr, &none);
    posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extra_flags);
}

enum class Reaped { Running, Collected, Lost };

// Lost: the child is gone but its status cannot be had (ECHILD: SIGCHLD ignored, so
// the kernel collected it, or someone else waited for it). Its outcome is unknown.
Reaped reap(pid_t pid, int *status, bool block)
{
    for (;;) {
        // WNOHANG makes waitpid answer 0 while the child runs; EINTR retries instead of reporting
        // Lost.
        const pid_t r = waitpid(pid, status, block ? 0 : WNOHANG);
        if (r == pid)
            return Reaped::Collected;
        if (r == 0)
            return Reaped::Running;
        if (errno != EINTR)
            return Reaped::Lost;
    }
}

} // namespace

ChildResult run_child(const QString &program, const QStringList &args, const ChildOptions &options)
{
    ChildResult result;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe ends out of spawned programs; the dup2 actions still hand the child
    // its stdout and stderr. If either pipe fails, whatever was opened is closed and started stays
    // false.
    if (!options.discard_output
        && (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)) {
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0)
                close(fd);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.discard_output) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    reset_signals(&attr, options.new_session ? POSIX_SPAWN_SETSID : 0);

    Argv argv(program, args);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv.pointers[0], &actions, &attr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop its write ends, or its reads would never see end-of-file once the child
    // closes its own.
    if (!options.discard_output) {
        close(out_pipe[1]);
        close(err_pipe[1]);
    }
    if (rc != 0) {
        if (!options.discard_output) {
            close(out_pipe[0]);
            close(err_pipe[0]);
        }
        return result;
    }
    result.started = true;

    QElapsedTimer clock;
    clock.start();
    int status = 0;
    Reaped reaped = Reaped::Running;
    bool out_open = !options.discard_output;
    bool err_open = !options.discard_output;
    QThread *self = QThread::currentThread();
    char buffer[16384];

    // Drain both pipes until they close, then reap; a child that closes its output
    // early is still waited for. Slices of 50 ms keep the time-out and the
    // interruption check responsive without a busy loop.
    for (;;) {
        if (!out_open && !err_open) {
            reaped = reap(pid, &status, false);
            if (reaped != Reaped::Running)
                break;
        }
        // The deadline runs from the spawn and also covers the wait for exit; it is checked on
        // each pass before polling.
        if (clock.elapsed() >= options.timeout_ms) {
            result.timed_out = true;
            break;
        }
        if (self->isInterruptionRequested()) {
            result.interrupted = true;
            break;
        }
        pollfd fds[2];
        int count = 0;
        if (out_open)
            fds[count++] = {out_pipe[0], POLLIN, 0};
        if (err_open)
            fds[count++] = {err_pipe[0], POLLIN, 0};
        // With both pipes closed or discarded only the exit is awaited, so it sleeps 20 ms between
        // non-blocking reaps.
        if (count == 0) {
            usleep(20000);
            continue;
        }
        // A poll time-out or error, EINTR included, loops back to the reap, deadline and
        // interruption checks.
        if (poll(fds, count, 50) <= 0)
            continue;
        for (int i = 0; i < count; ++i) {
            // POLLHUP and POLLERR lead to a read too, so a closed pipe yields 0 and is marked
            // closed rather than polled forever.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            QByteArray &sink = fds[i].fd == out_pipe[0] ? result.out : result.err;
            if (n > 0) {
                sink.append(buffer, int(n));
            } else if (n == 0 || errno != EINTR) {
                (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
            }
        }
    }

    if (!options.discard_output) {
        close(out_pipe[0]);
        close(err_pipe[0]);
    }
    // Still running here means the loop stopped for the time-out or an interruption;
    // kill_on_timeout governs both.
    if (reaped == Reaped::Running) {
        if (options.kill_on_timeout) {
            kill(pid, SIGKILL);
            reap(pid, &status, true);
        } else {
            // Leave it running; collect its exit in the background so it leaves no zombie.
            std::thread([pid] { int s; while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {} }).detach();
        }
        return result;
    }
    // An outcome we could not collect is no success: the caller sees neither an exit
    // nor a code.
    if (reaped == Reaped::Collected && WIFEXITED(status)) {
        // A child ended by a signal leaves exited false and exit_code at its default.
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

// Standard input is inherited, and the new session detaches the child from our controlling
// terminal; true only says the spawn succeeded.
bool start_detached(const QString &program, const QStringList &args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    reset_signals(&attr, POSIX_SPAWN_SETSID);
    Argv argv(program, args);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv.pointers[0], &actions, &attr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
    // The thread is never joined: it reaps the child whenever that exits, so no zombie is left.
    std::thread([pid] { int s; while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {} }).detach();
    return true;
}

} // namespace velmo
