// Stand-in for the correlator of the DSP building blocks until it exists: a plain
// time-domain cross-correlation of two sample blocks over lags -n/2 .. n/2 - 1, enough for
// the display's correlogram.
#pragma once

#include <cstdint>
#include <vector>

class CCorrelator {
public:
    // 1 on success; -1 without samples, -2 for fewer than 64 samples, -3 for a band outside
    // 0..n - 1. The band limits are not applied by this stand-in.
    int Calculate(const float* x, const float* y, double fullScale, int32_t n, int32_t firstBin,
                  int32_t lastBin, int /*sizeOption*/)
    {
        if (x == nullptr) return -1;
        if (n < 64) return -2;
        if (firstBin < 0 || lastBin >= n || firstBin > lastBin) return -3;
        if (y == nullptr) y = x;
        half_ = n / 2;
        values_.assign(static_cast<size_t>(n), 0.0f);
        const double norm = fullScale > 0.0 ? 1.0 / (fullScale * fullScale * n) : 1.0;
        for (int32_t lag = -half_; lag < half_; ++lag) {
            double sum = 0.0;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t j = i + lag;
                if (j >= 0 && j < n) sum += static_cast<double>(x[i]) * y[j];
            }
            values_[static_cast<size_t>(lag + half_)] = static_cast<float>(sum * norm);
        }
        return 1;
    }
    int32_t GetMinLag() const { return -half_; }
    int32_t GetMaxLag() const { return half_ > 0 ? half_ - 1 : 0; }
    double GetValue(int32_t lag) const
    {
        const int64_t index = static_cast<int64_t>(lag) + half_;
        return index >= 0 && index < static_cast<int64_t>(values_.size()) ? values_[static_cast<size_t>(index)] : 0.0;
    }
    void FreeBuffers()
    {
        values_.clear();
        half_ = 0;
    }

private:
    std::vector<float> values_;
    int32_t half_ = 0;
};

// The passband of FFT filter c (0 or 1): zero frequency, lower and upper edge in Hz. Until the
// FFT filter exists, the stand-in record (invalid = no passband).
struct T_StandInPassband {
    bool Valid;
    double Zero, Lower, Upper;
};
inline T_StandInPassband FftFilterPassbands[2] = {};
inline bool FFTFILT_GetPassband(int filter, double* zero, double* lower, double* upper)
{
    if (filter < 0 || filter > 1 || !FftFilterPassbands[filter].Valid) return false;
    if (zero != nullptr) *zero = FftFilterPassbands[filter].Zero;
    if (lower != nullptr) *lower = FftFilterPassbands[filter].Lower;
    if (upper != nullptr) *upper = FftFilterPassbands[filter].Upper;
    return true;
}

// The FFT filter's plug-in drawing hook (filter 0 or 1, the 184-byte drawing information
// block, phase 0..4). No plug-in can be loaded yet, so nothing is drawn.
inline void FFTFILT_CallPluginOnDrawSpectrum(int /*filter*/, const void* /*drawInfo*/,
                                             int /*phase*/)
{
}
