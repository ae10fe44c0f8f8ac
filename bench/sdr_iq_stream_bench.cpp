// The SDR-IQ's receive path without the receiver: recorded sample blocks (8,194-byte messages of
// a tone, as the receiver sends them at 196 kS/s) cut by the framer and parsed into the sample
// ring must cost at most 3 times a plain memcpy of the same bytes, timed in the same run
// (BM_CopySameBytes). The counter "x_realtime" is the seconds of samples handled per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/ascp_protocol.h"

namespace {

constexpr int kBlocks = 64;
constexpr int kBlockBytes = ASCP_MAX_MSG_LENGTH;
constexpr double kRate = 66666667.0 / 340;  // complex samples per second at bandwidth index 12
constexpr uint32_t kRingValues = 1u << 18;

// kBlocks full sample blocks of a tone, header 00 80 and 2,048 I/Q pairs each.
std::vector<uint8_t> RecordedBlocks()
{
    std::vector<uint8_t> bytes(static_cast<size_t>(kBlocks) * kBlockBytes);
    for (int b = 0; b < kBlocks; ++b) {
        uint8_t* block = bytes.data() + static_cast<size_t>(b) * kBlockBytes;
        block[0] = 0x00;
        block[1] = 0x80;
        for (int k = 0; k < ASCP_BLOCK_VALUES / 2; ++k) {
            const double phase = 2.0 * M_PI * 100.0 * (b * 2048 + k) / 2048.0;
            const auto i = static_cast<int16_t>(std::lround(16000.0 * std::cos(phase)));
            const auto q = static_cast<int16_t>(std::lround(16000.0 * std::sin(phase)));
            std::memcpy(block + 2 + 4 * k, &i, 2);
            std::memcpy(block + 4 + 4 * k, &q, 2);
        }
    }
    return bytes;
}

void ReportRealTime(benchmark::State& state)
{
    const double seconds = static_cast<double>(kBlocks) * (ASCP_BLOCK_VALUES / 2) / kRate;
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockBytes);
}

void BM_FramerAndParser(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RecordedBlocks();
    std::vector<int16_t> ring(kRingValues);
    auto framer = std::make_unique<T_AscpFramer>();
    auto parser = std::make_unique<T_AscpState>();
    parser->Ring = ring.data();
    parser->RingSize = kRingValues;
    parser->AckInterval = 60;
    parser->AckCountdown = 60;
    ASCP_ResetFramer(framer.get());
    for (auto _ : state) {
        const int n = static_cast<int>(bytes.size());
        for (int at = 0; at < n;) {
            T_AscpFrameStep step;
            at += ASCP_FeedBytes(framer.get(), bytes.data() + at, n - at, &step);
            if (step == T_AscpFrameStep::Message) {
                benchmark::DoNotOptimize(ParseASCPmsg(parser.get(), framer->Msg, framer->MsgLength));
            }
        }
        benchmark::ClobberMemory();
    }
    ReportRealTime(state);
}
BENCHMARK(BM_FramerAndParser);

void BM_CopySameBytes(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RecordedBlocks();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    ReportRealTime(state);
}
BENCHMARK(BM_CopySameBytes);

}  // namespace
