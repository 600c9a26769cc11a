/*
 * Defines the update category; messages at info level and above are enabled.
 */
#include "update/logging.h"

namespace velmo {

Q_LOGGING_CATEGORY(lc_update, "velmo.update", QtInfoMsg)

} // namespace velmo
