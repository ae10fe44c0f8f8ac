// The interpreter object "sp".
#include "display/reference_file.h"
#include "display/spectrum_script_object.h"

#include <cstdio>
#include <cstring>

#include "analysis/analyser.h"
#include "config/analyser_settings.h"
#include "config/user_config.h"
#include "display/display_script_objects.h"
#include "display/script_object_support.h"
#include "display/waterfall_annotations.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "dsp/time_base.h"
#include "script/messages.h"
#include "script/scanner.h"
#include "script/script_hooks.h"
#include "script/string_expressions.h"

using namespace specdisp_script;

namespace {

// Carries out the components of a script's spectrum object, read from the text at the
// interpreter's cursor. SPECDISP_HandleSpectrum takes an index and a name, looks up the reference
// spectrum and then branches on the name. Printing gathers options and text into one record for
// the waterfall, saving goes to the reference file writer, and pausing goes to the first analyser.
// The spectrum is checked before the name, so "print" and "pause" also fail while there is no
// valid one.
constexpr int kMaxName = 40;

bool StartsWith(const char* name, const char* prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The options in front of a waterfall text: "#n", "f=", "t=", "r=", "fn=", "fs=", "fc=",
// "fa=". The first text that is no option ends them, and so does a value that cannot be
// evaluated (the text is then taken from there).
void ParseTextOptions(T_CLI_Context* context, T_SpectrumTextMessage* text)
{
    for (;;) {
        CLI_SkipSpaces(context);
        // The cursor is remembered before any prefix is consumed, so an option whose value fails
        // is put back whole, prefix included, and becomes part of the text.
        const char* start = context->pszCursor;
        int error = 0;
        if (CLI_SkipChar(context, '#')) {
            const int32_t n = CLI_EvalInt(context, &error);
            // "#1" gives section 0 and "#2" section 1; any other number addresses all sections.
            if (error == 0) text->iSection = n == 1 ? 0 : n == 2 ? 1 : SPECTRUM_TEXT_ALL_SECTIONS;
        } else if (CLI_CheckPrefix(context, "fn=")) {
            // The name is read into a buffer of its own, so a failed evaluation leaves the font in
            // the record unchanged.
            char font[sizeof text->szFontName];
            const int length = CLI_EvalString(context, font, sizeof font);
            if (length >= 0) std::memcpy(text->szFontName, font, sizeof font);
            else error = length;
        } else if (CLI_CheckPrefix(context, "fs=")) {
            text->iFontSize = CLI_EvalInt(context, &error);
        } else if (CLI_CheckPrefix(context, "fc=")) {
            text->iTextColor = CLI_EvalInt(context, &error);
        } else if (CLI_CheckPrefix(context, "fa=")) {
            text->iFontAttributes = CLI_EvalInt(context, &error);
        } else if (CLI_CheckPrefix(context, "f=")) {
            error = CLI_EvalDouble(context, &text->dblFrequency);
        } else if (CLI_CheckPrefix(context, "t=")) {
            error = CLI_EvalDouble(context, &text->dblUnixTime);
        } else if (CLI_CheckPrefix(context, "r=")) {
            text->iRotation = CLI_EvalInt(context, &error);
        } else {
            return;
        }
        if (error != 0) {
            context->pszCursor = start;
            return;
        }
        // Only a comma leads to another option; without one, whatever follows is the text.
        if (!CLI_SkipComma(context)) return;
    }
}

int PrintWaterfallText(T_CLI_Context* context)
{
    const bool parenthesis = CLI_SkipChar(context, '(') != 0;
    T_SpectrumTextMessage text;
    // The record is initialised before parsing, so options the script leaves out keep their
    // initial values.
    InitTextMessageRecord(&text);
    ParseTextOptions(context, &text);
    const int savedMode = context->iStringMode;
    context->iStringMode = CLI_STRING_C_ESCAPES;
    char line[1024] = "";
    const int length = CLI_EvalListToText(context, line, 1023);
    // The string mode belongs to the shared context, so it is restored before the error check;
    // otherwise a failed expression would leave escapes switched on for the rest of the script.
    context->iStringMode = savedMode;
    if (length < 0) return length;
    // Text longer than the record's field is cut to fit and still ends with a terminator.
    std::snprintf(text.szText, sizeof text.szText, "%s", line);
    if (parenthesis) CLI_SkipChar(context, ')');
    SPECDISP_InsertWaterfallText(&text);
    return CLI_ERR_NONE;
}

int SetAnalysisPaused(T_CLI_Context* context, T_CLI_Value* result)
{
    if (const int error = AssignmentAllowed(context, result); error != 0) return error;
    double x = 0.0;
    if (const int error = EvalAssigned(context, &x); error != 0) return error;
    // Any non-zero number pauses, and always the first analyser, whatever index the script gave.
    // The assignment itself yields the number assigned, so 5 gives 5, while reading the state
    // gives 1 or 0.
    ANALYSER_Get(0).SetPaused(x != 0.0);
    return SetResult(result, x);
}

}  // namespace

int SPECDISP_HandleSpectrum(T_CLI_Context* context, T_CLI_Value* result)
{
    // The index may stand before or after the name: "sp[1].time" and "sp.time[1]" both set n to 1
    // and so refer to channel 2. If both are present, the later one counts; without either it is
    // channel 1.
    int n = 0;
    if (CLI_PeekChar(context, '[')) {
        if (const int error = CLI_ParseIndex(context, &n, 0, 1); error != 0) return error;
    }
    CLI_SkipChar(context, '.');
    char name[kMaxName + 1];
    if (CLI_ParseIdentifier(context, name, kMaxName) == 0) return CLI_ERR_COMPONENT_MISSING;
    if (CLI_PeekChar(context, '[')) {
        if (const int error = CLI_ParseIndex(context, &n, 0, 1); error != 0) return error;
    }
    const T_SPECTRUM* spectrum = CLI_GetReferencedSpectrum(n + 1);
    if (!IsValidSpectrum(spectrum)) return CLI_ERR_BAD_INDEX;

    // Only the beginning is compared, so longer names starting with "time" also arrive here. The
    // same holds for "print" and "save", while "pause" must match exactly.
    if (StartsWith(name, "time")) {
        if (CLI_CheckAssignment(context)) {
            double ignored = 0.0;  // a spectrum's time is what the analysis stamped
            // The assigned expression is still evaluated to move the cursor past it, and an error
            // in it is reported. The result is the unchanged time.
            if (const int error = EvalAssigned(context, &ignored); error != 0) return error;
            return SetResult(result, spectrum->dblUnixTime);
        }
        if (result == nullptr) return CLI_ERR_SYNTAX;
        double t = spectrum->dblUnixTime;
        // The offset is added only when reading: with an offset of 3600, a time of 1000 becomes
        // 4600.
        if (CLI_CheckPrefix(context, ".local")) t += TIM_LocalTimeOffset.load();
        return SetResult(result, t);
    }
    if (StartsWith(name, "print")) {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        if (const int error = PrintWaterfallText(context); error != 0) return error;
        return SetResult(result, 0.0);
    }
    if (StartsWith(name, "save")) {
        if (const int error = AssignmentAllowed(context, result); error != 0) return error;
        int channel = 0;
        char file[256];
        if (const int error = SPECDISP_ParseChannelAndFile(context, &channel, file, sizeof file); error != 0) {
            return error;
        }
        if (!SaveSpectrumToRefFile(file, spectrum)) return CLI_ERR_FUNCTION_FAILED;
        if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0) {
            // The channel counts from 0 but is shown from 1, limited to one digit: 0 appears as 1
            // and 12 as 9.
            const int shown = channel + 1 < 1 ? 1 : channel + 1 > 9 ? 9 : channel + 1;
            CLI_PrintTimedMessage(9, 0, "Saved spectrum #%d as \"%s\"", shown, file);
        }
        return SetResult(result, 0.0);
    }
    if (std::strcmp(name, "pause") == 0) {
        if (CLI_CheckAssignment(context)) return SetAnalysisPaused(context, result);
        if (result == nullptr) return CLI_ERR_SYNTAX;
        const bool paused = ANALYSER_Get(0).IsPaused();
        return SetResult(result, paused ? 1.0 : 0.0);
    }
    return CLI_ERR_COMMAND_UNKNOWN;
}
