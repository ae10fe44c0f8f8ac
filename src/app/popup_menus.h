// The context menus of the spectrum graph (PopupSpectrum) and the waterfall (Popup_Waterfall):
// captions with the clicked frequency, check marks of the display options, the two user entries
// of each popup whose captions are script expressions, and what their items do. Main thread.
#pragma once

#include <map>
#include <string>

#include "app/main_window.h"

// Item captions, check marks, visibility and enabled states by item name, as the popup shows them.
struct T_PopupState {
    std::map<std::string, std::string> Captions;
    std::map<std::string, bool> Checked;
    std::map<std::string, bool> Visible;
    std::map<std::string, bool> Enabled;
};

// The caption expression of an entry the user has not defined yet.
constexpr const char* APP_POPUP_PLACEHOLDER = "\"user-defineable entry: use 'Options', 'Customize Menus'\"";

T_PopupState PopupSpectrumPopup(T_MainWindow& form);
T_PopupState Popup_WaterfallPopup(T_MainWindow& form);
// One user entry (0..5): its caption (the expression's value or the error text) and visibility.
void UpdatePopupUserItem(T_MainWindow& form, int index, std::string* caption, bool* visible);
void RunPopupUserItem(int index);
// An item of either popup by name; false for a name they do not have.
bool APP_RunPopupItem(T_MainWindow& form, const std::string& name);
