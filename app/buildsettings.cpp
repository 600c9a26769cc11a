// Compiled once per executable with that package's build settings.
#include "foundation/settings.h"
#include "update/updateschedule.h"

namespace velmo {

const bool IS_PORTABLE_BUILD = VELMO_IS_PORTABLE_BUILD;
const char SITE_URL[] = VELMO_SITE_URL;

// Only the tests' own executables define these (tests/e2e/CMakeLists.txt); the
// build offers no option for them.
#if defined(VELMO_TEST_UPDATE_FIRST_CHECK_MS) && defined(VELMO_TEST_UPDATE_INTERVAL_MS)
const UpdateSchedule UPDATE_SCHEDULE{VELMO_TEST_UPDATE_FIRST_CHECK_MS, VELMO_TEST_UPDATE_INTERVAL_MS};
#else
const UpdateSchedule UPDATE_SCHEDULE = SHIPPED_UPDATE_SCHEDULE;
#endif

} // namespace velmo
