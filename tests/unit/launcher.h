#pragma once

// Real processes that look like Steam's game launcher to the process table: a
// symbolic link named like the launcher (Linux names a process after the file it was
// started through) to the Python interpreter, which sleeps with the given arguments.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

class Launcher
{
public:
    // How the process leaves during a scan of the process table.
    enum Fate { Runs, EndsBeforeItsName, EndsBeforeItsArguments, Zombie };

    Launcher(const QString &dir, const QString &name, const QStringList &arguments, Fate fate)
        : fate(fate), _name(name)
    {
        const QString path = dir + QLatin1Char('/') + name;
        if (!QFile::exists(path))
            QFile::link(QStringLiteral("/usr/bin/python3"), path);
        QList<QByteArray> argv_bytes{path.toLocal8Bit(), "-c", "import time; time.sleep(600)"};
        for (const QString &argument : arguments)
            argv_bytes << argument.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &bytes : argv_bytes)
            argv.push_back(bytes.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv_bytes.first().constData(), nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
    }

    ~Launcher() { end(); }

    Launcher(const Launcher &) = delete;
    Launcher &operator=(const Launcher &) = delete;

    // Until the program runs under its new name with its arguments in place: the spawn
    // returns before the exec, and the exec renames the process a moment before its
    // command line can be read.
    bool wait_started() const
    {
        const QByteArray expected = _name.toLocal8Bit().left(15);
        QDeadlineTimer deadline(10000);
        while (pid > 0 && !deadline.hasExpired()) {
            if (proc_file("comm").trimmed() == expected && proc_file("cmdline").contains("time.sleep"))
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    // Killed and reaped: its /proc directory is gone when this returns.
    void end()
    {
        if (pid <= 0 || _reaped)
            return;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        _reaped = true;
    }

    // Killed but not reaped: it stays in the table as a zombie.
    bool make_zombie()
    {
        ::kill(pid, SIGKILL);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            const QByteArray stat = proc_file("stat");
            const int close = stat.lastIndexOf(')');
            if (close > 0 && stat.mid(close + 2, 1) == "Z")
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    bool ended() const { return _reaped; }

    pid_t pid = -1;
    const Fate fate;

private:
    QByteArray proc_file(const char *file) const
    {
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString _name;
    bool _reaped = false;
};
