// The "plot" and "wv" script objects.
#include "instruments/watch_script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/user_config.h"
#include "instruments/plot_text_file.h"
#include "instruments/plotter_display.h"
#include "instruments/watch_list.h"
#include "script/interpreter.h"

namespace {

constexpr int kNameRoom = 256;

int32_t CurveWidth()
{
    return WatchDiagram.iCurveRight - WatchDiagram.iCurveLeft + 1;
}

bool WindowOpen()
{
    return !WatchWindowClosed && WATCH_WindowHooks.WindowDimension != nullptr;
}

// A string argument of at most 255 characters.
int EvalName(T_CLI_Context* context, char* name)
{
    const int n = CLI_EvalString(context, name, kNameRoom);
    return n < 0 ? n : 0;
}

int Capture(T_CLI_Context* context, T_CLI_Value* result)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    char name[kNameRoom];
    int error = EvalName(context, name);
    if (error < 0) return error;
    int32_t quality = UConfig.ScreenCapture.JpegQuality;
    if (CLI_SkipComma(context)) {
        double q = 0.0;
        error = CLI_EvalDouble(context, &q);
        if (error < 0) return error;
        if (q >= 0.0 && q <= 100.0) quality = static_cast<int32_t>(q);
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
    if (result != nullptr && CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
    if (WatchWindowClosed || WatchPlotBitmap == nullptr) return 0;
    return WATCH_CaptureToFile(WATCH_ResolvePath(name).c_str(), quality);
}

int ExportActive(T_CLI_Context* context, T_CLI_Value* result)
{
    int32_t& periodic = UConfig.Watch.PlotExportPeriodic;
    if (result != nullptr) {
        CLI_SetDouble(result, periodic);
        return 0;
    }
    if (!CLI_CheckAssignment(context)) return 0;
    double x = 0.0;
    const int error = CLI_EvalDouble(context, &x);
    if (error < 0) return error;
    const int32_t value = x != 0.0 ? 1 : 0;
    if (value != periodic) {
        periodic = value;
        WatchExportSettingsChanged = true;
    }
    return 0;
}

int ExportFile(T_CLI_Context* context, T_CLI_Value* result)
{
    char* stored = UConfig.Watch.PlotExportName;
    if (result != nullptr) {
        if (CLI_AllocString(kNameRoom - 1, result) == 0) return CLI_ERR_STRING_TOO_LONG;
        std::snprintf(result->pszString, static_cast<size_t>(result->iStrCapacity) + 1, "%.255s", stored);
        return 0;
    }
    if (!CLI_CheckAssignment(context)) return 0;
    char name[kNameRoom];
    const int error = EvalName(context, name);
    if (error < 0) return error;
    if (std::strncmp(name, stored, kNameRoom - 1) != 0) {
        std::snprintf(stored, kNameRoom, "%.255s", name);
        WatchExportSettingsChanged = true;
    }
    return 0;
}

int Export(T_CLI_Context* context, T_CLI_Value* result)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_COMMAND_UNKNOWN;
    const T_WatchWindowConfig& w = UConfig.Watch;
    T_PlotTextFileOptions options;
    PLOT_InitTextFileOptions(&options, &WatchDiagram, w.PlotExportName, static_cast<char>(w.ColumnSeparator),
                             WATCH_FindTimeColumn(), w.PlotExportTimeFormat);
    char name[kNameRoom];
    int error = EvalName(context, name);
    if (error < 0) return error;
    std::snprintf(options.szFileName, sizeof options.szFileName, "%s", WATCH_ResolvePath(name).c_str());
    if (CLI_SkipComma(context)) {
        const int32_t flags = CLI_EvalInt(context, &error);
        if (error < 0) return error;
        if ((flags & 7) != 0) options.iValueFlags = flags & 7;
        if ((flags & 8) != 0) {
            // The view at the present end: the newest curve-area width of rows.
            const int32_t valid = static_cast<int32_t>(WatchPlotBuffer.Header.dwValidRows);
            const int32_t width = CurveWidth();
            const int32_t first = std::clamp(PLOT_RowIndex(&WatchPlotBuffer, width), 0, std::max(valid - 1, 0));
            options.iFirstRow = first;
            options.iLastRow = std::min(first + width, std::max(valid - 1, 0));
        }
        if (CLI_SkipComma(context)) {
            double unused = 0.0;
            error = CLI_EvalDouble(context, &unused);
            if (error < 0) return error;
        }
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    if (result != nullptr && CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
    return ExportTextFile(&options, &WatchPlotBuffer) ? 0 : CLI_ERR_FUNCTION_FAILED;
}

int Window(T_CLI_Context* context, T_CLI_Value* result)
{
    const int which = CLI_CheckKeywordList(context, "left,top,width,height");
    if (which < 0) return CLI_ERR_COMMAND_UNKNOWN;
    if (CLI_CheckAssignment(context)) {
        double v = 0.0;
        const int error = CLI_EvalDouble(context, &v);
        if (error < 0) return error;
        const bool position = which < 2;
        const bool fits = position ? (v >= 0.0 && v < 2000.0) : (v > 99.0 && v < 2000.0);
        if (fits && WindowOpen()) WATCH_WindowHooks.WindowDimension(which, true, static_cast<int32_t>(v));
    }
    if (result != nullptr) {
        CLI_SetInt(result, WindowOpen() ? WATCH_WindowHooks.WindowDimension(which, false, 0) : 0);
    }
    return 0;
}

}  // namespace

int CLI_HandlePlot(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    const char c = CLI_SkipSpaces(context);
    if (c < 'a' || c > 'z') return CLI_ERR_SYNTAX;
    if (CLI_CheckPrefix(context, "capture")) return Capture(context, result);
    if (CLI_CheckPrefix(context, "export_active")) return ExportActive(context, result);
    if (CLI_CheckPrefix(context, "export_file")) return ExportFile(context, result);
    if (CLI_CheckPrefix(context, "export")) return Export(context, result);
    if (CLI_CheckPrefix(context, "window.")) return Window(context, result);
    return CLI_ERR_COMMAND_UNKNOWN;
}

int CLI_HandleWv(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    char title[41] = {};
    CLI_ParseAlnumWord(context, title, 40);
    int32_t channel = -1;
    for (int32_t c = 0; c < WATCH_CHANNELS && channel < 0; ++c) {
        const char* t = UConfig.Watch.List[c].Title;
        if (static_cast<unsigned char>(t[0]) > ' ' && std::strcmp(t, title) == 0) channel = c;
    }
    if (channel < 0) return CLI_ERR_COMMAND_UNKNOWN;
    if (result != nullptr) {
        CLI_SetDouble(result, WatchCurrentValues[channel]);
        return 0;
    }
    if (!CLI_CheckAssignment(context)) return 0;
    double v = 0.0;
    const int error = CLI_EvalDouble(context, &v);
    if (error < 0) return error;
    WatchCurrentValues[channel] = v;
    return 0;
}

void WATCH_RegisterScriptHandlers()
{
    CLI_RegisterHandler("plot", CLI_HandlePlot, CLI_HANDLER_SIDE_EFFECT_COMMAND);
    CLI_RegisterHandler("wv", CLI_HandleWv, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
