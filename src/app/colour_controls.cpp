// The colour controls of the main window: legend, brightness, contrast and the palette files.
#include "app/colour_controls.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/adapt_config.h"
#include "app/help_menu.h"
#include "app/main_window.h"
#include "app/window_registry.h"
#include "config/color_df_settings.h"
#include "config/data_folders.h"
#include "config/user_config.h"
#include "display/palettes.h"
#include "display/palette_editing.h"
#include "display/color_direction_finder.h"
#include "display/waterfall_state.h"
#include "util/palette_files.h"
#include "util/units.h"

// Keeps the main window's colour controls, the palettes and the legend in step with the display
// settings. User actions change the settings first, then UpdateColourControls copies them into
// ColourControls, rebuilds the palette and legend and tells the window through its hooks. Loading
// or editing a palette goes through ApplyPaletteChange instead, which rebuilds the palettes of all
// sections. Settings are read and written in the section that ColourPaletteSlot returns, which may
// differ from the selected one. The busy count keeps control updates from being handled as user
// input.
T_ColourControls ColourControls;
int32_t PaletteModified = 0;

namespace {

// Holds the busy count up for a scope and lowers it on every return path. Setting a scroll bar
// from code may raise its change event; the handlers below return at once while the count is above
// 0.
struct GuiBusy {
    GuiBusy() { APP_RaiseGuiBusy(); }
    ~GuiBusy() { APP_LowerGuiBusy(); }
};

T_DisplayChannelConfig& SlotSettings(const T_MainWindow& form)
{
    return UConfig.Display[0].Section[ColourPaletteSlot(form)];
}

void DrawLegend(T_MainWindow& form, int slot)
{
    if (form.ColorLegendImage.isNull()) return;
    SPECDISP_DrawColourLegend(&form.ColorLegendImage, 0, slot);
    if (form.Hooks.ImagesChanged) form.Hooks.ImagesChanged();
}

void RequestWaterfallRepaint()
{
    // With this option set, a colour change leaves the lines already drawn as they are.
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) {
        SPECDISP_RequestWaterfallRestart(0);
    }
}

bool FirstChannelFindsDirection()
{
    return UConfig.Analyser[0].Channel[0].NeedPhaseInfo == CFG_OUTPUT_DIRECTION_FINDER;
}

// WaterColorPalette names a file of the palettes folder without its extension; a file
// elsewhere keeps its path.
std::string PaletteNameOf(const std::string& path)
{
    std::string name = path;
    const std::string folder = CFG_GetDataSubfolder("palettes");
    // A path outside the palettes folder is returned whole, extension included, so that it can
    // still be found later.
    if (name.compare(0, folder.size(), folder) != 0) return name;
    name = name.substr(folder.size());
    // Requires a character before the extension: "Sunset.PAL" becomes "Sunset", but a file called
    // just ".pal" keeps its name.
    if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".pal") name.resize(name.size() - 4);
    }
    return name;
}

void AfterPaletteLoaded(T_MainWindow& form)
{
    // Every section showing the slot gets the new colours now, not at the next rebuild.
    ApplyPaletteChange(form, 0);
}

}  // namespace

int ColourPaletteSlot(const T_MainWindow& form)
{
    int section = form.SelectedDisplaySection;
    // A selection outside the valid sections falls back to section 0, so the result can be used to
    // look up a palette slot.
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    return SPECDISP_GetPaletteIndex(0, section);
}

void UpdateColourControls(T_MainWindow& form)
{
    GuiBusy busy;
    const int slot = ColourPaletteSlot(form);
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[slot];
    // The limits are written back into the settings, so a stored 300 becomes 255 there and not
    // just on the scroll bar.
    s.ColorPalBrightness = std::clamp(s.ColorPalBrightness, 0, 255);
    s.ColorPalContrast = std::clamp(s.ColorPalContrast, 0, 255);
    T_ColourControls& c = ColourControls;
    if (s.VisualAGCMode != 0) {
        c.BrightnessLabel = "b";
        c.BrightnessHint = "click here to turn off AGC (currently on)";
    } else {
        c.BrightnessLabel = "B";
        c.BrightnessHint = "click here to turn on AGC (currently off)";
    }
    c.BrightnessPosition = s.ColorPalBrightness;
    // One scroll bar serves two settings. Label, hint and position must switch together, and
    // RefreshPaletteControls and SBR_ContrastChange test the same value to pick the setting.
    if (UConfig.ContrastSliderUsage == 1) {
        c.ContrastLabel = "S";
        c.ContrastHint = "Colour Saturation";
        c.ContrastPosition = std::clamp(s.ColorPalSaturation, 0, 255);
    } else {
        c.ContrastLabel = "C";
        c.ContrastHint = "Contrast";
        c.ContrastPosition = s.ColorPalContrast;
    }
    SPECDISP_ApplyContrastBrightness(0, slot);
    DrawLegend(form, slot);
    RedrawCompassImage(form);
    RequestWaterfallRepaint();
    // The request is now served; left set, it would make RefreshPaletteControls repeat the whole
    // update on its next call.
    DisplayUpdateRequests[13] = 0;
    // Called while the busy guard is still held, so change events raised as the window copies the
    // new positions are ignored.
    if (form.Hooks.ColourControlsChanged) form.Hooks.ColourControlsChanged();
}

void RefreshPaletteControls(T_MainWindow& form)
{
    const T_DisplayChannelConfig& s = SlotSettings(form);
    const int32_t contrast = UConfig.ContrastSliderUsage == 1 ? s.ColorPalSaturation : s.ColorPalContrast;
    // The positions last shown serve as the snapshot. If brightness was shown as 128 and something
    // else set it to 140, the difference raises the request that is served below.
    if (s.ColorPalBrightness != ColourControls.BrightnessPosition || contrast != ColourControls.ContrastPosition) {
        DisplayUpdateRequests[13] = 1;
    }
    if (DisplayUpdateRequests[13] != 0) UpdateColourControls(form);
}

void ApplyPaletteChange(T_MainWindow& form, int display)
{
    // Sections can share a slot, so rebuilding just the changed one could leave others showing old
    // colours.
    for (int section = 0; section < CFG_NUM_DISPLAY_SECTIONS; ++section) {
        SPECDISP_ApplyContrastBrightness(display, section);
    }
    DrawLegend(form, ColourPaletteSlot(form));
    RedrawCompassImage(form);
    RequestWaterfallRepaint();
}

void SBR_BrightnessChange(T_MainWindow& form, int position)
{
    // Ignores changes made by code; without this, an update of the scroll bar could come back here
    // as if the user had moved it.
    if (GuiBusyCount > 0) return;
    GuiBusy busy;
    SlotSettings(form).ColorPalBrightness = position;
    UpdateColourControls(form);
}

void SBR_ContrastChange(T_MainWindow& form, int position)
{
    if (GuiBusyCount > 0) return;
    GuiBusy busy;
    T_DisplayChannelConfig& s = SlotSettings(form);
    if (UConfig.ContrastSliderUsage == 1) {
        s.ColorPalSaturation = position;
    } else {
        s.ColorPalContrast = position;
    }
    UpdateColourControls(form);
}

void Label_ContrastOrSaturationClick(T_MainWindow& form)
{
    if (GuiBusyCount > 0) return;
    GuiBusy busy;
    UConfig.ContrastSliderUsage = UConfig.ContrastSliderUsage != 0 ? 0 : 1;
    UpdateColourControls(form);
}

void Lab_ColorPalBrightnessClick(T_MainWindow& form)
{
    if (GuiBusyCount > 0) return;
    GuiBusy busy;
    const int slot = ColourPaletteSlot(form);
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[slot];
    s.VisualAGCMode = s.VisualAGCMode != 0 ? 0 : 1;
    // Drops the offset gained under the previous mode, so AGC does not resume from an old value
    // when it is turned on.
    WaterfallAgcOffsets[slot] = SPECDISP_AGC_NOT_SET;
    UpdateColourControls(form);
}

std::string ColourLegendText(const T_MainWindow& form, double fx, double fy)
{
    int section = form.SelectedDisplaySection;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    // The amplitude range comes from the selected section itself, not from its palette slot,
    // because sections sharing a palette may have different ranges.
    const T_DisplayChannelConfig& s = UConfig.Display[0].Section[section];
    // Sections beyond the last analyser channel take their unit and output type from that last
    // channel.
    const int channel = std::min(section, CFG_NUM_ANALYSER_CHANNELS - 1);
    const T_AnalyserChannelConfig& a = UConfig.Analyser[0].Channel[channel];
    char line[128];
    // Linear across the legend: with a range of -120 to -20, fx 0.25 gives -95.0.
    std::snprintf(line, sizeof line, "%.1f%s", s.AmplMin + (s.AmplMax - s.AmplMin) * fx,
                  UTL_UnitName(a.PhysicalUnit, 0));
    std::string text = std::string("Color Legend:\n") + line;
    if (a.NeedPhaseInfo == CFG_OUTPUT_DIRECTION_FINDER) {
        // The vertical position is the bearing: fy 0.5 reads 090 with antenna setup 1, whose range
        // is half a circle, and 180 otherwise.
        const double range = ColorDFConfig.AntennaSetup == 1 ? 180.0 : 360.0;
        std::snprintf(line, sizeof line, "  %03d\xC2\xB0", static_cast<int>(fy * range));
        text += line;
    }
    return text;
}

bool ConfirmUserPaletteMode(T_MainWindow& form)
{
    if (!FirstChannelFindsDirection() || ColorDFConfig.ColourSchemeNr == CDF_COLOURS_USER_PALETTE) return true;
    // Without a hook to ask the user, the answer stays 2 and counts as declined.
    int answer = 2;
    if (form.Hooks.AskYesNoCancel) {
        answer = form.Hooks.AskYesNoCancel("Telvoro",
                                           "Switch Colour Direction Finder\r\ninto \"user-defined palette\" mode ?");
    }
    if (answer != 1) return false;
    ColorDFConfig.ColourSchemeNr = CDF_COLOURS_USER_PALETTE;
    UpdateColourControls(form);
    RedrawCompassImage(form);
    return true;
}

bool LoadPaletteIntoSlot(T_MainWindow& form, int slot, const std::string& path)
{
    if (slot < 0 || slot >= CFG_NUM_DISPLAY_SECTIONS) return false;
    // Reads into a copy, so a file that fails partway leaves the slot's palette, its name and the
    // modified flag untouched.
    T_LogPalette loaded = SpecDispUserPalettes[slot];
    if (!GRAF_LoadPaletteFile(path.c_str(), &loaded)) return false;
    SpecDispUserPalettes[slot] = loaded;
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[slot];
    std::snprintf(s.WaterColorPalette, sizeof s.WaterColorPalette, "%s", PaletteNameOf(path).c_str());
    PaletteModified = 0;
    AfterPaletteLoaded(form);
    return true;
}

void LoadColorPalette1Click(T_MainWindow& form)
{
    const int slot = ColourPaletteSlot(form);
    if (!ConfirmUserPaletteMode(form)) return;
    T_FileDialogRequest request;
    request.Title = "Load Color Palette";
    // The dialog starts in the folder of the slot's current palette.
    request.InitialDirectory =
        GetDirectoryOrDataDir(CFG_ResolvePaletteFile(UConfig.Display[0].Section[slot].WaterColorPalette));
    request.DefaultExtension = "PAL";
    request.FileName = "*.pal";
    request.Filter = "Color Palettes (*.pal)|*.PAL";
    request.MustExist = true;
    if (!form.Hooks.OpenDialog || !form.Hooks.OpenDialog(request)) return;
    if (!LoadPaletteIntoSlot(form, slot, request.FileName) && form.Hooks.MessageBox) {
        form.Hooks.MessageBox("Telvoro", ("Cannot load " + request.FileName).c_str());
    }
}

void SaveColorPalette1Click(T_MainWindow& form)
{
    const int slot = ColourPaletteSlot(form);
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[slot];
    T_FileDialogRequest request;
    request.Title = "Save Color Palette";
    request.DefaultExtension = "PAL";
    request.FileName = CFG_ResolvePaletteFile(s.WaterColorPalette);
    request.Filter = "Color Palettes (*.pal)|*.PAL";
    if (!form.Hooks.SaveDialog || !form.Hooks.SaveDialog(request)) return;
    if (!GRAF_SavePaletteFile(request.FileName.c_str(), &SpecDispUserPalettes[slot])) {
        if (form.Hooks.MessageBox) form.Hooks.MessageBox("Telvoro", ("Cannot save " + request.FileName).c_str());
        return;
    }
    // The slot takes the name only after a successful save; on a cancel or a write error it keeps
    // the old name and the modified flag.
    std::snprintf(s.WaterColorPalette, sizeof s.WaterColorPalette, "%s", PaletteNameOf(request.FileName).c_str());
    PaletteModified = 0;
}

std::vector<std::string> PaletteListNames()
{
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(CFG_GetDataSubfolder("palettes"), error)) {
        const std::string file = entry.path().filename().string();
        // The shortest usable name is one character plus ".pal"; this also keeps the substr below
        // within the string.
        if (file.size() < 5) continue;
        std::string ext = file.substr(file.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext != ".pal") continue;
        // Removes just the last extension, so "Blue.v2.pal" is listed as "Blue.v2".
        names.push_back(file.substr(0, file.rfind('.')));
    }
    return names;
}

void PM_SpPaletteClick(T_MainWindow& form, const std::string& caption)
{
    const std::string path = CFG_GetPaletteFilePath(caption);
    std::error_code error;
    // The file may have gone since the list was built; the click then does nothing and the current
    // palette stays.
    if (!std::filesystem::exists(path, error)) return;
    LoadPaletteIntoSlot(form, ColourPaletteSlot(form), path);
}

void EditColorPalette1Click(T_MainWindow& form)
{
    const int slot = ColourPaletteSlot(form);
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[slot];
    if (FirstChannelFindsDirection() && ColorDFConfig.ColourSchemeNr != CDF_COLOURS_USER_PALETTE) {
        int answer = 2;
        if (form.Hooks.AskYesNoCancel) {
            answer = form.Hooks.AskYesNoCancel(
                "Telvoro",
                "Switch Colour Direction Finder\r\ninto \"user-defined palette\" mode\r\nand convert colour scheme ?");
        }
        // Answer 1 switches the mode and converts the hues. Answer 4 goes on to edit the user
        // palette with the direction finder's scheme unchanged.
        if (answer != 1 && answer != 4) return;  // cancelled or closed
        if (answer == 1) {
            // The direction finder's hues become an ordinary palette the editor can change.
            std::snprintf(s.WaterColorPalette, sizeof s.WaterColorPalette, "%s", "RDFHueValues");
            // Records the name as this slot's loaded palette, although the entries are computed
            // below and not read from a file.
            PaletteFileNames[slot] = s.WaterColorPalette;
            T_LogPalette& p = SpecDispUserPalettes[slot];
            p.palVersion = GRAF_PALETTE_VERSION;
            p.palNumEntries = GRAF_PALETTE_ENTRIES;
            for (int i = 0; i < GRAF_PALETTE_ENTRIES; ++i) {
                // Spreads the azimuth range 0..3600 over the indices in whole numbers: index 51
                // gives 720 and index 255 gives 3600.
                const int32_t c = CDF_AzimuthToColour(&UConfig.Display[0], s.AmplMax, i * 3600 / 255, 0);
                // Unpacks the colour from its lowest byte up: 0x332211 is stored as 0x11, 0x22,
                // 0x33.
                p.palPalEntry[i] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                                    static_cast<uint8_t>((c >> 16) & 0xFF), 0};
            }
            ColorDFConfig.ColourSchemeNr = CDF_COLOURS_USER_PALETTE;
            UpdateColourControls(form);
            RedrawCompassImage(form);
        }
    }
    // The editor works on a copy, so cancelling it leaves the slot's palette as it was before the
    // editor opened.
    T_LogPalette edited = SpecDispUserPalettes[slot];
    if (!PALEDIT_EditPalette(&edited)) return;
    SpecDispUserPalettes[slot] = edited;
    ApplyPaletteChange(form, 0);
    // Stays set until a palette is loaded or saved, as both clear it.
    PaletteModified = 1;
}

bool PM_ColorCtrlTabPopup(const T_MainWindow& /*form*/)
{
    return UConfig.Display[0].ChnIndividualContrast != 0;
}

void MI_ColorControl_IndivChannelsClick(T_MainWindow& form)
{
    T_DisplayConfig& d = UConfig.Display[0];
    d.ChnIndividualContrast = d.ChnIndividualContrast != 0 ? 0 : 1;
    // The switch changes which slot a section uses, so the change has to be applied to the whole
    // configuration and not to one palette.
    AdaptConfig(form);
}

void MI_ColorControl_AmplRangeClick(T_MainWindow& form)
{
    int section = form.SelectedDisplaySection;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    // The amplitude field can take the focus only once its page is open, hence the early return
    // when the dialog does not show it.
    if (ShowConfigDialogPage(0, section, "TS_Spectrum2") == 0) return;
    const T_ChildFormHooks& dialog = APP_ChildFormHooks(CHILD_CONFIG_DIALOG);
    if (dialog.FocusControl) dialog.FocusControl("Ed_AmplMin");
}

bool IsCurrentPalette(const T_MainWindow& form, const std::string& caption)
{
    const std::string shown = std::filesystem::path(CFG_ResolvePaletteFile(SlotSettings(form).WaterColorPalette))
                                  .filename()
                                  .string();
    const std::string file = caption + ".pal";
    // Compares file names without folder or case, so "Sunset" matches a stored "SUNSET.PAL". The
    // size test must come first: std::equal reads as many characters from file as shown has.
    return shown.size() == file.size() && std::equal(shown.begin(), shown.end(), file.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}
