#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmo {

// One running process as an enumeration meets it. The name comes with it; the
// command line is read only when asked, since a scan that looks for one launcher
// needs it for almost no process and reading it costs as much as the name.
class ProcessEntry
{
public:
    virtual ~ProcessEntry() = default;

    virtual qint64 pid() const = 0;
    // The short name the system keeps for the process (Linux: at most 15 bytes).
    virtual QString name() const = 0;
    // The command-line arguments, the program included, read now; empty when the
    // process has ended meanwhile, denies access or is a zombie (which has none).
    virtual QStringList arguments() const = 0;
    // Whether the process was started by the user running this program (Linux: its
    // real user id is ours), read now; false when it has ended or cannot be read.
    virtual bool is_ours() const = 0;
};

class ProcessTable
{
public:
    virtual ~ProcessTable() = default;

    // Calls visit once for each running process, in the system's order, until visit
    // returns false. A process that ends or denies access before its name is read is
    // passed over. An entry is valid only during the call that receives it. False
    // when the table itself could not be listed.
    virtual bool for_each(const std::function<bool(const ProcessEntry &)> &visit) const = 0;
};

// The running system's processes, or nullptr where the platform offers no enumeration.
const ProcessTable *system_process_table();

// The arguments in the bytes of a Linux /proc/<pid>/cmdline: NUL-separated, normally
// with a NUL after the last one too, each in the system's text encoding.
QStringList arguments_from_cmdline(QByteArray bytes);

} // namespace velmo
