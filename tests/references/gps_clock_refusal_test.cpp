// Setting the PC clock from the GPS fix without the right to do so: the main timer's attempt is
// refused, the refusal is kept for the GPS window until the decoder starts over, and no further
// attempt is made meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "config/export_gps_settings.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "references/gps_clock_sync.h"
#include "references/gps_fix.h"
#include "support/clock_capability.h"

namespace gps_clock_refusal_test {

namespace {

std::string WithChecksum(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum & 0xFF);
    return "$" + body + tail;
}

// An RMC and a GGA sentence of the present second.
std::string SentencesOfNow()
{
    const time_t now = static_cast<time_t>(TIM_GetSystemUnixTime());
    tm utc{};
    gmtime_r(&now, &utc);
    char hms[32], date[32];
    std::snprintf(hms, sizeof hms, "%02d%02d%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::snprintf(date, sizeof date, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
    return WithChecksum(std::string("GPRMC,") + hms + ",A,4807.038,N,01131.000,E,000.0,000.0," + date + ",,") +
           WithChecksum(std::string("GPGGA,") + hms + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
}

TEST(GpsClockRefusal, ShownUntilTheDecoderStartsOver)
{
    ASSERT_TRUE(test_support::DropCapSysTime());
    const int32_t savedOptions = UConfig.Gps.Options;
    const double savedAdded = UConfig.Gps.SecondsAddedToGPStoSyncSystemTime;
    UConfig.Gps.Options = CFG_GPS_SET_SYSTEM_CLOCK;
    UConfig.Gps.SecondsAddedToGPStoSyncSystemTime = 0.0;
    GPS_Init(GPS_KIND_NMEA);
    const std::string sentences = SentencesOfNow();
    GPS_ProcessReceivedBytes(sentences.data(), static_cast<int>(sentences.size()), TIM_GetPerformanceCounterTime(),
                             nullptr);
    ASSERT_NE(GPS_ReadFix().dateValid, 0);
    GPS_SynchroniseSystemClock();
    EXPECT_EQ(GPS_ClockSetRefused.load(), 1);
    GPS_Init(GPS_KIND_NMEA);
    EXPECT_EQ(GPS_ClockSetRefused.load(), 0);
    UConfig.Gps.Options = savedOptions;
    UConfig.Gps.SecondsAddedToGPStoSyncSystemTime = savedAdded;
}

}  // namespace

}  // namespace gps_clock_refusal_test
