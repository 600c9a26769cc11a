#pragma once

namespace velmo {

// When the update channels ask: the first check this long after the window is
// built, then at every interval.
struct UpdateSchedule {
    int first_check_ms;
    int interval_ms;
};

// Five seconds, then every six hours.
constexpr UpdateSchedule SHIPPED_UPDATE_SCHEDULE{5000, 21600000};

// Defined with the build settings of each executable: the shipped schedule in every
// package; test-only executables may tick faster so a test needn't wait six hours.
extern const UpdateSchedule UPDATE_SCHEDULE;

} // namespace velmo
