// The character rings and the message queue: capacity, the almost-full limit, the modulator's
// side, the receive history, and the three ways rings used to lose or invent characters
// (clearing under a running modulator, a full receive ring, bytes above 127).
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "digimode_test_support.h"
#include "digimodes/char_rings.h"

namespace char_rings_test {

namespace {

using CharRingTest = DigimodeEngineTest;

TEST_F(CharRingTest, TransmitRingHolds4095Characters)
{
    for (int i = 0; i < 4094; ++i) DIGIMODE_PutTxChar(0, 'a');
    EXPECT_FALSE(DIGIMODE_IsTxBufferFull(0));
    DIGIMODE_PutTxChar(0, 'a');
    EXPECT_TRUE(DIGIMODE_IsTxBufferFull(0));
}

TEST_F(CharRingTest, AlmostFullLimitFollowsSymbolRateAndCode)
{
    struct Case {
        int operMode;
        int codeset;
        double symbolRate;
        int limit;
    };
    const Case cases[] = {
        {1, 5, 31.25, 9},  // trunc(32.24 / 4) + 1
        {1, 5, 0.1, 2},
        {1, 2, 45.45, 10},  // trunc(46.44 / 5) + 1
        {1, 0, 31.25, 33},
        {3, 5, 31.25, 33},  // not characters: trunc(32.24) + 1
    };
    for (const Case& c : cases) {
        DIGIMODE_ClearTxBuffer(0);
        t_DigM_Vars& v = DigiModeVars[0];
        v.Params.OperMode = 1;
        v.Params.CodesetNr = c.codeset;
        v.Params.SymbolRate = c.symbolRate;
        for (int i = 0; i < c.limit - 1; ++i) DIGIMODE_PutTxChar(0, 'x');
        v.Params.OperMode = c.operMode;
        EXPECT_FALSE(DIGIMODE_IsTxBufferAlmostFull(0)) << c.limit;
        v.Params.OperMode = 1;
        DIGIMODE_PutTxChar(0, 'x');
        v.Params.OperMode = c.operMode;
        EXPECT_TRUE(DIGIMODE_IsTxBufferAlmostFull(0)) << c.limit;
    }
}

TEST_F(CharRingTest, HellModeIgnoresTransmitCharacters)
{
    DigiModeVars[0].Params.OperMode = DIGIM_OPMODE_HELL;
    DIGIMODE_PutTxChar(0, 'a');
    DigiModeVars[0].Params.OperMode = DIGIM_OPMODE_CHARACTERS;
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), -3);
}

TEST_F(CharRingTest, EmptyRingGivesIdleOrEndAndNotifiesOnlyTheEnd)
{
    C_EdgeNotice& notice = TERM_TxCharTakenNotice(0);
    notice.Clear();
    DigiModeSettings[0].AutoSwitch2Rx = 0;
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), -3);
    EXPECT_FALSE(notice.IsRaised());
    DigiModeSettings[0].AutoSwitch2Rx = 1;
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), -4);
    EXPECT_TRUE(notice.Clear());
    DIGIMODE_PutTxChar(0, 0xE9);
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), 0xE9);
    EXPECT_TRUE(notice.IsRaised());
    DigiModeVars[0].TestTone.store(1);
    DIGIMODE_PutTxChar(0, 'a');
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), -3);
    notice.Clear();
}

TEST_F(CharRingTest, ClearingMovesTheReadIndexUpToTheWriteIndex)
{
    for (char c : std::string("0123456789")) DIGIMODE_PutTxChar(0, c);
    for (int i = 0; i < 3; ++i) DIGIMODE_GetNextTxChar(0);
    DIGIMODE_ClearTxBuffer(0);
    // Nothing is moved back to 0 under the modulator's feet: both indices stay where the
    // writer was.
    EXPECT_EQ(DigiModeVars[0].TxRing.Head, 10);
    EXPECT_EQ(DigiModeVars[0].TxRing.Tail, 10);
    EXPECT_EQ(DIGIMODE_GetNextTxChar(0), -3);
}

TEST_F(CharRingTest, ClearingWhileTheModulatorReadsSendsNoStaleCharacter)
{
    // The writer fills the ring with the number of its generation and clears it before each
    // new generation; a reader that knows a clear happened may see only newer characters.
    std::atomic<int> generation{0};
    std::atomic<bool> done{false};
    std::atomic<int> stale{0};
    std::thread modulator([&] {
        while (!done.load()) {
            const int before = generation.load();
            const int c = DIGIMODE_GetNextTxChar(0);
            if (c >= 0 && c < before) stale.fetch_add(1);
        }
    });
    for (int g = 1; g < 250; ++g) {
        for (int i = 0; i < 50; ++i) DIGIMODE_PutTxChar(0, g - 1);
        DIGIMODE_ClearTxBuffer(0);
        generation.store(g);
        for (int i = 0; i < 5; ++i) DIGIMODE_PutTxChar(0, g);
    }
    done.store(true);
    modulator.join();
    EXPECT_EQ(stale.load(), 0);
}

TEST_F(CharRingTest, FullReceiveRingDropsItsOldestEntry)
{
    for (int i = 0; i < 4096; ++i) DIGIMODE_PutRxChar(0, i & 0xFF);
    // 4095 entries remain, the oldest (0) is gone.
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 1);
    int n = 1;
    while (DIGIMODE_GetRxChar(0) >= 0) ++n;
    EXPECT_EQ(n, 4095);
    EXPECT_EQ(DigiModeVars[0].RxCharCount.load(), 4096);
}

TEST_F(CharRingTest, ReceiveStringsKeepBytesAbove127)
{
    DIGIMODE_PutRxString(0, "A\x80\xE9\xFF");
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 'A');
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 0x80);
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 0xE9);
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 0xFF);
    EXPECT_EQ(DIGIMODE_GetRxChar(0), -1);
}

TEST_F(CharRingTest, HistoryRestartsAtTheClearCodeAndKeepsAtMost4096)
{
    for (char c : std::string("hello")) DIGIMODE_PutRxChar(0, c);
    char text[4100];
    EXPECT_EQ(DIGIMODE_GetRxHistory(0, text, 255), 5);
    EXPECT_STREQ(text, "hello");
    DIGIMODE_PutRxChar(0, DIGIM_RX_CLEAR_HISTORY);
    EXPECT_EQ(DIGIMODE_GetRxHistory(0, text, 255), 0);
    for (int i = 0; i < 5000; ++i) DIGIMODE_PutRxChar(0, 'a' + i % 26);
    EXPECT_EQ(DIGIMODE_GetRxHistory(0, nullptr, 10000), 4096);
    EXPECT_EQ(DIGIMODE_GetRxHistory(0, text, 3), 3);
    const std::string newest{char('a' + 4997 % 26), char('a' + 4998 % 26), char('a' + 4999 % 26)};
    EXPECT_EQ(std::string(text), newest);
}

// 3000 entries written on this thread while `take` (which appends what it read and returns how
// many) reads on another; what was read, in order.
template <typename Take>
std::vector<int> ReadWhileWriting3000(std::vector<int>* sent, Take take)
{
    std::atomic<bool> done{false};
    std::vector<int> got;
    std::thread reader([&] {
        // The flag is read before the ring: an empty ring after the writer finished means
        // everything was taken.
        for (;;) {
            const bool finished = done.load();
            if (take(got) == 0 && finished) break;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        DIGIMODE_PutRxChar(0, i & 0xFF);
        sent->push_back(i & 0xFF);
    }
    done.store(true);
    reader.join();
    return got;
}

TEST_F(CharRingTest, ReceiveRingBetweenTwoThreadsLosesNothingBelowCapacity)
{
    std::vector<int> sent;
    const std::vector<int> got = ReadWhileWriting3000(&sent, [](std::vector<int>& out) {
        const int c = DIGIMODE_GetRxChar(0);
        if (c < 0) return 0;
        out.push_back(c);
        return 1;
    });
    EXPECT_EQ(got, sent);
}

// The terminal takes the receive ring in batches: at the ring's edges a batch read gives the
// same entries, in the same order, as single reads would, and leaves what it did not take.
TEST_F(CharRingTest, BatchReadTakesTheOldestEntriesAtTheRingsEdges)
{
    struct Case {
        const char* name;
        int passed;              // entries written and read before, to move the indices on
        int written;             // entries written for the batch reads
        int maximum;             // batch size
        std::vector<int> taken;  // what each batch read returns, the last one 0
    };
    const Case cases[] = {
        {"empty", 0, 0, 1000, {0}},
        {"one", 0, 1, 1000, {1, 0}},
        {"exactly full", 0, 4095, 4096, {4095, 0}},
        {"exactly full, wrapped", 2000, 4095, 5000, {4095, 0}},
        {"wrapped", 4000, 300, 1000, {300, 0}},
        {"more pending than one batch, wrapped", 3500, 2500, 1000, {1000, 1000, 500, 0}},
        {"batch ends at the ring's end", 3096, 1500, 1000, {1000, 500, 0}},
        {"batch starts at the ring's start", 4096, 10, 4, {4, 4, 2, 0}},
        {"overfull: the oldest were dropped", 100, 5000, 1000, {1000, 1000, 1000, 1000, 95, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DIGIMODE_Exit();
        DIGIMODE_Init();
        for (int i = 0; i < c.passed; ++i) {
            DIGIMODE_PutRxChar(0, 'p');
            ASSERT_EQ(DIGIMODE_GetRxChar(0), 'p');
        }
        // Entries carry flag bits and control codes above 255, which must pass unchanged.
        const auto entry = [](int i) { return i % 3 == 0 ? 0x4000 | (i & 0xFF) : 1000 + i; };
        for (int i = 0; i < c.written; ++i) DIGIMODE_PutRxChar(0, entry(i));
        std::vector<int> expected;
        for (int i = std::max(0, c.written - (DIGIM_RING_ENTRIES - 1)); i < c.written; ++i) expected.push_back(entry(i));

        std::vector<int> got;
        std::vector<int> counts;
        std::vector<int32_t> batch(static_cast<size_t>(c.maximum) + 1, -77);
        for (size_t call = 0; call < c.taken.size(); ++call) {
            const int n = DIGIMODE_GetRxChars(0, batch.data(), c.maximum);
            counts.push_back(n);
            got.insert(got.end(), batch.begin(), batch.begin() + std::max(n, 0));
            EXPECT_EQ(batch[static_cast<size_t>(c.maximum)], -77) << "written past the batch";
        }
        EXPECT_EQ(counts, c.taken);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(DIGIMODE_GetRxChar(0), -1);
    }
}

TEST_F(CharRingTest, BatchReadOfNothingTakesNothing)
{
    for (char c : std::string("abc")) DIGIMODE_PutRxChar(0, c);
    int32_t batch[4] = {};
    EXPECT_EQ(DIGIMODE_GetRxChars(0, batch, 0), 0);
    EXPECT_EQ(DIGIMODE_GetRxChars(0, batch, -5), 0);
    EXPECT_EQ(DIGIMODE_GetRxChars(0, nullptr, 4), 0);
    EXPECT_EQ(DIGIMODE_GetRxChars(4, batch, 4), 0);
    EXPECT_EQ(DIGIMODE_GetRxChars(0, batch, 2), 2);
    EXPECT_EQ(batch[0], 'a');
    EXPECT_EQ(batch[1], 'b');
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 'c');
}

TEST_F(CharRingTest, BatchReadsBetweenTwoThreadsLoseNothingBelowCapacity)
{
    std::vector<int> sent;
    const std::vector<int> got = ReadWhileWriting3000(&sent, [](std::vector<int>& out) {
        int32_t batch[7];
        const int n = DIGIMODE_GetRxChars(0, batch, 7);
        out.insert(out.end(), batch, batch + n);
        return n;
    });
    EXPECT_EQ(got, sent);
}

TEST_F(CharRingTest, QueueCapacityFollowsTheSymbolRate)
{
    const std::pair<double, int> cases[] = {{31.25, 32}, {10.0, 15}, {1.0, 2}, {0.1, 2}};
    for (auto [rate, capacity] : cases) {
        DigiModeSettings[0].symbol_rate = rate;
        DIGIMODE_SetMode(0, DIGIM_OPMODE_CHARACTERS);
        EXPECT_EQ(DigiModeVars[0].QueueCapacity, capacity) << rate;
    }
}

TEST_F(CharRingTest, MessageQueueHandsColumnsOverAndMarksTheEnd)
{
    DigiModeSettings[0].symbol_rate = 2.0;  // capacity 3: two messages fit
    DIGIMODE_SetMode(0, DIGIM_OPMODE_HELL);
    t_DigM_TxMessage m{};
    m.NumPixels = 14;
    m.Pixels[3] = 0.5f;
    EXPECT_EQ(DIGIMODE_PutTxMessage(0, &m), 1);
    EXPECT_EQ(DIGIMODE_PutTxMessage(0, &m), 1);
    EXPECT_EQ(DIGIMODE_PutTxMessage(0, &m), 0);
    EXPECT_FALSE(DIGIMODE_IsTxIdle(0));
    DigiModeVars[0].Modem.TxState = DIGIM_TXSTATE_START;
    t_DigM_TxMessage out{};
    EXPECT_EQ(DIGIMODE_GetTxMessage(0, &out), 1);
    EXPECT_EQ(out.NumPixels, 14);
    EXPECT_EQ(out.Pixels[3], 0.5f);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_TEXT);
    DIGIMODE_ClearTxBuffer(0);
    DigiModeSettings[0].AutoSwitch2Rx = 1;
    EXPECT_EQ(DIGIMODE_GetTxMessage(0, &out), 0);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_FINISHED);
}

TEST_F(CharRingTest, NothingHappensOnABadChannelOrBeforeStart)
{
    DIGIMODE_PutTxChar(4, 'a');
    EXPECT_EQ(DIGIMODE_GetNextTxChar(-1), -3);
    EXPECT_EQ(DIGIMODE_GetRxChar(4), -1);
    DIGIMODE_Exit();
    DIGIMODE_PutRxChar(0, 'a');
    DIGIMODE_Init();
    EXPECT_EQ(DIGIMODE_GetRxChar(0), -1);
}

}  // namespace

}  // namespace char_rings_test
