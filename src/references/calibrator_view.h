// What the calibrator window ("Sampling Rate and Frequency Correction") shows and edits, without
// widgets: both calibrators' settings as control texts and back, the reference presets, the
// algorithm-dependent labels and the readouts from the calibrators' published figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "references/freq_calibrator.h"

// Colours as 0xRRGGBB.
inline constexpr uint32_t CALWIN_WHITE = 0xFFFFFF;
inline constexpr uint32_t CALWIN_SILVER = 0xC0C0C0;
inline constexpr uint32_t CALWIN_LIGHT_RED = 0xFFBFBF;

inline constexpr const char* CALWIN_SR_TOO_LOW = "Audio SR too low !";
inline constexpr const char* CALWIN_CANNOT_SET_SR = "cannot set SR";
inline constexpr const char* CALWIN_SR_REJECTED = "new SR rejected";
inline constexpr const char* CALWIN_GPS_PULSE_RATE = "1.0 Hz [GPS pulse rate]";

extern const char* const CALWIN_AlgorithmItems[5];
extern const char* const CALWIN_ResampleItems[3];
extern const char* const CALWIN_ReferencePresetItems[20];

// The first tab's controls as texts, checks and indices.
struct T_SrCalSettingsView {
    bool Enabled = false, MeasureOnly = false, ComplexInput = false;
    int SourceNode = 0;  // the tap point (ConnectTo's low byte)
    int Algorithm = 0;
    std::string RefFrequency, Periodicity, PulseWidth, MinRefAmpl, UpdateCycle, Bandwidth, MaxOffset, Averages;
    bool PeriodicityLightRed = false;
    int ScopeOpt = -1;  // -1: none
    int ResampleMode = 0;
    bool GpsPhaseLock = false, PulseOutput = false, NmeaLate = false, SubtractPulse = false, AlternativeAlgo = false;
};

// The second tab's.
struct T_FoCalSettingsView {
    bool Enabled = false, ComplexInput = false;
    int SourceNode = 0;
    std::string MinRefAmpl, RefFrequency, Bandwidth, MaxOffset, Averages;
};

// The settings into the controls.
T_SrCalSettingsView CALWIN_ShowSrSettings();
T_FoCalSettingsView CALWIN_ShowFoSettings();
// The controls into the settings. The first returns true when Enabled, MeasureOnly or the
// resampling mode changed (the audio settings are then to be updated).
bool CALWIN_ApplySrSettings(const T_SrCalSettingsView& v);
void CALWIN_ApplyFoSettings(const T_FoCalSettingsView& v);

// The reference frequency's text for the algorithm.
std::string CALWIN_FormatReference(int algorithm, double hz);
// A typed reference evaluated (a bracketed comment after the number is allowed); the rounded
// "Alpha" frequencies become their exact values.
double CALWIN_ParseReference(const std::string& text, double current);

// What typing or picking a reference into the combo changes.
struct T_RefPreset {
    bool SampleRateTooLow = false;  // the reference lies above half the sound card's rate
    bool Matched = false;           // a preset row applies (the fields below)
    int Algorithm = 0;
    std::string Periodicity, UpdateCycle, Bandwidth;
    std::optional<std::string> MaxOffset;
};
T_RefPreset CALWIN_ReferencePreset(const std::string& comboText, double currentReference, int soundcardRate);

// Algorithm-dependent labels.
const char* CALWIN_PeriodicityLabel(int algorithm);
bool CALWIN_PulseWidthSilver(int algorithm);
// For the GPS algorithms a reference outside 0.1..100 Hz becomes the pulse rate: the combo's new
// text, or empty when it stays.
std::string CALWIN_GpsReferenceFix(int algorithm, const std::string& comboText, double currentReference);
// The scope option list's item i for the algorithm.
std::string CALWIN_ScopeOptionItem(int algorithm, int i);

// The first tab's readouts after a new update of the sample-rate calibrator.
struct T_SrCalReadout {
    std::string LockedRate, DecimationScheme, SignalLevels, RefLockPhase, TimeInfo;
    bool TimeInfoRed = false;
    std::optional<std::string> HistoryEntry;  // a new measurement for the history
};
// algorithm: the configured one; lastMeasurement: the measurement count shown last (updated);
// systemMinusGps: the pulse detector's time difference (s).
T_SrCalReadout CALWIN_SrReadout(const T_FreqCalShown& s, int algorithm, int32_t* lastMeasurement,
                                double systemMinusGps);

// The second tab's readouts.
struct T_FoCalReadout {
    std::string MeasuredFreq, Phase, Levels, AverageOffset;
};
T_FoCalReadout CALWIN_FoReadout(const T_FreqCalShown& s);

// "S=.. dB  S/(S+N)=../.. = .. dB" of a calibrator's levels.
std::string CALWIN_SignalLevels(const T_FreqCalShown& s);

// A text area's content before a line is added: above 12000 characters only its last 10000 stay.
std::string CALWIN_CutText(const std::string& text);

// A number in fixed notation with at least minDecimals and at most maxDecimals decimals.
std::string CALWIN_Fixed(double value, int minDecimals, int maxDecimals);
