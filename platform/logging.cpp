/*
 * QtInfoMsg enables both categories from info level up by default, so their debug messages stay
 * off until a logging rule turns them on.
 */
#include "platform/logging.h"

namespace velmo {

Q_LOGGING_CATEGORY(lc_tray, "velmo.tray", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_autostart, "velmo.autostart", QtInfoMsg)

} // namespace velmo
