// The frequency counter / event timer of the processing chain: counts trigger events of one or
// two signals in gate periods of running signal time and turns the last 101..1000 completed
// periods into an event rate. One record of static storage; the sound thread counts, the main
// thread reads the results without a lock (they are statistics over many periods).
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"

inline constexpr uint32_t COUNTER_MAGIC = 0x17320508;
inline constexpr int32_t COUNTER_NUM_GATE_PERIODS = 1024;
inline constexpr int32_t COUNTER_NUM_CHANNELS = 2;

// Modes, as the circuit window offers them. The two timers are stored but do not count.
inline constexpr int32_t COUNTER_MODE_OFF = 0;
inline constexpr int32_t COUNTER_MODE_FREQUENCY = 1;
inline constexpr int32_t COUNTER_MODE_PULSE_DURATION = 2;
inline constexpr int32_t COUNTER_MODE_PULSE_DIFFERENCE = 3;

// Option bit 0 set: falling edges trigger (the settings' falling-slope bit); clear: rising.
inline constexpr int32_t COUNTER_OPT_FALLING_SLOPE = 0x01;

// Results of COUNTER_ProcessSamples.
inline constexpr int COUNTER_RESULT_IDLE = 0;     // not initialised, no sample rate, or off
inline constexpr int COUNTER_RESULT_COUNTED = 1;  // frequency mode counted the chunk
inline constexpr int COUNTER_RESULT_TIMER = 3;    // timer modes: nothing is measured

struct T_CounterGatePeriod {
    double FirstEventTime;  // running time of the period's first event (s)
    double LastEventTime;   // running time of its last event; 0 while it has only one
    int32_t EventCount;
};

struct T_CounterChannel {
    T_CounterGatePeriod Periods[COUNTER_NUM_GATE_PERIODS];
    int32_t CurrentIndex;   // the open period, 0..1023
    int32_t UsedEntries;    // periods completed so far, grows to 1024 and stays there
    double GateAccumulated; // signal time in the open period (s)
    double HoldoffRemaining;  // s
    double RunningTime;     // s of signal since the last clear: all times above count in it
    int32_t TotalEvents;
    int32_t Armed;
};

struct T_CounterTimer {
    int32_t Reserved;
    uint32_t Magic;          // COUNTER_MAGIC once initialised
    int32_t Mode;            // COUNTER_MODE_...
    int32_t Options;         // COUNTER_OPT_...
    double TriggerLevel;     // percent of the chunk's sample value range
    double Hysteresis;       // percent of the range, on each side of the level
    double GateTimeMs;
    double GateTimeSec;
    double HoldoffTime;      // s
    T_CounterChannel Channel[COUNTER_NUM_CHANNELS];
};

// Stores the settings. With the magic missing or forceClear set the record is zeroed and both
// channels cleared first; otherwise counts and times carry on.
void COUNTER_Init(T_CounterTimer* counter, int32_t mode, int32_t options, double triggerLevelPercent,
                  double hysteresisPercent, double gateTimeMs, double holdoffTimeSec, int forceClear);

bool COUNTER_IsValid(const T_CounterTimer* counter);

// Counts one chunk of channel 0 (and of channel 1 when samples1 is given). Returns
// COUNTER_RESULT_IDLE, _COUNTED or _TIMER.
int COUNTER_ProcessSamples(T_CounterTimer* counter, const float* samples0, const float* samples1,
                           const T_ChunkInfo* chunkInfo);

// Event rate of channel 0 or 1 in Hz; 0 until 101 gate periods have completed, for a bad
// channel or an uninitialised counter.
double COUNTER_GetFrequency(const T_CounterTimer* counter, int channel);

// Events since the last clear; -1 for an uninitialised counter or a bad channel.
int32_t COUNTER_GetEventCount(const T_CounterTimer* counter, int channel);

void COUNTER_ClearEntry(T_CounterGatePeriod* entry);
void COUNTER_ClearChannel(T_CounterChannel* channel);

// Limits *value to minimum..maximum.
void COUNTER_Clamp(double* value, double minimum, double maximum);
