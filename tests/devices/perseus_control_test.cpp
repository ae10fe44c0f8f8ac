// The Perseus receiver control against a driver library built by the tests: the library is
// loaded from a driver folder of the test's own (with the FPGA files the case needs), streams
// a tone from its own thread, and tells the tests what the control sent it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/perseus_control.h"
#include "devices/receiver_source_lines.h"
#include "devices/receiver_sources.h"
#include "devices/source_line_report.h"
#include "util/error_history.h"

namespace perseus_control_test {

namespace {

namespace fs = std::filesystem;

// The test library's own handle keeps it loaded (and its settings) while the control loads and
// unloads it.
struct FakeDriver {
    // The functions below are valid only while this handle is open.
    void* Module = nullptr;
    void (*Reset)() = nullptr;
    // Results of 1, 0, 1 let everything succeed. An open of 0 means no receiver, a firmware of -1
    // a failed download and a start of 0 a failed start.
    void (*SetResults)(int32_t open, int32_t firmware, int32_t start) = nullptr;
    // The amplitude is on the 24-bit sample scale, where full scale is 2^23. A block count of 0
    // sends nothing and -1 keeps streaming.
    void (*SetStream)(double cyclesPerSample, int32_t amplitude, int32_t blocks, int32_t pauseUs) = nullptr;
    // Counts on across SetStream calls: two batches of 10 blocks give 20.
    int32_t (*BlocksSent)() = nullptr;
    int32_t (*FpgaCalls)() = nullptr;
    const char* (*LastFpgaPath)() = nullptr;
    // Byte 0 holds the control bits, bytes 1 to 4 the tuning word with its lowest byte first.
    const uint8_t* (*LastSio)() = nullptr;
    int32_t (*Attenuator)() = nullptr;
    int32_t (*Preselector)() = nullptr;
};

const std::string kLibrary = std::string(TELVORO_PERSEUS_DRIVER_DIR) + "/libperseususb.so";

// Looks up one function of the test library and stores it with the type of the field it goes to.
// The assertion inside needs a function that returns void, hence the output pointer.
template <typename T>
void Find(void* module, const char* name, T* fn)
{
    *fn = reinterpret_cast<T>(dlsym(module, name));
    ASSERT_NE(*fn, nullptr) << name;
}

// Waits for a condition the driver's thread brings about; false after 10 s.
bool WaitUntil(const std::function<bool()>& condition)
{
    // 2000 rounds of 5 ms make the 10 s; the check after the loop covers the last sleep.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Gives each test a driver folder of its own, which starts without bitstreams, and a handle on the
// test library through which it sets the driver's behaviour and sees what arrived there.
class PerseusControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.Module = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fake.Module, nullptr) << dlerror();
        Find(fake.Module, "PerseusTest_Reset", &fake.Reset);
        Find(fake.Module, "PerseusTest_SetResults", &fake.SetResults);
        Find(fake.Module, "PerseusTest_SetStream", &fake.SetStream);
        Find(fake.Module, "PerseusTest_BlocksSent", &fake.BlocksSent);
        Find(fake.Module, "PerseusTest_FpgaCalls", &fake.FpgaCalls);
        Find(fake.Module, "PerseusTest_LastFpgaPath", &fake.LastFpgaPath);
        Find(fake.Module, "PerseusTest_LastSio", &fake.LastSio);
        Find(fake.Module, "PerseusTest_Attenuator", &fake.Attenuator);
        Find(fake.Module, "PerseusTest_Preselector", &fake.Preselector);
        // The library's settings are global to it, so whatever an earlier test set is cleared.
        fake.Reset();
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/telvoro_perseus_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // A link, not a copy: the loader recognises the same file and shares one loaded library,
        // so settings made through fake also hold for the control. A copy would have its own
        // state.
        fs::create_symlink(kLibrary, folder / "libperseususb.so");
    }

    void TearDown() override
    {
        // The control goes first, while its driver folder and the library are still there.
        device.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        if (fake.Module != nullptr) dlclose(fake.Module);
        // Empties the error history, so that failures provoked here don't show up in later tests.
        T_ErrorHistoryEntry entry;
        while (DEBUG_ReadErrorHistory(&entry) != 0) {
        }
    }

    // The tests need only the file's presence and name; its content is no real bitstream.
    void AddBitstream(const char* name) { std::ofstream(folder / name) << "bitstream"; }

    // A control on the test's folder with every bitstream there.
    CPerseusCtrl& OpenWithAllBitstreams(int32_t rateIndex)
    {
        for (const char* name : {"perseus125k24v21", "perseus250k24v21", "perseus500k24v21", "perseus1m24v21",
                                 "perseus2m24v21", "perseus48k24v31", "perseus96k24v31", "perseus192k24v31"}) {
            AddBitstream(name);
        }
        // Folder and rate are set before Open, which needs the one to find the driver and the
        // other to choose the bitstream.
        device = std::make_unique<CPerseusCtrl>();
        device->SetDLLFolder(folder.c_str());
        device->SetSampleRateIndex(rateIndex);
        // An EXPECT, because an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(device->Open()) << device->GetLastErrorText();
        return *device;
    }

    // The last argument of 1 asks for all samples or none, so a short ring shows as a failed
    // count.
    std::vector<std::complex<float>> ReadAll(CPerseusCtrl& dev, int count)
    {
        std::vector<float> i(count), q(count);
        EXPECT_EQ(dev.ReadSamples(i.data(), q.data(), count, 1), count);
        std::vector<std::complex<float>> out(count);
        for (int n = 0; n < count; ++n) out[n] = {i[n], q[n]};
        return out;
    }

    FakeDriver fake;
    fs::path folder;
    std::unique_ptr<CPerseusCtrl> device;
};

}  // namespace

// The rate is the clock divided by a fixed number for each index: 80 MHz / 640 = 125000 for index
// 0, 80 MHz / 1664 = 48076.9 for index 5. Indices outside 0 to 7 give 0.
TEST(PerseusTables, OutputRateOfEachIndexAtTheNominalClock)
{
    const struct {
        int32_t index;
        double rate;
    } cases[] = {{0, 125000.0}, {1, 250000.0}, {2, 500000.0},  {3, 1000000.0}, {4, 2000000.0},
                 {5, 80e6 / 1664}, {6, 80e6 / 832}, {7, 80e6 / 416}, {8, 0.0},      {-1, 0.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CPerseusCtrl::SampleRateForRateIndex(80e6, c.index), c.rate) << c.index;
        // A clock of 0 stands for the nominal 80 MHz.
        EXPECT_DOUBLE_EQ(CPerseusCtrl::SampleRateForRateIndex(0.0, c.index), c.rate) << c.index;
    }
    EXPECT_NEAR(CPerseusCtrl::SampleRateForRateIndex(80e6, 5), 48076.9, 0.05);
    EXPECT_DOUBLE_EQ(CPerseusCtrl::SampleRateForRateIndex(79.9e6, 0), 79.9e6 / 640);
}

TEST(PerseusTables, PreselectorBandsAndAttenuatorIndices)
{
    // A band starts exactly at its lower edge: 1699999.9 Hz is still band 0 and 1700000 Hz is band
    // 1.
    const struct {
        double hertz;
        int32_t band;
    } bands[] = {{0.0, 0},         {1699999.9, 0},   {1700000.0, 1},   {2099999.0, 1},  {2100000.0, 2},
                 {3000000.0, 3},   {4200000.0, 4},   {6000000.0, 5},   {7000000.0, 5},  {8400000.0, 6},
                 {12000000.0, 7},  {17000000.0, 8},  {24000000.0, 9},  {31999999.0, 9}, {31999999.9, 9},
                 {32000000.0, 10}, {39999999.0, 10}};
    for (const auto& b : bands) EXPECT_EQ(CPerseusCtrl::PreselectorBandForFrequency(b.hertz), b.band) << b.hertz;
    // Steps of 10 dB, with values in between going to the weaker step and the index ending at 3:
    // -15 gives 1, -29 gives 2 and -60 gives 3.
    const struct {
        int32_t dB;
        int32_t index;
    } steps[] = {{0, 0}, {-9, 0}, {-10, 1}, {-15, 1}, {-20, 2}, {-29, 2}, {-30, 3}, {-60, 3}};
    for (const auto& s : steps) EXPECT_EQ(CPerseusCtrl::AttenuatorIndexForDb(s.dB), s.index) << s.dB;
}

TEST(PerseusControl, RingFollowsTheRateWithoutAReceiver)
{
    CPerseusCtrl dev;
    EXPECT_TRUE(dev.SetSampleRateIndex(5));
    // With -1 the rate of the index set before is returned.
    EXPECT_NEAR(dev.GetSampleRate(-1), 48076.9, 0.05);
    EXPECT_EQ(dev.GetBlockSize(), 16 * 1020);
    EXPECT_EQ(dev.GetRingSize(), 16 * 16320);
    const struct {
        int32_t index;
        int32_t factor;
    } cases[] = {{0, 16}, {1, 32}, {2, 64}, {3, 128}, {4, 256}, {7, 16}};
    for (const auto& c : cases) {
        EXPECT_TRUE(dev.SetSampleRateIndex(c.index));
        EXPECT_EQ(dev.GetBlockSize(), c.factor * 1020) << c.index;
        EXPECT_EQ(dev.GetRingSize(), c.factor * 16320) << c.index;
    }
    float i[4], q[4];
    EXPECT_EQ(dev.ReadSamples(i, q, 4, 0), 0);  // a ring, but nothing in it
    dev.Close();
    // Closing gives up the ring, and reading without one returns -1 instead of the 0 of an empty
    // ring.
    EXPECT_EQ(dev.ReadSamples(i, q, 4, 0), -1);
}

// The range starts at 0 and excludes 40 MHz itself; a refused frequency leaves the earlier one in
// force.
TEST(PerseusControl, VfoOf40MHzIsRefusedAndChangesNothing)
{
    CPerseusCtrl dev;
    EXPECT_TRUE(dev.SetVFOFrequency(7e6));
    EXPECT_FALSE(dev.SetVFOFrequency(40e6));
    EXPECT_FALSE(dev.SetVFOFrequency(-1.0));
    EXPECT_DOUBLE_EQ(dev.GetVFOFrequency(), 7e6);
}

TEST(PerseusControl, ClockIsTakenOnlyBetween50And100MHz)
{
    CPerseusCtrl dev;
    dev.SetSampleRateIndex(0);
    // Both values lie outside the range and are ignored without a result, so the default of 80 MHz
    // remains.
    dev.SetADClockFrequency(49e6);
    dev.SetADClockFrequency(101e6);
    EXPECT_DOUBLE_EQ(dev.GetADClockFrequency(), 80e6);
    dev.SetADClockFrequency(80.0001e6);
    EXPECT_DOUBLE_EQ(dev.GetADClockFrequency(), 80.0001e6);
    // The rate follows the new clock without the index being set again.
    EXPECT_DOUBLE_EQ(dev.GetSampleRate(-1), 80.0001e6 / 640);
}

TEST_F(PerseusControlTest, OpenFailuresNameTheCauseAndStick)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* error;
    };
    // Ordered as Open proceeds: load the library, find the receiver, load the firmware, configure
    // the FPGA. The last case needs no arranging, since the folder has no bitstreams.
    const Case cases[] = {
        {"no driver", [this] { fs::remove(folder / "libperseususb.so"); }, "Couldn't load the Perseus driver library (libperseususb.so)"},
        {"no receiver", [this] { fake.SetResults(0, 0, 1); }, "Perseus receiver not detected"},
        {"firmware", [this] { fake.SetResults(1, -1, 1); }, "Failed to download the Perseus firmware"},
        {"no bitstream", [] {}, "FPGA configuration file not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.Reset();
        // The first case removed the link, and the later ones have to get past loading.
        if (!fs::exists(folder / "libperseususb.so")) fs::create_symlink(kLibrary, folder / "libperseususb.so");
        c.arrange();
        // A new control for each case, because a failed one can't be opened again.
        CPerseusCtrl dev;
        dev.SetDLLFolder(folder.c_str());
        EXPECT_FALSE(dev.Open());
        EXPECT_STREQ(dev.GetLastErrorText(), c.error);
        EXPECT_FALSE(dev.IsOpen());
        // Once it failed, it stays failed (the driver was unloaded) even when the cause is gone.
        fake.Reset();
        AddBitstream("perseus125k24v21");
        EXPECT_FALSE(dev.Open());
        // Taken away again, or the "no bitstream" case would find one.
        fs::remove(folder / "perseus125k24v21");
    }
}

TEST_F(PerseusControlTest, FpgaGetsTheFullPathAndFallsBackToAnOlderBitstream)
{
    // The driver gets a full path, so the control has no need to change the working directory, and
    // this checks that it doesn't.
    const std::string before = fs::current_path().string();
    AddBitstream("perseus2m24v20");
    CPerseusCtrl dev;
    dev.SetDLLFolder(folder.c_str());
    dev.SetSampleRateIndex(4);
    ASSERT_TRUE(dev.Open()) << dev.GetLastErrorText();
    EXPECT_EQ(fake.FpgaCalls(), 2);  // "perseus2m24v21" answered 1 (not found)
    EXPECT_EQ(std::string(fake.LastFpgaPath()), (folder / "perseus2m24v20").string());
    EXPECT_EQ(fs::current_path().string(), before);
    // The block size is that of index 4, so falling back to the older file doesn't alter the
    // rate's layout.
    EXPECT_EQ(dev.GetBlockSize(), 256 * 1020);

    // An index whose bitstreams are all missing fails with the driver's "not found".
    EXPECT_FALSE(dev.SetSampleRateIndex(5));
    EXPECT_STREQ(dev.GetLastErrorText(), "FPGA configuration file not found");
    dev.Close();
}

TEST_F(PerseusControlTest, ControlBlockCarriesPreampInputAndNcoWord)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(0);
    ASSERT_TRUE(dev.SetVFOFrequency(10e6));
    const uint8_t* sio = fake.LastSio();
    // 10 MHz of 80 MHz is 2^29; preamp on by default: bits 1 and 2.
    EXPECT_EQ(sio[0], 0x06);
    // 2^29 is 0x20000000, so with the lowest byte first only the last of the four tuning bytes is
    // set.
    EXPECT_EQ(sio[1], 0x00);
    EXPECT_EQ(sio[2], 0x00);
    EXPECT_EQ(sio[3], 0x00);
    EXPECT_EQ(sio[4], 0x20);
    fake.SetStream(0.0, 0, 0, 1000);  // no blocks
    ASSERT_TRUE(dev.StartInput());
    // Starting the input sets bit 0, so 0x06 becomes 0x07. Switching the preamp off then clears
    // bit 2 for 0x03, and stopping clears bit 0 again for 0x02.
    EXPECT_EQ(fake.LastSio()[0], 0x07);
    dev.SetPreamp(false);
    EXPECT_EQ(fake.LastSio()[0], 0x03);
    dev.StopInput();
    EXPECT_FALSE(dev.IsInputRunning());
    EXPECT_EQ(fake.LastSio()[0], 0x02);
    ASSERT_TRUE(dev.SetVFOFrequency(1234567.0));
    // The fraction of the clock scaled to 32 bits and cut off: 66280311, or 0x03F35B77, so byte 1
    // is 0x77 and byte 4 is 0x03.
    const uint32_t word = static_cast<uint32_t>(1234567.0 / 80e6 * 4294967296.0);
    EXPECT_EQ(fake.LastSio()[1], word & 0xFF);
    EXPECT_EQ(fake.LastSio()[4], word >> 24);
}

TEST_F(PerseusControlTest, AttenuatorAndPreselectorReachTheDriver)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(0);
    dev.SetAttenuator(-15);
    EXPECT_EQ(fake.Attenuator(), 1);
    dev.SetVFOFrequency(7e6);
    dev.SetPreselector(PERSEUS_PRESELECTOR_AUTO);
    EXPECT_EQ(fake.Preselector(), 5);
    // Reports the band in use, not the automatic setting: 7 MHz lies in band 5, from 6 to 8.4 MHz.
    EXPECT_EQ(dev.GetPreselector(), 5);
    // Cleared here, so that the flag found below can only come from the retuning.
    PERSEUS_PanelNeedsRefresh.store(false);
    dev.SetVFOFrequency(14e6);  // automatic: follows the VFO
    EXPECT_EQ(dev.GetPreselector(), 7);
    EXPECT_TRUE(PERSEUS_PanelNeedsRefresh.exchange(false));
    dev.SetPreselector(2);
    // In automatic mode 21 MHz would select band 8.
    dev.SetVFOFrequency(21e6);  // a fixed band stays
    EXPECT_EQ(dev.GetPreselector(), 2);
}

TEST_F(PerseusControlTest, StreamedToneLandsInItsBin)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(7);
    constexpr int kN = 1024;
    // 128 / 1024 is an eighth of a cycle per sample, so the 1024 samples hold exactly 128 cycles
    // and all the tone's power falls into bin 128.
    fake.SetStream(128.0 / kN, 1 << 21, 2, 0);  // 2 blocks of 2720 samples
    ASSERT_TRUE(dev.StartInput()) << dev.GetLastErrorText();
    std::vector<float> i(kN), q(kN);
    ASSERT_TRUE(WaitUntil([&] { return fake.BlocksSent() == 2; }));
    ASSERT_EQ(dev.ReadSamples(i.data(), q.data(), kN, 1), kN);
    int peak = 0;
    double peakPower = 0.0;
    std::vector<double> power(kN);
    // A plain Fourier sum over all bins, slow but independent of the program's own transforms.
    for (int k = 0; k < kN; ++k) {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < kN; ++n) {
            sum += std::complex<double>(i[n], q[n]) * std::polar(1.0, -2.0 * M_PI * k * n / kN);
        }
        power[k] = std::norm(sum);
        if (power[k] > peakPower) {
            peakPower = power[k];
            peak = k;
        }
    }
    EXPECT_EQ(peak, 128);                           // a positive frequency: I and Q in their order
    EXPECT_LT(power[kN - 128], peakPower * 1e-6);   // no image
    EXPECT_NEAR(std::abs(std::complex<float>(i[0], q[0])), 64.0f, 0.01f);  // 2^21 of 2^23 is 64
    dev.StopInput();
}

// A hang report names the lines where the control and the driver's callback were last.
TEST_F(PerseusControlTest, TheHangReportNamesWhereControlAndCallbackWereLast)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(7);
    fake.SetStream(0.125, 1 << 20, 2, 0);
    ASSERT_TRUE(dev.StartInput()) << dev.GetLastErrorText();
    ASSERT_TRUE(WaitUntil([&] { return fake.BlocksSent() == 2; }));
    dev.StopInput();
    // Read after the input was stopped, so that the control's line no longer changes before the
    // report is made.
    const int control = PERSEUS_Line.load();
    EXPECT_GT(control, 0);
    EXPECT_GT(PERSEUS_LineUsb.load(), 0);
    const std::string report = test_support::LastSourceLinesReport();
    const std::string line = "Perseus:" + std::to_string(control) + " PerseusUSB:" + std::to_string(PERSEUS_LineUsb.load());
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
}

TEST_F(PerseusControlTest, MostNegativeSampleIsMinus256)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(7);
    // Zero cycles per sample make the tone a constant. The most negative 24-bit value, -2^23,
    // checks the sign extension: -2^23 / 2^23 * 256 = -256.
    fake.SetStream(0.0, -8388608, 1, 0);  // I = bytes 00 00 80, Q = 0
    ASSERT_TRUE(dev.StartInput());
    ASSERT_TRUE(WaitUntil([&] { return fake.BlocksSent() == 1; }));
    // 2720 samples are the whole block, so the first and last check both of its ends.
    const auto samples = ReadAll(dev, 2720);
    EXPECT_EQ(samples.front().real(), -256.0f);
    EXPECT_EQ(samples.back().real(), -256.0f);
    EXPECT_EQ(samples.back().imag(), 0.0f);
    float i, q;
    EXPECT_EQ(dev.ReadSamples(&i, &q, 1, 0), 0);  // the ring is empty again
    dev.StopInput();
}

TEST_F(PerseusControlTest, StalledReaderCountsOverrunsAndKeepsWhatTheRingHolds)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(7);
    constexpr double kCycles = 0.01;
    // 40 blocks without a pause and without a reader, far more than the ring takes.
    fake.SetStream(kCycles, 1 << 22, 40, 0);
    ASSERT_TRUE(dev.StartInput());
    ASSERT_TRUE(WaitUntil([&] { return fake.BlocksSent() == 40; }));
    // Fifteen blocks fit (a sixteenth would make the ring look empty); the rest are overruns.
    EXPECT_EQ(dev.GetOverrunCount(), 25);
    const int held = 15 * 2720;
    float i, q;
    std::vector<float> is(held + 1), qs(held + 1);
    // Asking for one sample too many with the all-or-nothing flag returns 0 and consumes nothing,
    // as the next read still gets everything.
    EXPECT_EQ(dev.ReadSamples(is.data(), qs.data(), held + 1, 1), 0);  // all or nothing: too few
    ASSERT_EQ(dev.ReadSamples(is.data(), qs.data(), held + 1, 0), held);
    // The phase starts at 0 for the first sample, so the ring kept the oldest 15 blocks and
    // dropped the newer ones. Every 997th sample is enough to see a gap or a shift.
    for (int n = 0; n < held; n += 997) {
        const double phase = 2.0 * M_PI * kCycles * n;
        ASSERT_NEAR(is[n], 128.0 * std::cos(phase), 1e-3) << n;
        ASSERT_NEAR(qs[n], 128.0 * std::sin(phase), 1e-3) << n;
    }
    EXPECT_EQ(dev.ReadSamples(&i, &q, 1, 0), 0);
    dev.StopInput();
}

TEST_F(PerseusControlTest, ReadsRunOnAcrossTheRingsEnd)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(7);
    constexpr double kCycles = 0.01;
    constexpr int kBlock = 2720;
    // Ten blocks read at once, then ten more (the ring holds sixteen) read in pieces of an odd
    // size: the second batch wraps at the ring's end and must read on unbroken.
    fake.SetStream(kCycles, 1 << 22, 10, 0);
    ASSERT_TRUE(dev.StartInput());
    ASSERT_TRUE(WaitUntil([&] { return fake.BlocksSent() == 10; }));
    std::vector<float> is(20 * kBlock), qs(20 * kBlock);
    ASSERT_EQ(dev.ReadSamples(is.data(), qs.data(), 10 * kBlock, 1), 10 * kBlock);
    // Sends ten more blocks while the input keeps running; the tone goes on from where the first
    // batch ended.
    fake.SetStream(kCycles, 1 << 22, 10, 0);
    ASSERT_TRUE(WaitUntil([&] { return fake.BlocksSent() == 20; }));
    for (int at = 10 * kBlock; at < 20 * kBlock;) {
        // 997 doesn't divide the block's 2720 samples, so reads cross block borders at changing
        // places. The last piece is what remains: 27200 - 27 * 997 = 281.
        const int n = std::min(997, 20 * kBlock - at);
        ASSERT_EQ(dev.ReadSamples(is.data() + at, qs.data() + at, n, 1), n) << at;
        at += n;
    }
    EXPECT_EQ(dev.GetOverrunCount(), 0);
    // Counts the bad samples, so that a break in the stream gives one failure and not thousands.
    int wrong = 0;
    for (int n = 0; n < 20 * kBlock; ++n) {
        const double phase = 2.0 * M_PI * kCycles * n;
        if (std::fabs(is[n] - 128.0 * std::cos(phase)) > 1e-3 || std::fabs(qs[n] - 128.0 * std::sin(phase)) > 1e-3) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    dev.StopInput();
}

// One thread reads without pause and the driver's thread writes while the rate, and with it the
// ring's size, changes underneath them.
TEST_F(PerseusControlTest, RateChangeWhileStreamingAndReadingKeepsTheRingSafe)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(0);
    fake.SetStream(0.05, 1 << 20, -1, 50);
    ASSERT_TRUE(dev.StartInput());
    std::atomic<bool> stop{false};
    std::atomic<int64_t> read{0};
    std::thread reader([&] {
        std::vector<float> i(4096), q(4096);
        while (!stop.load()) {
            // Takes whatever is there; 0 or a negative result just means another round.
            const int n = dev.ReadSamples(i.data(), q.data(), 4096, 0);
            if (n > 0) read.fetch_add(n);
        }
    });
    // Makes sure that samples flow before the first change of rate.
    ASSERT_TRUE(WaitUntil([&] { return read.load() > 10000; }));
    // The block factors run through 32, 16, 64 and 16, so each step replaces the ring by one of
    // another size.
    for (int32_t index : {1, 0, 2, 7}) {
        ASSERT_TRUE(dev.SetSampleRateIndex(index)) << dev.GetLastErrorText();
        EXPECT_TRUE(dev.IsInputRunning());  // a running input starts again
    }
    EXPECT_EQ(dev.GetBlockSize(), 16 * 1020);
    const int64_t before = read.load();
    // Samples must still arrive after the last change, not only before it.
    EXPECT_TRUE(WaitUntil([&] { return read.load() > before + 10000; }));
    stop.store(true);
    reader.join();
    dev.Close();
    EXPECT_FALSE(dev.IsOpen());
}

TEST_F(PerseusControlTest, FailedStartUnloadsAndStaysFailed)
{
    CPerseusCtrl& dev = OpenWithAllBitstreams(0);
    fake.SetResults(1, 0, 0);
    EXPECT_FALSE(dev.StartInput());
    EXPECT_STREQ(dev.GetLastErrorText(), "Unexpected error: unable to start input with Perseus API");
    EXPECT_FALSE(dev.IsOpen());
    // The driver would now succeed, so the second failure comes from the control's own memory of
    // the first.
    fake.SetResults(1, 0, 1);
    EXPECT_FALSE(dev.Open());
}

TEST_F(PerseusControlTest, RegisteredSourceOpensFromTheSettingsAndDeliversTheTone)
{
    // The source reads the global settings, so both are copied here and put back at the end of the
    // test.
    const auto user = std::make_unique<T_UConfig>(UConfig);
    const auto machine = std::make_unique<T_MConfig>(MConfig);
    std::snprintf(MConfig.PathToFPGAAndDriver, sizeof MConfig.PathToFPGAAndDriver, "%s", folder.c_str());
    MConfig.PerseusAdcClockFrequency = 0.0;  // the nominal clock
    UConfig.PerseusBitstreamNr = 7;
    UConfig.PerseusRFgain_dB = -20;
    UConfig.NcoFreqHz = 7e6;
    // Only the bitstream for index 7 is there, so opening succeeds only if the index from the
    // settings was used.
    AddBitstream("perseus192k24v31");
    fake.SetStream(0.125, 1 << 21, 18, 0);  // more than the ring holds

    // Registering also creates PerseusDev, which RECEIVER_ReleaseSources takes away again below.
    RECEIVER_RegisterSources();
    const T_InputSource* source = INPUTSRC_ForDeviceType(CFG_INPUT_PERSEUS);
    ASSERT_NE(source, nullptr);
    EXPECT_DOUBLE_EQ(source->SampleRate(source->Context), 80e6 / 416);
    // Opens the receiver, passes the gain and frequency on and starts the input, all from UConfig
    // and MConfig.
    source->ApplySettings(source->Context);
    EXPECT_TRUE(INPUTSRC_IsRunning(source)) << PerseusDev->GetLastErrorText();
    // The -20 dB of the settings are attenuator index 2.
    EXPECT_EQ(fake.Attenuator(), 2);
    ASSERT_TRUE(WaitUntil([&] { return fake.BlocksSent() == 18; }));
    // The engine's chunk at this rate (a power of two) is larger than the ring: it gets what the
    // ring can hold rather than nothing for ever.
    std::vector<float> i(65536), q(65536);
    // Of the 18 blocks 15 fit, so 15 * 2720 = 40800 samples come back for the 65536 asked.
    ASSERT_EQ(source->Read(source->Context, i.data(), q.data(), 65536), 15 * 2720);
    EXPECT_FLOAT_EQ(i[0], 64.0f);
    EXPECT_FLOAT_EQ(q[2], 64.0f);  // an eighth of a cycle per sample: a quarter cycle at sample 2
    EXPECT_TRUE(source->Tune(source->Context, 14e6));
    EXPECT_DOUBLE_EQ(source->Frequency(source->Context), 14e6);
    // Retuning the input device reaches the Perseus only while it is the configured input.
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "default");
    // The device is "default" here, so the VFO has to stay at 14 MHz; after the name is set to
    // "Perseus" the same call moves it.
    SDR_SetReceiverFrequency(3.5e6);
    EXPECT_DOUBLE_EQ(PerseusDev->GetVFOFrequency(), 14e6);
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "Perseus");
    SDR_SetReceiverFrequency(3.5e6);
    EXPECT_DOUBLE_EQ(PerseusDev->GetVFOFrequency(), 3.5e6);
    INPUTSRC_Stop(source);
    EXPECT_FALSE(INPUTSRC_IsRunning(source));
    // Released while the test's settings are still in force; the saved ones come back only after
    // that.
    RECEIVER_ReleaseSources();
    EXPECT_EQ(PerseusDev, nullptr);
    UConfig = *user;
    MConfig = *machine;
}

}  // namespace perseus_control_test
