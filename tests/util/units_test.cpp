// Unit codes, names, reading units from text, and the amplitude and power conversions.
#include "util/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace units_test {

namespace {

// Sets a calibration that makes every voltage and impedance factor visible, and puts the
// defaults back afterwards.
class UnitsTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The calibration lives in global variables, so it has
    // to be saved before it is overwritten; otherwise TearDown would put back the test values.
    void SetUp() override
    {
        savedVoltage_ = AdcFullScaleInputVoltage;
        savedImpedance_ = AdcInputImpedance;
        // Neither value is 1, so a forgotten factor changes the result: 0.4 gives 0.4 * 2.5 = 1 V
        // and 1 * 1 / 50 = 0.02 W.
        AdcFullScaleInputVoltage = 2.5;
        AdcInputImpedance = 50.0;
    }
    // GoogleTest also runs this after a failed expectation, so tests may change the globals freely
    // without restoring them.
    void TearDown() override
    {
        AdcFullScaleInputVoltage = savedVoltage_;
        AdcInputImpedance = savedImpedance_;
    }

private:
    double savedVoltage_ = 0;
    double savedImpedance_ = 0;
};

const int32_t kAmplitudeCodes[] = {2, 3, 4, 5, 8, 9, 10, 11, 12};
// Codes whose values can be turned back into an amplitude. Beyond the list above it holds 1 and
// 17, which pass the amplitude through unchanged.
const int32_t kInvertibleCodes[] = {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 17};

// Compares levels in dB absolutely and linear values relatively.
void ExpectClose(double actual, double expected, int32_t code)
{
    // Levels can be 0 dB, where a relative tolerance would shrink to almost nothing, so they get a
    // fixed one.
    if (code >= 8 && code <= 12) {
        EXPECT_NEAR(actual, expected, 1e-9);
    } else {
        // The tiny constant keeps the tolerance above zero when the expected value is 0.
        EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-12 + 1e-300);
    }
}

// Uses TEST and not the fixture, because SetUp would replace the defaults. It relies on the
// fixture restoring the globals when it runs after other tests.
TEST(Units, DefaultCalibration)
{
    EXPECT_EQ(AdcFullScaleInputVoltage, 1.0);
    EXPECT_EQ(AdcInputImpedance, 600.0);
}

TEST(Units, NamesOfAllCodes)
{
    // Only code 9 has a long name that differs from its short one. Codes -2, -1 and 1 give an
    // empty string, while codes without a name give "?".
    struct {
        int32_t code;
        const char* shortName;
        const char* longName;
    } const cases[] = {
        {-2, "", ""},      {-1, "", ""},     {0, "?", "?"},     {1, "", ""},
        {2, "%", "%"},     {3, "V", "V"},     {4, "W", "W"},     {5, "Wn", "Wn"},
        {6, "?", "?"},     {8, "dB", "dB"},   {9, "dB", "dBfs"}, {10, "dBV", "dBV"},
        {11, "dB\xC2\xB5V", "dB\xC2\xB5V"},   {12, "dBm", "dBm"}, {16, "\xC2\xB0", "\xC2\xB0"},
        {17, "Hz", "Hz"},  {18, "s", "s"},    {19, "s", "s"},    {20, "S/s", "S/s"},
        {21, "?", "?"},    {-3, "?", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(UTL_UnitName(c.code, 0), c.shortName);
        EXPECT_STREQ(UTL_UnitName(c.code, 1), c.longName);
    }
}

struct UnitTextCase {
    const char* text;
    int32_t code;
    double factor;
    // Bytes, not characters, with leading blanks and the multiplier included: "  uV" counts 4, and
    // the micro sign in UTF-8 counts 2.
    int consumed;
};

TEST(Units, ReadsMultipliersAndUnits)
{
    // Code 1 means that no unit was found, code 0 that a character was taken which forms no known
    // unit. So "x" leaves the cursor alone, while "dx" moves it by one.
    const UnitTextCase cases[] = {
        {"kHz", 17, 1e3, 3},
        {"dBm", 12, 1.0, 3},
        {"mV", 3, 1e-3, 2},
        {"12", 1, 1.0, 0},          // no unit: cursor unchanged
        {"ms", 18, 1e-3, 2},        // milli first, then seconds
        {"m ", 1, 1e-3, 1},         // milli and no unit
        {"  uV", 3, 1e-6, 4},
        {"GHz", 17, 1e9, 3},
        {"MHz", 17, 1e6, 3},
        {"TW", 4, 1e12, 2},
        {"pWn", 5, 1e-12, 3},
        {"nS/s", 20, 1e-9, 4},
        {"fs", 18, 1e-15, 2},
        {"%", 2, 1.0, 1},
        {"dB", 8, 1.0, 2},
        {"dB x", 8, 1.0, 2},
        {"dBfs", 9, 1.0, 4},
        {"dBFS", 9, 1.0, 4},
        {"dBf", 9, 1.0, 3},
        {"dBF", 9, 1.0, 3},
        {"dBV", 10, 1.0, 3},
        {"dBuV", 11, 1.0, 4},
        {"dBu", 11, 1.0, 3},
        {"dB\xC2\xB5V", 11, 1.0, 5},  // UTF-8 micro sign
        {"dB\xB5V", 11, 1.0, 4},      // Latin-1 micro sign of old settings files
        {"\xC2\xB0", 16, 1.0, 2},
        {"\xB0", 16, 1.0, 1},
        {"dx", 0, 1.0, 1},
        {"H", 0, 1.0, 1},
        {"S", 0, 1.0, 1},
        {"?", 0, 1.0, 1},
        {"x", 1, 1.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        // No case expects -1, so this start value shows whether the factor is written even when
        // the text holds no unit.
        double factor = -1.0;
        EXPECT_EQ(UTL_ParseScaleAndUnit(&cursor, &factor), c.code);
        EXPECT_EQ(factor, c.factor);
        EXPECT_EQ(cursor - c.text, c.consumed);
    }
    const char* text = "kHz";
    // The factor pointer may be null when only the code is wanted.
    EXPECT_EQ(UTL_ParseScaleAndUnit(&text, nullptr), 17);
}

TEST(Units, ReadsBackEveryName)
{
    // Code 19 is left out because it shares the name "s" with 18 and would read back as 18. Code 1
    // is left out for its empty name.
    for (int32_t code : {0, 2, 3, 4, 5, 8, 9, 10, 11, 12, 16, 17, 18, 20}) {
        const std::string name = UTL_UnitName(code, 1);
        SCOPED_TRACE(name);
        const char* cursor = name.c_str();
        EXPECT_EQ(UTL_ParseScaleAndUnit(&cursor, nullptr), code);
        // The code alone would not reveal an unread rest: "dBu" already gives 11, with the V still
        // to come.
        EXPECT_EQ(*cursor, '\0');
    }
}

TEST(Units, LinearAndDecibels)
{
    // Zero and negative input have no logarithm and give a fixed -300. The amplitude conversion
    // uses -200 for the same case.
    EXPECT_EQ(UTL_LinToDb(0.0), -300.0);
    EXPECT_EQ(UTL_LinToDb(-1.0), -300.0);
    EXPECT_DOUBLE_EQ(UTL_LinToDb(1.0), 0.0);
    EXPECT_DOUBLE_EQ(UTL_LinToDb(10.0), 20.0);
    EXPECT_DOUBLE_EQ(UTL_DbToLin(20.0), 10.0);
    EXPECT_DOUBLE_EQ(UTL_DbToLin(-40.0), 0.01);
    EXPECT_DOUBLE_EQ(UTL_DbToLin(UTL_LinToDb(0.37)), 0.37);
}

TEST_F(UnitsTest, AmplitudeInEachUnit)
{
    // x = 0.4 with V = 2.5 V and R = 50 ohms; the levels computed independently.
    const struct {
        int32_t code;
        // Worked from 0.4 * 2.5 = 1 V: code 10 gives 0 dB, code 11 adds 120 dB, and code 12 takes
        // 0.02 W = 20 mW, so 10 * log10(20) = 13.01. Code 9 leaves the voltage out: 20 *
        // log10(0.4) = -7.96. An unknown code such as 99 returns the amplitude itself.
        double expected;
    } cases[] = {
        {1, 0.4},   {2, 40.0}, {3, 1.0},   {4, 0.02},  {5, 0.16},
        {8, 0.0},   {9, -7.958800173440752},  {10, 0.0}, {11, 120.0},
        {12, 13.010299956639813},  {17, 0.4}, {99, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectClose(UTL_ConvertAmplitude(0.4, c.code), c.expected, c.code);
    }
}

TEST_F(UnitsTest, LogarithmOfNothingGivesMinus200)
{
    for (int32_t code : {8, 9, 10, 11, 12}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(UTL_ConvertAmplitude(0.0, code), -200.0);
        EXPECT_EQ(UTL_ConvertAmplitude(-0.5, code), -200.0);
    }
}

TEST_F(UnitsTest, PowerAgreesWithAmplitude)
{
    // 1e-40 lies near -800 dB, which shows that -200 stands for zero and negative input and is no
    // lower limit for small positive amplitudes. It also stays inside the limit of -1000 that the
    // power conversion applies.
    for (double x : {1e-40, 1e-6, 0.001, 0.4, 1.0, 3.7, 1e20}) {
        for (int32_t code : kAmplitudeCodes) {
            SCOPED_TRACE(std::to_string(x) + " code " + std::to_string(code));
            // The power function expects the squared amplitude, so it takes 10 * log10 where the
            // amplitude function takes 20 * log10.
            ExpectClose(UTL_ConvertPowerToUnit(x * x, code), UTL_ConvertAmplitude(x, code), code);
        }
    }
}

TEST_F(UnitsTest, PowerIsLimited)
{
    EXPECT_DOUBLE_EQ(UTL_ConvertPowerToUnit(0.0, 9), -1000.0);
    // 10 * log10(1e300) would be 3000, which is cut to 1000. Zero and NaN both end at the lower
    // limit.
    EXPECT_DOUBLE_EQ(UTL_ConvertPowerToUnit(1e300, 9), 1000.0);
    EXPECT_DOUBLE_EQ(UTL_ConvertPowerToUnit(std::nan(""), 9), -1000.0);
    EXPECT_DOUBLE_EQ(UTL_ConvertPowerToUnit(4.0, 17), 2.0);  // other codes: an amplitude
}

TEST_F(UnitsTest, UnitValuesConvertBackToAmplitude)
{
    for (double x : {1e-9, 0.001, 0.4, 1.0, 3.7, 1e6}) {
        for (int32_t code : kInvertibleCodes) {
            SCOPED_TRACE(std::to_string(x) + " code " + std::to_string(code));
            const double back = UTL_ConvertUnitToAmplitude(UTL_ConvertAmplitude(x, code), code);
            // The tolerance scales with x, since the amplitudes span 15 decades.
            EXPECT_NEAR(back, x, x * 1e-12);
        }
    }
    // Linear units keep the sign; the power units give back a signed root.
    EXPECT_DOUBLE_EQ(UTL_ConvertUnitToAmplitude(UTL_ConvertAmplitude(-0.4, 3), 3), -0.4);
    EXPECT_DOUBLE_EQ(UTL_ConvertUnitToAmplitude(-0.16, 5), -0.4);
    // -0.02 W * 50 ohms is 1 V squared in magnitude; the root, 1 V, divided by 2.5 V gives 0.4,
    // and the sign is put back.
    EXPECT_DOUBLE_EQ(UTL_ConvertUnitToAmplitude(-0.02, 4), -0.4);
}

TEST_F(UnitsTest, DbMicroVoltIgnoresAVoltageOfZeroBothWays)
{
    // With no usable voltage the factor is skipped: 20 * log10(0.01) + 120 = 80. The way back must
    // skip it too, or it would divide by zero.
    AdcFullScaleInputVoltage = 0.0;
    const double level = UTL_ConvertAmplitude(0.01, 11);
    EXPECT_DOUBLE_EQ(level, 80.0);
    EXPECT_NEAR(UTL_ConvertUnitToAmplitude(level, 11), 0.01, 1e-15);
}

TEST_F(UnitsTest, ConvertsBetweenUnits)
{
    AdcFullScaleInputVoltage = 2.0;
    // 50 % is the amplitude 0.5, and 0.5 * 2 V = 1 V.
    EXPECT_DOUBLE_EQ(UTL_ConvertUnits(50.0, 2, 3), 1.0);
    EXPECT_EQ(UTL_ConvertUnits(123.0, 99, 99), 123.0);  // equal codes: unchanged
    EXPECT_DOUBLE_EQ(UTL_ConvertUnits(0.5, 1, 2), 50.0);

    AdcFullScaleInputVoltage = 2.5;
    for (int32_t from : kInvertibleCodes) {
        for (int32_t to : kInvertibleCodes) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            const double x = 0.37;
            // Converting from one unit to another must give the same value as converting the
            // amplitude directly, for every pair of codes in the list.
            ExpectClose(UTL_ConvertUnits(UTL_ConvertAmplitude(x, from), from, to),
                        UTL_ConvertAmplitude(x, to), to);
        }
    }
}

TEST_F(UnitsTest, DbOffsetsFollowTheCalibration)
{
    EXPECT_EQ(UTL_GetDbOffsetForUnit(9), 0.0);
    // Code 8 gets no offset, although its level does include the voltage. The sum checked further
    // down therefore covers codes 10 to 12 only.
    EXPECT_EQ(UTL_GetDbOffsetForUnit(8), 0.0);
    EXPECT_EQ(UTL_GetDbOffsetForUnit(3), 0.0);
    // 20 * log10(2.5) = 7.96, and code 11 adds 120. Code 12 is 10 * log10(2.5 * 2.5 / 50 * 1000) =
    // 10 * log10(125) = 20.97.
    EXPECT_NEAR(UTL_GetDbOffsetForUnit(10), 7.958800173440752, 1e-12);
    EXPECT_NEAR(UTL_GetDbOffsetForUnit(11), 127.95880017344075, 1e-12);
    EXPECT_NEAR(UTL_GetDbOffsetForUnit(12), 20.969100130080562, 1e-12);
    // The code counts modulo 32, negative codes included.
    EXPECT_EQ(UTL_GetDbOffsetForUnit(42), UTL_GetDbOffsetForUnit(10));
    EXPECT_EQ(UTL_GetDbOffsetForUnit(-22), UTL_GetDbOffsetForUnit(10));
    EXPECT_EQ(UTL_GetDbOffsetForUnit(-1), 0.0);

    // A dBfs level plus the offset is the level in the unit.
    for (int32_t code : {10, 11, 12}) {
        EXPECT_NEAR(UTL_ConvertAmplitude(0.3, 9) + UTL_GetDbOffsetForUnit(code),
                    UTL_ConvertAmplitude(0.3, code), 1e-9);
    }

    AdcFullScaleInputVoltage = 10.0;
    // The offset follows the global at the time of the call: 20 * log10(10) = 20.
    EXPECT_NEAR(UTL_GetDbOffsetForUnit(10), 20.0, 1e-12);
}

TEST_F(UnitsTest, ArrayMatchesSingleValues)
{
    const std::vector<float> source = {1e-20f, 1e-6f, 0.001f, 0.25f, 0.4f, 1.0f, 3.7f, 1000.0f};
    for (int32_t code : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 17, 99}) {
        SCOPED_TRACE(code);
        std::vector<float> out(source.size(), -1.0f);
        UTL_ConvertAmplitudeArray(code, static_cast<int32_t>(source.size()), source.data(),
                                  out.data());
        for (size_t i = 0; i < source.size(); ++i) {
            // Starts from the float element, so the rounding of 0.4f does not count as an error of
            // the array function.
            const double expected = UTL_ConvertAmplitude(source[i], code);
            if (code >= 8 && code <= 12) {
                EXPECT_NEAR(out[i], expected, 5e-4) << i;
            } else {
                // Single precision: relative error, and squares below float's normal range.
                EXPECT_NEAR(out[i], expected, std::fabs(expected) * 1e-6 + 1e-37) << i;
            }
        }
    }
}

TEST_F(UnitsTest, ArrayFloors)
{
    const std::vector<float> source = {0.0f, -1.0f, 1e-31f, 1e-30f, 2e-30f};
    std::vector<float> out(source.size());
    const auto n = static_cast<int32_t>(source.size());

    UTL_ConvertAmplitudeArray(8, n, source.data(), out.data());
    // Code 8 gives -600 for elements up to 1e-30. The element is tested before the voltage is
    // applied: 1e-30 * 2.5 would otherwise give about -592.
    EXPECT_EQ(out[0], -600.0f);
    EXPECT_EQ(out[1], -600.0f);
    EXPECT_EQ(out[2], -600.0f);
    EXPECT_EQ(out[3], -600.0f);
    EXPECT_NEAR(out[4], 20.0 * std::log10(2e-30 * 2.5), 1e-3);

    for (int32_t code : {9, 10, 11, 12}) {
        SCOPED_TRACE(code);
        UTL_ConvertAmplitudeArray(code, n, source.data(), out.data());
        EXPECT_EQ(out[0], -200.0f);
        EXPECT_EQ(out[1], -200.0f);
        EXPECT_GT(out[2], -700.0f);  // tiny but positive elements keep their level
    }

    // Code 8 uses the voltage only from 1e-30 V on.
    AdcFullScaleInputVoltage = 1e-31;
    const float one = 1.0f;
    float level = -1.0f;
    UTL_ConvertAmplitudeArray(8, 1, &one, &level);
    // The voltage of 1e-31 is left out, so 1.0 gives 0 dB and not -620.
    EXPECT_EQ(level, 0.0f);
}

TEST_F(UnitsTest, ArrayConvertsInPlace)
{
    std::vector<float> data = {0.1f, 1.0f, 10.0f};
    UTL_ConvertAmplitudeArray(9, 3, data.data(), data.data());
    EXPECT_NEAR(data[0], -20.0f, 1e-4);
    EXPECT_NEAR(data[1], 0.0f, 1e-6);
    EXPECT_NEAR(data[2], 20.0f, 1e-4);

    UTL_ConvertAmplitudeArray(1, 3, data.data(), data.data());  // copying onto itself
    EXPECT_NEAR(data[2], 20.0f, 1e-4);

    // A count of 0 must leave the data alone; another conversion would turn 20 into about 26.
    UTL_ConvertAmplitudeArray(9, 0, data.data(), data.data());  // nothing to do
    EXPECT_NEAR(data[2], 20.0f, 1e-4);
}

}  // namespace

}  // namespace units_test
