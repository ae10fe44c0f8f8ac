// The debug window's entry for the layers below the windows.
#include "util/debug_window.h"

T_DebugWindowHooks DEBUG_WindowHooks{};

int DEBUG_ShowWindow(int page)
{
    return DEBUG_WindowHooks.ShowWindow != nullptr ? DEBUG_WindowHooks.ShowWindow(page) : 0;
}

bool DEBUG_IsPageVisible(int page)
{
    return DEBUG_WindowHooks.IsPageVisible != nullptr && DEBUG_WindowHooks.IsPageVisible(page);
}
