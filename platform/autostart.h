#pragma once

#include <QByteArray>
#include <QString>

namespace velmo {

class Registry;

// Start at login for the current user, where the operating system looks for it. A
// failure to store the choice leaves it as it was, answers false and is logged
// (velmo.autostart), never shown.

// Windows: a string value under the current user's Run key; present means on.
constexpr char AUTOSTART_REG_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Elsewhere: a per-user XDG autostart override of the system-wide entry that the
// package installs under the same file name. Written to turn start at login off.
constexpr char AUTOSTART_OVERRIDE_TEXT[] = "[Desktop Entry]\nHidden=true\n";

// What names a program's start at login on every system.
struct AutostartEntry {
    // The desktop entry's file name without ".desktop".
    QString desktop_entry;
    // The name of the value under the Run key, and the command stored in it.
    QString run_value;
    QString command;
};

// The stored choice, and storing it at once (true when stored); one definition per system.
bool read_autostart(const AutostartEntry &entry);
bool store_autostart(const AutostartEntry &entry, bool enabled);

// ~/.config/autostart/<desktop_entry>.desktop, from the home directory alone:
// XDG_CONFIG_HOME is deliberately not consulted.
QString xdg_autostart_override(const QString &desktop_entry);

// The rule an override's bytes are read by: false (do not start) only for text that
// decodes cleanly and holds this program's own "Hidden=true".
bool override_text_allows_autostart(const QByteArray &bytes);

// The XDG half, on the override file it acts on, so that it runs on any system.
class XdgAutostart
{
public:
    explicit XdgAutostart(const QString &override_path);

    bool is_enabled() const;
    // True when the choice is stored; a failure is logged and changes nothing.
    bool set_enabled(bool enabled) const;

private:
    QString _override_path;
};

// The Windows half, on the registry it acts on, so that it runs on any system. A null
// registry is a system without one.
class RunKeyAutostart
{
public:
    RunKeyAutostart(Registry *registry, const QString &value_name, const QString &command);

    bool is_enabled() const;
    // True when the choice is stored; a failure is logged and changes nothing.
    bool set_enabled(bool enabled) const;

private:
    Registry *_registry;
    QString _value_name;
    QString _command;
};

} // namespace velmo
