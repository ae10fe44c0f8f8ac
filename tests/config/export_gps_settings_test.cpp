// The export, GPS and interpreter sections: harness tables per section, and the rules beyond one
// key per field (the column count and its clamp, the keys of the columns in use only, the read
// defaults of a missing column, the section order).
#include "config/export_gps_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace export_gps_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using test_support::TempDir;

namespace {

// Checks how the export, GPS and interpreter settings travel between the global UConfig and an INI
// file. Static tables tie a section and key to a field, its value form and the value expected when
// the key is missing, and SECTION_HARNESS_TABLE registers each table with the shared harness. The
// fixture tests save and load a temporary SETTINGS.INI with the same section mask, kUser. They
// work on the one global record, so the fixture clears it and sets the defaults before each test.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// Gives a key name built at run time a lifetime beyond the expression that made it. The text stays
// in a static deque until the program ends; in a growing vector, short strings would move and
// earlier pointers would dangle.
const char* Name(const std::string& text)
{
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

// Returns a reference to the live record, so the tables can take the addresses of its fields.
T_ExportConfig& Export()
{
    return UConfig.Export;
}

// Current() marks a key whose absence leaves the field as it was, Constant() one whose absence
// sets a fixed value. A file without PosEmitInterval keeps the present interval, but one without
// SecondsAddedToGPStoSyncSystemTime sets 0.
const SectionTable kGps{{
    {"GPS_RECEIVER", "PosEmitInterval", &UConfig.Gps.PosEmitInterval, Integer(), Current(), kUser},
    {"GPS_RECEIVER", "Options", &UConfig.Gps.Options, Integer(), Current(), kUser},
    {"GPS_RECEIVER", "SecondsAddedToGPStoSyncSystemTime",
     &UConfig.Gps.SecondsAddedToGPStoSyncSystemTime, Double12(), Constant(0), kUser},
    {"GPS_RECEIVER", "ExportColumnSeparator", &UConfig.Gps.ExportColumnSeparator, Integer(),
     Current(), kUser},
    {"GPS_RECEIVER", "RawLogfile", Text(UConfig.Gps.RawLogfile), String(255), Current(), kUser},
}};
SECTION_HARNESS_TABLE(GpsUser, kGps);

// A missing MsgDisplay reads as 15, although the defaults set 63, so loading a file without the
// key changes the value.
const SectionTable kInterpreter{{
    {"INTERPRETER", "MsgDisplay", &UConfig.Interpreter.MsgDisplay, Integer(), Constant(15), kUser},
    {"INTERPRETER", "CommandFileName", Text(UConfig.Interpreter.CommandFileName), String(255),
     Current(), kUser},
}};
SECTION_HARNESS_TABLE(Interpreter, kInterpreter);

// For FftExportSeparator and FftExportMaxNrBins the missing-key values, 9 and 1024, equal the
// defaults checked at the end of these tests; changing one side alone makes them differ.
const SectionTable kFftExport{{
    {"EXPORT", "NextWriteTime", &Export().NextWriteTime, Double12(), Current(), kUser},
    {"EXPORT", "FftExportOptions", &Export().FftExportOptions, Integer(), Current(), kUser},
    {"EXPORT", "FftExportFormat", &Export().FftExportFormat, Integer(), Current(), kUser},
    {"EXPORT", "FftExportHeaders", &Export().FftExportHeaders, Integer(), Current(), kUser},
    {"EXPORT", "FftExportSeparator", &Export().FftExportSeparator, Integer(), Constant(9), kUser},
    {"EXPORT", "FftExportMaxNrBins", &Export().FftExportMaxNrBins, Integer(), Constant(1024),
     kUser},
    {"EXPORT", "FftExportMaxFileSize", &Export().FftExportMaxFileSize, Integer(), Constant(0),
     kUser},
    {"EXPORT", "FftExportStartFreqHz", &Export().FftExportStartFreqHz, Double12(), Constant(0),
     kUser},
    {"EXPORT", "FftExportFileName", Text(Export().FftExportFileName), String(255), Current(),
     kUser},
    {"EXPORT", "FftExportTimeFormat", Text(Export().FftExportTimeFormat), String(255), Current(),
     kUser},
}};
SECTION_HARNESS_TABLE(FftExport, kFftExport);

// Column rows need the column to be in use: the row state uses all 40 columns.
void AllColumnsInUse()
{
    // With the default count of 4, the rows for column 39 would find no keys in the file.
    Export().NrOfColumns = CFG_MAX_EXPORT_COLUMNS;
}

// Builds the rows in code because the column keys carry a number. The column rows depend on the
// reset function, which raises the count before they are used.
SectionTable ExportFormatTable()
{
    SectionTable t;
    t.reset = AllColumnsInUse;
    const char* s = "EXPORT_FORMAT";
    // The clamp takes the harness's values into 1..40.
    t.rows.push_back(
        {s, "NrOfColumns", &Export().NrOfColumns, Integer(), Constant(5), kUser, Use(17), Use(3)});
    t.rows.push_back({s, "Active", &Export().Active, Integer(), Constant(0), kUser});
    t.rows.push_back({s, "SeparatorChr", &Export().SeparatorChr, Integer(), Constant(9), kUser});
    // The two file names also have read defaults that differ from the defaults of a fresh record,
    // which are "exported.txt" and an empty name.
    t.rows.push_back(
        {s, "FileName", Text(Export().FileName), String(255), Constant("test.txt"), kUser});
    t.rows.push_back(
        {s, "FileName2", Text(Export().FileName2), String(255), Constant("expt2.txt"), kUser});
    // The first two columns show that the number in the key selects the column; 39 is the last
    // index of the 40-column table.
    for (int n : {0, 1, 39}) {
        T_ExportColumn& c = Export().Columns[n];
        const std::string number = std::to_string(n);
        // The title's read default carries the column number too: a missing Title39 reads as
        // "Col39".
        t.rows.push_back({s, Name("Title" + number), Text(c.Title), String(20),
                          Constant(Name("Col" + number)), kUser});
        t.rows.push_back(
            {s, Name("Exprs" + number), Text(c.Exprs), String(80), Constant(""), kUser});
        t.rows.push_back(
            {s, Name("Format" + number), Text(c.Format), String(32), Constant("###0.#"), kUser});
        t.rows.push_back({s, Name("Flags" + number), &c.Flags, Integer(), Constant(0), kUser});
    }
    return t;
}
// Built during static initialization. Name() can be called that early because its deque is a local
// static, constructed on first use.
const SectionTable kExportFormat = ExportFormatTable();
SECTION_HARNESS_TABLE(ExportFormat, kExportFormat);

// Two flags turn around when their key is missing: PwrFailSafe reads as 1 with a default of 0, and
// UsePreciseInterval reads as 0 with a default of 1.
const SectionTable kExportActions{{
    {"EXPORT_ACTIONS", "CmdAfterSpectrum", Text(Export().CmdAfterSpectrum), String(255),
     Constant(""), kUser},
    {"EXPORT_ACTIONS", "CmdBeforeWrite", Text(Export().CmdBeforeWrite), String(255), Constant(""),
     kUser},
    {"EXPORT_ACTIONS", "CmdAfterWrite", Text(Export().CmdAfterWrite), String(255), Constant(""),
     kUser},
    {"EXPORT_ACTIONS", "UsePreciseInterval", &Export().UsePreciseInterval, Integer(), Constant(0),
     kUser},
    {"EXPORT_ACTIONS", "WriteIntervalSec", &Export().WriteIntervalSec, Double12(), Current(),
     kUser},
    {"EXPORT_ACTIONS", "PwrFailSafe", &Export().PwrFailSafe, Integer(), Constant(1), kUser},
}};
SECTION_HARNESS_TABLE(ExportActions, kExportActions);

// ---- rules beyond one key per field ----

class ExportGpsSections : public testing::Test {
  protected:
    // Clearing comes first, then the defaults, so values left by an earlier test or a harness row
    // cannot leak in.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetExportGpsDefaults();
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Writes the user sections and parses the file again into ini. A failed ASSERT leaves only
    // this helper, so the calling test goes on with whatever ini then holds.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }
    // Replaces the whole file before loading. Fields whose missing key means "keep the current
    // value" still carry what was in memory, so a test that loads repeatedly has to reset them
    // itself.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }

    TempDir dir_;
    // Initialized from dir_, so it must stay declared after it.
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(ExportGpsSections, ColumnCountIsClampedAndOnlyItsColumnsAreRead)
{
    struct Case {
        const char* value;  // null: no key
        int32_t columns;
    };
    // 0 and -3 are raised to 1 and 99 is lowered to 40. A value that is no number, "x", gives the
    // same 5 as a missing key.
    const Case cases[] = {{"0", 1}, {"-3", 1},    {"99", 40}, {"40", 40},
                          {"1", 1}, {nullptr, 5}, {"x", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "missing");
        // Needed in each round: the case with 99 fills all 40 titles, and the later case with 1
        // expects the preset "Noise" in column 1.
        CFG_SetExportGpsDefaults();
        std::string text = "[EXPORT_FORMAT]\n";
        if (c.value != nullptr) text += std::string("NrOfColumns=") + c.value + "\n";
        // Writes 41 titles, one more than the table has, so the file offers data beyond the last
        // column even when the count is 40.
        for (int n = 0; n < CFG_MAX_EXPORT_COLUMNS + 1; ++n)
            text += "Title" + std::to_string(n) + "=T" + std::to_string(n) + "\n";
        Load(text);
        EXPECT_EQ(Export().NrOfColumns, c.columns);
        EXPECT_STREQ(Export().Columns[c.columns - 1].Title,
                     ("T" + std::to_string(c.columns - 1)).c_str());
        // The columns after the count keep their contents.
        static const char* const kPresetTitles[] = {"Time", "Noise", "PeakAmpl", "PeakFreq"};
        // With 40 columns in use there is no following element to look at. With 1 the next title
        // is the preset "Noise"; with 5 it is empty, because the presets fill only columns 0 to 3.
        if (c.columns < CFG_MAX_EXPORT_COLUMNS) {
            EXPECT_STREQ(Export().Columns[c.columns].Title,
                         c.columns < 4 ? kPresetTitles[c.columns] : "");
        }
    }
}

TEST_F(ExportGpsSections, MissingColumnKeysGetTheReadDefaultsNotThePresets)
{
    // Three columns are in use but only one has a key. Column 0 must therefore lose its preset
    // "Time" and become "Col0".
    Load("[EXPORT_FORMAT]\nNrOfColumns=3\nTitle1=Level\n");
    const T_ExportColumn* c = Export().Columns;
    EXPECT_STREQ(c[0].Title, "Col0");
    EXPECT_STREQ(c[0].Exprs, "");
    EXPECT_STREQ(c[0].Format, "###0.#");
    EXPECT_STREQ(c[1].Title, "Level");
    EXPECT_STREQ(c[2].Title, "Col2");
    EXPECT_EQ(c[2].Flags, 0);
    // Column 3 is not in use: the preset stays.
    EXPECT_STREQ(c[3].Title, "PeakFreq");
    EXPECT_STREQ(c[3].Exprs, "peak_f(500,2500)");
}

TEST_F(ExportGpsSections, FileWithoutTheSectionsSetsTheConstantReadDefaults)
{
    // These fields get values that differ from their read defaults, so the checks pass only if
    // loading really writes them.
    std::strcpy(Export().CmdAfterSpectrum, "a");
    std::strcpy(Export().CmdBeforeWrite, "b");
    std::strcpy(Export().CmdAfterWrite, "c");
    Export().PwrFailSafe = 0;
    Export().UsePreciseInterval = 1;
    Load("[OTHER]\nx=1\n");
    EXPECT_EQ(Export().PwrFailSafe, 1);
    EXPECT_EQ(Export().UsePreciseInterval, 0);
    EXPECT_STREQ(Export().CmdAfterSpectrum, "");
    EXPECT_STREQ(Export().CmdBeforeWrite, "");
    EXPECT_STREQ(Export().CmdAfterWrite, "");
    EXPECT_STREQ(Export().FileName, "test.txt");
    EXPECT_STREQ(Export().FileName2, "expt2.txt");
    // The missing count reads as 5, not as the preset 4. That brings column 4 into use, which is
    // why its title becomes "Col4" below.
    EXPECT_EQ(Export().NrOfColumns, 5);
    EXPECT_STREQ(Export().Columns[4].Title, "Col4");
    EXPECT_EQ(UConfig.Interpreter.MsgDisplay, 15);
    // Keys read with the current value keep the defaults.
    EXPECT_EQ(Export().WriteIntervalSec, 1.0);
    EXPECT_STREQ(Export().FftExportFileName, "FftLog1.txt");
    EXPECT_EQ(UConfig.Gps.PosEmitInterval, 10);
}

TEST_F(ExportGpsSections, ColumnsAreWrittenColumnByColumnUpToTheCount)
{
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> expected = {"NrOfColumns", "Active", "SeparatorChr", "FileName",
                                         "FileName2"};
    // The default count is 4, so the keys run from Title0 to Flags3.
    for (int n = 0; n < 4; ++n) {
        for (const char* key : {"Title", "Exprs", "Format", "Flags"})
            expected.push_back(key + std::to_string(n));
    }
    EXPECT_EQ(ini.ReadSectionKeys("EXPORT_FORMAT"), expected);
    EXPECT_EQ(ini.ReadString("EXPORT_FORMAT", "Exprs2", ""), "peak_a(500,2500)");

    // A count beyond the table writes the 40 columns.
    std::remove(path_.c_str());
    // Set directly in memory, where the clamp applied on loading does not take part; the saver has
    // to limit the count itself.
    Export().NrOfColumns = 55;
    Save(&ini);
    EXPECT_TRUE(ini.ValueExists("EXPORT_FORMAT", "Flags39"));
    EXPECT_FALSE(ini.ValueExists("EXPORT_FORMAT", "Title40"));
}

TEST_F(ExportGpsSections, SectionsAndKeysComeInTheirOrder)
{
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> sections;
    for (const std::string& s : ini.ReadSections()) {
        // The user mask writes other sections too, so only the ones tested here are collected. The
        // rfind at position 0 is a prefix test that accepts EXPORT, EXPORT_FORMAT and
        // EXPORT_ACTIONS.
        if (s == "GPS_RECEIVER" || s == "INTERPRETER" || s.rfind("EXPORT", 0) == 0)
            sections.push_back(s);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"GPS_RECEIVER", "INTERPRETER", "EXPORT",
                                                  "EXPORT_FORMAT", "EXPORT_ACTIONS"}));
    // Comparing whole vectors checks the order and also that no further key is written.
    EXPECT_EQ(
        ini.ReadSectionKeys("GPS_RECEIVER"),
        (std::vector<std::string>{"PosEmitInterval", "Options", "SecondsAddedToGPStoSyncSystemTime",
                                  "ExportColumnSeparator", "RawLogfile"}));
    EXPECT_EQ(ini.ReadSectionKeys("EXPORT"),
              (std::vector<std::string>{
                  "NextWriteTime", "FftExportOptions", "FftExportFormat", "FftExportHeaders",
                  "FftExportSeparator", "FftExportMaxNrBins", "FftExportMaxFileSize",
                  "FftExportStartFreqHz", "FftExportFileName", "FftExportTimeFormat"}));
    EXPECT_EQ(ini.ReadSectionKeys("EXPORT_ACTIONS"),
              (std::vector<std::string>{"CmdAfterSpectrum", "CmdBeforeWrite", "CmdAfterWrite",
                                        "UsePreciseInterval", "WriteIntervalSec", "PwrFailSafe"}));
}

TEST_F(ExportGpsSections, FileNamesFromWindowsReadWithSlashes)
{
    Load(
        "[GPS_RECEIVER]\nRawLogfile=logs\\nmea.txt\n[INTERPRETER]\nCommandFileName=..\\cmd\\a.txt\n"
        "[EXPORT]\nFftExportFileName=\"x\\\"+str(\"YYMMDD\",now)\n"
        "[EXPORT_FORMAT]\nFileName=out\\e1.txt\nFileName2=out\\e2.txt\n");
    EXPECT_STREQ(UConfig.Gps.RawLogfile, "logs/nmea.txt");
    EXPECT_STREQ(UConfig.Interpreter.CommandFileName, "../cmd/a.txt");
    EXPECT_STREQ(Export().FileName, "out/e1.txt");
    EXPECT_STREQ(Export().FileName2, "out/e2.txt");
    // The FFT export's name may be an expression: it stays as written.
    EXPECT_STREQ(Export().FftExportFileName, "\"x\\\"+str(\"YYMMDD\",now)");
}

// No file is loaded here: these are the values SetUp leaves. Several differ from what a missing
// key reads as, for example 4 columns against 5.
TEST_F(ExportGpsSections, Defaults)
{
    const T_ExportConfig& e = Export();
    EXPECT_EQ(e.NrOfColumns, 4);
    EXPECT_STREQ(e.Columns[0].Title, "Time");
    EXPECT_STREQ(e.Columns[0].Exprs, "time");
    EXPECT_STREQ(e.Columns[0].Format, "YYYY-MM-DD hh:mm:ss");
    EXPECT_STREQ(e.Columns[1].Exprs, "noise_n(500,2500)");
    EXPECT_STREQ(e.Columns[2].Title, "PeakAmpl");
    EXPECT_STREQ(e.Columns[3].Format, "###0.0#");
    EXPECT_STREQ(e.Columns[4].Title, "");
    EXPECT_EQ(e.SeparatorChr, 9);
    EXPECT_STREQ(e.FileName, "exported.txt");
    EXPECT_STREQ(e.FileName2, "");
    EXPECT_EQ(e.UsePreciseInterval, 1);
    EXPECT_EQ(e.WriteIntervalSec, 1.0);
    EXPECT_EQ(e.PwrFailSafe, 0);
    EXPECT_EQ(e.FftExportSeparator, 9);
    EXPECT_EQ(e.FftExportMaxNrBins, 1024);
    EXPECT_STREQ(e.FftExportFileName, "FftLog1.txt");
    EXPECT_STREQ(e.FftExportTimeFormat, "YYYY-MM-DD hh:mm:ss.s");
    EXPECT_EQ(UConfig.Gps.PosEmitInterval, 10);
    EXPECT_EQ(UConfig.Gps.Options, 0);
    EXPECT_EQ(UConfig.Gps.ExportColumnSeparator, 32);
    EXPECT_EQ(UConfig.Interpreter.MsgDisplay, 63);
    std::string dir = APP_DataFilesDirectory();
    // Makes the expected path the same whether or not the directory comes with a trailing slash.
    if (dir.back() != '/') dir += '/';
    EXPECT_EQ(std::string(UConfig.Interpreter.CommandFileName), dir + "command_files/testcmd.txt");
}

}  // namespace

}  // namespace export_gps_settings_test
