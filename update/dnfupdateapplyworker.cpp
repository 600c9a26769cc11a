#include "update/dnfupdateapplyworker.h"

#include "platform/childprocess.h"
#include "update/dnfupdate.h"
#include "update/logging.h"

namespace velmo {

DnfUpdateApplyWorker::DnfUpdateApplyWorker(QObject *parent)
    : QThread(parent)
{
}

void DnfUpdateApplyWorker::run()
{
    // Once pkexec has started dnf as root we could not stop it, and must not: an
    // upgrade cut short can leave the package database half-written. So the upgrade
    // gets its own session (a signal to our group doesn't reach it), writes to the
    // null device (a pipe would kill it with SIGPIPE once we are gone), and is never
    // killed: the time-out and quitting only stop our wait.
    ChildOptions options;
    options.timeout_ms = DNF_UPGRADE_TIMEOUT_MS;
    options.new_session = true;
    options.discard_output = true;
    options.kill_on_timeout = false;
    const ChildResult result = run_child(
            QLatin1String(PKEXEC_PATH),
            {QLatin1String(DNF_PATH), QStringLiteral("upgrade"), QStringLiteral("-y"), QLatin1String(DNF_PACKAGE)},
            options);
    if (!result.succeeded())
        qCDebug(lc_update) << "pkexec dnf upgrade failed:" << describe_child_end(result);
    Q_EMIT finished_ok(result.succeeded());
}

} // namespace velmo
