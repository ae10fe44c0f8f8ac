// A bank of up to 4096 Goertzel filters: the complex amplitude of chosen DFT bins over blocks
// of N samples, far cheaper than a full transform when few bins are wanted. A second bank,
// offset by half a block, gives results every N/2 samples. Used by the phase and amplitude
// meters, the calibrators and the DTMF detector, each on one thread.
#pragma once

#include <cstdint>

#include "dsp/dsp_maths.h"

inline constexpr int32_t GOERTZEL_MAX_FILTERS = 4096;
inline constexpr int32_t GOERTZEL_NUM_BANKS = 2;

// Options of CGoertzel::Init.
inline constexpr int32_t GOERTZEL_OPT_RAISED_COSINE = 0x01;  // window over each block
inline constexpr int32_t GOERTZEL_OPT_COSINE_TAPER = 0x02;   // taper of the first and last quarter
inline constexpr int32_t GOERTZEL_OPT_TWO_BANKS = 0x04;      // run bank 1, half a block later

// Called at every completed block of a bank with that bank's results (one per filter).
using T_GoertzelCallback = void (*)(void* user, const T_ComplexFloat* results, int32_t numFilters);

// The window of CosineTaperWindow at x = position in the block (0..1): with the raised-cosine
// bit (1 - cos(2 pi x)) / 2; with the taper bit only, 1 in the middle half and a raised-cosine
// ramp over the first and last quarter; 1 without either bit.
double GOERTZEL_Window(int32_t options, double x);

class CGoertzel {
public:
    CGoertzel();
    virtual ~CGoertzel() = default;

    // Filter j sits on bin trunc(N (first + j step) / rate + 0.4999). Returns 0 and changes
    // nothing for a rate not above 0 or a filter count outside 1..4096; else restarts both
    // banks and returns 1.
    int Init(int32_t blockLength, int32_t numFilters, int32_t options, double sampleRate,
             double firstFrequency, double frequencyStep);
    // A different rate restarts both banks with the stored settings.
    void SetSampleRate(double sampleRate);

    double GetFilterFrequency(int32_t filter) const;
    // Moves a filter (both banks) to the nearest bin, keeping its states. 0 for a bad index,
    // rate or block length; else 1.
    int SetFilterFrequency(int32_t filter, double frequency);

    int32_t GetBlockLength() const { return blockLength_; }
    int32_t GetNumFilters() const { return numFilters_; }
    int32_t GetSamplesToBlockEnd() const { return blockLength_ - counter_[0]; }
    // The results of the bank's last completed block (nullptr for a bad bank).
    const T_ComplexFloat* GetResults(int bank) const;

    // Runs count samples (quadrature nullptr for real input) through the bank(s); returns the
    // number of blocks completed over both banks.
    int ProcessSamples(const float* inPhase, const float* quadrature, int32_t count,
                       T_GoertzelCallback callback, void* user);

private:
    struct Filter {
        double Coefficient;  // 2 cos(w)
        double S1i, S2i;     // states of the in-phase input
        double S1q, S2q;     // states of the quadrature input
        double SinW, CosW;
        int32_t Bin;         // w = 2 pi Bin / N
    };

    void SetBin(int32_t filter, int32_t bin);
    void RunSegment(int bank, const double* inPhase, const double* quadrature, int32_t n);
    void FinishBlock(int bank, bool complexInput);

    Filter filters_[GOERTZEL_NUM_BANKS][GOERTZEL_MAX_FILTERS];
    T_ComplexFloat results_[GOERTZEL_NUM_BANKS][GOERTZEL_MAX_FILTERS];
    int32_t blockLength_ = 0;
    int32_t counter_[GOERTZEL_NUM_BANKS] = {0, 0};
    int32_t numFilters_ = 0;
    int32_t options_ = 0;
    double sampleRate_ = 0.0;
    double firstFrequency_ = 0.0;
    double frequencyStep_ = 0.0;
};
