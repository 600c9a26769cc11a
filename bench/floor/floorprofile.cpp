#include "floorprofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QWebEngineProfile>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace benchfloor {

namespace {
int signal_fds[2] = {-1, -1};

void on_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signal_fds[0], &byte, 1);
}
} // namespace

QWebEngineProfile *make_profile(const QString &folder)
{
    const QString dir = QDir::homePath() + QStringLiteral("/.local/share/") + folder;
    QDir().mkpath(dir);
    auto *profile = new QWebEngineProfile(QStringLiteral("VelmoMessenger"));
    profile->setPersistentStoragePath(dir + QStringLiteral("/storage"));
    profile->setCachePath(dir + QStringLiteral("/cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    return profile;
}

void quit_on_termination_signals()
{
    // A socket pair read by the event loop: no timer polls a flag, so the floor's
    // idle cost stays the web engine's own.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_fds) != 0)
        return;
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

FloorArgs parse_args(const QStringList &arguments)
{
    FloorArgs args;
    for (const QString &arg : arguments.mid(1)) {
        if (arg == QLatin1String("--hidden"))
            args.hidden = true;
        else
            args.url = arg;
    }
    return args;
}

} // namespace benchfloor
