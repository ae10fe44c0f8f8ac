// Applying a changed configuration: the settings editors change the records and call
// AdaptConfig (or raise its bit of ConfigChangeFlags); it works out by checksums and snapshots
// what changed and re-does only what depends on it.
#pragma once

#include <string>

#include "config/display_settings.h"

struct T_MainWindow;

// The palette file each display section's base palette was last loaded from (or tried).
extern std::string PaletteFileNames[CFG_NUM_DISPLAY_SECTIONS];

void AdaptConfig(T_MainWindow& form);
