// The black boxes' matched filter for linear chirps: it correlates the signal with a reference
// chirp of given start frequency, sweep rate and length, so that a received sweep (a chirp
// sounder, an ionosonde) collapses into a short pulse. Up to 64 taps run in the time domain,
// longer references by FFT overlap-save. Runs sample by sample on the sound thread; the
// configuring thread hands buffers over through a ready and a busy flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/dsp_maths.h"

inline constexpr int32_t CHIRP_MAX_TIME_DOMAIN_TAPS = 64;
inline constexpr int32_t CHIRP_MIN_FFT_SIZE = 512;

class TChirpFilter {
public:
    TChirpFilter();
    virtual ~TChirpFilter();
    TChirpFilter(const TChirpFilter&) = delete;
    TChirpFilter& operator=(const TChirpFilter&) = delete;

    // Builds the reference of n = trunc(length x rate + 0.5) taps, normalised so that each has
    // magnitude 1/sqrt(n), and prepares the time-domain or FFT path. Returns 1, or 0 when n is
    // below 1 or a buffer cannot be had (the filter is then not ready).
    int Init(double sampleRate, double sweepRate, double startFrequency, double length);

    // One input sample (imaginary part 0 for real signals). Returns 0 and writes nothing when
    // the filter is not ready; else 1 and either the magnitude in *output, or the real part in
    // *output and, when imagOutput is given, the imaginary part there.
    int ProcessSample(float realInput, float imagInput, float* output, float* imagOutput);

    // Clears the ready flag, waits until no sample is being processed, frees all buffers.
    void FreeBuffers();

    // 1 = the output is the magnitude; 0 = real and imaginary parts. Set by the black box
    // before every block.
    int32_t OutputMagnitude;

    bool IsReady() const { return ready_.load() != 0; }
    bool IsFftMode() const { return fftMode_ != 0; }
    int32_t GetNumTaps() const { return numTaps_; }
    int32_t GetFftSize() const { return fftSize_; }
    int32_t GetBlockOffset() const { return blockOffset_; }
    const T_ComplexFloat* GetCoefficients() const { return coeffs_; }

private:
    bool AllocCoeffs(int32_t n);
    void NormalizeCoeffs();
    bool Prepare();
    void ProcessTimeDomain(float realInput, float* re, float* im);
    void ProcessFftBlock(float realInput, float imagInput, float* re, float* im);

    int32_t tdWriteIndex_;
    std::atomic<int32_t> ready_;
    std::atomic<int32_t> busy_;
    int32_t fftMode_;
    T_ComplexFloat* coeffs_;   // "ChirpFC", n values
    int32_t numTaps_;
    float* delayLine_;         // "ChirpFQ", n values
    int32_t fftSize_;          // N
    int32_t blockOffset_;      // N - n + 1
    int32_t fftWriteIndex_;
    int32_t fftReadIndex_;
    T_ComplexFloat* overlap_;  // "ChirpOL", n - 1 values
    int32_t overlapCount_;
    float* refRe_;             // "ChirpFR": spectrum of the reference
    float* refIm_;             // "ChirpFI"
    float* inRe_;              // "ChirpSR": input block
    float* inIm_;              // "ChirpSI"
    float* outRe_;             // "ChirpIR": correlation block
    float* outIm_;             // "ChirpII"
};
