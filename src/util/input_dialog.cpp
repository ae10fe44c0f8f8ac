// The one-line input dialog's entry.
#include "util/input_dialog.h"

namespace {
T_InputDialog g_dialog = nullptr;
}

void WIN_SetInputDialog(T_InputDialog dialog) { g_dialog = dialog; }

int WIN_RunInputDialog(const char* caption, const char* label1, const char* label2, char* text, int size)
{
    if (g_dialog == nullptr || text == nullptr || size < 1) return 0;
    return g_dialog(caption, label1, label2, text, size);
}
