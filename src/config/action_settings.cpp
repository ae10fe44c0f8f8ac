// Defaults of the periodic, scheduled and conditional actions and of the screen capture, and
// their sections [CAPTURE], [SCHEDULE], [SCHEDULE0] .. [SCHEDULE49] and [CONDITIONAL_ACTIONS].
#include "config/action_settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "config/data_folders.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr const char* kCaptureCommand = "capture";
constexpr int32_t kDefaultNumEvents = 12;
constexpr int32_t kDefaultEvalIntv = 200;

// The first four schedule rows capture the screen at these times of day.
constexpr int32_t kDefaultScheduleTimes[] = {79200, 0, 14400, 21600};  // 22:00, 0:00, 4:00, 6:00
constexpr int kNumDefaultScheduleRows = static_cast<int>(std::size(kDefaultScheduleTimes));

constexpr const char* kDefaultInfoLines[CFG_NUM_CAPTURE_INFO_LINES] = {
    R"("Date="+str("YYYY-MM-DD",now)+" Time="+str("hh:mm",now))",
    R"("Freq= "+str("###0.#",water.f_min)+"..."+str("###0.#",water.f_max)+" Hz")",
};

// Info-line values carry a leading '$' in the file: the file's reader would otherwise drop
// leading blanks, and a line that itself begins with '$' (a hexadecimal number) would lose
// that character on the way back.
constexpr char kInfoLineMark = '$';

// A missing key keeps the current line; a stored value loses one leading '$'.
void LoadInfoLine(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const std::string key = CFG_KeyName(row.Key);
    if (!ini.ValueExists(s, key)) return;
    std::string text = CFG_ReadString(ini, s, key.c_str(), "");
    if (!text.empty() && text[0] == kInfoLineMark) text.erase(0, 1);
    cfg_io::CopyText(static_cast<char*>(row.Field), row.Length + 1, text);
}

void SaveInfoLine(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const std::string text = kInfoLineMark + std::string(static_cast<const char*>(row.Field));
    CFG_WriteString(ini, s, CFG_KeyName(row.Key).c_str(), text.c_str());
}

// ---- [CAPTURE]: the periodic actions, then the screen capture ----

// The times are written as whole seconds, but read as doubles so that a value with a
// fraction keeps it.
constexpr auto PeriodicRows(T_PeriodicActionConfig& p)
{
    return Join(
        Rows(WholeSeconds("Time_From", p.Time_From).Limits(kSignedSeconds).Default(0.0)
                 .Script("PeriodicStart"),
             WholeSeconds("Time_To", p.Time_To).Limits(kSignedSeconds).Default(86399.0)  // 23:59:59
                 .Script("PeriodicStop"),
             WholeSeconds("TimeInterval", p.TimeInterval).Limits(kSignedSeconds).Default(900.0)
                 .Script("PeriodicIntrvl"),
             Int("TimerActive", p.TimerActive).Limits(kAnyInteger).Default(0)
                 .Script("PeriodicEnable")),
        Repeat<CFG_NUM_PERIODIC_ACTION_LINES>([&p](int k) {
            return Text(ChannelKey("PeriodicAction", k), p.PeriodicAction[k])
                       .Default(k == 0 ? kCaptureCommand : "")
                .Script("PeriodicAction", k == 0);
        }),
        Rows(Int("ScheduleActive", p.ScheduleActive).Limits(kAnyInteger).Default(0)
                 .Script("ScheduleEnable")));
}

constexpr auto CaptureRows(T_ScreenCaptureConfig& c)
{
    return Join(
        Rows(Int("Options", c.Options).Limits(kAnyInteger).Default(CFG_CAPTURE_COLOR_LEGEND)
                 .Script("Capt1Options"),
             Int("InfoOvl", c.InfoOvl).Limits(kAnyInteger).Default(CFG_CAPTURE_INFO_BOX),
             Int("InfoPos", c.InfoPos).Limits(kAnyInteger).Default(CFG_CAPTURE_LEFT_BOTTOM),
             Int("InfoStk", c.InfoStk).Limits(kAnyInteger)
                 .ReadDefault(CFG_CAPTURE_STACK_VERTICAL).Default(CFG_CAPTURE_STACK_VERTICAL)),
        Repeat<CFG_NUM_CAPTURE_INFO_LINES>([&c](int i) {
            const T_CFG_SettingRow line =
                Text(Key("InfoDef", i), c.InfoDef[i])
                    .Default(kDefaultInfoLines[i] != nullptr ? kDefaultInfoLines[i] : "")
                    .LoadWith(LoadInfoLine).SaveWith(SaveInfoLine);
            return i == 0 ? line.Script("Capt1InfoDef1") : line.Script("Capt1InfoDef2", i == 1);
        }),
        Rows(Int("SequenceNr", c.SequenceNr).Limits(Between(0, 2000000000)).Default(0)
                 .Script("Capt1Sequence"),
             FileName("SequenceName", c.SequenceName).SaveWith(CFG_SaveDataFileName)
                 .Script("Capt1FileName"),
             Int("UseJpegFormat", c.UseJpegFormat).Limits(kAnyInteger)
                 .ReadDefault(CFG_IMAGE_JPG).Default(CFG_IMAGE_JPG).Script("Capt1FileType"),
             Int("JpegQuality", c.JpegQuality).Limits(kPercent).Default(50).Script("JpegQuality")),
        Repeat<CFG_NUM_CAPTURE_MACROS>(
            [&c](int i) { return Text(Key("Macro", i), c.Macro[i]); }));
}

// ---- [SCHEDULE] and its rows [SCHEDULE0] .. [SCHEDULE49] ----

void LoadNumEvents(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_ReadRowValue(ini, s, row);
    int32_t& count = *static_cast<int32_t*>(row.Field);
    count = std::min(count, CFG_NUM_SCHEDULE_ENTRIES);
}

void SaveNumEvents(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    int32_t& count = *static_cast<int32_t*>(row.Field);
    count = std::min(count, CFG_NUM_SCHEDULE_ENTRIES);
    CFG_WriteRowValue(ini, s, row);
}

// Rows beyond the count are neither read nor written; they keep what they hold.
bool ScheduleRowInUse(const T_CFG_SettingRow& row)
{
    return row.Index < UConfig.PeriodicActions.NumEvents;
}

constexpr auto ScheduleEntryRows(T_ScheduleEntry& e, int row)
{
    const bool standard = row < kNumDefaultScheduleRows;
    return Rows(Int("Time", e.Time).Limits(kAnyInteger)
                    .Default(standard ? kDefaultScheduleTimes[row] : CFG_SCHEDULE_EMPTY)
                    .OnlyWhen(ScheduleRowInUse).At(row),
                Text("ActionCmd", e.ActionCmd)
                    .ReadDefault(kCaptureCommand).Default(standard ? kCaptureCommand : "")
                    .OnlyWhen(ScheduleRowInUse).At(row));
}

constexpr auto ScheduleRows(T_PeriodicActionConfig& p)
{
    return Rows(Int("NumEvents", p.NumEvents).Limits(Between(INT32_MIN, CFG_NUM_SCHEDULE_ENTRIES))
                    .ReadDefault(kDefaultNumEvents).Default(kDefaultNumEvents)
                    .LoadWith(LoadNumEvents).SaveWith(SaveNumEvents));
}

// ---- [CONDITIONAL_ACTIONS] ----

void LoadEvalInterval(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_ReadRowValue(ini, s, row);
    int32_t& interval = *static_cast<int32_t*>(row.Field);
    interval = std::max(interval, CFG_MIN_CONDITION_INTERVAL_MS);
}

// All lines are written, also the empty ones, so that a shorter table replaces a longer one.
constexpr auto ConditionRows(T_ConditionalActionConfig& c)
{
    return Join(Rows(Int("Active", c.Active).Limits(kAnyInteger).ReadDefault(0).Default(0),
                     Int("EvalIntv", c.EvalIntv)
                         .Limits(Between(CFG_MIN_CONDITION_INTERVAL_MS, 86400000))
                         .ReadDefault(kDefaultEvalIntv).Default(kDefaultEvalIntv)
                         .LoadWith(LoadEvalInterval)),
                Repeat<CFG_NUM_CONDITIONAL_ACTIONS>([&c](int i) {
                    return Rows(Text(Key("IF", i), c.IF[i]).ReadDefault(""),
                                Text(Key("THEN", i), c.THEN[i]).ReadDefault(""));
                }),
                Rows(Text("WatchExpression", c.WatchExpression).ReadDefault("")));
}

constexpr T_UConfig& u = UConfig;
constexpr auto kCaptureRows = Join(PeriodicRows(u.PeriodicActions), CaptureRows(u.ScreenCapture));
constexpr auto kScheduleRows = ScheduleRows(u.PeriodicActions);
constexpr auto kScheduleEntryRows = Instances<CFG_NUM_SCHEDULE_ENTRIES>(
    [](int row) { return ScheduleEntryRows(u.PeriodicActions.Schedule[row], row); });
constexpr auto kConditionRows = ConditionRows(u.ConditionalActions);

constexpr auto AllSections()
{
    std::array<T_CFG_Section, 2 + CFG_NUM_SCHEDULE_ENTRIES + 1> all{};
    all[0] = {"CAPTURE", -1, kCaptureRows};
    all[1] = {"SCHEDULE", -1, kScheduleRows};
    const auto entries = IndexedSections("SCHEDULE", kScheduleEntryRows);
    std::copy(entries.begin(), entries.end(), all.begin() + 2);
    all.back() = {"CONDITIONAL_ACTIONS", -1, kConditionRows};
    return all;
}

constexpr auto kSections = AllSections();

}  // namespace

void CFG_SetPeriodicActionDefaults(T_PeriodicActionConfig* actions)
{
    T_PeriodicActionConfig& p = *actions;
    std::memset(&p, 0, sizeof p);
    CFG_SetRowDefaults(PeriodicRows(p));
    CFG_SetRowDefaults(ScheduleRows(p));
    for (int row = 0; row < CFG_NUM_SCHEDULE_ENTRIES; ++row) {
        CFG_SetRowDefaults(ScheduleEntryRows(p.Schedule[row], row));
    }
}

void CFG_SetConditionalActionDefaults(T_ConditionalActionConfig* conditions)
{
    std::memset(conditions, 0, sizeof *conditions);
    CFG_SetRowDefaults(ConditionRows(*conditions));
}

void CFG_SetScreenCaptureDefaults(T_ScreenCaptureConfig* capture)
{
    T_ScreenCaptureConfig& c = *capture;
    std::memset(&c, 0, sizeof c);
    CFG_SetRowDefaults(CaptureRows(c));
    cfg_io::CopyText(c.SequenceName, sizeof c.SequenceName,
                     CFG_GetDataSubfolder("screenshots") + "capt");
}

T_CFG_SectionList CFG_ActionSections()
{
    return kSections;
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
