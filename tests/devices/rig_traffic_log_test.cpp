// The transceiver traffic log: wrapping, long entries, suppression, colours and short lines.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/rig_control.h"
#include "devices/rig_traffic_log.h"

namespace rig_traffic_log_test {

namespace {

std::unique_ptr<T_RigControl> NewRig()
{
    auto rig = std::make_unique<T_RigControl>();
    RigCtrl_Init(rig.get(), nullptr, 0, nullptr);
    return rig;
}

TEST(RigTrafficLog, The2049thEntryOverwritesTheFirst)
{
    auto rig = NewRig();
    // Runs one step past the size, so entry 2048 wraps round into slot 0 and the next write goes
    // to slot 1.
    for (int i = 0; i < RIGCTRL_TRAFFIC_LOG_SIZE + 1; ++i) {
        RigCtrl_LogTraffic(rig.get(), 0, nullptr, 0, RIGCTRL_LOG_TEXT_ONLY, std::to_string(i).c_str());
    }
    EXPECT_EQ(rig->TrafficLog.Wrapped, 1);
    EXPECT_EQ(rig->TrafficLog.WriteIndex, 1);
    EXPECT_STREQ(rig->TrafficLog.Entries[0].Text, "2048");
    int index = -1;
    char line[100];
    ASSERT_EQ(RigCtrl_TrafficLogEntryToText(rig.get(), &index, line, sizeof line, nullptr, nullptr), 1);
    EXPECT_NE(std::string(line).find(" 2"), std::string::npos);  // the oldest left: entry 2
    EXPECT_EQ(RigCtrl_GetTrafficLogIndex(rig.get(), 1), 0);
}

TEST(RigTrafficLog, ALongPacketKeepsItsLengthAndEndsItsBytesWithDots)
{
    auto rig = NewRig();
    std::vector<uint8_t> packet(200, 0xAB);
    RigCtrl_LogTraffic(rig.get(), 0, packet.data(), 200, RIGCTRL_LOG_NETWORK | RIGCTRL_CAT_UDP_CONTROL, "Login");
    EXPECT_EQ(rig->TrafficLog.Entries[0].Length, 200);
    int index = 0;
    char line[120];
    uint32_t colour = 0;
    ASSERT_EQ(RigCtrl_TrafficLogEntryToText(rig.get(), &index, line, sizeof line, nullptr, &colour), 1);
    const std::string text(line);
    // The line fills the buffer up to its terminator. The 0C8 looked for below is the length 200
    // in three hex digits.
    EXPECT_EQ(text.size(), sizeof line - 1);
    EXPECT_NE(text.find(" RX 0C8 AB AB"), std::string::npos) << text;
    EXPECT_NE(text.find(".. "), std::string::npos) << text;
    EXPECT_NE(text.find("(UDP Ctrl) "), std::string::npos) << text;
    EXPECT_NE(text.find("; Login"), std::string::npos) << text;
    EXPECT_EQ(colour, 0xC0FF7Fu);
}

TEST(RigTrafficLog, EveryLineStaysInsideAShortBuffer)
{
    auto rig = NewRig();
    std::vector<uint8_t> frame(60, 0x11);
    RigCtrl_LogTraffic(rig.get(), 1, frame.data(), 60, RIGCTRL_CAT_VFO_FREQ, "a rather long description of it");
    RigCtrl_LogTraffic(rig.get(), 0, frame.data(), 60, RIGCTRL_CAT_UNKNOWN, nullptr);
    // A line comes out exactly size - 1 characters long, whatever the entry holds; size 1 leaves
    // just the terminator. The two starts cover an entry with a long description and one with
    // none.
    for (int size : {1, 2, 8, 16, 20, 31, 40}) {
        for (int start = 0; start < 2; ++start) {
            // Exactly `size` bytes on the heap: AddressSanitizer sees any write past them.
            auto line = std::make_unique<char[]>(static_cast<size_t>(size));
            int index = start;
            RigCtrl_TrafficLogEntryToText(rig.get(), &index, line.get(), size, nullptr, nullptr);
            EXPECT_EQ(std::strlen(line.get()), static_cast<size_t>(size - 1));
        }
    }
}

TEST(RigTrafficLog, ColoursAndCategoryNames)
{
    auto rig = NewRig();
    const uint8_t frame[6] = {0xFE, 0xFE, 0xE0, 0x94, 0xFB, 0xFD};
    // Five cases share a 3 in the low bits and differ in the higher flags or the port, so the
    // category alone can't decide the colour. On port 2 the colour is dimmed by a mask: 0xFFFF00 &
    // 0xBFBFBF is 0xBFBF00.
    struct Case {
        int Port, Flags;
        uint32_t Colour;
    } cases[] = {{0, RIGCTRL_LOG_TEXT_ONLY | 3, 0x7F00FF}, {0, 0x103, 0x00FFFF}, {0, 0x203, 0x7FFF7F},
                 {0, 3, 0xFFFF00}, {0, RIGCTRL_CAT_NOT_OK, 0xFF00FF}, {0, RIGCTRL_CAT_INFO, 0xC0C0C0},
                 {2, 3, 0xFFFF00 & 0xBFBFBF}};
    for (const Case& c : cases) {
        // Taken before the call, since logging moves WriteIndex on to the next slot.
        const int slot = rig->TrafficLog.WriteIndex;
        RigCtrl_LogTraffic(rig.get(), c.Port, (c.Flags & RIGCTRL_LOG_TEXT_ONLY) != 0 ? nullptr : frame, 6, c.Flags, "x");
        int index = slot;
        char line[90];
        uint32_t colour = 0;
        RigCtrl_TrafficLogEntryToText(rig.get(), &index, line, sizeof line, nullptr, &colour);
        EXPECT_EQ(colour, c.Colour) << c.Flags;
    }
    EXPECT_STREQ(RigCtrl_CategoryName(7), "?7?");
    EXPECT_STREQ(RigCtrl_CategoryName(14), "scope");
}

TEST(RigTrafficLog, SuppressionBitsFollowTheCategoryModulo32)
{
    auto rig = NewRig();
    rig->CATMonitorFlags = 1 << 3;
    EXPECT_TRUE(RigCtrl_IsCategorySuppressed(rig.get(), RIGCTRL_CAT_VFO_FREQ));
    EXPECT_FALSE(RigCtrl_IsCategorySuppressed(rig.get(), RIGCTRL_CAT_OP_MODE));
    rig->CATMonitorFlags = 1;
    // The categories 0, 32 and 64 leave the same remainder modulo 32, so all three are governed by
    // bit 0.
    for (int c : {0, 32, 64}) EXPECT_TRUE(RigCtrl_IsCategorySuppressed(rig.get(), c)) << c;
    // A suppressed frequency reply leaves no entry.
    rig->CATMonitorFlags = 1 << 3;
    rig->RadioAddress = 0x94;
    // The digits are packed two to a byte, lowest pair first: 00 00 10 14 00 read backwards is 00
    // 14 10 00 00, or 14,100,000 Hz. The frequency still arrives, so suppression affects the log
    // and not the decoding.
    const uint8_t reply[] = {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x10, 0x14, 0x00, 0xFD};
    RigCtrl_OnReceivedBytes(rig.get(), 0, reply, sizeof reply);
    EXPECT_EQ(rig->TrafficLog.WriteIndex, 0);
    EXPECT_DOUBLE_EQ(rig->VfoFrequency, 14100000.0);
}

TEST(RigTrafficLog, WritersOnSeveralThreadsNeverShareAnEntry)
{
    auto rig = NewRig();
    // Together 4 * 400 = 1600 entries, fewer than the log's 2048 slots, so nothing wraps and the
    // texts are all there to count.
    constexpr int kThreads = 4;
    constexpr int kEach = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&rig, t] {
            for (int i = 0; i < kEach; ++i) {
                // The numbers don't repeat across threads: thread 2 writes 800 to 1199.
                RigCtrl_LogTraffic(rig.get(), 0, nullptr, 0, RIGCTRL_LOG_TEXT_ONLY, std::to_string(t * kEach + i).c_str());
            }
        });
    }
    // The entries are read below without a lock, so the writers must have ended first.
    for (auto& th : threads) th.join();
    EXPECT_EQ(rig->TrafficLog.WriteIndex, kThreads * kEach);  // no advance lost
    std::vector<int> seen(kThreads * kEach, 0);
    // If two writers shared a slot, one number would be overwritten and its count would stay 0.
    for (int i = 0; i < kThreads * kEach; ++i) ++seen[std::stoi(rig->TrafficLog.Entries[i].Text)];
    for (int n : seen) EXPECT_EQ(n, 1);
}

TEST(RigTrafficLog, Headers)
{
    char text[100];
    RigCtrl_TrafficLogHeader(RIGCTRL_LOG_NETWORK, text, sizeof text);
    // With position 0, rfind can match only at the very start, so this checks how the header
    // begins.
    EXPECT_EQ(std::string(text).rfind("; UDP-Payload:len", 0), 0u);
    EXPECT_NE(std::string(text).find(" 10 11"), std::string::npos);
    EXPECT_EQ(std::strlen(text), sizeof text - 1);
    // Ten bytes hold nine characters and the terminator, so the header is cut right after the R.
    RigCtrl_TrafficLogHeader(0, text, 10);
    EXPECT_STREQ(text, "; Time  R");
}

}  // namespace

}  // namespace rig_traffic_log_test
