#include "platform/childprocess.h"

namespace velmo {

namespace {
// Enough of a failing program's standard error to tell why; a chatty one is cut.
constexpr int ERROR_TEXT_BYTES = 500;
} // namespace

QString describe_child_end(const ChildResult &result)
{
    QString text;
    if (!result.started)
        text = QStringLiteral("could not be started");
    else if (result.interrupted)
        text = QStringLiteral("interrupted");
    else if (result.timed_out)
        text = QStringLiteral("timed out");
    else if (result.exited)
        text = QStringLiteral("exit status %1").arg(result.exit_code);
    else
        text = QStringLiteral("killed by a signal, or its end was not seen");
    const QString error = QString::fromLocal8Bit(result.err.left(ERROR_TEXT_BYTES)).trimmed();
    if (!error.isEmpty())
        text += QStringLiteral("; standard error: ") + error;
    return text;
}

} // namespace velmo
