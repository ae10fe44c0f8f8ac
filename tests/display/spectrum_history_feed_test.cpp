// The spectrum history as a reader of the main analyser's feed: each published line goes into the
// history before any other consumer of the feed sees it, the peak hold follows the lines, a
// scrolled-back view stays on its spectra, and a spectrum stored by hand is not taken twice when
// it is then published.
#include "display/spectrum_history_feed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_averaging.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_feed.h"

namespace spectrum_history_feed_test {

namespace {

constexpr int kBins = 64;

// What a consumer after the history found when a line reached it.
struct T_Seen {
    int32_t HistoryCount;
    uint64_t CurrentIndex;  // the history's index in channel 0's current spectrum
};
std::vector<T_Seen> g_seen;

void SeeLine(int analyser)
{
    if (analyser != 0 || !IsValidSpectrum(CurrentSpectra[0])) return;
    g_seen.push_back({SpectrumBuffer.GetCount(), CurrentSpectra[0]->i64Index});
}

class SpectrumHistoryFeed : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SpectrumBuffer.Init(1 << 20, nullptr, SPECTRUM_TYPE_REAL, kBins, 0, false));
        savedDisplay_ = UConfig.Display[0];
        savedLines_ = WaterfallStates[0].Lines;
        g_seen.clear();
        SPECDISP_FreeAveragingBuffers();
        SPECHIST_StartFeedReader();
        SPECFEED_AddConsumer(SeeLine, 5);  // where the export takes its lines
    }
    void TearDown() override
    {
        SPECFEED_RemoveConsumer(SeeLine);
        SPECHIST_StopFeedReader();
        SPECFEED_Clear();
        SPECDISP_FreeAveragingBuffers();
        TimeScrollOffset = 0;
        WaterfallStates[0].Lines = savedLines_;
        UConfig.Display[0] = savedDisplay_;
        SpectrumBuffer.Init(1 << 16, nullptr, SPECTRUM_TYPE_REAL, kBins, 0, false);
    }

    // Channel c's current spectrum of the analyser, every bin at the level, at the time.
    static void SetCurrent(int analyser, int c, float level, double time)
    {
        T_SPECTRUM*& s = CurrentSpectra[SPECFEED_Slot(analyser, c)];
        DeleteSpectrum(&s);
        s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, kBins);
        ASSERT_NE(s, nullptr);
        s->iChannel = c;
        s->dblUnixTime = time;
        s->dblBinWidth_Hz = 10.0;
        float* bins = SpectrumFloats(s);
        for (int i = 0; i < kBins; ++i) bins[i] = level;
    }
    // A line of the analyser with `channels` spectra, as the driver publishes it.
    static void PublishLine(int analyser, int channels, float level, double time)
    {
        for (int c = 0; c < channels; ++c) SetCurrent(analyser, c, level + static_cast<float>(c), time);
        SPECFEED_Publish(analyser, &CurrentSpectra[SPECFEED_Slot(analyser, 0)], channels);
    }

    T_DisplayConfig savedDisplay_{};
    int32_t savedLines_ = 0;
};

}  // namespace

// Every spectrum of a main-analyser line goes into the history, and the consumers after the
// history find it there, with the history's index in the current spectrum.
TEST_F(SpectrumHistoryFeed, LinesGoIntoTheHistoryBeforeTheOtherConsumers)
{
    const int32_t before = SpectrumBuffer.GetCount();
    PublishLine(0, 2, 1.0f, 1000.0);
    PublishLine(0, 1, 2.0f, 1000.1);
    ASSERT_EQ(SpectrumBuffer.GetCount(), before + 3);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].HistoryCount, before + 2);
    EXPECT_EQ(g_seen[1].HistoryCount, before + 3);
    EXPECT_EQ(g_seen[1].CurrentIndex, SpectrumBuffer.GetLastAppendedIndex());

    T_SPECTRUM* stored = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    ASSERT_TRUE(SpectrumBuffer.GetSpectrumByIndex(SpectrumBuffer.GetLastAppendedIndex() - 1, &stored));
    EXPECT_EQ(stored->iChannel, 1);
    EXPECT_EQ(stored->dblUnixTime, 1000.0);
    EXPECT_EQ(SpectrumFloats(stored)[0], 2.0f);
    DeleteSpectrum(&stored);
}

// The second analyser's lines are not the history's, nor are lines published while no main
// window reads them.
TEST_F(SpectrumHistoryFeed, OnlyTheMainAnalysersLinesWhileTheReaderRuns)
{
    const int32_t before = SpectrumBuffer.GetCount();
    PublishLine(1, 1, 1.0f, 1000.0);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before);
    SPECHIST_StopFeedReader();
    PublishLine(0, 1, 1.0f, 1000.1);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before);
    SPECHIST_StartFeedReader();
    PublishLine(0, 1, 1.0f, 1000.2);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before + 1);
}

// With the peak hold on, the hold of channels 0 and 1 keeps the highest level of their lines.
TEST_F(SpectrumHistoryFeed, PeakHoldFollowsTheLines)
{
    UConfig.Display[0].DrawingOptions |= CFG_DRAW_PEAK_HOLD;
    UConfig.Display[0].WaterScrollInterval = 0.1;
    UConfig.Display[0].PeakInterval = 10.0;
    PublishLine(0, 2, 3.0f, 1000.0);
    PublishLine(0, 2, 1.0f, 1000.1);
    for (int c = 0; c < 2; ++c) {
        ASSERT_TRUE(IsValidSpectrum(PeakHoldSpectra[c][1])) << c;
        EXPECT_EQ(SpectrumFloats(PeakHoldSpectra[c][1])[5], 3.0f + static_cast<float>(c)) << c;
    }
}

// A waterfall view scrolled back further than it shows moves its offset on with each new line of
// channel 0, so it stays on the same spectra; a live view stays live.
TEST_F(SpectrumHistoryFeed, ScrolledBackViewStaysOnItsSpectra)
{
    const struct {
        int32_t offset;
        int32_t want;
    } cases[] = {{0, 0}, {3, 5}};
    for (const auto& c : cases) {
        SpectrumBuffer.Clear();
        for (int i = 0; i < 6; ++i) PublishLine(0, 1, 1.0f, 1000.0 + i);
        WaterfallStates[0].Lines = 2;
        TimeScrollOffset = c.offset;
        PublishLine(0, 2, 1.0f, 1010.0);  // channel 1 does not move it
        PublishLine(0, 1, 1.0f, 1011.0);
        EXPECT_EQ(TimeScrollOffset, c.want) << c.offset;
    }
}

// A spectrum stored by hand is in the history at once; published right after as a line it is not
// taken again, while the next line is.
TEST_F(SpectrumHistoryFeed, SpectrumStoredByHandIsTakenOnce)
{
    const int32_t before = SpectrumBuffer.GetCount();
    SetCurrent(0, 0, 4.0f, 1000.0);
    T_SPECTRUM* byHand = NewSpectrum(SPECTRUM_TYPE_REAL, 0, kBins);
    ASSERT_TRUE(CopySpectrum(CurrentSpectra[0], &byHand));
    EXPECT_TRUE(SPECHIST_StoreSpectrum(byHand));
    EXPECT_EQ(SpectrumBuffer.GetCount(), before + 1);
    SPECFEED_Publish(0, &CurrentSpectra[0], 1);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before + 1);
    PublishLine(0, 1, 4.0f, 1000.1);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before + 2);

    byHand->iChannel = 16;  // the transceiver's scope: no current spectrum, the history only
    EXPECT_FALSE(SPECHIST_StoreSpectrum(byHand));
    EXPECT_EQ(SpectrumBuffer.GetCount(), before + 3);
    EXPECT_EQ(CurrentSpectra[0]->dblUnixTime, 1000.1);
    DeleteSpectrum(&byHand);
}

}  // namespace spectrum_history_feed_test
