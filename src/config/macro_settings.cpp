// The macro button and user menu item tables, the built-in buttons, and the sections
// [MACRO_BUTTONS] and [USER_MENU_ITEMS].
#include "config/macro_settings.h"

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/section_io.h"

T_MacroTables MacroTables{};

namespace {

using cfg_io::CopyText;
using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr const char* kButtons = "MACRO_BUTTONS";
constexpr const char* kMenuItems = "USER_MENU_ITEMS";
// Read default of a button's Options; bit 0 is added on every read.
constexpr int32_t kButtonOptionsReadDefault = CFG_MACRO_UPDATE_PERIODICALLY;
constexpr int32_t kDefaultButtonOptions = CFG_MACRO_CAPTION_DUE | CFG_MACRO_UPDATE_PERIODICALLY;

struct BuiltInButton {
    const char* caption;
    const char* commands;
};

// Buttons 5..15 have no commands and the caption "Button #<number shown to the user>".
const BuiltInButton kBuiltInButtons[] = {
    {"\"Capture now\"", "capture(\"capt\"+str(\"YYMMDDhhmm\",now)+\".jpg\")"},
    {"\"Time:  \"+str(\"hh:mm:ss.s\",now)", ""},
    {"\"peak at \"+str(\"###0.00 Hz\",peak_f(200,2500))", ""},
    {"\"Pause\"", "sp.pause=1 // spectrum analyser pause"},
    {"\"Continue\"", "sp.pause=0 // spectrum analyser resume"},
};
constexpr int kNumNamedButtons = sizeof kBuiltInButtons / sizeof kBuiltInButtons[0];

void LoadButton(const CIniFile& ini, int n, T_MacroDef* b)
{
    ReadText(ini, kButtons, CFG_IndexedKeyName("Exprs", n).c_str(), b->Caption, sizeof b->Caption);
    ReadText(ini, kButtons, CFG_IndexedKeyName("Commands", n).c_str(), b->Commands,
             sizeof b->Commands);
    ReadInt(ini, kButtons, CFG_IndexedKeyName("Options", n).c_str(), &b->Options,
            kButtonOptionsReadDefault);
    b->Options |= CFG_MACRO_CAPTION_DUE;  // a loaded caption is always evaluated anew
    ReadInt(ini, kButtons, CFG_IndexedKeyName("Hotkey", n).c_str(), &b->Hotkey, 0);
}

// The four keys of one entry.
void SaveEntry(CIniFile& ini, const char* s, int n, const T_MacroDef& d)
{
    CFG_WriteString(ini, s, CFG_IndexedKeyName("Exprs", n).c_str(), d.Caption);
    CFG_WriteString(ini, s, CFG_IndexedKeyName("Commands", n).c_str(), d.Commands);
    CFG_WriteInteger(ini, s, CFG_IndexedKeyName("Options", n).c_str(), d.Options);
    CFG_WriteInteger(ini, s, CFG_IndexedKeyName("Hotkey", n).c_str(), d.Hotkey);
}

// An emptied button must not take its old definition from the file again on the next load.
void DeleteEntry(CIniFile& ini, const char* s, int n)
{
    for (const char* key : {"Exprs", "Commands", "Options", "Hotkey"}) {
        ini.DeleteKey(s, CFG_IndexedKeyName(key, n));
    }
}

// A menu item's Options are written for information but not read back.
void LoadMenuItem(const CIniFile& ini, int n, T_MacroDef* item)
{
    ReadText(ini, kMenuItems, CFG_IndexedKeyName("Exprs", n).c_str(), item->Caption,
             sizeof item->Caption, CFG_USER_MENU_PLACEHOLDER);
    ReadText(ini, kMenuItems, CFG_IndexedKeyName("Commands", n).c_str(), item->Commands,
             sizeof item->Commands, "");
    ReadInt(ini, kMenuItems, CFG_IndexedKeyName("Hotkey", n).c_str(), &item->Hotkey, 0);
}

}  // namespace

void InitDefaultMacroButtons()
{
    for (int n = 0; n < CFG_NUM_MACRO_BUTTONS; ++n) {
        T_MacroDef& b = MacroButtonTable[n];
        std::memset(&b, 0, sizeof b);
        if (n < kNumNamedButtons) {
            CopyText(b.Caption, sizeof b.Caption, kBuiltInButtons[n].caption);
            CopyText(b.Commands, sizeof b.Commands, kBuiltInButtons[n].commands);
        } else {
            const std::string caption = "\"Button #" + std::to_string(n + 1) + "\"";
            CopyText(b.Caption, sizeof b.Caption, caption);
        }
        b.Options = kDefaultButtonOptions;
        b.Hotkey = 0;
    }
}

void CFG_SetUserMenuItemDefaults()
{
    std::memset(&UserMenuItemTable, 0, sizeof UserMenuItemTable);
}

void CFG_LoadMacroSections(const CIniFile& ini)
{
    for (int n = 0; n < CFG_NUM_MACRO_BUTTONS; ++n) LoadButton(ini, n, &MacroButtonTable[n]);
    for (int n = 0; n < CFG_NUM_USER_MENU_ITEMS; ++n) LoadMenuItem(ini, n, &UserMenuItemTable[n]);
}

void CFG_SaveMacroSections(CIniFile& ini)
{
    // A button without keys keeps its built-in caption and commands on loading.
    for (int n = 0; n < CFG_NUM_MACRO_BUTTONS; ++n) {
        const T_MacroDef& b = MacroButtonTable[n];
        if (b.Caption[0] != '\0' || b.Commands[0] != '\0') {
            SaveEntry(ini, kButtons, n, b);
        } else {
            DeleteEntry(ini, kButtons, n);
        }
    }
    for (int n = 0; n < CFG_NUM_USER_MENU_ITEMS; ++n) {
        SaveEntry(ini, kMenuItems, n, UserMenuItemTable[n]);
    }
}
