#pragma once

#include <QLoggingCategory>

namespace velmo {

// The window's areas, each named velmo.<area>. Debug level, off unless QT_LOGGING_RULES
// turns them on, e.g. "velmo.recovery.debug=true" or "velmo.*.debug=true".
//   velmo.recovery     load failures, retries and renderer ends of the main page
//   velmo.contextmenu  what the right-click menu was built from
//   velmo.downloads    why a download failed
//   velmo.zoom         the zoom level's file that could not be read or written
Q_DECLARE_LOGGING_CATEGORY(lc_recovery)
Q_DECLARE_LOGGING_CATEGORY(lc_contextmenu)
Q_DECLARE_LOGGING_CATEGORY(lc_downloads)
Q_DECLARE_LOGGING_CATEGORY(lc_zoom)

} // namespace velmo
