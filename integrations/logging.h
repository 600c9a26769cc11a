#pragma once

#include <QLoggingCategory>

namespace velmo {

// Why an integration came to nothing: Steam's registry and files (velmo.steam), the
// account picture and e-mail sync (velmo.avatar). Debug level, off unless
// QT_LOGGING_RULES turns them on, e.g. "velmo.steam.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lc_steam)
Q_DECLARE_LOGGING_CATEGORY(lc_avatar)

} // namespace velmo
