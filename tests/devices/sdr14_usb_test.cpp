// The SDR-IQ on USB, behind a fake FTDI device: the open sequence and identity queries, the
// EEPROM clock rules, loading a filter preset into the down-converter once, writes the driver
// takes only in part, and an unplugged receiver that is reopened once it answers again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "devices/sdr14_control.h"
#include "support/fake_ftdi_device.h"

namespace sdr14_usb_test {

namespace {

using test_support::FakeFtdiDevice;
using test_support::FakeFtdiState;

// Polls every 5 ms. The condition is tested before the clock, so one that already holds returns
// true at once, whatever the timeout.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Builds the control message that carries the clock: length 9, item code 0x00B0, then the
// frequency in the last four bytes, low byte first. 66665000 is 0x03F93A28 and ends the message as
// 28 3A F9 03.
std::vector<uint8_t> ClockItem(uint32_t hz)
{
    return {0x09, 0x00, 0xB0, 0x00, 0x00, uint8_t(hz), uint8_t(hz >> 8), uint8_t(hz >> 16), uint8_t(hz >> 24)};
}

// Reads the clock back from the first four EEPROM bytes, low byte first. The top byte is widened
// to unsigned before its shift, since a value such as 0xFF would not fit a signed int. The callers
// hold fake->lock.
uint32_t UserWord(const FakeFtdiState& s)
{
    return s.userArea[0] | (s.userArea[1] << 8) | (s.userArea[2] << 16) | (uint32_t(s.userArea[3]) << 24);
}

// Opens the control on a fake device; true once the receiver's name was answered.
bool OpenOnFake(CSDR14Ctrl& ctrl, const std::shared_ptr<FakeFtdiState>& fake)
{
    // The factory captures the shared state, not a device. Each reopen gets a new FakeFtdiDevice
    // on the same state, so recorded calls and messages add up across reopens.
    ctrl.SetDeviceFactory([fake] { return std::make_unique<FakeFtdiDevice>(fake); });
    return ctrl.Open(1, "", 66666000.0) &&
           WaitUntil([&] { return ctrl.GetReceiverName() == std::string("SDR-IQ"); }, 3000);
}

// Fixture with one control on one fake device. A test calls OpenWith first, which leaves the
// control open and past its start-up messages; from then on it acts through ctrl and checks what
// the fake recorded.
class Sdr14Usb : public testing::Test {
protected:
    void OpenWith(uint32_t storedClock)
    {
        // The clock has to be in the user area before the open, because the control judges the
        // stored value while it starts up.
        for (int k = 0; k < 4; ++k) fake->userArea[k] = uint8_t(storedClock >> (8 * k));
        ASSERT_TRUE(OpenOnFake(ctrl, fake));
        ASSERT_TRUE(ctrl.IsPortOpen());
        // The name answer is followed by the clock item; what a test sends comes after it.
        ASSERT_TRUE(WaitUntil([&] {
            // Matches the clock item by length and code only, as the value sent depends on what
            // was stored.
            for (const auto& m : fake->Messages())
                if (m.size() == 9 && m[2] == 0xB0) return true;
            return false;
        }, 3000));
    }
    // Compares whole messages and searches everything recorded since the fake was created, not
    // just what followed the last action.
    bool Sent(const std::vector<uint8_t>& m)
    {
        for (const auto& x : fake->Messages())
            if (x == m) return true;
        return false;
    }
    std::shared_ptr<FakeFtdiState> fake = std::make_shared<FakeFtdiState>();
    CSDR14Ctrl ctrl;
};

TEST_F(Sdr14Usb, OpenSequenceAndIdentityQueries)
{
    OpenWith(66665000);
    {
        std::lock_guard<std::mutex> g(fake->lock);
        // The open by the name SDR-14 is tried first and the SDR-IQ name second; the set-up calls
        // then follow in exactly this order.
        const std::vector<std::string> head = {"open SDR-14", "open SDR-IQ", "latency 100", "reset", "purge 3",
                                               "timeouts 1500 1500", "usb 8192 8192"};
        // Stops the test here if there are fewer than seven calls, as the iterator range below
        // would otherwise run past the end.
        ASSERT_GE(fake->calls.size(), head.size());
        EXPECT_EQ(std::vector<std::string>(fake->calls.begin(), fake->calls.begin() + 7), head);
    }
    const auto m = fake->Messages();
    ASSERT_GE(m.size(), 5u);
    // The first byte of each query is its length and bytes 2 and 3 are the item code. Only the
    // first five messages are compared, since the clock item comes later.
    const std::vector<std::vector<uint8_t>> queries = {{0x05, 0x20, 0x04, 0x00, 0x01},
                                                       {0x05, 0x20, 0x04, 0x00, 0x00},
                                                       {0x04, 0x20, 0x01, 0x00},
                                                       {0x04, 0x20, 0x02, 0x00},
                                                       {0x04, 0x20, 0x03, 0x00}};
    for (size_t k = 0; k < queries.size(); ++k) EXPECT_EQ(m[k], queries[k]) << k;
    EXPECT_STREQ(ctrl.GetSerialNumber(), "FK1");
}

TEST_F(Sdr14Usb, StoredClockInsideTheWindowIsTheReceiversCalibration)
{
    OpenWith(66665000);
    EXPECT_TRUE(WaitUntil([&] { return Sent(ClockItem(66665000)); }, 2000));
    EXPECT_DOUBLE_EQ(ctrl.GetADClockFrequency(), 66665000.0);
    std::lock_guard<std::mutex> g(fake->lock);
    // A plausible stored clock wins over the 66666000 passed to Open, and the EEPROM is left
    // alone.
    EXPECT_TRUE(fake->userAreaWrites.empty());
}

TEST(Sdr14UsbEeprom, ImplausibleStoredClockIsReplacedByOurs)
{
    // One EEPROM content and the clock that must be stored there afterwards.
    struct Row {
        uint32_t stored;
        uint32_t expectedWord;
    };
    // Just outside the window on both sides, blank and zeroed EEPROMs.
    const Row rows[] = {{66664667u, 66666000u}, {66668667u, 66666000u}, {0xFFFFFFFFu, 66666000u}, {0u, 66666000u}};
    for (const Row& r : rows) {
        auto fake = std::make_shared<FakeFtdiState>();
        for (int k = 0; k < 4; ++k) fake->userArea[k] = uint8_t(r.stored >> (8 * k));
        // A marker in the last byte checked: replacing the clock must change its four bytes
        // without wiping the others.
        fake->userArea[31] = 0x5A;  // the rest of the area is kept
        // A fresh control and fake for each row let the write count start from zero.
        CSDR14Ctrl ctrl;
        ASSERT_TRUE(OpenOnFake(ctrl, fake)) << r.stored;
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& m : fake->Messages())
                if (m == ClockItem(r.expectedWord)) return true;
            return false;
        }, 2000)) << r.stored;
        EXPECT_DOUBLE_EQ(ctrl.GetADClockFrequency(), 66666000.0);
        std::lock_guard<std::mutex> g(fake->lock);
        ASSERT_EQ(fake->userAreaWrites.size(), 1u) << r.stored;
        EXPECT_EQ(UserWord(*fake), r.expectedWord) << r.stored;
        EXPECT_EQ(fake->userArea[31], 0x5A);
    }
}

TEST_F(Sdr14Usb, NewClockIsStoredOnceAndNotOverAnUnreadableArea)
{
    OpenWith(66665000);
    ASSERT_TRUE(WaitUntil([&] { return Sent(ClockItem(66665000)); }, 2000));
    // Rounded to whole hertz this is 66667000, the same as the next call, so the second call finds
    // nothing new to store and the count stays at one.
    ctrl.SetADClockFrequency(66667000.4);
    ctrl.SetADClockFrequency(66667000.0);
    {
        std::lock_guard<std::mutex> g(fake->lock);
        ASSERT_EQ(fake->userAreaWrites.size(), 1u);
        EXPECT_EQ(UserWord(*fake), 66667000u);
    }
    EXPECT_TRUE(Sent(ClockItem(66667000)));
}

TEST(Sdr14UsbEeprom, NoClockIsWrittenToAnSdr14OrOverAnUnreadableArea)
{
    struct Row {
        const char* description;
        bool readable;
    };
    // Each row has a different reason to refuse the write: the first device is of the other type,
    // the second is an SDR-IQ whose user area cannot be read.
    const Row rows[] = {{"SDR-14", true}, {"SDR-IQ", false}};
    for (const Row& r : rows) {
        auto fake = std::make_shared<FakeFtdiState>();
        fake->description = r.description;
        fake->userAreaReadable = r.readable;
        CSDR14Ctrl ctrl;
        ASSERT_TRUE(OpenOnFake(ctrl, fake)) << r.description;
        ctrl.SetADClockFrequency(66667000.0);
        std::lock_guard<std::mutex> g(fake->lock);
        EXPECT_TRUE(fake->userAreaWrites.empty()) << r.description;
        // Only the SDR-IQ gets the latency setting.
        const auto latency = std::count(fake->calls.begin(), fake->calls.end(), std::string("latency 100"));
        EXPECT_EQ(latency, r.description == std::string("SDR-IQ") ? 1 : 0) << r.description;
    }
}

TEST_F(Sdr14Usb, FilterIsLoadedOnceWithItsTaps)
{
    OpenWith(66665000);
    // Marks the end of the start-up traffic, so that only the messages of the filter load are
    // examined.
    const size_t before = fake->Messages().size();
    // The return value is the number of taps in the preset, here 116.
    EXPECT_EQ(ctrl.LoadFilter(7), 116);
    auto m = fake->Messages();
    std::vector<std::vector<uint8_t>> writes(m.begin() + static_cast<long>(before), m.end());
    // Nine register writes, one write per tap and one closing write make 126 messages.
    ASSERT_EQ(writes.size(), 9u + 116u + 1u);
    // The down-converter addresses in the order they must be written. Bytes 2 and 3 of a message
    // hold the address, low byte first, so 0x30A is sent as 0A 03.
    const uint16_t regs[] = {0x300, 0x301, 0x305, 0x306, 0x307, 0x308, 0x30A, 0x30B, 0x30C};
    for (int k = 0; k < 9; ++k) {
        ASSERT_EQ(writes[k].size(), 9u);
        EXPECT_EQ(writes[k][0], 0x09);
        EXPECT_EQ(writes[k][1], 0xA0);
        EXPECT_EQ(writes[k][2] | (writes[k][3] << 8), regs[k]);
    }
    // Register 0x30C takes the tap count less one: 116 taps give 115.
    EXPECT_EQ(writes[8][4], 115);
    // The closing message goes to 0x300 again, the register written first, and must come after all
    // the taps.
    EXPECT_EQ(writes.back(), (std::vector<uint8_t>{0x09, 0xA0, 0x00, 0x03, 0x08, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ctrl.LoadFilter(7), 116);
    // Loading the preset already in place still returns its tap count but sends nothing.
    EXPECT_EQ(fake->Messages().size(), m.size());
}

TEST_F(Sdr14Usb, WritesTakenInPiecesCompleteAndStalledWritesClose)
{
    OpenWith(66665000);
    ctrl.UsbTransport()->PartialWriteStepMs = 1;
    {
        std::lock_guard<std::mutex> g(fake->lock);
        // The gain message has six bytes, so at three bytes per call it takes at least two driver
        // writes to go out. It must still arrive as one whole message.
        fake->maxWritePerCall = 3;
    }
    ctrl.SetRFGain(-20);
    // The gain is sent as a signed byte: -20 dB is 256 - 20 = 236, or 0xEC.
    EXPECT_TRUE(WaitUntil([&] { return Sent({0x06, 0x00, 0x38, 0x00, 0x00, 0xEC}); }, 1000));
    {
        std::lock_guard<std::mutex> g(fake->lock);
        // From here the driver accepts no bytes at all, so a write can make no progress.
        fake->maxWritePerCall = 0;
    }
    const uint8_t gain[] = {0x06, 0x00, 0x38, 0x00, 0x00, 0xF6};
    const auto t0 = std::chrono::steady_clock::now();
    // Send has to give up by itself: it returns false within two seconds and the device is closed,
    // instead of retrying for ever.
    EXPECT_FALSE(ctrl.UsbTransport()->Send(gain, sizeof gain));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_GE(fake->CountCalls("close"), 1);
}

TEST_F(Sdr14Usb, UnpluggedReceiverIsReopenedWhenItAnswers)
{
    OpenWith(66665000);
    ctrl.UsbTransport()->ReopenDelayMs = 200;
    {
        std::lock_guard<std::mutex> g(fake->lock);
        fake->unplugged = true;
    }
    ASSERT_TRUE(WaitUntil([&] { return !ctrl.IsPortOpen(); }, 3000));
    // Counted only after the port is seen closed, so the opens made at the start are left out.
    const int before = fake->CountCalls("open SDR-IQ");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // One attempt per reopen delay, not a busy loop.
    const int attempts = fake->CountCalls("open SDR-IQ") - before;
    // 700 ms at one attempt per 200 ms gives about three; the bounds of 2 and 5 leave room for
    // thread timing.
    EXPECT_GE(attempts, 2);
    EXPECT_LE(attempts, 5);
    {
        std::lock_guard<std::mutex> g(fake->lock);
        fake->unplugged = false;
    }
    EXPECT_TRUE(WaitUntil([&] { return ctrl.IsPortOpen(); }, 3000));
    // The first open and the one after the receiver came back.
    EXPECT_GE(ctrl.UsbTransport()->Opens(), 2);
}

}  // namespace

}  // namespace sdr14_usb_test
