// The "Freq" tab's range fields Ed_DispFc and Ed_DispSpan (centre and span, or start and end)
// applied to the selected display section, clamped to what it can show; the cursor-key stepping
// of their digits; and the options popup of these fields and of the VFO field, with the frequency
// scale popup's options that belong to them. Main thread only.
#pragma once

#include "app/main_window.h"
#include "app/popup_menus.h"

// The first or second field was changed: the section's range follows, clamped; the field turns
// light red when something was clamped.
void ApplyCentreField(T_MainWindow& form);
void ApplySpanField(T_MainWindow& form);
// The fields' change events: they apply at once unless the fields are plain or the program is
// writing them.
void Ed_DispFcChange(T_MainWindow& form);
void Ed_DispSpanChange(T_MainWindow& form);
// A key (Windows key code) in a field; true when it was swallowed.
bool Ed_DispFcKeyDown(T_MainWindow& form, int key);
bool Ed_DispSpanKeyDown(T_MainWindow& form, int key);

// The options popup's captions and check marks, and its items.
T_PopupState Popup_VFO_OptionsPopup(const T_MainWindow& form);
// "MI_FCS_SDR", "MI_FCS_MinMax", "MI_IncludeVFOoffs", "MI_IncludeVFOoffs2", "MI_VFO_SyncViaCAT",
// "MI_VFO_OnePixelPerBin", "MI_VFO_PlainInputFields", "MI_VFO_DecimalPlaces_0" .. "_2",
// "PM_VFO_MoreFreqSettings", "MI_VFO_Help", "MI_Fscale_ShowFilterPassband",
// "MI_Fscale_SplitterForSpectrum", "MI_Fscale_ZoomViaMousewheel", "MI_Fscale_FreqMarkers";
// false for an unknown item.
bool RunFreqOptionsItem(T_MainWindow& form, const char* item);
