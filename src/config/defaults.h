// The built-in defaults of both configuration records, set before any file is read.
#pragma once

// Fills MConfig with its defaults, then UConfig (and its side records) with Quick-Settings
// preset 0, and clears ConfigChangeFlags.
void CFG_LoadDefaults();

// Gives every section of UConfig and the side records saved with it (digimode channels, user
// menu items, FFT filter curves, converter calibration) its built-in defaults, with the
// waterfall palette "sunrise"; the windows of the generator, the FFT filter, the
// configuration dialog and the receiver panel have no position yet. The macro buttons are not
// touched: the main window gives them their built-in table itself. Preset 0's own settings.
void CFG_SetUserDefaults();
