// The one table between Qt's keys, Windows virtual-key codes (in which hot keys are stored) and
// X key symbols (by which the always-active hot keys are grabbed on the X server).
#pragma once

#include <cstdint>

// The virtual-key code of a Qt key; 0 for a key without one.
int APPUI_VirtualKeyOfQtKey(int qtKey);
// The X key symbol of a virtual-key code; 0 for none.
uint32_t APPUI_KeySymOfVirtualKey(int virtualKey);
