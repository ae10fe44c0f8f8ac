// Test signals of the reference tests: tones, MSK and chunks of them fed to a calibrator.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "dsp/chunk_info.h"

namespace references_test {

constexpr double kPi = std::numbers::pi;

// Feeds count samples of signal(n) in chunks of chunkLength to consume(samples, chunk info).
inline void FeedChunks(int64_t count, int chunkLength, double rate, const std::function<float(int64_t)>& signal,
                       const std::function<void(float*, T_ChunkInfo*)>& consume, int64_t* counter = nullptr)
{
    std::vector<float> buffer(static_cast<size_t>(chunkLength));
    int64_t n0 = counter != nullptr ? *counter : 0;
    for (int64_t done = 0; done < count; done += chunkLength) {
        const int n = static_cast<int>(std::min<int64_t>(chunkLength, count - done));
        for (int i = 0; i < n; ++i) buffer[static_cast<size_t>(i)] = signal(n0 + i);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = n;
        ci.TotalSampleCounter = n0;
        ci.PrecSamplingRate = rate;
        ci.SampleValueRange = 1.0;
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
        consume(buffer.data(), &ci);
        n0 += n;
    }
    if (counter != nullptr) *counter = n0;
}

// MSK with a carrier and bit rate, sampled at trueRate: the phase moves by +-pi/2 per bit.
class MskSource {
public:
    MskSource(double carrier, double bitRate, double trueRate, double amplitude)
        : carrier_(carrier), bitRate_(bitRate), rate_(trueRate), amplitude_(amplitude)
    {
    }
    float operator()(int64_t n)
    {
        const double t = n / rate_;
        const int64_t bit = static_cast<int64_t>(std::floor(t * bitRate_));
        while (bitIndex_ < bit) {
            // Bits from a fixed pseudo-random sequence; the phase at each bit start.
            state_ = state_ * 1103515245u + 12345u;
            phaseAtBit_ += ((bitValue_ ? 1.0 : -1.0) * kPi / 2.0);
            bitValue_ = ((state_ >> 16) & 1u) != 0;
            ++bitIndex_;
        }
        const double within = t - bit / bitRate_;
        const double phase = phaseAtBit_ + (bitValue_ ? 1.0 : -1.0) * kPi / 2.0 * within * bitRate_;
        return static_cast<float>(amplitude_ * std::cos(2.0 * kPi * carrier_ * t + phase));
    }

private:
    double carrier_, bitRate_, rate_, amplitude_;
    int64_t bitIndex_ = 0;
    double phaseAtBit_ = 0.0;
    bool bitValue_ = true;
    uint32_t state_ = 12345u;
};

}  // namespace references_test
