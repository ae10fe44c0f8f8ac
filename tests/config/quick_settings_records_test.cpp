// The Quick-Settings presets, byte for byte: every preset, in every variant its inputs select,
// is applied on three starting states (the defaults, and the settings two other presets leave
// with a few fields changed by hand), and each record a preset may touch (the user record, the
// machine record, the macro buttons, the digimode channels) must come out exactly as kept in
// tests/fixtures/config/golden/quick_settings_presets.txt. The fixture holds, per case and
// record, the bytes that differ from the starting state; a difference is reported by the
// settings key of the field it lies in.
//
// The fixture was written once by this test with TELVORO_WRITE_GOLDEN=1 in the environment;
// that is only for a deliberate change of what a preset sets, never to make a failure pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_hooks.h"
#include "config/defaults.h"
#include "config/digimode_settings.h"
#include "config/machine_config.h"
#include "config/macro_settings.h"
#include "config/quick_settings.h"
#include "config/section_io.h"
#include "config/settings_table.h"
#include "config/user_config.h"
#include "display/display_arrangement.h"
#include "display/display_layout.h"
#include "analysis/analyser_queries.h"
#include "platform/instance_info.h"
#include "plugin_rate.h"

namespace quick_settings_records_test {

namespace {

std::string GoldenPath()
{
    return std::string(TELVORO_FIXTURES_DIR) + "/config/golden/quick_settings_presets.txt";
}

bool Writing()
{
    const char* value = std::getenv("TELVORO_WRITE_GOLDEN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// A record a preset may change: its name, where it lies and how long it is.
struct Record {
    const char* Name;
    void* Address;
    size_t Size;
};

std::vector<Record> Records()
{
    return {
        {"UConfig", &UConfig, sizeof UConfig},
        {"MConfig", &MConfig, sizeof MConfig},
        {"MacroButtonTable", &MacroButtonTable, sizeof MacroButtonTable},
        {"DigiModeSettings", &DigiModeSettings, sizeof DigiModeSettings},
    };
}

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> TakeRecords()
{
    std::vector<Bytes> all;
    for (const Record& r : Records()) {
        const auto* p = static_cast<const uint8_t*>(r.Address);
        all.emplace_back(p, p + r.Size);
    }
    return all;
}

// The bytes of `after` that differ from `before`, as runs "offset hex..", one per line.
std::string DiffText(const char* name, const Bytes& before, const Bytes& after)
{
    std::string text;
    size_t i = 0;
    constexpr size_t kBlock = 256;  // the records are large: skip equal blocks whole
    while (i < after.size()) {
        const size_t block = std::min(kBlock, after.size() - i);
        if (i % kBlock == 0 && std::memcmp(&before[i], &after[i], block) == 0) {
            i += block;
            continue;
        }
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        char head[64];
        std::snprintf(head, sizeof head, "%s %zu ", name, i);
        text += head;
        for (; i < after.size() && before[i] != after[i]; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", after[i]);
            text += hex;
        }
        text += '\n';
    }
    return text;
}

// The changed bytes of a case's text, record name and offset to value.
std::map<std::pair<std::string, size_t>, uint8_t> ParseDiff(const std::string& text)
{
    std::map<std::pair<std::string, size_t>, uint8_t> bytes;
    std::istringstream lines(text);
    std::string name;
    size_t offset = 0;
    std::string hex;
    while (lines >> name >> offset >> hex) {
        for (size_t k = 0; k + 1 < hex.size(); k += 2) {
            bytes[{name, offset + k / 2}] =
                static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16));
        }
    }
    return bytes;
}

size_t FieldSize(const T_CFG_SettingRow& row)
{
    switch (row.Form) {
        case T_CFG_Form::Integer:
        case T_CFG_Form::Float:
            return 4;
        case T_CFG_Form::Double:
        case T_CFG_Form::DoublePrecise:
        case T_CFG_Form::WholeSeconds:
            return 8;
        case T_CFG_Form::Flag:
            return 1;
        case T_CFG_Form::Text:
        case T_CFG_Form::FileName:
        case T_CFG_Form::SlashedFileName:
            return static_cast<size_t>(row.Length) + 1;
        default:
            return 0;
    }
}

// "[SECTION] Key" of the settings row whose field holds that byte of the record, or "".
std::string KeyOfByte(const std::string& recordName, size_t offset)
{
    for (const Record& r : Records()) {
        if (recordName != r.Name) continue;
        const auto* byte = static_cast<const uint8_t*>(r.Address) + offset;
        for (const T_CFG_SectionList& group : CFG_AllSettingsSections()) {
            for (const T_CFG_Section& section : group) {
                for (const T_CFG_SettingRow& row : section.Rows) {
                    const auto* field = static_cast<const uint8_t*>(row.Field);
                    if (field != nullptr && byte >= field && byte < field + FieldSize(row)) {
                        return "[" + CFG_SectionName(section) + "] " + CFG_KeyName(row.Key);
                    }
                }
            }
        }
    }
    return "";
}

// Every byte where the two case texts disagree, with the settings key it belongs to.
std::string DescribeDifferences(const std::string& expected, const std::string& actual)
{
    const auto want = ParseDiff(expected);
    const auto got = ParseDiff(actual);
    std::map<std::pair<std::string, size_t>, bool> offsets;
    for (const auto& [where, value] : want) offsets[where] = true;
    for (const auto& [where, value] : got) offsets[where] = true;
    std::string text;
    for (const auto& [where, unused] : offsets) {
        const auto w = want.find(where);
        const auto g = got.find(where);
        if (w != want.end() && g != got.end() && w->second == g->second) continue;
        auto value = [](const auto& it, const auto& end) {
            return it != end ? std::to_string(it->second) : std::string("unchanged");
        };
        char line[200];
        std::snprintf(line, sizeof line, "%s+%zu %s: expected %s, got %s\n", where.first.c_str(),
                      where.second, KeyOfByte(where.first, where.second).c_str(),
                      value(w, want.end()).c_str(), value(g, got.end()).c_str());
        text += line;
        if (text.size() > 4000) break;
    }
    return text;
}

// ---- the cases ----

void SetInputDevice(const char* name)
{
    cfg_io::CopyText(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver,
                     name);
}

struct Case {
    std::string Name;
    uint32_t Preset;
    double P1;
    double P2;
    std::function<void()> Arrange;
};

void Nothing() {}

void FileServer()
{
    UConfig.ConsADCactive = 1;
}

void TwoChannels()
{
    UConfig.ADC_Channels = 2;
}

void PlugInReceiver()
{
    SetInputDevice("ExtIO_RTL.dll");
    SetPluginHardwareRate(2048000.0);
}

void Perseus()
{
    SetInputDevice("Perseus");
    MConfig.PerseusAdcClockFrequency = 80.5e6;
}

void SdrIq()
{
    SetInputDevice("SDR-IQ / SDR-14");
}

void DecodingDigimode()
{
    DigiModeSettings[0].Active = 1;
    DigiModeSettings[0].fc_rx = 1200.0;
}

std::vector<Case> Cases()
{
    std::vector<Case> all = {
        {"factory settings", 0, 0, 0, Nothing},
        {"slow CW 1 s", 1, 800, 0, Nothing},
        {"slow CW 1 s, high tone", 1, 6000, 0, Nothing},
        {"slow CW 1 s, file server", 1, 6000, 0, FileServer},
        {"slow CW 1 s, below 10 Hz", 1, 5, 0, Nothing},
        {"slow CW 1 s, I/Q plug-in", 1, 800, 0, PlugInReceiver},
        {"slow CW 3 s", 2, 800, 0, Nothing},
        {"slow CW 10 s", 3, 800, 0, Nothing},
        {"slow CW 10 s, below 10 Hz", 3, 5, 0, Nothing},
        {"slow CW 10 s, Perseus", 3, 800, 0, Perseus},
        {"slow CW 30 s", 4, 800, 30, Nothing},
        {"slow CW 60 s", 4, 800, 60, Nothing},
        {"slow CW 120 s", 4, 800, 120, Nothing},
        {"slow CW 120 s, below 10 Hz", 4, 5, 120, Nothing},
        {"nothing of its own 5", 5, 0, 0, Nothing},
        {"nothing of its own 6", 6, 0, 0, Nothing},
        {"Morse tape", 7, 0, 0, Nothing},
        {"QRSS 60 s with calibrator", 8, 60, 0.004, Nothing},
        {"QRSS 600 s with calibrator", 8, 600, 0.001, Nothing},
        {"QRSS step below 3 s", 8, 2.9, 0.004, Nothing},
        {"QRSS with calibrator, SDR-IQ", 8, 120, 0.002, SdrIq},
        {"nothing of its own 9", 9, 0, 0, Nothing},
        {"CW filter", 10, 650, 100, Nothing},
        {"CW filter, two channels", 10, 650, 100, TwoChannels},
        {"CW filter, Perseus", 10, 650, 100, Perseus},
        {"CW filter, SDR-IQ", 10, 650, 100, SdrIq},
        {"CW filter, plug-in", 10, 650, 100, PlugInReceiver},
        {"MT Hell 5 Hz", 11, 1000, 0, Nothing},
        {"MT Hell 10 Hz", 12, 1000, 0, Nothing},
        {"MT Hell 10 Hz, decoding", 12, 1000, 0, DecodingDigimode},
        {"DC receiver 96k", 13, 96000, 0, Nothing},
        {"DC receiver 196k", 13, 196078, 0, Nothing},
        {"sferics", 14, 0, 0, Nothing},
        {"sferics, file server", 14, 0, 0, FileServer},
        {"sferics, two channels", 14, 0, 0, TwoChannels},
        {"animal voices", 15, 0, 0, Nothing},
        {"bat converter", 16, 0, 0, Nothing},
        {"bat converter, file server, two channels", 16, 0, 0,
         [] {
             FileServer();
             TwoChannels();
         }},
        {"hydrophone mono", 17, 0, 0, Nothing},
        {"hydrophone two channels", 17, 1, 0, Nothing},
        {"hydrophone stereo", 17, 2, 0, Nothing},
        {"hydrophone unknown mode", 17, 3, 0, Nothing},
        {"two tones", 18, 1200, 1700, Nothing},
        {"SINAD", 19, 1000, 0, Nothing},
        {"AF generator", 20, 1000, 0, Nothing},
        {"beyond the last", 21, 0, 0, Nothing},
    };
    return all;
}

// The starting states: the defaults, and two others made by presets and a few fields more.
struct Start {
    const char* Name;
    std::function<void()> Make;
};

void CommonInputs()
{
    SetInputDevice("default");
    MConfig.PerseusAdcClockFrequency = 0.0;
    SetPluginHardwareRate(0.0);
    UConfig.SampleRate = 11025;
    UConfig.ConsADCactive = 0;
    UConfig.FSliderMax = 100;
}

std::vector<Start> Starts()
{
    return {
        {"defaults", CommonInputs},
        {"after the stereo hydrophone",
         [] {
             CFG_ApplyQuickSettings(CFG_QS_HYDROPHONE, 2, 0);
             CommonInputs();
             UConfig.SampleRate = 44100;
             UConfig.FSliderMax = 3000;
             UConfig.Analyser[0].Channel[0].CenterFrequency = 1000.0;
             UConfig.Display[0].FreqOffset = 100.0;
             UConfig.Display[0].Section[0].FreqMin = 200.0;
             UConfig.Display[0].Section[0].FreqMax = 900.0;
         }},
        {"after the DC receiver",
         [] {
             CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER, 96000, 0);
             CommonInputs();
             UConfig.SampleRate = 8000;
             UConfig.SampleRateDivisor = 2;
             UConfig.Analyser[0].Channel[0].CenterFrequency = 300.0;
             UConfig.FreqMarkers.Marker[5].Color = 123;
             cfg_io::CopyText(MacroButtonTable[1].Commands, sizeof MacroButtonTable[1].Commands,
                              "REM mine");
             UConfig.Generator.Osc[2].SinFreq = 77.0;
         }},
    };
}

class QuickSettingsRecords : public testing::Test {
  protected:
    void SetUp() override
    {
        savedDir_ = APP_DataFilesDirectory();
        savedHooks_ = CFG_Hooks;
        savedWidth_ = DisplayImageWidth[0];
        savedHeight_ = DisplayImageHeight[0];
        // A fixed data directory and display size: palette paths and bin-fitted ranges must
        // not depend on where and after what the test runs.
        APP_SetDataFilesDirectory("/telvoro-data");
        CFG_Hooks.DisplaySectionPixels = SPECDISP_GetSectionSize;
        DisplayImageWidth[0] = 800;
        DisplayImageHeight[0] = 480;
    }
    void TearDown() override
    {
        SetPluginHardwareRate(0.0);
        CFG_Hooks = savedHooks_;
        DisplayImageWidth[0] = savedWidth_;
        DisplayImageHeight[0] = savedHeight_;
        CommonInputs();
        DigiModeSettings[0].Active = 0;
        DigiModeSettings[0].fc_rx = 0.0;
        CFG_LoadDefaults();
        InitDefaultMacroButtons();
        APP_SetDataFilesDirectory(savedDir_);
    }

    std::string savedDir_;
    T_ConfigHooks savedHooks_{};
    int32_t savedWidth_ = 0;
    int32_t savedHeight_ = 0;
};

// The text of one case on one start: its title line and the changed bytes of each record.
std::string RunCase(const Start& start, const Case& c)
{
    CFG_LoadDefaults();
    InitDefaultMacroButtons();
    DigiModeSettings[0].Active = 0;
    DigiModeSettings[0].fc_rx = 0.0;
    start.Make();
    c.Arrange();
    const std::vector<Bytes> before = TakeRecords();
    CFG_ApplyQuickSettings(c.Preset, c.P1, c.P2);
    const std::vector<Bytes> after = TakeRecords();
    std::string text;
    const std::vector<Record> records = Records();
    for (size_t r = 0; r < records.size(); ++r) {
        text += DiffText(records[r].Name, before[r], after[r]);
    }
    return text;
}

std::string Title(const Start& start, const Case& c)
{
    return "case " + std::to_string(c.Preset) + " " + c.Name + " / " + start.Name;
}

// The golden file's cases: title line to the lines that follow it.
std::map<std::string, std::string> ReadGolden()
{
    std::map<std::string, std::string> cases;
    std::ifstream in(GoldenPath());
    std::string line;
    std::string title;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) == 0) {
            title = line;
            cases[title];
        } else if (!title.empty()) {
            cases[title] += line + "\n";
        }
    }
    return cases;
}

TEST_F(QuickSettingsRecords, EveryPresetChangesExactlyTheKeptBytes)
{
    if (Writing()) {
        std::ofstream out(GoldenPath());
        for (const Start& start : Starts()) {
            for (const Case& c : Cases()) out << Title(start, c) << "\n" << RunCase(start, c);
        }
        ASSERT_TRUE(out.good());
        GTEST_SKIP() << "written " << GoldenPath();
    }
    const std::map<std::string, std::string> golden = ReadGolden();
    ASSERT_FALSE(golden.empty()) << GoldenPath();
    for (const Start& start : Starts()) {
        for (const Case& c : Cases()) {
            const std::string title = Title(start, c);
            const auto kept = golden.find(title);
            ASSERT_NE(kept, golden.end()) << title << " is missing from " << GoldenPath();
            const std::string actual = RunCase(start, c);
            EXPECT_EQ(actual, kept->second)
                << title << "\n" << DescribeDifferences(kept->second, actual);
        }
    }
}

// The fixture must show each preset's own work: a preset that changed nothing at all on the
// defaults would make the comparison above empty for it.
TEST_F(QuickSettingsRecords, KeptBytesShowEveryPresetAtWork)
{
    const std::map<std::string, std::string> golden = ReadGolden();
    for (const Case& c : Cases()) {
        const std::string title = Title(Starts()[0], c);
        const auto kept = golden.find(title);
        ASSERT_NE(kept, golden.end()) << title;
        if (c.Preset > CFG_QS_LAST) {
            EXPECT_TRUE(kept->second.empty()) << title;
        } else {
            EXPECT_FALSE(kept->second.empty()) << title;
        }
    }
}

}  // namespace

}  // namespace quick_settings_records_test
