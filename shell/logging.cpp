/*
 * Defines the four categories the header declares; QtInfoMsg keeps their debug output off unless
 * logging rules turn it on.
 */
#include "shell/logging.h"

namespace velmo {

Q_LOGGING_CATEGORY(lc_recovery, "velmo.recovery", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_contextmenu, "velmo.contextmenu", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_downloads, "velmo.downloads", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_zoom, "velmo.zoom", QtInfoMsg)

} // namespace velmo
