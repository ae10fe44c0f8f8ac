// Start and end of the spectrum display unit: the main window calls SPECDISP_Init from its
// creation and SPECDISP_Exit when it closes.
#pragma once

// Clears both cursors, the status slots, the triggered averages and peak hold, the five click
// lists and the long-term averages of channels 0 and 1, and marks the waterfall's automatic
// level offsets as not set.
void SPECDISP_Init();

// Frees the display's work buffers.
void SPECDISP_Exit();
