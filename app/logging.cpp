/*
 * Defines the velmo.instance category, shown by default from info upward.
 */
#include "app/logging.h"

namespace velmo {

Q_LOGGING_CATEGORY(lc_instance, "velmo.instance", QtInfoMsg)

} // namespace velmo
