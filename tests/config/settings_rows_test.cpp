// Every row of every section of the settings files, walked as the generic code walks them:
// each row's field gets a value of its own, all sections are saved, every field is given
// another value, the sections are loaded again, and each field must hold its saved value
// again (a row written only for other readers must carry its field's value in the file).
// Where a row has a script name, "cfg.<name>" must read the field. Keys written only under a
// condition are brought under it by a second walk; at the end every row with a value must
// have been checked. The rows' own shape is checked too: keys unique within their section, a
// script name for each row of the script's table and the table's field for each such row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "config/color_df_settings.h"
#include "config/freq_marker_settings.h"
#include "config/general_settings.h"
#include "config/settings_rows.h"
#include "config/settings_table.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "config/winamp_plugins.h"
#include "media/play_list.h"
#include "platform/ini_file.h"
#include "script/interpreter.h"
#include "settings_script_fixture.h"
#include "startup_defaults.h"
#include "util/help_launcher.h"
#include "util/units.h"

namespace settings_rows_test {

namespace {

using script_test::Evaluate;

// A row and the place it comes from: the section list (0 = the machine file, the last = the
// user-menu file) and the section's name.
struct RowRef {
    const T_CFG_SettingRow* row;
    std::string section;
    std::string key;
    size_t file;  // 0 machine file, 1 user file, 2 user-menu file
    std::string Name() const { return "[" + section + "] " + key; }
};

constexpr size_t kMachineFile = 0;
constexpr size_t kUserFile = 1;
constexpr size_t kUserMenuFile = 2;

std::vector<RowRef> AllRows()
{
    std::vector<RowRef> rows;
    const auto add = [&rows](T_CFG_SectionList sections, size_t file) {
        for (const T_CFG_Section& section : sections) {
            for (const T_CFG_SettingRow& row : section.Rows) {
                rows.push_back({&row, CFG_SectionName(section),
                                row.Form == T_CFG_Form::WindowPosition ? "<window position>"
                                                                       : CFG_KeyName(row.Key),
                                file});
            }
        }
    };
    const std::vector<T_CFG_SectionList> lists = CFG_AllSettingsSections();
    for (size_t i = 0; i < lists.size(); ++i) add(lists[i], i == 0 ? kMachineFile : kUserFile);
    add(CFG_UserMenuSections(), kUserMenuFile);
    return rows;
}

// Rows whose value the walk sets, saves and loads: every row with a field and a key.
bool HasValue(const T_CFG_SettingRow& row)
{
    if (row.Form == T_CFG_Form::Step || row.Field == nullptr) return false;
    return row.Form == T_CFG_Form::WindowPosition || row.Key.Name != nullptr;
}

// ---- field values ----

// A field's value: numbers (six of them for a window position) or a text.
struct FieldValue {
    std::vector<double> numbers;
    std::string text;
    bool operator==(const FieldValue&) const = default;
};

std::string Describe(const FieldValue& v)
{
    if (v.numbers.empty()) return "\"" + v.text + "\"";
    std::string out;
    for (double n : v.numbers) out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}

FieldValue Get(const T_CFG_SettingRow& row)
{
    FieldValue v;
    switch (row.Form) {
        case T_CFG_Form::Integer:
            v.numbers = {static_cast<double>(*static_cast<const int32_t*>(row.Field))};
            break;
        case T_CFG_Form::Double:
        case T_CFG_Form::DoublePrecise:
        case T_CFG_Form::WholeSeconds:
            v.numbers = {*static_cast<const double*>(row.Field)};
            break;
        case T_CFG_Form::Float:
            v.numbers = {*static_cast<const float*>(row.Field)};
            break;
        case T_CFG_Form::Flag:
            v.numbers = {static_cast<double>(*static_cast<const uint8_t*>(row.Field))};
            break;
        case T_CFG_Form::WindowPosition: {
            const auto* p = static_cast<const T_WindowPosition*>(row.Field);
            v.numbers = {static_cast<double>(p->Left),   static_cast<double>(p->Top),
                         static_cast<double>(p->Width),  static_cast<double>(p->Height),
                         static_cast<double>(p->Visible), static_cast<double>(p->FormStyle)};
            break;
        }
        case T_CFG_Form::Text:
        case T_CFG_Form::FileName:
        case T_CFG_Form::SlashedFileName:
            v.text = static_cast<const char*>(row.Field);
            break;
        case T_CFG_Form::Step:
            break;
    }
    return v;
}

void Set(const T_CFG_SettingRow& row, const FieldValue& v)
{
    switch (row.Form) {
        case T_CFG_Form::Integer:
            *static_cast<int32_t*>(row.Field) = static_cast<int32_t>(v.numbers[0]);
            break;
        case T_CFG_Form::Double:
        case T_CFG_Form::DoublePrecise:
        case T_CFG_Form::WholeSeconds:
            *static_cast<double*>(row.Field) = v.numbers[0];
            break;
        case T_CFG_Form::Float:
            *static_cast<float*>(row.Field) = static_cast<float>(v.numbers[0]);
            break;
        case T_CFG_Form::Flag:
            *static_cast<uint8_t*>(row.Field) = static_cast<uint8_t>(v.numbers[0]);
            break;
        case T_CFG_Form::WindowPosition: {
            auto* p = static_cast<T_WindowPosition*>(row.Field);
            p->Left = static_cast<int32_t>(v.numbers[0]);
            p->Top = static_cast<int32_t>(v.numbers[1]);
            p->Width = static_cast<int32_t>(v.numbers[2]);
            p->Height = static_cast<int32_t>(v.numbers[3]);
            p->Visible = static_cast<int32_t>(v.numbers[4]);
            p->FormStyle = static_cast<int32_t>(v.numbers[5]);
            break;
        }
        case T_CFG_Form::Text:
        case T_CFG_Form::FileName:
        case T_CFG_Form::SlashedFileName:
            ASSERT_LE(v.text.size(), static_cast<size_t>(row.Length));
            std::strcpy(static_cast<char*>(row.Field), v.text.c_str());
            break;
        case T_CFG_Form::Step:
            break;
    }
}

// A number of row n's own inside the row's limits, for a number the row cannot keep.
double InsideLimits(const T_CFG_SettingRow& row, double x, int n)
{
    if (!row.Range.Set || (x >= row.Range.Min && x <= row.Range.Max)) return x;
    const double span = row.Range.Max - row.Range.Min;
    if (row.IsInteger() || row.Form == T_CFG_Form::WholeSeconds) {
        return row.Range.Min + static_cast<double>(n % (static_cast<int64_t>(span) + 1));
    }
    // A multiple of a quarter, so that the written text reads back exactly.
    const double inside = std::round((row.Range.Min + span * ((n % 997) + 0.25) / 1000.0) * 4.0) / 4.0;
    return std::clamp(inside, row.Range.Min, row.Range.Max);
}

FieldValue DistinctNumber(const RowRef& ref, int n);

// A value of row n's own: no other row gets it, it survives the row's written form, and it
// lies where no correction on loading moves it (inside the row's limits).
FieldValue Distinct(const RowRef& ref, int n)
{
    FieldValue v = DistinctNumber(ref, n);
    if (v.numbers.size() == 1) v.numbers[0] = InsideLimits(*ref.row, v.numbers[0], n);
    return v;
}

FieldValue DistinctNumber(const RowRef& ref, int n)
{
    const T_CFG_SettingRow& row = *ref.row;
    switch (row.Form) {
        case T_CFG_Form::Integer:
        case T_CFG_Form::WholeSeconds:
            return {{1000.0 + n}, {}};
        case T_CFG_Form::Double:
        case T_CFG_Form::DoublePrecise:
            return {{1000.25 + n}, {}};
        case T_CFG_Form::Float:
            return {{100.5 + n}, {}};
        case T_CFG_Form::Flag:
            return {{1.0}, {}};
        case T_CFG_Form::WindowPosition:
            return {{10.0 + n, 20.0 + n, 300.0 + n, 200.0 + n, 1.0, 2.0}, {}};
        case T_CFG_Form::Text:
            return {{}, "v" + std::to_string(n)};
        case T_CFG_Form::FileName:
        case T_CFG_Form::SlashedFileName:
            return {{}, "d/f" + std::to_string(n)};
        case T_CFG_Form::Step:
            break;
    }
    return {};
}

// Another value than the one saved, held while loading, so that a row that does not load
// its key is seen.
FieldValue Other(const FieldValue& saved)
{
    FieldValue v = saved;
    for (double& n : v.numbers) n = n == 0.0 ? 1.0 : (n == 1.0 ? 0.0 : -n - 7.0);
    if (v.numbers.empty()) v.text = saved.text == "o" ? "p" : "o";
    return v;
}

// Keys whose loading limits or rewrites the value, with a value they keep; and the keys that
// bring other rows' keys under their conditions.
FieldValue Override(const RowRef& ref, const FieldValue& distinct)
{
    const std::string& s = ref.section;
    const std::string& k = ref.key;
    FieldValue v = distinct;
    const auto is = [&](const char* section, const char* key) { return s == section && k == key; };
    const auto number = [](double x) { return FieldValue{{x}, {}}; };
    if (is("SOUND_THREAD", "ADC_Channels")) return number(3);  // 1..4
    if (is("SCHEDULE", "NumEvents")) return number(CFG_NUM_SCHEDULE_ENTRIES);  // every row
    if (is("EXPORT_FORMAT", "NrOfColumns")) return number(CFG_MAX_EXPORT_COLUMNS);
    if ((s == "FFT_INPUT" || s == "FFT_INPUT2") && k == "Same4AllChnls") return number(0);
    if ((s == "FFT_OUTPUT" || s == "FFT_OUTPUT2") && k.rfind("PhysicalUnit", 0) == 0) {
        return number(k == "PhysicalUnit" ? UNIT_DB : UNIT_VOLT);
    }
    if (is("SYSTEM", "PerformanceTimerFrequency")) return number(1.000125e9);  // plausible
    if (is("SIGNAL_GENERATOR", "NoiseOn")) return number(1);  // read as a switch
    // The remote spectrum is on in both of the places that switch it.
    if (is("GENERAL", "RigControlFlags")) return number(CFG_RIGCTRL_REMOTE_SPECTRUM | 0x100);
    if (is("DISPLAY", "SpectrumSource")) return number(1);
    if (s == "WatchHistoryPlotter" && k.rfind("PenWidth", 0) == 0) {
        return number(CFG_WATCH_MIN_PEN_WIDTH + 1 + static_cast<int>(distinct.numbers[0]) %
                                                        (CFG_WATCH_MAX_PEN_WIDTH - CFG_WATCH_MIN_PEN_WIDTH));
    }
    // Loading marks a button's caption as due.
    if (s == "MACRO_BUTTONS" && k.rfind("Options", 0) == 0) {
        return number(static_cast<int32_t>(distinct.numbers[0]) | CFG_MACRO_CAPTION_DUE);
    }
    return v;
}

// The second walk: a marker keeps a value of its own only without an expression.
FieldValue SecondWalkOverride(const RowRef& ref, const FieldValue& first)
{
    if (ref.section == "FREQ_MARKERS" && ref.key.rfind("GetFunc", 0) == 0) return {{}, ""};
    return first;
}

// ---- the walk ----

class SettingsRowsWalk : public settings_script_test::SettingsScriptTest {
protected:
    void SetUp() override
    {
        SettingsScriptTest::SetUp();
        savedFileCount_ = CmdLineAudioFileCount;
        savedColorDF_ = ColorDFConfig;
        CmdLineAudioFileCount = 1;  // no play list is loaded from a file
        config_test::StartUpDefaults();
        rows_ = AllRows();
    }
    void TearDown() override
    {
        CmdLineAudioFileCount = savedFileCount_;
        ColorDFConfig = savedColorDF_;
        HELP_BrowserCommand[0] = '\0';
        WPH_SetEnabledPlugins("");
        std::memset(UserMenuTable, 0, sizeof UserMenuTable);
        std::memset(FreqMarkerState, 0, sizeof FreqMarkerState);
        PLAYLIST_Clear(&AudioPlayList);
        AudioPlayList.PlaylistName[0] = '\0';
        config_test::StartUpDefaults();
        SettingsScriptTest::TearDown();
    }

    // Sets every row, saves, sets other values, loads; returns the rows checked.
    std::set<const T_CFG_SettingRow*> Walk(bool second)
    {
        int n = 0;
        for (const RowRef& ref : rows_) {
            ++n;
            if (!HasValue(*ref.row)) continue;
            FieldValue v = Override(ref, Distinct(ref, n));
            if (second) v = SecondWalkOverride(ref, v);
            Set(*ref.row, v);
        }
        // Rows that share a field give it the value set last.
        std::map<const T_CFG_SettingRow*, FieldValue> saved;
        for (const RowRef& ref : rows_) {
            if (HasValue(*ref.row)) saved[ref.row] = Get(*ref.row);
        }

        CIniFile files[3];
        SaveAll(files);
        for (const RowRef& ref : rows_) {
            if (HasValue(*ref.row)) Set(*ref.row, Other(saved[ref.row]));
        }
        LoadAll(files);

        std::set<const T_CFG_SettingRow*> checked;
        for (const RowRef& ref : rows_) {
            const T_CFG_SettingRow& row = *ref.row;
            if (!HasValue(row)) continue;
            const CIniFile& ini = files[ref.file];
            const bool written = row.Form == T_CFG_Form::WindowPosition
                                     ? ini.ValueExists(ref.section, "Left")
                                     : ini.ValueExists(ref.section, ref.key);
            if (!written) continue;  // a key written only under a condition
            if ((row.Flags & CFG_ROW_SAVE_ONLY) != 0) {
                EXPECT_TRUE(WrittenAs(ini, ref, saved[ref.row])) << ref.Name() << " written wrongly";
            } else {
                EXPECT_TRUE(saved[ref.row] == Get(row))
                    << ref.Name() << ": saved " << Describe(saved[ref.row]) << ", loaded "
                    << Describe(Get(row));
            }
            if (row.ScriptName != nullptr) ExpectScriptReads(ref);
            checked.insert(ref.row);
        }
        return checked;
    }

    static void SaveAll(CIniFile* files)
    {
        const std::vector<T_CFG_SectionList> lists = CFG_AllSettingsSections();
        for (size_t i = 0; i < lists.size(); ++i) {
            CFG_SaveSections(files[i == 0 ? kMachineFile : kUserFile], lists[i]);
        }
        CFG_SaveSections(files[kUserMenuFile], CFG_UserMenuSections());
        // Through their text, as a file would carry them.
        for (int f = 0; f < 3; ++f) files[f].LoadFromText(files[f].ToText());
    }

    static void LoadAll(const CIniFile* files)
    {
        const std::vector<T_CFG_SectionList> lists = CFG_AllSettingsSections();
        for (size_t i = 0; i < lists.size(); ++i) {
            CFG_LoadSections(files[i == 0 ? kMachineFile : kUserFile], lists[i]);
        }
        CFG_LoadSections(files[kUserMenuFile], CFG_UserMenuSections());
    }

    // The text of a key written for other readers, read as its form reads it.
    static bool WrittenAs(const CIniFile& ini, const RowRef& ref, const FieldValue& value)
    {
        const T_CFG_SettingRow& row = *ref.row;
        if (row.IsText()) return ini.ReadString(ref.section, ref.key, "") == value.text;
        if (row.IsInteger()) return ini.ReadInteger(ref.section, ref.key, -1) == value.numbers[0];
        return CFG_ReadDouble(ini, ref.section.c_str(), ref.key.c_str(), NAN) == value.numbers[0];
    }

    static void ExpectScriptReads(const RowRef& ref)
    {
        const T_CFG_SettingRow& row = *ref.row;
        const std::string name = std::string("cfg.") + row.ScriptName;
        if ((row.Flags & CFG_ROW_SCRIPT_UNUSABLE) != 0) {
            EXPECT_EQ(Evaluate(name).error, CLI_ERR_TYPE_CONFLICT) << name;
            return;
        }
        if (row.IsText()) {
            const script_test::Result r = Evaluate(name);
            EXPECT_EQ(r.error, 0) << name;
            EXPECT_EQ(r.s, static_cast<const char*>(row.Field)) << name;
            return;
        }
        const int count = row.ScriptCount > 0 ? row.ScriptCount : 1;
        for (int i = 0; i < count; ++i) {
            const std::string element =
                row.ScriptCount > 0 ? name + "[" + std::to_string(i) + "]" : name;
            const script_test::Result r = Evaluate(element);
            EXPECT_EQ(r.error, 0) << element;
            const double field =
                row.IsInteger() ? static_cast<const int32_t*>(row.Field)[i]
                                : static_cast<const double*>(row.Field)[i];
            EXPECT_EQ(r.Number(), field) << element;
        }
    }

    std::vector<RowRef> rows_;
    int32_t savedFileCount_ = 0;
    T_ColorDFConfig savedColorDF_{};
};

TEST_F(SettingsRowsWalk, EveryRowIsSavedLoadedAndReadByItsScriptName)
{
    std::set<const T_CFG_SettingRow*> checked = Walk(false);
    for (const T_CFG_SettingRow* row : Walk(true)) checked.insert(row);

    std::set<size_t> files;
    for (const RowRef& ref : rows_) {
        if (!HasValue(*ref.row)) continue;
        files.insert(ref.file);
        EXPECT_TRUE(checked.count(ref.row) == 1) << ref.Name() << " was never written";
    }
    EXPECT_EQ(files, (std::set<size_t>{kMachineFile, kUserFile, kUserMenuFile}));
}

TEST(SettingsRowsShape, KeysAreUniqueInTheirSections)
{
    std::map<std::string, std::set<std::string>> keys;
    for (const RowRef& ref : AllRows()) {
        const T_CFG_SettingRow& row = *ref.row;
        if (row.Key.Name == nullptr && row.Form != T_CFG_Form::WindowPosition) continue;
        const std::string file = std::to_string(ref.file) + ref.section;
        EXPECT_TRUE(keys[file].insert(ref.key).second) << ref.Name() << " has two rows";
    }
}

TEST(SettingsRowsShape, TheScriptsTableIsMadeOfTheNamedRows)
{
    std::set<std::string> named;
    for (const RowRef& ref : AllRows()) {
        const T_CFG_SettingRow& row = *ref.row;
        if (row.ScriptName == nullptr) continue;
        EXPECT_TRUE(named.insert(row.ScriptName).second) << row.ScriptName << " names two rows";
        const T_CFG_SettingsTableRow* entry = CFG_FindSetting(CFG_SettingsTable, row.ScriptName);
        ASSERT_NE(entry, nullptr) << row.ScriptName << " is not in the table";
        EXPECT_EQ(entry->Target, row.Field) << row.ScriptName;
        EXPECT_EQ(entry->Count, row.ScriptCount) << row.ScriptName;
        EXPECT_EQ(entry->MaxLength, row.IsText() ? row.Length : 0) << row.ScriptName;
    }
    for (int i = 0; i < CFG_NUM_SETTINGS; ++i) {
        const T_CFG_SettingsTableRow& entry = CFG_SettingsTable[i];
        EXPECT_EQ(named.count(entry.Name) == 1, entry.Type != CFG_SETTING_NO_TARGET) << entry.Name;
    }
}

}  // namespace

}  // namespace settings_rows_test
