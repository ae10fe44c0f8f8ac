// The plug-in library host with real libraries built by the tests: loading and its failures,
// an audio-I/O library's input, output and control panel, and an ExtIO receiver simulator whose
// driver thread calls back I/Q blocks into the host's FIFO.
#include "devices/aio_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/error_history.h"

namespace aio_host_test {

namespace {

const std::string kTests = std::string(TELVORO_BINARY_DIR) + "/tests/";

std::string Lib(const char* name)
{
    return kTests + name;
}

// A host, initialised for the test and ended after it.
struct ScopedHost {
    std::unique_ptr<T_AIO_Host> host = std::make_unique<T_AIO_Host>();
    ScopedHost() { AIO_Host_Init(host.get()); }
    // The destructor body runs before the members are destroyed, so the host still exists while it
    // is being ended.
    ~ScopedHost() { AIO_Host_Exit(host.get()); }
    T_AIO_Host* operator->() { return host.get(); }
    T_AIO_Host* get() { return host.get(); }
};

// The simulator's own controls, reached through a handle of the test's own on the same library.
class ExtIoSim {
public:
    ExtIoSim()
    {
        // Opening a library that is already loaded gives the same instance with one more
        // reference. The settings made here therefore reach the driver the host uses, and the
        // library stays mapped after the host has let go of it.
        m_module = dlopen(Lib("extio_sim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_module == nullptr) return;
        Configure = reinterpret_cast<ConfigureFn>(dlsym(m_module, "extio_sim_Configure"));
        Counts = reinterpret_cast<CountsFn>(dlsym(m_module, "extio_sim_Counts"));
        SendStatus = reinterpret_cast<void (*)(int)>(dlsym(m_module, "extio_sim_SendStatus"));
        SendBlock = reinterpret_cast<void (*)(int, const void*)>(dlsym(m_module, "extio_sim_SendBlock"));
    }
    ~ExtIoSim()
    {
        if (m_module != nullptr) dlclose(m_module);
    }
    ExtIoSim(const ExtIoSim&) = delete;
    ExtIoSim& operator=(const ExtIoSim&) = delete;
    // A missing library leaves all the pointers null, and so does each missing export for its own,
    // so this has to hold before any of them is called.
    bool Ok() const { return m_module != nullptr && Configure && Counts && SendStatus && SendBlock; }
    // The usual driver: 16-bit pairs, 2 MS/s, SetHWLO answers 0.
    void Plain(int type = EXTIO_HW_AUDIO_16, int32_t rate = 2000000, double amplitude = 16384.0,
               double cycles = 0.0) const
    {
        // In order: hardware type, sample rate, the answer of SetHWLO, the frequency reported back
        // (0 for the one set), amplitude and tone cycles per pair. The last two are 0 here; other
        // tests use them for names of full length and for the result of StartHW.
        Configure(type, rate, 0, 0, amplitude, cycles, 200, 0, 0);
    }
    int StartCalls() const
    {
        int open, start, stop, close;
        Counts(&open, &start, &stop, &close);
        return start;
    }
    int OpenCalls() const
    {
        int open, start, stop, close;
        Counts(&open, &start, &stop, &close);
        return open;
    }

    using ConfigureFn = void (*)(int, int32_t, int, int32_t, double, double, int, int, int);
    using CountsFn = void (*)(int*, int*, int*, int*);
    ConfigureFn Configure = nullptr;
    CountsFn Counts = nullptr;
    void (*SendStatus)(int) = nullptr;
    void (*SendBlock)(int, const void*) = nullptr;

private:
    void* m_module = nullptr;
};

// Opens the input with the settings the tests share and returns the host's result, which is 3 for
// the loop library and 0 for the simulator. The rate asked for is 48000, but the one obtained
// comes back through rate and may differ, such as the simulator's 2000000.
int OpenInput(ScopedHost& h, double* rate = nullptr)
{
    double actual = 0.0;
    const int r = AIO_Host_OpenAudioInput(h.get(), "", "Telvoro1", 48000.0, &actual, 2, 200, 0, 0);
    if (rate != nullptr) *rate = actual;
    return r;
}

TEST(AioHostLoad, ResultsOfFilesThatAreNoUsableLibrary)
{
    // A library that is neither kind: the one the C library's cosine lives in.
    Dl_info info{};
    // The cast picks the double overload of cos, whose address dladdr turns into the path of the
    // library holding it. That file does load, so it tests the check for the expected exports
    // rather than the loader.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(std::cos)), &info), 0);
    const std::string junk = testing::TempDir() + "aio_host_junk.so";
    FILE* f = std::fopen(junk.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a library\n", f);
    std::fclose(f);
    struct Case {
        std::string path;
        int result;
        const char* text;
    };
    // A path that leads to no file gives -12, whatever its extension, and so does an empty path. A
    // file that exists but cannot be used gives -2, whether the loader or the host turns it down.
    const Case cases[] = {
        {kTests + "no_such_plugin.so", -12, "file not found"},
        {kTests + "no_such_plugin.dll", -12, "file not found"},
        {"", -12, "file not found"},
        {junk, -2, "DLL not loaded"},
        {info.dli_fname, -2, "DLL not loaded"},
    };
    for (const Case& c : cases) {
        ScopedHost h;
        const int r = AIO_Host_LoadDLL(h.get(), c.path.c_str());
        EXPECT_EQ(r, c.result) << c.path;
        EXPECT_STREQ(AIO_Host_ErrorCodeToString(h.get(), r), c.text) << c.path;
        EXPECT_FALSE(AIO_Host_IsLoaded(h.get()));
        // A failed load must not leave its host registered as the receiver of driver callbacks.
        EXPECT_EQ(AIO_ActiveExtIOHost.load(), nullptr);
    }
    std::remove(junk.c_str());
}

TEST(AioHostLoad, EveryOperationRefusesAHostThatIsNotInitialised)
{
    // Left without AIO_Host_Init on purpose. Calls that return an error code answer -22, while
    // StartHW and HasControlPanel answer 0 and false; a null host is refused like an uninitialised
    // one.
    T_AIO_Host host;
    EXPECT_EQ(AIO_Host_LoadDLL(&host, Lib("aio_loop.so").c_str()), -22);
    EXPECT_EQ(AIO_Host_OpenAudioInput(&host, "", "", 48000.0, nullptr, 2, 200, 0, 0), -22);
    float out[4];
    EXPECT_EQ(AIO_Host_ReadInputSamplePoints(&host, out, 2, 2, 0, nullptr, nullptr), -22);
    EXPECT_EQ(AIO_Host_StartHW(&host), 0);
    EXPECT_FALSE(AIO_Host_HasControlPanel(&host));
    EXPECT_EQ(AIO_Host_ReadInputSamplePoints(nullptr, out, 2, 2, 0, nullptr, nullptr), -22);
}

TEST(AioHostAudioIo, InputDeliversTheLibrarysRampByEitherName)
{
    // The bare Windows-style name has to lead to the same library as the full path of the .so
    // file.
    for (const std::string& name : {Lib("aio_loop.so"), std::string("aio_loop.dll")}) {
        ScopedHost h;
        ASSERT_EQ(AIO_Host_LoadDLL(h.get(), name.c_str()), 0) << name;
        double rate = 0.0;
        ASSERT_EQ(OpenInput(h, &rate), 3);
        EXPECT_EQ(rate, 48000.0);
        std::vector<float> out(2 * 1000);
        int64_t frame = 0;
        for (int block = 0; block < 3; ++block) {
            ASSERT_EQ(AIO_Host_ReadInputSamplePoints(h.get(), out.data(), 1000, 2, 100, nullptr, nullptr), 1000);
            // The frame count runs on from block to block, so a frame lost or repeated between two
            // reads shows as a wrong ramp value.
            for (int k = 0; k < 1000; ++k, ++frame) {
                // Dividing by 65536 is exact in a float, so the comparison needs no tolerance.
                const float v = static_cast<float>(frame & 0xFFFF) / 65536.0f;
                ASSERT_EQ(out[2 * k], v);
                ASSERT_EQ(out[2 * k + 1], -v);
            }
        }
        AIO_Host_CloseAudioInput(h.get());
        // The library is still loaded, but without an open input a read fails with -14.
        EXPECT_EQ(AIO_Host_ReadInputSamplePoints(h.get(), out.data(), 10, 2, 0, nullptr, nullptr), -14);
        // The library's own text wins over the host's.
        EXPECT_STREQ(AIO_Host_ErrorCodeToString(h.get(), -5), "loop: invalid parameter");
        // The loop library has no text for -6, so the host falls back on its own.
        EXPECT_STREQ(AIO_Host_ErrorCodeToString(h.get(), -6), "out of resources");
    }
}

TEST(AioHostAudioIo, OutputFramesArriveInOrder)
{
    ScopedHost h;
    ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("aio_loop.so").c_str()), 0);
    float block[2 * 10];
    // Writing needs an open output: the same -15 comes back before the open and after the close.
    EXPECT_EQ(AIO_Host_WriteOutputSamplePoints(h.get(), block, 10, 2, 0, nullptr, nullptr), -15);
    ASSERT_EQ(AIO_Host_OpenAudioOutput(h.get(), "", "Telvoro", 48000.0, 2, 200, 0), 5);
    for (int b = 0; b < 5; ++b) {
        // Five blocks of 20 values number the samples from 0 to 99 across the block borders, so
        // the record can be checked by index alone.
        for (int k = 0; k < 20; ++k) block[k] = static_cast<float>(b * 20 + k);
        ASSERT_EQ(AIO_Host_WriteOutputSamplePoints(h.get(), block, 10, 2, 0, nullptr, nullptr), 10);
    }
    AIO_Host_CloseAudioOutput(h.get());
    EXPECT_EQ(AIO_Host_WriteOutputSamplePoints(h.get(), block, 10, 2, 0, nullptr, nullptr), -15);
    // The host still holds the library, so this second handle reaches the same instance and the
    // samples it recorded.
    void* own = dlopen(Lib("aio_loop.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr);
    auto recorded = reinterpret_cast<int (*)(float*, int)>(dlsym(own, "aio_loop_Recorded"));
    ASSERT_NE(recorded, nullptr);
    std::vector<float> values(100);
    ASSERT_EQ(recorded(values.data(), 100), 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(values[static_cast<size_t>(i)], static_cast<float>(i));
    dlclose(own);
}

TEST(AioHostAudioIo, ControlPanelOrAboutBox)
{
    struct Case {
        const char* library;
        bool panel;
        int show;
    };
    // Without a panel, showing it gives -4, yet the about box works for both libraries.
    const Case cases[] = {{"aio_loop.so", true, 0}, {"aio_loop_no_panel.so", false, -4}};
    for (const Case& c : cases) {
        ScopedHost h;
        ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib(c.library).c_str()), 0);
        EXPECT_EQ(AIO_Host_HasControlPanel(h.get()), c.panel) << c.library;
        EXPECT_EQ(AIO_Host_ShowControlPanel(h.get(), 0, 0, 1, 0, 0), c.show) << c.library;
        EXPECT_EQ(AIO_Host_ShowAboutBox(h.get(), 0), 0);
        EXPECT_EQ(AIO_Host_IsControlPanelVisible(h.get()), 0);
        // An audio-I/O library is not a driver that calls back, so loading one leaves the active
        // ExtIO host empty.
        EXPECT_EQ(AIO_ActiveExtIOHost.load(), nullptr);
    }
}

class AioHostExtIo : public testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
    // simulator's functions without checking them. As a fixture member, sim also outlives the
    // hosts made in the test body.
    void SetUp() override { ASSERT_TRUE(sim.Ok()) << dlerror(); }
    ExtIoSim sim;
};

TEST_F(AioHostExtIo, EachHardwareTypesBlocksArriveScaled)
{
    struct Case {
        int type;
        double amplitude;  // half of full scale in the type's units
    };
    // The amplitudes are half of 2^15, 2^23 and 2^31, or plain 0.5 for floats, so every type
    // should arrive as 0.5. The SDR14 type is scaled like 16-bit samples.
    const Case cases[] = {
        {EXTIO_HW_SDR14, 16384.0},    {EXTIO_HW_AUDIO_16, 16384.0}, {EXTIO_HW_INT24, 4194304.0},
        {EXTIO_HW_INT32, 1073741824.0}, {EXTIO_HW_FLOAT32, 0.5},
    };
    for (const Case& c : cases) {
        // Plain leaves the tone at 0 cycles per pair, so the signal stands still at I = 0.5 and Q
        // = 0 and each pair can be checked alike.
        sim.Plain(c.type, 2000000, c.amplitude);
        ScopedHost h;
        ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
        EXPECT_EQ(AIO_ActiveExtIOHost.load(), h.get());
        EXPECT_STREQ(h->HardwareName, "ExtIO simulator");
        EXPECT_EQ(h->HardwareType.load(), c.type);
        double rate = 0.0;
        ASSERT_EQ(OpenInput(h, &rate), 0);
        EXPECT_EQ(rate, 2000000.0);
        // Free space and fill level add up to the FIFO's capacity: 2000000 frames, one second at
        // this rate, less the frame kept free.
        EXPECT_EQ(AIOBUF_GetFreeSpace(&h->Fifo) + AIOBUF_GetFillLevel(&h->Fifo), 2000000 - 1);
        std::vector<float> out(2 * 1024);
        // Starts at -1 so that the check below notices if the read never stores a waiting time.
        int waited = -1;
        ASSERT_EQ(AIO_Host_ReadInputSamplePoints(h.get(), out.data(), 1024, 2, 2000, nullptr, &waited), 1024)
            << "type " << c.type;
        EXPECT_GE(waited, 0);
        for (int k = 0; k < 1024; ++k) {
            ASSERT_EQ(out[2 * k], 0.5f) << "type " << c.type;
            ASSERT_EQ(out[2 * k + 1], 0.0f) << "type " << c.type;
        }
    }
}

TEST_F(AioHostExtIo, SecondOpenStartsAgainWithoutOpeningTheHardwareAgain)
{
    sim.Plain();
    ScopedHost h;
    ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
    ASSERT_EQ(OpenInput(h), 0);
    // Closing the input stops the driver but keeps the hardware open, so the next open only has to
    // start it: one open and two starts in total.
    AIO_Host_CloseAudioInput(h.get());
    EXPECT_EQ(h->Running.load(), 0);
    ASSERT_EQ(OpenInput(h), 0);
    EXPECT_EQ(sim.OpenCalls(), 1);
    EXPECT_EQ(sim.StartCalls(), 2);
}

TEST_F(AioHostExtIo, RateZeroLeavesNoFifoAndReadsGiveNothingAfterTheTimeout)
{
    sim.Plain(EXTIO_HW_AUDIO_16, 0);
    ScopedHost h;
    ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
    ASSERT_EQ(OpenInput(h), 0);
    // The open itself succeeds, but a rate of 0 gives no size for a FIFO, so none is made.
    EXPECT_FALSE(AIOBUF_IsValid(&h->Fifo));
    float out[2 * 64];
    int waited = 0;
    EXPECT_EQ(AIO_Host_ReadInputSamplePoints(h.get(), out, 64, 2, 100, nullptr, &waited), 0);
    // Even without a FIFO the read waits out its full timeout, so a caller looping on it does not
    // spin.
    EXPECT_EQ(waited, 100);
    // With no rate from the driver, the caller's default comes back.
    EXPECT_EQ(AIO_Host_GetInputSampleRate(h.get(), 48000.0), 48000.0);
}

TEST_F(AioHostExtIo, SetLoAnswersAreJudgedByTheFrequencyTheDriverReports)
{
    struct Case {
        int answer;
        int32_t reported;  // 0 = the frequency set
        int result;
    };
    const Case cases[] = {
        {8000000, 7000000, 0},   // a limit above the frequency, and the driver did tune
        {6000000, 0, 6000000},   // the frequency lies above the upper limit
        {-8000000, 0, 0},        // a lower limit the frequency is above

        {6000000, 1, 6000000},   // the driver reports another frequency: its answer stands
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        // This has to come before the load and open, so that the driver starts out with the
        // answers of this case.
        sim.Configure(EXTIO_HW_AUDIO_16, 2000000, c.answer, c.reported, 100.0, 0.0, 200, 0, 0);
        // The host lives for one case only: while it is active, the next one could not load the
        // driver.
        ScopedHost h;
        ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
        // Not running yet: stored only.
        EXPECT_EQ(AIO_Host_SetHWLO(h.get(), 7000000), 0);
        ASSERT_EQ(OpenInput(h), 0);
        // In the second case the driver reports 7000000 as set, yet its limit of 6000000 lies
        // below that and is returned. In the fourth it reports 1, which is not the frequency asked
        // for, so the answer is passed on as well.
        EXPECT_EQ(AIO_Host_SetHWLO(h.get(), 7000000), c.result) << c.answer;
    }
    sim.Plain();
    ScopedHost h;
    ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
    // Set before the start, the frequency is kept and is in force once the input is open.
    EXPECT_EQ(AIO_Host_SetHWLO(h.get(), 5000000), 0);
    ASSERT_EQ(OpenInput(h), 0);
    EXPECT_TRUE(AIO_Host_CanGetHWLO(h.get()));
    EXPECT_EQ(AIO_Host_GetHWLO(h.get()), 5000000);
}

TEST_F(AioHostExtIo, StatusMessagesRaiseTheirFlags)
{
    sim.Plain();
    ScopedHost h;
    ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
    struct Case {
        int status;
        std::atomic<int32_t>* flag;
    };
    // Codes 101 and 104 both raise the flag for a changed local oscillator; the others have a flag
    // each.
    const Case cases[] = {{100, &h->SampleRateChanged}, {101, &h->LoChanged}, {104, &h->LoChanged},
                          {107, &h->StartRequested},     {108, &h->StopRequested}};
    for (const Case& c : cases) {
        // Loading may already have raised a flag, so it is cleared before the message is sent, and
        // again afterwards to keep the sum at the end meaningful.
        c.flag->store(0);
        sim.SendStatus(c.status);
        // Checked straight after the call, so the host has to raise the flag within the callback
        // itself.
        EXPECT_EQ(c.flag->load(), 1) << c.status;
        c.flag->store(0);
    }
    // A code without one of these four flags must leave them all down.
    sim.SendStatus(105);
    EXPECT_EQ(h->SampleRateChanged.load() + h->LoChanged.load() + h->StartRequested.load() +
                  h->StopRequested.load(),
              0);
}

TEST_F(AioHostExtIo, OnlyOneDriverIsActiveAtATime)
{
    sim.Plain();
    ScopedHost first;
    ScopedHost second;
    ASSERT_EQ(AIO_Host_LoadDLL(first.get(), Lib("extio_sim.so").c_str()), 0);
    // The second load fails with -2 and leaves the first host registered and usable.
    EXPECT_EQ(AIO_Host_LoadDLL(second.get(), Lib("extio_sim.so").c_str()), -2);
    EXPECT_EQ(AIO_ActiveExtIOHost.load(), first.get());
    EXPECT_TRUE(AIO_Host_HasControlPanel(first.get()));
    EXPECT_EQ(AIO_Host_ShowControlPanel(first.get(), 0, 0, 1, 0, 0), 0);
    // Freeing the first library gives up the active place, and the host that was refused before
    // can then load the driver without a new Init.
    AIO_Host_FreeDLL(first.get());
    EXPECT_EQ(AIO_ActiveExtIOHost.load(), nullptr);
    EXPECT_EQ(AIO_Host_LoadDLL(second.get(), Lib("extio_sim.so").c_str()), 0);
    EXPECT_EQ(AIO_ActiveExtIOHost.load(), second.get());
}

TEST_F(AioHostExtIo, NamesFilledToTheLastCharacterAreCutTo127)
{
    sim.Configure(EXTIO_HW_AUDIO_16, 2000000, 0, 0, 100.0, 0.0, 200, 1, 0);
    ScopedHost h;
    ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
    // strlen stops at 127 only if the host ends the text itself, however far the driver filled it.
    EXPECT_EQ(std::strlen(h->HardwareName), 127u);
    EXPECT_EQ(std::strlen(h->HardwareModel), 127u);
}

TEST_F(AioHostExtIo, FailedStartIsEnteredInTheErrorHistory)
{
    T_ErrorHistoryEntry entry{};
    // Empties the history first, so that an entry left by an earlier test cannot pass for this
    // one.
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
    sim.Configure(EXTIO_HW_AUDIO_16, 2000000, 0, 0, 100.0, 0.0, 200, 0, -1);
    ScopedHost h;
    ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
    // The driver's StartHW answers -1, which the open reports as -14.
    EXPECT_EQ(OpenInput(h), -14);
    bool found = false;
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
        // Reading goes on after a match, which leaves the history empty for later tests. strstr
        // allows for other text around the message.
        found = found || std::strstr(entry.sz511Text, "ExtIO-Host: StartHW() failed !") != nullptr;
    }
    EXPECT_TRUE(found);
}

// The driver's thread calls back while the sound thread's side reads: a tone arrives with its
// phase turning by the same step from pair to pair.
TEST_F(AioHostExtIo, CallbackWhileReadingDeliversAnUnbrokenTone)
{
    constexpr double kCycles = 1.0 / 64.0;
    sim.Configure(EXTIO_HW_AUDIO_16, 2000000, 0, 0, 16000.0, kCycles, 50, 0, 0);
    ScopedHost h;
    ASSERT_EQ(AIO_Host_LoadDLL(h.get(), Lib("extio_sim.so").c_str()), 0);
    ASSERT_EQ(OpenInput(h), 0);
    // One pair turns the phase by 360 / 64 = 5.625 degrees.
    const std::complex<double> step = std::polar(1.0, 2.0 * M_PI * kCycles);
    std::complex<double> previous;
    bool first = true;
    double worst = 0.0;
    std::vector<float> out(2 * 700);
    for (int block = 0; block < 60; ++block) {
        const int n = AIO_Host_ReadInputSamplePoints(h.get(), out.data(), 700, 2, 1000, nullptr, nullptr);
        ASSERT_EQ(n, 700);
        for (int k = 0; k < n; ++k) {
            const std::complex<double> z(out[2 * k], out[2 * k + 1]);
            // Each pair is compared with its predecessor turned by one step. The predecessor
            // carries over from block to block, so the joins between reads are tested too; only
            // the very first pair has none.
            if (!first) worst = std::max(worst, std::abs(z - previous * step));
            previous = z;
            first = false;
        }
    }
    // Rounding to 16 bits gives errors below 0.0001. A single lost pair would give about 0.49 *
    // 0.098 = 0.048, far above the limit.
    EXPECT_LT(worst, 0.001);
}

// A driver whose thread goes on calling back after StopHW (some do) while the input is
// re-opened and the host ended: the FIFO is re-made and freed only once the callback is out.
TEST_F(AioHostExtIo, ReopenAndExitWhileADriverThreadStillCallsBack)
{
    // StartHW promises 512 pairs but starts no thread of its own: the test's thread is the
    // one writer.
    sim.Configure(EXTIO_HW_AUDIO_16, 100000, 0, 0, 1000.0, 0.0, 200, 0, 512);
    // Held by pointer so that the host can be ended in the middle of the test, while the calling
    // thread goes on.
    auto h = std::make_unique<ScopedHost>();
    ASSERT_EQ(AIO_Host_LoadDLL(h->get(), Lib("extio_sim.so").c_str()), 0);
    ASSERT_EQ(OpenInput(*h), 0);
    std::atomic<bool> stop{false};
    std::thread lingering([&] {
        std::vector<int16_t> block(2 * 512, 1000);
        while (!stop.load()) sim.SendBlock(0, block.data());
    });
    for (int round = 0; round < 3; ++round) {
        AIO_Host_CloseAudioInput(h->get());
        ASSERT_EQ(AIO_Host_OpenAudioInput(h->get(), "", "Telvoro1", 48000.0, nullptr, 2, 200, 0, 0), 0);
        float out[2 * 512];
        // The close and re-open happen under a steady stream of callbacks, and the new FIFO still
        // has to fill with a full block within the timeout.
        EXPECT_EQ(AIO_Host_ReadInputSamplePoints(h->get(), out, 512, 2, 500, nullptr, nullptr), 512);
    }
    // Ends the host while callbacks are still coming in. The thread is stopped only afterwards, so
    // later callbacks meet no active host; the fixture's own handle keeps the simulator's code
    // loaded for them.
    h.reset();
    EXPECT_EQ(AIO_ActiveExtIOHost.load(), nullptr);
    stop.store(true);
    lingering.join();
}

}  // namespace

}  // namespace aio_host_test
