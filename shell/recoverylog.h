#pragma once

#include <QLoggingCategory>

namespace velmo {

// Load failures, retries and renderer ends of the main page; debug level, off unless
// QT_LOGGING_RULES="velmo.recovery.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lc_recovery)

} // namespace velmo
