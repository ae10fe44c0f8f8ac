// The noise floor of a spectrum range.
#include "script/spectrum_functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "config/user_config.h"
#include "util/units.h"

namespace spectrum_functions_test {

namespace {

T_SPECTRUM* Spectrum(int32_t type, int32_t bins, int32_t unit)
{
    T_SPECTRUM* s = NewSpectrum(type, 0, bins);
    s->iScaleUnit = unit;
    s->dblScaleFactor = 1.0;
    s->dblBinWidth_Hz = 4.0;
    return s;
}

TEST(NoiseLevel, LowerQuartilePlusThreeDecibels)
{
    CFG_ClearUserConfig();
    T_SPECTRUM* s = Spectrum(SPECTRUM_TYPE_REAL, 8, UNIT_DBFS);
    const float values[8] = {-50, -90, -70, -10, -80, -60, -20, -100};
    for (int i = 0; i < 8; ++i) SpectrumFloats(s)[i] = values[i];
    // Sorted: -100 -90 -80 -70 -60 -50 -20 -10; index 8 / 4 = 2 is -80.
    EXPECT_DOUBLE_EQ(CLI_GetNoiseLevel(0, s, 0, 7), -77.0);
    // Bins 4..7 (order of the arguments does not matter): -80 -60 -20 -100 -> index 1: -80.
    EXPECT_DOUBLE_EQ(CLI_GetNoiseLevel(0, s, 7, 4), -77.0);
    // Per hertz: minus 10 log10 (4 Hz).
    EXPECT_NEAR(CLI_GetNoiseLevel(1, s, 0, 7), -77.0 - 10.0 * std::log10(4.0), 1e-12);
    // Ranges beyond the spectrum are limited to it.
    EXPECT_DOUBLE_EQ(CLI_GetNoiseLevel(0, s, -5, 100), -77.0);
    DeleteSpectrum(&s);
    EXPECT_EQ(CLI_GetNoiseLevel(0, nullptr, 0, 7), 1e300);
}

TEST(NoiseLevel, LinearUnitsAndComplexBins)
{
    CFG_ClearUserConfig();
    UConfig.Analyser[0].Channel[0].PhysicalUnit = UNIT_DBFS;
    // Complex bins of magnitude 0.01 (-40 dB) and one strong bin.
    T_SPECTRUM* s = Spectrum(SPECTRUM_TYPE_COMPLEX, 4, UNIT_LINEAR);
    float* v = SpectrumFloats(s);
    for (int i = 0; i < 4; ++i) {
        v[2 * i] = 0.006f;
        v[2 * i + 1] = 0.008f;
    }
    v[6] = 1.0f;
    EXPECT_NEAR(CLI_GetNoiseLevel(0, s, 0, 3), -40.0 + 3.0, 1e-5);
    // Another linear unit: 20 log10 of the value; a value of 0 gives -200.
    s->iScaleUnit = UNIT_VOLT;
    s->dblScaleFactor = 0.0;
    EXPECT_DOUBLE_EQ(CLI_GetNoiseLevel(0, s, 0, 3), -197.0);
    DeleteSpectrum(&s);
}

}  // namespace

}  // namespace spectrum_functions_test
