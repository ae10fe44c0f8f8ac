// The macro button and user menu item tables, the built-in buttons, and the sections
// [MACRO_BUTTONS] and [USER_MENU_ITEMS].
#include "config/macro_settings.h"

#include <cstring>
#include <string>

#include "config/section_io.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"

T_MacroTables MacroTables{};

namespace {

using namespace cfg_rows;
using namespace cfg_limits;
using cfg_io::CopyText;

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

// A loaded caption is always evaluated anew.
void LoadButtonOptions(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_ReadRowValue(ini, s, row);
    *static_cast<int32_t*>(row.Field) |= CFG_MACRO_CAPTION_DUE;
}

// A button without keys keeps its built-in caption and commands on loading; an emptied button
// must not take its old definition from the file again on the next load.
bool ButtonDefined(const T_CFG_SettingRow& row)
{
    const T_MacroDef& b = MacroTables.Buttons[row.Index];
    return b.Caption[0] != '\0' || b.Commands[0] != '\0';
}

constexpr auto ButtonRows(T_MacroDef& b, int n)
{
    return Rows(Text(Key("Exprs", n), b.Caption).SavedWhen(ButtonDefined, true).At(n),
                Text(Key("Commands", n), b.Commands).SavedWhen(ButtonDefined, true).At(n),
                Int(Key("Options", n), b.Options).Limits(kAnyInteger)
                    .ReadDefault(kButtonOptionsReadDefault)
                    .LoadWith(LoadButtonOptions).SavedWhen(ButtonDefined, true).At(n),
                Int(Key("Hotkey", n), b.Hotkey).Limits(kAnyInteger).ReadDefault(0)
                    .SavedWhen(ButtonDefined, true).At(n));
}

// A menu item's Options are written for information but not read back.
constexpr auto MenuItemRows(T_MacroDef& item, int n)
{
    return Rows(Text(Key("Exprs", n), item.Caption).ReadDefault(CFG_USER_MENU_PLACEHOLDER),
                Text(Key("Commands", n), item.Commands).ReadDefault(""),
                Int(Key("Options", n), item.Options).Limits(kAnyInteger).SaveOnly(),
                Int(Key("Hotkey", n), item.Hotkey).Limits(kAnyInteger).ReadDefault(0));
}

constexpr auto kButtonRows = Repeat<CFG_NUM_MACRO_BUTTONS>(
    [](int n) { return ButtonRows(MacroTables.Buttons[n], n); });
constexpr auto kMenuItemRows = Repeat<CFG_NUM_USER_MENU_ITEMS>(
    [](int n) { return MenuItemRows(MacroTables.MenuItems[n], n); });

constexpr T_CFG_Section kSections[] = {
    {"MACRO_BUTTONS", -1, kButtonRows},
    {"USER_MENU_ITEMS", -1, kMenuItemRows},
};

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

T_CFG_SectionList CFG_MacroSections()
{
    return kSections;
}
