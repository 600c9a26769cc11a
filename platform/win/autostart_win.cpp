/*
 * Reads and sets the start-at-login state through a Run-key value in the system registry, building
 * a fresh RunKeyAutostart for each call.
 */
#include "platform/autostart.h"

#include "platform/registry.h"

namespace velmo {

bool read_autostart(const AutostartEntry &entry)
{
    return RunKeyAutostart(system_registry(), entry.run_value, entry.command).is_enabled();
}

bool store_autostart(const AutostartEntry &entry, bool enabled)
{
    return RunKeyAutostart(system_registry(), entry.run_value, entry.command).set_enabled(enabled);
}

} // namespace velmo
