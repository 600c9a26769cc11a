#pragma once

#include <QLoggingCategory>

namespace velmo {

// The desktop's services as the program meets them: velmo.tray, the tray's host and
// the wait for it; velmo.autostart, the start-at-login entry that could not be written
// or removed. Debug level, off unless QT_LOGGING_RULES turns them on, e.g.
// "velmo.tray.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lc_tray)
Q_DECLARE_LOGGING_CATEGORY(lc_autostart)

} // namespace velmo
