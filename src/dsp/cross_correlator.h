// The correlogram's cross-correlator: two channels' complex spectra of the same FFT, one times
// the other's conjugate, transformed back into correlation values by lag. One global instance,
// used by the display on the main thread.
#pragma once

#include <cstdint>

// Zeroes count 32-bit words.
void DSP_ZeroWords(void* array, int32_t count);

class CCorrelator {
public:
    CCorrelator() = default;
    virtual ~CCorrelator();
    CCorrelator(const CCorrelator&) = delete;
    CCorrelator& operator=(const CCorrelator&) = delete;

    // x, y: binCount complex bins (real, imaginary pairs); y null = the autocorrelation of x.
    // Only bins firstBin..lastBin take part. scaleDivisor above 1 divides the result's scale.
    // method 0 is the only method. Returns 1 when computed, 0 when nothing was computed, -1 no
    // x, -2 fewer than 64 bins, -3 a bin outside 0..binCount-1, -4 methods 1..3, -5 work
    // arrays, -6 result array not to be had.
    int Calculate(const float* x, const float* y, double scaleDivisor, int32_t binCount, int32_t firstBin,
                  int32_t lastBin, int method);
    int32_t GetMinLag() const;
    int32_t GetMaxLag() const;
    // The value at a lag of the last calculation; 0 for a lag outside it.
    double GetValue(int32_t lag) const;
    void FreeBuffers();

private:
    int32_t m_binCount = 0;
    float* m_workRe = nullptr;
    float* m_workIm = nullptr;
    int32_t m_workCapacity = 0;  // transform points
    float* m_result = nullptr;
    int32_t m_resultCapacity = 0;
    int32_t m_transformLength = 0;
};
