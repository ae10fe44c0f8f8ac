// The FFT filter of the processing chain: blocks of N samples overlapping by half, transformed,
// multiplied by a response curve (after the spectral operations and the plug-in's calls),
// transformed back and overlap-added. Real or complex input and output, optional output
// decimation, and time stamps shifted by the filter's delay. ProcessSamples runs on the sound
// thread; everything else on the main thread. The program has two: FftFilters[0] and [1].
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/fft_filter_plugin_api.h"

// Options bits (the same in the settings and the response records).
constexpr uint32_t FFTF_OPT_DENOISER = 0x1;
constexpr uint32_t FFTF_OPT_AUTO_NOTCH = 0x2;
constexpr uint32_t FFTF_OPT_LIMITER = 0x4;
constexpr uint32_t FFTF_OPT_INVERSION = 0x10;
constexpr uint32_t FFTF_OPT_SHIFT_AFTER = 0x40;
constexpr uint32_t FFTF_OPT_IQ_INPUT = 0x100;
constexpr uint32_t FFTF_OPT_IQ_OUTPUT = 0x200;
constexpr uint32_t FFTF_OPT_REJECT_NEGATIVE = 0x400;
constexpr uint32_t FFTF_OPT_WINDOW_OUTPUT = 0x800;
constexpr uint32_t FFTF_OPT_CHIRP = 0x1000;
constexpr uint32_t FFTF_OPT_AUTO_NOTCH_WIDTH = 0x2000;

// NotchFlags bits per bin.
constexpr uint8_t FFTF_NOTCH_CENTRE = 0x01;
constexpr uint8_t FFTF_NOTCH_PREVIOUS_CENTRE = 0x02;
constexpr uint8_t FFTF_NOTCH_COMB_LINE = 0x04;

// Special range kinds (low 4 bits of the type).
constexpr uint32_t FFTF_RANGE_SHIFTER = 1;
constexpr uint32_t FFTF_RANGE_AMPLIFIER = 2;

constexpr int FFTF_NUM_NOTCH_RANGES = 5;
constexpr int FFTF_NUM_SPECIAL_RANGES = 8;
constexpr int FFTF_MAX_LIMITER_POINTS = 131073;

// Spectrum tap of the filter window: (re, im, bins, value range).
using T_FftFilterSpectrumHook = void (*)(const float* re, const float* im, int bins, float valueRange);

struct T_FftNotchRange {
    uint32_t Flags;  // bit 0: enabled
    double StartHz;
    double EndHz;
};

struct T_FftSpecialRange {
    uint32_t Type;
    double F1, F2;
    double P[4];
};

class CFftFilter {
public:
    CFftFilter();
    virtual ~CFftFilter();
    CFftFilter(const CFftFilter&) = delete;
    CFftFilter& operator=(const CFftFilter&) = delete;

    // --- configuration (main thread) ---
    void SetSampleRate(double rate);
    int SetOptions(uint32_t options);
    int SetDecimation(int d);
    double GetOutputSampleRate() const;
    // 1, or 0 when the buffers could not be allocated (the filter then stays not ready).
    int SetResponse(const float* curve, int count);
    int GetResponse(float* dst, int count) const;
    int SetInputSpectrumHook(T_FftFilterSpectrumHook fn, bool enable);
    int SetOutputSpectrumHook(T_FftFilterSpectrumHook fn, bool enable);
    void SetChannelIndex(int index);
    void UpdatePluginInfo();

    int GetFftSize() const { return FftSize; }
    double GetFftCalcTime() const { return FftCalcTime.load(); }
    int GetBinCount() const;
    double GetBinWidth() const;
    int FreqToBin(double f) const;
    int FreqDiffToBins(double df) const;

    // --- spectral operations' settings and the notch queries (main thread) ---
    int SetSpecialRange(int k, uint32_t type, double f1, double f2, double p1, double p2, double p3,
                        double p4);
    int SetFreqShift(double hz);
    int SetInversionRange(double fromHz, double toHz);
    int SetLimiterCurve(const float* curve, int count);
    int GetNotchFlags(int bin) const;
    float GetNotchAverage(int bin) const;
    int GetNotchAverageCurve(int* count, float** values) const;
    int GetNotchThresholdCurve(int* count, float** values) const;

    // --- the spectral operations on the block's spectrum (BlockRe, BlockIm), sound thread ---
    void ShiftAndMix(int bins, int s1, int s2, int d, float gm, float gs, float gd);
    void RampGain(int bins, int s1, int s2, double p1, double p2);
    void ApplySpecialRanges(int bins);
    void InvertBand(int bins);
    void ApplyLimiter(int bins);
    void ApplyDenoiser(int bins);
    void AutoNotch(int bins);
    void SetNotch(int count, int lo, int hi, int taperLength, const float* taper);

    // --- the sound thread ---
    // Filters the chunk's NrOfSamplePoints samples and rewrites the chunk info for the output.
    // With output decimation D the output holds the values that became due, about count/D of
    // them, and the chunk says how many and at which rate. 1 when the block path ran, else 0.
    int ProcessSamples(const float* reIn, const float* imIn, float* reOut, float* imOut,
                       T_ChunkInfo* chunk);

    // --- hand-over between the threads ---
    // Clears Ready and waits until no block is in ProcessSamples; *wasReady receives Ready.
    void Suspend(int* wasReady);
    void SetReady(int value) { Ready.store(value); }
    int IsReady() const { return Ready.load(); }
    void KillBuffers();
    void Close();

    // --- the plug-in (main thread unless noted) ---
    int LoadPlugin(const char* path, uint64_t window);
    void UnloadPlugin();
    int IsPluginLoaded() const;
    // Sound thread, at the chain's tap points (codes 11..15).
    void CallPluginTimeDomain2(int code, const float* a, const float* b, const T_ChunkInfo* chunk);
    int CallPluginDisplaySpectrum(float* values, int count, int phaseMode, int channel,
                                  double binWidth, double bin0Frequency);
    void CallPluginOnDrawSpectrum(void* drawInfo, int phase);
    void CallPluginOnTimer();
    int CallPluginExecCmd(const char* command, char* reply);

    // --- fields (as designed; read by the settings functions, the window and the tests) ---
    uint32_t Options = 0;
    int32_t Decimation = 1;
    float ValueRange = 1.0f;
    double SampleRate = 11025.0;
    uint8_t* NotchFlags = nullptr;
    float* NotchGain = nullptr;
    float* NotchAverage = nullptr;
    float* NotchThreshold = nullptr;
    T_FftNotchRange NotchRanges[FFTF_NUM_NOTCH_RANGES] = {};
    float NotchSpeed = 0.1f;
    float NotchWidth = 5.0f;
    int32_t NotchTransition = 0;
    float NotchRegion = 20.0f;
    float NotchThresholdDb = 0.0f;
    float NotchBurstDb = 0.0f;
    int32_t CombLines = 0;
    double CombSpacing = 50.0;
    float DenoiserLevelDb = -60.0f;
    int32_t BlockCounter = 0;
    char PluginFileName[256] = {};
    T_FFP_Block PluginBlock;
    T_FftSpecialRange SpecialRanges[FFTF_NUM_SPECIAL_RANGES] = {};
    int32_t NotchBurstCount = 0;
    int32_t NotchStartFrames = 2;
    int32_t ComplexIn = 0;
    int32_t ComplexOut = 0;
    std::atomic<int32_t> Ready{0};
    std::atomic<int32_t> Busy{0};
    int32_t HopSize = 0;
    int32_t FftSize = 0;
    int32_t BlockPos = 0;
    double FftDelay = 0.0;
    T_ChunkInfoHistory History;
    int32_t OverlapLen = 0;
    float* OverlapRe = nullptr;
    float* OverlapIm = nullptr;
    float* BlockRe = nullptr;
    float* BlockIm = nullptr;
    float* RespRe = nullptr;
    float* RespIm = nullptr;
    int32_t RespLen = 0;
    float* Window = nullptr;
    float NotchTotalAvg = 0.0f;
    float* LimiterCurve = nullptr;
    int32_t LimiterLen = 0;
    float* NotchPower = nullptr;
    int32_t NotchPowerLen = 0;
    // Written by the sound thread, shown by the debug window.
    std::atomic<double> FftCalcTime{0.0};
    int32_t ShiftBins = 0;
    double InvertFrom = 0.0;
    double InvertTo = 0.0;
    // Set by the window that shows the spectra, called by the sound thread.
    std::atomic<T_FftFilterSpectrumHook> InputHook{nullptr};
    std::atomic<T_FftFilterSpectrumHook> OutputHook{nullptr};
    std::atomic<int32_t> PluginOk{0};
    void* PluginModule = nullptr;

private:
    bool AllocateBuffers();
    void FreeBuffers();
    void FreeDecimationBuffers();
    bool AllocateDecimationBuffers();
    void BlockStep(double blockTime);
    void InverseTransform(int m, float* re, float* im);
    bool PluginActive() const;


    // Entry points of the plug-in. Every call counts itself in PluginCalls before it reads its
    // entry point, so that unloading (which clears them first) can wait until no call is
    // inside the library.
    std::atomic<T_FFP_Init> EpInit{nullptr};
    std::atomic<T_FFP_Exit> EpExit{nullptr};
    std::atomic<T_FFP_ProcessSpectrum> EpProcessSpectrum{nullptr};
    std::atomic<T_FFP_ProcessTimeDomain> EpProcessTimeDomain{nullptr};
    std::atomic<T_FFP_ProcessTimeDomain2> EpProcessTimeDomain2{nullptr};
    std::atomic<T_FFP_ProcessDisplaySpectrum> EpProcessDisplaySpectrum{nullptr};
    std::atomic<T_FFP_OnDrawSpectrum> EpOnDrawSpectrum{nullptr};
    std::atomic<T_FFP_OnTimer> EpOnTimer{nullptr};
    std::atomic<T_FFP_ExecCmd> EpExecCmd{nullptr};
    mutable std::atomic<int32_t> PluginCalls{0};
    friend struct FftPluginCall;

    // Output decimation: the n = N/D point block's output tail, apart from OverlapRe (which
    // holds the input half), and the n/2 values of the latest block that become due one per
    // D input samples.
    float* DecOverlapRe = nullptr;
    float* DecOverlapIm = nullptr;
    float* DecOutRe = nullptr;
    float* DecOutIm = nullptr;
    int32_t DecAllocated = 0;  // N/D the arrays are made for, 0 = none
    // The transforms' array in FFTW's interleaved layout and alignment (2 N + 2 floats): the
    // windowed block goes in, the spectrum comes out, and back, with no further copies.
    float* FftWork = nullptr;
    int64_t OutputCounter = 0;  // decimated output samples delivered so far
};

// Counts one call into a filter's plug-in for as long as it lasts (see UnloadPlugin).
struct FftPluginCall {
    explicit FftPluginCall(const CFftFilter& f) : filter(f) { filter.PluginCalls.fetch_add(1); }
    ~FftPluginCall() { filter.PluginCalls.fetch_sub(1); }
    FftPluginCall(const FftPluginCall&) = delete;
    FftPluginCall& operator=(const FftPluginCall&) = delete;
    const CFftFilter& filter;
};

// The two filters of the chain (filter 0 for the first channel, 1 for the second).
extern CFftFilter FftFilters[2];
