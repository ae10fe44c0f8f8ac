// Defaults of the periodic, scheduled and conditional actions and of the screen capture, and
// their sections [CAPTURE], [SCHEDULE], [SCHEDULE0] .. [SCHEDULE49] and [CONDITIONAL_ACTIONS].
#include "config/action_settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr const char* kCaptureSection = "CAPTURE";
constexpr const char* kScheduleSection = "SCHEDULE";
constexpr const char* kConditionsSection = "CONDITIONAL_ACTIONS";

constexpr const char* kCaptureCommand = "capture";
constexpr int32_t kDefaultNumEvents = 12;
constexpr int32_t kDefaultEvalIntv = 200;

// The first four schedule rows capture the screen at these times of day.
constexpr int32_t kDefaultScheduleTimes[] = {79200, 0, 14400, 21600};  // 22:00, 0:00, 4:00, 6:00

constexpr const char* kDefaultInfoLines[] = {
    R"("Date="+str("YYYY-MM-DD",now)+" Time="+str("hh:mm",now))",
    R"("Freq= "+str("###0.#",water.f_min)+"..."+str("###0.#",water.f_max)+" Hz")",
};

// Info-line values carry a leading '$' in the file: the file's reader would otherwise drop
// leading blanks, and a line that itself begins with '$' (a hexadecimal number) would lose
// that character on the way back.
constexpr char kInfoLineMark = '$';

// A time of day written in whole seconds, truncated towards zero; values beyond the 32-bit
// range (or no number at all) cannot be converted and are saturated instead.
int32_t WholeSeconds(double seconds)
{
    if (std::isnan(seconds)) return 0;
    if (seconds >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (seconds <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

std::string RowSection(int row)
{
    return CFG_IndexedKeyName(kScheduleSection, row);
}

// A missing key keeps the current line; a stored value loses one leading '$'.
void LoadInfoLine(const CIniFile& ini, const char* s, const char* key, char* field, int32_t size)
{
    if (!ini.ValueExists(s, key)) return;
    std::string text = CFG_ReadString(ini, s, key, "");
    if (!text.empty() && text[0] == kInfoLineMark) text.erase(0, 1);
    CopyText(field, size, text);
}

void SaveInfoLine(CIniFile& ini, const char* s, const char* key, const char* field)
{
    const std::string text = kInfoLineMark + std::string(field);
    CFG_WriteString(ini, s, key, text.c_str());
}

void LoadCapture(const CIniFile& ini)
{
    const char* s = kCaptureSection;
    T_PeriodicActionConfig& p = UConfig.PeriodicActions;
    T_ScreenCaptureConfig& c = UConfig.ScreenCapture;
    // Written as whole seconds, but read as doubles so that a value with a fraction keeps it.
    ReadDouble(ini, s, "Time_From", &p.Time_From);
    ReadDouble(ini, s, "Time_To", &p.Time_To);
    ReadDouble(ini, s, "TimeInterval", &p.TimeInterval);
    ReadInt(ini, s, "TimerActive", &p.TimerActive);
    for (int k = 0; k < CFG_NUM_PERIODIC_ACTION_LINES; ++k) {
        ReadText(ini, s, CFG_ChannelKeyName("PeriodicAction", k).c_str(), p.PeriodicAction[k],
                 CFG_ACTION_COMMAND_SIZE);
    }
    ReadInt(ini, s, "ScheduleActive", &p.ScheduleActive);
    ReadInt(ini, s, "Options", &c.Options);
    ReadInt(ini, s, "InfoOvl", &c.InfoOvl);
    ReadInt(ini, s, "InfoPos", &c.InfoPos);
    ReadInt(ini, s, "InfoStk", &c.InfoStk, CFG_CAPTURE_STACK_VERTICAL);
    for (int i = 0; i < CFG_NUM_CAPTURE_INFO_LINES; ++i) {
        LoadInfoLine(ini, s, CFG_IndexedKeyName("InfoDef", i).c_str(), c.InfoDef[i],
                     sizeof c.InfoDef[i]);
    }
    ReadInt(ini, s, "SequenceNr", &c.SequenceNr);
    cfg_paths::ReadFileName(ini, s, "SequenceName", c.SequenceName, sizeof c.SequenceName);
    ReadInt(ini, s, "UseJpegFormat", &c.UseJpegFormat, CFG_IMAGE_JPG);
    ReadInt(ini, s, "JpegQuality", &c.JpegQuality);
    for (int i = 0; i < CFG_NUM_CAPTURE_MACROS; ++i) {
        ReadText(ini, s, CFG_IndexedKeyName("Macro", i).c_str(), c.Macro[i], sizeof c.Macro[i]);
    }
}

void SaveCapture(CIniFile& ini)
{
    const char* s = kCaptureSection;
    const T_PeriodicActionConfig& p = UConfig.PeriodicActions;
    const T_ScreenCaptureConfig& c = UConfig.ScreenCapture;
    CFG_WriteInteger(ini, s, "Time_From", WholeSeconds(p.Time_From));
    CFG_WriteInteger(ini, s, "Time_To", WholeSeconds(p.Time_To));
    CFG_WriteInteger(ini, s, "TimeInterval", WholeSeconds(p.TimeInterval));
    CFG_WriteInteger(ini, s, "TimerActive", p.TimerActive);
    for (int k = 0; k < CFG_NUM_PERIODIC_ACTION_LINES; ++k) {
        CFG_WriteString(ini, s, CFG_ChannelKeyName("PeriodicAction", k).c_str(),
                        p.PeriodicAction[k]);
    }
    CFG_WriteInteger(ini, s, "ScheduleActive", p.ScheduleActive);
    CFG_WriteInteger(ini, s, "Options", c.Options);
    CFG_WriteInteger(ini, s, "InfoOvl", c.InfoOvl);
    CFG_WriteInteger(ini, s, "InfoPos", c.InfoPos);
    CFG_WriteInteger(ini, s, "InfoStk", c.InfoStk);
    for (int i = 0; i < CFG_NUM_CAPTURE_INFO_LINES; ++i) {
        SaveInfoLine(ini, s, CFG_IndexedKeyName("InfoDef", i).c_str(), c.InfoDef[i]);
    }
    CFG_WriteInteger(ini, s, "SequenceNr", c.SequenceNr);
    CFG_WriteString(ini, s, "SequenceName", c.SequenceName);
    CFG_WriteInteger(ini, s, "UseJpegFormat", c.UseJpegFormat);
    CFG_WriteInteger(ini, s, "JpegQuality", c.JpegQuality);
    for (int i = 0; i < CFG_NUM_CAPTURE_MACROS; ++i) {
        CFG_WriteString(ini, s, CFG_IndexedKeyName("Macro", i).c_str(), c.Macro[i]);
    }
}

void LoadSchedule(const CIniFile& ini)
{
    T_PeriodicActionConfig& p = UConfig.PeriodicActions;
    ReadInt(ini, kScheduleSection, "NumEvents", &p.NumEvents, kDefaultNumEvents);
    p.NumEvents = std::min(p.NumEvents, CFG_NUM_SCHEDULE_ENTRIES);
    // Rows beyond the count keep what they hold.
    for (int row = 0; row < p.NumEvents; ++row) {
        const std::string section = RowSection(row);
        T_ScheduleEntry& e = p.Schedule[row];
        ReadInt(ini, section.c_str(), "Time", &e.Time);
        ReadText(ini, section.c_str(), "ActionCmd", e.ActionCmd, sizeof e.ActionCmd,
                 kCaptureCommand);
    }
}

void SaveSchedule(CIniFile& ini)
{
    T_PeriodicActionConfig& p = UConfig.PeriodicActions;
    p.NumEvents = std::min(p.NumEvents, CFG_NUM_SCHEDULE_ENTRIES);
    CFG_WriteInteger(ini, kScheduleSection, "NumEvents", p.NumEvents);
    for (int row = 0; row < p.NumEvents; ++row) {
        const std::string section = RowSection(row);
        const T_ScheduleEntry& e = p.Schedule[row];
        CFG_WriteInteger(ini, section.c_str(), "Time", e.Time);
        CFG_WriteString(ini, section.c_str(), "ActionCmd", e.ActionCmd);
    }
}

void LoadConditions(const CIniFile& ini)
{
    const char* s = kConditionsSection;
    T_ConditionalActionConfig& c = UConfig.ConditionalActions;
    ReadInt(ini, s, "Active", &c.Active, 0);
    ReadInt(ini, s, "EvalIntv", &c.EvalIntv, kDefaultEvalIntv);
    c.EvalIntv = std::max(c.EvalIntv, CFG_MIN_CONDITION_INTERVAL_MS);
    for (int i = 0; i < CFG_NUM_CONDITIONAL_ACTIONS; ++i) {
        ReadText(ini, s, CFG_IndexedKeyName("IF", i).c_str(), c.IF[i], sizeof c.IF[i], "");
        ReadText(ini, s, CFG_IndexedKeyName("THEN", i).c_str(), c.THEN[i], sizeof c.THEN[i], "");
    }
    ReadText(ini, s, "WatchExpression", c.WatchExpression, sizeof c.WatchExpression, "");
}

void SaveConditions(CIniFile& ini)
{
    const char* s = kConditionsSection;
    const T_ConditionalActionConfig& c = UConfig.ConditionalActions;
    CFG_WriteInteger(ini, s, "Active", c.Active);
    CFG_WriteInteger(ini, s, "EvalIntv", c.EvalIntv);
    // All lines, also the empty ones, so that a shorter table replaces a longer one.
    for (int i = 0; i < CFG_NUM_CONDITIONAL_ACTIONS; ++i) {
        CFG_WriteString(ini, s, CFG_IndexedKeyName("IF", i).c_str(), c.IF[i]);
        CFG_WriteString(ini, s, CFG_IndexedKeyName("THEN", i).c_str(), c.THEN[i]);
    }
    CFG_WriteString(ini, s, "WatchExpression", c.WatchExpression);
}

}  // namespace

void CFG_SetPeriodicActionDefaults(T_PeriodicActionConfig* actions)
{
    T_PeriodicActionConfig& p = *actions;
    std::memset(&p, 0, sizeof p);
    p.Time_From = 0.0;
    p.Time_To = 86399.0;  // 23:59:59
    p.TimeInterval = 900.0;
    p.TimerActive = 0;
    CopyText(p.PeriodicAction[0], CFG_ACTION_COMMAND_SIZE, kCaptureCommand);
    p.ScheduleActive = 0;
    p.NumEvents = kDefaultNumEvents;
    for (int row = 0; row < CFG_NUM_SCHEDULE_ENTRIES; ++row) {
        T_ScheduleEntry& e = p.Schedule[row];
        if (row < static_cast<int>(std::size(kDefaultScheduleTimes))) {
            e.Time = kDefaultScheduleTimes[row];
            CopyText(e.ActionCmd, sizeof e.ActionCmd, kCaptureCommand);
        } else {
            e.Time = CFG_SCHEDULE_EMPTY;
        }
    }
}

void CFG_SetConditionalActionDefaults(T_ConditionalActionConfig* conditions)
{
    T_ConditionalActionConfig& c = *conditions;
    std::memset(&c, 0, sizeof c);
    c.Active = 0;
    c.EvalIntv = kDefaultEvalIntv;
}

void CFG_SetScreenCaptureDefaults(T_ScreenCaptureConfig* capture)
{
    T_ScreenCaptureConfig& c = *capture;
    std::memset(&c, 0, sizeof c);
    c.Options = CFG_CAPTURE_COLOR_LEGEND;
    c.InfoOvl = CFG_CAPTURE_INFO_BOX;
    c.InfoPos = CFG_CAPTURE_LEFT_BOTTOM;
    c.InfoStk = CFG_CAPTURE_STACK_VERTICAL;
    for (size_t i = 0; i < std::size(kDefaultInfoLines); ++i) {
        CopyText(c.InfoDef[i], sizeof c.InfoDef[i], kDefaultInfoLines[i]);
    }
    c.SequenceNr = 0;
    CopyText(c.SequenceName, sizeof c.SequenceName, CFG_GetDataSubfolder("screenshots") + "capt");
    c.UseJpegFormat = CFG_IMAGE_JPG;
    c.JpegQuality = 50;
}

void CFG_LoadActionSections(const CIniFile& ini)
{
    LoadCapture(ini);
    LoadSchedule(ini);
    LoadConditions(ini);
}

void CFG_SaveActionSections(CIniFile& ini)
{
    SaveCapture(ini);
    SaveSchedule(ini);
    SaveConditions(ini);
}

const char* CFG_ImageTypeExtension(int32_t imageType)
{
    switch (imageType) {
        case CFG_IMAGE_BMP: return "bmp";
        case CFG_IMAGE_JPG: return "jpg";
        case CFG_IMAGE_PNG: return "png";
        default: return "___";
    }
}
