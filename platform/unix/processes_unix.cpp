/*
 * Lists the processes under /proc for the ProcessTable interface. for_each walks the numeric
 * entries, reads each one's comm name at once, and hands the visitor a ProcEntry that reads
 * cmdline or status only when asked. Every file is opened relative to the one open /proc
 * descriptor, so a ProcEntry is usable only inside the visit call that received it.
 */
#include "platform/processes.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace velmo {

namespace {

// Opens PID/<file> below the already open /proc, with one system call: the scan
// runs over every process twice a minute, so the per-process cost is the point.
int open_proc_file(int proc_fd, const char *pid, const char *file)
{
    char path[64];
    // A path that would not fit in 64 bytes is refused rather than opened truncated.
    const int length = std::snprintf(path, sizeof(path), "%s/%s", pid, file);
    if (length <= 0 || length >= int(sizeof(path)))
        return -1;
    int fd;
    // EINTR restarts the open; any other failure, such as a process that has already exited,
    // returns -1.
    do {
        fd = ::openat(proc_fd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads until the end; false on any read error (ESRCH once the process has gone).
bool read_all(int fd, QByteArray &into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        into.append(buffer, int(got));
    }
}

class ProcEntry final : public ProcessEntry
{
public:
    ProcEntry(int proc_fd, const char *pid_text, qint64 pid, QString name)
        : _proc_fd(proc_fd), _pid_text(pid_text), _pid(pid), _name(std::move(name))
    {
    }

    qint64 pid() const override { return _pid; }
    QString name() const override { return _name; }

    QStringList arguments() const override
    {
        QStringList arguments;
        const int fd = open_proc_file(_proc_fd, _pid_text, "cmdline");
        if (fd < 0)
            return arguments;
        QByteArray bytes;
        const bool complete = read_all(fd, bytes);
        ::close(fd);
        if (!complete)
            return arguments;
        // A partly read cmdline yields an empty list rather than cut-off arguments.
        return arguments_from_cmdline(bytes);
    }

    bool is_ours() const override
    {
        const int fd = open_proc_file(_proc_fd, _pid_text, "status");
        if (fd < 0)
            return false;
        QByteArray bytes;
        const bool complete = read_all(fd, bytes);
        ::close(fd);
        // "Uid:" then the real, effective, saved and file-system ids, tab-separated.
        const int line = bytes.indexOf("\nUid:\t");
        if (!complete || line < 0)
            return false;
        // Skips the six characters of the marker; the digits after it are the real uid, so a line
        // of Uid, tab, 1000, tab, 1000 yields 1000, which is compared with getuid().
        const int start = line + 6;
        int end = start;
        while (end < bytes.size() && bytes.at(end) >= '0' && bytes.at(end) <= '9')
            ++end;
        bool ok = false;
        const qulonglong uid = bytes.mid(start, end - start).toULongLong(&ok);
        // end > start turns away a Uid line that has no digits.
        return ok && end > start && uid == qulonglong(::getuid());
    }

private:
    int _proc_fd;
    // Points into the dirent's d_name, which the next readdir may overwrite.
    const char *_pid_text;
    qint64 _pid;
    QString _name;
};

bool is_pid(const char *name)
{
    if (!*name)
        return false;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

class ProcTable final : public ProcessTable
{
public:
    bool for_each(const std::function<bool(const ProcessEntry &)> &visit) const override
    {
        DIR *dir = ::opendir("/proc");
        if (!dir)
            return false;
        const int proc_fd = ::dirfd(dir);
        bool listed = true;
        for (;;) {
            // errno is cleared so that a null return can tell the end of the listing (errno still
            // 0) from a read error.
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry) {
                listed = errno == 0;
                break;
            }
            if (!is_pid(entry->d_name))
                continue;
            const int fd = open_proc_file(proc_fd, entry->d_name, "comm");
            if (fd < 0)
                continue; // gone since the listing, or hidden from us
            char name[64];
            ssize_t got;
            do {
                got = ::read(fd, name, sizeof(name));
            } while (got < 0 && errno == EINTR);
            ::close(fd);
            if (got <= 0)
                continue;
            // comm ends with a newline, which is not part of the name.
            if (name[got - 1] == '\n')
                --got;
            const ProcEntry process(proc_fd, entry->d_name, std::strtoll(entry->d_name, nullptr, 10),
                                    QString::fromLocal8Bit(name, int(got)));
            // A false return from the visitor stops the walk; the result stays true because the
            // listing itself did not fail.
            if (!visit(process))
                break;
        }
        ::closedir(dir);
        return listed;
    }
};

} // namespace

const ProcessTable *system_process_table()
{
    // The table holds no state, so one shared instance serves every caller.
    static const ProcTable table;
    return &table;
}

} // namespace velmo
