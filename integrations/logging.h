#pragma once

#include <QLoggingCategory>

namespace velmo {

// Why an integration came to nothing: Steam's registry and files (velmo.steam), the
// account picture and e-mail sync (velmo.avatar), the mailbox set-up in Thunderbird
// (velmo.thunderbird). Debug level, off unless QT_LOGGING_RULES turns them on, e.g.
// "velmo.steam.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lc_steam)
Q_DECLARE_LOGGING_CATEGORY(lc_avatar)
Q_DECLARE_LOGGING_CATEGORY(lc_thunderbird)

} // namespace velmo
