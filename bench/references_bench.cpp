// Speed of the references at 48 kS/s on one core. "x_realtime" is the seconds of audio handled
// per second of processing: the frequency calibrator with the phase meter, the GPS pulse
// detector with NMEA in the audio, and the time-signal decoder must each reach at least 50;
// one Goertzel step over 4,096 filter entries (GoertzelUpdateBank) at least 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "dsp/goertzel_update.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"
#include "references/references_signals.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kChunk = 4096;

// Builds the header for one block: counter and time both belong to its first sample, so callers
// must advance them together.
T_ChunkInfo Chunk(int64_t counter, double time)
{
    T_ChunkInfo ci;
    // The defaults come first because only some of the fields are set below.
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = kRate;
    ci.NrOfSamplePoints = kChunk;
    ci.SampleValueRange = 1.0;
    ci.TotalSampleCounter = counter;
    ci.UnixTime = time;
    ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
    return ci;
}

// Runs chunks of a prepared signal (whole seconds, repeated) through process.
template <typename Process>
void RunChunks(benchmark::State& state, const std::vector<float>& signal, Process process)
{
    int64_t counter = 0;
    int64_t samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The remainder is taken by the size less one chunk so that the copy below stays inside
        // the signal: with 96,000 samples the largest offset is 91,903, and the chunk ends at
        // 95,999. The signal must therefore be longer than kChunk, or the divisor is not positive.
        const size_t offset = static_cast<size_t>(counter % static_cast<int64_t>(signal.size() - kChunk));
        // A fresh copy per chunk gives process a writable buffer and leaves the prepared signal
        // unchanged; its cost is part of the measured time.
        std::vector<float> x(signal.begin() + static_cast<long>(offset), signal.begin() + static_cast<long>(offset) + kChunk);
        T_ChunkInfo ci = Chunk(counter, 1.7e9 + counter / kRate);
        process(x.data(), &ci);
        counter += kChunk;
        samples += kChunk;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Seconds of audio over seconds of wall time: 480,000 samples handled in 0.1 s are 10 s of
    // audio, giving 100. Zero elapsed time reports 0 instead of dividing by it.
    state.counters["x_realtime"] = seconds > 0.0 ? samples / kRate / seconds : 0.0;
}

void BM_CalibratorPhaseMeter(benchmark::State& state)
{
    auto cal = std::make_unique<T_FREQ_CALIBRATOR>();
    FREQCAL_Init(cal.get(), 1, FREQCAL_ALGO_PHASE_METER, kRate, 1000.0, 0.0, 0.0, 10.0, 1.0, 20.0, -60, 64, 1);
    std::vector<float> tone(static_cast<size_t>(kRate * 2));
    // 1000 Hz, the frequency also given to FREQCAL_Init, is 48 samples per cycle here.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::cos(2.0 * M_PI * 1000.0 * i / kRate));
    RunChunks(state, tone, [&](float* x, T_ChunkInfo* ci) { FREQCAL_ProcessSamples(cal.get(), x, nullptr, ci); });
    FREQCAL_Free(cal.get());
}
BENCHMARK(BM_CalibratorPhaseMeter)->Unit(benchmark::kMillisecond);

// Has its own loop instead of RunChunks because the signal must wrap sample by sample to keep the
// pulse spacing.
void BM_PulseDetectorWithNmea(benchmark::State& state)
{
    GPS_Init(GPS_KIND_NMEA);
    auto cal = std::make_unique<T_FREQ_CALIBRATOR>();
    FREQCAL_Init(cal.get(), 1, FREQCAL_ALGO_GPS_NMEA, kRate, 1.0, 9600.0, 0.0, 10.0, 1.0, 100.0, -80, 60, 1);
    cal->PulseDetector.NmeaLate = 1;
    references_test::GpsAudioSource source(kRate, 1.7e9 + 0.7, true, false);
    // Whole seconds, so that the repeated signal keeps its pulses one second apart.
    std::vector<float> signal(static_cast<size_t>(kRate * 8));
    // The source is run before the clock starts, so generating the audio does not count as
    // detector time.
    for (size_t i = 0; i < signal.size(); ++i) signal[i] = source(static_cast<int64_t>(i));
    int64_t counter = 0;
    int64_t samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::vector<float> x(kChunk);
        // A chunk may straddle the end of the signal: of 384,000 samples, the 94th chunk takes the
        // last 3,072 and then the first 1,024.
        for (int i = 0; i < kChunk; ++i) x[static_cast<size_t>(i)] = signal[static_cast<size_t>((counter + i) % static_cast<int64_t>(signal.size()))];
        T_ChunkInfo ci = Chunk(counter, 1.7e9 + counter / kRate);
        FREQCAL_ProcessSamples(cal.get(), x.data(), nullptr, &ci);
        counter += kChunk;
        samples += kChunk;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_realtime"] = seconds > 0.0 ? samples / kRate / seconds : 0.0;
    // Read from the shared GPS fix, not from the calibrator; it shows whether sentences were
    // decoded during the timed run.
    state.counters["nmea_sentences"] = GPS_ReadFix().nRMC;
    FREQCAL_Free(cal.get());
}
BENCHMARK(BM_PulseDetectorWithNmea)->Unit(benchmark::kMillisecond);

void BM_TimeSignalDecoder(benchmark::State& state)
{
    // The decoder takes its centre frequency from the shared configuration, so this must match the
    // 5000 Hz carrier generated below.
    UConfig.DCF77F_center = 5000.0;
    std::vector<float> signal(static_cast<size_t>(kRate * 2));
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = i / kRate;
        // The carrier drops to 0.15 for the first 0.1 s of each second: t = 1.05 gives 0.15, t =
        // 1.2 gives 1.0.
        const double level = std::fmod(t, 1.0) < 0.1 ? 0.15 : 1.0;
        signal[i] = static_cast<float>(level * std::cos(2.0 * M_PI * 5000.0 * t));
    }
    RunChunks(state, signal, [](float* x, T_ChunkInfo* ci) { DCF77_ProcessSamples(x, ci); });
}
BENCHMARK(BM_TimeSignalDecoder)->Unit(benchmark::kMillisecond);

void BM_GoertzelUpdateBank4096(benchmark::State& state)
{
    std::vector<double> entries(4096 * GOERTZEL_ENTRY_STRIDE, 0.0);
    // The first double of each entry is the Goertzel coefficient 2 cos(w), with w in radians per
    // sample: k = 1000 gives about 1.08. The entry's other values start at zero.
    for (int k = 0; k < 4096; ++k) entries[static_cast<size_t>(k * GOERTZEL_ENTRY_STRIDE)] = 2.0 * std::cos(0.001 * k);
    int64_t samples = 0;
    double a = 0.1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // 64 steps per iteration keep the loop's own overhead small. Being an even count, they
        // leave a at +0.1 again, while the filter states carry on into the next iteration.
        for (int i = 0; i < 64; ++i) {
            GoertzelUpdateBank(entries.data(), 4096, a, -a);
            a = -a;
        }
        samples += 64;
        benchmark::DoNotOptimize(entries.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Each bank update counts as one sample, so reaching 2 means 96,000 updates per second, or
    // about 10.4 microseconds for all 4,096 entries.
    state.counters["x_realtime"] = seconds > 0.0 ? samples / kRate / seconds : 0.0;
}
BENCHMARK(BM_GoertzelUpdateBank4096)->Unit(benchmark::kMicrosecond);

}  // namespace
