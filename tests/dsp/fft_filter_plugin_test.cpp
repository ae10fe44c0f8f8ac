// The FFT filter's plug-ins: real shared objects built by the tests from the public header,
// loaded, called in the documented order with the documented block, failing in the documented
// ways, and unloaded while the sound thread filters.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/user_config.h"
#include "dsp/cosine_table.h"
#include "dsp/fft_filter.h"
#include "engine/fft_filter_settings_scope.h"
#include "engine/fft_filter_setup.h"
#include "platform/instance_info.h"

namespace fft_filter_plugin_test {

namespace {

constexpr double kRate = 8000.0;
constexpr int N = 256;

std::string PluginPath(const char* variant)
{
    return std::string(TELVORO_FFTF_PLUGIN_DIR) + "/libfftf_plugin_" + variant + ".so";
}

// The test plug-in's own exports, reached through the library the filter loaded.
struct PluginProbe {
    explicit PluginProbe(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        if (handle != nullptr) {
            log = reinterpret_cast<const char* (*)()>(dlsym(handle, "FFPTest_Log"));
            clear = reinterpret_cast<void (*)()>(dlsym(handle, "FFPTest_ClearLog"));
            seen = reinterpret_cast<const T_FFP_Block* (*)()>(dlsym(handle, "FFPTest_Seen"));
        }
    }
    ~PluginProbe()
    {
        if (handle != nullptr) dlclose(handle);
    }
    PluginProbe(const PluginProbe&) = delete;
    PluginProbe& operator=(const PluginProbe&) = delete;
    void* handle;
    const char* (*log)() = nullptr;
    void (*clear)() = nullptr;
    const T_FFP_Block* (*seen)() = nullptr;
};

T_ChunkInfo Chunk(int64_t counter, int n)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = n;
    ci.TotalSampleCounter = counter;
    ci.PrecSamplingRate = kRate;
    ci.UnixTime = 1.7e9 + 0.25 + static_cast<double>(counter) / kRate;
    ci.SampleValueRange = 2.0;
    ci.SampleRateDrift = 0.125;
    return ci;
}

// Runs one block (N/2 samples) of a tone through the filter.
void RunBlock(CFftFilter& f, int64_t* counter)
{
    std::vector<float> in(N / 2), out(N / 2);
    for (int i = 0; i < N / 2; ++i) in[i] = std::sin(0.3 * static_cast<double>(*counter + i));
    T_ChunkInfo ci = Chunk(*counter, N / 2);
    *counter += N / 2;
    ASSERT_EQ(f.ProcessSamples(in.data(), nullptr, out.data(), nullptr, &ci), 1);
}

class FftFilterPlugin : public testing::Test {
  protected:
    void SetUp() override
    {
        DEC_InitCosTable();
        filter_ = std::make_unique<CFftFilter>();
        filter_->SetSampleRate(kRate);
        filter_->SetChannelIndex(1);
        const std::vector<float> ones(N / 2 + 1, 1.0f);
        ASSERT_EQ(filter_->SetResponse(ones.data(), N / 2 + 1), 1);
    }
    std::unique_ptr<CFftFilter> filter_;
};

TEST_F(FftFilterPlugin, BlocksReachTheExportsInTheDocumentedOrder)
{
    const std::string path = PluginPath("good");
    filter_->PluginBlock.Flags |= FFP_FLAG_SET_DEFAULTS;
    ASSERT_EQ(filter_->LoadPlugin(path.c_str(), 777), 1);
    ASSERT_EQ(filter_->IsPluginLoaded(), 1);
    PluginProbe probe(path);
    ASSERT_NE(probe.log, nullptr);
    // The defaults flag was set during FFP_Init and is cleared after it.
    EXPECT_STREQ(probe.log(), "init(1,4352) ");
    EXPECT_EQ(filter_->PluginBlock.Flags & FFP_FLAG_SET_DEFAULTS, 0u);
    EXPECT_EQ(filter_->PluginBlock.Params[0].Value, 2.5);
    EXPECT_STREQ(filter_->PluginBlock.Params[0].Name, "gain");

    // Call mode 1: the spectrum before the response (which is all ones here, so not empty).
    int64_t counter = 0;
    RunBlock(*filter_, &counter);  // fills the first half block: no block step yet
    probe.clear();
    RunBlock(*filter_, &counter);
    EXPECT_STREQ(probe.log(), "td(128,0) td2(0,128) spectrum(129,1) td2(1,128) ");

    // Call mode 2: after the response; a response of zeros leaves nothing for the plug-in.
    const std::vector<float> zeros(N / 2 + 1, 0.0f);
    ASSERT_EQ(filter_->SetResponse(zeros.data(), N / 2 + 1), 1);
    filter_->PluginBlock.CallMode = 2;
    probe.clear();
    RunBlock(*filter_, &counter);
    EXPECT_STREQ(probe.log(), "td(128,0) td2(0,128) spectrum(129,0) td2(1,128) ");
    filter_->PluginBlock.CallMode = 1;
    probe.clear();
    RunBlock(*filter_, &counter);
    EXPECT_STREQ(probe.log(), "td(128,0) td2(0,128) spectrum(129,1) td2(1,128) ");

    // Call mode 0: no call while filtering, but the tap points still reach FFP_ProcessTimeDomain2.
    filter_->PluginBlock.CallMode = 0;
    probe.clear();
    RunBlock(*filter_, &counter);
    EXPECT_STREQ(probe.log(), "");
    std::vector<float> a(64, 0.5f), b(64, 0.25f);
    for (int code = 11; code <= 15; ++code) {
        T_ChunkInfo ci = Chunk(1000, 64);
        filter_->CallPluginTimeDomain2(code, a.data(), b.data(), &ci);
    }
    EXPECT_STREQ(probe.log(), "td2(11,64) td2(12,64) td2(13,64) td2(14,64) td2(15,64) ");
    EXPECT_EQ(filter_->PluginBlock.BlockTimeSeconds, 1700000000);
    EXPECT_NEAR(filter_->PluginBlock.BlockTimeNanos, 250000000 + 1000 * 125000, 1000);

    filter_->UnloadPlugin();
    EXPECT_EQ(filter_->IsPluginLoaded(), 0);
    EXPECT_EQ(filter_->PluginBlock.PluginModule, nullptr);
}

TEST_F(FftFilterPlugin, TheBlockHoldsWhatTheHostPromises)
{
    const std::string path = PluginPath("good");
    ASSERT_EQ(filter_->LoadPlugin(path.c_str(), 0xABCDEF01234ull), 1);
    PluginProbe probe(path);
    int64_t counter = 0;
    RunBlock(*filter_, &counter);
    RunBlock(*filter_, &counter);
    const T_FFP_Block& b = *probe.seen();
    EXPECT_EQ(b.Size, 4352u);
    EXPECT_EQ(b.Constant50, 50);
    EXPECT_EQ(b.FilterIndex, 1);
    EXPECT_EQ(b.CallMode, 1);
    EXPECT_EQ(b.BlockCounter, 1);
    EXPECT_DOUBLE_EQ(b.SampleRate, kRate);
    EXPECT_DOUBLE_EQ(b.BinWidth, kRate / N);
    EXPECT_DOUBLE_EQ(b.Bin0Frequency, 0.0);
    EXPECT_EQ(b.BinCount, N / 2 + 1);
    EXPECT_DOUBLE_EQ(b.AmplitudeScale, 2.0 * N * 0.25);
    EXPECT_DOUBLE_EQ(b.RateDrift, 0.125);
    ASSERT_NE(b.CosTable, nullptr);
    EXPECT_FLOAT_EQ(b.CosTable[0], 1.0f);
    EXPECT_EQ(b.HostWindow, 0xABCDEF01234ull);
    EXPECT_EQ(b.HostInstance, 0u);
    EXPECT_NE(b.PluginModule, nullptr);
    // The block's time is that of the first sample of its newest half: sample 0.
    EXPECT_EQ(b.BlockTimeSeconds, 1700000000);
    EXPECT_NEAR(b.BlockTimeNanos, 250000000, 1000);
    EXPECT_STREQ(b.InfoText, "test plug-in 1.0");
}

TEST_F(FftFilterPlugin, CommandsTimerAndDisplaySpectrum)
{
    char reply[256] = "junk";
    EXPECT_EQ(filter_->CallPluginExecCmd("hello", reply), -6);
    float values[4] = {0, 0, 0, 0};
    EXPECT_EQ(filter_->CallPluginDisplaySpectrum(values, 4, 0, 3, 1.0, 0.0), 0);
    const std::string path = PluginPath("good");
    ASSERT_EQ(filter_->LoadPlugin(path.c_str(), 0), 1);
    EXPECT_EQ(filter_->CallPluginExecCmd("hello", reply), 5);
    EXPECT_STREQ(reply, "ok:hello");
    // At most 255 characters reach the plug-in.
    const std::string longCommand(400, 'x');
    EXPECT_EQ(filter_->CallPluginExecCmd(longCommand.c_str(), reply), 255);
    EXPECT_EQ(filter_->CallPluginDisplaySpectrum(values, 4, 0, 3, 1.0, 0.0), 103);
    EXPECT_EQ(values[0], 42.0f);
    PluginProbe probe(path);
    probe.clear();
    filter_->CallPluginOnTimer();
    EXPECT_STREQ(probe.log(), "timer ");
}

TEST_F(FftFilterPlugin, LoadFailuresTable)
{
    struct Case {
        const char* variant;
        const char* message;
        int loaded;
    };
    const Case cases[] = {
        {"init_incompatible", "Error: PLUGIN VERSION INCOMPATIBLE !", 1},
        {"init_error", "Error code 5 in FFP_Init()", 1},
        {"no_exit", "Missing function in filter plugin", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        filter_ = std::make_unique<CFftFilter>();
        filter_->SetSampleRate(kRate);
        const std::vector<float> ones(N / 2 + 1, 1.0f);
        ASSERT_EQ(filter_->SetResponse(ones.data(), N / 2 + 1), 1);
        filter_->PluginBlock.Flags |= FFP_FLAG_SET_DEFAULTS;
        EXPECT_EQ(filter_->LoadPlugin(PluginPath(c.variant).c_str(), 0), 0);
        EXPECT_STREQ(filter_->PluginBlock.MessageText, c.message);
        EXPECT_EQ(filter_->IsPluginLoaded(), c.loaded);
        EXPECT_EQ(filter_->PluginOk.load(), 0);
        if (c.loaded != 0) {
            EXPECT_EQ(filter_->PluginBlock.Flags & FFP_FLAG_SET_DEFAULTS, 0u);
        }
        // The filter goes on filtering without the plug-in.
        int64_t counter = 0;
        RunBlock(*filter_, &counter);
        RunBlock(*filter_, &counter);
        if (c.loaded != 0) {
            PluginProbe probe(PluginPath(c.variant));
            ASSERT_NE(probe.log, nullptr);
            EXPECT_EQ(std::strstr(probe.log(), "spectrum"), nullptr);
        }
    }
    // A library that is not there leaves the message alone.
    std::strcpy(filter_->PluginBlock.MessageText, "before");
    EXPECT_EQ(filter_->LoadPlugin("/nonexistent/plugin.so", 0), 0);
    EXPECT_STREQ(filter_->PluginBlock.MessageText, "before");
}

TEST_F(FftFilterPlugin, OldWindowsNamesAndRelativePaths)
{
    const std::string saved = APP_DataFilesDirectory();
    APP_SetDataFilesDirectory(TELVORO_FFTF_PLUGIN_DIR);
    // "fftf_plugin_good.dll" is found as "libfftf_plugin_good.so" in the data-files directory.
    EXPECT_EQ(filter_->LoadPlugin("fftf_plugin_good.dll", 0), 1);
    EXPECT_STREQ(filter_->PluginFileName, "fftf_plugin_good.dll");
    filter_->UnloadPlugin();
    EXPECT_EQ(filter_->LoadPlugin("libfftf_plugin_good.so", 0), 1);
    APP_SetDataFilesDirectory(saved);
}

TEST_F(FftFilterPlugin, AControlPanelLeftBehindIsForgotten)
{
    filter_->PluginBlock.Params[1].Value = 99.0;  // the test plug-in then makes a panel
    ASSERT_EQ(filter_->LoadPlugin(PluginPath("good").c_str(), 0), 1);
    EXPECT_EQ(filter_->PluginBlock.ControlPanel, 12345u);
    filter_->UnloadPlugin();
    EXPECT_EQ(filter_->PluginBlock.ControlPanel, 0u);
}

// The sound thread filters and calls the tap point without pause while the main thread loads
// and unloads the library: no call may still be inside it when it is unmapped.
TEST_F(FftFilterPlugin, UnloadingWhileTheSoundThreadFilters)
{
    const std::string path = PluginPath("good");
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread sound([&] {
        std::vector<float> in(64, 0.1f), out(64);
        int64_t counter = 0;
        while (!stop.load()) {
            T_ChunkInfo ci = Chunk(counter, 64);
            counter += 64;
            filter_->CallPluginTimeDomain2(12, in.data(), nullptr, &ci);
            filter_->ProcessSamples(in.data(), nullptr, out.data(), nullptr, &ci);
            rounds.fetch_add(1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(filter_->LoadPlugin(path.c_str(), 0), 1);
        const int seen = rounds.load();
        while (rounds.load() < seen + 3) std::this_thread::yield();
        filter_->UnloadPlugin();
    }
    stop.store(true);
    sound.join();
    EXPECT_EQ(filter_->IsPluginLoaded(), 0);
}

// The rebuild loads the configured plug-in and reports in the filter window's message pane.
TEST(FftFilterPluginSettings, RebuildReportsLoadingInThePane)
{
    fftf_test::SettingsScope settings;
    T_FftFilterConfig& s = UConfig.FftFilters.Filter[0];
    std::snprintf(s.FftFilterPlugin, sizeof s.FftFilterPlugin, "%s/nothing.so", TELVORO_FFTF_PLUGIN_DIR);
    FftFilterPluginMessages.clear();
    FFTFILT_ApplyConfig();
    ASSERT_FALSE(FftFilterPluginMessages.empty());
    EXPECT_EQ(FftFilterPluginMessages[0], std::string("Error loading ") + s.FftFilterPlugin);

    std::snprintf(s.FftFilterPlugin, sizeof s.FftFilterPlugin, "%s", PluginPath("good").c_str());
    s.When2CallPlugin = 2;
    FftFilterPluginMessages.clear();
    FFTFILT_ApplyConfig();
    EXPECT_EQ(FftFilters[0].IsPluginLoaded(), 1);
    EXPECT_EQ(FftFilters[0].PluginBlock.CallMode, 2);
    ASSERT_FALSE(FftFilterPluginMessages.empty());
    EXPECT_EQ(FftFilterPluginMessages.back(), "Plugin Info: test plug-in 1.0");
    // All parameters were 0: the plug-in filled in its defaults, which go back to the settings.
    EXPECT_EQ(FftFilters[0].PluginBlock.Params[0].Value, 2.5);
    EXPECT_TRUE(FFTFILT_SavePluginParams(0));
    EXPECT_EQ(s.FFPluginParam[0], 2.5);
    s.FftFilterPlugin[0] = '\0';
    FFTFILT_ApplyConfig();
    EXPECT_EQ(FftFilters[0].IsPluginLoaded(), 0);
}

}  // namespace

}  // namespace fft_filter_plugin_test
