// The time-signal decoder for the amplitude-keyed long-wave transmitters DCF77, HBG and MSF:
// a resonator on the carrier, a debounced carrier-low/high decision per millisecond, second
// marks held by a flywheel, the minute mark, and the minute's bits checked (parity, ranges,
// BCD digits) into a date and time. Runs on the sound thread; the main thread reads the
// decoded time, the character stream ('0', '1', 'm') and asks for resets.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/seq_lock.h"

inline constexpr int DCF77_SIGNAL_UNKNOWN = 0;
inline constexpr int DCF77_SIGNAL_DCF77 = 1;
inline constexpr int DCF77_SIGNAL_HBG = 2;
inline constexpr int DCF77_SIGNAL_MSF = 3;

// Decode states.
inline constexpr int DCF77_DECODE_NONE = 0;
inline constexpr int DCF77_DECODE_PLAUSIBLE = 2;
inline constexpr int DCF77_DECODE_OLD_YEAR = 3;  // a year before 2004

inline constexpr int DCF77_FIFO_SIZE = 10;

struct T_DCF77_Time {
    int32_t updateCount;
    int32_t decodeState;
    int32_t timeZoneHours;  // hours ahead of UTC (CET 1, CEST 2; MSF: BST 1)
    int32_t hour, minute, second, day, weekday, month, year;
    double pcTimeOfSecond;  // Unix time of the start of the current second, by the chunks' clock
};

// Time-signal calibration: the decoded time and a sample count at the first and the latest
// tracked second mark while it runs.
inline constexpr int DCF77_CAL_OFF = 0;
inline constexpr int DCF77_CAL_START = 1;
inline constexpr int DCF77_CAL_RUNNING = 2;
inline constexpr int DCF77_CAL_STOP = 3;
inline constexpr int DCF77_CAL_STOPPED = 4;

struct T_DCF77_Calibration {
    double startTime, latestTime;    // decoded Unix times
    double startCount, latestCount;  // samples since the decoder began
};

struct T_DCF77_Decoder {
    // Resonator.
    double a0, a1, a2, b1, b2;
    double x1, x2, y1, y2;
    // One-second RMS ring.
    double secondRms[10];
    int32_t secondIndex;
    double secondSum;
    double secondPower;
    int32_t secondSamples;
    // Block RMS ring.
    double blockRms[100];
    int32_t blockIndex;
    double blockSum;
    double blockPower;
    int32_t blockSamples;
    double blockRate;
    // Pulse decisions.
    int32_t blocksSinceHigh;
    int32_t rawState;
    int32_t integrator;
    std::atomic<int32_t> edgeFlag;
    int32_t debounced;
    int32_t previousDebounced;
    int32_t runLength;
    // Second and minute tracking.
    int32_t blockCounter;
    int32_t edgeBlock;
    int32_t secondReference;
    int32_t minuteStart;
    int32_t secondInMinute;  // index where the next bit goes
    int32_t confidence;
    int32_t lastSecondOfMinute;
    double samplesSeen;      // the count that calibration stamps use
};

extern T_DCF77_Decoder DCF77_Decoder;

// The decoded minute (sound thread's working copies; the main thread reads DCF77_ReadTime).
extern int32_t DCF77_SignalType;
extern int32_t DCF77_MinuteBits[60];
extern int32_t DCF77_MinuteBBits[60];  // MSF's B bits, read in seconds 53..58

// One chunk (sound thread). The carrier frequency is [DCF77] F_center.
void DCF77_ProcessSamples(const float* samples, const T_ChunkInfo* chunkInfo);

// Asks the sound thread to start the synchronisation over with its next block (the last
// decoded time, the signal type and the calibration stay).
void DCF77_ResetDecoder(T_DCF77_Decoder* decoder);

// The decoded time of the present moment; false while nothing usable is decoded.
bool DCF77_GetDecodedTime(double* unixTime);
T_DCF77_Time DCF77_ReadTime();

// The character stream: the next character, 0 when none.
char DCF77_ReadDecodedChar();

// Peak amplitudes of the carrier: 10-second and 100-block means.
double DCF77_GetLongTermAmplitude();
double DCF77_GetShortTermAmplitude();

// Calibration, started and stopped by the decoder window.
void DCF77_SetCalibrationState(int state);
int DCF77_GetCalibrationState();
T_DCF77_Calibration DCF77_ReadCalibration();

// The telegram translator (main thread): IEC 60870-5 FT1.2 long frames into a text line.
void DCF77_TranslateTelegramByte(int value, int unused1, int unused2);
int DCF77_ReadTranslatedChar();
