// The transceiver control's CI-V side on a context of the test's own: frame assembly, the
// decoder's edge cases, the poll machine, deferred frequencies, client sharing and the scope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/civ_frames.h"
#include "devices/rig_control.h"
#include "devices/rig_scope.h"

namespace rig_control_test {

namespace {

using Bytes = std::vector<uint8_t>;

// What the context wrote, per port.
std::vector<Bytes> Written[RIGCTRL_NUM_PORTS];

// Takes the place of the port's write function. One call adds one element to Written, so the tests
// can count writes as well as compare bytes, and the full count is returned as if the port had
// taken everything at once.
int Capture(T_RigControl*, int port, const uint8_t* bytes, int count, int, int* error, int* ms)
{
    Written[port].emplace_back(bytes, bytes + count);
    *error = 0;
    *ms = 0;
    return count;
}

// Gives each test a fresh context with port 0 as the radio's side and ports 1 and 2 as clients.
// The two addresses matter to the frames below: answers carry E0 94 (to the program, from the
// radio), requests 94 E0.
class RigControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written is global and would otherwise keep the frames of the test before.
        for (auto& w : Written) w.clear();
        rig_ = std::make_unique<T_RigControl>();
        RigCtrl_Init(rig_.get(), Capture, 2, nullptr);
        rig_->RadioAddress = 0x94;
        rig_->MasterAddress = 0xE0;
    }
    void Feed(int port, const Bytes& b) { RigCtrl_OnReceivedBytes(rig_.get(), port, b.data(), static_cast<int>(b.size())); }
    // The newest traffic-log text.
    std::string LastText() const
    {
        return rig_->TrafficLog.Entries[RigCtrl_GetTrafficLogIndex(rig_.get(), 1)].Text;
    }
    std::unique_ptr<T_RigControl> rig_;
};

TEST_F(RigControlTest, AnInterruptedFrameYieldsToTheNextAndNoiseIsSkipped)
{
    // Two noise bytes, then a frame cut off after its command 03, then a complete one. The second
    // FE FE has to restart the assembly. The frequency is BCD with the lowest digit pair first: 00
    // 00 10 14 00 reads backwards as 0014100000, which is 14.1 MHz.
    Feed(0, {0x11, 0x22, 0xFE, 0xFE, 0xE0, 0x94, 0x03, 0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x10, 0x14, 0x00, 0xFD});
    EXPECT_DOUBLE_EQ(rig_->VfoFrequency, 14100000.0);
    EXPECT_EQ(rig_->Ports[0].FramesReceived, 1);
    EXPECT_EQ(rig_->FreqChangeCount, 1);
}

TEST_F(RigControlTest, FramesForOtherStationsAreSkippedBroadcastsDecoded)
{
    // Addressed to 70, not to the program's E0, so its 7.1 MHz must not reach VfoFrequency and its
    // full length of 11 bytes counts as skipped. The same data sent to address 00, the broadcast,
    // is decoded.
    Feed(0, {0xFE, 0xFE, 0x70, 0x94, 0x00, 0x00, 0x00, 0x10, 0x07, 0x00, 0xFD});
    EXPECT_DOUBLE_EQ(rig_->VfoFrequency, 0.0);
    EXPECT_EQ(rig_->Ports[0].SkippedBytes, 11);
    Feed(0, {0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x00, 0x10, 0x07, 0x00, 0xFD});
    EXPECT_DOUBLE_EQ(rig_->VfoFrequency, 7100000.0);
}

// What a context made of a stream: its counters, frequency and traffic-log texts.
struct Assembled {
    int32_t Frames, Skipped;
    double Frequency;
    std::vector<std::string> Texts;
    // The defaulted comparison covers the log texts too, so a frame decoded differently shows up
    // even when the counters agree.
    bool operator==(const Assembled&) const = default;
};

// Each run starts from a new context, so nothing carries over between block sizes. The last block
// may be shorter than the others.
Assembled AssembleInBlocks(const Bytes& stream, size_t block)
{
    auto rig = std::make_unique<T_RigControl>();
    RigCtrl_Init(rig.get(), Capture, 2, nullptr);
    rig->RadioAddress = 0x94;
    rig->MasterAddress = 0xE0;
    for (size_t i = 0; i < stream.size(); i += block) {
        RigCtrl_OnReceivedBytes(rig.get(), 0, stream.data() + i, static_cast<int>(std::min(block, stream.size() - i)));
    }
    Assembled a{rig->Ports[0].FramesReceived, rig->Ports[0].SkippedBytes, rig->VfoFrequency, {}};
    for (int n = 0; n < rig->TrafficLog.WriteIndex; ++n) a.Texts.emplace_back(rig->TrafficLog.Entries[n].Text);
    return a;
}

TEST_F(RigControlTest, AStreamAssemblesTheSameHoweverItIsSplitIntoBlocks)
{
    Bytes stream{0x11, 0xFF, 0xFE, 0x22};                                         // noise
    stream.insert(stream.end(), {0xFE, 0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x10, 0x14, 0x00, 0xFD});  // triple FE
    // A frequency frame broken off after its command, followed by a complete mode frame; only the
    // second one counts.
    stream.insert(stream.end(), {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x01, 0x01, 0xFD});
    stream.insert(stream.end(), {0xFE, 0xFE, 0x70, 0x94, 0x00, 0x00, 0x00, 0x10, 0x07, 0x00, 0xFD});  // other station
    for (int i = 0; i < 40; ++i) {  // a long scope fragment with a stray FF among its points
        // Masking with 0x99 leaves digits of 0, 1, 8 or 9 in both halves, so the meter value is
        // valid BCD for any i.
        stream.insert(stream.end(), {0xFE, 0xFE, 0xE0, 0x94, 0x15, 0x02, 0x01, static_cast<uint8_t>(i & 0x99), 0xFD});
        stream.insert(stream.end(), {0xFE, 0xFE, 0xE0, 0x94, 0x27, 0x00, 0x00, 0x02, 0x11});
        // The points stay below A0 and so cannot look like the preamble FE or the end mark FD; the
        // FF at point 20 is the one deliberate exception.
        for (int p = 0; p < 37; ++p) stream.push_back(static_cast<uint8_t>(p == 20 ? 0xFF : (p * 7 + i) % 0xA0));
        stream.push_back(0xFD);
    }
    stream.insert(stream.end(), 3000, 0x42);  // more than a receive buffer without an end
    // The leading FD closes the run of 42s, and the frame behind it must still be found. Its
    // 14074000 Hz is the last frequency in the stream and hence the one expected below.
    stream.insert(stream.end(), {0xFD, 0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x40, 0x07, 0x14, 0x00, 0xFD});
    const Assembled whole = AssembleInBlocks(stream, stream.size());
    // One frame with the triple FE, one mode frame, 40 meter and 40 scope frames, and the last
    // frequency: 1 + 1 + 80 + 1 = 83. The broken frame and the one for the other station do not
    // count.
    EXPECT_EQ(whole.Frames, 83);
    EXPECT_DOUBLE_EQ(whole.Frequency, 14074000.0);
    EXPECT_GT(whole.Skipped, 3000);
    // Blocks of one byte split every preamble, address and value. The single-call result is the
    // reference for the other sizes.
    for (const size_t block : {1, 2, 3, 15, 16, 17, 1024}) EXPECT_TRUE(AssembleInBlocks(stream, block) == whole) << block;
}

struct DecodeCase {
    Bytes Frame;
    const char* Text;
};

TEST_F(RigControlTest, DecoderTable)
{
    rig_->ModelId = 0x94;
    const DecodeCase cases[] = {
        {{0xFE, 0xFE, 0xE0, 0x94, 0x15, 0x02, 0x01, 0x20, 0xFD}, "SMeterLevel:57"},
        {{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x03, 0x09, 0xFD}, "FilterBW=815 Hz"},
        {{0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x03, 0x01, 0xFD}, "CW, filter=1"},
        {{0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x0D, 0x01, 0xFD}, "PSKR, filter=1"},
        {{0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x55, 0x01, 0xFD}, "???, filter=1"},
        {{0xFE, 0xFE, 0xE0, 0x94, 0x19, 0x00, 0x94, 0xFD}, "rig=IC-7300"},
        // Value fields longer than their values: not read, parameter unchanged.
        {{0xFE, 0xFE, 0xE0, 0x94, 0x03, 1, 2, 3, 4, 5, 6, 7, 0xFD}, "VFOfreq ?"},
        {{0xFE, 0xFE, 0xE0, 0x94, 0x14, 0x01, 1, 2, 3, 4, 5, 0xFD}, "AudioVolume ?"},
        {{0xFE, 0xFE, 0xE0, 0x94, 0x15, 0x02, 1, 0xFD}, "SMeterLevel ?"},  // too short for its value
    };
    // The rows run in order on one context, so the checks after the loop see what the whole table
    // left behind. The meter still reads 57 because the last row, too short for its value, must
    // not overwrite it, and the volume stays unread because its only frame was too long.
    for (const DecodeCase& c : cases) {
        Feed(0, c.Frame);
        EXPECT_EQ(LastText(), c.Text);
    }
    EXPECT_EQ(rig_->SMeterLevel, 57);
    EXPECT_EQ(rig_->FilterBW, 815);
    EXPECT_EQ(rig_->AudioVolume, RIGCTRL_INT_NOT_READ);
    EXPECT_EQ(rig_->ModelFlags, 0x500);
}

TEST_F(RigControlTest, FrequencyEncodingFollowsTheModel)
{
    uint8_t out[5];
    // The fraction is dropped: 14074000 is padded to ten digits, 0014074000, and stored from the
    // lowest pair up as 00 40 07 14 00.
    ASSERT_EQ(RigCtrl_EncodeFrequency(14074000.4, 0x94, out), 5);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0x00, 0x40, 0x07, 0x14, 0x00}));
    // Model 04 takes four bytes, that is eight digits, so the topmost 00 pair is missing.
    ASSERT_EQ(RigCtrl_EncodeFrequency(14074000.4, 0x04, out), 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x00, 0x40, 0x07, 0x14}));
    EXPECT_EQ(RigCtrl_EncodeFrequency(INFINITY, 0x94, out), 5);  // clamped, no overlong text
}

// Walks through the start-up dialogue: one handler call sends one request, and the matching answer
// is fed before the next call. The order is radio ID, frequency, mode, then the scope command.
TEST_F(RigControlTest, PollMachineIdentifiesReadsAndReports)
{
    RigCtrl_StartReading(rig_.get());
    // Command 19 00 asks for the radio's ID, which the answer gives as 94.
    RigCtrl_PeriodicHandler(rig_.get(), 0);
    ASSERT_EQ(Written[0].size(), 1u);
    EXPECT_EQ(Written[0][0], (Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x19, 0x00, 0xFD}));
    Feed(0, {0xFE, 0xFE, 0xE0, 0x94, 0x19, 0x00, 0x94, 0xFD});
    RigCtrl_PeriodicHandler(rig_.get(), 0);
    EXPECT_EQ(Written[0].back(), (Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD}));
    Feed(0, {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x10, 0x14, 0x00, 0xFD});
    RigCtrl_PeriodicHandler(rig_.get(), 0);
    EXPECT_EQ(Written[0].back(), (Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x04, 0xFD}));
    EXPECT_EQ(rig_->PollState, 4);  // the IC-7300 has a scope
    Feed(0, {0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x01, 0x01, 0xFD});
    // RIGCTRL_FLAG_USE_SCOPE is not set here, so state 4 sends 27 11 with 00 and goes straight to
    // state 10, where the later tests begin.
    RigCtrl_PeriodicHandler(rig_.get(), 0);  // no scope wanted: stop it and report
    EXPECT_EQ(Written[0].back(), (Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x27, 0x11, 0x00, 0xFD}));
    EXPECT_EQ(rig_->PollState, 10);
    // The report joins the three answers: the model from the ID, 14100.0 kHz from command 03, and
    // USB from mode 01.
    EXPECT_EQ(LastText(), "RigControl: IC-7300, 14100.0 kHz, USB");
}

TEST_F(RigControlTest, ARequestWithoutAnswerTimesOutAfterTheResponseTime)
{
    RigCtrl_StartReading(rig_.get());
    RigCtrl_PeriodicHandler(rig_.get(), 0);  // get radio ID
    // As many calls as poll periods fit into the timeout. During them nothing more may be written,
    // and at the end AwaitedResponse is back at -1.
    for (int t = 0; t < RIGCTRL_RESPONSE_TIMEOUT_MS / RIGCTRL_POLL_PERIOD_MS; ++t) RigCtrl_PeriodicHandler(rig_.get(), 0);
    EXPECT_EQ(Written[0].size(), 1u);
    EXPECT_EQ(rig_->AwaitedResponse, -1);
    // The poll moves on to the frequency although the ID was never answered, so a silent radio
    // does not block the sequence.
    RigCtrl_PeriodicHandler(rig_.get(), 0);
    EXPECT_EQ(Written[0].back(), (Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD}));
}

TEST_F(RigControlTest, AFrequencySetWhileAnAnswerIsOwedIsDeferredAndReplaced)
{
    // Sets the state by hand as if the set-up were over and a frequency request had just gone out
    // with 100 ms left to wait.
    rig_->PollState = 10;
    rig_->ResponseTimer_ms = 100;
    rig_->AwaitedResponse = 0x03;
    // Returns 1 although nothing is sent yet. The second call replaces the first value rather than
    // queueing behind it.
    EXPECT_EQ(RigCtrl_SetFrequency(rig_.get(), 7000000.0), 1);
    EXPECT_EQ(RigCtrl_SetFrequency(rig_.get(), 7050000.0), 1);
    EXPECT_DOUBLE_EQ(rig_->VfoFrequency, 7050000.0);
    EXPECT_TRUE(Written[0].empty());
    // Lets the remaining wait run out so that the deferred frequency can go out.
    for (int i = 0; i < 3; ++i) RigCtrl_PeriodicHandler(rig_.get(), 0);
    ASSERT_EQ(Written[0].size(), 1u);
    // Command 05 with 00 00 05 07 00, which is 7050000 Hz. The single write shows that 7000000 was
    // dropped.
    EXPECT_EQ(Written[0][0], (Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x00, 0x05, 0x07, 0x00, 0xFD}));
}

TEST_F(RigControlTest, ClientsGetRadioFramesOnlyAfterTheirFirstAndEchoIsEmulated)
{
    RigCtrl_SetClientPortOptions(rig_.get(), 1, RIGCTRL_CLIENT_EMULATE_ECHO);
    RigCtrl_SetClientPortOptions(rig_.get(), 2, RIGCTRL_CLIENT_REJECT_UNSOLICITED);
    const Bytes broadcast{0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x00, 0x10, 0x14, 0x00, 0xFD};
    // Neither client has sent anything yet, so neither gets the broadcast.
    Feed(0, broadcast);
    EXPECT_TRUE(Written[1].empty());
    EXPECT_TRUE(Written[2].empty());
    const Bytes query{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD};
    Feed(1, query);
    ASSERT_EQ(Written[1].size(), 1u);  // the echo, before the radio sees it
    EXPECT_EQ(Written[1][0], query);
    EXPECT_EQ(Written[0].back(), query);
    // While the radio owes the answer, another client's frame waits in the FIFO.
    Feed(2, query);
    // Still only the query of client 1: sending a second one now would leave two answers open at
    // the same time.
    EXPECT_EQ(Written[0].size(), 1u);
    Feed(0, {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x10, 0x14, 0x00, 0xFD});
    // The echo and the radio's answer.
    EXPECT_EQ(Written[1].size(), 2u);
    EXPECT_EQ(Written[2].size(), 0u);  // client 2 has not been forwarded yet
    // Skips the set-up states, whose own requests would otherwise add to the count of writes to
    // the radio.
    rig_->PollState = 10;
    RigCtrl_PeriodicHandler(rig_.get(), 0);  // the FIFO drains once nothing is owed
    EXPECT_EQ(Written[0].size(), 2u);
    // By now the query of client 2 has been forwarded as well, so its empty list is due to the
    // reject option and no longer to its being unknown.
    Feed(0, broadcast);
    EXPECT_EQ(Written[1].size(), 3u);
    EXPECT_EQ(Written[2].size(), 0u);  // rejects unsolicited frames
}

// The program's own meter reading is answered after its wait ran out and a client's question
// went to the radio meanwhile: the late answer stays with the program, the client gets its own.
TEST_F(RigControlTest, ALateAnswerToTheProgramsPollIsNotPassedToAClient)
{
    rig_->PollState = 10;
    const Bytes question{0xFE, 0xFE, 0x94, 0xE0, 0x0F, 0xFD};
    Feed(1, question);  // the client is known from now on
    Feed(0, {0xFE, 0xFE, 0xE0, 0x94, 0x0F, 0x00, 0xFD});
    // Just the answer: echo emulation is not switched on for this client.
    ASSERT_EQ(Written[1].size(), 1u);

    // Parameter 51 is the meter reading. The request is noted here and goes out with the next
    // handler call as 15 02.
    ASSERT_EQ(RigCtrl_RequestParameter(rig_.get(), 51), 1);
    RigCtrl_PeriodicHandler(rig_.get(), 0);
    ASSERT_EQ(Written[0].back(), (Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x15, 0x02, 0xFD}));
    const Bytes meter{0xFE, 0xFE, 0xE0, 0x94, 0x15, 0x02, 0x01, 0x20, 0xFD};
    Feed(0, meter);  // in time
    EXPECT_EQ(Written[1].size(), 1u);
    EXPECT_NE(rig_->SMeterLevel, RIGCTRL_INT_NOT_READ);

    ASSERT_EQ(RigCtrl_RequestParameter(rig_.get(), 51), 1);
    RigCtrl_PeriodicHandler(rig_.get(), 0);
    // One call more than the poll periods in the timeout, so the wait has surely ended before the
    // client asks.
    for (int t = 0; t <= RIGCTRL_RESPONSE_TIMEOUT_MS / RIGCTRL_POLL_PERIOD_MS; ++t) RigCtrl_PeriodicHandler(rig_.get(), 0);
    ASSERT_EQ(rig_->AwaitedResponse, -1);
    Feed(1, question);
    EXPECT_EQ(Written[0].back(), question);
    // The radio now owes the client an answer to 0F. This one carries 15 02, which does not match,
    // so the client's count stays at 1.
    Feed(0, meter);  // late
    EXPECT_EQ(Written[1].size(), 1u);
    Feed(0, {0xFE, 0xFE, 0xE0, 0x94, 0x0F, 0x00, 0xFD});
    ASSERT_EQ(Written[1].size(), 2u);
    // Byte 4 is the command, after the two FE and the two addresses.
    EXPECT_EQ(Written[1].back()[4], 0x0F);
}

TEST_F(RigControlTest, RejectedScopeQueryEndsTheWait)
{
    // Pretends that the scope span query 27 15 is open. The rejection FA names no command, so the
    // text "no scope-span" has to come from this value.
    rig_->AwaitedResponse = 0x2715;
    rig_->ResponseTimer_ms = 1500;
    Feed(0, {0xFE, 0xFE, 0xE0, 0x94, 0xFA, 0xFD});
    EXPECT_EQ(LastText(), "no scope-span");
    // The rejection ends the wait at once instead of letting the 1500 ms run out.
    EXPECT_EQ(rig_->ResponseTimer_ms, 0);
    EXPECT_EQ(rig_->AwaitedResponse, -1);
}

TEST_F(RigControlTest, ModeNamesAndCwPitch)
{
    EXPECT_STREQ(RigCtrl_ModeName(RIGCTRL_MODE_CW | RIGCTRL_MODE_REVERSED), "CWR");
    EXPECT_STREQ(RigCtrl_ModeName(RIGCTRL_MODE_CW | RIGCTRL_MODE_NARROW), "CWN");
    EXPECT_STREQ(RigCtrl_ModeName(0), "???");
    rig_->OpMode = RIGCTRL_MODE_CW;
    rig_->VfoFrequency = 7000000.0;
    // The expected CW pitch is 650 Hz: a tone at 100 Hz lies 550 Hz above the VFO, at 7000550 Hz.
    EXPECT_DOUBLE_EQ(RigCtrl_AudioToRadioFrequency(rig_.get(), 100.0), 7000000.0 - 100.0 + 650.0);
}

// Scope: a first fragment with the centre and half span, 475 points over the fragments.
Bytes ScopeFrame(const Bytes& payload)
{
    // Command 27 00 and one more 00 come before the payload, which starts with the fragment's
    // number and the total, both in BCD.
    Bytes f{0xFE, 0xFE, 0xE0, 0x94, 0x27, 0x00, 0x00};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0xFD);
    return f;
}

TEST_F(RigControlTest, ScopeFragmentsBecomeASpectrumAndShortOnesAreIgnored)
{
    rig_->RigControlFlags = RIGCTRL_FLAG_USE_SCOPE;
    // 14,100,000 Hz centre, 25,000 Hz half span, then 11 fragments of 50 points and one of 25.
    Bytes first{0x01, 0x11, 0x00, 0x00, 0x00, 0x10, 0x14, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00, 0x00};
    // Fragment 1 of 11 carries no points. After a 00 come the centre, 00 00 10 14 00 for 14100000,
    // and the half span, 00 50 02 00 00 for 25000, both lowest pair first.
    Feed(0, ScopeFrame(first));
    // It bears the number 2, yet must not spoil the sequence: the real fragment 2 follows and is
    // accepted.
    Feed(0, ScopeFrame({0x02}));  // a later fragment under 3 bytes: ignored
    for (int k = 2; k <= 11; ++k) {
        // The number goes out in BCD, so 10 is sent as 0x10. Fragments 2 to 10 hold 50 points each
        // and fragment 11 holds 25: 9 * 50 + 25 = 475.
        Bytes frag{static_cast<uint8_t>(((k / 10) << 4) | (k % 10)), 0x11};
        for (int i = 0; i < (k == 11 ? 25 : 50); ++i) frag.push_back(static_cast<uint8_t>(i));
        Feed(0, ScopeFrame(frag));
    }
    int32_t index = -2;
    const T_RigScopeSpectrum* s = RigCtrl_GetScopeSpectrum(rig_.get(), &index);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumValues, 475);
    // Centre minus half span: 14100000 - 25000.
    EXPECT_DOUBLE_EQ(s->FirstFreq_Hz, 14075000.0);
    // 475 points have 474 steps between them, so the last point falls exactly on the upper edge.
    EXPECT_DOUBLE_EQ(s->BinWidth_Hz, 50000.0 / 474);
    EXPECT_FLOAT_EQ(s->LevelCorrection_dB, -146.0f);
    // The first call updated index, so the same spectrum is not handed out twice.
    EXPECT_EQ(RigCtrl_GetScopeSpectrum(rig_.get(), &index), nullptr);
    double lo = 0, hi = 0;
    EXPECT_EQ(RigCtrl_GetScopeFrequencyRange(rig_.get(), &lo, &hi, nullptr), 1);
    EXPECT_DOUBLE_EQ(lo, 14075000.0);
    EXPECT_DOUBLE_EQ(hi, 14125000.0);
}

TEST_F(RigControlTest, ScopeRangeWithoutSpectraIsTheVfoPlusMinus500k)
{
    rig_->VfoFrequency = 7000000.0;
    double lo = 0, hi = 0;
    // 0 tells the caller that the range is a fallback around the VFO; the test above gets 1 once a
    // spectrum exists.
    EXPECT_EQ(RigCtrl_GetScopeFrequencyRange(rig_.get(), &lo, &hi, nullptr), 0);
    EXPECT_DOUBLE_EQ(lo, 6500000.0);
    EXPECT_DOUBLE_EQ(hi, 7500000.0);
}

TEST_F(RigControlTest, ScopeWatchdogRestartsTheSetUp)
{
    rig_->RigControlFlags = RIGCTRL_FLAG_USE_SCOPE;
    rig_->PollState = 10;
    // The scope is wanted but no fragment arrives. The extra call from <= carries the watchdog
    // past its limit, and the machine falls back from state 10 to 4, where the scope command is
    // sent.
    for (int i = 0; i <= RIGCTRL_SCOPE_WATCHDOG_MS / RIGCTRL_POLL_PERIOD_MS; ++i) RigCtrl_PeriodicHandler(rig_.get(), 0);
    EXPECT_EQ(rig_->PollState, 4);
    EXPECT_EQ(LastText(), "Remote spectrum timeout, trying to kick it alive again");
}

}  // namespace

}  // namespace rig_control_test
