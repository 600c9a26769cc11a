// Compiled once per executable with that package's build settings.
#include "app/settings.h"

namespace velmo {

const bool IS_PORTABLE_BUILD = VELMO_IS_PORTABLE_BUILD;
const char SITE_URL[] = VELMO_SITE_URL;

} // namespace velmo
