#include "update/dnfupdatecheckworker.h"

#include "foundation/textdecoding.h"
#include "platform/childprocess.h"
#include "update/dnfupdate.h"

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
    if (!result.exited || isInterruptionRequested())
        return;
    QString output;
    if (!decode_locale_strict(result.out, &output))
        return;
    const QString version = dnf_offered_version(result.exit_code, output);
    if (!version.isEmpty())
        Q_EMIT updateAvailable(version);
}

} // namespace velmo
