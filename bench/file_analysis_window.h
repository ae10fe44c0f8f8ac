// The file-analysis set-up that the file-analysis and capture benchmarks share: a 10-minute
// 48 kHz mono test wave in a temporary folder, and a main window on a simulated clock that
// analyses it without the sound thread (fast mode, FFT of 2,048 points, lines of 60 ms).
#pragma once

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_graph.h"
#include "analysis/input/analysis_input.h"
#include "app/engine_link.h"
#include "app/main_form.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/shutdown.h"
#include "app/splash_screen.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/machine_config.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/sample_ring.h"
#include "media/audio_file_io.h"
#include "media/play_list.h"
#include "platform/clock.h"

namespace bench_analysis {

constexpr int kRate = 48000;
constexpr int kSeconds = 600;
constexpr int64_t kFrames = int64_t{kRate} * kSeconds;
constexpr int kFftSize = 2048;
constexpr int kLines = 10000;
constexpr double kLineInterval = static_cast<double>(kSeconds) / kLines;  // 60 ms
constexpr int kFrequencyPixels = 1025;  // as sox's -y 1025: the bins of a 2,048-point FFT
constexpr int kLiveHeight = 600;        // the waterfall on screen while the file is analysed

// The painters draw text, and fonts come from the application object's font database.
inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "file_analysis_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(argc, argv);
    }
}

inline double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Three tones, a slow sweep over the band and white noise, 16-bit: something to see in both
// pictures.
inline void WriteTestFile(const std::string& path)
{
    auto out = std::make_unique<C_AnyAudioFileIO>();
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = kRate;
    ci.ChannelsPerSample = 1;
    if (!out->OutOpen(path.c_str(), AUDIO_FILE_TYPE_WAVE, 0, 0, 16, 1, &ci, 0.0, ' ')) std::abort();
    std::vector<float> block(kRate);
    uint32_t noise = 12345;
    double sweepPhase = 0.0;
    for (int64_t done = 0; done < kFrames; done += kRate) {
        for (int i = 0; i < kRate; ++i) {
            const double t = static_cast<double>(done + i) / kRate;
            const double sweep = 500.0 + 19500.0 * t / kSeconds;
            sweepPhase += 2.0 * M_PI * sweep / kRate;
            noise = noise * 1664525u + 1013904223u;
            const double white = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.01;
            block[static_cast<size_t>(i)] = static_cast<float>(
                0.2 * std::sin(2.0 * M_PI * 1000.0 * t) + 0.05 * std::sin(2.0 * M_PI * 7500.0 * t) +
                0.02 * std::sin(2.0 * M_PI * 15000.0 * t) + 0.1 * std::sin(sweepPhase) + white);
        }
        ci.NrOfSamplePoints = kRate;
        if (out->WriteSamples(block.data(), &ci, nullptr) != kRate) std::abort();
    }
    out->CloseFile();
}

// The temporary folder (data files, runtime and configuration folder, the test file and the
// pictures), made once per run and removed at exit.
class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvoro_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        WriteTestFile(wave());
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path() const { return dir_.string(); }
    std::string wave() const { return (dir_ / "in.wav").string(); }
    std::string file(const char* name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

inline const BenchFolder& Folder()
{
    static BenchFolder folder;
    return folder;
}

// A main window started on a simulated clock, without a sound thread (the file is read by the
// main loop itself), with a spectrum buffer backed by its file so that it holds all 10,000
// spectra.
class Window {
public:
    Window()
    {
        EnsureGuiApplication();
        const std::string folder = Folder().path();
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        // As the program entry starts: the splash reads data_file_paths.txt, which names the
        // temporary folder, and claims the instance number.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        std::filesystem::create_directories(folder + "/telvoro");
        std::ofstream(folder + "/telvoro/data_file_paths.txt") << "data_files=" << folder << "\n";
        SplashScreen_Open();
        EngineLink.ThreadExists = [] { return false; };
        EngineLink.ThreadSuspended = [] { return false; };
        EngineLink.ThreadLoopExitCount = [] { return 0; };
        EngineLink.CreateThread = [] {};
        EngineLink.TerminateAndDeleteThread = [] { return true; };
        EngineLink.Init = [] {};
        form.Clock.NowUtc = [this] { return now_; };
        form.Clock.Counter = [] { return PLAT_GetMonotonicNanoseconds(); };
        MainWindow_Construct(form, "Telvoro");
        FormCreate(form);
        FormShow(form);
        UConfig.StartSoundThread = 0;
        UConfig.SampleRate = kRate;
        UConfig.SampleRateDivisor = 1;
        UConfig.MaxSpectrumBufferFftBins = kFftSize / 2;
        MConfig.UseFileAsSpectrumBuffer = 1;
        MConfig.MaxSpectrumBufferFileSizeMB = 128;
        ConfigureAnalyser();
        SetLiveWaterfall();
        for (int i = 0; i < APP_STARTUP_COUNTDOWN; ++i) Tick();
    }
    ~Window()
    {
        FormClose(form);
        for (std::atomic<T_BigBuf*>& ring : BigBuffers) BIGBUF_Delete(&ring);
        APP_ConnectEngine();
    }

    void Tick()
    {
        now_ += 0.01;
        Timer1Timer(form);
    }

    // The waterfall on screen, 1,025 frequency pixels across: the image shown and the two
    // bitmaps the live update scrolls between.
    void SetLiveWaterfall()
    {
        QImage blank(kFrequencyPixels, kLiveHeight, QImage::Format_RGB32);
        blank.fill(Qt::black);
        form.WaterfallImage = blank;
        form.WaterfallBitmaps[0] = blank.copy();
        form.WaterfallBitmaps[1] = blank.copy();
        WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&form.WaterfallImage, 0);
    }
    // One image of the given number of lines that a repaint draws into (without bitmaps the
    // waterfall is drawn into the shown image itself).
    void SetExportWaterfall(int lines)
    {
        form.WaterfallBitmaps[0] = QImage();
        form.WaterfallBitmaps[1] = QImage();
        form.WaterfallImage = QImage(kFrequencyPixels, lines, QImage::Format_RGB32);
        form.WaterfallImage.fill(Qt::black);
        WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&form.WaterfallImage, 0);
    }

    T_MainWindow form;

private:
    // One real channel, FFT of 2,048 points with a Hann window; the display's waterfall in
    // lines of 60 ms, each the average of two half-overlapping FFTs, so every sample counts
    // as in sox's picture.
    static void ConfigureAnalyser()
    {
        T_AnalyserConfig& a = UConfig.Analyser[0];
        for (T_AnalyserChannelConfig& c : a.Channel) {
            c.NrOfSamples = kFftSize;
            c.RateDivisor = 1;
            c.ComplexFFT = CFG_FFT_REAL;
            c.WindowFunc = CFG_WINDOW_HANN;
            c.Average = 1;
            c.NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
        }
        a.ConnectSpectrumTo = 1;
        a.ConnectSpectrumCh2To = a.ConnectSpectrumCh3To = a.ConnectSpectrumCh4To = 0;
        a.TrigOptions = 0;
        T_DisplayConfig& d = UConfig.Display[0];
        d.SpectrumOrient = 0;
        d.WaterScrollInterval = kLineInterval;
        d.AutoScrollSpeed = 0;
        d.SmoothScroll = 0;
        d.WaterfallAveraging = 1;
        d.SpectrumActive = 1;
        d.CorrelogramVisible = 0;
        d.AmplitudeBar = 0;
        d.SpectrumMathOptions = 0;
        d.ReassignmentFlags = 0;
        d.WaterLineWidth = 1;
        d.WaterScrollEnabled = 1;
        // With one section its share only sets the rounding unit of its size: 1 gives it the
        // whole width, the 1,025 pixels from 0 to 24 kHz.
        d.SplitFreqPercent[0] = 1;
        d.Section[0].FreqMin = 0.0;
        d.Section[0].FreqMax = kRate / 2.0;
        UConfig.WaveAnalysisSp = CFG_FILE_ANALYSIS_SPEED_FAST;
        UConfig.WaveAnalysisScMode = CFG_FILE_ANALYSIS_SCROLL_AS_REALTIME;
        UConfig.PlayInLoops = 0;
    }

    double now_ = 1.7e9;
};

inline Window& TheWindow()
{
    static Window window;
    return window;
}

// The whole file through the fast direct analysis, as the main loop runs it; the number of
// spectra it appended.
inline int32_t AnalyseFile(Window& window)
{
    SpectrumBuffer.Clear();
    PLAYLIST_Clear(&AudioPlayList);
    PLAYLIST_Add(&AudioPlayList, Folder().wave().c_str(), 0, PLAYLIST_ADD_APPEND);
    if (!OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS, false)) {
        return -1;
    }
    for (int i = 0; i < 100000 && AudioFileParams.Mode != ANALYSIS_MODE_NONE; ++i) window.Tick();
    return SpectrumBuffer.GetCount();
}

// AnalyseFile timed into *seconds; false (the benchmark skipped) when the file did not open.
inline bool TimedAnalysis(benchmark::State& state, Window& window, double* seconds, int32_t* spectra)
{
    const auto t0 = std::chrono::steady_clock::now();
    *spectra = AnalyseFile(window);
    if (*spectra < 0) {
        state.SkipWithError("the wave file did not open");
        return false;
    }
    *seconds += Seconds(t0);
    return true;
}

}  // namespace bench_analysis
