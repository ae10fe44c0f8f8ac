// The settings of the automation: periodic actions within a daily time window, the schedule
// of actions at fixed times of day, the conditional actions, and the screen capture with its
// information overlays and macros; their defaults and their sections of the user file,
// [CAPTURE], [SCHEDULE], [SCHEDULE0] .. [SCHEDULE49] and [CONDITIONAL_ACTIONS].
// Every action text is a line of the program's own interpreter, never a command for a shell.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int CFG_NUM_PERIODIC_ACTION_LINES = 20;
constexpr int CFG_NUM_SCHEDULE_ENTRIES = 50;
constexpr int CFG_NUM_CONDITIONAL_ACTIONS = 200;
constexpr int CFG_NUM_CAPTURE_INFO_LINES = 10;
constexpr int CFG_NUM_CAPTURE_MACROS = 40;
// Length of a command line with its terminator (at most 2047 characters).
constexpr int CFG_ACTION_COMMAND_SIZE = 2048;

// Time of an empty schedule row.
constexpr int32_t CFG_SCHEDULE_EMPTY = -1;
// Shortest evaluation interval of the conditional actions, ms.
constexpr int32_t CFG_MIN_CONDITION_INTERVAL_MS = 50;

// Screen-capture Options bits.
constexpr int32_t CFG_CAPTURE_COLOR_LEGEND = 0x02;
constexpr int32_t CFG_CAPTURE_DF_CIRCLE = 0x04;  // the direction finder's circle

// InfoOvl codes.
constexpr int32_t CFG_CAPTURE_INFO_OFF = 0;
constexpr int32_t CFG_CAPTURE_INFO_BOX = 1;      // in a solid box
constexpr int32_t CFG_CAPTURE_INFO_OVERLAY = 2;  // as a small overlay

// InfoPos codes.
constexpr int32_t CFG_CAPTURE_LEFT_TOP = 0;
constexpr int32_t CFG_CAPTURE_LEFT_BOTTOM = 1;
constexpr int32_t CFG_CAPTURE_RIGHT_TOP = 2;
constexpr int32_t CFG_CAPTURE_RIGHT_BOTTOM = 3;

// InfoStk codes.
constexpr int32_t CFG_CAPTURE_STACK_HORIZONTAL = 0;
constexpr int32_t CFG_CAPTURE_STACK_VERTICAL = 1;

// UseJpegFormat codes: the image type of captures.
constexpr int32_t CFG_IMAGE_BMP = 0;
constexpr int32_t CFG_IMAGE_JPG = 1;
constexpr int32_t CFG_IMAGE_PNG = 2;

// The file extension of an image type code: "bmp", "jpg" or "png"; "___" for other codes.
const char* CFG_ImageTypeExtension(int32_t imageType);

// One row of the schedule.
struct T_ScheduleEntry {
    int32_t Time;  // seconds after midnight, CFG_SCHEDULE_EMPTY = row not in use
    char ActionCmd[CFG_ACTION_COMMAND_SIZE];
};

// Periodic and scheduled actions. Times of day are seconds after midnight.
struct T_PeriodicActionConfig {
    double Time_From;     // start of the daily window of the periodic actions
    double Time_To;       // its end
    double TimeInterval;  // seconds between periodic actions
    int32_t TimerActive;  // 1 = periodic actions on
    char PeriodicAction[CFG_NUM_PERIODIC_ACTION_LINES][CFG_ACTION_COMMAND_SIZE];
    int32_t ScheduleActive;  // 1 = scheduled actions on
    int32_t NumEvents;       // schedule rows in use, at most CFG_NUM_SCHEDULE_ENTRIES
    T_ScheduleEntry Schedule[CFG_NUM_SCHEDULE_ENTRIES];
};

// Active bits of the conditional actions: when the table is walked. 0 switches them off.
constexpr int32_t CFG_COND_ACTIONS_PERIODIC = 0x1;      // every EvalIntv ms, from the main timer
constexpr int32_t CFG_COND_ACTIONS_PER_SPECTRUM = 0x2;  // after each main-analyser spectrum

// Conditional actions: a line's commands run when its condition is true.
struct T_ConditionalActionConfig {
    int32_t Active;    // CFG_COND_ACTIONS_... bits
    int32_t EvalIntv;  // evaluation interval in ms, at least CFG_MIN_CONDITION_INTERVAL_MS
    char IF[CFG_NUM_CONDITIONAL_ACTIONS][256];  // condition expressions, at most 255 characters
    char THEN[CFG_NUM_CONDITIONAL_ACTIONS][CFG_ACTION_COMMAND_SIZE];
    char WatchExpression[256];  // expressions shown for checking, separated by commas
};

// Screen capture.
struct T_ScreenCaptureConfig {
    int32_t Options;  // CFG_CAPTURE_COLOR_LEGEND, CFG_CAPTURE_DF_CIRCLE
    int32_t InfoOvl;  // CFG_CAPTURE_INFO_...
    int32_t InfoPos;  // CFG_CAPTURE_LEFT_TOP ...
    int32_t InfoStk;  // CFG_CAPTURE_STACK_...
    char InfoDef[CFG_NUM_CAPTURE_INFO_LINES][256];  // interpreter expressions of the info text
    int32_t SequenceNr;                             // index of the next capture file
    char SequenceName[256];  // path and name of the capture files, without index and extension
    int32_t UseJpegFormat;   // CFG_IMAGE_...
    int32_t JpegQuality;     // percent
    char Macro[CFG_NUM_CAPTURE_MACROS][256];  // command lines run after every capture
};

// Give the three groups their built-in defaults. The capture files go to the "screenshots"
// folder of the data-files directory.
void CFG_SetPeriodicActionDefaults(T_PeriodicActionConfig* actions);
void CFG_SetConditionalActionDefaults(T_ConditionalActionConfig* conditions);
void CFG_SetScreenCaptureDefaults(T_ScreenCaptureConfig* capture);

// The rows of [CAPTURE], [SCHEDULE], the schedule rows in use ([SCHEDULE0] ..) and
// [CONDITIONAL_ACTIONS] of UConfig. Saving limits NumEvents to the number of rows first.
T_CFG_SectionList CFG_ActionSections();
