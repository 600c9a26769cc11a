/*
 * Turns SIGTERM, SIGINT and SIGHUP into a normal exit of the Qt event loop: the handler only
 * writes one byte into a socket pair, and a socket notifier on the other end calls
 * QCoreApplication::exit(0) from the event loop.
 */
#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo {

namespace {
int signal_fds[2] = {-1, -1};

void on_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signal_fds[0], &byte, 1);
}
} // namespace

void quit_on_termination_signals()
{
    // A second call, or a failed socketpair, installs nothing.
    if (signal_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_fds) != 0)
        return;
    // A QCoreApplication must already exist, since it becomes the notifier's parent.
    auto *notifier = new QSocketNotifier(signal_fds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(signal_fds[1], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

} // namespace velmo
