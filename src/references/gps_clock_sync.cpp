// Setting the system clock from the GPS fix on the main timer.
#include "references/gps_clock_sync.h"

#include <cmath>

#include "config/user_config.h"
#include "dsp/time_base.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "util/debug_log.h"

namespace {

// Calls of the main timer (10 ms each) to wait after an attempt: 5 s.
constexpr int RETRY_CALLS = 500;

int RetryCountdown = 0;

}  // namespace

bool GPS_ClockCorrection(double calibratorDifference, double calibratorReferenceAge, double fixDifference,
                         double secondsAdded, double* correction)
{
    // The guard looks at the difference that will be applied, whichever source gives it.
    const double difference = calibratorReferenceAge < 10.0 ? calibratorDifference : fixDifference;
    if (!(std::fabs(difference) <= 600.0 + secondsAdded)) return false;
    *correction = difference;
    return true;
}

void GPS_SynchroniseSystemClock()
{
    if (RetryCountdown > 0) --RetryCountdown;
    if ((UConfig.Gps.Options & CFG_GPS_SET_SYSTEM_CLOCK) == 0 || GPS_ClockSetRefused.load() != 0 ||
        RetryCountdown > 0)
        return;
    const T_GPS_FIX fix = GPS_ReadFix();
    if (fix.timeValid == 0 || fix.dateValid == 0) return;
    double correction = 0.0;
    if (!GPS_ClockCorrection(SRCAL_GetSystemMinusReferenceTime(), SRCAL_GetReferenceAge(), fix.systemMinusGpsTime,
                             UConfig.Gps.SecondsAddedToGPStoSyncSystemTime, &correction))
        return;
    RetryCountdown = RETRY_CALLS;
    const double newClock = TIM_GetSystemUnixTime() - correction + UConfig.Gps.SecondsAddedToGPStoSyncSystemTime;
    if (TIM_SetSystemTime(newClock) == 0) {
        UTL_WriteLog("SetSystemTime refused to set date and time !");
        GPS_ClockSetRefused.store(1);
    }
}
