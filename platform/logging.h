#pragma once

#include <QLoggingCategory>

namespace velmo {

// The desktop's services as the program meets them: velmo.tray, the tray's host and
// the wait for it. Debug level, off unless QT_LOGGING_RULES="velmo.tray.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lc_tray)

} // namespace velmo
