// File analysis into a waterfall picture: a 10-minute 48 kHz mono wave file analysed without
// the sound thread (fast mode, straight into the analyser's rings) with an FFT of 2,048
// points into the spectrum buffer, about 10,000 waterfall lines, then the 10,000-line
// waterfall drawn from the buffer into an image and written as PNG. Against
// `sox in.wav -n spectrogram -x 10000 -y 1025 -o out.png` on the same file in the same run;
// the goal is to be at least as fast as sox.
//
// Our waterfall runs down the image (time vertical, 1,025 frequency pixels across); sox draws
// time across. Both pictures hold 10,000 x 1,025 pixels of spectrogram.
#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis_driver.h"
#include "app/analysis_input.h"
#include "app/engine_link.h"
#include "app/main_form.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/shutdown.h"
#include "app/splash_screen.h"
#include "app/waterfall_update.h"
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
#include "sox_runner.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 600;
constexpr int64_t kFrames = int64_t{kRate} * kSeconds;
constexpr int kFftSize = 2048;
constexpr int kLines = 10000;
constexpr double kLineInterval = static_cast<double>(kSeconds) / kLines;  // 60 ms
constexpr int kFrequencyPixels = 1025;  // as sox's -y 1025: the bins of a 2,048-point FFT
constexpr int kLiveHeight = 600;        // the waterfall on screen while the file is analysed

// The painters draw text, and fonts come from the application object's font database.
void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "file_analysis_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(argc, argv);
    }
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Three tones, a slow sweep over the band and white noise, 16-bit: something to see in both
// pictures.
void WriteTestFile(const std::string& path)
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

const BenchFolder& Folder()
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

Window& TheWindow()
{
    static Window window;
    return window;
}

// The whole file through the fast direct analysis, as the main loop runs it; the number of
// spectra it appended.
int32_t AnalyseFile(Window& window)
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

// The waterfall repainted from the buffer into an image of all its lines, in the batches the
// main loop draws per tick; the lines drawn.
int DrawWaterfallFromBuffer(Window& window, int lines)
{
    window.SetExportWaterfall(lines);
    SPECDISP_RestartWaterfall(&WaterfallStates[0]);
    int drawn = 0;
    while (WaterfallStates[0].NewStripIndex >= 0) {
        const int before = WaterfallStates[0].NewStripIndex;
        if (!RedrawWaterfallFromBuffer(window.form)) break;
        const int after = WaterfallStates[0].NewStripIndex;
        drawn += (after < 0 ? lines : after) - before;
    }
    return drawn;
}

// Argument: the quality given to the PNG writer, -1 for Qt's default (its zlib level 6 and
// adaptive row filters make it the largest part of the time); 80 is zlib level 1.
void BM_AnalyseFileIntoWaterfallPng(benchmark::State& state)
{
    const std::string png = Folder().file("telvoro.png");
    Window& window = TheWindow();
    double analysis = 0.0;
    double drawing = 0.0;
    double writing = 0.0;
    int32_t spectra = 0;
    int drawn = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        spectra = AnalyseFile(window);
        if (spectra < 0) {
            state.SkipWithError("the wave file did not open");
            return;
        }
        analysis += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        drawn = DrawWaterfallFromBuffer(window, kLines);
        drawing += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        QImageWriter writer(QString::fromStdString(png), "png");
        writer.setQuality(static_cast<int>(state.range(0)));
        if (!writer.write(window.form.WaterfallImage)) {
            state.SkipWithError("the PNG was not written");
            return;
        }
        writing += Seconds(t0);
        state.PauseTiming();
        window.SetLiveWaterfall();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["analysis_s"] = analysis / n;
    state.counters["draw_s"] = drawing / n;
    state.counters["png_s"] = writing / n;
    state.counters["spectra"] = spectra;
    state.counters["lines"] = drawn;
}
BENCHMARK(BM_AnalyseFileIntoWaterfallPng)
    ->ArgName("png_quality")
    ->Arg(-1)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_SoxSpectrogramPng(benchmark::State& state)
{
    bench::TimeSox(state, {Folder().wave(), "-n", "spectrogram", "-x", "10000", "-y", "1025", "-o",
                           Folder().file("sox.png")});
}
BENCHMARK(BM_SoxSpectrogramPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
