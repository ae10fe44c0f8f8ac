// The SDR-IQ control against a simulated receiver on 127.0.0.1: the connection steps through
// the identity queries, Start sends the run message, the samples read back show the tone at
// its bin, and the link recovers from a closed connection, a silent receiver, a receiver that
// stops reading and a burst of rejected messages. Also the host text, the byte FIFO's bound
// and the rate table.
#include "devices/sdr14_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/receiver_source_lines.h"
#include "devices/source_line_report.h"
#include "support/sdr_iq_simulator.h"
#include "util/error_history.h"

namespace sdr14_control_test {

namespace {

using test_support::SdrIqSimulator;

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int PeakBin(const std::vector<float>& i, const std::vector<float>& q)
{
    const int n = static_cast<int>(i.size());
    int best = -1;
    double bestPower = -1;
    for (int k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (int t = 0; t < n; ++t) sum += std::complex<double>(i[t], q[t]) * std::polar(1.0, -2 * M_PI * k * t / n);
        if (std::norm(sum) > bestPower) {
            bestPower = std::norm(sum);
            best = k;
        }
    }
    return best;
}

bool HasMessage(SdrIqSimulator& sim, const std::vector<uint8_t>& bytes)
{
    for (const auto& m : sim.Received())
        if (m == bytes) return true;
    return false;
}

class Sdr14Network : public testing::Test {
protected:
    void OpenReady()
    {
        ASSERT_TRUE(ctrl.Open(2, sim.HostText().c_str(), 66666667.0));
        ASSERT_TRUE(WaitUntil([&] { return ctrl.ConnectionState() == 7; }, 5000)) << ctrl.ConnectionState();
    }
    void StartStreaming()
    {
        OpenReady();
        ctrl.SetReceiverMode(0x81);
        ctrl.SetBandwidth(12);
        ctrl.SetFrequency(77500.0);
        ASSERT_TRUE(ctrl.Start(1, 0));
        ASSERT_TRUE(WaitUntil([&] { return ctrl.RadioIsRunning(); }, 3000));
    }
    SdrIqSimulator sim{100};
    CSDR14Ctrl ctrl;
};

TEST_F(Sdr14Network, IdentityIsAskedStepByStep)
{
    OpenReady();
    const auto rx = sim.Received();
    ASSERT_GE(rx.size(), 5u);
    const std::vector<std::vector<uint8_t>> queries = {{0x05, 0x20, 0x04, 0x00, 0x01},
                                                       {0x05, 0x20, 0x04, 0x00, 0x00},
                                                       {0x04, 0x20, 0x01, 0x00},
                                                       {0x04, 0x20, 0x02, 0x00},
                                                       {0x04, 0x20, 0x03, 0x00}};
    for (size_t k = 0; k < queries.size(); ++k) EXPECT_EQ(rx[k], queries[k]) << k;
    EXPECT_STREQ(ctrl.GetSerialNumber(), "SIM0001");
    EXPECT_STREQ(ctrl.GetReceiverName(), "SDR-IQ");
    EXPECT_EQ(ctrl.LastPostedState(), 1);
}

TEST_F(Sdr14Network, StartSendsRunAndSamplesShowTheTone)
{
    StartStreaming();
    // 196 kS/s is below 197 kS/s: capture mode stays 0.
    EXPECT_TRUE(HasMessage(sim, {0x08, 0x00, 0x18, 0x00, 0x81, 0x02, 0x00, 0x01}));
    EXPECT_NEAR(ctrl.GetSampleRate(-1), 66666667.0 / 340, 0.1);
    EXPECT_NEAR(ctrl.GetFrequency(), 77500.0, 66666667.0 / 4294967296.0);
    std::vector<float> i(2048), q(2048);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 2048, 1) == 2048; }, 3000));
    EXPECT_EQ(PeakBin(i, q), 100);
    float peak = 0;
    for (size_t k = 0; k < i.size(); ++k) peak = std::max(peak, std::hypot(i[k], q[k]));
    EXPECT_NEAR(peak, 0.5, 0.01);
    EXPECT_TRUE(WaitUntil([&] { return ctrl.NetTransport()->GoodDatagrams() > 0; }, 3000));
    EXPECT_EQ(ctrl.NetTransport()->BadDatagrams(), 0u);

    ctrl.Stop();
    EXPECT_TRUE(WaitUntil([&] { return HasMessage(sim, {0x08, 0x00, 0x18, 0x00, 0x81, 0x01, 0x00, 0x00}); }, 2000));
    EXPECT_TRUE(WaitUntil([&] { return !sim.Running(); }, 2000));
    EXPECT_FALSE(ctrl.IsRunning());
}

// A hang report names the lines where the network and message workers were last.
TEST_F(Sdr14Network, TheHangReportNamesWhereTheWorkersWereLast)
{
    StartStreaming();
    std::vector<float> i(256), q(256);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 256, 1) == 256; }, 5000));
    ctrl.Close();  // the workers have ended: their last lines stand still
    const int tcp = SDR14_LineTcp.load();
    const int fifo = SDR14_LineFifo.load();
    EXPECT_GT(tcp, 0);
    EXPECT_GT(fifo, 0);
    const std::string report = test_support::LastSourceLinesReport();
    EXPECT_NE(report.find("Last known sourcecode line numbers :"), std::string::npos) << report;
    const std::string line = "SdrTcp:" + std::to_string(tcp) + " SdrFifo:" + std::to_string(fifo);
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
}

TEST_F(Sdr14Network, AllOrNothingReadsConsumeNothingWhenShort)
{
    StartStreaming();
    std::vector<float> i(1 << 20), q(1 << 20);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 1, 1) == 1; }, 3000));
    EXPECT_EQ(ctrl.ReadSamples(i.data(), q.data(), 1 << 20, 1), 0);
    const int got = ctrl.ReadSamples(i.data(), q.data(), 1 << 20, 0);
    EXPECT_GT(got, 0);
    EXPECT_LT(got, 1 << 20);
}

// Reads of an odd size run on across the ring's end: every sample follows the last one by the
// tone's step, also where a read wrapped.
TEST_F(Sdr14Network, ReadsRunOnAcrossTheRingsEnd)
{
    StartStreaming();
    constexpr int kRead = 3001;
    constexpr int kTotal = 160000;  // beyond the ring's 131,072 pairs
    const std::complex<float> step = std::polar(1.0f, static_cast<float>(2 * M_PI * 100 / 2048.0));
    std::vector<float> i(kRead), q(kRead);
    std::complex<float> last;
    int total = 0, jumps = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (total < kTotal && std::chrono::steady_clock::now() < end) {
        if (ctrl.ReadSamples(i.data(), q.data(), kRead, 1) != kRead) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        for (int k = 0; k < kRead; ++k, ++total) {
            const std::complex<float> z(i[k], q[k]);
            if (total > 0 && std::abs(z - last * step) > 2e-3f) ++jumps;
            last = z;
        }
    }
    ASSERT_GE(total, kTotal);
    EXPECT_EQ(jumps, 0);
}

TEST_F(Sdr14Network, RestartDiscardsWhatTheReaderHadNotRead)
{
    StartStreaming();
    std::vector<float> i(2048), q(2048);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 2048, 1) == 2048; }, 3000));
    ctrl.Stop();
    ASSERT_TRUE(ctrl.Start(1, 0));
    // Whatever the reader gets now is whole tone samples of the new run, never stale values.
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 2048, 1) == 2048; }, 3000));
    EXPECT_EQ(PeakBin(i, q), 100);
}

TEST_F(Sdr14Network, ClosedConnectionIsRenewed)
{
    OpenReady();
    sim.CloseConnection();
    ASSERT_TRUE(WaitUntil([&] { return sim.Connections() == 2 && ctrl.ConnectionState() == 7; }, 8000));
    EXPECT_GE(ctrl.NetTransport()->Reconnects(), 1u);
}

TEST_F(Sdr14Network, SilentReceiverIsReconnected)
{
    OpenReady();
    sim.Silent = true;
    ASSERT_TRUE(WaitUntil([&] { return sim.Connections() == 2; }, 8000));
    sim.Silent = false;
    EXPECT_TRUE(WaitUntil([&] { return ctrl.ConnectionState() == 7; }, 5000));
}

TEST_F(Sdr14Network, ReceiverThatStopsReadingCostsOneMessageNotTheSenders)
{
    OpenReady();
    ctrl.NetTransport()->SendTimeoutMs = 300;
    sim.StopReading = true;
    std::vector<uint8_t> big(32 << 20, 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ctrl.NetTransport()->Send(big.data(), static_cast<int>(big.size())));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    // The link is renewed while the receiver still reads nothing; it then drops the old
    // connection and answers on the new one.
    EXPECT_TRUE(WaitUntil([&] { return ctrl.NetTransport()->Reconnects() >= 1; }, 3000));
    sim.CloseConnection();
    sim.StopReading = false;
    EXPECT_TRUE(WaitUntil([&] { return sim.Connections() == 2 && ctrl.ConnectionState() == 7; }, 8000));
}

TEST_F(Sdr14Network, BurstOfRejectedMessagesRestartsOnce)
{
    StartStreaming();
    std::vector<float> i(2048), q(2048);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 2048, 1) == 2048; }, 3000));
    sim.HoldBlocksAfterGarbage = true;
    sim.GarbageToSend = 21;
    ASSERT_TRUE(WaitUntil([&] { return ctrl.LostFrames() == 1; }, 10000)) << ctrl.ParserErrors();
    EXPECT_EQ(ctrl.ParserErrors(), 21);
    // The restart requests acquisition again after a short pause.
    EXPECT_TRUE(WaitUntil([&] { return ctrl.IsRunning(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ctrl.LostFrames(), 1);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 2048, 1) == 2048; }, 3000));
    EXPECT_EQ(PeakBin(i, q), 100);
}

TEST(Sdr14Control, OpenChoicesAndStartWithoutPort)
{
    // A full error history keeps its older entries and drops new ones: start from an empty one,
    // whatever the tests before this one logged.
    T_ErrorHistoryEntry entry;
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
    CSDR14Ctrl ctrl;
    EXPECT_FALSE(ctrl.Open(3, "127.0.0.1", 66666667.0));
    // An empty host text means USB; with no receiver plugged in the port stays closed.
    EXPECT_TRUE(ctrl.Open(2, "", 66666667.0));
    EXPECT_EQ(ctrl.NetTransport(), nullptr);
    EXPECT_FALSE(ctrl.Start(1, 0));
    EXPECT_STREQ(ctrl.GetLastErrorText(), "START failed, USB not open");
    // The USB worker said why, in the error history.
    bool told = false;
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
        const std::string text = entry.sz511Text;  // after its time stamp
        const std::string expected = "SDR : Couldn't open the USB port to the SDR.";
        told = told || (entry.iLevel == 20 && text.size() >= expected.size() &&
                        text.compare(text.size() - expected.size(), expected.size(), expected) == 0);
    }
    EXPECT_TRUE(told);
    std::vector<float> i(4), q(4);
    EXPECT_EQ(ctrl.ReadSamples(i.data(), q.data(), 4, 0), -1);
}

TEST_F(Sdr14Network, RingOfAnotherSizeIsReplacedWhileTheSoundThreadReads)
{
    StartStreaming();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        std::vector<float> i(512), q(512);
        while (!stop.load()) {
            if (ctrl.ReadSamples(i.data(), q.data(), 512, 0) > 0) reads.fetch_add(1);
        }
    });
    for (int units : {1, 4, 2, 8, 1}) {
        ctrl.Stop();
        ASSERT_TRUE(ctrl.Start(units, 0));
        const int before = reads.load();
        EXPECT_TRUE(WaitUntil([&] { return reads.load() > before; }, 3000)) << units;
    }
    stop.store(true);
    reader.join();
    std::vector<float> i(2048), q(2048);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 2048, 1) == 2048; }, 3000));
    EXPECT_EQ(PeakBin(i, q), 100);
}

TEST_F(Sdr14Network, DebugTestToneSweepsInsteadOfTheReceivedSamples)
{
    StartStreaming();
    ctrl.DebugTestTone.store(true);
    std::vector<float> i(4), q(4);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 4, 1) == 4; }, 3000));
    // Phase 0, then steps of 0, 1e-5 and 3e-5 radians: the sweep starts at rest.
    const double phase[] = {0.0, 0.0, 0.00001, 0.00003};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(i[k], 0.5 * std::cos(phase[k]), 1e-6) << k;
        EXPECT_NEAR(q[k], 0.5 * std::sin(phase[k]), 1e-6) << k;
    }
    // The sweep goes on between calls, and the step wraps after passing 2 rad per sample.
    std::vector<float> many(200000), manyQ(200000);
    int got = 0;
    while (got < 200000) {
        const int n = ctrl.ReadSamples(many.data() + got, manyQ.data() + got, 200000 - got, 0);
        ASSERT_GE(n, 0);
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        got += n;
    }
    for (int k = 0; k < 200000; k += 997) EXPECT_NEAR(std::hypot(many[k], manyQ[k]), 0.5, 1e-5) << k;
    ctrl.DebugTestTone.store(false);
    ASSERT_TRUE(WaitUntil([&] { return ctrl.ReadSamples(i.data(), q.data(), 4, 1) == 4; }, 3000));
}

TEST(Sdr14Control, RatesOfTheBandwidthIndices)
{
    CSDR14Ctrl ctrl;
    EXPECT_NEAR(ctrl.GetSampleRate(12), 196078.4, 0.05);
    EXPECT_NEAR(ctrl.GetSampleRate(99), 66666667.0 / 8192, 1e-6);
    EXPECT_NEAR(ctrl.GetSampleRate(7), 66666667.0 / 116, 1e-6);
}

TEST(Sdr14Host, HostTextsAndPorts)
{
    struct Row {
        const char* text;
        bool ok;
        const char* address;
        int port;
    };
    const Row rows[] = {
        {"127.0.0.1", true, "127.0.0.1", 50000},
        {"127.0.0.1:1234", true, "127.0.0.1", 1234},
        {"localhost:99", true, "127.0.0.1", 99},
        {"127.0.0.x", false, "", 0},
        {"", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
    };
    for (const Row& r : rows) {
        sockaddr_in a{};
        EXPECT_EQ(SDR_ParseHostAndPort(r.text, &a), r.ok) << r.text;
        if (!r.ok) continue;
        char text[32];
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        EXPECT_STREQ(text, r.address) << r.text;
        EXPECT_EQ(ntohs(a.sin_port), r.port) << r.text;
    }
}

TEST(Sdr14ByteFifo, FullFifoDropsThePieceAndKeepsWhatWasUnread)
{
    CSdr14ByteFifo fifo;
    std::vector<uint8_t> piece(SDR14_FIFO_SIZE / 2, 0xAB);
    EXPECT_TRUE(fifo.Append(piece.data(), static_cast<int>(piece.size())));
    std::vector<uint8_t> rest(SDR14_FIFO_SIZE / 2 - 1, 0xCD);
    EXPECT_TRUE(fifo.Append(rest.data(), static_cast<int>(rest.size())));
    const uint8_t one = 0xEE;
    EXPECT_FALSE(fifo.Append(&one, 1));
    EXPECT_EQ(fifo.Used(), SDR14_FIFO_SIZE - 1);
    uint8_t first = 0;
    ASSERT_EQ(fifo.Read(&first, 1), 1);
    EXPECT_EQ(first, 0xAB);
    EXPECT_TRUE(fifo.Append(&one, 1));
}

}  // namespace

namespace {

// Pieces that run over the end of the buffer come out whole and in order, however the reads cut
// them, and a read takes no more than is there.
TEST(Sdr14ByteFifo, PiecesAcrossTheEndOfTheBufferComeOutInOrder)
{
    for (const uint32_t before : {100u, 1u, 120u}) {
        SCOPED_TRACE(before);
        CSdr14ByteFifo fifo;
        std::vector<uint8_t> filler(SDR14_FIFO_SIZE - before, 0);
        ASSERT_TRUE(fifo.Append(filler.data(), static_cast<int>(filler.size())));
        ASSERT_EQ(fifo.Read(filler.data(), static_cast<int>(filler.size())), static_cast<int>(filler.size()));
        std::vector<uint8_t> sent(300);
        for (size_t k = 0; k < sent.size(); ++k) sent[k] = static_cast<uint8_t>(k * 7 + 1);
        ASSERT_TRUE(fifo.Append(sent.data(), 120));
        ASSERT_TRUE(fifo.Append(sent.data() + 120, 180));
        EXPECT_EQ(fifo.Used(), 300u);
        std::vector<uint8_t> got;
        for (const int max : {7, 0, 250, 1000}) {
            std::vector<uint8_t> piece(static_cast<size_t>(max) + 1, 0xFF);
            const int n = fifo.Read(piece.data(), max);
            EXPECT_EQ(n, std::min<int>(max, static_cast<int>(sent.size() - got.size())));
            EXPECT_EQ(piece[static_cast<size_t>(n)], 0xFF);  // nothing written past what was taken
            got.insert(got.end(), piece.begin(), piece.begin() + n);
        }
        EXPECT_EQ(got, sent);
        EXPECT_EQ(fifo.Used(), 0u);
    }
}

}  // namespace

}  // namespace sdr14_control_test
