// The GPS pulse and NMEA-in-audio detector: finds a receiver's one-pulse-per-second marks in
// the audio, locates each to a fraction of a sample, measures the sound card's true rate and
// drift from their distance, reads the receiver's NMEA text sent between the pulses on the
// same channel, and stamps every chunk with GPS time and the measured rate. Each frequency
// calibrator embeds one and runs it on the sound thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "dsp/chunk_info.h"
#include "dsp/seq_lock.h"
#include "references/gps_fix.h"

inline constexpr uint32_t PULSEDET_MAGIC = 0x70710678;
inline constexpr int PULSEDET_WINDOW = 516;       // raw samples around the sync index
inline constexpr int PULSEDET_HALF_WINDOW = 258;
inline constexpr int PULSEDET_STUFFED = 2064;     // four points per raw sample
inline constexpr int PULSEDET_KERNEL = 2001;
inline constexpr int PULSEDET_POINTS = 64;        // interpolated points, four per sample
inline constexpr int PULSEDET_HISTORY = 60;
inline constexpr int PULSEDET_MESSAGES = 256;
inline constexpr int PULSEDET_MESSAGE_SIZE = 88;
inline constexpr int PULSEDET_INFO_SIZE = 84;
inline constexpr int PULSEDET_MESSAGE_SITES = 4000;
inline constexpr int PULSEDET_MAX_NMEA_CHARS = 1024;

// Test commands.
inline constexpr int PULSEDET_CMD_NONE = 1;
inline constexpr int PULSEDET_CMD_DROP_SAMPLE = 2;
inline constexpr int PULSEDET_CMD_DISCARD_PULSE = 3;
inline constexpr int PULSEDET_CMD_DUMP_STATE = 4;

// The plain fields, cleared as one block at set-up.
struct T_PulseDetectorFields {
    // Configuration.
    double SamplePeriod;         // T
    double PulsePeriod;          // P
    double ConfiguredPulseWidth;  // s, 0 = detect
    double NmeaBitPeriod;        // 0 = no NMEA
    double PpmLimit;
    int32_t NmeaLate;
    int32_t AlternativeAlgorithm;
    int32_t Averages;
    T_GPS_FIX* Fix;
    int32_t ScopeChannel;
    int32_t ScopeHold;

    // Sample history.
    float* SampleBuffer;  // "GPSdec"
    float* SerialBuffer;  // "GPSrxd"
    float* PlotBuffer;    // "GPSplt"
    int32_t L;            // buffer length, trunc(1.1 / T)
    int32_t Fill;
    int32_t LastFill;
    int64_t Element0Sample;
    long double Element0Time;
    int64_t TotalShifted;
    int64_t TotalBeforeChunk;

    // Pulse detection.
    float InputMax, InputMin;
    float LatchedMax, LatchedMin;
    double HighPass, PreviousInput, LowPass;
    double FilteredMax, FilteredMin;
    float UpperThreshold, LowerThreshold;
    int32_t Armed;
    double ThresholdTime;
    int32_t Countdown;
    int32_t NarrowState;
    float NarrowPeak;
    int32_t RisingIndex, FallingIndex, SyncIndex;
    long double RisingTime, FallingTime, SyncTime;
    double PulseWidth;
    int32_t PolarityInverted;

    // Rate and time model.
    double MeasuredRate;
    double AveragedRate;
    double Drift;
    int32_t DriftWarning;
    double RateHistory[PULSEDET_HISTORY];
    int32_t HistoryCount;
    double HistoryMean, HistoryStdDev;
    int32_t RateOff;
    int64_t ReferenceSample;
    long double ReferenceTime;
    long double NmeaTime;
    int64_t NmeaMiddleSample;
    int32_t TimeValid;
    long double RunningTime;
    double SystemMinusGps;
    double GoodSince;
    long double ExpectedChunkTime;
    int32_t BadTimestampCount;
    double ChunkTime;
    int32_t ChunkLength;
    int32_t LastOk;

    // Reporting.
    int32_t PulseCount, ErrorCount, EvaluationCount;
    char StatusText[256];
    int32_t StatusCode;
    int32_t StatusId;
    int32_t StatusChangeCount;
    char Info[4][PULSEDET_INFO_SIZE];

    // Location and NMEA (the engines behind the evaluation).
    float RawWindow[PULSEDET_WINDOW];
    long double WindowTime;
    float Stuffed[PULSEDET_STUFFED];
    float Kernel[PULSEDET_KERNEL];
    float KernelMin, KernelMax;
    float Interpolated[PULSEDET_POINTS];
    long double InterpolatedTime;
    double PulsePosition;
    double PreviousPosition;
    int64_t LastSyncSample;
    double Cubic[4];
    int32_t SnapshotCount;
    int32_t SnapshotSyncIndex;
    double SnapshotPulseWidth;
    int32_t FirstStartBit;
    int32_t LastCharPosition;
    double SlicerLevel;
    float NmeaAmplitude;
    int32_t NmeaParseErrors;
    int32_t HaveReference;  // a pulse has been accepted: the reference sample and time hold
    int32_t HaveNmeaTime;   // a time has been read from NMEA

};

// What the main thread reads to set the clock: a pair that must belong together.
struct T_PulseDetTimes {
    double SystemMinusGps;  // s
    double ReferenceTime;   // GPS Unix time of the last accepted pulse, 0 = none
};

struct T_PULSE_DETECTOR : T_PulseDetectorFields {
    T_SeqLocked<T_PulseDetTimes> PublishedTimes;
    std::atomic<int32_t> TestCommand{PULSEDET_CMD_NONE};  // set by the window, served per chunk
    std::atomic<uint32_t> Magic{0};
    // Held by PulseDet while it runs and by PULSEDET_Free while it releases the buffers.
    std::mutex BufferLock;
};
static_assert(std::is_trivially_copyable_v<T_PulseDetectorFields>);

void PULSEDET_Init(T_PULSE_DETECTOR* d, double nominalRate, double refFrequency, double pulseWidth,
                   double updateCycle, double ppmLimit, int nmeaBitRate, T_GPS_FIX* fix);
void PULSEDET_Free(T_PULSE_DETECTOR* d);
// One chunk (sound thread): 1 when a pulse of this chunk gave a new measurement.
int PulseDet(T_PULSE_DETECTOR* d, const float* samples, T_ChunkInfo* ci);
T_PulseDetTimes PULSEDET_GetPublishedTimes(const T_PULSE_DETECTOR* d);
double PULSEDET_SamplesToSeconds(const T_PULSE_DETECTOR* d, int64_t samples);
bool PULSEDET_IsNarrowPulse(const T_PULSE_DETECTOR* d);

// The message ring shared by both detectors.
void PULSEDET_Message(double time, const char* format, ...) __attribute__((format(printf, 2, 3)));
const char* PULSEDET_NextMessage();
void PULSEDET_ClearMessages();
void PULSEDET_DumpState(T_PULSE_DETECTOR* d);

// Scope accessors, by the detector's scope channel.
int PULSEDET_ScopeLength(const T_PULSE_DETECTOR* d);
double PULSEDET_ScopeIndexToX(const T_PULSE_DETECTOR* d, int index, int* unit);
int PULSEDET_ScopeXToIndex(const T_PULSE_DETECTOR* d, double x);
void PULSEDET_ScopeXRange(const T_PULSE_DETECTOR* d, double* x0, double* x1, int* unit);
void PULSEDET_ScopeYRange(const T_PULSE_DETECTOR* d, double* y0, double* y1, int* unit);
double PULSEDET_ScopeValue(const T_PULSE_DETECTOR* d, int index);

// The engines of the evaluation (pulse location and NMEA in the audio).
int PULSEDET_Evaluate(T_PULSE_DETECTOR* d);
int PULSEDET_MakeKernel(T_PULSE_DETECTOR* d, double cutoff);
void PULSEDET_Interpolate(T_PULSE_DETECTOR* d);
int PULSEDET_LocateNarrowPulse(T_PULSE_DETECTOR* d, int64_t sampleDistance);
int PULSEDET_LocateEdge(T_PULSE_DETECTOR* d, int64_t sampleDistance);
int PULSEDET_FindZeroCrossing(const float* y, int first, int last, double* position);
void PULSEDET_CubicInit(double* cubic, double y0, double y1, double y2, double y3);
double PULSEDET_CubicValue(const double* cubic, double t);
double PULSEDET_CubicRoot(const double* cubic);
double PULSEDET_CubicPeak(const double* cubic, double* t);
int PULSEDET_DecodeNmea(T_PULSE_DETECTOR* d, const float* x, double pulseTime, int first, int end);
void PULSEDET_Snapshot(T_PULSE_DETECTOR* d);
// Updates the rate model after an accepted pulse.
void PULSEDET_UpdateRate(T_PULSE_DETECTOR* d);
// Fixes the reference sample and time at a pulse c samples after the sync index.
void PULSEDET_SetReference(T_PULSE_DETECTOR* d, double c);
