#pragma once

#include <QByteArray>
#include <QString>

namespace velmo {

class Registry;

// Windows: a string value under the current user's Run key; present means on.
constexpr char AUTOSTART_REG_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char AUTOSTART_REG_NAME[] = "VelmoMessenger";

// Elsewhere: a per-user XDG autostart override of the system-wide entry that the
// package installs under the same file name. Written to turn start at login off.
constexpr char AUTOSTART_OVERRIDE_TEXT[] = "[Desktop Entry]\nHidden=true\n";

// ~/.config/autostart/velmo-messenger.desktop, from the home directory alone:
// XDG_CONFIG_HOME is deliberately not consulted.
QString AUTOSTART_LINUX_OVERRIDE();

// The command stored on Windows: the running executable, quoted, then --minimized.
QString _autostart_command();

// The stored choice, read where the operating system looks for it.
bool is_autostart_enabled();

// Stores the choice at once; every failure is silent and leaves the choice as it was.
void set_autostart(bool enabled);

// The two halves behind the functions above, on what they act, so that both can be
// exercised on any system. A null registry is a system without one.
bool _override_allows_autostart(const QString &override_path);
// The rule of _override_allows_autostart over the override's bytes.
bool override_text_allows_autostart(const QByteArray &bytes);
void _write_autostart_override(const QString &override_path, bool enabled);
bool _run_key_has_autostart(const Registry *registry);
void _set_run_key_autostart(Registry *registry, bool enabled);

} // namespace velmo
