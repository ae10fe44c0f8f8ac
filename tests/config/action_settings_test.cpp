// The automation sections: harness tables for [CAPTURE], [SCHEDULE] with its rows and
// [CONDITIONAL_ACTIONS] (first, middle and last lines of each list), and the rules beyond one
// key per field (the '$' of the info lines and of old files, the schedule's row count, the
// shortest evaluation interval, times of day in whole seconds, path separators).
#include "config/action_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace action_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using test_support::TempDir;

namespace {

// The group of sections that the table rows, Load and Save all work with.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

const char* Name(const std::string& text)
{
    // The table rows keep bare pointers to these names for the whole run, so the strings are
    // static and are not removed. A vector would move its strings when it grows and could leave
    // those pointers dangling.
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

void ActionDefaults()
{
    // Resets the three automation blocks and leaves the rest of UConfig as it is.
    CFG_SetPeriodicActionDefaults(&UConfig.PeriodicActions);
    CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
    CFG_SetScreenCaptureDefaults(&UConfig.ScreenCapture);
}

// All schedule rows in use, so that the last one is written too.
void FullSchedule()
{
    ActionDefaults();
    // Saving writes just the first NumEvents rows. With the default of 12, row 49 would never
    // reach the file.
    UConfig.PeriodicActions.NumEvents = CFG_NUM_SCHEDULE_ENTRIES;
}

SectionTable CaptureTable()
{
    const char* s = "CAPTURE";
    // The rows store the addresses of fields in the global configuration, not copies, so the table
    // stays valid after this function returns.
    T_PeriodicActionConfig& p = UConfig.PeriodicActions;
    T_ScreenCaptureConfig& c = UConfig.ScreenCapture;
    SectionTable t;
    t.reset = ActionDefaults;
    // The fourth value of a row is what a missing key leaves behind: Current() keeps the field as
    // it was, Constant(x) sets it to x.
    const auto add = [&](section_harness::Row row) { t.rows.push_back(row); };
    // Times of day are whole seconds in the file; fractions have their own case below.
    add({s, "Time_From", &p.Time_From, Integer(), Current(), kUser, Use(4321)});
    add({s, "Time_To", &p.Time_To, Integer(), Current(), kUser, Use(80000)});
    add({s, "TimeInterval", &p.TimeInterval, Integer(), Current(), kUser, Use(-60)});
    add({s, "TimerActive", &p.TimerActive, Integer(), Current(), kUser});
    // Index 0 has the key PeriodicAction without a number and index k has k + 1, so these three
    // are PeriodicAction, PeriodicAction2 and PeriodicAction20.
    for (int k : {0, 1, 19}) {
        add({s, Name(CFG_ChannelKeyName("PeriodicAction", k)), Text(p.PeriodicAction[k]),
             String(2047), Current(), kUser});
    }
    add({s, "ScheduleActive", &p.ScheduleActive, Integer(), Current(), kUser});
    add({s, "Options", &c.Options, Integer(), Current(), kUser});
    add({s, "InfoOvl", &c.InfoOvl, Integer(), Current(), kUser});
    add({s, "InfoPos", &c.InfoPos, Integer(), Current(), kUser});
    // Unlike the neighbouring options, a missing InfoStk becomes 1 instead of keeping its value;
    // UseJpegFormat below does the same.
    add({s, "InfoStk", &c.InfoStk, Integer(), Constant(1), kUser});
    for (int i : {0, 9}) {
        // The file holds the line behind a '$'; that form has its own cases below.
        add({s, Name("InfoDef" + std::to_string(i)), Text(c.InfoDef[i]), String(255), Current(),
             kUser, {}, {}, section_harness::kMissingKey | section_harness::kUnparsable});
    }
    add({s, "SequenceNr", &c.SequenceNr, Integer(), Current(), kUser});
    add({s, "SequenceName", Text(c.SequenceName), String(255), Current(), kUser});
    add({s, "UseJpegFormat", &c.UseJpegFormat, Integer(), Constant(1), kUser});
    add({s, "JpegQuality", &c.JpegQuality, Integer(), Current(), kUser});
    // Macro keys count from zero, so the last of them is Macro39, unlike the PeriodicAction keys.
    for (int i : {0, 20, 39}) {
        add({s, Name("Macro" + std::to_string(i)), Text(c.Macro[i]), String(255), Current(),
             kUser});
    }
    return t;
}

SectionTable ScheduleTable()
{
    T_PeriodicActionConfig& p = UConfig.PeriodicActions;
    SectionTable t;
    t.reset = FullSchedule;
    // The sample count is the largest the configuration accepts, so the limit on loading does not
    // change it. A missing key gives 12.
    t.rows.push_back({"SCHEDULE", "NumEvents", &p.NumEvents, Integer(), Constant(12), kUser,
                      Use(CFG_NUM_SCHEDULE_ENTRIES)});
    // The first row, the last of the 12 default rows and the last row there is.
    for (int row : {0, 11, 49}) {
        const char* s = Name("SCHEDULE" + std::to_string(row));
        T_ScheduleEntry& e = p.Schedule[row];
        t.rows.push_back({s, "Time", &e.Time, Integer(), Current(), kUser});
        // A missing command becomes "capture", while a missing time keeps the row's value.
        t.rows.push_back(
            {s, "ActionCmd", Text(e.ActionCmd), String(2047), Constant("capture"), kUser});
    }
    return t;
}

SectionTable ConditionsTable()
{
    const char* s = "CONDITIONAL_ACTIONS";
    T_ConditionalActionConfig& c = UConfig.ConditionalActions;
    SectionTable t;
    t.reset = ActionDefaults;
    t.rows.push_back({s, "Active", &c.Active, Integer(), Constant(0), kUser});
    // The sample of 750 lies above the minimum of 50; a smaller one would be raised on loading and
    // would not come back unchanged.
    t.rows.push_back({s, "EvalIntv", &c.EvalIntv, Integer(), Constant(200), kUser, Use(750)});
    for (int i : {0, 100, 199}) {
        const std::string n = std::to_string(i);
        t.rows.push_back(
            {s, Name("IF" + n), Text(c.IF[i]), String(255), Constant(""), kUser});
        t.rows.push_back(
            {s, Name("THEN" + n), Text(c.THEN[i]), String(2047), Constant(""), kUser});
    }
    t.rows.push_back(
        {s, "WatchExpression", Text(c.WatchExpression), String(255), Constant(""), kUser});
    return t;
}

// The tables are built while the globals of this file are initialised, in the order written here,
// so each must stand before the macro that uses it. The names kept inside Name() exist from its
// first call.
const SectionTable kCapture = CaptureTable();
SECTION_HARNESS_TABLE(Capture, kCapture);
const SectionTable kSchedule = ScheduleTable();
SECTION_HARNESS_TABLE(Schedule, kSchedule);
const SectionTable kConditions = ConditionsTable();
SECTION_HARNESS_TABLE(ConditionalActions, kConditions);

// ---- rules beyond one key per field ----

class ActionSections : public testing::Test {
  protected:
    void SetUp() override
    {
        // Clearing comes before the defaults, since ActionDefaults covers just three blocks and
        // would leave other settings from an earlier test.
        CFG_ClearUserConfig();
        ActionDefaults();
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    void Load(const std::string& text)
    {
        // The file is written anew but the configuration is not reset, so fields without a key
        // keep what an earlier Load or the test put there.
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    void Save(CIniFile* ini)
    {
        // A failed assertion leaves just this helper; the calling test goes on and reports its own
        // failures as well.
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        // The saved file is read back as plain keys and texts, so a test sees what was written and
        // not what the loader makes of it.
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }
    // Every schedule row marked, so that a row that is read (or not) shows.
    void MarkRows()
    {
        for (int row = 0; row < CFG_NUM_SCHEDULE_ENTRIES; ++row) {
            T_ScheduleEntry& e = Periodic().Schedule[row];
            // The marks cannot be confused with file contents: RowCountLimitsTheRowsRead writes
            // times from 0 to 54 and commands "cmd n", while a mark has 1000 + n and "row n".
            e.Time = 1000 + row;
            std::snprintf(e.ActionCmd, sizeof e.ActionCmd, "row %d", row);
        }
    }
    T_PeriodicActionConfig& Periodic() { return UConfig.PeriodicActions; }
    T_ScreenCaptureConfig& Capture() { return UConfig.ScreenCapture; }

    TempDir dir_;
    // Members are initialised in the order they are declared, so dir_ has to stay above path_.
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(ActionSections, Defaults)
{
    const T_PeriodicActionConfig& p = Periodic();
    EXPECT_EQ(p.Time_From, 0.0);
    // 86399 is the last second of a day: 24 * 3600 - 1.
    EXPECT_EQ(p.Time_To, 86399.0);
    EXPECT_EQ(p.TimeInterval, 900.0);
    EXPECT_EQ(p.TimerActive, 0);
    EXPECT_STREQ(p.PeriodicAction[0], "capture");
    EXPECT_STREQ(p.PeriodicAction[1], "");
    EXPECT_EQ(p.NumEvents, 12);
    // In seconds since midnight: 22:00, 0:00, 4:00 and 6:00.
    const int32_t times[] = {79200, 0, 14400, 21600};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(p.Schedule[row].Time, times[row]) << row;
        EXPECT_STREQ(p.Schedule[row].ActionCmd, "capture") << row;
    }
    // NumEvents is 12 although four rows have a time, so the rows in use by default include eight
    // empty ones.
    for (int row = 4; row < CFG_NUM_SCHEDULE_ENTRIES; ++row) {
        EXPECT_EQ(p.Schedule[row].Time, CFG_SCHEDULE_EMPTY) << row;
        EXPECT_STREQ(p.Schedule[row].ActionCmd, "") << row;
    }
    EXPECT_EQ(UConfig.ConditionalActions.Active, 0);
    EXPECT_EQ(UConfig.ConditionalActions.EvalIntv, 200);
    const T_ScreenCaptureConfig& c = Capture();
    EXPECT_EQ(c.Options, CFG_CAPTURE_COLOR_LEGEND);
    EXPECT_EQ(c.InfoOvl, CFG_CAPTURE_INFO_BOX);
    EXPECT_EQ(c.InfoPos, CFG_CAPTURE_LEFT_BOTTOM);
    EXPECT_EQ(c.InfoStk, CFG_CAPTURE_STACK_VERTICAL);
    EXPECT_STREQ(c.InfoDef[0], R"("Date="+str("YYYY-MM-DD",now)+" Time="+str("hh:mm",now))");
    EXPECT_STREQ(c.InfoDef[1],
                 R"("Freq= "+str("###0.#",water.f_min)+"..."+str("###0.#",water.f_max)+" Hz")");
    EXPECT_STREQ(c.InfoDef[2], "");
    // The default folder depends on the data directory of the running program, so the expected
    // text is put together here.
    EXPECT_EQ(std::string(c.SequenceName), APP_DataFilesDirectory() + "/screenshots/capt");
    EXPECT_EQ(c.UseJpegFormat, CFG_IMAGE_JPG);
    EXPECT_EQ(c.JpegQuality, 50);
}

TEST_F(ActionSections, TimesOfDayAreWrittenInWholeSecondsTowardsZero)
{
    // Fractions are cut off, not rounded: 86399.99 stays within the day as 86399 instead of
    // becoming 86400, and -0.5 becomes 0, not -1.
    Periodic().Time_From = 900.7;
    Periodic().Time_To = 86399.99;
    Periodic().TimeInterval = -0.5;
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("CAPTURE", "Time_From", ""), "900");
    EXPECT_EQ(ini.ReadString("CAPTURE", "Time_To", ""), "86399");
    EXPECT_EQ(ini.ReadString("CAPTURE", "TimeInterval", ""), "0");
    // Loading the file again shows that the fraction is lost for good, in memory too.
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(Periodic().Time_From, 900.0);
    EXPECT_EQ(Periodic().Time_To, 86399.0);
}

TEST_F(ActionSections, TimesBeyondTheIntegerRangeAreSaturatedWhenWritten)
{
    // Converting a double outside the integer range is undefined in C++, so such values must be
    // limited before the conversion: 1e12 gives the largest 32-bit number, -1e12 the smallest and
    // a NaN gives 0.
    Periodic().Time_From = 1e12;
    Periodic().Time_To = -1e12;
    Periodic().TimeInterval = std::numeric_limits<double>::quiet_NaN();
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("CAPTURE", "Time_From", ""), "2147483647");
    EXPECT_EQ(ini.ReadString("CAPTURE", "Time_To", ""), "-2147483648");
    EXPECT_EQ(ini.ReadString("CAPTURE", "TimeInterval", ""), "0");
}

TEST_F(ActionSections, StoredTimesWithFractionsKeepThem)
{
    // Reading accepts fractions; they are lost when the settings are next saved.
    Load("[CAPTURE]\nTime_From=3600.5\nTime_To=7200.25\nTimeInterval=0.5\n");
    EXPECT_EQ(Periodic().Time_From, 3600.5);
    EXPECT_EQ(Periodic().Time_To, 7200.25);
    EXPECT_EQ(Periodic().TimeInterval, 0.5);
}

TEST_F(ActionSections, InfoLinesLoseOneLeadingDollarWhenRead)
{
    Capture().InfoDef[5][0] = '\0';
    std::snprintf(Capture().InfoDef[6], sizeof Capture().InfoDef[6], "kept");
    // One mark is removed and no more: "$$FF" becomes "$FF", a text that itself starts with a
    // dollar sign.
    Load("[CAPTURE]\nInfoDef3=$abc\nInfoDef4=$$FF\nInfoDef5=plain\n");
    EXPECT_STREQ(Capture().InfoDef[3], "abc");
    EXPECT_STREQ(Capture().InfoDef[4], "$FF");
    EXPECT_STREQ(Capture().InfoDef[5], "plain");  // written without the mark by older versions
    EXPECT_STREQ(Capture().InfoDef[6], "kept");   // missing: the line stays
    // The default lines stay too.
    EXPECT_STREQ(Capture().InfoDef[0],
                 R"("Date="+str("YYYY-MM-DD",now)+" Time="+str("hh:mm",now))");
}

TEST_F(ActionSections, InfoLinesSurviveASaveAndLoadWhateverTheirFirstCharacter)
{
    // The awkward beginnings: a dollar sign, blanks, a dollar sign alone and nothing at all. With
    // the mark in front these are stored as "$$10+x", "$  indented", "$$" and "$", so neither the
    // blanks nor the empty line stands bare after the equals sign.
    const std::vector<std::string> lines = {"abc", "$10+x", "  indented", "$", ""};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::snprintf(Capture().InfoDef[i], sizeof Capture().InfoDef[i], "%s", lines[i].c_str());
    }
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("CAPTURE", "InfoDef0", ""), "$abc");
    EXPECT_EQ(ini.ReadString("CAPTURE", "InfoDef1", ""), "$$10+x");
    // The lines are overwritten before loading, so one that was not read back would show "other".
    // This matters most for the empty line.
    for (auto& line : Capture().InfoDef) std::snprintf(line, sizeof line, "other");
    CFG_LoadConfig(path_.c_str(), kUser);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(Capture().InfoDef[i], lines[i]) << "InfoDef" << i;
    }
}

TEST_F(ActionSections, OldFilesLoseTheDollarOfEveryActionText)
{
    // Files of the oldest format (Info1 without FormatVersion) marked every text with '$'.
    const std::string actions =
        "[CAPTURE]\nPeriodicAction=$capture\nPeriodicAction2=$beep\nInfoDef2=$$abc\n"
        "Macro0=$print(1)\n[SCHEDULE]\nNumEvents=1\n[SCHEDULE0]\nTime=60\nActionCmd=$capture\n"
        "[CONDITIONAL_ACTIONS]\nIF0=$x>1\nTHEN0=$beep\n";
    // Info1 without FormatVersion makes this a file of the oldest format.
    Load("[ABOUT]\nInfo1=old\n" + actions);
    EXPECT_STREQ(Periodic().PeriodicAction[0], "capture");
    EXPECT_STREQ(Periodic().PeriodicAction[1], "beep");
    // An info line loses two marks here, one for the old format and its own: "$$abc" becomes
    // "abc".
    EXPECT_STREQ(Capture().InfoDef[2], "abc");
    EXPECT_STREQ(Capture().Macro[0], "print(1)");
    EXPECT_STREQ(Periodic().Schedule[0].ActionCmd, "capture");
    EXPECT_STREQ(UConfig.ConditionalActions.IF[0], "x>1");
    EXPECT_STREQ(UConfig.ConditionalActions.THEN[0], "beep");

    // In the current format the texts are taken as they are.
    Load("[ABOUT]\nInfo1=new\nFormatVersion=2\n" + actions);
    EXPECT_STREQ(Periodic().PeriodicAction[0], "$capture");
    // The info line still loses its own mark in the current format, while the other texts keep
    // theirs.
    EXPECT_STREQ(Capture().InfoDef[2], "$abc");
    EXPECT_STREQ(Periodic().Schedule[0].ActionCmd, "$capture");
    EXPECT_STREQ(UConfig.ConditionalActions.THEN[0], "$beep");
}

// One NumEvents text, the count that should be in memory after loading and the number of rows
// taken from the file.
struct RowCountCase {
    const char* numEvents;  // null: the key is missing
    int32_t loadedCount;
    int rowsRead;
};

TEST_F(ActionSections, RowCountLimitsTheRowsRead)
{
    // The count and the rows read differ for "-5": the negative number is kept in NumEvents but no
    // row is read. "60" is cut to 50, and a missing key gives 12.
    const RowCountCase cases[] = {
        {"60", 50, 50}, {"50", 50, 50}, {"3", 3, 3}, {"0", 0, 0}, {"-5", -5, 0}, {nullptr, 12, 12},
    };
    for (const RowCountCase& k : cases) {
        // The rows are marked again in each round, because the load before has overwritten some of
        // them.
        MarkRows();
        std::string text;
        if (k.numEvents != nullptr) {
            text += std::string("[SCHEDULE]\nNumEvents=") + k.numEvents + "\n";
        }
        // The file offers 55 rows, more than the configuration has room for, so the limit must
        // come from the loader and not from the file's contents.
        for (int row = 0; row < 55; ++row) {
            text += "[SCHEDULE" + std::to_string(row) + "]\nTime=" + std::to_string(row) +
                    "\nActionCmd=cmd " + std::to_string(row) + "\n";
        }
        Load(text);
        // A null pointer must not be streamed as text, so the missing key gets a label of its own
        // for the failure messages.
        const char* what = k.numEvents != nullptr ? k.numEvents : "(missing)";
        EXPECT_EQ(Periodic().NumEvents, k.loadedCount) << what;
        for (int row = 0; row < CFG_NUM_SCHEDULE_ENTRIES; ++row) {
            const T_ScheduleEntry& e = Periodic().Schedule[row];
            if (row < k.rowsRead) {
                EXPECT_EQ(e.Time, row) << what << ", row " << row;
                EXPECT_EQ(e.ActionCmd, "cmd " + std::to_string(row)) << what << ", row " << row;
            } else {
                // Rows from the count onwards still carry their marks: the loader neither reads
                // nor clears them, even though the file has sections for them.
                EXPECT_EQ(e.Time, 1000 + row) << what << ", row " << row;
                EXPECT_EQ(e.ActionCmd, "row " + std::to_string(row)) << what << ", row " << row;
            }
        }
    }
}

TEST_F(ActionSections, SavingLimitsTheRowCountAndWritesOnlyTheRowsInUse)
{
    Periodic().NumEvents = 70;
    CIniFile ini;
    Save(&ini);
    // Saving corrects the count in memory too, not just in the file.
    EXPECT_EQ(Periodic().NumEvents, 50);
    EXPECT_EQ(ini.ReadInteger("SCHEDULE", "NumEvents", 0), 50);
    EXPECT_TRUE(ini.SectionExists("SCHEDULE49"));
    EXPECT_FALSE(ini.SectionExists("SCHEDULE50"));

    // The old file is removed so that the second save starts without the row sections of the
    // first; SCHEDULE2 would otherwise prove nothing.
    std::remove(path_.c_str());
    Periodic().NumEvents = 2;
    Save(&ini);
    EXPECT_TRUE(ini.SectionExists("SCHEDULE1"));
    EXPECT_FALSE(ini.SectionExists("SCHEDULE2"));
    EXPECT_EQ(ini.ReadSectionKeys("SCHEDULE1"), (std::vector<std::string>{"Time", "ActionCmd"}));
}

TEST_F(ActionSections, RowWithATimeButNoCommandCaptures)
{
    MarkRows();
    // Row 0 has a time and no command, row 1 has just its section heading. Both lose the command
    // marks "row 0" and "row 1" to the fixed default "capture".
    Load("[SCHEDULE]\nNumEvents=2\n[SCHEDULE0]\nTime=3600\n[SCHEDULE1]\n");
    EXPECT_EQ(Periodic().Schedule[0].Time, 3600);
    EXPECT_STREQ(Periodic().Schedule[0].ActionCmd, "capture");
    EXPECT_EQ(Periodic().Schedule[1].Time, 1001);  // the time keeps the row's value
    EXPECT_STREQ(Periodic().Schedule[1].ActionCmd, "capture");
}

TEST_F(ActionSections, EvaluationIntervalIsAtLeastFiftyMilliseconds)
{
    // Values below 50, negative ones included, are raised to 50; from 50 upwards they are taken as
    // they are.
    const std::pair<const char*, int32_t> cases[] = {
        {"10", 50}, {"49", 50}, {"50", 50}, {"51", 51}, {"-200", 50}, {"1000", 1000}};
    for (const auto& [text, expected] : cases) {
        Load(std::string("[CONDITIONAL_ACTIONS]\nEvalIntv=") + text + "\n");
        EXPECT_EQ(UConfig.ConditionalActions.EvalIntv, expected) << text;
    }
    // A missing key neither keeps the 7 nor raises it to 50: the fixed default of 200 takes its
    // place.
    UConfig.ConditionalActions.EvalIntv = 7;
    Load("[CONDITIONAL_ACTIONS]\n");
    EXPECT_EQ(UConfig.ConditionalActions.EvalIntv, 200);
}

TEST_F(ActionSections, AllConditionLinesAreWrittenInPairs)
{
    // One condition in the second pair is filled and everything else stays empty, yet all the keys
    // are expected in the file.
    std::snprintf(UConfig.ConditionalActions.IF[1], 256, "x>1");
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> expected = {"Active", "EvalIntv"};
    for (int i = 0; i < CFG_NUM_CONDITIONAL_ACTIONS; ++i) {
        expected.push_back("IF" + std::to_string(i));
        expected.push_back("THEN" + std::to_string(i));
    }
    expected.push_back("WatchExpression");
    // Comparing the whole list in order makes a missing, additional or moved key fail, so a new
    // key in this section has to be added here as well.
    EXPECT_EQ(ini.ReadSectionKeys("CONDITIONAL_ACTIONS"), expected);
    EXPECT_EQ(ini.ReadString("CONDITIONAL_ACTIONS", "IF1", ""), "x>1");
}

TEST_F(ActionSections, CaptureKeysAreWrittenInOrder)
{
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> expected = {"Time_From", "Time_To", "TimeInterval", "TimerActive"};
    // These 20 keys follow the four timer keys and fill places 4 to 23, which is why
    // PeriodicAction20 is looked for at index 23 below.
    for (int k = 0; k < CFG_NUM_PERIODIC_ACTION_LINES; ++k) {
        expected.push_back(CFG_ChannelKeyName("PeriodicAction", k));
    }
    for (const char* key : {"ScheduleActive", "Options", "InfoOvl", "InfoPos", "InfoStk"}) {
        expected.push_back(key);
    }
    for (int i = 0; i < CFG_NUM_CAPTURE_INFO_LINES; ++i) {
        expected.push_back("InfoDef" + std::to_string(i));
    }
    for (const char* key : {"SequenceNr", "SequenceName", "UseJpegFormat", "JpegQuality"}) {
        expected.push_back(key);
    }
    for (int i = 0; i < CFG_NUM_CAPTURE_MACROS; ++i) {
        expected.push_back("Macro" + std::to_string(i));
    }
    EXPECT_EQ(ini.ReadSectionKeys("CAPTURE"), expected);
    EXPECT_EQ(expected[4], "PeriodicAction");
    EXPECT_EQ(expected[23], "PeriodicAction20");

    const std::vector<std::string> sections = ini.ReadSections();
    const auto capture = std::find(sections.begin(), sections.end(), "CAPTURE");
    ASSERT_LE(capture + 14, sections.end());
    // The default count of 12 decides these distances: SCHEDULE comes directly after CAPTURE,
    // SCHEDULE0 to SCHEDULE11 take places 2 to 13 and the conditional actions follow at 14.
    EXPECT_EQ(*(capture + 1), "SCHEDULE");
    EXPECT_EQ(*(capture + 2), "SCHEDULE0");
    EXPECT_EQ(*(capture + 13), "SCHEDULE11");
    EXPECT_EQ(*(capture + 14), "CONDITIONAL_ACTIONS");
}

TEST_F(ActionSections, CaptureFileNameFromWindowsReadsWithSlashes)
{
    // Each doubled backslash is a single one in the file. Loading turns them into slashes and
    // leaves the drive letter as it is.
    Load("[CAPTURE]\nSequenceName=C:\\data\\screenshots\\capt\n");
    EXPECT_STREQ(Capture().SequenceName, "C:/data/screenshots/capt");
}

}  // namespace

}  // namespace action_settings_test
