// The mouse on the main window's frequency scale: a drag along it pans the section's range, a
// drag across it resizes graph against waterfall, a section gap is dragged to re-split the
// width, the FFT filters' passband marks are dragged to retune them and clicked for the filter
// menu, and a plain click opens the scale's popup for the clicked frequency. Positions are
// pixels of Img_FreqScale1. Main thread only.
#pragma once

#include "app/pointer_areas.h"

#include <cstdint>

#include "app/main_window.h"


void Img_FreqScale1MouseDown(T_MainWindow& form, int button, int32_t x, int32_t y);
void Img_FreqScale1MouseMove(T_MainWindow& form, int32_t x, int32_t y);
void Img_FreqScale1MouseUp(T_MainWindow& form, int button, int32_t x, int32_t y);

// Popup_FilterCtrl: its captions for the filter it opens on (PopupFilter), and its items.
struct T_FilterPopupTexts {
    std::string F1, F2, F3, Control;
    bool Muted = false;
};
bool GetFilterPopupTexts(const T_MainWindow& form, int filter, T_FilterPopupTexts* texts);
void PM_FilterMutedClick(T_MainWindow& form);
void PM_Filter_USBClick(T_MainWindow& form);
void PM_Filter_LSBClick(T_MainWindow& form);
void PM_Filter_CWClick(T_MainWindow& form);
void PM_Filter_CW_narrowClick(T_MainWindow& form);
void PM_Filter_CW_ExtraNarrowClick(T_MainWindow& form);
void PM_FilterMoreClick(T_MainWindow& form);
