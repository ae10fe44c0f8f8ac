// The debug window as the layers below the windows reach it: show it on a page, ask which page
// it shows. The window installs itself here when the main window is made; until then nothing
// opens and no page is visible.
#pragma once

// Page numbers of this interface.
constexpr int DEBUG_PAGE_DEBUG = 0;
constexpr int DEBUG_PAGE_ERROR_HISTORY = 1;
constexpr int DEBUG_PAGE_CPU_LOAD = 2;
constexpr int DEBUG_PAGE_MISC = 3;
constexpr int DEBUG_PAGE_COMMS = 4;

struct T_DebugWindowHooks {
    int (*ShowWindow)(int page);
    bool (*IsPageVisible)(int page);
};

extern T_DebugWindowHooks DEBUG_WindowHooks;

// Makes the window if it does not exist, shows it and, for pages 0..4, selects that page.
// 1, or 0 when there is no window.
int DEBUG_ShowWindow(int page);
// The main timer's step: opens the window on its "Error History" page when an error asked for it
// (DEBUG_OpenWindowRequest).
void DEBUG_ServeOpenWindowRequest();

// True while the window exists, is visible and shows that page.
bool DEBUG_IsPageVisible(int page);
