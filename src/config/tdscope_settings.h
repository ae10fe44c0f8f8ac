// The settings of the time-domain scope window (oscilloscope, XY and vector scope, phase
// meters) with its two channels, their defaults and their sections of the user file:
// [TDScope] (with the window's placement), [TDScope_Chn0] and [TDScope_Chn1].
// Colours are Windows colour values (0x00BBGGRR, red in the low byte).
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int CFG_NUM_TDSCOPE_CHANNELS = 2;

// Mode codes.
constexpr int32_t CFG_TDS_MODE_YT = 0;      // Y(t) oscilloscope
constexpr int32_t CFG_TDS_MODE_XY = 1;      // Lissajous
constexpr int32_t CFG_TDS_MODE_VECTOR = 2;  // vector scope
constexpr int32_t CFG_TDS_MODE_PHASE = 3;   // phase and amplitude graph

// SlowFadeImage codes.
constexpr int32_t CFG_TDS_FADE_NONE = 0;
constexpr int32_t CFG_TDS_FADE_SHORT = 1;
constexpr int32_t CFG_TDS_FADE_MEDIUM = 2;
constexpr int32_t CFG_TDS_FADE_LONG = 3;
constexpr int32_t CFG_TDS_FADE_ETERNAL = 4;

// TriggerMode codes.
constexpr int32_t CFG_TDS_TRIGGER_OFF = 0;  // untriggered roll
constexpr int32_t CFG_TDS_TRIGGER_AUTO = 1;
constexpr int32_t CFG_TDS_TRIGGER_NORMAL = 2;
constexpr int32_t CFG_TDS_TRIGGER_SINGLE = 3;

// TriggerSlope codes.
constexpr int32_t CFG_TDS_SLOPE_RISING = 0;
constexpr int32_t CFG_TDS_SLOPE_FALLING = 1;

// TriggerSource codes.
constexpr int32_t CFG_TDS_SOURCE_SYNC_GENERATOR = 0;  // internal sync interval generator
constexpr int32_t CFG_TDS_SOURCE_CHANNEL_1 = 1;
constexpr int32_t CFG_TDS_SOURCE_CHANNEL_2 = 2;
constexpr int32_t CFG_TDS_SOURCE_EXTERNAL = 3;

// TriggerCoupling codes.
constexpr int32_t CFG_TDS_COUPLING_DC = 0;
constexpr int32_t CFG_TDS_COUPLING_AC = 1;

// ShowWhat bits: what each display point shows.
constexpr int32_t CFG_TDS_SHOW_MINIMUM = 0x1;
constexpr int32_t CFG_TDS_SHOW_MAXIMUM = 0x2;
constexpr int32_t CFG_TDS_SHOW_AVERAGE = 0x4;

// DisplayStyle codes of minimum, maximum and average.
constexpr int32_t CFG_TDS_STYLE_OFF = 0;
constexpr int32_t CFG_TDS_STYLE_DOTS = 1;
constexpr int32_t CFG_TDS_STYLE_MIXED = 2;
constexpr int32_t CFG_TDS_STYLE_LINES = 3;
constexpr int32_t CFG_TDS_STYLE_HATCHED = 4;  // minimum and maximum hatched

// Fixed colours the scope falls back to when their keys are missing.
constexpr int32_t CFG_TDS_BACKGROUND_COLOR = 0;
constexpr int32_t CFG_TDS_SCALE_COLOR = 13619151;  // light grey, also labels and grid
constexpr int32_t CFG_TDS_PEN_COLORS[CFG_NUM_TDSCOPE_CHANNELS] = {255, 16744319};
constexpr int32_t CFG_TDS_PHASE_PEN_COLORS[CFG_NUM_TDSCOPE_CHANNELS] = {65280, 16711935};

// One channel of the scope.
struct T_TDScopeChannelConfig {
    int32_t ShowWhat;      // CFG_TDS_SHOW_... bits
    int32_t DisplayStyle;  // CFG_TDS_STYLE_...
    int32_t PenColor;      // amplitude pen
    int32_t PhzColor;      // phase pen
    int32_t ConnectTo;     // signal source, a circuit node
    double RefFrequency;   // Hz, the channel's local oscillator (phase meter)
    double AmplMin;        // percent of full scale, or dB on the logarithmic scale
    double AmplMax;
    int32_t LogScale;         // 1 = logarithmic amplitude scale
    double ZeroDecibelValue;  // the value that is 0 dB on the logarithmic scale
    int32_t UseFOCalib;       // 1 = the output-frequency calibration corrects the oscillator
};

// The scope. Its window placement is a T_WindowPosition of its own in UConfig.
struct T_TDScopeConfig {
    int32_t Active;        // 1 = the scope runs
    int32_t NrOfChannels;  // 1 or 2
    int32_t Mode;          // CFG_TDS_MODE_...
    int32_t DebugMode;
    int32_t AutoRanging;
    int32_t Decimation;        // 1, 2, 3, 4, 6, 8, 12, ... (products of 2 and 3)
    int32_t Averages;          // sweeps averaged in triggered modes; 0 or 1 = none
    int32_t UseMovingAverage;  // 1 = moving instead of block average
    int32_t PeakDetect;
    int32_t Persistance;       // values that stay visible in the XY and vector modes
    int32_t SlowFadeImage;     // CFG_TDS_FADE_...
    double HorzScalePercent;   // 100 = one pixel per sample
    int32_t DispBufSamples;    // 0 = the screen width
    int32_t DispZoomedStart;   // first sample of the zoomed display
    int32_t TriggerMode;       // CFG_TDS_TRIGGER_...
    int32_t TriggerSlope;      // CFG_TDS_SLOPE_...
    int32_t TriggerSource;     // CFG_TDS_SOURCE_...
    int32_t TriggerCoupling;   // CFG_TDS_COUPLING_...
    int32_t PretriggerPercent;
    double TriggerLevel;       // percent of full scale
    double TriggerSyncTime;    // seconds, period of the internal sync interval generator
    double DispPhaseRange;     // degrees at which the phase meters wrap
    T_TDScopeChannelConfig Channel[CFG_NUM_TDSCOPE_CHANNELS];  // channel 1 and channel 2
    int32_t BkgndColor;
    int32_t ScaleColor;
    int32_t LabelColor;
    int32_t GridColor;
    int32_t GridVisible;
    int32_t SameLoForPhaseMeters;  // 1 = both phase meters use channel 1's oscillator
};

// Gives the scope its built-in defaults.
void CFG_SetTDScopeDefaults(T_TDScopeConfig* scope);

// The rows of [TDScope], [TDScope_Chn0] and [TDScope_Chn1] of UConfig. Unlike the
// placements of the other windows, the scope's placement travels with these sections.
T_CFG_SectionList CFG_TDScopeSections();
