// The spectrum feed: lines published with sequence numbers, consumers that pull them (one that
// falls behind gets the newest line and the count it missed), a reader on another thread that
// never sees a line being rewritten, and the pull steps that run after each publication.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/spectrum_feed.h"

namespace spectrum_feed_test {

namespace {

// A real spectrum whose every bin and its time carry the same value, so a line mixed from two
// publications shows.
T_SPECTRUM* MakeSpectrum(int bins, float value, int channel)
{
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, bins);
    float* v = SpectrumFloats(s);
    for (int i = 0; i < bins; ++i) v[i] = value;
    s->dblUnixTime = value;
    s->iChannel = channel;
    return s;
}

class SpectrumFeed : public ::testing::Test {
protected:
    void SetUp() override { SPECFEED_Clear(); }
    void TearDown() override
    {
        for (auto step : steps_) SPECFEED_RemoveConsumer(step);
        for (T_SPECTRUM*& s : line_) DeleteSpectrum(&s);
        SPECFEED_Clear();
    }
    // Publishes one line of two channels whose values are `value` and value + 0.5.
    uint64_t Publish(int analyser, float value, int bins = 64)
    {
        for (int c = 0; c < 2; ++c) {
            DeleteSpectrum(&line_[c]);
            line_[c] = MakeSpectrum(bins, value + 0.5f * static_cast<float>(c), c);
        }
        return SPECFEED_Publish(analyser, line_, 2);
    }
    void AddStep(SPECFEED_ConsumerStep step, int order)
    {
        steps_.push_back(step);
        SPECFEED_AddConsumer(step, order);
    }

    T_SPECTRUM* line_[2] = {};
    std::vector<SPECFEED_ConsumerStep> steps_;
};

TEST_F(SpectrumFeed, ConsumersPullEachLineBySequenceNumber)
{
    const uint64_t before = SPECFEED_Sequence(0);
    T_SpectrumFeedReader prompt{0, before, 0};
    T_SpectrumFeedReader late{0, before, 0};
    std::shared_ptr<const T_SpectrumLine> line;
    EXPECT_FALSE(SPECFEED_Pull(&prompt, &line));

    EXPECT_EQ(Publish(0, 10.0f), before + 1);
    ASSERT_TRUE(SPECFEED_Pull(&prompt, &line));
    EXPECT_EQ(line->Sequence, before + 1);
    ASSERT_EQ(line->Count, 2);
    EXPECT_EQ(SpectrumFloats(line->Spectra[0])[0], 10.0f);
    EXPECT_EQ(SpectrumFloats(line->Spectra[1])[0], 10.5f);
    EXPECT_EQ(line->UnixTime, 10.0);
    EXPECT_EQ(prompt.Gaps, 0u);
    EXPECT_FALSE(SPECFEED_Pull(&prompt, &line));  // nothing new

    // The late consumer comes back after three more lines: it gets the newest and counts three
    // lines it missed; the prompt one keeps up line by line without a gap.
    for (float v : {11.0f, 12.0f, 13.0f}) {
        Publish(0, v);
        ASSERT_TRUE(SPECFEED_Pull(&prompt, &line));
        EXPECT_EQ(SpectrumFloats(line->Spectra[0])[0], v);
    }
    ASSERT_TRUE(SPECFEED_Pull(&late, &line));
    EXPECT_EQ(line->Sequence, before + 4);
    EXPECT_EQ(SpectrumFloats(line->Spectra[0])[0], 13.0f);
    EXPECT_EQ(late.Gaps, 3u);
    EXPECT_EQ(prompt.Gaps, 0u);
    EXPECT_EQ(SPECFEED_NewestTime(0), 13.0);

    // Taking without the spectra advances the same way.
    T_SpectrumFeedReader flag{0, before + 2, 0};
    EXPECT_TRUE(SPECFEED_Take(&flag));
    EXPECT_EQ(flag.LastSequence, before + 4);
    EXPECT_EQ(flag.Gaps, 1u);
    EXPECT_FALSE(SPECFEED_Take(&flag));
}

TEST_F(SpectrumFeed, AHeldLineStaysWhileNewerOnesArePublished)
{
    T_SpectrumFeedReader reader{1, SPECFEED_Sequence(1), 0};
    Publish(1, 1.0f);
    std::shared_ptr<const T_SpectrumLine> held;
    ASSERT_TRUE(SPECFEED_Pull(&reader, &held));
    for (int i = 2; i < 6; ++i) Publish(1, static_cast<float>(i), 32 * i);  // other sizes too
    EXPECT_EQ(SpectrumFloats(held->Spectra[0])[0], 1.0f);
    EXPECT_EQ(held->Spectra[0]->iNrOfBins, 64);
    EXPECT_TRUE(IsValidSpectrum(held->Spectra[1]));
    // The analysers count apart.
    T_SpectrumFeedReader other{0, SPECFEED_Sequence(0), 0};
    EXPECT_FALSE(SPECFEED_Pull(&other, nullptr));
}

TEST_F(SpectrumFeed, InvalidSpectraAndAnalysersAreLeftOut)
{
    T_SPECTRUM* spectra[3] = {MakeSpectrum(8, 1.0f, 0), nullptr, MakeSpectrum(8, 3.0f, 2)};
    const uint64_t before = SPECFEED_Sequence(0);
    EXPECT_EQ(SPECFEED_Publish(0, spectra, 3), before + 1);
    T_SpectrumFeedReader reader{0, before, 0};
    std::shared_ptr<const T_SpectrumLine> line;
    ASSERT_TRUE(SPECFEED_Pull(&reader, &line));
    ASSERT_EQ(line->Count, 2);
    EXPECT_EQ(line->Spectra[1]->iChannel, 2);
    EXPECT_EQ(SPECFEED_Publish(2, spectra, 3), 0u);
    EXPECT_EQ(SPECFEED_Publish(-1, spectra, 3), 0u);
    EXPECT_EQ(SPECFEED_Slot(1, 3), 7);
    EXPECT_EQ(SPECFEED_Slot(0, 4), -1);
    EXPECT_EQ(SPECFEED_Slot(2, 0), -1);
    for (T_SPECTRUM*& s : spectra) DeleteSpectrum(&s);
}

// A reader thread pulls while the main thread publishes as fast as it can: every line it gets is
// whole (all bins of both channels carry the line's value), sequence numbers only rise, and the
// lines it got plus the ones it missed add up.
TEST_F(SpectrumFeed, ReaderOnAnotherThreadNeverSeesATornLine)
{
    constexpr int kLines = 3000;
    const uint64_t first = SPECFEED_Sequence(0);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<uint64_t> taken{0};
    T_SpectrumFeedReader reader{0, first, 0};
    std::thread consumer([&] {
        std::shared_ptr<const T_SpectrumLine> line;
        uint64_t last = first;
        for (;;) {
            const bool finished = done.load();
            while (SPECFEED_Pull(&reader, &line)) {
                taken.fetch_add(1);
                if (line->Sequence <= last) torn.fetch_add(1);
                last = line->Sequence;
                const float value = SpectrumFloats(line->Spectra[0])[0];
                for (int c = 0; c < line->Count; ++c) {
                    const T_SPECTRUM* s = line->Spectra[c];
                    const float expected = value + 0.5f * static_cast<float>(c);
                    for (int i = 0; i < s->iNrOfBins; ++i) {
                        if (SpectrumFloats(s)[i] != expected) {
                            torn.fetch_add(1);
                            break;
                        }
                    }
                }
            }
            if (finished) break;
        }
    });
    for (int i = 1; i <= kLines; ++i) Publish(0, static_cast<float>(i), 256);
    done.store(true);
    consumer.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(reader.LastSequence, first + kLines);
    EXPECT_EQ(taken.load() + reader.Gaps, static_cast<uint64_t>(kLines));
}

int g_calls[2] = {};
int g_order[4] = {};
int g_orderCount = 0;
uint64_t g_seenSequence = 0;
void FirstStep(int analyser)
{
    ++g_calls[analyser];
    g_order[g_orderCount++ % 4] = 1;
    g_seenSequence = SPECFEED_Sequence(analyser);
}
void SecondStep(int)
{
    g_order[g_orderCount++ % 4] = 2;
}

// The registered pull steps run after each publication, in their order, and see the new line.
TEST_F(SpectrumFeed, RegisteredStepsRunAfterEachPublication)
{
    g_calls[0] = g_calls[1] = 0;
    g_orderCount = 0;
    AddStep(SecondStep, 20);
    AddStep(FirstStep, 10);
    AddStep(FirstStep, 10);  // registered once
    const uint64_t sequence = Publish(1, 2.0f);
    EXPECT_EQ(g_seenSequence, sequence);
    EXPECT_EQ(g_calls[1], 1);
    Publish(0, 3.0f);
    EXPECT_EQ(g_calls[0], 1);
    ASSERT_EQ(g_orderCount, 4);
    EXPECT_EQ(g_order[0], 1);
    EXPECT_EQ(g_order[1], 2);
    SPECFEED_RemoveConsumer(FirstStep);
    Publish(0, 4.0f);
    EXPECT_EQ(g_calls[0], 1);
}

}  // namespace

}  // namespace spectrum_feed_test
