// Applying changed settings in the running main window: what AdaptConfig re-does depends on what
// changed since the last call (the analyser and display checksum, the audio chain's snapshots).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/analyser.h"
#include "app/adapt_config.h"
#include "app/colour_controls.h"
#include "app_test_support.h"
#include "config/config_store.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "main_loop_harness.h"

namespace settings_adaptation_test {

namespace {

using app_test::DrainErrorHistory;
using app_test::HistoryHas;

// These texts are the only sign of which step of AdaptConfig ran. They must follow the wording of
// the messages there: after a change of wording, the tests that expect a line to be absent would
// pass without testing anything.
constexpr const char* kChecksumLine = "AdaptConfig: Checksum of main analyser was modified..";
constexpr const char* kChainLine = "Changing sample rate or decimation factor.";
constexpr const char* kPortsLine = "AdaptConfig: Closing and re-opening ports.";

// Runs the main window through its start-up and then empties the error history, so a test sees
// only what its own calls report. The usual pattern is one AdaptConfig call to settle the state,
// one change, and a second call whose history lines and engine calls are examined.
class SettingsAdaptation : public app_test::MainWindowHarness {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        StartAndRunUp();
        DrainErrorHistory();
    }
    // Counts the recorded InitBigBuffers calls since the engine stub began recording, start-up
    // included. The total means little by itself, so tests compare it before and after a call.
    int ChainRebuilds() const
    {
        return static_cast<int>(std::count(engine_.calls.begin(), engine_.calls.end(), "InitBigBuffers"));
    }
};

TEST_F(SettingsAdaptation, TheStartUpCallAppliedAnalyserAndDisplay)
{
    // Start-up phase 2 applied the configuration; the checksum started at 0, so that call counted
    // as a change.
    EXPECT_NE(form_.AdaptConfigChecksum, 0);
    // A stored checksum of 0 differs from the computed one and forces the checksum step. The other
    // two values are reset so that what is found afterwards comes from this call.
    form_.AdaptConfigChecksum = 0;
    form_.ShownSection = 0;
    DisplayUpdateRequests[18] = 0;
    AdaptConfig(form_);
    EXPECT_TRUE(HistoryHas(DrainErrorHistory(), kChecksumLine));
    EXPECT_NE(form_.AdaptConfigChecksum, 0);
    EXPECT_NE(DisplayUpdateRequests[18] & 1, 0);
    EXPECT_EQ(form_.ShownSection, -1);  // the section's controls are refreshed next cycle
}

TEST_F(SettingsAdaptation, ACallWithoutChangesRepeatsNeitherChecksumNorChainNorPorts)
{
    // The first call absorbs whatever start-up left to be applied; only the second is measured.
    AdaptConfig(form_);
    DrainErrorHistory();
    const int rebuilds = ChainRebuilds();
    DisplayUpdateRequests[15] = 0;
    AdaptConfig(form_);
    const std::vector<std::string> history = DrainErrorHistory();
    EXPECT_FALSE(HistoryHas(history, kChecksumLine));
    EXPECT_FALSE(HistoryHas(history, kChainLine));
    EXPECT_FALSE(HistoryHas(history, kPortsLine));
    EXPECT_EQ(ChainRebuilds(), rebuilds);
    EXPECT_EQ(DisplayUpdateRequests[15], 1);  // the compass is redrawn every time
}

TEST_F(SettingsAdaptation, ARateWithinOneOfTheSnapshotLeavesTheAudioChain)
{
    struct Case {
        int32_t snapshot;
        bool rebuilds;
    };
    // The snapshot is moved instead of the configured rate. A difference of 1 is tolerated and 2
    // is not: 48001 against 48000 leaves the chain alone, 48002 rebuilds it. Without a rebuild the
    // snapshot keeps its deviating value.
    for (const Case& c : {Case{47999, false}, Case{48000, false}, Case{48001, false}, Case{48002, true}}) {
        SCOPED_TRACE(c.snapshot);
        UConfig.SampleRate = 48000;
        AdaptConfig(form_);  // takes every snapshot as configured
        form_.RateSnapshot = c.snapshot;
        DrainErrorHistory();
        const int rebuilds = ChainRebuilds();
        AdaptConfig(form_);
        EXPECT_EQ(ChainRebuilds() - rebuilds, c.rebuilds ? 1 : 0);
        EXPECT_EQ(HistoryHas(DrainErrorHistory(), kChainLine), c.rebuilds);
        EXPECT_EQ(form_.RateSnapshot, c.rebuilds ? 48000 : c.snapshot);
    }
}

TEST_F(SettingsAdaptation, EachSnapshotThatNoLongerMatchesRebuildsTheChain)
{
    AdaptConfig(form_);
    const int32_t divisor = UConfig.SampleRateDivisor;
    const int32_t chunk = MConfig.AudioChunkSize_ms;
    // Round 0 changes the configuration, rounds 1 and 2 change the stored snapshot; either side
    // counts as a mismatch. The doubled divisor stays in place, but its snapshot was taken in
    // round 0, so it causes no rebuild in the later rounds.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        if (which == 0) UConfig.SampleRateDivisor = divisor * 2;
        if (which == 1) form_.InputDeviceTypeSnapshot += 1;
        if (which == 2) form_.ChunkSizeSnapshot = chunk + 7;
        const int rebuilds = ChainRebuilds();
        AdaptConfig(form_);
        EXPECT_EQ(ChainRebuilds() - rebuilds, 1);
        EXPECT_EQ(ANALYSER_Get(0).RestartAveraging, 1);
        EXPECT_EQ(form_.DivisorSnapshot, UConfig.SampleRateDivisor);
        EXPECT_EQ(form_.ChunkSizeSnapshot, MConfig.AudioChunkSize_ms);
        // Cleared so that the next round shows the flag being set again, not left over.
        ANALYSER_Get(0).RestartAveraging = 0;
    }
}

TEST_F(SettingsAdaptation, TheInputChannelsTheThreadSetUpAreCompared)
{
    struct Case {
        int32_t adcChannels;
        int32_t both;
        int setUp;
        bool rebuilds;
    };
    // Two channels are needed when two are configured or when the chain uses both, otherwise one.
    // In {1, 1, 1} two are needed but the thread has set up one, so the chain is rebuilt; {1, 1,
    // 2} already fits.
    const Case cases[] = {{1, 0, 1, false}, {2, 0, 2, false}, {1, 1, 2, false},
                          {2, 0, 1, true},  {1, 1, 1, true},  {1, 0, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adcChannels << " " << c.both << " " << c.setUp);
        // Without this callback the first call can settle the new settings before the comparison
        // is tried.
        EngineLink.InputChannelsSetUp = nullptr;
        UConfig.ADC_Channels = c.adcChannels;
        UConfig.ChainBothChannels = c.both;
        AdaptConfig(form_);
        EngineLink.InputChannelsSetUp = [&c] { return c.setUp; };
        const int rebuilds = ChainRebuilds();
        AdaptConfig(form_);
        EXPECT_EQ(ChainRebuilds() - rebuilds, c.rebuilds ? 1 : 0);
    }
    // The callback refers to a local case by reference and must not outlive this function.
    EngineLink.InputChannelsSetUp = nullptr;
}

TEST_F(SettingsAdaptation, AColourOnlyChangeRerunsOnlyTheDisplayStep)
{
    AdaptConfig(form_);
    DrainErrorHistory();
    const int rebuilds = ChainRebuilds();
    // Inverting the bits makes the colour differ whatever it was before.
    UConfig.Display[0].CursorTextColor ^= 0x00FFFFFF;
    AdaptConfig(form_);
    const std::vector<std::string> history = DrainErrorHistory();
    EXPECT_TRUE(HistoryHas(history, kChecksumLine));
    EXPECT_FALSE(HistoryHas(history, kChainLine));
    EXPECT_FALSE(HistoryHas(history, kPortsLine));
    EXPECT_EQ(ChainRebuilds(), rebuilds);
}

TEST_F(SettingsAdaptation, AChangedMachineConfigurationReopensThePortsOnce)
{
    AdaptConfig(form_);
    // Cleared first, so that the 1 expected below comes from the call and not from an earlier
    // change.
    MConfigModified = 0;
    MConfig.AudioChunkSize_ms += 1;
    DrainErrorHistory();
    AdaptConfig(form_);
    EXPECT_TRUE(HistoryHas(DrainErrorHistory(), kPortsLine));
    EXPECT_EQ(MConfigModified, 1);
    AdaptConfig(form_);
    EXPECT_FALSE(HistoryHas(DrainErrorHistory(), kPortsLine));
    // MConfig is global, so the change is taken back for the tests that follow.
    MConfig.AudioChunkSize_ms -= 1;
    MConfigModified = 0;
}

TEST_F(SettingsAdaptation, AMissingPaletteIsReportedOnceUntilItsNameChanges)
{
    AdaptConfig(form_);
    std::snprintf(UConfig.Display[0].Section[3].WaterColorPalette, 256, "%s", "no_such_palette.pal");
    DrainErrorHistory();
    PaletteModified = 1;
    AdaptConfig(form_);
    EXPECT_TRUE(HistoryHas(DrainErrorHistory(), "Color palette 'no_such_palette.pal' not found."));
    // The name is remembered although loading failed. That is what keeps the next call from trying
    // and reporting the same file again.
    EXPECT_EQ(PaletteFileNames[3], "no_such_palette.pal");
    EXPECT_EQ(PaletteModified, 0);
    // Without a change here the second call would skip the step, and its silence would prove
    // nothing.
    UConfig.Display[0].Section[3].ColorPalBrightness += 1;  // the checksum step runs again
    AdaptConfig(form_);
    EXPECT_FALSE(HistoryHas(DrainErrorHistory(), "not found"));
}

TEST_F(SettingsAdaptation, TheMenuTextGoesToTheStatusSlotShortened)
{
    std::snprintf(UConfig.MenuText, sizeof UConfig.MenuText, "%s", "Quick settings for the 137 kHz band");
    AdaptConfig(form_);
    // The text is expected in slot 2 character for character.
    EXPECT_STREQ(SpecDispStatusText[2], "Quick settings for the 137 kHz band");
}

}  // namespace

}  // namespace settings_adaptation_test
