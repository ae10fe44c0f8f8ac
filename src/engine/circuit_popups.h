// The circuit window's popup menus as tables: one row per item with its name, caption, what it
// does and what follows. The window builds its menus from the rows (object name = the item's
// name), asks for each menu's captions, ticks and enabled items as it opens, and runs a
// clicked item by its name. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

enum class T_CircuitAction {
    None,         // shows something only
    InvertInt,    // the int setting becomes 0 or 1 (inverted)
    SetInt,       // the int setting takes the row's value
    InvertBits,   // the bits of the row's value are inverted in the int setting
    Help,         // the help page of the row's value
    NodePicker,   // the node picker with the row's text as caption; the node goes into the setting
    SourcePicker, // the source selection of the component in the row's value (subindex: Child)
    Prompt,       // the parameter editor for the component in the row's value, its child, the text
    OpenPage,     // the configuration dialog on the page named by the row's text
    OpenWindow,   // the window numbered by the row's value
    Submenu,      // heads the submenu whose rows name "<menu>/<this name>" as their menu
    Function,     // a function of its own
};

// A prompt row's component that stands for the black box whose popup is open.
inline constexpr int CIRCUIT_POPUP_BLACKBOX = -55;

enum class T_CircuitAfter {
    Nothing,
    ApplyMixer,            // the popup's mixer is set up again (by the sound thread)
    ApplyBothMixers,
    ApplyCircuitSettings,  // SOUND_ApplyCircuitSettings
    ApplyIfChanged,        // SOUND_ApplyCircuitSettings when the setting changed
    ConfigChanged,         // the main timer re-applies the whole configuration
    InputOutputEnabled,    // SOUND_SetInputOutputEnabled with the two start switches
    BlackBoxWiring,        // the diagram redraws the black boxes' quadrature wires
};

struct T_CircuitPopupContext;

struct T_CircuitMenuItem {
    const char* Menu;     // the popup it belongs to ("Popup_FreqMixer", "PM_Counter"), or
                          // "<popup>/<head>" inside a submenu; null for a control clicked directly
    const char* Name;     // object name of the item
    const char* Caption;  // caption until the popup sets its own
    T_CircuitAction Action;
    int32_t* (*Field)(const T_CircuitPopupContext& context);  // the int setting, or null
    int Value;             // SetInt value, bits, help context, window, or the prompt's component
    int Child;             // the prompt's child row or the source's subindex; -1 none
    const char* Text;      // the prompt's or picker's caption (null: the component's name), a page
    T_CircuitAfter After;
    int (*Function)(T_CircuitPopupContext& context);  // for T_CircuitAction::Function
};

// What a popup acts on: the mixer, black box or analyser it was opened for, and the window's
// slider (for prompts that connect it) and input rate.
struct T_CircuitPopupContext {
    int Mixer = 0;
    int BlackBox = 0;          // 0..3 (PopupBlackBox)
    int Component = -1;        // 50..53 of the On/Off popup (PopupComponent), -1 none
    int BlackBoxWiring = 0;    // counts the quadrature-input changes for the diagram
    int InfoBoxSlot = -1;      // an item asks the window to show this slot in the info box
    int SliderCode = -1;       // an item asks the window to connect its slider to this code
    int32_t BusyCount = 0;     // the window's: while it writes its own controls a click on the
                               // chain-mode switch is not the user's and changes nothing
    // The converters' error items as the diagram refresh last wrote them (A/D, D/A).
    std::string ConverterErrorItems[2] = {"(no error detected yet)", "(no error detected yet)"};
    const struct T_CircuitSlider* Slider = nullptr;
};

// Every row of every popup, in menu order.
const std::vector<T_CircuitMenuItem>& CIRCUIT_MenuItems();

// The captions, ticks and enabled states a popup shows as it opens (the Popup event).
struct T_CircuitPopupState {
    std::map<std::string, std::string> Captions;
    std::map<std::string, bool> Checked;
    std::map<std::string, bool> Enabled;
};
T_CircuitPopupState CIRCUIT_OnPopup(const char* menu, T_CircuitPopupContext& context);

// Opens the black-box popup for a component 55..58: PopupBlackBox = component - 55 and true;
// false (and box 0) for any other component.
bool CIRCUIT_SelectBlackBoxPopup(int component, T_CircuitPopupContext& context);

// Runs the item; false for a name no row has.
bool CIRCUIT_RunItem(const char* name, T_CircuitPopupContext& context);

// The Hilbert length of a typed number: a length 4k + 1, 37 for one below 7 or above 201.
int CIRCUIT_HilbertLengthOf(int typed);
