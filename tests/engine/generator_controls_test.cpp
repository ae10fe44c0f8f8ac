// The arithmetic of the generator window's controls: slider positions, units, range checks
// with their colours, level texts and the waveform editor's lines.
#include "engine/generator_controls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound_module.h"
#include "engine_test_support.h"

namespace generator_controls_test {

namespace {

// Checks the generator's control arithmetic by calling its functions directly, with no window
// open. Slider, range, unit and level functions get their input as arguments, so plain tests
// compare tables of input and expected result. The editor tests work on the shared table
// SOUND_ArbitraryWaveform and its length, so they run on the engine fixture and prepare that table
// first.
TEST(GeneratorControls, SliderPositionsAndFrequencies)
{
    // The position is the share of the range times the maximum: 1000 / 5000 * 50000 = 10000. Empty
    // or crossed ranges and NAN must give 0, as they have no usable share.
    const struct {
        double f, fmin, fmax;
        int max;
        int position;
    } cases[] = {
        {1000.0, 0.0, 5000.0, 50000, 10000},
        {-100.0, 0.0, 5000.0, 50000, 0},       // below the range
        {1e12, 0.0, 5000.0, 50000, 50000},     // far above: clamped before it is an integer
        {-1e12, -5000.0, 5000.0, 50000, 0},
        {1000.0, 0.0, 0.0, 0, 0},              // empty range
        {1000.0, 2000.0, 1000.0, 100, 0},      // crossed range
        {NAN, 0.0, 5000.0, 100, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GENERATOR_FreqToSliderPosition(c.f, c.fmin, c.fmax, c.max), c.position) << c.f;
    }
    EXPECT_DOUBLE_EQ(GENERATOR_SliderPositionToFreq(25000, 0.0, 5000.0, 50000), 2500.0);
    // A slider of maximum 0 gives fmin.
    EXPECT_DOUBLE_EQ(GENERATOR_SliderPositionToFreq(0, 300.0, 0.0, 0), 300.0);
    EXPECT_EQ(GENERATOR_SliderMaxPosition(0.0), 0);
    // Ten steps per hertz: 24000 Hz gives 240000. At 1e12 Hz the count no longer fits an int and
    // stays at 2147483647.
    EXPECT_EQ(GENERATOR_SliderMaxPosition(24000.0), 240000);
    EXPECT_EQ(GENERATOR_SliderMaxPosition(1e12), 2147483647);
}

TEST(GeneratorControls, RangeFollowsTheRateAndTheIqOutput)
{
    EXPECT_DOUBLE_EQ(GENERATOR_SliderMinFreq(false, 48000.0), 0.0);
    EXPECT_DOUBLE_EQ(GENERATOR_SliderMinFreq(true, 48000.0), -24000.0);
    EXPECT_DOUBLE_EQ(GENERATOR_SliderMaxFreq(48000.0), 24000.0);
    // After a rate change the limits move with it.
    EXPECT_DOUBLE_EQ(GENERATOR_SliderMinFreq(true, 8000.0), -4000.0);

    // A value outside the limits is replaced by the limit, 30000 becoming 24000. A crossed pair
    // keeps its value and only changes colour; a maximum equal to the minimum already counts as
    // crossed.
    const struct {
        double value;
        bool isMax;
        double other;
        double result;
        T_GenRangeColour colour;
    } cases[] = {
        {5000.0, true, 0.0, 5000.0, T_GenRangeColour::Normal},
        {30000.0, true, 0.0, 24000.0, T_GenRangeColour::OutOfLimits},
        {-10.0, false, 5000.0, 0.0, T_GenRangeColour::OutOfLimits},
        {0.0, true, 0.0, 0.0, T_GenRangeColour::Crossed},
        {6000.0, false, 5000.0, 6000.0, T_GenRangeColour::Crossed},
    };
    for (const auto& c : cases) {
        const T_GenRangeResult r = GENERATOR_CheckSliderRange(c.value, c.isMax, c.other, 0.0, 24000.0);
        EXPECT_DOUBLE_EQ(r.Value, c.result) << c.value;
        EXPECT_EQ(r.Colour, c.colour) << c.value;
    }
}

TEST(GeneratorControls, UnitsAndLevelTexts)
{
    EXPECT_DOUBLE_EQ(GENERATOR_FreqToUnitValue(4.0, false), 4.0);
    EXPECT_DOUBLE_EQ(GENERATOR_FreqToUnitValue(4.0, true), 0.25);
    // The period of 0 Hz would be a division by zero, so 99999 stands for it, and 99999 converts
    // back to exactly 0.
    EXPECT_DOUBLE_EQ(GENERATOR_FreqToUnitValue(0.0, true), 99999.0);
    EXPECT_DOUBLE_EQ(GENERATOR_UnitValueToFreq(99999.0, true), 0.0);
    EXPECT_DOUBLE_EQ(GENERATOR_UnitValueToFreq(0.0, true), 99999.0);
    EXPECT_DOUBLE_EQ(GENERATOR_UnitValueToFreq(0.5, true), 2.0);

    // Amplitude is 10^(dB / 20), so -20 gives 0.1. Text that is no whole number, or one too large,
    // falls back to 0.01, which is -40 dB.
    const struct {
        const char* text;
        double amplitude;
    } levels[] = {{"-20", 0.1}, {" 0 ", 1.0}, {"-6.5", 0.01}, {"", 0.01}, {"abc", 0.01}, {"99999999999", 0.01}};
    for (const auto& l : levels) EXPECT_NEAR(GENERATOR_LevelTextToAmplitude(l.text), l.amplitude, 1e-12) << l.text;
    EXPECT_DOUBLE_EQ(GENERATOR_NoiseTextToLevel("-60", -50.5), -60.0);
    EXPECT_DOUBLE_EQ(GENERATOR_NoiseTextToLevel("x", -50.5), -50.0);
}

class GeneratorEditor : public engine_test::EngineTest {};

TEST_F(GeneratorEditor, LineFromEdgeToEdgeWritesEveryPoint)
{
    SOUND_ClearArbitraryWaveform(1024);
    // 5 lies outside -1..1, so a point that the line skips fails the check below.
    for (float& v : SOUND_ArbitraryWaveform) v = 5.0f;
    const int w = 300, h = 101;
    // 300 columns serve 1024 points, so the line must also fill the points between columns. Row 0
    // is +1 and the bottom row -1.
    GENERATOR_DrawWaveformLine(w - 1, h - 1, 0, 0, w, h);  // drawn right to left
    for (int i = 0; i < 1024; ++i) {
        ASSERT_LE(std::fabs(SOUND_ArbitraryWaveform[i]), 1.0f) << i;
    }
    EXPECT_FLOAT_EQ(SOUND_ArbitraryWaveform[0], 1.0f);
    EXPECT_LT(SOUND_ArbitraryWaveform[1023], -0.99f);
}

TEST_F(GeneratorEditor, TinyImageOrEmptyTable)
{
    SOUND_ClearArbitraryWaveform(16);
    SOUND_ArbitraryWaveform[0] = 0.5f;
    GENERATOR_DrawWaveformLine(0, 0, 8, 8, 8, 100);  // too narrow: nothing
    EXPECT_FLOAT_EQ(SOUND_ArbitraryWaveform[0], 0.5f);
    SOUND_ArbitraryWaveformLength = 0;
    GENERATOR_DrawWaveformLine(0, 50, 0, 50, 100, 101);
    EXPECT_EQ(SOUND_ArbitraryWaveformLength, 1024);  // an empty table becomes 1024 zeros first
    EXPECT_EQ(GENERATOR_WaveformValueToY(1.0f, 100), 0);
    EXPECT_EQ(GENERATOR_WaveformValueToY(-1.0f, 100), 99);
    // Rows run from 0 to 99, so zero falls at 49.5 and is rounded to 50.
    EXPECT_EQ(GENERATOR_WaveformValueToY(0.0f, 100), 50);
}

}  // namespace

}  // namespace generator_controls_test
