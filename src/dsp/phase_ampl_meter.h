// The phase and amplitude meters: frequency, amplitude and phase of one carrier with long
// coherent integration, a steady carrier (CW) through a Goertzel bank, an MSK signal by
// squaring the down-mixed signal and locating its two lines in an FFT. Phase is referred to an
// oscillator aligned with the time of day, so drifts can be followed over hours. Ten meters of
// static storage; the sound thread feeds them, the main thread configures and reads them.
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/decimator_stage.h"
#include "dsp/dsp_maths.h"
#include "dsp/extended_float.h"
#include "dsp/goertzel_bank.h"

inline constexpr uint32_t PAM_MAGIC = 0x31415926;
inline constexpr int32_t PAM_NUM_METERS = 10;
inline constexpr int32_t PAM_MAX_FFT = 16384;
inline constexpr int32_t PAM_MAX_TONES = 10;

inline constexpr int32_t PAM_MODE_NONE = 0;  // not configured: takes no samples
inline constexpr int32_t PAM_MODE_CW = 1;
inline constexpr int32_t PAM_MODE_MSK = 2;

inline constexpr int32_t PAM_STATUS_ILLEGAL_CHUNK = 3;
inline constexpr int32_t PAM_STATUS_FIRST_BLOCK = 4;
inline constexpr int32_t PAM_STATUS_NEXT_BLOCK = 5;

struct T_PamTone {
    double Frequency;  // Hz
    double Amplitude;  // dB
    int32_t Bin;
};

struct T_PhaseAmplMeter {
    int32_t Reserved;
    uint32_t Magic;  // PAM_MAGIC once initialised
    int32_t Mode;    // PAM_MODE_...
    int32_t DecimationRatio;  // MSK
    double CentreFrequency;
    double BlockTime;         // s, 1..300
    double DecimatedRate;     // CW: the input rate
    double BlockDuration;     // T = N / decimated rate (s)
    double InputRate;         // of the last chunk
    double MskBlockDuration;  // s
    double EffectiveBandwidth;  // CW: the bandwidth; MSK: 1.5 x the bit rate
    int32_t TimeOfDay;        // the last chunk's oscillator phases were locked to its time stamps
    double Amplitude_dB;      // -999 after a clear
    double AccumulatedPhase;  // rad
    double AbsolutePhase;     // rad
    double OscillatorPhase;   // rad (MSK down-mixer)
    T_DecimatorStage Stages[DEC_MAX_STAGES];
    int32_t ActiveStages;
    T_Float80 BlockMiddleTime;    // time of day of the middle of the block being collected
    T_Float80 PreviousBlockTime;
    double RateAtBlock;
    int64_t BlockMiddleIndex;     // sample index of that middle
    double MeasuredFrequency;     // Hz
    char StatusText[256];
    int32_t StatusChanges;
    int32_t StatusCode;           // PAM_STATUS_...
    int32_t StatusId;
    int32_t BlockCounter;
    int32_t FftFlag;              // MSK
    float FftRe[PAM_MAX_FFT];
    float FftIm[PAM_MAX_FFT];
    T_ComplexFloat Shifted[PAM_MAX_FFT];
    int32_t NumBins;
    T_ComplexFloat Current[PAM_MAX_FFT];
    T_ComplexFloat Previous[PAM_MAX_FFT];
    CGoertzel Bank;               // CW
    T_PamTone Tones[PAM_MAX_TONES];
    int32_t NumTones;
    double LastBinPhase;          // rad
    int32_t BlockLength;          // N
    int32_t FftFill;
    int32_t BlocksSinceRestart;
    double GridCentre;            // CW: the centre frequency; MSK: 0
    double BitRate;               // MSK
    // The chain's tap point feeding this meter (low byte a node, bit 8 take the partner too);
    // 0 takes none. Set by whoever configures the meter; a clear leaves it to them.
    int32_t SourceWord;
};

// (Re)configures. Decimator and bank are rebuilt only when a value changed by more than
// 0.01 % (or, in CW, the block length by more than 10 samples), or with force.
void PAM_Init(T_PhaseAmplMeter* meter, int32_t mode, double sampleRate, double centreFrequency,
              double bandwidth, double blockTime, int force);
bool PAM_IsValid(const T_PhaseAmplMeter* meter);
void PAM_ProcessSamples(T_PhaseAmplMeter* meter, const float* samples, const float* quadrature,
                        const T_ChunkInfo* chunkInfo);

// Accumulated or absolute phase in rad; n > 0 reduces it by whole multiples of 2 pi n.
double PAM_GetPhase(const T_PhaseAmplMeter* meter, int n);
double PAM_GetAbsPhase(const T_PhaseAmplMeter* meter, int n);
double PAM_GetAmplitude_dB(const T_PhaseAmplMeter* meter);  // -9999 for an invalid meter
double PAM_GetFrequency(const T_PhaseAmplMeter* meter);     // 0 for an invalid meter
// Amplitude of bin i in dB; -9999 for an invalid meter or bin.
double PAM_GetAmplitudeSpectrumBin(T_PhaseAmplMeter* meter, int i);

bool PAM_Differs(double oldValue, double newValue);
int32_t PAM_GetBlockLength(const T_PhaseAmplMeter* meter);
// Frequency, amplitude and phase of bin k from this block's and the previous block's value.
bool PAM_MeasureBin(T_PhaseAmplMeter* meter, int k, double* frequency, double* amplitude_dB, double* phase);
