// The interpreter object "sp" and the spectrum members of "cursor", "water" and
// "spa" through the real interpreter: script line, result, error and effect; remote callers
// (kind 16) read but change nothing.
#include "display/spectrum_script_object.h"

#include "analysis/analyser.h"
#include "dsp/spectrum_feed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <QImage>

#include "config/export_gps_settings.h"
#include "config/user_config.h"
#include "display/display_script_objects.h"
#include "display/label_places.h"
#include "analysis/long_term_average.h"
#include "display/main_form_display.h"
#include "display/waterfall_annotations.h"
#include "display/waterfall_state.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_record.h"
#include "dsp/time_base.h"
#include "script/interpreter.h"
#include "script/messages.h"
#include "script/script_hooks.h"
#include "script/script_test_support.h"
#include "support/test_support.h"

namespace spectrum_script_object_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;

// The newest spectra the objects read: the spectrum feed's current spectra of analyser 0.
T_SPECTRUM* (&g_latest)[SPECFEED_SLOTS] = CurrentSpectra;

class SpectrumScriptObjectTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        savedExport_ = UConfig.Export;
        savedDisplay_ = UConfig.Display[0];
        savedAnalyser_ = UConfig.Analyser[0];
        savedWaterfall_ = WaterfallStates[0];
        savedRing_ = BigBuffers[0].load();
        BigBuffers[0].store(&ring_);
        savedTextCount_ = SpecDispWaterfallTextCount;
        SpecDispWaterfallTextCount = 0;
        for (int i = 0; i < 2; ++i) {
            g_latest[i] = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 8);
            g_latest[i]->dblUnixTime = 1.6e9 + i;
        }
        CLI_SetSpectrumRefs(nullptr, nullptr);  // the references follow the newest spectra
        ANALYSER_Get(0).Paused = 0;
        ASSERT_EQ(SPECDISP_RegisterScriptObjects(), 0);
    }
    void TearDown() override
    {
        for (const char* keyword : {"water", "fmarker", "spa", "cursor", "sref", "sp", "fft", "rec", "wave", "window",
                                    "application"}) {
            CLI_RegisterHandler(keyword, nullptr, 0);
        }
        CLI_SetSpectrumRefs(nullptr, nullptr);
        for (T_SPECTRUM*& s : g_latest) DeleteSpectrum(&s);
        for (T_SPECTRUM*& s : MainFormDisplay.CursorSpectra) DeleteSpectrum(&s);
        SpecDispWaterfallTextCount = savedTextCount_;
        BigBuffers[0].store(savedRing_);
        WaterfallStates[0] = savedWaterfall_;
        UConfig.Analyser[0] = savedAnalyser_;
        UConfig.Display[0] = savedDisplay_;
        UConfig.Export = savedExport_;
        ANALYSER_Get(0).Paused = 0;
        for (int a = 0; a < ANALYSER_COUNT; ++a) ANALYSER_Get(a).LineAverages[0].Count = 0;
        ScriptTest::TearDown();
    }

    T_BigBuf ring_{};
    T_BigBuf* savedRing_ = nullptr;
    T_ExportConfig savedExport_{};
    T_DisplayConfig savedDisplay_{};
    T_AnalyserConfig savedAnalyser_{};
    T_WATERFALL_STATE savedWaterfall_{};
    int32_t savedTextCount_ = 0;
};

TEST_F(SpectrumScriptObjectTest, TimeOfTheReferencedSpectrum)
{
    EXPECT_DOUBLE_EQ(Evaluate("sp.time").d, 1.6e9);
    EXPECT_DOUBLE_EQ(Evaluate("spectrum[1].time").d, 1.6e9 + 1);
    EXPECT_DOUBLE_EQ(Evaluate("sp.timex").d, 1.6e9);  // the first four letters decide
    const double offset = TIM_LocalTimeOffset.load();
    EXPECT_DOUBLE_EQ(Evaluate("sp.time.local").d, 1.6e9 + offset);
    EXPECT_EQ(Evaluate("sp[2].time").error, CLI_ERR_BAD_INDEX);
    EXPECT_EQ(Evaluate("sp.time[1").error, CLI_ERR_BAD_INDEX);
    EXPECT_EQ(Evaluate("sp.").error, CLI_ERR_COMPONENT_MISSING);
    EXPECT_EQ(Execute("sp.time"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("sp.time = 5"), 0);  // accepted and ignored
    EXPECT_DOUBLE_EQ(g_latest[0]->dblUnixTime, 1.6e9);
    EXPECT_EQ(Execute("sp.bogus"), CLI_ERR_COMMAND_UNKNOWN);
    DeleteSpectrum(&g_latest[1]);
    EXPECT_EQ(Evaluate("sp[1].time").error, CLI_ERR_BAD_INDEX);  // no spectrum there
}

TEST_F(SpectrumScriptObjectTest, PauseAndResumeTheAnalysis)
{
    const T_Analyser& analyser = ANALYSER_Get(0);
    EXPECT_DOUBLE_EQ(Evaluate("sp.pause").d, 0.0);
    EXPECT_EQ(Execute("sp.pause = 1"), 0);
    EXPECT_TRUE(analyser.IsPaused());
    EXPECT_EQ(UConfig.Display[0].SpectrumActive, 0);  // the pause switches the spectrum off
    EXPECT_DOUBLE_EQ(Evaluate("sp.pause").d, 1.0);
    EXPECT_EQ(Evaluate("sp.pause = 0", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Execute("sp.pause = 0", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_TRUE(analyser.IsPaused());
    EXPECT_DOUBLE_EQ(Evaluate("sp.pause", CLI_KIND_REMOTE).d, 1.0);
    EXPECT_EQ(Execute("sp.pause = 0"), 0);
    EXPECT_FALSE(analyser.IsPaused());
    EXPECT_EQ(UConfig.Display[0].SpectrumActive, 1);
}

TEST_F(SpectrumScriptObjectTest, PrintAddsAWaterfallText)
{
    script_test::g_fakeNow = 1700000123.0;
    const double before = TIM_GetCurrentUnixTime();
    EXPECT_EQ(Execute("sp.print #2, f=1000, \"Hello\""), 0);
    const double after = TIM_GetCurrentUnixTime();
    ASSERT_EQ(SpecDispWaterfallTextCount, 1);
    const T_SpectrumTextMessage& t = SpecDispWaterfallTexts[0];
    EXPECT_STREQ(t.szText, "Hello");
    EXPECT_EQ(t.iSection, 1);
    EXPECT_DOUBLE_EQ(t.dblFrequency, 1000.0);
    EXPECT_GE(t.dblUnixTime, before);
    EXPECT_LE(t.dblUnixTime, after);

    EXPECT_EQ(Execute("sp.print(#5, t=1000, r=90, fs=12, fc=255, fa=3, fn=\"Mono\", \"a\", 1; 2)"), 0);
    ASSERT_EQ(SpecDispWaterfallTextCount, 2);
    const T_SpectrumTextMessage& u = SpecDispWaterfallTexts[0];  // the earlier time sorts first
    EXPECT_STREQ(u.szText, "a 12");
    EXPECT_EQ(u.iSection, SPECTRUM_TEXT_ALL_SECTIONS);
    EXPECT_DOUBLE_EQ(u.dblUnixTime, 1000.0);
    EXPECT_EQ(u.iRotation, 90);
    EXPECT_EQ(u.iFontSize, 12);
    EXPECT_EQ(u.iTextColor, 255);
    EXPECT_EQ(u.iFontAttributes, 3);
    EXPECT_STREQ(u.szFontName, "Mono");
    EXPECT_EQ(Execute("sp.print \"x\"", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(SpecDispWaterfallTextCount, 2);
}

TEST_F(SpectrumScriptObjectTest, SaveChecksTheChannelAndReportsTheFailedWrite)
{
    CLI_ErrorText[0] = '\0';
    EXPECT_EQ(Execute("sp.save(#9, \"x.txt\")"), CLI_ERR_BAD_INDEX);
    EXPECT_STREQ(CLI_ErrorText, "Error: illegal analyser channel");
    EXPECT_EQ(Execute("sp.save \"x.txt\""), CLI_ERR_PARENTHESIS);
    EXPECT_EQ(Execute("sp.save(#1)"), CLI_ERR_ARGUMENT_MISSING);
    test_support::TempDir dir;
    const std::string missing = "sp.save(\"" + dir.file("no/such/folder.ref") + "\")";
    EXPECT_EQ(Execute(missing.c_str()), CLI_ERR_FUNCTION_FAILED);
    const std::string saved = "sp.save(\"" + dir.file("x.ref") + "\")";
    EXPECT_EQ(Execute(saved.c_str()), 0);
    EXPECT_NE(test_support::ReadFile(dir.file("x.ref")).find("array=\r\n"), std::string::npos);
    EXPECT_EQ(Execute(saved.c_str(), CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
}

TEST_F(SpectrumScriptObjectTest, CursorSpectrumStaysTheReference)
{
    MainFormDisplay.CursorSpectra[0] = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 4);
    MainFormDisplay.CursorSpectra[0]->dblUnixTime = 1.5e9;
    EXPECT_DOUBLE_EQ(Evaluate("cursor.sp.time").d, 1.5e9);
    EXPECT_DOUBLE_EQ(Evaluate("sp.time").d, 1.5e9);  // the references stay on the cursor spectra
    EXPECT_EQ(Evaluate("cursor.spectrum[1].time").error, CLI_ERR_BAD_INDEX);
}

TEST_F(SpectrumScriptObjectTest, WaterfallAveragingAndLineMembers)
{
    ANALYSER_Get(0).LineAverages[0].Count = 3;
    ANALYSER_Get(1).LineAverages[0].Count = 7;
    EXPECT_DOUBLE_EQ(Evaluate("water.avrg_cnt").d, 3.0);
    EXPECT_DOUBLE_EQ(Evaluate("water.avrg_cnt[1]").d, 7.0);
    EXPECT_DOUBLE_EQ(Evaluate("water.avrg_cnt[5]").d, 3.0);  // other values count as 0
    EXPECT_EQ(Execute("water.avrg_cnt = 1"), CLI_ERR_COMMAND_UNKNOWN);
    EXPECT_EQ(Execute("water.avrg_max"), CLI_ERR_SYNTAX);
    EXPECT_GE(Evaluate("water.avrg_max").d, 1.0);

    T_WATERFALL_STATE& s = WaterfallStates[0];
    s.Lines = 100;
    s.CurrentLine = 30;
    UConfig.Display[0].WaterScrollEnabled = 0;
    EXPECT_DOUBLE_EQ(Evaluate("water.line_nr").d, 30.0);
    UConfig.Display[0].WaterScrollEnabled = 1;
    EXPECT_DOUBLE_EQ(Evaluate("water.line_nr").d, 70.0);
    s.CurrentLine = 0;
    EXPECT_DOUBLE_EQ(Evaluate("water.line_nr").d, 99.0);  // clamped to the last line
    SPECDISP_LabelledLine = 12;
    EXPECT_DOUBLE_EQ(Evaluate("water.line_nr", CLI_KIND_WATERFALL_LABEL).d, 12.0);
    SPECDISP_LabelledLine = 0;

    // A user label expression on a time-grid line reads the line it labels.
    T_DisplayConfig& d = UConfig.Display[0];
    d.WaterTimeLabel = CFG_TIME_LABEL_USER;
    std::snprintf(d.UserTimeLabel, sizeof d.UserTimeLabel, "%s", "str(water.line_nr)");
    std::vector<std::string> labels;
    SPECDISP_LabelObserver = [&labels](const T_SPECDISP_LABEL_PLACE& label) { labels.push_back(label.Text); };
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    SPECDISP_DrawTimeGridLine(&d, &image, 37, nullptr, 1700000000.0);
    SPECDISP_DrawTimeGridLine(&d, &image, 64, nullptr, 1700000010.0);
    SPECDISP_LabelObserver = nullptr;
    EXPECT_EQ(labels, (std::vector<std::string>{"37", "64"}));
    d.WaterTimeLabel = CFG_TIME_LABEL_NONE;
    d.UserTimeLabel[0] = '\0';
    SPECDISP_LabelledLine = 0;
}

TEST_F(SpectrumScriptObjectTest, LongTermAverageCountAndClearing)
{
    CLI_ResetLongTermAverage(0, 8);
    CLI_ResetLongTermAverage(1, 8);
    CLI_LongTermAverages[0].Weight = 5.0;
    CLI_LongTermAverages[1].Weight = 9.0;
    EXPECT_DOUBLE_EQ(Evaluate("spa.lta_cnt").d, 5.0);
    T_BigBuf* const savedSecond = BigBuffers[1].load();
    BigBuffers[1].store(&ring_);
    EXPECT_DOUBLE_EQ(Evaluate("spa[1].lta_cnt").d, 9.0);  // slot 1 reads the second channel
    BigBuffers[1].store(savedSecond);
    EXPECT_EQ(Execute("spa.clear_avrg", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_DOUBLE_EQ(Evaluate("spa.lta_cnt", CLI_KIND_REMOTE).d, 5.0);
    EXPECT_EQ(Execute("spa.clear_avrg"), 0);
    EXPECT_DOUBLE_EQ(Evaluate("spa.lta_cnt").d, 0.0);
    CLI_FreeLongTermAverage(0);
    CLI_FreeLongTermAverage(1);
}

}  // namespace

}  // namespace spectrum_script_object_test
