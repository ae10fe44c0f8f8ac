// The handler interface: components register the handlers of their script objects under
// the keywords of the interpreter's command and function tables. A keyword whose handler is
// not registered gives the interpreter's "unknown" error (-4 as a command, -2 as a function).
//
// Each registration says whether the handler has side effects (writes files, changes
// settings, starts programs, sets the clock, ends the program, sends to a device or a radio
// line, or opens a window) in command use, in function use, or both. Remote callers (caller
// kind 16) may call no handler in a use marked so (error -28); reading values stays allowed.
// A handler whose function use only sometimes has a side effect calls
// CLI_CheckSideEffectAllowed itself before acting.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// Handler slots: one per designed handler. The comment names the keywords that reach it.
enum T_CLI_HandlerSlot : int {
    CLI_SLOT_ENB,           // "enb" (statement keyword)
    CLI_SLOT_APPLICATION,   // "application"
    CLI_SLOT_BLACKBOX,      // "blackbox", "bb"
    CLI_SLOT_BUTTON,        // "button" (command)
    CLI_SLOT_CAPTURE,       // "cap", "capture"
    CLI_SLOT_CA,            // "ca." (command)
    CLI_SLOT_CONFIG,        // "cfg." (command and function), "config." (function): the settings table
    CLI_SLOT_CIRCUIT,       // "ci", "circuit"
    CLI_SLOT_DIGIMODE,      // "digimode", "di"
    CLI_SLOT_DGPS,          // "dgps"
    CLI_SLOT_EXEC,          // "exec" (command)
    CLI_SLOT_EXPORT,        // "export"
    CLI_SLOT_EDIT,          // "edit"
    CLI_SLOT_FILTER,        // "filter"
    CLI_SLOT_FFT,           // "fft"
    CLI_SLOT_FOPEN,         // "fopen" (command)
    CLI_SLOT_FCLOSE,        // "fclose" (command)
    CLI_SLOT_FREAD,         // "fr", "fread"
    CLI_SLOT_FREADLN,       // "frln", "freadln"
    CLI_SLOT_FWRITE,        // "fw", "fwrite" (command)
    CLI_SLOT_FPRINT,        // "fp", "fprint" (command)
    CLI_SLOT_FILE_EXISTS,   // "FileExists" (function)
    CLI_SLOT_FMARKER,       // "fmarker"
    CLI_SLOT_GENERATOR,     // "generator", "gen"
    CLI_SLOT_PERIODIC,      // "periodic"
    CLI_SLOT_PLOT,          // "plot"
    CLI_SLOT_PTT_PORT,      // "ptt_port"
    CLI_SLOT_RCT,           // "rct"
    CLI_SLOT_REC,           // "rec"
    CLI_SLOT_SDR,           // "sdr"
    CLI_SLOT_SPA,           // "spa"
    CLI_SLOT_SPECTRUM,      // "spectrum", "sp"
    CLI_SLOT_SREF,          // "sref"
    CLI_SLOT_STREAM,        // "stream"
    CLI_SLOT_SVC,           // "svc"
    CLI_SLOT_SYSTEM,        // "system"
    CLI_SLOT_TDS,           // "tds" (command), "tds." (function)
    CLI_SLOT_TRIGGER,       // "trigger"
    CLI_SLOT_WATER,         // "water"
    CLI_SLOT_WAVE,          // "wave"
    CLI_SLOT_WINDOW,        // "window"
    CLI_SLOT_WV,            // "wv"
    CLI_SLOT_COUNTER,       // "counter." (function)
    CLI_SLOT_CURSOR,        // "cursor" (function)
    CLI_SLOT_FO_CAL,        // "fo_cal" (function)
    CLI_SLOT_GPS_DEC,       // "gps_dec", "dpg" (function)
    CLI_SLOT_PAM,           // "pam" (function)
    CLI_SLOT_SR_CAL,        // "sr_cal" (function)
    CLI_SLOT_TIME_DEC,      // "time_dec" (function)
    CLI_SLOT_AVRG,          // spectrum functions: "avrg" ...
    CLI_SLOT_AZIM,          // "azim"
    CLI_SLOT_ELEV,          // "elev"
    CLI_SLOT_NOISE,         // "noise"
    CLI_SLOT_PEAK,          // "peak"
    CLI_SLOT_SIGMA,         // "sigma"
    CLI_SLOT_SINAD,         // "sinad"
    CLI_SLOT_VEFF,          // "veff"
    CLI_NUM_HANDLER_SLOTS
};

// Side-effect flags of a registration.
constexpr uint32_t CLI_HANDLER_SIDE_EFFECT_COMMAND = 1;   // command use changes something
constexpr uint32_t CLI_HANDLER_SIDE_EFFECT_FUNCTION = 2;  // function use changes something
constexpr uint32_t CLI_HANDLER_SIDE_EFFECT = 3;

// Registers the handler of the slot that the keyword names ("cfg.", "capture", "fread",
// "noise", ...; any keyword of the slot's list above). A null handler removes it. Returns 0,
// or -8 for a keyword that names no slot.
int CLI_RegisterHandler(const char* keyword, T_CLI_Handler handler, uint32_t flags);

// The slot of a keyword, or -1.
int CLI_FindHandlerSlot(const char* keyword);

T_CLI_Handler CLI_GetHandler(int slot);

// The registration's flags together with those the interpreter knows for the slot.
uint32_t CLI_GetHandlerFlags(int slot);

// 0, or -28 for a remote caller (kind 16).
int CLI_CheckSideEffectAllowed(const T_CLI_Context* context);

// Runs the slot's handler: result null = command use. Refuses a use marked as having side
// effects to remote callers (-28); an unregistered slot gives -4 (command) or -2 (function,
// with `name` as the unknown word). A function result is preset to the double 0.
int CLI_CallHandler(int slot, T_CLI_Context* context, T_CLI_Value* result, const char* name);

// --- Keyword tables of the dispatchers ---

enum class T_CLI_KeywordMatch : uint8_t {
    Word,    // followed by a character that is not a letter, digit or underscore
    Prefix,  // the leading characters only
};

struct T_CLI_KeywordRule {
    char first;                 // first character of the keyword
    const char* words;          // alternatives separated by '|'
    T_CLI_KeywordMatch match;
    const char* tails;          // optional continuations, in order, separated by '|'; or null
    bool optionalDot;           // an optional "." is consumed after the keyword
    int16_t slot;               // handler slot, or -1 for a built-in
    int16_t builtin;            // the dispatcher's own code when slot is -1
};

// Tries the rule at the cursor (no blank skipping). On a match consumes the keyword, its
// tails and dot, sets *tailsMatched (bit i = tail i was present) and returns 1.
int CLI_MatchKeywordRule(T_CLI_Context* context, const T_CLI_KeywordRule& rule,
                         uint32_t* tailsMatched);
