// The control panel's "Freq" buttons (scroll, zoom and move the displayed range of the selected
// display section), the buffer overview bar's zoom, paging and dragging, the buffer popup, and
// the commands that show or hide the panels, the menus and the border. Main thread only.
#pragma once

#include "app/main_window.h"
#include "display/frequency_range.h"

// The "Freq" tab's buttons on the selected display section.
void Btn_ScrollLeftClick(T_MainWindow& form);
void Btn_ScrollRightClick(T_MainWindow& form);
void Btn_ZoomInFreqClick(T_MainWindow& form);
void Btn_ZoomOutFreqClick(T_MainWindow& form);
void Btn_MoveUpClick(T_MainWindow& form);
void Btn_MoveDownClick(T_MainWindow& form);

// The buffer overview: dragging its view marker scrolls the waterfall back in time, dragging
// elsewhere moves the overview's time range (and the waterfall with its offset); its zoom
// buttons and paging.
void Img_TimescaleMouseDown(T_MainWindow& form, int x);
void Img_TimescaleMouseMove(T_MainWindow& form, int x);
void Img_TimescaleMouseUp(T_MainWindow& form);
void Btn_ZoomInClick(T_MainWindow& form);
void Btn_ZoomOutClick(T_MainWindow& form);
void UpdateOverviewZoomButtons(T_MainWindow& form);
// n screens towards the newest spectra (negative: back in time).
void PageTimeScale(T_MainWindow& form, int n);
void Btn_FastFwdClick(T_MainWindow& form);
void Btn_FastRewndClick(T_MainWindow& form);

// The buffer popup's items.
void Pop_BufferUpdateClick(T_MainWindow& form);
void Pop_BufferSettingsClick(T_MainWindow& form);
void Pop_BufferClearClick(T_MainWindow& form);
void Pop_CloseBottomControlsClick(T_MainWindow& form);
void Btn_CloseCtrlBarClick(T_MainWindow& form);
void Btn_DisplaySettingsClick(T_MainWindow& form);

// Panels, menus and border.
void Menu_ViewLeftControlsClick(T_MainWindow& form);
void Menu_ViewBottomControlsClick(T_MainWindow& form);
void Pnl_ControlsDblClick(T_MainWindow& form);
void MI_BorderAndMenusVisibleClick(T_MainWindow& form);
void MI_LockWindowsClick(T_MainWindow& form);
// True when the window may be resized now: by the program's own layout or while not locked.
bool FormCanResize(const T_MainWindow& form);
void Pnl_ControlsResize(T_MainWindow& form, int widthPixels);
