#include "platform/trayhostwatcher.h"

#include <QTimer>

// Windows' notification area is there from the first moment of a session (Explorer
// recreates its icons itself when it restarts): nothing to wait for.

namespace velmo {

TrayHostWatcher::TrayHostWatcher(QObject *parent)
    : QObject(parent)
{
    QTimer::singleShot(0, this, [this] { _settle(false); });
}

void TrayHostWatcher::_ask_host()
{
}

void TrayHostWatcher::_settle(bool found_host)
{
    if (_ready)
        return;
    _ready = true;
    _found_host = found_host;
    Q_EMIT ready();
}

} // namespace velmo
