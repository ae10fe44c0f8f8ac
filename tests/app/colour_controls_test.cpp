// The colour controls: the effective palette follows contrast and brightness by the formula,
// out-of-range settings are pulled into 0..255, and a loaded palette shows at once in every
// section that uses its slot; without individual contrast the File menu works on slot 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/adapt_config.h"
#include "app/colour_controls.h"
#include "app/shutdown.h"
#include "app/start_stop_menu.h"
#include "app_test_support.h"
#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "display/main_form_display.h"
#include "display/palettes.h"
#include "display/color_direction_finder.h"
#include "palette_editor_answers.h"
#include "platform/instance_info.h"
#include "support/test_support.h"
#include "util/palette_files.h"

namespace colour_controls_test {

namespace {

// Entry i of a ramp palette holds i in red, 255 - i in green and a tag in blue.
T_LogPalette Ramp(uint8_t tag)
{
    // Value initialisation zeroes the struct first, so only the version, the entry count and the
    // entries need filling in.
    T_LogPalette p{};
    p.palVersion = GRAF_PALETTE_VERSION;
    p.palNumEntries = GRAF_PALETTE_ENTRIES;
    for (int i = 0; i < GRAF_PALETTE_ENTRIES; ++i) {
        // Red carries the entry's own index, so the red of an effective entry tells which user
        // entry it was taken from. Blue is the same in all entries, so it tells which palette is
        // shown whatever the contrast and brightness.
        p.palPalEntry[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), tag, 0};
    }
    return p;
}

// The user entry that effective entry i shows, as the formula gives it.
int ExpectedIndex(int contrast, int brightness, int i)
{
    // Integer arithmetic throughout, so the order of the divisions matters. For contrast 82 and
    // brightness 128: square = 90 * 90 = 8100, d = 253, e = 0 - (-3) / 2 = 1. Entry 0 then shows
    // user entry 1, entry 100 shows 1 + 98 = 99 and entry 255 shows 1 + 252 = 253, nearly the
    // palette itself.
    const int square = (contrast + 8) * (contrast + 8);
    // d is the slope in 256ths. Contrast 0 gives 64 / 32 = 2, almost flat, and contrast 255 gives
    // 69169 / 32 = 2161, about 8.4 user entries per step.
    const int d = square < 64 ? 2 : square / 32;
    // e is the user entry that effective entry 0 would show before clamping. It may lie far
    // outside the palette: contrast 255 with brightness 0 gives -1208 - 952 = -2160, so even entry
    // 255 ends at -8 and the clamp makes the whole palette show user entry 0.
    const int e = (brightness - 128) * (d + 255) / 256 - (d - 256) / 2;
    return std::clamp(e + d * i / 256, 0, 255);
}

// Gives each test known palettes, settings and an empty palette directory of its own. The tests
// work on program-wide state, so whatever they change there has to be put back or set anew for the
// next one.
class ColourControlsTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The whole configuration is copied, so a test may change any setting in it without
        // restoring it by hand.
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        savedData_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(data_.path());
        std::filesystem::create_directories(data_.path() + "/palettes");
        // Each slot starts with tag 0, so any other blue value seen later must come from a palette
        // that the test loaded or edited. Contrast 82 and brightness 128 map the entries almost
        // one to one.
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            SpecDispUserPalettes[s] = Ramp(0);
            UConfig.Display[0].Section[s].ColorPalContrast = 82;
            UConfig.Display[0].Section[s].ColorPalBrightness = 128;
        }
        // With no channel asking for phase information, the direction finder is out of use and
        // editing a palette asks no question.
        for (auto& channel : UConfig.Analyser[0].Channel) channel.NeedPhaseInfo = 0;
        UConfig.Display[0].DrawingOptions |= CFG_DRAW_NO_REDRAW_ON_CHANGE;
        UConfig.ContrastSliderUsage = 0;
        // The slider handlers ignore changes while this count is not zero, so a leftover value
        // would make the tests' slider calls do nothing.
        GuiBusyCount = 0;
        PaletteModified = 0;
    }
    void TearDown() override
    {
        UConfig = *savedUser_;
        APP_SetDataFilesDirectory(savedData_);
        // The slider test ends with the count at 1, which must not reach later tests.
        GuiBusyCount = 0;
        AppTest::TearDown();
    }
    // Takes the bare name, as the palette list and the settings hold it, and returns the full
    // path, as a file dialog would.
    std::string WritePalette(const std::string& name, uint8_t tag)
    {
        const std::string path = data_.path() + "/palettes/" + name + ".pal";
        const T_LogPalette p = Ramp(tag);
        EXPECT_TRUE(GRAF_SavePaletteFile(path.c_str(), &p));
        return path;
    }
    // Goes from the section to the slot it shows and reads that slot's effective palette, not the
    // user palette. Any entry would do for a palette with one blue value throughout.
    static int EffectiveTag(int section)
    {
        return SPECDISP_GetPalette(0, SPECDISP_GetPaletteIndex(0, section))->palPalEntry[100].peBlue;
    }
    test_support::TempDir data_;
    std::unique_ptr<T_UConfig> savedUser_;
    std::string savedData_;
};

TEST_F(ColourControlsTest, EffectivePaletteFollowsContrastAndBrightness)
{
    // Besides ordinary values, the cases take both controls to their ends, where the clamp
    // decides: at 255 and 255 entry 0 shows 246, entry 1 shows 254 and entry 64 is already held at
    // 255.
    struct Case {
        int contrast, brightness;
    } cases[] = {{82, 128}, {0, 128}, {0, 0}, {255, 255}, {255, 0}, {128, 200}, {40, 60}, {82, 255}};
    form_.SelectedDisplaySection = 0;
    UConfig.Display[0].ChnIndividualContrast = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "C=" << c.contrast << " B=" << c.brightness);
        GuiBusyCount = 0;
        // Two separate changes, each through its handler. The palette is compared only after both,
        // when the contrast and the brightness of the case are in force together.
        SBR_BrightnessChange(form_, c.brightness);
        SBR_ContrastChange(form_, c.contrast);
        EXPECT_EQ(ColourControls.BrightnessPosition, c.brightness);
        EXPECT_EQ(ColourControls.ContrastPosition, c.contrast);
        const T_LogPalette* effective = SPECDISP_GetPalette(0, 0);
        for (int i : {0, 1, 64, 127, 128, 200, 255}) {
            EXPECT_EQ(effective->palPalEntry[i].peRed, ExpectedIndex(c.contrast, c.brightness, i)) << "entry " << i;
        }
    }
}

TEST_F(ColourControlsTest, OutOfRangeSettingsAreClampedWhenTheControlsRefresh)
{
    // One case per direction for each control, then 256 beside 255, the first value outside the
    // range and the last one inside it.
    struct Case {
        int contrast, brightness, wantContrast, wantBrightness;
    } cases[] = {{300, -5, 255, 0}, {-40, 999, 0, 255}, {256, 255, 255, 255}};
    form_.SelectedDisplaySection = 0;
    for (const Case& c : cases) {
        // Written straight into the settings, past the slider handlers, as values from a settings
        // file would be. The refresh has to correct the stored values as well as the slider
        // positions.
        UConfig.Display[0].Section[0].ColorPalContrast = c.contrast;
        UConfig.Display[0].Section[0].ColorPalBrightness = c.brightness;
        RefreshPaletteControls(form_);
        EXPECT_EQ(UConfig.Display[0].Section[0].ColorPalContrast, c.wantContrast);
        EXPECT_EQ(UConfig.Display[0].Section[0].ColorPalBrightness, c.wantBrightness);
        EXPECT_EQ(ColourControls.ContrastPosition, c.wantContrast);
        EXPECT_EQ(ColourControls.BrightnessPosition, c.wantBrightness);
        // The effective palette must follow the corrected values. In the second case, contrast 0
        // and brightness 255, e is 127 + 127 = 254 and 2 * 77 / 256 adds 0, so entry 77 shows user
        // entry 254.
        EXPECT_EQ(SPECDISP_GetPalette(0, 0)->palPalEntry[77].peRed,
                  ExpectedIndex(c.wantContrast, c.wantBrightness, 77));
    }
}

TEST_F(ColourControlsTest, SlidersOfASharedChannelChangeSlotZeroAndLabelsFollowTheModes)
{
    UConfig.Display[0].ChnIndividualContrast = 0;
    // Section 2 is selected, but its channel shares slot 0 while individual contrast is off, so
    // the change must land there and leave section 2's own value at 128.
    form_.SelectedDisplaySection = 2;
    SBR_BrightnessChange(form_, 40);
    EXPECT_EQ(UConfig.Display[0].Section[0].ColorPalBrightness, 40);
    EXPECT_EQ(UConfig.Display[0].Section[2].ColorPalBrightness, 128);
    form_.SelectedDisplaySection = 4;  // the correlogram always has its own slot
    SBR_BrightnessChange(form_, 50);
    EXPECT_EQ(UConfig.Display[0].Section[4].ColorPalBrightness, 50);

    // Clicking the label switches the same slider from contrast to saturation. The next change
    // must then be stored as saturation, with the contrast still at the 82 from SetUp.
    Label_ContrastOrSaturationClick(form_);
    EXPECT_EQ(ColourControls.ContrastLabel, "S");
    EXPECT_EQ(ColourControls.ContrastHint, "Colour Saturation");
    SBR_ContrastChange(form_, 33);
    EXPECT_EQ(UConfig.Display[0].Section[4].ColorPalSaturation, 33);
    EXPECT_EQ(UConfig.Display[0].Section[4].ColorPalContrast, 82);
    Lab_ColorPalBrightnessClick(form_);
    EXPECT_EQ(ColourControls.BrightnessLabel, "b");
    EXPECT_EQ(ColourControls.BrightnessHint, "click here to turn off AGC (currently on)");

    GuiBusyCount = 1;  // another handler is writing the controls
    SBR_BrightnessChange(form_, 7);
    EXPECT_EQ(UConfig.Display[0].Section[4].ColorPalBrightness, 50);
}

// A palette loaded into the slot of the amplitude bar (section 5) used to appear only at the
// next full rebuild of the effective palettes.
TEST_F(ColourControlsTest, LoadedPaletteShowsAtOnceInTheLoadedSlot)
{
    UConfig.Display[0].ChnIndividualContrast = 1;
    // Builds the effective palettes from the tag 0 ramps first, so that the 45 below can only come
    // from the load.
    ApplyPaletteChange(form_, 0);
    form_.SelectedDisplaySection = 5;
    WritePalette("list5", 45);
    PM_SpPaletteClick(form_, "list5");
    EXPECT_EQ(EffectiveTag(5), 45);
    // The settings keep the palette's name without directory or extension.
    EXPECT_STREQ(UConfig.Display[0].Section[5].WaterColorPalette, "list5");

    // The same through the File menu's open dialog.
    const std::string path = WritePalette("fromfile", 99);
    form_.Hooks.OpenDialog = [&](T_FileDialogRequest& request) {
        EXPECT_EQ(request.Title, "Load Color Palette");
        EXPECT_EQ(request.Filter, "Color Palettes (*.pal)|*.PAL");
        EXPECT_TRUE(request.MustExist);
        request.FileName = path;
        return true;
    };
    // Pretends there are unsaved edits: loading a file replaces them, so the mark must be gone
    // afterwards.
    PaletteModified = 1;
    LoadColorPalette1Click(form_);
    EXPECT_EQ(EffectiveTag(5), 99);
    EXPECT_EQ(PaletteModified, 0);
    EXPECT_STREQ(UConfig.Display[0].Section[5].WaterColorPalette, "fromfile");
}

// Without individual contrast the channels all show slot 0; the File menu's load and save used
// the selected channel's own palette, which no channel shows.
TEST_F(ColourControlsTest, FileMenuWorksOnTheSharedSlotOfTheChannels)
{
    UConfig.Display[0].ChnIndividualContrast = 0;
    form_.SelectedDisplaySection = 2;
    // A name of its own for section 2 shows whether the load touches the selected channel's slot
    // instead of slot 0.
    std::snprintf(UConfig.Display[0].Section[2].WaterColorPalette, 256, "%s", "own");
    const std::string path = WritePalette("shared", 77);
    form_.Hooks.OpenDialog = [&](T_FileDialogRequest& request) {
        request.FileName = path;
        return true;
    };
    LoadColorPalette1Click(form_);
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[5].peBlue, 77);
    EXPECT_EQ(SpecDispUserPalettes[2].palPalEntry[5].peBlue, 0);
    EXPECT_STREQ(UConfig.Display[0].Section[0].WaterColorPalette, "shared");
    EXPECT_STREQ(UConfig.Display[0].Section[2].WaterColorPalette, "own");
    for (int section : {0, 1, 2, 3}) EXPECT_EQ(EffectiveTag(section), 77) << section;

    const std::string saved = data_.path() + "/saved.pal";
    form_.Hooks.SaveDialog = [&](T_FileDialogRequest& request) {
        EXPECT_EQ(request.Title, "Save Color Palette");
        request.FileName = saved;
        return true;
    };
    // The ramp has 246 here, so a 3 in the saved file proves that slot 0 was written as it stands
    // in memory. The blue 77 rules out slot 2, which still has tag 0.
    SpecDispUserPalettes[0].palPalEntry[9].peGreen = 3;
    SaveColorPalette1Click(form_);
    T_LogPalette back{};
    ASSERT_TRUE(GRAF_LoadPaletteFile(saved.c_str(), &back));
    EXPECT_EQ(back.palPalEntry[9].peGreen, 3);
    EXPECT_EQ(back.palPalEntry[9].peBlue, 77);
}

TEST_F(ColourControlsTest, VanishedListEntryDoesNothingAndListShowsPaletteFiles)
{
    WritePalette("alpha", 1);
    WritePalette("beta", 2);
    std::vector<std::string> names = PaletteListNames();
    // The order in which a directory lists its files is not defined, so the names are sorted
    // before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
    form_.SelectedDisplaySection = 0;
    std::snprintf(UConfig.Display[0].Section[0].WaterColorPalette, 256, "%s", "alpha");
    // No such file exists, as when it was deleted after the list was opened. Neither the stored
    // name nor the palette may change.
    PM_SpPaletteClick(form_, "gone");
    EXPECT_STREQ(UConfig.Display[0].Section[0].WaterColorPalette, "alpha");
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[5].peBlue, 0);
}

TEST_F(ColourControlsTest, LegendTextGivesTheAmplitudeUnderThePointer)
{
    form_.SelectedDisplaySection = 0;
    UConfig.Display[0].Section[0].AmplMin = -100.0;
    UConfig.Display[0].Section[0].AmplMax = 0.0;
    // A quarter of the way from -100 to 0 is -75.
    const std::string text = ColourLegendText(form_, 0.25, 0.0);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text and leaves the rest open.
    EXPECT_EQ(text.rfind("Color Legend:\n-75.0", 0), 0u) << text;
}

// Adds the palette editor and the question about the direction finder, both answered by the test.
// With shared contrast and section 2 selected, the edits belong to slot 0.
class PaletteEditTest : public ColourControlsTest {
protected:
    void SetUp() override
    {
        ColourControlsTest::SetUp();
        // These two globals lie outside UConfig, so the copy made by the base class does not cover
        // them.
        savedDf_ = ColorDFConfig;
        savedFileName_ = PaletteFileNames[0];
        editor_ = std::make_unique<test_support::PaletteEditorAnswers>(55);
        UConfig.Display[0].ChnIndividualContrast = 0;
        form_.SelectedDisplaySection = 2;
        form_.Hooks.AskYesNoCancel = [this](const char* caption, const char* text) {
            questions_.push_back(std::string(caption) + "|" + text);
            return answer_;
        };
    }
    void TearDown() override
    {
        editor_.reset();
        ColorDFConfig = savedDf_;
        PaletteFileNames[0] = savedFileName_;
        ColourControlsTest::TearDown();
    }
    T_ColorDFConfig savedDf_{};
    std::string savedFileName_;
    std::vector<std::string> questions_;
    // The tests use 1 for Yes, 2 for Cancel and 4 for No. With Cancel as the default, an
    // unexpected question would stop the edit and be noticed.
    int answer_ = 2;
    // The real editor window, answered by drawing the blue curve at 55.
    std::unique_ptr<test_support::PaletteEditorAnswers> editor_;
};

TEST_F(PaletteEditTest, OkKeepsTheEditInTheSharedSlotAndEverySectionShowsIt)
{
    EditColorPalette1Click(form_);
    EXPECT_EQ(editor_->Shown(), 1);
    EXPECT_TRUE(questions_.empty()) << "no question without the direction finder";
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[7].peBlue, 55);
    EXPECT_EQ(SpecDispUserPalettes[2].palPalEntry[7].peBlue, 0);
    for (int section : {0, 1, 2, 3}) EXPECT_EQ(EffectiveTag(section), 55) << section;
    EXPECT_EQ(PaletteModified, 1);
}

TEST_F(PaletteEditTest, CancelLeavesThePaletteAsItWas)
{
    // Makes the effective palette current, so that the tag 0 checked after the cancelled edit is
    // not left over from an earlier test.
    ApplyPaletteChange(form_, 0);
    editor_->Keep = false;
    EditColorPalette1Click(form_);
    EXPECT_EQ(editor_->Shown(), 1);
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[7].peBlue, 0);
    EXPECT_EQ(EffectiveTag(0), 0);
    EXPECT_EQ(PaletteModified, 0);
}

TEST_F(PaletteEditTest, TheDirectionFinderIsAskedFirstCancelStopsNoEditsYesConverts)
{
    // The question needs both conditions: a channel feeding the direction finder and a colour
    // scheme other than the user palette.
    UConfig.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
    ColorDFConfig.ColourSchemeNr = 0;
    const char* question =
        "Telvoro|Switch Colour Direction Finder\r\ninto \"user-defined palette\" mode\r\nand convert colour scheme ?";

    answer_ = 2;  // Cancel
    EditColorPalette1Click(form_);
    // Stops the test here if nothing was asked, since the next line reads the first question.
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], question);
    EXPECT_EQ(editor_->Shown(), 0);
    EXPECT_EQ(ColorDFConfig.ColourSchemeNr, 0);

    answer_ = 4;  // No: the palette is edited as it is
    editor_->Keep = false;
    EditColorPalette1Click(form_);
    EXPECT_EQ(editor_->Shown(), 1);
    EXPECT_EQ(ColorDFConfig.ColourSchemeNr, 0);
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[200].peRed, 200);

    answer_ = 1;  // Yes: the finder's colours become the palette, even when the edit is cancelled
    // Keep is still false from the step before, so the new palette can come only from the
    // conversion.
    EditColorPalette1Click(form_);
    EXPECT_EQ(editor_->Shown(), 2);
    EXPECT_EQ(ColorDFConfig.ColourSchemeNr, CDF_COLOURS_USER_PALETTE);
    EXPECT_STREQ(UConfig.Display[0].Section[0].WaterColorPalette, "RDFHueValues");
    EXPECT_EQ(PaletteFileNames[0], "RDFHueValues");
    const T_DisplayChannelConfig& s = UConfig.Display[0].Section[0];
    for (int i : {0, 100, 255}) {
        // The 256 entries span azimuths 0 to 3600: entry 100 stands for 360000 / 255 = 1411. The
        // colour comes back packed, with red in the lowest byte, then green, then blue.
        const int32_t c = CDF_AzimuthToColour(&UConfig.Display[0], s.AmplMax, i * 3600 / 255, 0);
        const T_PaletteEntry& e = SpecDispUserPalettes[0].palPalEntry[i];
        EXPECT_EQ(e.peRed, c & 0xFF) << i;
        EXPECT_EQ(e.peGreen, (c >> 8) & 0xFF) << i;
        EXPECT_EQ(e.peBlue, (c >> 16) & 0xFF) << i;
    }
    // Once in the palette mode, nothing is asked any more.
    EditColorPalette1Click(form_);
    // The count stays at the three questions for Cancel, No and Yes, while the editor opens a
    // third time.
    EXPECT_EQ(questions_.size(), 3u);
    EXPECT_EQ(editor_->Shown(), 3);
}

TEST_F(ColourControlsTest, TheColourPopupSwitchesIndividualSettingsAndTheListFramesTheShownPalette)
{
    UConfig.Display[0].ChnIndividualContrast = 0;
    EXPECT_FALSE(PM_ColorCtrlTabPopup(form_));
    // Each click flips the setting, and the popup function returns its present state, which the
    // menu shows as a check mark.
    MI_ColorControl_IndivChannelsClick(form_);
    EXPECT_EQ(UConfig.Display[0].ChnIndividualContrast, 1);
    EXPECT_TRUE(PM_ColorCtrlTabPopup(form_));
    MI_ColorControl_IndivChannelsClick(form_);
    EXPECT_EQ(UConfig.Display[0].ChnIndividualContrast, 0);
    FreeInputBuffers(form_);  // the analyser's FFT that applying the settings prepared

    form_.SelectedDisplaySection = 3;  // shows slot 0's palette
    std::snprintf(UConfig.Display[0].Section[0].WaterColorPalette, 256, "%s", "Blue2Red");
    std::snprintf(UConfig.Display[0].Section[3].WaterColorPalette, 256, "%s", "other");
    // The name compared is that of the slot shown, not section 3's own "other". Case is ignored,
    // but the whole name must match, so the prefix "Blue2" does not count.
    EXPECT_TRUE(IsCurrentPalette(form_, "Blue2Red"));
    EXPECT_TRUE(IsCurrentPalette(form_, "BLUE2RED"));
    EXPECT_FALSE(IsCurrentPalette(form_, "other"));
    EXPECT_FALSE(IsCurrentPalette(form_, "Blue2"));
}

}  // namespace

}  // namespace colour_controls_test
