#pragma once

// The few lines of a test runner the Wine programs share: one line per check, and the
// "N passed, N failed" summary that the test's caller reads.

#include <cstdio>

namespace wine_check {

inline int passed = 0;
inline int failed = 0;

inline void check(bool ok, const char *what, int line)
{
    if (ok) {
        ++passed;
        std::printf("ok    %s\n", what);
    } else {
        ++failed;
        std::printf("FAIL  %s (line %d)\n", what, line);
    }
    std::fflush(stdout);
}

inline int summary()
{
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace wine_check

#define CHECK(condition, what) wine_check::check((condition), (what), __LINE__)
