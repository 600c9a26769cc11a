/*
 * Defines the three integration log categories; QtInfoMsg leaves their debug messages off by
 * default.
 */
#include "integrations/logging.h"

namespace velmo {

Q_LOGGING_CATEGORY(lc_steam, "velmo.steam", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_avatar, "velmo.avatar", QtInfoMsg)
Q_LOGGING_CATEGORY(lc_thunderbird, "velmo.thunderbird", QtInfoMsg)

} // namespace velmo
