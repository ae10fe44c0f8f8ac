// The section harness on a small section of its own (every value form, both kinds of read
// default), and proof that it catches the faults a section's code is likely to have. The
// record sections' own tables (machine_sections_test.cpp and the others) run it through
// CFG_SaveConfig and CFG_LoadConfig.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "platform/ini_file.h"

namespace section_harness_test {

using namespace section_harness;

namespace {

// Each field stands for one way a value can be held or converted. kDemoTable keeps pointers to
// these fields, so a field added here needs a line in LoadDemoSection, in SaveDemoSection and in
// the table.
struct DemoRecord {
    int32_t Count;
    int32_t Baudrate;
    uint32_t Colour;
    int16_t Small;
    uint8_t Enabled;
    float Gain;
    double Offset;
    double Rate;
    double ClockHz;
    char Name[20];  // at most 15 characters
    char Path[64];
    uint32_t Channels;
};

DemoRecord g_demo;

// Faults the demonstration section can be given, one at a time.
enum class Fault {
    None,
    WrongPrecision,    // Offset written "%.16lg"
    FlagWrittenRaw,    // Enabled written as its byte
    ConstantIgnored,   // Baudrate read with the current value as its default
    KeyMisspelt,       // Count written as "Cnt"
    TextNotCut,        // Name read up to the field's size
    ScaleForgotten,    // ClockHz read without multiplying back
};
// Read by both section functions while they run. ResetDemo sets it back to None, so a test has to
// choose its fault after the reset, not before.
Fault g_fault = Fault::None;

constexpr const char* kDemo = "DEMO";

void LoadDemoSection(const CIniFile& ini)
{
    g_demo.Count = ini.ReadInteger(kDemo, "Count", g_demo.Count);
    // The read default is the constant, so a file without the key gives 9600 whatever the field
    // held. With ConstantIgnored a field holding 5 would stay 5.
    g_demo.Baudrate = ini.ReadInteger(kDemo, "Baudrate", g_fault == Fault::ConstantIgnored ? g_demo.Baudrate : 9600);
    // The file holds the colour as a signed number with the same 32 bits: 0xFFFFFFFF is passed on
    // as -1 and the cast back restores it.
    g_demo.Colour = static_cast<uint32_t>(ini.ReadInteger(kDemo, "Colour", static_cast<int32_t>(g_demo.Colour)));
    g_demo.Small = static_cast<int16_t>(ini.ReadInteger(kDemo, "Small", g_demo.Small));
    // Every number but 0 becomes 1, so a 7 in the file loads as 1.
    g_demo.Enabled = ini.ReadInteger(kDemo, "Enabled", g_demo.Enabled) != 0 ? 1 : 0;
    g_demo.Gain = static_cast<float>(CFG_ReadDouble(ini, kDemo, "Gain", g_demo.Gain));
    g_demo.Offset = CFG_ReadDouble(ini, kDemo, "Offset", g_demo.Offset);
    g_demo.Rate = CFG_ReadDouble(ini, kDemo, "Rate", 48000.0);
    // The file holds megahertz and the field hertz. The default is scaled down too, because the
    // next line multiplies whatever comes back: 66666666.667 Hz stands as 66.666666667 and returns
    // times 1e6.
    const double mhz = CFG_ReadDouble(ini, kDemo, "ClockMHz", g_demo.ClockHz / 1e6);
    g_demo.ClockHz = g_fault == Fault::ScaleForgotten ? mhz : mhz * 1e6;
    // The present name is copied first, because g_demo.Name is the buffer being filled and must
    // not be its own default text as well.
    const std::string name(g_demo.Name);
    // The size counts the terminating zero: 16 leaves the 15 characters that the table's
    // String(15) expects, though the field has room for 19.
    CFG_ReadStringBuffer(ini, kDemo, "Name", -999999, g_demo.Name,
                         g_fault == Fault::TextNotCut ? sizeof g_demo.Name : 16, name.c_str());
    CFG_ReadStringBuffer(ini, kDemo, "Path", -999999, g_demo.Path, sizeof g_demo.Path, "default.txt");
    // The current bits are turned into list text to act as the read default, so a missing key goes
    // through the same conversion back to bits as a present one.
    char list[CFG_NUMBER_LIST_SIZE];
    CFG_BitsToNumberList(g_demo.Channels, list);
    g_demo.Channels = CFG_NumberListToBits(CFG_ReadString(ini, kDemo, "Channels", list).c_str());
}

void SaveDemoSection(CIniFile& ini)
{
    CFG_WriteInteger(ini, kDemo, g_fault == Fault::KeyMisspelt ? "Cnt" : "Count", g_demo.Count);
    CFG_WriteInteger(ini, kDemo, "Baudrate", g_demo.Baudrate);
    CFG_WriteInteger(ini, kDemo, "Colour", static_cast<int32_t>(g_demo.Colour));
    CFG_WriteInteger(ini, kDemo, "Small", g_demo.Small);
    // Any set byte is written as 1. The raw form would write a byte of 2 as 2, which
    // FlagWrittenRaw provokes.
    CFG_WriteInteger(ini, kDemo, "Enabled", g_fault == Fault::FlagWrittenRaw ? g_demo.Enabled : (g_demo.Enabled != 0));
    CFG_WriteDouble(ini, kDemo, "Gain", g_demo.Gain);
    if (g_fault == Fault::WrongPrecision) {
        CFG_WriteDoublePrecise(ini, kDemo, "Offset", g_demo.Offset);
    } else {
        CFG_WriteDouble(ini, kDemo, "Offset", g_demo.Offset);
    }
    CFG_WriteDoublePrecise(ini, kDemo, "Rate", g_demo.Rate);
    CFG_WriteDouble(ini, kDemo, "ClockMHz", g_demo.ClockHz / 1e6);
    CFG_WriteString(ini, kDemo, "Name", g_demo.Name);
    CFG_WriteString(ini, kDemo, "Path", g_demo.Path);
    char list[CFG_NUMBER_LIST_SIZE];
    CFG_BitsToNumberList(g_demo.Channels, list);
    CFG_WriteString(ini, kDemo, "Channels", list);
}

// The demonstration section stands outside the records, so it has a store of its own that
// goes through a real file the same way.
int SaveDemo(const char* path, uint8_t /*flags*/)
{
    // The file is read before the section is put into it, so what it already holds is carried over
    // to the saved file. If reading fails, 0 is returned and nothing is written.
    CIniFile ini;
    if (!ini.LoadFromFile(path)) return 0;
    SaveDemoSection(ini);
    return ini.SaveToFile(path) ? 1 : 0;
}

void LoadDemo(const char* path, uint8_t /*flags*/)
{
    // The result is dropped on purpose: the section is read even when the file could not be, which
    // leaves the read defaults to decide.
    CIniFile ini;
    (void)ini.LoadFromFile(path);
    LoadDemoSection(ini);
}

void ResetDemo()
{
    // Zeroes the whole record and also ends any fault that is still set.
    g_demo = DemoRecord{};
    g_fault = Fault::None;
}

// States independently what the two section functions should do: Constant rows are those read with
// a fixed default (Baudrate, Rate, Path), Current rows those that keep the field.
// RestoresTheFieldAfterARow picks rows 0 and 9 by index, so the order matters.
const SectionTable kDemoTable{
    {
        {kDemo, "Count", &g_demo.Count, Integer(), Current(), 2},
        {kDemo, "Baudrate", &g_demo.Baudrate, Integer(), Constant(9600), 2},
        {kDemo, "Colour", &g_demo.Colour, Colour(), Current(), 2},
        {kDemo, "Small", &g_demo.Small, Integer(), Current(), 2},
        {kDemo, "Enabled", &g_demo.Enabled, Flag(), Current(), 2},
        {kDemo, "Gain", &g_demo.Gain, Double12(), Current(), 2},
        {kDemo, "Offset", &g_demo.Offset, Double12(), Current(), 2},
        {kDemo, "Rate", &g_demo.Rate, Double16(), Constant(48000.0), 2},
        {kDemo, "ClockMHz", &g_demo.ClockHz, Scaled(1e-6), Current(), 2, Use(66666666.667)},
        {kDemo, "Name", Text(g_demo.Name), String(15), Current(), 2},
        {kDemo, "Path", Text(g_demo.Path), String(63), Constant("default.txt"), 2},
        {kDemo, "Channels", &g_demo.Channels, BitList(), Current(), 2},
    },
    ResetDemo,
    Store{SaveDemo, LoadDemo},
};

SECTION_HARNESS_TABLE(Demo, kDemoTable);

const Row& DemoRow(const char* key)
{
    for (const Row& row : kDemoTable.rows) {
        if (std::string(row.key) == key) return row;
    }
    // The first row is returned so that the reference stays valid. In HarnessCatchesFault this
    // call runs inside FailuresOf, so the message lands in the collected list instead of failing
    // the test directly.
    ADD_FAILURE() << "no demonstration row " << key;
    return kDemoTable.rows.front();
}

// The messages of the failures that body reports, which are kept from the test's own result.
std::vector<std::string> FailuresOf(const std::function<void()>& body)
{
    testing::TestPartResultArray results;
    {
        // The reporter takes over only within this block and only for this thread; its destructor
        // puts the usual one back before the messages are read.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

struct FaultCase {
    Fault fault;
    const char* key;
    // A check gets a row and a store but not the table, so it is not handed ResetDemo, which would
    // clear the fault under test.
    void (*check)(const Row&, const Store&);
    const char* message;
};

class HarnessCatchesFault : public testing::TestWithParam<FaultCase> {};

TEST_P(HarnessCatchesFault, Reports)
{
    const FaultCase& c = GetParam();
    ResetDemo();
    g_fault = c.fault;
    const std::vector<std::string> failures = FailuresOf([&] { c.check(DemoRow(c.key), kDemoTable.store); });
    // Cleared before the result is judged, since the other tests share g_fault and need the
    // correct section.
    g_fault = Fault::None;
    // One matching message is enough; a fault may cause further failures beside it.
    EXPECT_THAT(failures, testing::Contains(testing::HasSubstr(c.message)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HarnessCatchesFault,
    testing::Values(
        FaultCase{Fault::WrongPrecision, "Offset", CheckRoundTrip, "written in the wrong form"},
        FaultCase{Fault::FlagWrittenRaw, "Enabled", CheckRoundTrip, "written in the wrong form"},
        FaultCase{Fault::ConstantIgnored, "Baudrate", CheckMissingKey, "key missing"},
        FaultCase{Fault::ConstantIgnored, "Baudrate", CheckUnparsable, "no number"},
        FaultCase{Fault::KeyMisspelt, "Count", CheckRoundTrip, "was not written"},
        FaultCase{Fault::TextNotCut, "Name", CheckUnparsable, "longer than the field"},
        FaultCase{Fault::ScaleForgotten, "ClockMHz", CheckRoundTrip, "round trip"}));

TEST(SectionHarness, CorrectSectionPassesEveryCheck)
{
    for (const Row& row : kDemoTable.rows) {
        SCOPED_TRACE(row.key);
        // Failures are collected row by row, so an unexpected one is shown with the key of its
        // row.
        const std::vector<std::string> failures = FailuresOf([&] { CheckRow(kDemoTable, row); });
        EXPECT_THAT(failures, testing::IsEmpty());
    }
}

TEST(SectionHarness, RestoresTheFieldAfterARow)
{
    ResetDemo();
    g_demo.Count = 31;
    std::snprintf(g_demo.Name, sizeof g_demo.Name, "keep me");
    // The reset function is null here, so the old values can only come back if CheckRow restores
    // them itself. Row 0 is Count and row 9 is Name: one number and one text.
    CheckRow(SectionTable{{kDemoTable.rows[0], kDemoTable.rows[9]}, nullptr, kDemoTable.store},
             kDemoTable.rows[0]);
    CheckRow(SectionTable{{kDemoTable.rows[9]}, nullptr, kDemoTable.store}, kDemoTable.rows[9]);
    EXPECT_EQ(31, g_demo.Count);
    EXPECT_STREQ("keep me", g_demo.Name);
}

}  // namespace

}  // namespace section_harness_test
