// Applying a preset overlay: the rows' values are their built-in defaults, which the settings
// rows' own code already knows how to give their fields.
#include "config/preset_overlay.h"

void CFG_ApplyOverlay(std::span<const T_CFG_SettingRow> rows)
{
    CFG_SetRowDefaults(rows);
}
