// The colour controls of the main window: the colour legend of the selected display section,
// the brightness and contrast (or saturation) scroll bars with their two labels, and loading,
// saving and picking the palettes of the main display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct T_MainWindow;

// What Grp_Color shows; the window copies it into its controls after ColourControlsChanged.
struct T_ColourControls {
    int32_t BrightnessPosition = 128;  // SBR_Brightness
    int32_t ContrastPosition = 82;     // SBR_Contrast
    std::string BrightnessLabel = "B";  // Lab_ColorPalBrightness
    std::string BrightnessHint = "click here to turn on AGC (currently off)";
    std::string ContrastLabel = "C";  // Label_ContrastOrSaturation
    std::string ContrastHint = "Contrast";
};
extern T_ColourControls ColourControls;

// Set when a palette was edited and not saved; the shut-down saves it then.
extern int32_t PaletteModified;

// The palette slot of the selected section, and the section the File menu's palette commands
// work on (the slot too: without individual contrast every channel shows slot 0).
int ColourPaletteSlot(const T_MainWindow& form);

// Limits brightness and contrast to 0..255, sets labels, hints and scroll-bar positions from
// the selected section's palette slot and rebuilds that slot's palette and the legend.
void UpdateColourControls(T_MainWindow& form);
// The main timer's check: refreshes the controls when the settings moved under them.
void RefreshPaletteControls(T_MainWindow& form);
// Rebuilds all six effective palettes of a display after a palette changed.
void ApplyPaletteChange(T_MainWindow& form, int display);

void SBR_BrightnessChange(T_MainWindow& form, int position);
void SBR_ContrastChange(T_MainWindow& form, int position);
void Label_ContrastOrSaturationClick(T_MainWindow& form);
void Lab_ColorPalBrightnessClick(T_MainWindow& form);

// The two lines of Mem_Cursor while the pointer is over the legend (fx, fy: 0..1).
std::string ColourLegendText(const T_MainWindow& form, double fx, double fy);

// True unless the colour direction finder must first be switched into its palette mode and
// the user declines.
bool ConfirmUserPaletteMode(T_MainWindow& form);

// Loads a palette file into the slot; false when the file cannot be read (nothing changes).
bool LoadPaletteIntoSlot(T_MainWindow& form, int slot, const std::string& path);
// File menu: load, save the palette of the selected section's slot through the file dialogs.
void LoadColorPalette1Click(T_MainWindow& form);
void SaveColorPalette1Click(T_MainWindow& form);

// The palette list: the names of the palette files (without ".pal") in the palettes folder,
// and a click on one of them.
std::vector<std::string> PaletteListNames();
void PM_SpPaletteClick(T_MainWindow& form, const std::string& caption);
