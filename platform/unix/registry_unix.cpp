#include "platform/registry.h"

namespace velmo {

// Only Windows has a registry; Steam's traces and the start-at-login choice live in
// files here.
Registry *platform_registry()
{
    return nullptr;
}

} // namespace velmo
