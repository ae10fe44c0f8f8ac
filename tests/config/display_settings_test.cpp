// The display records: their defaults, [DISPLAY] and [DISPLAY2] as harness tables, the dB
// reference that travels with the analyser's output section, and the rules beyond one key per
// field: the cursors kept in [DISPLAY] only, the older scroll time in milliseconds, the remote
// spectrum switch, palette paths relative to the data-files directory, the keys written only.
#include "config/display_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/general_settings.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace display_settings_test {

using section_harness::Colour;
using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::Row;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;

namespace {

// The one section mask of this file: the rows of the tables carry it, and the tests below load and
// save with it.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// These two fields belong to the display records, but their keys sit in the analyser's output
// sections, so DisplayTable cannot list them under its own section name. The plain section name
// goes with Display[0], the name ending in 2 with Display[1]. 255 is the longest text that loads;
// the DbReference test further down shows a longer one being cut there.
const SectionTable kDbReference{{
    {"FFT_OUTPUT", "UserDbOffset", Text(UConfig.Display[0].UserDbOffset), String(255), Current(),
     kUser},
    {"FFT_OUTPUT2", "UserDbOffset", Text(UConfig.Display[1].UserDbOffset), String(255), Current(),
     kUser},
}};
SECTION_HARNESS_TABLE(DbReference, kDbReference);

// Section names and keys must outlive the tables.
const char* Name(const std::string& text)
{
    // Being a function-local static, the deque is built by the first call, which happens while
    // kDisplay is still being initialised. It is therefore complete before the tables are, and is
    // destroyed after them, so the key pointers in the rows stay valid for the tables' whole life.
    static std::deque<std::string> names;  // never moves its elements
    // A container that relocates its strings when it grows would break earlier results: a short
    // text can be stored inside the string object itself, so its c_str() would point at the old
    // place.
    names.push_back(text);
    return names.back().c_str();
}

// Rows must not meet the remote-spectrum switch or relative palette names by chance.
void PlainDisplayFile()
{
    // Only this bit is cleared; the other rig-control flags keep their values.
    UConfig.RigControlFlags &= ~CFG_RIGCTRL_REMOTE_SPECTRUM;
    // With relative paths on, a palette name may not come back as it was stored: an absolute name
    // below the data-files directory is saved as "palettes/sunrise.pal" and loads in that form.
    UConfig.UseRelativePaths = 0;
}

// Builds the rows of one display, with pointers straight into UConfig.Display[index], so a row
// always refers to the live configuration and not to a copy. The order of rows is not the order of
// keys in the file: the pen colours are appended near the end here but are written in the middle
// of the section. KeysAreWrittenInTheirOrder checks the real order.
SectionTable DisplayTable(int index)
{
    const char* s = index == 0 ? "DISPLAY" : "DISPLAY2";
    T_DisplayConfig& d = UConfig.Display[index];
    T_DisplayChannelConfig* sec = d.Section;
    SectionTable t;
    t.reset = PlainDisplayFile;
    // The four cursor fields are members of UConfig itself and exist once, not once per display.
    // Loading [DISPLAY2] leaves them alone, so rows for them in the second table would expect
    // something the loader does not do.
    if (index == 0) {
        // Written in both sections, read from [DISPLAY] only (tested below).
        t.rows = {
            {s, "ReadCursorMode", &UConfig.ReadCursorMode, Integer(), Current(), kUser},
            {s, "ReadCursorOpts", &UConfig.ReadCursorOpts, Integer(), Current(), kUser},
            {s, "PeakDetCursor", &UConfig.PeakDetCursor, Integer(), Current(), kUser},
            {s, "UserCursorExpr1", Text(UConfig.UserCursorExpr1), String(255), Current(), kUser},
        };
    }
    // Current() marks a key whose absence leaves the field as it was; Constant(n) marks one whose
    // absence sets the field to n. An empty file thus keeps a WaterScrollInterval of 0.3, but
    // turns a SpectrumSource of 1 back into 0. Section 2 holds the correlogram's ranges: its
    // FreqMin and FreqMax are stored as CorrelatorLagMin and CorrelatorLagMax. Sections 3 to 5
    // have no keys for their ranges, so no rows here.
    const std::vector<Row> rows = {
        {s, "SpectrumSource", &sec[0].SpectrumSource, Integer(), Constant(0), kUser},
        {s, "FreqMin", &sec[0].FreqMin, Double12(), Current(), kUser},
        {s, "FreqMax", &sec[0].FreqMax, Double12(), Current(), kUser},
        {s, "SpectrumSource2", &sec[1].SpectrumSource, Integer(), Constant(0), kUser},
        {s, "FreqMin2", &sec[1].FreqMin, Double12(), Current(), kUser},
        {s, "FreqMax2", &sec[1].FreqMax, Double12(), Current(), kUser},
        {s, "FreqOffset", &d.FreqOffset, Double12(), Current(), kUser},
        {s, "EditFWithoutOffset", &d.EditFWithoutOffset, Integer(), Current(), kUser},
        {s, "AmplMin", &sec[0].AmplMin, Double12(), Current(), kUser},
        {s, "AmplMax", &sec[0].AmplMax, Double12(), Current(), kUser},
        {s, "AmplMin2", &sec[1].AmplMin, Double12(), Current(), kUser},
        {s, "AmplMax2", &sec[1].AmplMax, Double12(), Current(), kUser},
        {s, "SpectrumActive", &d.SpectrumActive, Integer(), Current(), kUser},
        {s, "SpectrumOrient", &d.SpectrumOrient, Integer(), Current(), kUser},
        {s, "SpecGraphArea", &d.SpecGraphArea, Integer(), Constant(100), kUser},
        {s, "DrawingOptions", &d.DrawingOptions, Integer(), Current(), kUser},
        {s, "LongTermAvrgOptions", &d.LongTermAvrgOptions, Integer(), Current(), kUser},
        {s, "OnePixelPerBin1", &sec[0].OnePixelPerBin, Integer(), Current(), kUser},
        {s, "OnePixelPerBin2", &sec[1].OnePixelPerBin, Integer(), Current(), kUser},
        {s, "LogFreqScale", &d.LogFreqScale, Integer(), Current(), kUser},
        {s, "WaterStripPixels", &d.WaterStripPixels, Integer(), Current(), kUser},
        {s, "SplitFreqScale", &d.SplitFreqScale, Integer(), Current(), kUser},
        {s, "SplitFreqPercent", &d.SplitFreqPercent[0], Integer(), Current(), kUser},
        {s, "SplitFreqPercent2", &d.SplitFreqPercent[1], Integer(), Current(), kUser},
        {s, "SplitFreqPercent3", &d.SplitFreqPercent[2], Integer(), Current(), kUser},
        {s, "SplitFreqPercent4", &d.SplitFreqPercent[3], Integer(), Current(), kUser},
        {s, "CorrelogramVisible", &d.CorrelogramVisible, Integer(), Current(), kUser},
        {s, "CorrelogramOptions", &d.CorrelogramOptions, Integer(), Current(), kUser},
        {s, "CorrelFmin", &d.CorrelFmin, Double12(), Current(), kUser},
        {s, "CorrelFmax", &d.CorrelFmax, Double12(), Current(), kUser},
        {s, "CorrelogramWidthPercent", &d.CorrelogramWidthPercent, Integer(), Current(), kUser},
        {s, "CorrelatorLagMin", &sec[2].FreqMin, Double12(), Current(), kUser},
        {s, "CorrelatorLagMax", &sec[2].FreqMax, Double12(), Current(), kUser},
        {s, "CorrelatorAmplMin", &sec[2].AmplMin, Double12(), Current(), kUser},
        {s, "CorrelatorAmplMax", &sec[2].AmplMax, Double12(), Current(), kUser},
        {s, "AmplitudeBar", &d.AmplitudeBar, Integer(), Current(), kUser},
        {s, "AmplitudeBarOpts", &d.AmplitudeBarOpts, Integer(), Current(), kUser},
        {s, "AmplitudeBarSize", &d.AmplitudeBarSize, Integer(), Current(), kUser},
        {s, "AmplitudeBarRange", &d.AmplitudeBarRange, Double12(), Current(), kUser},
        {s, "AmplBarShowChannelsFromWatchWindow", &d.AmplBarShowChannelsFromWatchWindow,
         Integer(), Constant(0), kUser},
        {s, "SpectrumMirror", &d.SpectrumMirror, Integer(), Current(), kUser},
        {s, "WaterLabelFontName", Text(d.WaterLabelFontName), String(40), Current(), kUser},
        {s, "WaterLabelFontSize", &d.WaterLabelFontSize, Integer(), Constant(8), kUser},
        {s, "ScaleFontName", Text(d.ScaleFontName), String(40), Current(), kUser},
        {s, "ScaleFontSize", &d.ScaleFontSize, Integer(), Constant(8), kUser},
        {s, "SpectrumGridFontName", Text(d.SpectrumGridFontName), String(40), Current(), kUser},
        {s, "SpectrumGridFontSize", &d.SpectrumGridFontSize, Integer(), Constant(8), kUser},
        {s, "SpectrumGridFontStyle", &d.SpectrumGridFontStyle, Integer(), Constant(0), kUser},
        {s, "FreqScaleOptions", &d.FreqScaleOptions, Integer(), Current(), kUser},
        {s, "FreqScaleFixedSize", &d.FreqScaleFixedSize, Integer(), Constant(0), kUser},
        {s, "SpectrumStyleNPos", &d.SpectrumStyleNPos, Integer(), Current(), kUser},
        {s, "SpectrumMathOptions", &d.SpectrumMathOptions, Integer(), Current(), kUser},
        {s, "SpecialDisplayMode", &d.SpecialDisplayMode, Integer(), Current(), kUser},
        {s, "ReassignmentFlags", &d.ReassignmentFlags, Integer(), Constant(0), kUser},
        {s, "WaterLineWidth", &d.WaterLineWidth, Integer(), Current(), kUser},
        {s, "WaterScrollEnabled", &d.WaterScrollEnabled, Integer(), Current(), kUser},
        {s, "AutoScrollSpeed", &d.AutoScrollSpeed, Integer(), Current(), kUser},
        {s, "AutoScrollOverlap", &d.AutoScrollOverlap, Integer(), Current(), kUser},
        {s, "SmoothScroll", &d.SmoothScroll, Integer(), Current(), kUser},
        {s, "AmplitudeGrid", &d.AmplitudeGrid, Integer(), Current(), kUser},
        {s, "FrequencyGrid", &d.FrequencyGrid, Integer(), Current(), kUser},
        {s, "FreqGridStyle", &d.FreqGridStyle, Integer(), Current(), kUser},
        {s, "TDDisplayOptions", &d.TDDisplayOptions, Integer(), Current(), kUser},
        {s, "TDFontName", Text(d.TDFontName), String(40), Current(), kUser},
        {s, "TDFontSize", &d.TDFontSize, Integer(), Constant(9), kUser},
        {s, "SpectrumBgColor", &d.SpectrumBgColor, Colour(), Current(), kUser},
        {s, "SpectrumGridColor", &d.SpectrumGridColor, Colour(), Current(), kUser},
        {s, "FreqscaleBgColor", &d.FreqscaleBgColor, Colour(), Current(), kUser},
        {s, "FreqscaleFgColor", &d.FreqscaleFgColor, Colour(), Current(), kUser},
        {s, "StationFreqColor", &d.StationFreqColor, Colour(), Current(), kUser},
        {s, "AmplBarBgColor", &d.AmplBarBgColor, Colour(), Current(), kUser},
        {s, "WaterBadColor", &d.WaterBadColor, Colour(), Current(), kUser},
        {s, "WaterGridColor", &d.WaterGridColor, Colour(), Current(), kUser},
        {s, "WaterLabelTextColor", &d.WaterLabelTextColor, Colour(), Current(), kUser},
        {s, "WaterLabelBkgndColor", &d.WaterLabelBkgndColor, Colour(), Current(), kUser},
        {s, "WaterLabelTransparent", &d.WaterLabelTransparent, Integer(), Current(), kUser},
        {s, "CursorTextColor", &d.CursorTextColor, Colour(), Current(), kUser},
        {s, "CursorBkgndColor", &d.CursorBkgndColor, Colour(), Current(), kUser},
        {s, "WaterFreqGrid", &d.WaterFreqGrid, Integer(), Current(), kUser},
        {s, "WaterTimeGrid", &d.WaterTimeGrid, Integer(), Current(), kUser},
        {s, "WaterTimeLabel", &d.WaterTimeLabel, Integer(), Current(), kUser},
        {s, "TDTimeLabel", &d.TDTimeLabel, Integer(), Current(), kUser},
        {s, "UserTimeLabel", Text(d.UserTimeLabel), String(80), Current(), kUser},
        {s, "TimeGridSeconds", &d.TimeGridSeconds, Double12(), Current(), kUser},
        {s, "TimeGridSource", Text(d.TimeGridSource), String(80), Current(), kUser},
        {s, "TimeGridStyle", &d.TimeGridStyle, Integer(), Current(), kUser},
        {s, "ChnIndividualContrast", &d.ChnIndividualContrast, Integer(), Current(), kUser},
        {s, "WaterScrollInterval", &d.WaterScrollInterval, Double12(), Current(), kUser},
        {s, "WaterfallAveraging", &d.WaterfallAveraging, Integer(), Current(), kUser},
        {s, "PeakInterval", &d.PeakInterval, Double12(), Current(), kUser},
        {s, "LTAvrgHalfLife", &d.LTAvrgHalfLife, Double12(), Current(), kUser},
    };
    // Appended rather than assigned, because the first display's table already holds the cursor
    // rows.
    t.rows.insert(t.rows.end(), rows.begin(), rows.end());
    // Pen keys are numbered from zero, SpectrumPenColor0 being the first. The section keys in the
    // next loop follow another scheme.
    for (int i = 0; i < CFG_NUM_SPECTRUM_PENS; ++i) {
        t.rows.push_back({s, Name(CFG_IndexedKeyName("SpectrumPenColor", i)),
                          &d.SpectrumPenColor[i], Colour(), Current(), kUser});
    }
    for (int k = 0; k < CFG_NUM_DISPLAY_SECTIONS; ++k) {
        T_DisplayChannelConfig& c = sec[k];
        // Section 0 uses the bare key and section k the number k + 1, so Section[2] is stored
        // under WaterColorPalette3. Each built key goes through Name() because a row keeps only
        // the pointer, and the string made for the call is gone afterwards.
        const auto key = [k](const char* base) { return Name(CFG_ChannelKeyName(base, k)); };
        const std::vector<Row> group = {
            {s, key("WaterColorPalette"), Text(c.WaterColorPalette), String(255), Current(),
             kUser},
            {s, key("VisualAGCMode"), &c.VisualAGCMode, Integer(), Current(), kUser},
            {s, key("VisualAGCRef"), &c.VisualAGCRef, Double12(), Constant(-100.0), kUser},
            {s, key("ColorPalContrast"), &c.ColorPalContrast, Integer(), Current(), kUser},
            {s, key("ColorPalBrightness"), &c.ColorPalBrightness, Integer(), Current(), kUser},
            {s, key("ColorPalSaturation"), &c.ColorPalSaturation, Integer(), Current(), kUser},
        };
        t.rows.insert(t.rows.end(), group.begin(), group.end());
    }
    return t;
}

// Built at program start, as the rows are collected at run time. Objects in one source file are
// initialised from top to bottom, so each table has to stand above the macro that uses it.
const SectionTable kDisplay = DisplayTable(0);
SECTION_HARNESS_TABLE(Display, kDisplay);
const SectionTable kDisplay2 = DisplayTable(1);
SECTION_HARNESS_TABLE(Display2, kDisplay2);

// The palette that CFG_SetDisplayDefaults puts into each section. Later tests also use it as a
// marker: a section that still holds this name after a load had no palette key in the file.
constexpr const char* kPalette = "/usr/share/telvoro/palettes/sunrise.pal";

TEST(DisplayDefaults, MainDisplay)
{
    T_DisplayConfig d;
    CFG_SetDisplayDefaults(&d, 0, kPalette);
    EXPECT_STREQ(d.UserDbOffset, "0.0");
    EXPECT_EQ(d.SpecGraphArea, 100);
    EXPECT_EQ(d.SplitFreqPercent[0], 50);
    EXPECT_EQ(d.SplitFreqPercent[3], 0);
    EXPECT_EQ(d.CorrelogramWidthPercent, 33);
    EXPECT_EQ(d.AmplitudeBarOpts, 2);
    EXPECT_EQ(d.AmplitudeBarSize, 75);
    EXPECT_EQ(d.AmplitudeBarRange, 100.0);
    EXPECT_EQ(d.SpectrumStyleNPos, CFG_STYLE_GRAPH_RIGHT);
    EXPECT_STREQ(d.WaterLabelFontName, "Arial");
    EXPECT_STREQ(d.ScaleFontName, "Courier New");
    EXPECT_STREQ(d.TDFontName, "Arial");
    EXPECT_EQ(d.TDFontSize, 9);
    EXPECT_EQ(d.FreqScaleOptions, 257);
    EXPECT_EQ(d.TDDisplayOptions, 1);
    EXPECT_STREQ(d.UserTimeLabel, "YYYY-MM-DD hh:mm:ss");
    EXPECT_EQ(d.WaterTimeLabel, CFG_TIME_LABEL_HH_MM_SS);
    EXPECT_EQ(d.TimeGridSeconds, 60.0);
    // The exact comparison holds only while the default is the same double as the literal 0.3. A
    // value computed as 300 * 0.001, say, could differ in the last bit.
    EXPECT_EQ(d.WaterScrollInterval, 0.3);
    EXPECT_EQ(d.PeakInterval, 5.0);
    EXPECT_EQ(d.AutoScrollOverlap, 2);
    EXPECT_EQ(d.SpectrumActive, 1);
    // The pen width has no key in the file, so a load does not change it.
    // KeysAreWrittenInTheirOrder checks that at its end.
    EXPECT_EQ(d.PenWidth, 0);
}

// The values read as 0x00BBGGRR. The first pen, 65535, is 0x0000FFFF: red and green full, which
// makes yellow. 65280 is 0x0000FF00, green, and the grid's 8421504 is 0x00808080, a middle grey.
// The station colour 0x00FFFF00 has blue and green set, hence cyan.
TEST(DisplayDefaults, ColoursAreWindowsColourValues)
{
    T_DisplayConfig d;
    CFG_SetDisplayDefaults(&d, 0, kPalette);
    // Red in the low byte: pen 5 is pure red, the station markers cyan, the bar blue.
    const int32_t pens[] = {65535, 16744319, 65280, 8388608, 255, 4227327, 8388863, 16744703};
    // The list needs one entry per pen: the loop runs to CFG_NUM_SPECTRUM_PENS, so raising that
    // constant means adding a colour here too.
    for (int i = 0; i < CFG_NUM_SPECTRUM_PENS; ++i) EXPECT_EQ(d.SpectrumPenColor[i], pens[i]) << i;
    // Index 4 is the fifth pen counted from one. With the bytes in the opposite order red would be
    // 0x00FF0000 and the low byte 0, so this line states the byte order apart from the decimal
    // list.
    EXPECT_EQ(d.SpectrumPenColor[4] & 0xFF, 0xFF);
    EXPECT_EQ(d.SpectrumGridColor, 8421504);
    EXPECT_EQ(d.FreqscaleBgColor, 16777215);
    EXPECT_EQ(d.StationFreqColor, 0x00FFFF00);
    EXPECT_EQ(d.AmplBarBgColor, 0x00FF0000);
    EXPECT_EQ(d.WaterBadColor, 4144959);
    EXPECT_EQ(d.CursorTextColor, 8355839);
    EXPECT_EQ(d.WaterLabelTransparent, 1);
}

TEST(DisplayDefaults, SectionsCarryTheirRanges)
{
    T_DisplayConfig d;
    CFG_SetDisplayDefaults(&d, 0, kPalette);
    // Entry s belongs to Section[s], and both lists must cover CFG_NUM_DISPLAY_SECTIONS entries.
    // Entry 2 is the correlogram's lag range, from -0.1 to 0.1; entries 3 to 5 are ranges from 0
    // to 0.
    const double freqMin[] = {0.0, 600.0, -0.1, 0.0, 0.0, 0.0};
    const double freqMax[] = {5000.0, 800.0, 0.1, 0.0, 0.0, 0.0};
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const T_DisplayChannelConfig& c = d.Section[s];
        EXPECT_EQ(c.FreqMin, freqMin[s]) << s;
        EXPECT_EQ(c.FreqMax, freqMax[s]) << s;
        // Section 2 is the exception again: the correlogram's amplitudes run from -1 to 10, while
        // the other sections run from -120 to 0.
        EXPECT_EQ(c.AmplMin, s == 2 ? -1.0 : -120.0) << s;
        EXPECT_EQ(c.AmplMax, s == 2 ? 10.0 : 0.0) << s;
        EXPECT_STREQ(c.WaterColorPalette, kPalette) << s;
        EXPECT_EQ(c.VisualAGCRef, -100.0) << s;
        EXPECT_EQ(c.ColorPalContrast, 100) << s;
        EXPECT_EQ(c.ColorPalBrightness, 128) << s;
        EXPECT_EQ(c.ColorPalSaturation, 128) << s;
        EXPECT_EQ(c.SpectrumSource, 0) << s;
    }
}

TEST(DisplayDefaults, SecondDisplayDiffersOnlyInItsAnalyserBeingOff)
{
    T_DisplayConfig d0, d1;
    CFG_SetDisplayDefaults(&d0, 0, kPalette);
    CFG_SetDisplayDefaults(&d1, 1, kPalette);
    EXPECT_EQ(d1.SpectrumActive, 0);
    // The one expected difference is evened out first, so that whatever the comparison still finds
    // is an unexpected one.
    d1.SpectrumActive = 1;
    // memcmp looks at every byte, including padding and the characters behind the end of a text.
    // The records match only if the defaults leave those bytes alike as well; setting each field
    // correctly is not enough.
    EXPECT_EQ(std::memcmp(&d0, &d1, sizeof d0), 0);
}

TEST(DisplaySections, DbReferenceLoadsIntoTheDisplayOfTheSameNumber)
{
    CFG_ClearUserConfig();
    test_support::TempDir dir;
    const std::string path = dir.file("profile.usr");
    // 19 characters and 300 ones make 319, so the field should end up with those 19 characters and
    // 236 ones. The '#', the commas and the brackets must also come through, since they belong to
    // the expression and do not start a comment or split the value.
    const std::string longExpression = "peak_a(#1,100,200)+" + std::string(300, '1');
    // The second display's section stands first in the file, so a loader that went by position
    // instead of by section name would swap the two values.
    test_support::WriteFile(path, "[FFT_OUTPUT2]\nUserDbOffset=" + longExpression +
                                      "\n[FFT_OUTPUT]\nUserDbOffset=-3.5\n");
    CFG_LoadConfig(path.c_str(), kUser);
    EXPECT_STREQ(UConfig.Display[0].UserDbOffset, "-3.5");
    EXPECT_EQ(std::string(UConfig.Display[1].UserDbOffset), longExpression.substr(0, 255));
    // UConfig is global and outlives the test, so it is emptied again for whichever test runs
    // next.
    CFG_ClearUserConfig();
}

// ---- rules beyond one key per field ----

class DisplaySectionRules : public testing::Test {
  protected:
    void SetUp() override
    {
        // Clearing has to come first, because it would wipe out defaults set before it.
        CFG_ClearUserConfig();
        for (int d = 0; d < CFG_NUM_DISPLAYS; ++d) {
            CFG_SetDisplayDefaults(&UConfig.Display[d], d, kPalette);
        }
        // The cursor fields lie outside the display records, so the loop above does not reach them
        // and they need a call of their own.
        CFG_SetDisplayCursorDefaults();
        // The data-files directory is state of the whole process and some tests change it.
        // TearDown puts it back, which also happens when a test ends early on a failed assertion.
        savedDataDir_ = APP_DataFilesDirectory();
    }
    void TearDown() override
    {
        APP_SetDataFilesDirectory(savedDataDir_);
        CFG_ClearUserConfig();
    }

    // Loads on top of whatever UConfig holds at the moment; nothing is reset in between. Several
    // tests rely on this: a field that keeps its earlier value shows that its key was not read.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    // Saves UConfig and reads the file back as plain keys and values. The ASSERT macros return
    // from the function they stand in, which must therefore be void, so the result goes out
    // through the parameter. A failure here ends only this helper; the calling test goes on to its
    // next line.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    test_support::TempDir dir_;
    // Members are initialised in the order of their declaration, so dir_ has to stay above path_,
    // whose initial value is made from it.
    std::string path_ = dir_.file("SETTINGS.INI");
    std::string savedDataDir_;
};

TEST_F(DisplaySectionRules, CursorDefaultsAndTheTimeExpression)
{
    EXPECT_EQ(UConfig.ReadCursorMode, CFG_CURSOR_TWO_INDEPENDENT);
    EXPECT_EQ(UConfig.ReadCursorOpts, 40);
    EXPECT_EQ(UConfig.PeakDetCursor, 1);
    EXPECT_STREQ(UConfig.UserCursorExpr1, "str(\"hh:mm:ss.s\",cursor.spectrum.time.local)");
    // The number of decimals follows the scroll interval: none from 1 s upwards, one down to 0.1
    // s, two down to 0.01 s, three for the 0.002 s tried here. The limits themselves count with
    // the coarser format: 0.1 still gives one decimal, 0.01 still gives two.
    const struct {
        double interval;
        const char* format;
    } cases[] = {{5.0, "hh:mm:ss"},     {1.0, "hh:mm:ss"},     {0.3, "hh:mm:ss.s"},
                 {0.1, "hh:mm:ss.s"},   {0.02, "hh:mm:ss.ss"}, {0.01, "hh:mm:ss.ss"},
                 {0.002, "hh:mm:ss.sss"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CFG_CursorTimeExpression(c.interval),
                  std::string("str(\"") + c.format + "\",cursor.spectrum.time.local)")
            << c.interval;
    }
}

TEST_F(DisplaySectionRules, CursorsAreWrittenTwiceButReadFromTheFirstDisplayOnly)
{
    // Mode and peak detection are moved away from their defaults, so the saved keys show the
    // present values and the load further down has something to leave unchanged.
    UConfig.ReadCursorMode = CFG_CURSOR_DELTA;
    UConfig.PeakDetCursor = 0;
    CIniFile ini;
    Save(&ini);
    for (const char* s : {"DISPLAY", "DISPLAY2"}) {
        EXPECT_EQ(ini.ReadString(s, "ReadCursorMode", ""), "2") << s;
        EXPECT_EQ(ini.ReadString(s, "PeakDetCursor", ""), "0") << s;
        EXPECT_EQ(ini.ReadString(s, "UserCursorExpr1", ""), UConfig.UserCursorExpr1) << s;
    }
    // The file has no [DISPLAY] section, and its four values all differ from those in memory. If
    // any of them were taken from [DISPLAY2], one of the checks below would see it, such as 4 in
    // place of 40 for the options.
    Load("[DISPLAY2]\nReadCursorMode=0\nReadCursorOpts=4\nPeakDetCursor=1\nUserCursorExpr1=x\n");
    EXPECT_EQ(UConfig.ReadCursorMode, CFG_CURSOR_DELTA);
    EXPECT_EQ(UConfig.ReadCursorOpts, 40);
    EXPECT_EQ(UConfig.PeakDetCursor, 0);
    EXPECT_STREQ(UConfig.UserCursorExpr1, "str(\"hh:mm:ss.s\",cursor.spectrum.time.local)");
}

TEST_F(DisplaySectionRules, ScrollTimeInMillisecondsFromOlderFiles)
{
    // The older key is divided by 1000, so 500 becomes 0.5 s. If both keys are present the newer
    // one wins, whichever comes first in the file: 2.25 in both orders. Zero, a negative number or
    // a text that is no number is ignored, and the field keeps the 0.3 it had before the load.
    const struct {
        const char* keys;
        double expected;
    } cases[] = {
        {"WaterScrollTime=500\n", 0.5},
        {"WaterScrollTime=500\nWaterScrollInterval=2.25\n", 2.25},
        {"WaterScrollInterval=2.25\nWaterScrollTime=40\n", 2.25},
        {"WaterScrollTime=1\n", 0.001},
        {"WaterScrollTime=0\n", 0.3},
        {"WaterScrollTime=-20\n", 0.3},
        {"WaterScrollTime=fast\n", 0.3},
        {"", 0.3},
    };
    for (const auto& c : cases) {
        for (int d = 0; d < CFG_NUM_DISPLAYS; ++d) {
            // Both displays are set back before each load, because a missing or ignored key keeps
            // the present value and the 2.25 of an earlier case would otherwise carry over.
            UConfig.Display[0].WaterScrollInterval = 0.3;
            UConfig.Display[1].WaterScrollInterval = 0.3;
            Load(std::string(d == 0 ? "[DISPLAY]\n" : "[DISPLAY2]\n") + c.keys);
            // The value is converted from milliseconds, so this comparison allows for rounding in
            // the last digits instead of asking for identical bits.
            EXPECT_DOUBLE_EQ(UConfig.Display[d].WaterScrollInterval, c.expected)
                << d << ": " << c.keys;
            // The other display must not change. The index 1 - d works only as long as there are
            // exactly two displays.
            EXPECT_DOUBLE_EQ(UConfig.Display[1 - d].WaterScrollInterval, 0.3) << d;
        }
    }
    CIniFile ini;
    Save(&ini);
    // Saving writes the interval in seconds only, so a file with the older key has lost it after
    // being loaded and saved once.
    EXPECT_FALSE(ini.ValueExists("DISPLAY", "WaterScrollTime"));
    EXPECT_TRUE(ini.ValueExists("DISPLAY", "WaterScrollInterval"));
}

TEST_F(DisplaySectionRules, RemoteSpectrumSurvivesInEitherPlace)
{
    // After a load, the flag bit and the first display's sources agree. A source of 1 in section 0
    // or section 1 sets the bit. A bit that comes from the file gives section 0 the source 1, even
    // against an explicit SpectrumSource=0, as with flags 3. With flags 1 the bit is clear, and a
    // source of 2 stays as it is without setting it.
    const struct {
        const char* text;
        int32_t source0;  // display 0's section sources after loading
        int32_t source1;
        bool bit;  // the rig-control flags' remote-spectrum bit after loading
    } cases[] = {
        {"", 0, 0, false},
        {"[DISPLAY]\nSpectrumSource=1\n", 1, 0, true},
        {"[DISPLAY]\nSpectrumSource2=1\n", 0, 1, true},
        {"[GENERAL]\nRigControlFlags=2\n", 1, 0, true},
        {"[GENERAL]\nRigControlFlags=3\n[DISPLAY]\nSpectrumSource=0\n", 1, 0, true},
        {"[GENERAL]\nRigControlFlags=1\n[DISPLAY]\nSpectrumSource=2\n", 2, 0, false},
        // The second display's sources have nothing to do with it.
        {"[DISPLAY2]\nSpectrumSource=1\n", 0, 0, false},
    };
    for (const auto& c : cases) {
        // A remote spectrum switched on before loading counts for nothing.
        UConfig.Display[0].Section[0].SpectrumSource = 1;
        UConfig.Display[0].Section[1].SpectrumSource = 1;
        UConfig.RigControlFlags = CFG_RIGCTRL_REMOTE_SPECTRUM;
        Load(c.text);
        EXPECT_EQ(UConfig.Display[0].Section[0].SpectrumSource, c.source0) << c.text;
        EXPECT_EQ(UConfig.Display[0].Section[1].SpectrumSource, c.source1) << c.text;
        // Only the one bit is compared, since some cases load other flags along with it, such as
        // the value 3.
        EXPECT_EQ((UConfig.RigControlFlags & CFG_RIGCTRL_REMOTE_SPECTRUM) != 0, c.bit) << c.text;
    }
}

TEST_F(DisplaySectionRules, CorrelogramAmplitudesAreAlsoWrittenUnderOlderNames)
{
    // Both numbers have an exact binary form and a short decimal one, so the saved text can be
    // compared character by character.
    UConfig.Display[1].Section[2].AmplMin = -3.5;
    UConfig.Display[1].Section[2].AmplMax = 12.25;
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("DISPLAY2", "CorrelAmplMin", ""), "-3.5");
    EXPECT_EQ(ini.ReadString("DISPLAY2", "CorrelAmplMax", ""), "12.25");
    EXPECT_EQ(ini.ReadString("DISPLAY2", "CorrelatorAmplMin", ""), "-3.5");
    // Only the newer names are read.
    Load("[DISPLAY2]\nCorrelAmplMin=-99\nCorrelAmplMax=99\n");
    // The loaded file lacks the newer names, so the fields keep what was set at the start of the
    // test. A -99 here would mean that the older name had been read.
    EXPECT_EQ(UConfig.Display[1].Section[2].AmplMin, -3.5);
    EXPECT_EQ(UConfig.Display[1].Section[2].AmplMax, 12.25);
}

TEST_F(DisplaySectionRules, PaletteNamesReadWithEitherSeparator)
{
    // Backslashes become slashes wherever they stand, also in a name that mixes both kinds, while
    // "..", drive letters and the rest of the name stay as they are. Key 3 belongs to Section[2]
    // and key 6 to Section[5].
    Load(
        "[DISPLAY]\nWaterColorPalette=palettes\\sunrise.pal\n"
        "WaterColorPalette3=..\\shared\\pal/x.pal\n"
        "[DISPLAY2]\nWaterColorPalette6=C:\\Telvoro\\palettes\\rainbow.pal\n");
    EXPECT_STREQ(UConfig.Display[0].Section[0].WaterColorPalette, "palettes/sunrise.pal");
    EXPECT_STREQ(UConfig.Display[0].Section[2].WaterColorPalette, "../shared/pal/x.pal");
    // WaterColorPalette2 is not in the file, so this section still has its default.
    EXPECT_STREQ(UConfig.Display[0].Section[1].WaterColorPalette, kPalette);
    EXPECT_STREQ(UConfig.Display[1].Section[5].WaterColorPalette,
                 "C:/Telvoro/palettes/rainbow.pal");
}

TEST_F(DisplaySectionRules, PaletteNamesAreWrittenRelativeToTheDataFilesDirectory)
{
    // Paths are compared by whole directory names, not by leading characters: data2 begins with
    // "data" but is a neighbour, so it becomes "../data2/x.pal". From /base/telvoro/data to
    // /elsewhere takes three steps up. Doubled slashes and "." are skipped in the comparison, yet
    // kept when the name is written plainly. Names that are already relative or start with a drive
    // letter only get their separators changed, and an empty name stays empty.
    const struct {
        const char* stored;
        const char* relative;  // as written with relative paths on
        const char* plain;     // as written with relative paths off
    } cases[] = {
        {"/base/telvoro/data/palettes/sunrise.pal", "palettes/sunrise.pal",
         "/base/telvoro/data/palettes/sunrise.pal"},
        {"/base/telvoro/data/sunrise.pal", "sunrise.pal", "/base/telvoro/data/sunrise.pal"},
        {"/base/telvoro/other/x.pal", "../other/x.pal", "/base/telvoro/other/x.pal"},
        {"/elsewhere/x.pal", "../../../elsewhere/x.pal", "/elsewhere/x.pal"},
        {"/base/telvoro/data2/x.pal", "../data2/x.pal", "/base/telvoro/data2/x.pal"},
        {"/base//telvoro/./data/p.pal", "p.pal", "/base//telvoro/./data/p.pal"},
        {"palettes\\rainbow.pal", "palettes/rainbow.pal", "palettes/rainbow.pal"},
        {"C:\\Pal\\x.pal", "C:/Pal/x.pal", "C:/Pal/x.pal"},
        {"", "", ""},
    };
    // A slash at the end or backslashes in the directory must make no difference, so each case is
    // expected to give the same text for the three spellings.
    for (const char* dataDir : {"/base/telvoro/data", "/base/telvoro/data/", "\\base\\telvoro\\data"}) {
        APP_SetDataFilesDirectory(dataDir);
        for (const auto& c : cases) {
            std::strcpy(UConfig.Display[1].Section[3].WaterColorPalette, c.stored);
            for (int relative = 0; relative <= 1; ++relative) {
                UConfig.UseRelativePaths = relative;
                CIniFile ini;
                Save(&ini);
                // The fallback "?" tells a missing key from an empty name: the last case expects
                // the key to be there with nothing behind it.
                EXPECT_EQ(ini.ReadString("DISPLAY2", "WaterColorPalette4", "?"),
                          relative != 0 ? c.relative : c.plain)
                    << dataDir << " " << c.stored << " relative " << relative;
            }
        }
    }
    // Loading takes the relative name as it is; it is resolved where the palette is opened.
    CFG_LoadConfig(path_.c_str(), kUser);
    // The last file written came from the last case, whose palette name is empty.
    EXPECT_STREQ(UConfig.Display[1].Section[3].WaterColorPalette, "");
    std::strcpy(UConfig.Display[0].Section[0].WaterColorPalette,
                "/base/telvoro/data/palettes/sunrise.pal");
    // The round trip changes the form of the name in memory: the absolute name is saved as
    // "palettes/sunrise.pal", and the load puts back that short form without the directory in
    // front.
    UConfig.UseRelativePaths = 1;
    CIniFile ini;
    Save(&ini);
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_STREQ(UConfig.Display[0].Section[0].WaterColorPalette, "palettes/sunrise.pal");
}

TEST_F(DisplaySectionRules, ARelativeNameTooLongToLoadBackStaysAbsolute)
{
    std::string deep;
    // 100 levels of two characters make a path of 200 characters.
    for (int i = 0; i < 100; ++i) deep += "/d";
    APP_SetDataFilesDirectory(deep);  // 100 levels: "../" x 100 is longer than 255
    UConfig.UseRelativePaths = 1;
    std::strcpy(UConfig.Display[0].Section[0].WaterColorPalette, "/x/p.pal");
    // This name has 206 characters, so it fits the field, and its relative form is just "p.pal".
    // It shows that the fallback is decided for each name: the section before it needs 300
    // characters of "../" alone and stays absolute, while this one is shortened in the same save.
    std::strcpy(UConfig.Display[0].Section[1].WaterColorPalette, (deep + "/p.pal").c_str());
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("DISPLAY", "WaterColorPalette", ""), "/x/p.pal");
    EXPECT_EQ(ini.ReadString("DISPLAY", "WaterColorPalette2", ""), "p.pal");
}

TEST_F(DisplaySectionRules, KeysAreWrittenInTheirOrder)
{
    CIniFile ini;
    Save(&ini);
    // CorrelAmplMin and CorrelAmplMax are listed here although no table row has them, because they
    // are written but not read.
    std::vector<std::string> expected = {
        "ReadCursorMode", "ReadCursorOpts", "PeakDetCursor", "UserCursorExpr1",
        "SpectrumSource", "FreqMin", "FreqMax", "SpectrumSource2", "FreqMin2", "FreqMax2",
        "FreqOffset", "EditFWithoutOffset", "AmplMin", "AmplMax", "AmplMin2", "AmplMax2",
        "CorrelAmplMin", "CorrelAmplMax", "SpectrumActive", "SpectrumOrient", "SpecGraphArea",
        "DrawingOptions", "LongTermAvrgOptions", "OnePixelPerBin1", "OnePixelPerBin2",
        "LogFreqScale", "WaterStripPixels", "SplitFreqScale", "SplitFreqPercent",
        "SplitFreqPercent2", "SplitFreqPercent3", "SplitFreqPercent4", "CorrelogramVisible",
        "CorrelogramOptions", "CorrelFmin", "CorrelFmax", "CorrelogramWidthPercent",
        "CorrelatorLagMin", "CorrelatorLagMax", "CorrelatorAmplMin", "CorrelatorAmplMax",
        "AmplitudeBar", "AmplitudeBarOpts", "AmplitudeBarSize", "AmplitudeBarRange",
        "AmplBarShowChannelsFromWatchWindow", "SpectrumMirror", "WaterLabelFontName",
        "WaterLabelFontSize", "ScaleFontName", "ScaleFontSize", "SpectrumGridFontName",
        "SpectrumGridFontSize", "SpectrumGridFontStyle", "FreqScaleOptions",
        "FreqScaleFixedSize", "SpectrumStyleNPos", "SpectrumMathOptions", "SpecialDisplayMode",
        "ReassignmentFlags", "WaterLineWidth", "WaterScrollEnabled", "AutoScrollSpeed",
        "AutoScrollOverlap", "SmoothScroll", "AmplitudeGrid", "FrequencyGrid", "FreqGridStyle",
        "TDDisplayOptions", "TDFontName", "TDFontSize", "SpectrumBgColor", "SpectrumGridColor"};
    for (int i = 0; i < CFG_NUM_SPECTRUM_PENS; ++i) {
        expected.push_back("SpectrumPenColor" + std::to_string(i));
    }
    for (const char* key :
         {"FreqscaleBgColor", "FreqscaleFgColor", "StationFreqColor", "AmplBarBgColor",
          "WaterBadColor", "WaterGridColor", "WaterLabelTextColor", "WaterLabelBkgndColor",
          "WaterLabelTransparent", "CursorTextColor", "CursorBkgndColor", "WaterFreqGrid",
          "WaterTimeGrid", "WaterTimeLabel", "TDTimeLabel", "UserTimeLabel", "TimeGridSeconds",
          "TimeGridSource", "TimeGridStyle", "ChnIndividualContrast"}) {
        expected.push_back(key);
    }
    // One group of six keys per section: no number for section 0, k + 1 for section k.
    for (int k = 0; k < CFG_NUM_DISPLAY_SECTIONS; ++k) {
        for (const char* base : {"WaterColorPalette", "VisualAGCMode", "VisualAGCRef",
                                 "ColorPalContrast", "ColorPalBrightness", "ColorPalSaturation"}) {
            expected.push_back(CFG_ChannelKeyName(base, k));
        }
    }
    for (const char* key :
         {"WaterScrollInterval", "WaterfallAveraging", "PeakInterval", "LTAvrgHalfLife"}) {
        expected.push_back(key);
    }
    // Both sections must have the same list. For [DISPLAY2] that includes the four cursor keys,
    // which are written there although they are not read back.
    EXPECT_EQ(ini.ReadSectionKeys("DISPLAY"), expected);
    EXPECT_EQ(ini.ReadSectionKeys("DISPLAY2"), expected);
    // Four single keys close the list, and before them stand five groups of six for sections 1 to
    // 5. Stepping back over those 34 entries lands on the first key of section 1. The list above
    // takes its names from CFG_ChannelKeyName, so this literal is what checks the numbering
    // independently of that function.
    EXPECT_EQ(expected[expected.size() - 4 - 6 * 5], "WaterColorPalette2");

    // No key for the pen width or the sections' fields beyond those.
    UConfig.Display[0].PenWidth = 3;
    UConfig.Display[0].Section[3].FreqMax = 777.0;
    // The file was saved before these two fields were changed, when they held their defaults of 0.
    // A key for either one would bring the 0 back, so 3 and 777 remaining shows that neither is
    // stored.
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(UConfig.Display[0].PenWidth, 3);
    EXPECT_EQ(UConfig.Display[0].Section[3].FreqMax, 777.0);
}

}  // namespace

}  // namespace display_settings_test
