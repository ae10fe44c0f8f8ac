// The periodic action window's logic.
#include "script/periodic_action_window.h"

#include <algorithm>
#include <cstdlib>

#include "config/config_store.h"
#include "config/user_config.h"
#include "script/conditional_actions.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/periodic_actions.h"
#include "script/statements.h"
#include "util/str_lib.h"

namespace {

T_PeriodicFormView g_view;

// A whole number, or false.
bool ParseNumber(const std::string& text, long* value)
{
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    *value = std::strtol(begin, &end, 10);
    while (end != nullptr && *end == ' ') ++end;
    return end != begin && end != nullptr && *end == '\0';
}

std::string Line(const std::vector<std::string>& lines, size_t i)
{
    return i < lines.size() ? lines[i] : std::string();
}

void Copy(char* destination, size_t size, const std::string& text)
{
    STR_SafeStrncpy(destination, text.c_str(), static_cast<int32_t>(size));
}

// Tabs and line ends in a grid cell become blanks.
std::string Blanked(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

std::string ResultText(const T_CLI_Context* context, int result)
{
    return result >= 0 ? "CLI successful" : CLI_ErrorCodeToString(context, result);
}

}  // namespace

void PERIFORM_RefreshCopy(T_PeriodicFormConfig* copy)
{
    copy->Periodic = UConfig.PeriodicActions;
    copy->Conditions = UConfig.ConditionalActions;
    copy->Capture = UConfig.ScreenCapture;
}

void PERIFORM_ApplyCopy(const T_PeriodicFormConfig& copy)
{
    UConfig.PeriodicActions = copy.Periodic;
    UConfig.ConditionalActions = copy.Conditions;
    UConfig.ScreenCapture = copy.Capture;
    ConfigChangeFlags |= CFG_CHANGE_USER_CONFIG;
    PERISCED_ResetPeriodicDueTime();
}

int32_t PERIFORM_RowCount(const std::string& text)
{
    long n = 0;
    if (!ParseNumber(text, &n)) return CFG_NUM_SCHEDULE_ENTRIES;
    return static_cast<int32_t>(std::clamp<long>(n, 0, CFG_NUM_SCHEDULE_ENTRIES));
}

void PERIFORM_UpdateControls(const T_PeriodicFormConfig& copy, T_PeriodicFormControls* c)
{
    const T_PeriodicActionConfig& p = copy.Periodic;
    c->From = PERISCED_FormatTimeOfDay(static_cast<int32_t>(p.Time_From));
    c->To = PERISCED_FormatTimeOfDay(static_cast<int32_t>(p.Time_To));
    c->Interval = PERISCED_FormatTimeOfDay(static_cast<int32_t>(p.TimeInterval));
    const T_ScreenCaptureConfig& cap = copy.Capture;
    c->SequenceIndex = std::to_string(cap.SequenceNr);
    c->TimerActive = p.TimerActive != 0;
    c->PerActions.clear();
    for (const auto& line : p.PeriodicAction) {
        if (line[0] != '\0') c->PerActions.emplace_back(line);
    }
    c->ColorLegend = (cap.Options & CFG_CAPTURE_COLOR_LEGEND) != 0;
    c->Compass = (cap.Options & CFG_CAPTURE_DF_CIRCLE) != 0;
    c->InfoOvl = std::clamp(cap.InfoOvl, 0, 2);
    c->InfoPos = ((cap.InfoPos % 4) + 4) % 4;
    c->InfoStk = ((cap.InfoStk % 2) + 2) % 2;
    c->InfoDefsEnabled = cap.InfoOvl != 0;
    c->InfoDefs.clear();
    for (int i = 0; i < CFG_NUM_CAPTURE_INFO_LINES; ++i) {
        const bool nextUsed = i + 1 < CFG_NUM_CAPTURE_INFO_LINES && cap.InfoDef[i + 1][0] != '\0';
        // An empty line stays only where a line follows it.
        if (cap.InfoDef[i][0] != '\0' || nextUsed) c->InfoDefs.emplace_back(cap.InfoDef[i]);
    }
    c->SequenceName = cap.SequenceName;
    c->FileType = cap.UseJpegFormat == CFG_IMAGE_JPG ? 1 : cap.UseJpegFormat == CFG_IMAGE_PNG ? 2 : 0;
    c->JpegQuality = std::to_string(cap.JpegQuality);
    c->CaptureMacros.clear();
    for (const auto& macro : cap.Macro) {
        if (macro[0] != '\0') c->CaptureMacros.emplace_back(macro);
    }
    c->ScheduleActive = p.ScheduleActive != 0;
    c->ScheduleRows = std::clamp(p.NumEvents, 0, CFG_NUM_SCHEDULE_ENTRIES);
    c->CountSkeds = std::to_string(c->ScheduleRows);
    c->ScheduleTime.assign(CFG_NUM_SCHEDULE_ENTRIES, "");
    c->ScheduleAction.assign(CFG_NUM_SCHEDULE_ENTRIES, "");
    for (int r = 0; r < CFG_NUM_SCHEDULE_ENTRIES; ++r) {
        const T_ScheduleEntry& row = p.Schedule[r];
        if (row.Time >= 0) c->ScheduleTime[r] = PERISCED_FormatTimeOfDay(row.Time);
        c->ScheduleAction[r] = row.ActionCmd;
    }
    const T_ConditionalActionConfig& ca = copy.Conditions;
    c->CaPeriodic = (ca.Active & CFG_COND_ACTIONS_PERIODIC) != 0;
    c->CaOnFft = (ca.Active & CFG_COND_ACTIONS_PER_SPECTRUM) != 0;
    c->CaEvalIntv = std::to_string(ca.EvalIntv);
    c->CaIf.assign(CFG_NUM_CONDITIONAL_ACTIONS, "");
    c->CaThen.assign(CFG_NUM_CONDITIONAL_ACTIONS, "");
    for (int i = 0; i < CFG_NUM_CONDITIONAL_ACTIONS; ++i) {
        c->CaIf[i] = ca.IF[i];
        c->CaThen[i] = ca.THEN[i];
    }
    c->WatchExpression = ca.WatchExpression;
}

void PERIFORM_ReadControls(const T_PeriodicFormControls& c, T_PeriodicFormConfig* copy)
{
    T_PeriodicActionConfig& p = copy->Periodic;
    p.Time_From = PERISCED_ParseTimeOfDay(c.From.c_str());
    p.Time_To = PERISCED_ParseTimeOfDay(c.To.c_str());
    p.TimeInterval = PERISCED_ParseTimeOfDay(c.Interval.c_str());
    p.TimerActive = c.TimerActive ? 1 : 0;
    for (int i = 0; i < CFG_NUM_PERIODIC_ACTION_LINES; ++i) {
        Copy(p.PeriodicAction[i], sizeof p.PeriodicAction[i], Line(c.PerActions, static_cast<size_t>(i)));
    }
    p.ScheduleActive = c.ScheduleActive ? 1 : 0;
    p.NumEvents = PERIFORM_RowCount(c.CountSkeds);
    for (int r = 0; r < CFG_NUM_SCHEDULE_ENTRIES; ++r) {
        const std::string time = Line(c.ScheduleTime, static_cast<size_t>(r));
        p.Schedule[r].Time = time.size() < 3 ? CFG_SCHEDULE_EMPTY : PERISCED_ParseTimeOfDay(time.c_str());
        Copy(p.Schedule[r].ActionCmd, sizeof p.Schedule[r].ActionCmd, Line(c.ScheduleAction, static_cast<size_t>(r)));
    }
    T_ConditionalActionConfig& ca = copy->Conditions;
    ca.Active = (c.CaPeriodic ? CFG_COND_ACTIONS_PERIODIC : 0) | (c.CaOnFft ? CFG_COND_ACTIONS_PER_SPECTRUM : 0);
    long interval = 0;
    ca.EvalIntv = ParseNumber(c.CaEvalIntv, &interval)
                      ? static_cast<int32_t>(std::max<long>(std::min<long>(interval, 86400000), CFG_MIN_CONDITION_INTERVAL_MS))
                      : 200;
    for (int i = 0; i < CFG_NUM_CONDITIONAL_ACTIONS; ++i) {
        Copy(ca.IF[i], sizeof ca.IF[i], Blanked(Line(c.CaIf, static_cast<size_t>(i))));
        Copy(ca.THEN[i], sizeof ca.THEN[i], Blanked(Line(c.CaThen, static_cast<size_t>(i))));
        ConditionLineFlags[i] = 0;
    }
    Copy(ca.WatchExpression, sizeof ca.WatchExpression, c.WatchExpression);
    T_ScreenCaptureConfig& cap = copy->Capture;
    Copy(cap.SequenceName, sizeof cap.SequenceName, c.SequenceName);
    long number = 0;
    cap.SequenceNr = ParseNumber(c.SequenceIndex, &number) ? static_cast<int32_t>(number) : UConfig.ScreenCapture.SequenceNr;
    cap.Options = (c.ColorLegend ? CFG_CAPTURE_COLOR_LEGEND : 0) | (c.Compass ? CFG_CAPTURE_DF_CIRCLE : 0);
    cap.InfoOvl = c.InfoOvl;
    cap.InfoPos = c.InfoPos;
    cap.InfoStk = c.InfoStk;
    for (int i = 0; i < CFG_NUM_CAPTURE_INFO_LINES; ++i) {
        Copy(cap.InfoDef[i], sizeof cap.InfoDef[i], Line(c.InfoDefs, static_cast<size_t>(i)));
    }
    cap.UseJpegFormat = c.FileType;
    if (ParseNumber(c.JpegQuality, &number)) cap.JpegQuality = static_cast<int32_t>(number);
    for (int i = 0; i < CFG_NUM_CAPTURE_MACROS; ++i) {
        Copy(cap.Macro[i], sizeof cap.Macro[i], Line(c.CaptureMacros, static_cast<size_t>(i)));
    }
}

std::string PERIFORM_RunMacro(const char* macro)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, macro);
    const int result = CLI_ExecuteLine(context);
    std::string text = ResultText(context, result);
    CLI_ReleaseContext(context);
    return text;
}

std::string PERIFORM_TestPeriodicLines(const std::vector<std::string>& lines)
{
    std::string shown = "ok";
    for (size_t i = 0; i < std::min<size_t>(lines.size(), CFG_NUM_PERIODIC_ACTION_LINES); ++i) {
        const std::string line = lines[i].substr(0, CFG_ACTION_COMMAND_SIZE - 1);
        CLI_ErrorText[0] = '\0';
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, line.c_str());
        const int result = CLI_ExecuteLine(context);
        if (result < 0) {
            shown = CLI_ErrorCodeToString(context, result);
            if (CLI_ErrorText[0] != '\0') shown += std::string("(") + CLI_ErrorText + ")";
        }
        context->pszCursor = "";
        CLI_ReleaseContext(context);
    }
    return shown;
}

std::string PERIFORM_TestConditionLine(const T_PeriodicFormConfig& copy, int line, bool* failed)
{
    *failed = false;
    if (line < 0 || line >= CFG_NUM_CONDITIONAL_ACTIONS) return "";
    std::string text;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, copy.Conditions.IF[line]);
    double value = 0.0;
    const int error = CLI_EvalDouble(context, &value);
    if (error < 0) {
        *failed = true;
        text = std::string("Condition: ") + CLI_ErrorCodeToString(context, error) + "; Reaction: ";
    }
    CLI_ReleaseContext(context);
    return text + PERIFORM_RunMacro(copy.Conditions.THEN[line]);
}

void PERISCED_SetFormView(T_PeriodicFormView view)
{
    g_view = std::move(view);
}

void PERISCED_ShowCurrentTime(const char* text)
{
    if (g_view.ShowCurrentTime) g_view.ShowCurrentTime(text);
}

void PERISCED_RefreshStatusWhenVisible()
{
    if (g_view.RefreshStatus) g_view.RefreshStatus();
}

void PERISCED_ShowScheduleResult(const char* text)
{
    if (g_view.ShowScheduleResult) g_view.ShowScheduleResult(text);
}

void PERISCED_ShowPeriodicState(int active, double intervalSeconds)
{
    if (g_view.ShowPeriodicState) g_view.ShowPeriodicState(active, intervalSeconds);
}
