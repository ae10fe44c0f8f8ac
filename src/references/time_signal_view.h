// What the time-signal decoder window shows, without widgets: the display step that compares
// the decoded time with the PC clock and the program's own clock, sets the PC clock on
// request, and drives the level bar; starting and stopping the decoder with the window.
#pragma once

#include <cstdint>
#include <string>

// Set-clock requests.
inline constexpr int DCF77WIN_SET_NONE = 0;
inline constexpr int DCF77WIN_SET_REQUESTED = 1;
inline constexpr int DCF77WIN_SET_DONE = 2;
inline constexpr int DCF77WIN_SET_FAILED = 3;

// Colours as 0xRRGGBB; DCF77WIN_BUTTON_FACE stands for the style's own button colour.
inline constexpr uint32_t DCF77WIN_RED = 0xFF0000;
inline constexpr uint32_t DCF77WIN_LIME = 0x00FF00;
inline constexpr uint32_t DCF77WIN_FAILED = 0xFFBFBF;
inline constexpr uint32_t DCF77WIN_BUTTON_FACE = 0xFFFFFFFFu;

struct T_TimeSignalWindow {
    int32_t SetClockRequest = DCF77WIN_SET_NONE;
    double SmoothedPcDifference = 0.0;        // PC clock minus decoded time, s
    double SmoothedInternalDifference = 0.0;  // program clock minus decoded time, s
    double LastRawDifference = 0.0;
    // What the last step showed.
    int32_t LastSignalType = -1, LastCalibrationState = -1, LastCalibrationUpdate = -1, LastDateUpdate = -1;
    int32_t LastRequest = -1, LastConfidence = -1;
    double LastDisplayTime = 0.0;
    int32_t FlashCountdown = 0;
};

struct T_TimeSignalView {
    std::string Caption = "Time Signal Decoder";
    std::string CalibrationButton = "Start", CalibrationRunSince, CalibrationTimeNow, TimerFrequency;
    std::string PcTime, ProgramTime, Time, PcError, Date, PhaseAccuracy, SignalAmplitude;
    std::string SetClockCaption = "Set Clock";
    uint32_t SetClockColour = DCF77WIN_BUTTON_FACE;
    int LevelWidth = 0;
    uint32_t LevelColour = DCF77WIN_LIME;
};

// The clocks one step compares.
struct T_TimeSignalClocks {
    double System;   // the PC's system clock
    double Program;  // the program's clock (TIM_GetCurrentUnixTime)
    bool Decoded;
    double DecodedTime;
};

// The window opens: the decoder starts over and runs; the carrier frequency as the edit shows it.
std::string DCF77WIN_Open(T_TimeSignalWindow* window);
// The window closes: the decoder stops.
void DCF77WIN_Close();

// Folds a difference of two times of day into -43200..43200 s.
double DCF77WIN_FoldDay(double seconds);

// One display step with the given clocks; windowWidth sizes the level bar.
void DCF77WIN_Step(T_TimeSignalWindow* window, T_TimeSignalView* view, const T_TimeSignalClocks& clocks,
                   int windowWidth);
// The same with the present clocks and decoded time.
void DCF77WIN_Tick(T_TimeSignalWindow* window, T_TimeSignalView* view, int windowWidth);

// "Set Clock": 0 becomes a request, any other state none.
void DCF77WIN_ToggleSetClock(T_TimeSignalWindow* window);
// The calibration's start/stop button: 0 or 4 starts, 2 stops, anything else back to 0.
void DCF77WIN_ToggleCalibration();
// "Apply" of the carrier frequency: the text as a number, the old value when it is none.
void DCF77WIN_ApplyCarrier(const std::string& text);
