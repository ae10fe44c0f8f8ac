// The main loop's cost per tick with the analyser running (48 kS/s, FFT of 65,536 points, a
// waterfall 1,920 pixels wide): the 99th percentile must stay below the 10-ms timer interval.
// And the waterfall redraw from the spectrum buffer, in lines per second (at least 2,000).
#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_graph.h"
#include "app/engine_link.h"
#include "app/main_form.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/shutdown.h"
#include "app/splash_screen.h"
#include "app/waterfall_update.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/sample_ring.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "platform/clock.h"
#include "platform/instance_info.h"

namespace {

// The painters draw text, and fonts come from the application object's font database.
void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "main_loop_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(argc, argv);
    }
}

constexpr double kRate = 48000.0;
constexpr int kFftSize = 65536;
constexpr int kWidth = 1920;
constexpr int kHeight = 600;
constexpr int kChunk = 480;

// A main window started on a simulated clock, with a running sound thread stood in for by the
// benchmark, which writes a tone into the main analyser's ring every tick.
class Window {
public:
    Window()
    {
        EnsureGuiApplication();
        char pattern[] = "/tmp/telvoro-bench-XXXXXX";
        folder_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        // As the program entry starts: the splash reads data_file_paths.txt, which names the
        // temporary folder, and claims the instance number.
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        std::filesystem::create_directories(folder_ + "/telvoro");
        std::ofstream(folder_ + "/telvoro/data_file_paths.txt") << "data_files=" << folder_ << "\n";
        SplashScreen_Open();
        EngineLink.ThreadExists = [] { return true; };
        EngineLink.ThreadSuspended = [] { return false; };
        EngineLink.ThreadLoopExitCount = [] { return 0; };
        EngineLink.CreateThread = [] {};
        EngineLink.TerminateAndDeleteThread = [] { return true; };
        EngineLink.Init = [] {};  // the rings are this benchmark's own
        form.Clock.NowUtc = [this] { return now_; };
        form.Clock.Counter = [] { return PLAT_GetMonotonicNanoseconds(); };
        MainWindow_Construct(form, "Telvoro");
        FormCreate(form);
        FormShow(form);
        UConfig.SampleRate = static_cast<int32_t>(kRate);
        UConfig.SampleRateDivisor = 1;
        SOUND_UpdateSampleRates(NODE_L1);
        MConfig.MaxSpectrumBufferSize_RAM_MB = 256;
        MConfig.UseFileAsSpectrumBuffer = 0;
        UConfig.MaxSpectrumBufferFftBins = kFftSize / 2;
        const QImage blank(kWidth, kHeight, QImage::Format_RGB32);
        form.WaterfallImage = blank;
        form.WaterfallBitmaps[0] = blank.copy();
        form.WaterfallBitmaps[1] = blank.copy();
        for (int i = 0; i < APP_STARTUP_COUNTDOWN; ++i) Tick(false);
        T_AnalyserConfig& a = UConfig.Analyser[0];
        for (T_AnalyserChannelConfig& c : a.Channel) {
            c.NrOfSamples = kFftSize;
            c.RateDivisor = 1;
            c.ComplexFFT = CFG_FFT_REAL;
            c.NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
        }
        a.ConnectSpectrumTo = 1;
        a.ConnectSpectrumCh2To = a.ConnectSpectrumCh3To = a.ConnectSpectrumCh4To = 0;
        UConfig.Display[0].WaterScrollInterval = 0.1;
        UConfig.Display[0].AutoScrollSpeed = 0;
        UConfig.Display[0].SmoothScroll = 0;
        UConfig.Display[0].WaterScrollEnabled = 1;
        UConfig.Display[0].SpectrumActive = 1;
        UConfig.Display[0].WaterLineWidth = 1;
        WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&form.WaterfallImage, 0);
        BIGBUF_Configure(&BigBuffers[0], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 2 * kFftSize);
        start_ = now_;
        for (int i = 0; i < 300; ++i) Tick(true);  // through the acquisition
    }
    ~Window()
    {
        FormClose(form);
        BIGBUF_Delete(&BigBuffers[0]);
        std::filesystem::remove_all(folder_);
        APP_ConnectEngine();
    }

    void Tick(bool produce)
    {
        now_ += 0.01;
        if (produce) {
            const int64_t due = static_cast<int64_t>((now_ - start_) * kRate);
            while (written_ + kChunk <= due) {
                float block[kChunk];
                for (int i = 0; i < kChunk; ++i) {
                    block[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * (written_ + i) / kRate));
                }
                T_ChunkInfo info{};
                ChunkInfo_Init(&info);
                info.PrecSamplingRate = kRate;
                info.NrOfSamplePoints = kChunk;
                info.TotalSampleCounter = written_;
                info.UnixTime = start_ + written_ / kRate;
                info.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
                BIGBUF_WriteSamples(BigBuffers[0].load(), BIGBUF_PART_FIRST, block, kChunk, &info);
                written_ += kChunk;
            }
        }
        Timer1Timer(form);
    }

    T_MainWindow form;

private:
    std::string folder_;
    double now_ = 1.7e9;
    double start_ = 0.0;
    int64_t written_ = 0;
};

void BM_MainLoopTickWithAnalyser(benchmark::State& state)
{
    Window window;
    std::vector<double> ms;
    for (auto _ : state) {
        const int64_t t0 = PLAT_GetMonotonicNanoseconds();
        window.Tick(true);
        ms.push_back(static_cast<double>(PLAT_GetMonotonicNanoseconds() - t0) * 1e-6);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["max_ms"] = ms.back();
    }
    state.counters["spectra"] = SpectrumBuffer.GetCount();
}
BENCHMARK(BM_MainLoopTickWithAnalyser)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_WaterfallRedrawFromBuffer(benchmark::State& state)
{
    Window window;
    T_MainWindow& form = window.form;
    // A buffer full of spectra of 32,768 bins, more than the waterfall shows.
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, kFftSize / 2);
    const int lines = WaterfallStates[0].Lines;
    for (int i = SpectrumBuffer.GetCount(); i < lines + 10; ++i) {
        spectrum->iChannel = 0;
        spectrum->dblUnixTime = 1.7e9 + i;
        SpectrumBuffer.AppendSpectrum(spectrum);
    }
    DeleteSpectrum(&spectrum);
    int64_t drawn = 0;
    for (auto _ : state) {
        SPECDISP_RestartWaterfall(&WaterfallStates[0]);
        while (WaterfallStates[0].NewStripIndex >= 0) {
            const int before = WaterfallStates[0].NewStripIndex;
            if (!RedrawWaterfallFromBuffer(form)) break;
            const int after = WaterfallStates[0].NewStripIndex;
            drawn += (after < 0 ? lines : after) - before;
        }
    }
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WaterfallRedrawFromBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
