// Stand-ins for the configuration dialog, which is not built yet.
#pragma once

// Refresh the dialog's FFT information, or all its controls, when it is visible.
inline void CFGDLG_ShowFftInfoWhenVisible() {}
inline void CFGDLG_UpdateControlsWhenVisible() {}
