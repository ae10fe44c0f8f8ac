// The display's interpreter objects "water", "fmarker", "spa", "cursor" and "sref", and the
// registration of all the display's objects.
#include "analysis/spectrum_processing.h"
#include "display/reference_file.h"
#include "display/display_script_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/analyser.h"
#include "config/freq_marker_settings.h"
#include "config/user_config.h"
#include "analysis/triggered_average.h"
#include "display/display_averaging.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/reference_spectrum.h"
#include "display/display_hooks.h"
#include "analysis/long_term_average.h"
#include "display/script_object_support.h"
#include "display/spectrum_script_object.h"
#include "display/spectrum_script_functions.h"
#include "display/spectrum_history.h"
#include "display/spectrum_history_plot.h"
#include "display/waterfall_state.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/script_hooks.h"
#include "script/scanner.h"
#include "script/string_expressions.h"
#include "script/values.h"
#include "util/units.h"

using namespace specdisp_script;

namespace {

// The longest member name the handlers ask the parser for; their buffers are one byte larger for
// the terminator.
constexpr int kMaxName = 40;
// These indices select members of DisplayUpdateRequests. 9 and 14 repeat SPECDISP_REQ_FREQ_SCALE
// and SPECDISP_REQ_FREQ_CONTROLS of display_layout.h and must stay equal to them, or the main
// timer would serve a different request.
constexpr int kRequestFreqScale = 9;
constexpr int kRequestAmplitudeRange = 13;
constexpr int kRequestFreqControls = 14;

// A stored value changes only when it differs; true then.
bool Store(double* field, double value)
{
    if (*field == value) return false;
    *field = value;
    return true;
}

// The fraction is dropped before the comparison: assigning 7.9 to a field that holds 7 counts as
// no change and returns false.
bool Store(int32_t* field, double value)
{
    const int32_t v = static_cast<int32_t>(value);
    if (*field == v) return false;
    *field = v;
    return true;
}

// Four start times can be pending, and 0.0 marks a free entry. When all are taken, the earliest
// one is overwritten: with 5, 3, 9 and 7 stored, a new time of 12 replaces the 3.
void ScheduleStrip(T_WATERFALL_STATE& state, double t)
{
    double* starts = state.StripStartTimes;
    for (int i = 0; i < 4; ++i) {
        if (starts[i] == 0.0) {
            starts[i] = t;
            return;
        }
    }
    *std::min_element(starts, starts + 4) = t;
}

// The waterfall line a label expression labels, else the line being drawn.
int32_t CurrentWaterfallLine(const T_CLI_Context* context, const T_DisplayConfig& d, const T_WATERFALL_STATE& state)
{
    int32_t line = state.CurrentLine;
    if (context->iCallerKind == CLI_KIND_WATERFALL_LABEL) line = SPECDISP_LabelledLine;
    else if (d.WaterScrollEnabled != 0) line = state.Lines - state.CurrentLine;
    // With scrolling on, a CurrentLine of 0 gives Lines, one past the last index, which is brought
    // back here: 400 lines yield 399. The inner max keeps the upper bound from falling below the
    // lower one when Lines is 0, as std::clamp requires.
    return std::clamp(line, 0, std::max(0, state.Lines - 1));
}

}  // namespace

// Works on display 0. After the index and the member name are parsed, control splits three ways:
// commands and reads when no "=" follows, otherwise assignments. Commands come before the test for
// a null result, since they need no value to be asked for; reads are refused without one.
int SPECDISP_HandleWater(T_CLI_Context* context, T_CLI_Value* result)
{
    // The section index stands behind the member (water.ctr[7]) or the keyword (water[7].ctr).
    int n = 0;
    if (CLI_PeekChar(context, '[')) {
        if (const int error = CLI_ParseIndex(context, &n, 0, 65535); error != 0) return error;
        CLI_SkipChar(context, '.');
    }
    char name[kMaxName + 1];
    if (CLI_ParseIdentifier(context, name, kMaxName) == 0) return CLI_ERR_COMPONENT_MISSING;
    if (CLI_PeekChar(context, '[')) {
        // An index behind the member replaces one behind the keyword, so water[2].ctr[3] addresses
        // 3.
        if (const int error = CLI_ParseIndex(context, &n, 0, 65535); error != 0) return error;
    }
    // Indices beyond the last section wrap around: 7 becomes section 1. The analyser choice for
    // "avrg_cnt" uses the index as written, not the wrapped one.
    const int s = n % CFG_NUM_DISPLAY_SECTIONS;
    T_DisplayConfig& d = UConfig.Display[0];
    T_DisplayChannelConfig& section = d.Section[s];
    T_WATERFALL_STATE& state = WaterfallStates[0];
    const bool assign = CLI_CheckAssignment(context) != 0;
    const std::string member = name;
    // Assignments to members outside this list are refused before their expression is evaluated,
    // so such a statement has no effect through its right-hand side. A new writable member needs
    // an entry here and a branch in the chain of Store calls below.
    const bool settable = member == "f_min" || member == "f_max" || member == "f_offset" || member == "f_offset2" ||
                          member == "ctr" || member == "brt" || member == "new_strip_time";
    if (!assign) {
        if (member == "clear" || member == "new_strip") {
            if (const int error = AssignmentAllowed(context, result); error != 0) return error;
            if (member == "new_strip") {
                // The command only sets the state; no strip is started in this handler.
                state.StripState = 1;
            } else {
                // The history is emptied before the redraws are requested, so that they find no
                // old spectra in it.
                SpectrumBuffer.Clear();
                DisplayUpdateRequests[16] = 1;
                DisplayUpdateRequests[kRequestFreqScale] = 1;
                // Member 18 is used as a set of bits: OR adds this one and keeps requests already
                // pending there.
                DisplayUpdateRequests[18] |= 2;
                SPECDISP_RequestWaterfallRestart(0);
                // The "3D" history keeps its own picture of the old spectra.
                if (d.SpectrumStyleNPos == CFG_STYLE_3D) SPECPLOT_Clear(&SpecPlot);
            }
            return SetResult(result, 0.0);
        }
        if (result == nullptr) return CLI_ERR_SYNTAX;
        if (member == "f_min") return SetResult(result, section.FreqMin);
        if (member == "f_max") return SetResult(result, section.FreqMax);
        // Both names reach the one offset of the display, so the section index makes no difference
        // here.
        if (member == "f_offset" || member == "f_offset2") return SetResult(result, d.FreqOffset);
        if (member == "ctr") return SetResult(result, section.ColorPalContrast);
        if (member == "brt") return SetResult(result, section.ColorPalBrightness);
        if (member == "count") return SetResult(result, static_cast<double>(state.LineCounter));
        if (member == "lines") return SetResult(result, state.Lines);
        if (member == "sweeps") return SetResult(result, state.StripCounter);
        if (member == "avrg_cnt") {
            const int analyser = n == 1 ? 1 : 0;
            return SetResult(result, ANALYSER_Get(analyser).AveragedFfts());
        }
        if (member == "avrg_max") {
            // The timing is worked out afresh from the settings at each read, so the value follows
            // a changed configuration at once.
            T_SPECDISP_FFT_TIMING timing{};
            SPECDISP_CalcFftTiming(&UConfig.Analyser[0], &d, &timing);
            return SetResult(result, timing.FftsPerLine);
        }
        if (member == "line_nr") return SetResult(result, CurrentWaterfallLine(context, d, state));
        return CLI_ERR_COMMAND_UNKNOWN;
    }
    if (!settable) return CLI_ERR_COMMAND_UNKNOWN;
    if (const int error = AssignmentAllowed(context, result); error != 0) return error;
    double x = 0.0;
    if (const int error = EvalAssigned(context, &x); error != 0) return error;
    // Returns before the redraw requests below, because a scheduled start time changes nothing on
    // the screen yet.
    if (member == "new_strip_time") {
        ScheduleStrip(state, x);
        return SetResult(result, x);
    }
    bool changed = false;
    // The last branch takes whatever is left, which the check of settable limits to "brt". A
    // writable member added there without a branch here would be stored as the brightness.
    if (member == "f_min") changed = Store(&section.FreqMin, x);
    else if (member == "f_max") changed = Store(&section.FreqMax, x);
    else if (member == "f_offset" || member == "f_offset2") changed = Store(&d.FreqOffset, x);
    else if (member == "ctr") changed = Store(&section.ColorPalContrast, x);
    else changed = Store(&section.ColorPalBrightness, x);
    // A script that assigns the same value over and over causes no redraws, since Store reports a
    // change only when the field really differs.
    if (changed) {
        DisplayUpdateRequests[kRequestFreqScale] = 1;
        DisplayUpdateRequests[kRequestFreqControls] = 1;
    }
    // The result is the assigned value, not the stored one: 7.9 assigned to "ctr" returns 7.9
    // while the field holds 7.
    return SetResult(result, x);
}

// Markers are counted from 1 in scripts and from 0 in the arrays. The name belongs to the
// configuration, the frequency to the run-time state, and MarkerChanged in that state reports a
// change of either.
int SPECDISP_HandleFmarker(T_CLI_Context* context, T_CLI_Value* result)
{
    int n = 1;
    if (const int error = CLI_ParseIndex(context, &n, 1, CFG_NUM_FREQ_MARKERS); error != 0) return error;
    CLI_SkipChar(context, '.');
    char name[kMaxName + 1];
    if (CLI_ParseIdentifier(context, name, kMaxName) == 0) return CLI_ERR_COMPONENT_MISSING;
    T_FreqMarker& marker = UConfig.FreqMarkers.Marker[n - 1];
    T_FreqMarkerState& state = FreqMarkerState[n - 1];
    const std::string member = name;
    // The member is checked before the "=" is looked for, so an unknown name is reported, with its
    // text, without evaluating an expression.
    if (member != "freq" && member != "name") {
        std::snprintf(context->szUnknownName, sizeof context->szUnknownName, "%.39s", name);
        return CLI_ERR_UNKNOWN_NAME;
    }
    const bool assign = CLI_CheckAssignment(context) != 0;
    if (!assign) {
        if (result == nullptr) return CLI_ERR_SYNTAX;
        if (member == "freq") return SetResult(result, state.CurrValue);
        return CLI_SetString(result, marker.Name) != 0 ? CLI_ERR_NONE : CLI_ERR_STRING_TOO_LONG;
    }
    if (const int error = AssignmentAllowed(context, result); error != 0) return error;
    if (member == "freq") {
        double x = 0.0;
        if (const int error = EvalAssigned(context, &x); error != 0) return error;
        // NewValue takes every assigned frequency, while CurrValue and the change flag are touched
        // only when the frequency differs from the current one.
        state.NewValue = x;
        if (x != state.CurrValue) {
            state.CurrValue = x;
            state.MarkerChanged = 1;
        }
        return SetResult(result, x);
    }
    char text[256] = "";
    if (CLI_EvalString(context, text, sizeof text) < 0) text[0] = '\0';
    // As with the frequency, an equal name leaves the flag alone.
    if (std::strcmp(text, marker.Name) != 0) {
        std::snprintf(marker.Name, sizeof marker.Name, "%s", text);
        state.MarkerChanged = 1;
    }
    if (result != nullptr) CLI_SetString(result, text);
    return CLI_ERR_NONE;
}

// The index selects a sample ring, and from it the display and the analyser channel. Cursor reads
// and the two clear commands are finished first; after that any assigned expression is evaluated
// once into x, and each writable member stores it. Members from "ampl_unit" on can only be read.
int SPECDISP_HandleSpa(T_CLI_Context* context, T_CLI_Value* result)
{
    int n = 0;
    if (const int error = CLI_ParseIndex(context, &n, 0, 9); error != 0) return error;
    // Index values up to 9 pass the parser, so the array bound is tested separately. The pointer
    // is loaded once and kept, so that the whole call works on the same ring even if the entry is
    // replaced meanwhile.
    T_BigBuf* ring = n < BIGBUF_COUNT ? BigBuffers[n].load() : nullptr;
    if (ring == nullptr) return CLI_ERR_BAD_INDEX;
    // Index 4 leads to display 1 and index 1 to channel 1; all other indices fall back to 0. Index
    // 4 therefore means display 1 with channel 0.
    const int display = n == 4 ? 1 : 0;
    const int channel = n == 1 ? 1 : 0;
    CLI_SkipChar(context, '.');
    char name[kMaxName + 1];
    if (CLI_ParseIdentifier(context, name, kMaxName) == 0) return CLI_ERR_COMPONENT_MISSING;
    const std::string member = name;
    if (member == "cursor") {
        int i = 0;
        if (const int error = CLI_ParseIndex(context, &i, 0, 1); error != 0) return error;
        if (!CLI_SkipChar(context, '.') || result == nullptr) return CLI_ERR_COMMAND_UNKNOWN;
        const T_DisplayCursor& cursor = MainFormDisplay.Cursors[i];
        // The cases are positions in the keyword list, so the order of the words and of the cases
        // must be changed together.
        switch (CLI_CheckKeywordList(context, "freq,ampl,time")) {
        case 0: return SetResult(result, cursor.Frequency);
        case 1: return SetResult(result, cursor.Amplitude);
        case 2: return SetResult(result, cursor.Time);
        default: return CLI_ERR_COMMAND_UNKNOWN;
        }
    }
    if (member == "clear_avrg") {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        // Both averages are reset, whichever index the script gave.
        for (int c = 0; c < 2; ++c) CLI_ResetLongTermAverage(c, 0);
        return SetResult(result, 0.0);
    }
    if (member == "clear_triggered_avrg") {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        // Without an argument the percentage stays 0. For example, spa[4].clear_triggered_avrg(50)
        // passes display 1 and 50 to the scaling.
        double percent = 0.0;
        if (CLI_SkipChar(context, '(')) {
            if (const int error = CLI_EvalDouble(context, &percent); error != 0) return error;
            CLI_SkipChar(context, ')');
        }
        SPECDISP_ScaleTriggeredAverage(display, percent);
        return SetResult(result, 0.0);
    }
    const bool assign = CLI_CheckAssignment(context) != 0;
    double x = 0.0;
    // The expression is consumed before the member is known to be writable, so assigning to a
    // read-only member evaluates the right-hand side and then fails.
    if (assign) {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        if (const int error = EvalAssigned(context, &x); error != 0) return error;
    }
    T_DisplayChannelConfig& section = UConfig.Display[display].Section[0];
    if (member == "ampl_max" || member == "ampl_min") {
        double& field = member == "ampl_max" ? section.AmplMax : section.AmplMin;
        // The test of assign comes first, so a plain read never stores the 0 in x. Only a value
        // that differs restarts the waterfall and requests the new amplitude range.
        if (assign && Store(&field, x)) {
            SPECDISP_RequestWaterfallRestart(display);
            DisplayUpdateRequests[kRequestAmplitudeRange] = 1;
        }
        return SetResult(result, field);
    }
    if (member == "lo_freq" || member == "sweep_rate" || member == "sweep_offs") {
        // The reference goes straight into the ring, so an assignment takes effect on the shared
        // value without any request flag. The result is read back from that field.
        T_SharedDouble& field = member == "lo_freq" ? ring->NcoFrequency : member == "sweep_rate" ? ring->SweepRate : ring->SweepOffset;
        if (assign) field = x;
        return SetResult(result, static_cast<double>(field));
    }
    // Everything below is read-only and needs somewhere to put the result, which the two tests
    // ensure.
    if (assign) return CLI_ERR_COMMAND_UNKNOWN;
    if (result == nullptr) return CLI_ERR_COMMAND_UNKNOWN;
    if (member == "ampl_unit") {
        const int32_t unit = UConfig.Analyser[display].Channel[channel].PhysicalUnit;
        return CLI_SetString(result, UTL_UnitName(unit, 0)) != 0 ? CLI_ERR_NONE : CLI_ERR_STRING_TOO_LONG;
    }
    // The weight is rounded to the nearest whole count: 2.6 is reported as 3.
    if (member == "lta_cnt") return SetResult(result, std::lround(CLI_LongTermAverages[channel].Weight));
    if (member == "c_height") return SetResult(result, MainFormDisplay.PanelHeight);
    if (member == "c_width") return SetResult(result, MainFormDisplay.PanelWidth);
    if (member == "decimator") return SetResult(result, ring->DecimationRatio);
    if (member == "inp_rate") return SetResult(result, ring->InputSampleRate);
    return CLI_ERR_COMMAND_UNKNOWN;
}

// Reads the first cursor, or hands the rest of the expression to the spectrum handler for "sp" and
// "spectrum". Nothing is done without a result to fill, not even for an assignment.
int SPECDISP_HandleCursor(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result == nullptr) return CLI_ERR_SYNTAX;
    char name[kMaxName + 1];
    if (CLI_ParseIdentifier(context, name, kMaxName) == 0) return CLI_ERR_COMPONENT_MISSING;
    const std::string member = name;
    const T_DisplayCursor& cursor = MainFormDisplay.Cursors[0];
    if (member == "sp" || member == "spectrum") {
        // The references stay on the cursor spectra until the interpreter restores them. Before
        // the mouse has met a spectrum there is none: the caller's spectra (the graph's) serve.
        T_SPECTRUM** cursor = MainFormDisplay.CursorSpectra;
        if (IsValidSpectrum(cursor[0])) {
            CLI_SetSpectrumRefs(&cursor[0], &cursor[1]);
        }
        return SPECDISP_HandleSpectrum(context, result);
    }
    if (CLI_CheckAssignment(context)) {
        if (member != "freq" && member != "time") return CLI_ERR_COMMAND_UNKNOWN;
        // The expression is still evaluated, so that the scanner moves past it and errors in it
        // are reported.
        double ignored = 0.0;
        return EvalAssigned(context, &ignored);  // the cursor follows the mouse, not scripts
    }
    if (member == "freq") return SetResult(result, cursor.Frequency);
    if (member == "ampl") return SetResult(result, cursor.Amplitude);
    if (member == "time") return SetResult(result, cursor.Time);
    return CLI_ERR_COMMAND_UNKNOWN;
}

// Parses an argument list such as (#2, "name"), which gives channel index 1; without the "#" part
// the index is 0. The output channel is written only after the closing parenthesis was found, so
// an error leaves the caller's value unchanged. A null channel pointer means the caller does not
// want the index.
int SPECDISP_ParseChannelAndFile(T_CLI_Context* context, int* channel, char* name, int size)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_PARENTHESIS;
    int index = 0;
    if (CLI_SkipChar(context, '#')) {
        int error = 0;
        const int32_t n = CLI_EvalInt(context, &error);
        if (error != 0) return error;
        if (n < 0 || n > 8) {
            std::snprintf(CLI_ErrorText, sizeof CLI_ErrorText, "Error: illegal analyser channel");
            return CLI_ERR_BAD_INDEX;
        }
        index = n - 1;
        if (!CLI_SkipComma(context)) return CLI_ERR_ARGUMENT_MISSING;
    }
    // The string mode belongs to the context and outlives this call. It is put back before the
    // length is examined, so the error return leaves it restored as well.
    const int savedMode = context->iStringMode;
    context->iStringMode = CLI_STRING_QUOTE_ESCAPES;
    const int length = CLI_EvalString(context, name, size);
    context->iStringMode = savedMode;
    // A negative length is an error code and is passed on as it is.
    if (length < 0) return length;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    if (channel != nullptr) *channel = index;
    return CLI_ERR_NONE;
}

// Commands act on the global ReferenceSpectrum, while "visible" and the file name live in the
// configuration. File errors return CLI_ERR_FUNCTION_FAILED before the message is printed, so a
// message means that the action succeeded.
int SPECDISP_HandleSref(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    char name[kMaxName + 1];
    if (CLI_ParseIdentifier(context, name, kMaxName) == 0) return CLI_ERR_COMPONENT_MISSING;
    int n = 0;
    if (CLI_PeekChar(context, '[')) {
        if (const int error = CLI_ParseIndex(context, &n, 0, 1); error != 0) return error;
    }
    const std::string member = name;
    T_SpectrumRefConfig& ref = UConfig.SpectrumRef;
    const bool messages = (UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0;
    if (member == "load" || member == "save") {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        char file[256];
        if (const int error = SPECDISP_ParseChannelAndFile(context, nullptr, file, sizeof file); error != 0) return error;
        if (member == "load") {
            std::snprintf(ref.FileName, sizeof ref.FileName, "%s", file);  // kept even when reading fails
            if (!LoadSpectrumFromRefFile(file, &ReferenceSpectrum)) return CLI_ERR_FUNCTION_FAILED;
            if (messages) CLI_PrintTimedMessage(9, 0, "Loaded spectrum ref%d from \"%s\"", n + 1, file);
        } else {
            if (!SaveSpectrumToRefFile(file, ReferenceSpectrum)) return CLI_ERR_FUNCTION_FAILED;
            if (messages) CLI_PrintTimedMessage(9, 0, "Saved spectrum ref%d as \"%s\"", n + 1, file);
        }
        return SetResult(result, 0.0);
    }
    if (member == "pick") {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        // Without parentheses the first current spectrum is taken; with them the script names the
        // source.
        T_SPECTRUM* source = CurrentSpectra[0];
        if (CLI_SkipChar(context, '(')) {
            if (const int error = CLI_SelectAnalyserSpectrum(context, &source); error != 0) return error;
            if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
        }
        // A source that is not valid leaves the old reference in place, and the command still
        // returns 0 without an error.
        if (IsValidSpectrum(source)) {
            if (ReferenceSpectrum == nullptr) ReferenceSpectrum = NewDefaultSpectrum();  // reshaped by the copy
            CopySpectrum(source, &ReferenceSpectrum);
        }
        return SetResult(result, 0.0);
    }
    if (member != "visible") return CLI_ERR_COMMAND_UNKNOWN;
    if (CLI_CheckAssignment(context)) {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        double x = 0.0;
        if (const int error = EvalAssigned(context, &x); error != 0) return error;
        // Any nonzero value is stored as 1, so assigning 5 reads back as 1.
        ref.Visible = x != 0.0 ? 1 : 0;
    } else if (result == nullptr) {
        return CLI_ERR_COMMAND_UNKNOWN;
    }
    return SetResult(result, ref.Visible);
}

// Stops at the first failure and returns its code; names registered before it stay registered.
// "cursor" goes without the side-effect flag: assignments to its members store nothing.
int SPECDISP_RegisterScriptObjects()
{
    if (const int e = CLI_RegisterHandler("sref", SPECDISP_HandleSref, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    if (const int e = CLI_RegisterHandler("water", SPECDISP_HandleWater, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    if (const int e = CLI_RegisterHandler("fmarker", SPECDISP_HandleFmarker, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    if (const int e = CLI_RegisterHandler("spa", SPECDISP_HandleSpa, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    if (const int e = CLI_RegisterHandler("sp", SPECDISP_HandleSpectrum, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    return CLI_RegisterHandler("cursor", SPECDISP_HandleCursor, 0);
}
