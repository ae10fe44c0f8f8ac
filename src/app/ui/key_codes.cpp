// Key codes: Qt keys, Windows virtual keys and X key symbols.
#include "app/ui/key_codes.h"

#include <Qt>

namespace {

// Translates a Qt key to a Windows virtual-key code, and such a code to an X key symbol. Both
// functions settle letters, digits and F1..F24 by arithmetic and search kKeys from the top for the
// rest. A result of 0 tells the caller that neither way found the key.
struct T_KeyRow {
    int QtKey;
    int VirtualKey;
    uint32_t KeySym;
};

// Letters, digits and F1..F24 follow in ranges below; these are the single keys.
constexpr T_KeyRow kKeys[] = {
    {Qt::Key_Backspace, 8, 0xFF08},  {Qt::Key_Tab, 9, 0xFF09},       {Qt::Key_Return, 13, 0xFF0D},
    {Qt::Key_Enter, 13, 0xFF8D},     {Qt::Key_Shift, 16, 0xFFE1},    {Qt::Key_Control, 17, 0xFFE3},
    {Qt::Key_Alt, 18, 0xFFE9},       {Qt::Key_Pause, 19, 0xFF13},    {Qt::Key_Escape, 27, 0xFF1B},
    {Qt::Key_Space, 32, 0x0020},     {Qt::Key_PageUp, 33, 0xFF55},   {Qt::Key_PageDown, 34, 0xFF56},
    {Qt::Key_End, 35, 0xFF57},       {Qt::Key_Home, 36, 0xFF50},     {Qt::Key_Left, 37, 0xFF51},
    {Qt::Key_Up, 38, 0xFF52},        {Qt::Key_Right, 39, 0xFF53},    {Qt::Key_Down, 40, 0xFF54},
    {Qt::Key_Insert, 45, 0xFF63},    {Qt::Key_Delete, 46, 0xFFFF},
};

}  // namespace

int APPUI_VirtualKeyOfQtKey(int qtKey)
{
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    for (const T_KeyRow& row : kKeys) {
        if (row.QtKey == qtKey) return row.VirtualKey;
    }
    return 0;
}

uint32_t APPUI_KeySymOfVirtualKey(int virtualKey)
{
    if (virtualKey >= '0' && virtualKey <= '9') return static_cast<uint32_t>(virtualKey);
    // X gives the unshifted letter the lower-case symbol, so 'C' (67) becomes 'c' (99).
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<uint32_t>(virtualKey - 'A' + 'a');
    if (virtualKey >= 112 && virtualKey < 112 + 24) return 0xFFBE + static_cast<uint32_t>(virtualKey - 112);
    // Return and Enter share code 13 and the first match wins: 13 gives Return's 0xFF0D. Swapping
    // those two rows would change the result.
    for (const T_KeyRow& row : kKeys) {
        if (row.VirtualKey == virtualKey) return row.KeySym;
    }
    return 0;
}
