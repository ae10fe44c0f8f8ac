// Hot keys of the macro buttons: a key code is the key's Windows virtual-key code (low byte)
// plus 0x100 for Shift, 0x200 for Ctrl and 0x400 for Alt. The names the macro editor shows,
// the code a released key gives in the editor, and the key state of the always-active hot keys,
// which the window layer supplies (a passive grab of exactly those keys on the X server) and
// tests inject. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int32_t HOTKEY_SHIFT = 0x100;
constexpr int32_t HOTKEY_CTRL = 0x200;
constexpr int32_t HOTKEY_ALT = 0x400;
constexpr int32_t HOTKEY_KEY_MASK = 0xFF;

// The code of a key with the modifiers held; 0 for no key.
int32_t HOTKEY_Code(int virtualKey, bool shift, bool ctrl, bool alt);
// The code the editor takes when a key is released in its emptied field: 0 (nothing) for
// Backspace and Delete alone.
int32_t HOTKEY_CapturedCode(int virtualKey, bool shift, bool ctrl, bool alt);
// "F1".."F12", "SHIFT-F1".., "CTRL-F1".. for those codes, else empty.
std::string HOTKEY_Name(int32_t code);

// Where the state of the always-active hot keys comes from.
struct T_HotKeySource {
    // The hot keys to watch from now on (the always-active ones of the buttons).
    std::function<void(const std::vector<int32_t>& codes)> Watch;
    // True while the key and every modifier named in the code are down.
    std::function<bool(int32_t code)> IsDown;
};
void APP_SetHotKeySource(T_HotKeySource source);

// The always-active hot keys of the 16 buttons (flags bit 3 and a hot key), in button order,
// each once. The source is told when they change.
std::vector<int32_t> APP_AlwaysActiveHotKeys();
void APP_WatchAlwaysActiveHotKeys();
// The source's answer; false without a source.
bool APP_IsHotKeyDown(int32_t hotKey);
