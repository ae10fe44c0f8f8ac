/*
 * Turns a receiver's rate index into a sample rate by dividing its A/D clock by a table entry.
 * Each rate function gets its divisor from the lookup function beside it, which also catches an
 * index outside the table.
 */
#include "devices/receiver_rates.h"

namespace {

constexpr double kSdrIqAdcClockHz = 66666667.0;
constexpr int32_t kSdrIqDecimation[SDRIQ_RATE_INDICES] = {8192, 4096, 1764, 1200, 600, 420, 220,
                                                          116,  52,   32,   20,   16,  340};

constexpr double kPerseusNominalClockHz = 80e6;
constexpr int32_t kPerseusDivider[PERSEUS_RATE_INDICES] = {640, 320, 160, 80, 40, 1664, 832, 416};

}  // namespace

int32_t SDRIQ_DecimationForRateIndex(int32_t rateIndex)
{
    return rateIndex >= 0 && rateIndex < SDRIQ_RATE_INDICES ? kSdrIqDecimation[rateIndex] : kSdrIqDecimation[0];
}

double SDRIQ_SampleRateForRateIndex(int32_t rateIndex)
{
    return kSdrIqAdcClockHz / SDRIQ_DecimationForRateIndex(rateIndex);
}

int32_t PERSEUS_DividerForRateIndex(int32_t rateIndex)
{
    return rateIndex >= 0 && rateIndex < PERSEUS_RATE_INDICES ? kPerseusDivider[rateIndex] : 0;
}

double PERSEUS_SampleRateForRateIndex(double adcClockHz, int32_t rateIndex)
{
    const int32_t divider = PERSEUS_DividerForRateIndex(rateIndex);
    // Must come before the division. Index 0 at 80 MHz gives 80e6 / 640 = 125000 samples per
    // second.
    if (divider == 0) return 0.0;
    if (adcClockHz <= 0.0) adcClockHz = kPerseusNominalClockHz;
    return adcClockHz / divider;
}
