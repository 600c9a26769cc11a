#pragma once

#include <QString>

namespace velmo {

#ifdef Q_OS_WIN
constexpr bool IS_WINDOWS = true;
#else
constexpr bool IS_WINDOWS = false;
#endif

// For rules that differ between the Qt versions at run time, in code both compile;
// code that only one of them compiles uses #if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0).
constexpr bool USE_QT6 = QT_VERSION_MAJOR >= 6;

// Build settings: defined per executable in buildsettings.cpp, so one library
// serves every package variant. Constant-initialised, hence safe at any time.
extern const bool IS_PORTABLE_BUILD;
extern const char SITE_URL[];

constexpr char VERSION[] = "1.1";
constexpr char APP_NAME[] = "Velmo Messenger";
// The installed desktop entry and icon share this name.
constexpr char DESKTOP_ENTRY_NAME[] = "velmo-messenger";

// The page's own requests name VelmoOS and stay at 1.0 whatever VERSION says;
// the program's own HTTP requests follow VERSION (http_user_agent()).
constexpr char WEBENGINE_USER_AGENT[] = "VelmoOS-Messenger/1.0";
constexpr char DEFAULT_CHROMIUM_FLAGS[] = "--disable-gpu-sandbox --no-sandbox";
constexpr char SOCIAL_URL_ENV[] = "VELMO_MESSENGER_URL";

QString http_user_agent();

// VELMO_MESSENGER_URL when present (even empty), else SITE_URL + "/social.html".
// Read once: the first call fixes the value for the life of the process.
QString SOCIAL_URL();

QString VERSION_CHECK_URL();

// ~/.local/share/velmo-messenger on every system, Windows included.
QString data_dir();

} // namespace velmo
