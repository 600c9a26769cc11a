/*
 * Routes system_registry() to the test replacement while one is set, and otherwise to the
 * platform's own.
 */
#include "platform/registry.h"

namespace velmo {

namespace {
Registry *g_replacement = nullptr;
}

Registry *system_registry()
{
    return g_replacement ? g_replacement : platform_registry();
}

void set_system_registry(Registry *registry)
{
    g_replacement = registry;
}

} // namespace velmo
