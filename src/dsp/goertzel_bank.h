// A bank of up to 4096 Goertzel filters: the complex amplitude of chosen DFT bins over blocks
// of N samples, far cheaper than a full transform when few bins are wanted. A second bank,
// offset by half a block, gives results every N/2 samples. Used by the phase and amplitude
// meters, the calibrators and the DTMF detector, each on one thread.
#pragma once

#include <cstdint>

#include "dsp/dsp_maths.h"
#include "dsp/goertzel_update.h"

inline constexpr int32_t GOERTZEL_MAX_FILTERS = 4096;
inline constexpr int32_t GOERTZEL_NUM_BANKS = 2;

// Options of CGoertzel::Init. The two window bits are those of CosineTaperWindow, which weighs
// each sample by its position in the block.
inline constexpr int32_t GOERTZEL_OPT_RAISED_COSINE = 0x01;  // window over each block
inline constexpr int32_t GOERTZEL_OPT_COSINE_TAPER = 0x02;   // taper of the first and last quarter
inline constexpr int32_t GOERTZEL_OPT_WINDOWS = GOERTZEL_OPT_RAISED_COSINE | GOERTZEL_OPT_COSINE_TAPER;
inline constexpr int32_t GOERTZEL_OPT_TWO_BANKS = 0x04;      // run bank 1, half a block later

// Called at every completed block of a bank with that bank's results (one per filter).
using T_GoertzelCallback = void (*)(void* user, const T_ComplexFloat* results, int32_t numFilters);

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
    // A filter is one entry of GOERTZEL_ENTRY_STRIDE doubles, laid out as GoertzelUpdateBank
    // walks them: the coefficient 2 cos(w), the states of the in-phase input, the states of
    // the quadrature input, sin(w), cos(w) and the bin number (w = 2 pi bin / N).
    enum EntryField : int { kCoefficient = 0, kS1i, kS2i, kS1q, kS2q, kSinW, kCosW, kBin };
    static_assert(kBin < GOERTZEL_ENTRY_STRIDE);

    double* Entry(int bank, int32_t filter) { return &entries_[bank][filter * GOERTZEL_ENTRY_STRIDE]; }
    const double* Entry(int bank, int32_t filter) const
    {
        return &entries_[bank][filter * GOERTZEL_ENTRY_STRIDE];
    }
    void SetBin(int32_t filter, int32_t bin);
    void RunRealSegment(int bank, const double* inPhase, int32_t n);
    void RunComplexSegment(int bank, const double* inPhase, const double* quadrature, int32_t n);
    void FinishBlock(int bank, bool complexInput);

    double entries_[GOERTZEL_NUM_BANKS][GOERTZEL_MAX_FILTERS * GOERTZEL_ENTRY_STRIDE];
    T_ComplexFloat results_[GOERTZEL_NUM_BANKS][GOERTZEL_MAX_FILTERS];
    int32_t blockLength_ = 0;
    int32_t counter_[GOERTZEL_NUM_BANKS] = {0, 0};
    int32_t numFilters_ = 0;
    int32_t options_ = 0;
    double sampleRate_ = 0.0;
    double firstFrequency_ = 0.0;
    double frequencyStep_ = 0.0;
};
