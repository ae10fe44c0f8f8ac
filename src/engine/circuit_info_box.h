// The lines of the circuit window's info box apart from the window: the chunk information that
// last passed a node (slots 0 .. 21), the components a black box has switched on (22 .. 25)
// and the recorder's state (26). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/chunk_info.h"

struct T_InfoBoxText {
    std::vector<std::string> Lines;
    // The box's colour as 0xRRGGBB, or CIRCUIT_COLOR_BUTTON_FACE for the window's own colour.
    uint32_t Colour;
};

// The lines of a node's chunk information (as the sound thread last published it).
std::vector<std::string> CIRCUIT_NodeInfoLines(const char* name, const T_ChunkInfo& info);

// The lines of any slot, read from what the engine publishes.
T_InfoBoxText CIRCUIT_InfoBoxText(int slot);
