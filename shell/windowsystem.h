#pragma once

namespace velmo {

// Wayland lets no program place its window nor tells it that its window is minimised;
// the rest of the program asks here rather than guessing from what it sees.
bool on_wayland();

enum class TrayClick { Hide, Show };

// What a click on the tray icon does with the window. Where the window system reports
// minimisation, a window shown and not minimised is hidden. Where it does not (Wayland),
// a window that looks shown may be minimised or buried: only the active window is
// surely in sight and is hidden; any other is brought forward.
TrayClick tray_click_action(bool reports_minimised, bool visible, bool minimised, bool active);

} // namespace velmo
