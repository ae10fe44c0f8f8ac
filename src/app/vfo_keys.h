// The VFO field's keys and the main window's mouse wheel: the digit before the caret steps
// with Up and Down, Return applies the typed value; the wheel zooms the frequency scale around
// the pointer or steps the focused frequency field. Main thread only.
#pragma once

#include "app/frequency_fields.h"  // SPECDISP_SetVfoFrequency, which the keys call
#include "app/pointer_areas.h"

#include <cstdint>
#include <functional>

#include "app/main_window.h"

// Windows' key codes the frequency fields react to.
constexpr uint16_t APP_KEY_RETURN = 13;
constexpr uint16_t APP_KEY_UP = 38;
constexpr uint16_t APP_KEY_DOWN = 40;

// The area of the display panel at (x, y) in Grp_Spectra's coordinates; the position relative
// to that image (0 .. below 1) where asked.
int HitTestDisplayArea(const T_MainWindow& form, int32_t x, int32_t y, float* relX, float* relY);

// Ed_VFO's key handler; a consumed key is set to 0. `isEdit` false: the sender is no edit field.
void Ed_VFOKeyDown(T_MainWindow& form, bool isEdit, uint16_t& key, int shift);

// A frequency field's key handler, as the wheel calls it.
using T_FreqFieldKeyHandler = std::function<void(uint16_t& key, int shift)>;

// The main window's wheel: delta > 0 turned away from the user; (x, y) in Grp_Spectra's
// coordinates; `focused` the key handler of the frequency field with the focus (empty: none).
// Returns the handled flag.
bool FormMouseWheel(T_MainWindow& form, int shift, int delta, int32_t x, int32_t y,
                    const T_FreqFieldKeyHandler& focused);
