#pragma once

#include <QLoggingCategory>

namespace velmo {

// The update channels: which one this install uses, and why a check or an upgrade
// came to nothing. Debug level, off unless QT_LOGGING_RULES="velmo.update.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lc_update)

} // namespace velmo
