// Hot-key codes, their names and the state of the always-active hot keys.
#include "app/hot_keys.h"

#include <algorithm>

#include "config/macro_settings.h"

namespace {

T_HotKeySource g_source;
std::vector<int32_t> g_watched;
bool g_watching = false;

constexpr int kVkBackspace = 8;
constexpr int kVkDelete = 46;
constexpr int kVkF1 = 112;

}  // namespace

int32_t HOTKEY_Code(int virtualKey, bool shift, bool ctrl, bool alt)
{
    if (virtualKey <= 0 || virtualKey > HOTKEY_KEY_MASK) return 0;
    return virtualKey | (shift ? HOTKEY_SHIFT : 0) | (ctrl ? HOTKEY_CTRL : 0) | (alt ? HOTKEY_ALT : 0);
}

int32_t HOTKEY_CapturedCode(int virtualKey, bool shift, bool ctrl, bool alt)
{
    const int32_t code = HOTKEY_Code(virtualKey, shift, ctrl, alt);
    return code == kVkBackspace || code == kVkDelete ? 0 : code;
}

std::string HOTKEY_Name(int32_t code)
{
    const struct {
        int32_t base;
        const char* prefix;
    } groups[] = {{kVkF1, ""}, {kVkF1 + HOTKEY_SHIFT, "SHIFT-"}, {kVkF1 + HOTKEY_CTRL, "CTRL-"}};
    for (const auto& g : groups) {
        if (code >= g.base && code < g.base + 12) return std::string(g.prefix) + "F" + std::to_string(code - g.base + 1);
    }
    return "";
}

void APP_SetHotKeySource(T_HotKeySource source)
{
    g_source = std::move(source);
    g_watching = false;  // the new source learns the keys at the next poll
}

std::vector<int32_t> APP_AlwaysActiveHotKeys()
{
    std::vector<int32_t> codes;
    for (const T_MacroDef& button : MacroButtonTable) {
        if ((button.Options & CFG_MACRO_HOTKEY_ALWAYS) == 0 || button.Hotkey <= 0) continue;
        if (std::find(codes.begin(), codes.end(), button.Hotkey) == codes.end()) codes.push_back(button.Hotkey);
    }
    return codes;
}

void APP_WatchAlwaysActiveHotKeys()
{
    std::vector<int32_t> codes = APP_AlwaysActiveHotKeys();
    if (g_watching && codes == g_watched) return;
    g_watched = std::move(codes);
    g_watching = true;
    if (g_source.Watch) g_source.Watch(g_watched);
}

bool APP_IsHotKeyDown(int32_t hotKey)
{
    return g_source.IsDown && g_source.IsDown(hotKey);
}
