#pragma once

#include <QLoggingCategory>

namespace velmo {

// The start of the program: velmo.instance, the one instance per user. What a later
// start tells the user (already running, the channel refused) is info or warning,
// shown by default; the rest is debug, off unless
// QT_LOGGING_RULES="velmo.instance.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lc_instance)

} // namespace velmo
