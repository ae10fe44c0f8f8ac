// The conditional actions: a table of 200 lines, each a condition and a reaction of the
// interpreter. One pass evaluates the used conditions in order and runs the reaction of every
// true line; breakpoints, pause and single steps halt and resume the table. The table's text
// form is one "if( condition ) then reaction" line per used line. The settings live in
// UConfig.ConditionalActions; the run state below is shared with the periodic action window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/action_settings.h"
#include "script/interpreter_types.h"

constexpr int CA_NUM_LINES = CFG_NUM_CONDITIONAL_ACTIONS;

// Line flag bits.
constexpr int32_t CA_FLAG_TRUE = 0x01;             // the condition was true in the last pass
constexpr int32_t CA_FLAG_CONDITION_ERROR = 0x10;  // the condition failed
constexpr int32_t CA_FLAG_REACTION_ERROR = 0x20;   // the reaction failed

// What the window's result field shows (CondTestResultState).
constexpr int32_t CA_RESULT_NOTHING = 0;
constexpr int32_t CA_RESULT_READY = 1;       // a hovered or watched value may be shown
constexpr int32_t CA_RESULT_TEST = 3;
constexpr int32_t CA_RESULT_BREAKPOINT = 4;  // a pause or breakpoint note
constexpr int32_t CA_RESULT_ERROR = 6;

// Colours of the result field, Windows colour values (0x00BBGGRR).
constexpr uint32_t CA_COLOUR_ERROR = 0x00BFBFFF;   // light red
constexpr uint32_t CA_COLOUR_NOTE = 0x0000FFFF;    // yellow

extern int32_t ConditionLineFlags[CA_NUM_LINES];
extern int32_t ConditionFlagsChanged;
extern int32_t ConditionBreakpoints[CA_NUM_LINES];
extern int32_t ConditionalActionsPaused;
extern int32_t ConditionSingleStep;
extern int32_t ConditionHaltLine;      // -1 = none
extern int32_t ConditionLastStepLine;
extern int32_t ConditionStoppedAt;     // line where the last pass waited in a dialog, -1 none
extern int32_t CondTestResultState;
extern std::string ConditionWatchText;  // the watched word, re-evaluated after every pass

// What a pass shows in the periodic action window; the window installs these while it exists
// and is visible. Null: not visible.
struct T_CondActionView {
    // Shows a text in the result field on the colour.
    void (*ShowResult)(const char* text, uint32_t colour);
    // Shows a watched value ("name = value (type)").
    void (*ShowValue)(const char* name, const T_CLI_Value* value);
    // ca.start switched the calling options on: the window's copy and check boxes follow.
    void (*ShowCallingOptions)(int32_t active);
};
extern T_CondActionView CA_View;

// One pass over the table (main thread; it does not test the calling options itself).
void RunConditionalActions();

// Evaluates condition i (0..199) in the context of caller kind 3; sets or clears the error
// bit in *flags. True when its value is not 0.
bool EvaluateConditionLine(int line, const char* condition, int32_t* flags);

// Back to the state at start: no flags, no breakpoints, not paused, no halt line, no event
// seen.
void CA_ResetRunState();

// The identifier (letters, digits, '_') around character `index` of a grid cell's text, from its
// first character and at most 40 characters long; empty when none stands there.
std::string CA_IdentifierAt(const std::string& text, int index);
// A hovered word evaluated as a preview (no side effects): true with its shown text
// ("name = 12 (integer)") when it has a value.
bool CA_PreviewWord(const std::string& word, std::string* shown);

// The text a watched value is shown with: "name = 12 (integer)", ...
std::string CA_FormatVariableValue(const char* name, const T_CLI_Value& value);

// The text form of the table: a heading, an empty line and one "if( %s ) then %s" line per
// used line, every line ending in CR LF.
std::string CA_ExportText(const T_ConditionalActionConfig& table);

// Fills the table's conditions and reactions from text lines (CR, LF or CR LF; a UTF-8
// byte-order mark skipped); lines not beginning with "if(" are ignored; lines of the table
// after the last one read are emptied. Returns the number of table lines filled.
int CA_ImportText(const std::string& text, T_ConditionalActionConfig* table);

// CA_ImportText of a text file, read as the program reads its text files. -1 when the file
// cannot be read (the table is then unchanged).
int CA_ImportFile(const char* path, T_ConditionalActionConfig* table);

// After a table was loaded: clears every line's flags and raises "initialising".
void CA_TableLoaded();

// The interpreter object "ca" (ca.start, ca.stop, ca.init), in commands only.
int CLI_HandleCa(T_CLI_Context* context, T_CLI_Value* result);
int CA_RegisterScriptHandler();
