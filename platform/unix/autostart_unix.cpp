#include "platform/autostart.h"

namespace velmo {

// The desktop reads the package's system-wide entry unless the user's override hides it.
bool read_autostart(const AutostartEntry &entry)
{
    return XdgAutostart(xdg_autostart_override(entry.desktop_entry)).is_enabled();
}

bool store_autostart(const AutostartEntry &entry, bool enabled)
{
    return XdgAutostart(xdg_autostart_override(entry.desktop_entry)).set_enabled(enabled);
}

} // namespace velmo
