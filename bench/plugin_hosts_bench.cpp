// Speed of the plug-in hosts' sample paths.
//
// ExtIO: one second of a 2 MS/s receiver (16-bit I/Q blocks of 512 pairs, as a driver calls
// back) goes through the host's callback into its FIFO and is read back as the sound thread
// reads it, 4,096 pairs at a time. Target: at least 50 times real time, and within twice the
// time of a plain int16-to-float copy of the same data timed in the same run.
//
// Winamp plug-in: a 10-minute 48-kHz stereo 16-bit file played through the tests' input
// plug-in (in_tone.so, which writes the raw file's bytes to the host's output) and read as
// floats through the audio-file front end, against `sox` converting the same raw file to
// floats. Target: within twice sox's time. The same file through the variant that asks the
// output's CanWrite and sleeps 20 ms while it is short, as the published example plug-ins do,
// shows the host keeping such a plug-in busy too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/winamp_plugins.h"
#include "devices/aio_host.h"
#include "devices/winamp_host.h"
#include "media/audio_file_io.h"
#include "sox_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDriverRate = 2000000;
constexpr int kPairsPerCallback = 512;
constexpr int kReadPairs = 4096;
// One second in whole callback blocks (2,000,000 is not a multiple of 512).
constexpr int kCallbacks = kDriverRate / kPairsPerCallback;
constexpr int kPairs = kCallbacks * kPairsPerCallback;

// One second of the receiver's callback blocks: a tone at full scale / 2.
const std::vector<int16_t>& OneSecondOfIQ()
{
    static const std::vector<int16_t> data = [] {
        std::vector<int16_t> v(2 * static_cast<size_t>(kDriverRate));
        for (size_t k = 0; k < static_cast<size_t>(kDriverRate); ++k) {
            const double phase = 0.01 * static_cast<double>(k);
            v[2 * k] = static_cast<int16_t>(16384.0 * std::cos(phase));
            v[2 * k + 1] = static_cast<int16_t>(16384.0 * std::sin(phase));
        }
        return v;
    }();
    return data;
}

// A host set up as an opened ExtIO receiver of 16-bit blocks, without a library behind it:
// only the callback and the reader are timed.
class ExtIOPath {
public:
    ExtIOPath()
    {
        AIO_Host_Init(&host_);
        ok_ = AIOBUF_Init(&host_.Fifo, kDriverRate, 2) == 1;
        host_.HardwareType.store(EXTIO_HW_AUDIO_16);
        host_.PairsPerCallback.store(kPairsPerCallback);
        host_.IsExtIO.store(1);
        host_.Opened.store(1);
        host_.Loaded.store(1);
        AIO_ActiveExtIOHost.store(&host_);
    }
    ~ExtIOPath()
    {
        AIO_ActiveExtIOHost.store(nullptr);
        host_.Loaded.store(0);
        host_.IsExtIO.store(0);
        AIO_Host_Exit(&host_);
    }
    ExtIOPath(const ExtIOPath&) = delete;
    ExtIOPath& operator=(const ExtIOPath&) = delete;
    T_AIO_Host* host() { return &host_; }
    bool ok() const { return ok_; }

private:
    T_AIO_Host host_;
    bool ok_ = false;
};

void BM_ExtIO16BitBlocksThroughTheFifo(benchmark::State& state)
{
    const std::vector<int16_t>& iq = OneSecondOfIQ();
    ExtIOPath path;
    if (!path.ok()) {
        state.SkipWithError("no FIFO for one second of pairs");
        return;
    }
    std::vector<float> pairs(2 * kReadPairs);
    for (auto _ : state) {
        int64_t read = 0;
        for (int block = 0; block < kCallbacks; ++block) {
            const size_t at = static_cast<size_t>(block) * kPairsPerCallback;
            AIO_Host_ExtIOCallback(kPairsPerCallback, 0, 0.0f, const_cast<int16_t*>(iq.data() + 2 * at));
            while (AIOBUF_GetFillLevel(&path.host()->Fifo) >= kReadPairs) {
                read += AIO_Host_ReadInputSamplePoints(path.host(), pairs.data(), kReadPairs, 2, 0, nullptr, nullptr);
            }
        }
        const int rest = AIOBUF_GetFillLevel(&path.host()->Fifo);
        read += AIO_Host_ReadInputSamplePoints(path.host(), pairs.data(), rest, 2, 0, nullptr, nullptr);
        if (read != kPairs) {
            state.SkipWithError(("pairs lost: " + std::to_string(kPairs - read)).c_str());
            return;
        }
        benchmark::DoNotOptimize(pairs.data());
    }
    // Seconds of receiver signal per second of work: the real-time factor.
    state.counters["x_real_time"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPairs / kDriverRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ExtIO16BitBlocksThroughTheFifo)->Unit(benchmark::kMillisecond);

// The floor: the same blocks converted straight into a float buffer.
void BM_PlainInt16ToFloatCopy(benchmark::State& state)
{
    const std::vector<int16_t>& iq = OneSecondOfIQ();
    const size_t values = 2 * static_cast<size_t>(kPairs);
    std::vector<float> out(values);
    for (auto _ : state) {
        for (size_t i = 0; i < values; ++i) out[i] = static_cast<float>(iq[i]) * (1.0f / 32768.0f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PlainInt16ToFloatCopy)->Unit(benchmark::kMillisecond);

constexpr int kFileRate = 48000;
constexpr int64_t kFileFrames = int64_t{kFileRate} * 600;

// The 10-minute raw file and a plug-in folder per variant of in_tone.so; removed at the end of
// the run.
class PluginFixture {
public:
    PluginFixture()
    {
        std::string pattern = (fs::temp_directory_path() / "telvoro_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        raw_ = (dir_ / "ten_minutes.raw").string();
        std::ofstream out(raw_, std::ios::binary);
        std::vector<int16_t> second(2 * kFileRate);
        for (size_t i = 0; i < second.size(); i += 2) {
            second[i] = static_cast<int16_t>(16000.0 * std::sin(0.0576 * static_cast<double>(i)));
            second[i + 1] = static_cast<int16_t>(9000.0 * std::cos(0.0123 * static_cast<double>(i)));
        }
        for (int64_t s = 0; s < kFileFrames / kFileRate; ++s) {
            out.write(reinterpret_cast<const char*>(second.data()),
                      static_cast<std::streamsize>(second.size() * sizeof(int16_t)));
        }
        out.close();
        ton_ = (dir_ / "ten_minutes.ton").string();
        fs::create_symlink(raw_, ton_);
    }
    ~PluginFixture()
    {
        WPH_Exit();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& raw() const { return raw_; }
    const std::string& ton() const { return ton_; }
    // Scans a folder holding only the given build of in_tone.so, enabled.
    void Use(const char* plugin, const char* folderName)
    {
        const fs::path folder = dir_ / folderName;
        if (!fs::exists(folder / "in_tone.so")) {
            fs::create_directories(folder);
            fs::copy_file(plugin, folder / "in_tone.so");
        }
        WPH_SetEnabledPlugins("in_tone.so");
        if (WPH_ScanPluginsIn(folder.string()) != 0) std::abort();
    }

private:
    fs::path dir_;
    std::string raw_;
    std::string ton_;
};

PluginFixture& Plugin()
{
    static PluginFixture fixture;
    return fixture;
}

void TenMinutesThrough(benchmark::State& state, const char* plugin, const char* folderName)
{
    Plugin().Use(plugin, folderName);
    const std::string& name = Plugin().ton();
    std::vector<float> left(4096), right(4096);
    for (auto _ : state) {
        C_AnyAudioFileIO in;
        if (!in.InOpen(name.c_str(), 0, 0, nullptr, 0)) std::abort();
        int64_t frames = 0;
        // The whole file is known to hold kFileFrames: the last read asks for no more than are
        // left, so the plug-in's silence after the end (which a reader takes as the end after
        // half a second) is not timed.
        while (frames < kFileFrames) {
            const int wanted = static_cast<int>(std::min<int64_t>(4096, kFileFrames - frames));
            const int n = in.ReadSamples(0, wanted, left.data(), right.data(), nullptr, nullptr, 0);
            if (n <= 0) std::abort();
            frames += n;
        }
        in.CloseFile();
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFileFrames);
}

void BM_TenMinutesThroughAnInputPlugin(benchmark::State& state)
{
    TenMinutesThrough(state, TELVORO_IN_TONE_PLUGIN, "retrying");
}
BENCHMARK(BM_TenMinutesThroughAnInputPlugin)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenMinutesThroughACanWritePollingPlugin(benchmark::State& state)
{
    TenMinutesThrough(state, TELVORO_IN_TONE_CANWRITE_PLUGIN, "polling");
}
BENCHMARK(BM_TenMinutesThroughACanWritePollingPlugin)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxReadsTheSameRawFile(benchmark::State& state)
{
    if (bench::TimeSox(state, {"-t", "raw", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed-integer",
                               Plugin().raw(), "-t", "f32", "/dev/null"})) {
        state.SetItemsProcessed(state.iterations() * kFileFrames);
    }
}
BENCHMARK(BM_SoxReadsTheSameRawFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
