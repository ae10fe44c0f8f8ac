// Setting the system clock from GPS: which difference is applied, and the guard against
// clocks that are too far off.
#include <gtest/gtest.h>

#include "references/gps_clock_sync.h"

namespace gps_clock_sync_test {

namespace {

TEST(GpsClockCorrection, GuardTestsTheDifferenceThatIsApplied)
{
    const struct {
        const char* name;
        double calibrator, age, fix, added;
        bool applied;
        double correction;
    } cases[] = {
        {"fresh calibrator reference", 2.5, 1.0, 3000.0, 0.0, true, 2.5},
        {"old calibrator reference, fix close", 5000.0, 60.0, 1.5, 0.0, true, 1.5},
        {"old calibrator reference, fix far off", 0.0, 1e9, 3600.0, 0.0, false, 0.0},
        {"fresh calibrator reference far off", 700.0, 1.0, 0.0, 0.0, false, 0.0},
        {"seconds added widen the guard", 0.0, 1e9, 650.0, 60.0, true, 650.0},
        {"negative difference", 0.0, 1e9, -599.0, 0.0, true, -599.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double correction = 0.0;
        EXPECT_EQ(GPS_ClockCorrection(c.calibrator, c.age, c.fix, c.added, &correction), c.applied);
        if (c.applied) {
            EXPECT_DOUBLE_EQ(correction, c.correction);
        }
    }
}

}  // namespace

}  // namespace gps_clock_sync_test
