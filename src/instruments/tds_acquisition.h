// The time-domain scope's acquisition: it configures the two sample rings (5 and 6) that the
// sound thread fills for the scope, reads them on the main thread, turns each sample into plot
// channels (raw value, or amplitude and phase after the ring's oscillator), runs the trigger
// with its pre-trigger history and the averaging per horizontal position, and fills a pair of
// sweep buffers: the display shows the front one while the back one fills.
//
// Main thread only. The rings are written by the sound thread and read here without a lock.
#pragma once

#include <cstdint>

#include "config/tdscope_settings.h"
#include "instruments/plot_sample_array.h"

class CMovingAvrgFilter;

inline constexpr int32_t TDS_MAX_BUFFER_LENGTH = 200000;
inline constexpr int32_t TDS_PLOT_CHANNELS = 4;
inline constexpr int32_t TDS_READ_CHUNK = 4096;  // values per ring and read pass
inline constexpr int32_t TDS_READ_PASSES = 9;
inline constexpr int32_t TDS_FIRST_RING = 5;  // rings 5 and 6 of BigBuffers

// Trigger states.
inline constexpr int32_t TDS_TRIG_COLLECTING = 0;
inline constexpr int32_t TDS_TRIG_ARMED = 1;
inline constexpr int32_t TDS_TRIG_TRIGGERED = 2;

// Display states (what the window's status shows).
inline constexpr int32_t TDS_DISP_STOPPED = 0;
inline constexpr int32_t TDS_DISP_COLLECTING = 1;
inline constexpr int32_t TDS_DISP_SCANNING = 2;
inline constexpr int32_t TDS_DISP_ARMED = 3;
inline constexpr int32_t TDS_DISP_AUTO = 4;
inline constexpr int32_t TDS_DISP_TRIGGERED = 5;

// Circuit components of the scope's inputs (for the node check).
inline constexpr int TDS_COMPONENT_CHANNEL_1 = 52;
inline constexpr int TDS_COMPONENT_CHANNEL_2 = 53;

// What the scope needs of the engine above it; null members give 0 (no rate, no trigger time)
// or, for the node check, "available".
struct T_TdsHooks {
    double (*ChainSampleRate)();                 // the working rate after the input decimator
    double (*NodeSampleRate)(int node);          // nominal
    double (*CalibratedNodeSampleRate)(int node);
    double (*NextTriggerTime)(double afterTime);  // > 0 a stored trigger time after the given one
    int (*CheckSourceNode)(int node, int componentId);  // < 0: the node is not available
};
extern T_TdsHooks TDS_Hooks;

struct T_TdsAcqState {
    CPlotSampleArray Sweep[2];
    int32_t FrontSweep = 0;       // the sweep the display shows; the other one fills
    int32_t WriteIndex = 0;       // next point of the back sweep
    int32_t SweepFill = 0;        // highest point written in this sweep, plus one
    double PretriggerTime[2] = {0.0, 0.0};  // seconds from a sweep's first point to its trigger
    CPlotSampleArray History;     // ring of the most recent samples (the pre-trigger part)
    int32_t HistoryCapacity = 0;
    int32_t HistoryFill = 0;
    int32_t HistoryWriteIndex = 0;
    uint64_t ReadIndex = 0;       // next value to read from the rings
    int32_t TriggerState = TDS_TRIG_COLLECTING;
    int32_t DisplayState = TDS_DISP_STOPPED;
    int32_t BufferLength = 0;     // in use
    int32_t PretriggerSamples = 0;
    int32_t AutoCounter = 0;      // samples spent armed without a trigger
    double PrevTriggerValue = 0.0;
    long double NextTriggerTime = 0.0L;  // Unix seconds
    int32_t TriggerTimePending = 0;
    double PhaseAccu[2] = {0.0, 0.0};    // unwrapped phase per input, degrees
    int32_t AveragerCount = 0;
    CMovingAvrgFilter** Averagers = nullptr;  // one per horizontal position ("TdsAvrg")
    int32_t ForceTrigger = 0;
    int32_t AcqErrors = 0;
    int32_t TriggerEvents = 0;
    // What was last applied to the rings.
    double AppliedRate = 0.0;
    int32_t AppliedDecimation = 0;
    int32_t AppliedNode[2] = {0, 0};
    double AppliedLo[2] = {0.0, 0.0};
    int32_t AppliedComplex = 0;
    int32_t AppliedTriggerMode = -1;
    // Pixel width of the display's plot area; the display keeps it current.
    int32_t PlotWidth = 0;
    // Requests to the window: rebuild the diagram (and redraw from a cleared image), redraw,
    // refresh the controls.
    int32_t RebuildRequest = 0;
    int32_t RedrawRequest = 0;
    int32_t ControlsRequest = 0;
    // The timer tick's memory: Active at the previous tick (-1 before the first) and the
    // settings checksum (-1 forgotten).
    int32_t LastActive = -1;
    int32_t LastCrc = -1;
};
extern T_TdsAcqState TdsAcq;

int32_t TDS_GetInputCount();
int32_t TDS_GetScreenSampleCount();
int32_t TDS_GetBufferLength();
double TDS_GetFitZoomPercent();
int32_t TDS_GetMaxScrollStart();
int32_t TDS_GetTriggerScrollStart();
bool TDS_HasTimeAxis(int32_t mode);
int TDS_SetMode(T_TDScopeConfig* config, int32_t mode);
void TDS_SetTriggerState(int32_t state);

// Configures the rings when a source parameter changed (or always with force); true when a
// ring was reconfigured.
bool TDS_UpdateSources(bool force);
// Repairs source nodes that the circuit does not offer.
void TDS_ValidateSources();

void TDS_ResetBuffers();
void TDS_FreeBuffers();
void TDS_AllocAveragers(int32_t count);
void TDS_FreeAveragers();
void TDS_ClearAverages();

// Reads and processes all new samples; true when a sweep was completed.
bool TDS_Acquire();
void TDS_StorePoint(int32_t inputs, const T_PlotSample* sample, int32_t index);
void TDS_AppendHistory(const T_PlotSample* sample);
void TDS_CopyPretrigger();

// Angle of (i, q) in radians, 0 <= angle < 2 pi.
double TDS_PhaseAngle(double i, double q);
// Follows the phase (degrees) across turns in the accumulator and folds it into a window of
// width range centred on 0 (the accumulator itself for a range not above 0).
double TDS_UnwrapPhase(double phase, double* accumulator, double range);

// The settings checksum the timer compares: the fields from Active through GridVisible (not
// the padding between them) and the nominal rate at channel 1's node, rounded.
int32_t TDS_SettingsChecksum(const T_TDScopeConfig* config, int32_t nodeRate);

// One acquisition tick of the window timer: starts and stops the rings, follows the
// auto-ranging targets, notices changed settings and acquires. The targets are the
// auto-range minimum and maximum per input (may be null without auto ranging).
void TDS_TimerTick(double autoRangeMin[2], double autoRangeMax[2]);
