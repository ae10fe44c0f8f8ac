// The circuit window's value slider: range widening, scale and position, dB conversion of
// gains and amplitudes, generator ranges at the input rate, values typed into its edit, and
// values that no track bar or integer setting holds.
#include "engine/circuit_slider.h"

#include <cmath>

#include "../script/script_test_support.h"
#include "engine_test_support.h"

namespace circuit_slider_test {

namespace {

class CircuitSlider : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
    }
    void TearDown() override
    {
        CLI_Exit();
        EngineTest::TearDown();
    }
    T_CircuitSlider slider;
};

TEST_F(CircuitSlider, RangesScalesAndPositionsOfConnectedRows)
{
    struct Case {
        const char* what;
        int code;
        double value;  // stored into the row's setting first
        double scale, min, max;
        int position;
    };
    UConfig.Blackbox[0].DelaySeconds = 0.25;
    UConfig.Counter.GateTime = 10.0;
    UConfig.Gain[0] = 0.5;
    UConfig.Generator.NoiseLevel = -100.0;
    UConfig.Generator.Osc[0].SinFreq = 1000.0;
    const Case cases[] = {
        {"Blackbox Delay (L1)", 60, 0.25, 1000.0, 0.0, 1000.0, 750},
        {"Counter Gate Time", 243, 10.0, 10.0, 1.0, 1000.0, 1 + 1000 - 100},
        {"Gain0", 5, 0.5, 1.0, -100.0, 100.0, 6},  // -6.02 dB: -100 + 100 + 6.02, truncated
        {"Noise level", 42, -100.0, 1.0, -200.0, -30.0, -200 - 30 + 100},
        {"Generator frequency 1", 36, 1000.0, 1.0, 0.0, 24000.0, 24000 - 1000},
    };
    for (const Case& c : cases) {
        T_CircuitSlider s;
        ASSERT_TRUE(CIRCUIT_ConnectSlider(&s, c.code, 48000.0)) << c.what;
        EXPECT_EQ(CIRCUIT_SliderRows()[static_cast<size_t>(s.ComboIndex)]->Id, c.code) << c.what;
        EXPECT_DOUBLE_EQ(s.Scale, c.scale) << c.what;
        EXPECT_DOUBLE_EQ(s.AllowedMin, c.min) << c.what;
        EXPECT_DOUBLE_EQ(s.AllowedMax, c.max) << c.what;
        EXPECT_EQ(s.TrackBar.Position, c.position) << c.what;
        EXPECT_EQ(UConfig.ConnectSlider1, c.code) << c.what;
    }
}

TEST_F(CircuitSlider, GainShowsDecibelsAndStoresFactors)
{
    UConfig.Gain[0] = 0.5;
    ASSERT_TRUE(CIRCUIT_ConnectSlider(&slider, 5, 48000.0));
    std::string text, unit;
    ASSERT_TRUE(CIRCUIT_ShowSliderValue(&slider, &text, &unit));
    EXPECT_EQ(text, "-6.0");
    EXPECT_EQ(unit, "dB");
    slider.TrackBar.Position = 20;
    CIRCUIT_TakeSliderPosition(&slider);
    EXPECT_NEAR(UConfig.Gain[0], 0.1, 1e-12);  // -20 dB
}

TEST_F(CircuitSlider, NoiseLevelIsStoredInDecibels)
{
    UConfig.Generator.NoiseLevel = -100.0;
    ASSERT_TRUE(CIRCUIT_ConnectSlider(&slider, 42, 48000.0));
    std::string text, unit;
    ASSERT_TRUE(CIRCUIT_ShowSliderValue(&slider, &text, &unit));
    EXPECT_EQ(text + unit, "-100.0dB");
    slider.TrackBar.Position = -150;
    CIRCUIT_TakeSliderPosition(&slider);
    EXPECT_DOUBLE_EQ(UConfig.Generator.NoiseLevel, -80.0);
}

TEST_F(CircuitSlider, GeneratorRangeFollowsTheRate)
{
    ASSERT_TRUE(CIRCUIT_ConnectSlider(&slider, 37, 48000.0));
    EXPECT_EQ(slider.TrackBar.Max, 24000);
    // The window forgets the connection after a rate change and connects again.
    slider.SliderComponent = -1;
    ASSERT_TRUE(CIRCUIT_ConnectSlider(&slider, 37, 8000.0));
    EXPECT_EQ(slider.TrackBar.Max, 4000);
    UConfig.Generator.Osc[1].ParamsChanged = 0;
    slider.TrackBar.Position = 1000;
    CIRCUIT_TakeSliderPosition(&slider);
    EXPECT_DOUBLE_EQ(UConfig.Generator.Osc[1].SinFreq, 3000.0);
    EXPECT_EQ(UConfig.Generator.Osc[1].ParamsChanged, 1);
    EXPECT_TRUE(slider.GeneratorChanged);
}

TEST_F(CircuitSlider, TypedValuesAndBadTexts)
{
    UConfig.Gain[1] = 0.5;
    ASSERT_TRUE(CIRCUIT_ConnectSlider(&slider, 6, 48000.0));
    CIRCUIT_EnterSliderText(&slider, "-20", 48000.0);
    EXPECT_NEAR(UConfig.Gain[1], 0.1, 1e-12);
    EXPECT_EQ(slider.TrackBar.Position, 20);
    // A text that does not evaluate leaves the gain as it is (the shown -20 dB, not the
    // stored factor 0.1 read as dB).
    CIRCUIT_EnterSliderText(&slider, "3 +* x", 48000.0);
    EXPECT_NEAR(UConfig.Gain[1], 0.1, 1e-12);
    EXPECT_EQ(slider.TrackBar.Position, 20);
}

TEST_F(CircuitSlider, ValuesBeyondTheTrackBarOrAnIntegerKeepTheirPlace)
{
    // A far-out value puts the track bar at its end rather than past any integer.
    UConfig.Generator.Osc[0].SinFreq = 1e12;
    ASSERT_TRUE(CIRCUIT_ConnectSlider(&slider, 36, 48000.0));
    EXPECT_EQ(slider.TrackBar.Position, slider.TrackBar.Min);
    // An integer row keeps its value when the shown value is beyond 32 bits.
    const T_CircuitComponent* intRow = nullptr;
    for (const T_CircuitComponent* r : CIRCUIT_SliderRows()) {
        if (r->ValueType == CIRCUIT_VALUE_INT32 && r->Value != nullptr) {
            intRow = r;
            break;
        }
    }
    ASSERT_NE(intRow, nullptr);
    T_CircuitSlider s;
    EXPECT_FALSE(CIRCUIT_ConnectSlider(&s, intRow->Id, 48000.0));  // no double to position by
    auto* setting = static_cast<int32_t*>(intRow->Value);
    *setting = 7;
    ASSERT_TRUE(CIRCUIT_SetSliderParameterValue(&s, 12.9));
    EXPECT_EQ(*setting, 12);
    ASSERT_TRUE(CIRCUIT_SetSliderParameterValue(&s, 1e12));
    EXPECT_EQ(*setting, 12) << intRow->Name;
}

TEST_F(CircuitSlider, NarrowedRangeMustLieInTheAllowedRange)
{
    ASSERT_TRUE(CIRCUIT_ConnectSlider(&slider, 5, 48000.0));
    EXPECT_EQ(CIRCUIT_SliderRangeLabel(&slider), "( -100 ... 100 )");
    EXPECT_TRUE(CIRCUIT_SetSliderRange(&slider, 1, -50));
    EXPECT_EQ(slider.TrackBar.Min, -50);
    EXPECT_FALSE(CIRCUIT_SetSliderRange(&slider, 2, 101));
    EXPECT_EQ(slider.TrackBar.Max, 100);
}

// The parameter list comes from a well-formed table only: a row without its end mark breaks
// the table, and nothing is offered.
TEST_F(CircuitSlider, ParameterListNeedsEveryRowsEndMark)
{
    std::vector<const T_CircuitComponent*> rows;
    ASSERT_TRUE(CIRCUIT_ListSliderRows(CircuitComponents.data(), &rows));
    EXPECT_EQ(rows.size(), 144U);
    EXPECT_EQ(rows, CIRCUIT_SliderRows());
    std::array<T_CircuitComponent, CIRCUIT_NUM_COMPONENT_ROWS + 1> broken = CircuitComponents;
    broken[100].EndMark = 0;
    EXPECT_FALSE(CIRCUIT_ListSliderRows(broken.data(), &rows));
    EXPECT_TRUE(rows.empty());
    broken[100].EndMark = CIRCUIT_END_MARK;
    broken[CIRCUIT_NUM_COMPONENT_ROWS].EndMark = 0;  // the end row needs none
    EXPECT_TRUE(CIRCUIT_ListSliderRows(broken.data(), &rows));
}

}  // namespace

}  // namespace circuit_slider_test
