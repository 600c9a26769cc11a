#pragma once

#include "platform/autostart.h"

#include <QString>

namespace velmo {

// This program's start at login, under its own names, wherever the platform keeps it.

// The value under the Run key (Windows).
constexpr char AUTOSTART_REG_NAME[] = "VelmoMessenger";

// ~/.config/autostart/velmo-messenger.desktop (elsewhere).
QString AUTOSTART_LINUX_OVERRIDE();

// The command stored on Windows: the running executable, quoted, then --minimized.
QString autostart_command();

AutostartEntry autostart_entry();

// The stored choice, read where the operating system looks for it.
bool is_autostart_enabled();

// Stores the choice at once; true when stored. A failure leaves the choice as it was
// and is logged (velmo.autostart).
bool set_autostart(bool enabled);

} // namespace velmo
