// The display's interpreter objects through the real interpreter: script line, result, error
// and effect, and remote callers (kind 16) that may read every value but change none.
#include "display/display_script_objects.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <string>

#include "config/freq_marker_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/waterfall_state.h"
#include "display/reference_spectrum.h"
#include "display/spectrum_history_plot.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "script/interpreter.h"
#include "script/messages.h"
#include "script/script_hooks.h"
#include "script/script_test_support.h"

namespace display_script_objects_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;

// Runs script lines through the interpreter and checks the value, the error code and the effect on
// the display's global state. The fixture saves that state, puts its own ring buffer in place of
// the analyser's, registers the display's objects and sets known values; afterwards it restores
// the state and removes the handlers. Script writes show up as changed settings and as repaint
// requests in DisplayUpdateRequests, so tests clear a request before they look for it. Remote
// callers go through the same lines but must be refused whenever a line would change something.
class DisplayScriptObjectsTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        savedDisplay_ = UConfig.Display[0];
        savedMarkers_ = UConfig.FreqMarkers;
        std::memcpy(savedStates_, FreqMarkerState, sizeof savedStates_);
        savedWaterfall_ = WaterfallStates[0];
        savedRing_ = BigBuffers[0].load();
        BigBuffers[0].store(&ring_);
        ring_.InputSampleRate = 48000.0;
        ring_.DecimationRatio = 4;
        // Everything is saved before this check: if it fails, the test body is skipped but
        // TearDown still runs and restores those copies.
        ASSERT_EQ(SPECDISP_RegisterScriptObjects(), 0);
        UConfig.Display[0].Section[1].FreqMin = 100.0;
        UConfig.Display[0].Section[1].FreqMax = 3000.0;
        UConfig.Display[0].Section[1].ColorPalContrast = 50;
        UConfig.Display[0].FreqOffset = 0.0;
        std::snprintf(UConfig.FreqMarkers.Marker[0].Name, 256, "%s", "first");
        FreqMarkerState[0].CurrValue = 1234.0;
        FreqMarkerState[0].MarkerChanged = 0;
        // Requests left over from an earlier test would otherwise look like the effect of a script
        // line.
        DisplayUpdateRequests[9] = DisplayUpdateRequests[14] = DisplayUpdateRequests[13] = 0;
    }
    void TearDown() override
    {
        // The global pointer must be put back here, because ring_ disappears together with the
        // fixture.
        BigBuffers[0].store(savedRing_);
        UConfig.Display[0] = savedDisplay_;
        UConfig.FreqMarkers = savedMarkers_;
        std::memcpy(FreqMarkerState, savedStates_, sizeof savedStates_);
        WaterfallStates[0] = savedWaterfall_;
        // Registering a null handler takes the keyword away again, so that the objects do not
        // outlast the test.
        for (const char* keyword : {"water", "fmarker", "spa", "cursor", "sref"}) CLI_RegisterHandler(keyword, nullptr, 0);
        ScriptTest::TearDown();
    }

    // Stands in for the first analyser's input buffer; the rates and the oscillator frequency that
    // scripts see under "spa" are its fields.
    T_BigBuf ring_;
    T_BigBuf* savedRing_ = nullptr;
    T_DisplayConfig savedDisplay_{};
    T_FreqMarkersConfig savedMarkers_{};
    T_FreqMarkerState savedStates_[CFG_NUM_FREQ_MARKERS]{};
    T_WATERFALL_STATE savedWaterfall_{};
};

// The section index may follow the object or the property, and without one section 0 is meant.
// Indices wrap at the 6 sections, but a very large one such as 65536 is refused and not wrapped.
TEST_F(DisplayScriptObjectsTest, WaterSectionsOffsetsAndRequests)
{
    EXPECT_DOUBLE_EQ(Evaluate("water[7].f_min").d, 100.0);  // 7 modulo 6: section 1
    EXPECT_DOUBLE_EQ(Evaluate("water[1].ctr").d, 50.0);
    EXPECT_DOUBLE_EQ(Evaluate("water.ctr[7]").d, 50.0);
    EXPECT_DOUBLE_EQ(Evaluate("water.f_max[1]").d, 3000.0);
    // The suffix k multiplies by 1000. A new limit also has to request a repaint, which the two
    // flags below show.
    EXPECT_EQ(Execute("water[1].f_max = 2.5k"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[1].FreqMax, 2500.0);
    EXPECT_EQ(DisplayUpdateRequests[9], 1);
    EXPECT_EQ(DisplayUpdateRequests[14], 1);
    EXPECT_EQ(Execute("water.f_offset2 = 100"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].FreqOffset, 100.0);
    EXPECT_EQ(Execute("water.f_offset = 100"), 0);
    EXPECT_DOUBLE_EQ(Evaluate("water.f_offset2").d, 100.0);
    // The setting is a whole number, and the fraction is cut off, not rounded: 61.9 becomes 61.
    EXPECT_EQ(Execute("water.ctr = 61.9"), 0);
    EXPECT_EQ(UConfig.Display[0].Section[0].ColorPalContrast, 61);
    EXPECT_EQ(Execute("water[65536].f_min = 1"), CLI_ERR_BAD_INDEX);
    // A value by itself is no statement, so this is a syntax error although the name is known. An
    // unknown name has its own error, whether it is read or written.
    EXPECT_EQ(Execute("water.count"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("water.nosuch = 1"), CLI_ERR_COMMAND_UNKNOWN);
    EXPECT_EQ(Evaluate("water.nosuch").error, CLI_ERR_COMMAND_UNKNOWN);
    // The strip time can be set by a script but not read.
    EXPECT_EQ(Evaluate("water.new_strip_time").error, CLI_ERR_COMMAND_UNKNOWN);
}

// A start time of 0 marks a free slot. The four times fill the slots in the order they arrive,
// without sorting, so the earliest one, 20, ends up in slot 1 and is the one that 99 replaces.
TEST_F(DisplayScriptObjectsTest, NewStripTimesFillFreeSlotsThenReplaceTheEarliest)
{
    T_WATERFALL_STATE& s = WaterfallStates[0];
    std::fill(std::begin(s.StripStartTimes), std::end(s.StripStartTimes), 0.0);
    for (int t : {50, 20, 40, 30}) EXPECT_EQ(Execute("water.new_strip_time = " + std::to_string(t)), 0);
    EXPECT_EQ(Execute("water.new_strip_time = 99"), 0);
    EXPECT_DOUBLE_EQ(s.StripStartTimes[0], 50.0);
    EXPECT_DOUBLE_EQ(s.StripStartTimes[1], 99.0);  // 20 was the earliest
    EXPECT_DOUBLE_EQ(s.StripStartTimes[2], 40.0);
    EXPECT_DOUBLE_EQ(s.StripStartTimes[3], 30.0);
    // Cleared first, so that the 1 can come only from the command.
    s.StripState = 0;
    EXPECT_EQ(Execute("water.new_strip"), 0);
    EXPECT_EQ(s.StripState, 1);
}

// Scripts count markers from 1 while the arrays count from 0: fmarker[3] is entry 2. The frequency
// lives in the marker's state and the name in the configuration, but a change to either sets
// MarkerChanged.
TEST_F(DisplayScriptObjectsTest, FrequencyMarkers)
{
    EXPECT_DOUBLE_EQ(Evaluate("fmarker.freq").d, 1234.0);
    EXPECT_EQ(Evaluate("fmarker[1].name").s, "first");
    EXPECT_EQ(Evaluate("fmarker[41].freq").error, CLI_ERR_BAD_INDEX);
    EXPECT_EQ(Execute("fmarker.freq = 1000"), 0);  // marker 1
    EXPECT_DOUBLE_EQ(FreqMarkerState[0].CurrValue, 1000.0);
    EXPECT_EQ(FreqMarkerState[0].MarkerChanged, 1);
    FreqMarkerState[0].MarkerChanged = 0;
    EXPECT_EQ(Execute("fmarker.freq = 1000"), 0);  // unchanged: no request
    EXPECT_EQ(FreqMarkerState[0].MarkerChanged, 0);
    EXPECT_EQ(Execute("fmarker[3].name = \"beacon\""), 0);
    EXPECT_STREQ(UConfig.FreqMarkers.Marker[2].Name, "beacon");
    EXPECT_EQ(FreqMarkerState[2].MarkerChanged, 1);
    // Reading a value without using it is refused as a statement, and a wrong property has another
    // error code here than under "water".
    EXPECT_EQ(Execute("fmarker.freq"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Evaluate("fmarker.colour").error, CLI_ERR_UNKNOWN_NAME);
}

// The analyser's values come from the ring buffer of the fixture, and its amplitude limit from the
// display's section 0.
TEST_F(DisplayScriptObjectsTest, AnalyserPropertiesAndCursors)
{
    EXPECT_DOUBLE_EQ(Evaluate("spa.inp_rate").d, 48000.0);
    EXPECT_DOUBLE_EQ(Evaluate("spa[0].decimator").d, 4.0);
    EXPECT_EQ(Evaluate("spa[3].inp_rate").error, CLI_ERR_BAD_INDEX);
    EXPECT_EQ(Execute("spa.lo_freq = 1.5k"), 0);
    EXPECT_DOUBLE_EQ(ring_.NcoFrequency, 1500.0);
    // Set to another value than the one the script writes, so that a write without effect would be
    // noticed.
    UConfig.Display[0].Section[0].AmplMax = 0.0;
    EXPECT_EQ(Execute("spa.ampl_max = -10"), 0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].AmplMax, -10.0);
    EXPECT_EQ(DisplayUpdateRequests[13], 1);
    // The fields are amplitude, frequency and time in that order. The plain "cursor" object reads
    // entry 0, whereas the index after spa.cursor picks the entry, and only 0 and 1 exist.
    MainFormDisplay.Cursors[1] = {-42.0, 777.0, 1.7e9};
    EXPECT_DOUBLE_EQ(Evaluate("spa.cursor[1].freq").d, 777.0);
    EXPECT_DOUBLE_EQ(Evaluate("spa.cursor[1].ampl").d, -42.0);
    EXPECT_EQ(Evaluate("spa.cursor[2].freq").error, CLI_ERR_BAD_INDEX);
    MainFormDisplay.Cursors[0] = {-3.0, 555.0, 1.6e9};
    EXPECT_DOUBLE_EQ(Evaluate("cursor.freq").d, 555.0);
    EXPECT_DOUBLE_EQ(Evaluate("cursor.time").d, 1.6e9);
    EXPECT_EQ(Evaluate("cursor.freq = 5").error, 0);  // accepted and ignored
    EXPECT_DOUBLE_EQ(MainFormDisplay.Cursors[0].Frequency, 555.0);
    EXPECT_EQ(Evaluate("cursor.ampl = 5").error, CLI_ERR_COMMAND_UNKNOWN);
    // The fixture does not save the cursors, so the test resets them itself.
    MainFormDisplay.Cursors[0] = {};
    MainFormDisplay.Cursors[1] = {};
}

// "water.clear" restarts the history: requests for the painters, and in the "3D" style the
// picture of the old spectra goes too, while the colour waterfall's style leaves it alone.
TEST_F(DisplayScriptObjectsTest, WaterClearAlsoClearsTheThreeDimensionalHistory)
{
    // SpecPlot is not saved by the fixture either.
    const T_SpecPlot saved = SpecPlot;
    struct Case {
        int32_t style;
        bool pictureCleared;
    };
    for (const Case c : {Case{CFG_STYLE_3D, true}, Case{0, false}}) {
        SpecPlot.History = QImage(40, 30, QImage::Format_RGB32);
        SpecPlot.History.fill(qRgb(200, 10, 10));
        // The background differs from the fill colour, so one pixel is enough to tell whether the
        // picture was wiped.
        SpecPlot.Background = qRgb(0, 0, 0);
        SpecPlot.LineCounter = 7;
        UConfig.Display[0].SpectrumStyleNPos = c.style;
        DisplayUpdateRequests[16] = DisplayUpdateRequests[9] = DisplayUpdateRequests[18] = 0;
        EXPECT_EQ(Execute("water.clear"), 0);
        EXPECT_EQ(DisplayUpdateRequests[16], 1);
        EXPECT_EQ(DisplayUpdateRequests[9], 1);
        // This request is a set of bits. Only the bit of value 2 is checked, so others may be set
        // as well.
        EXPECT_EQ(DisplayUpdateRequests[18] & 2, 2);
        EXPECT_EQ(SpecPlot.LineCounter, c.pictureCleared ? 0 : 7) << c.style;
        EXPECT_EQ(SpecPlot.History.pixel(20, 15), c.pictureCleared ? qRgb(0, 0, 0) : qRgb(200, 10, 10)) << c.style;
    }
    SpecPlot = saved;
    DisplayUpdateRequests[16] = DisplayUpdateRequests[9] = DisplayUpdateRequests[18] = 0;
}

// Reading has to work for values of each object. Writing is tried both as an expression and as a
// statement, since an assignment can reach the handlers either way.
TEST_F(DisplayScriptObjectsTest, RemoteCallersReadEveryValueAndChangeNone)
{
    MainFormDisplay.Cursors[0] = {-3.0, 555.0, 1.6e9};
    for (const char* read : {"water[1].f_min", "water.f_offset", "water.ctr", "water.lines", "fmarker.freq",
                             "fmarker.name", "spa.inp_rate", "spa.ampl_max", "spa.lo_freq", "cursor.freq"}) {
        EXPECT_EQ(Evaluate(read, CLI_KIND_REMOTE).error, 0) << read;
    }
    for (const char* write : {"water[1].f_min = 5", "water.f_offset = 5", "water.ctr = 5", "water.new_strip_time = 5",
                              "water.clear", "fmarker.freq = 5", "fmarker.name = \"x\"", "spa.lo_freq = 5",
                              "spa.ampl_max = 5", "spa.clear_triggered_avrg(100)"}) {
        EXPECT_EQ(Evaluate(write, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED) << write;
        EXPECT_EQ(Execute(write, CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED) << write;
    }
    // The error code alone would not show that the refusal came before the write, so the values
    // from SetUp are compared too.
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[1].FreqMin, 100.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].FreqOffset, 0.0);
    EXPECT_DOUBLE_EQ(FreqMarkerState[0].CurrValue, 1234.0);
    EXPECT_STREQ(UConfig.FreqMarkers.Marker[0].Name, "first");
    EXPECT_DOUBLE_EQ(ring_.NcoFrequency, 0.0);
    MainFormDisplay.Cursors[0] = {};
}

// Covers the switch for the reference curve and the argument checks of its file commands. The
// settings are saved as a whole, because even a failed load changes the file name.
TEST_F(DisplayScriptObjectsTest, ReferenceSpectrumFilesAndVisibility)
{
    const T_SpectrumRefConfig saved = UConfig.SpectrumRef;
    UConfig.SpectrumRef.Visible = 0;
    // Any value other than 0 should not be stored as it is: 2 becomes 1.
    EXPECT_EQ(Execute("sref.visible = 2"), 0);
    EXPECT_EQ(UConfig.SpectrumRef.Visible, 1);
    EXPECT_DOUBLE_EQ(Evaluate("sref.visible", CLI_KIND_REMOTE).d, 1.0);
    EXPECT_EQ(Evaluate("sref.visible = 0", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(UConfig.SpectrumRef.Visible, 1);
    // The name is kept even when the file cannot be read.
    EXPECT_EQ(Execute("sref.load(\"/nonexistent/x.ref\")"), CLI_ERR_FUNCTION_FAILED);
    EXPECT_STREQ(UConfig.SpectrumRef.FileName, "/nonexistent/x.ref");
    // The channel is checked before the file is written, and the message names the cause. The
    // lines below leave out the file name, the parentheses and the permission in turn, each with
    // its own error.
    EXPECT_EQ(Execute("sref.save(#9, \"x.ref\")"), CLI_ERR_BAD_INDEX);
    EXPECT_STREQ(CLI_ErrorText, "Error: illegal analyser channel");
    EXPECT_EQ(Execute("sref.save(#2)"), CLI_ERR_ARGUMENT_MISSING);
    EXPECT_EQ(Execute("sref.save \"x.ref\""), CLI_ERR_PARENTHESIS);
    EXPECT_EQ(Execute("sref.load(\"x.ref\")", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(Execute("sref.bogus"), CLI_ERR_COMMAND_UNKNOWN);
    UConfig.SpectrumRef = saved;
}

// Owned by the test below, which allocates and deletes it; CurrentSpectra just borrows the pointer
// in between.
T_SPECTRUM* g_newest = nullptr;

// The reference must be a copy with storage of its own, since the newest spectrum keeps changing
// as the analyser runs. The test gives one bin a distinct value and looks for it in the copy.
TEST_F(DisplayScriptObjectsTest, PickCopiesTheNewestSpectrumIntoTheReference)
{
    // The test deletes the reference at its end and would destroy one that somebody else has
    // loaded.
    if (ReferenceSpectrum != nullptr) GTEST_SKIP() << "a reference spectrum is loaded";
    g_newest = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 16);
    SpectrumFloats(g_newest)[5] = -12.5f;
    T_SPECTRUM* const saved = CurrentSpectra[0];
    CurrentSpectra[0] = g_newest;  // the newest spectrum of the main analyser's first channel
    // Tried first, while there is no reference yet, so that a copy made in spite of the refusal
    // would be seen.
    EXPECT_EQ(Evaluate("sref.pick", CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(ReferenceSpectrum, nullptr);
    EXPECT_EQ(Execute("sref.pick"), 0);
    ASSERT_NE(ReferenceSpectrum, nullptr);
    EXPECT_EQ(ReferenceSpectrum->iNrOfBins, 16);
    EXPECT_FLOAT_EQ(SpectrumFloats(ReferenceSpectrum)[5], -12.5f);
    EXPECT_EQ(Execute("sref.pick(#3)"), CLI_ERR_BAD_INDEX);
    // The old pointer goes back before the spectrum is deleted, so that CurrentSpectra does not
    // point to freed memory. The copy and its source are separate objects, and each has to be
    // deleted.
    CurrentSpectra[0] = saved;
    DeleteSpectrum(&ReferenceSpectrum);
    DeleteSpectrum(&g_newest);
}

}  // namespace

}  // namespace display_script_objects_test
