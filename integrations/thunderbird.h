#pragma once

#include <QString>

namespace velmo {

// Mailbox set-up in Flatpak Thunderbird: the account's preference lines are appended
// to the default profile's prefs.js, which Thunderbird reads at its next start. The
// mailbox password never goes there; the page hands it over separately, through the
// clipboard.

constexpr char THUNDERBIRD_FLATPAK_ID[] = "org.mozilla.thunderbird";
constexpr int MAILBOX_PASSWORD_NOTICE_MS = 8000;

// What the user reads once the password is on the clipboard.
QString mailbox_password_notice();

// ~/.var/app/org.mozilla.thunderbird/.thunderbird/profiles.ini. The first call fixes
// the value for the life of the process; main() makes that call at start-up.
QString THUNDERBIRD_PROFILES_INI();

// "created", "already", "running" or "skipped". Runs on the main thread: the longest
// wait is pgrep's 3-second time-out. Why a set-up was skipped goes to the
// velmo.thunderbird logging category, at debug level.
QString configure_thunderbird_account(const QString &email, const QString &display_name);

// Starts Flatpak Thunderbird, detached; nothing is said when it can't start.
void launch_thunderbird();

// Whether configure_thunderbird_account takes this address and name at all: an
// address with an @, and neither text holding a character that prefs.js can't carry.
bool account_fields_allowed(const QString &email, const QString &display_name);

} // namespace velmo
