#pragma once

namespace velmo {

// SIGTERM, SIGINT and SIGHUP end the event loop exactly like the tray's "Quitter",
// so the profile is released and the page's storage reaches the disk. A session
// logout sends SIGTERM to tray programs.
void quit_on_termination_signals();

} // namespace velmo
