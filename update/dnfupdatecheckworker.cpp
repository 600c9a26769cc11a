/*
 * Runs dnf check-update for the package on a worker thread and turns the result into at most one
 * updateAvailable signal. Four things end a run with no signal: a stop request, an abnormal end,
 * output that fails the strict decode, or a status other than 100.
 */
#include "update/dnfupdatecheckworker.h"

#include "foundation/textdecoding.h"
#include "platform/childprocess.h"
#include "update/dnfupdate.h"
#include "update/logging.h"

namespace velmo {

DnfUpdateCheckWorker::DnfUpdateCheckWorker(QObject *parent)
    : QThread(parent)
{
}

void DnfUpdateCheckWorker::run()
{
    ChildOptions options;
    options.timeout_ms = DNF_CHECK_TIMEOUT_MS;
    const ChildResult result = run_child(QLatin1String(DNF_PATH),
                                         {QStringLiteral("check-update"), QLatin1String(DNF_PACKAGE)},
                                         options);
    if (isInterruptionRequested())
        return;
    if (!result.exited) {
        qCDebug(lc_update) << "dnf check-update did not end normally:" << describe_child_end(result);
        return;
    }
    QString output;
    if (!decode_locale_strict(result.out, &output)) {
        qCDebug(lc_update) << "dnf check-update wrote text that is not in the locale's encoding";
        return;
    }
    // 0: nothing to update; 100: updates; anything else is dnf's own failure.
    if (result.exit_code != 0 && result.exit_code != DNF_UPDATES_AVAILABLE)
        qCDebug(lc_update) << "dnf check-update failed:" << describe_child_end(result);
    // Status 0 and dnf's own failures also reach this line; dnf_offered_version returns empty for
    // any status but 100, so nothing is emitted for them.
    const QString version = dnf_offered_version(result.exit_code, output);
    if (!version.isEmpty())
        Q_EMIT updateAvailable(version);
}

} // namespace velmo
