// The frequency calibrators: the sample-rate calibrator measures the input device's true rate
// against a reference in the audio (a standard-frequency tone, an MSK transmitter's bit clock,
// or a GPS receiver's second pulses) and gives every chunk its calibrated rate; the
// frequency-offset calibrator tracks a reference tone in a receiver's audio and publishes its
// average offset for the analysers. Both run on the sound thread, one call per chunk.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "dsp/chunk_info.h"
#include "dsp/decimator_stage.h"
#include "dsp/dsp_maths.h"
#include "dsp/goertzel_bank.h"
#include "dsp/seq_lock.h"
#include "references/pulse_detector.h"

inline constexpr uint32_t FREQCAL_MAGIC = 0x57735027;
inline constexpr int FREQCAL_MAX_AVERAGES = 1024;
inline constexpr int FREQCAL_MAX_FFT = 16384;
inline constexpr int FREQCAL_MAX_PEAKS = 10;

// Algorithms.
inline constexpr int FREQCAL_ALGO_PHASE_METER = 0;
inline constexpr int FREQCAL_ALGO_GOERTZEL = 1;
inline constexpr int FREQCAL_ALGO_MSK = 2;
inline constexpr int FREQCAL_ALGO_GPS_NMEA = 3;
inline constexpr int FREQCAL_ALGO_GPS_PULSE = 4;

// Status codes (read as circuit component states).
inline constexpr int FREQCAL_STATUS_OK = 1;
inline constexpr int FREQCAL_STATUS_ERROR = 3;
inline constexpr int FREQCAL_STATUS_COLLECTING = 4;
inline constexpr int FREQCAL_STATUS_WARNING = 5;

struct T_FreqCalPeak {
    double frequency;
    double level;
};

// The plain fields, cleared as one block by a full reset.
struct T_FreqCalibratorFields {
    int32_t IsSampleRateCalibrator;
    int32_t Algorithm;
    int32_t DecimationRatio;
    int32_t Averages;
    double RefFrequency;
    double NominalSampleRate;
    double ChunkSampleRate;
    double RefPeriodicity;
    double RefPulseWidth;
    double UpdateCycle;
    double CalibBandwidth;
    double NcoFrequency;
    double MinRefAmpl;
    double MaxOffset_ppm;
    double Deviation_ppm;
    int32_t MeasurementCount;
    double NcoPhase;
    T_DecimatorStage Stages[DEC_MAX_STAGES];
    double LastPhase;
    double LockPhase;
    double DeltaPhi;
    double RefAmplitude;
    double BroadbandAmplitude;
    double AmplitudeSum;
    int32_t AmplitudeCount;
    double SSN_dB;
    float AvgRing[FREQCAL_MAX_AVERAGES];
    int32_t AvgRingIndex;
    int32_t AvgRingFill;
    double ElapsedTime;
    int32_t DisplayPaused;
    char StatusText[256];
    int32_t MessageCount;
    int32_t Status;
    int32_t MessageId;
    int32_t UpdateCount;
    int32_t ScopeOptions;
    int32_t UseFft;
    float FftRe[FREQCAL_MAX_FFT];
    float FftIm[FREQCAL_MAX_FFT];
    T_ComplexFloat FftOut[FREQCAL_MAX_FFT];
    int32_t BinCount;
    T_ComplexFloat Bins[FREQCAL_MAX_FFT];
    T_ComplexFloat PrevBins[FREQCAL_MAX_FFT];
    int32_t BlockLength;
    int32_t FftFillIndex;
    int64_t ChunkSampleIndex;
    double BankSampleRate;
    double BinSpacing;
    int32_t BlockCount;
    T_FreqCalPeak Peaks[FREQCAL_MAX_PEAKS];
    int32_t PeakCount;
    double SpacingRatio;
    double BankCentreFreq;
    double AveragedRate;
    double MeasuredRefFreq;
    double MeasuredCarrier;
    int64_t RampIndex0, RampIndex1;
    double PreviousRate;
    double CurrentRate;
    double RampRate0, RampRate1;
    double ErrorIntegral;
    double InitialRefFrequency;
    double MeasuredFrequency;
    double AverageOffset;
    int32_t RingFull;
    int32_t ActiveStages;     // stages of the planned chain (the rest pass through)
    double ChunkValueRange;   // sample value at full scale of the last chunk
};
static_assert(std::is_trivially_copyable_v<T_FreqCalibratorFields>);

// What the calibrator window shows, copied after every chunk so that the main thread never reads
// a text or a figure in the middle of the sound thread's rewrite.
struct T_FreqCalShown {
    int32_t Algorithm;
    int32_t UpdateCount;
    int32_t MessageCount;
    int32_t Status;
    int32_t MeasurementCount;
    int32_t BlockCount;
    int32_t DecimationRatio;
    int32_t StageRatios[DEC_MAX_STAGES];
    double AveragedRate;
    double NominalSampleRate;
    double Deviation_ppm;
    double RefAmplitude;
    double BroadbandAmplitude;
    double SSN_dB;
    double LastPhase;
    double LockPhase;
    double DeltaPhi;
    double MeasuredCarrier;
    double ErrorIntegral;
    double BinSpacing;
    double MeasuredFrequency;
    double AverageOffset;
    char StatusText[256];
    // The pulse detector's (algorithms 3 and 4).
    int32_t PulseStatusCount;
    char PulseStatusText[256];
    char PulseInfo[4][PULSEDET_INFO_SIZE];
};
static_assert(std::is_trivially_copyable_v<T_FreqCalShown>);

struct T_FREQ_CALIBRATOR : T_FreqCalibratorFields {
    T_SeqLocked<T_FreqCalShown> Shown;
    // The main thread raises it; the sound thread serves and clears it.
    std::atomic<int32_t> ReinitRequest{0};
    CGoertzel Bank;
    T_PULSE_DETECTOR PulseDetector;
    std::atomic<uint32_t> Magic{0};
};

extern T_FREQ_CALIBRATOR SRCalibrator;
extern T_FREQ_CALIBRATOR FOCalibrator;

void FREQCAL_Init(T_FREQ_CALIBRATOR* cal, int isSampleRateCalibrator, int algorithm, double nominalRate,
                  double refFrequency, double periodicity, double pulseWidth, double bandwidth, double updateCycle,
                  double maxOffsetPpm, int minRefAmpl, int averages, int fullReset);
void FREQCAL_Free(T_FREQ_CALIBRATOR* cal);
int FREQCAL_SetScopeOptions(T_FREQ_CALIBRATOR* cal, int options);
const char* FREQCAL_GetScopeChannelName(int algorithm, int channel);
void FREQCAL_ProcessSamples(T_FREQ_CALIBRATOR* cal, const float* samples, const float* second,
                            T_ChunkInfo* chunkInfo);
double FREQCAL_GetSampleRateAt(const T_FREQ_CALIBRATOR* cal, int64_t sampleIndex);

// The rate model: an accepted measurement d (S/s) of a block of duration blockSeconds becomes
// a ramp over the next block. goertzelPath selects the Goertzel path's variant.
void FREQCAL_UpdateRateModel(T_FREQ_CALIBRATOR* cal, double d, double blockSeconds, bool goertzelPath);

// Publishes the shown fields (sound thread, after a chunk; also after set-up); the window's copy.
void FREQCAL_PublishShown(T_FREQ_CALIBRATOR* cal);
T_FreqCalShown FREQCAL_ReadShown(const T_FREQ_CALIBRATOR* cal);

// Stores a status text under its identity; the same identity again changes nothing.
void FREQCAL_SetStatus(T_FREQ_CALIBRATOR* cal, int id, int status, const char* text);

// The system-minus-GPS time of the sample-rate calibrator's pulse detector (s), and how old its
// reference pulse is (s, GPS time; very large when there is none).
double SRCAL_GetSystemMinusReferenceTime();
double SRCAL_GetReferenceAge();

// --- Reference measurement (the paths of algorithms 0..2) ---

void FREQCAL_PhaseMeter(T_FREQ_CALIBRATOR* cal, double i, double q);
void FREQCAL_GoertzelBlock(void* cal, const T_ComplexFloat* outputs, int32_t count);
void FREQCAL_MskSample(T_FREQ_CALIBRATOR* cal, double i, double q);
void FREQCAL_MskBlock(T_FREQ_CALIBRATOR* cal, const T_ComplexFloat* points, int length);
// Frequency offset (Hz) and level (dB) of spectrum point k; false for a bad point.
bool FREQCAL_GetBinFrequencyAndLevel(const T_FREQ_CALIBRATOR* cal, int k, double* offset, double* level);
int FREQCAL_FindSidebands(T_FREQ_CALIBRATOR* cal, int count);

// Scope accessors (0 or a neutral value for a null calibrator).
int FREQCAL_GetBlockLength(const T_FREQ_CALIBRATOR* cal);
int FREQCAL_GetNumPoints(const T_FREQ_CALIBRATOR* cal);
double FREQCAL_PointToX(const T_FREQ_CALIBRATOR* cal, int i, int* unit);
// True when FREQCAL_PointToX never falls as the point index grows.
bool FREQCAL_PointsAscending(const T_FREQ_CALIBRATOR* cal);
void FREQCAL_GetXRange(const T_FREQ_CALIBRATOR* cal, double* x0, double* x1, int* unit);
void FREQCAL_GetYRange(const T_FREQ_CALIBRATOR* cal, double* y0, double* y1, int* unit);
double FREQCAL_GetPointValue(const T_FREQ_CALIBRATOR* cal, const T_ComplexFloat* spectrum, int i);

// A spectrum's levels read in bulk. A point's level is the floor (-200 dB) when its squared
// magnitude is at most `FloorMagnitude2`, else it grows with the squared magnitude: the
// extreme levels of a run of points come from its extreme magnitudes, one logarithm each.
inline constexpr double FREQCAL_FLOOR_LEVEL = -200.0;
struct T_FreqCalLevels {
    const T_ComplexFloat* Points = nullptr;
    int Count = 0;                  // points from here on read the floor
    double HalfLength = 0.0;        // the magnitude of 0 dB
    double Scale = 20.0;            // dB per decade of magnitude
    double FloorMagnitude2 = 0.0;
};
// False for the GPS algorithms, whose points are no spectrum.
bool FREQCAL_GetLevels(const T_FREQ_CALIBRATOR* cal, const T_ComplexFloat* spectrum, T_FreqCalLevels* levels);
// The squared magnitude of point i (0, a floor value, for a point past the count).
inline double FREQCAL_Magnitude2At(const T_FreqCalLevels& levels, int i)
{
    if (i < 0 || i >= levels.Count) return 0.0;
    const T_ComplexFloat& c = levels.Points[i];
    return static_cast<double>(c.re) * c.re + static_cast<double>(c.im) * c.im;
}
// The level (dB) of a squared magnitude, as FREQCAL_GetPointValue gives it.
double FREQCAL_LevelOfMagnitude2(const T_FreqCalLevels& levels, double magnitude2);
double FREQCAL_FrequencyToPoint(const T_FREQ_CALIBRATOR* cal, double offset);
