// The standard sample rates.
#include "dsp/standard_sample_rates.h"

double SOUND_RoundToStandardSampleRate(double rate)
{
    static constexpr double kBaseRates[17] = {
        5512.5, 8000, 11025, 22050, 44100, 48000, 96000, 192000, 8138.0208740234375,
        16276.041748046875, 37792.89512471655, 111111.11166666666, 196078.43235294116,
        125000, 250000, 500000, 1000000};
    for (double base : kBaseRates) {
        double byTwo = base;
        for (int i = 0; i < 8; ++i, byTwo /= 2.0) {
            double candidate = byTwo;
            for (int j = 0; j < 8; ++j, candidate /= 3.0) {
                const double difference = rate - candidate;
                if (difference > -1.0 && difference < 1.0) return candidate;
            }
        }
    }
    return rate;
}
