// The rows of the circuit window's popups by part of the chain, and what each part's popups
// show as they open; CIRCUIT_MenuItems joins the rows into the one table and CIRCUIT_OnPopup
// asks every part. Inside the engine only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/circuit_popups.h"

// The A/D converter, the input preprocessor, the chain-mode switch and the panels that open
// other windows or the On/Off popup.
const std::vector<T_CircuitMenuItem>& CIRCUIT_InputSideRows();
void CIRCUIT_InputSidePopup(const std::string& menu, T_CircuitPopupContext& context, T_CircuitPopupState& s);

// The black boxes' popup.
const std::vector<T_CircuitMenuItem>& CIRCUIT_BlackBoxRows();
void CIRCUIT_BlackBoxPopup(const std::string& menu, T_CircuitPopupContext& context, T_CircuitPopupState& s);

// The D/A converter, the stream-out panel, the universal trigger and PTT/VOX.
const std::vector<T_CircuitMenuItem>& CIRCUIT_OutputSideRows();
void CIRCUIT_OutputSidePopup(const std::string& menu, T_CircuitPopupContext& context, T_CircuitPopupState& s);

// The clicks on the source selectors.
const std::vector<T_CircuitMenuItem>& CIRCUIT_SourceSelectorRows();

// Writing rows: the names the part files use and a row with its defaults.
namespace circuit_rows {
using A = T_CircuitAction;
using F = T_CircuitAfter;
using C = const T_CircuitPopupContext&;
using FieldOf = int32_t* (*)(C);
using Handler = int (*)(T_CircuitPopupContext&);

inline T_CircuitMenuItem Row(const char* menu, const char* name, const char* caption, A action,
                             FieldOf field = nullptr, int value = 0, Handler handler = nullptr,
                             F after = F::Nothing, int child = -1, const char* text = nullptr)
{
    return {menu, name, caption, action, field, value, child, text, after, handler};
}
}  // namespace circuit_rows

// A number in a FormatFloat pattern, and a number with an SI multiplier and a unit (a code of
// util/units.h, or the unit's text when not null) as the popups show them.
std::string CIRCUIT_PopupNumber(const char* format, double value);
std::string CIRCUIT_PopupValueWithUnit(int unitCode, const char* unitText, double value);
