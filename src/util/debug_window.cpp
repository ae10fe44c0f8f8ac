// The debug window's entry for the layers below the windows.
#include "util/debug_window.h"

#include "util/error_history.h"

T_DebugWindowHooks DEBUG_WindowHooks{};

int DEBUG_ShowWindow(int page)
{
    return DEBUG_WindowHooks.ShowWindow != nullptr ? DEBUG_WindowHooks.ShowWindow(page) : 0;
}

void DEBUG_ServeOpenWindowRequest()
{
    if (DEBUG_OpenWindowRequest.exchange(0) != 0) DEBUG_ShowWindow(1);
}

bool DEBUG_IsPageVisible(int page)
{
    return DEBUG_WindowHooks.IsPageVisible != nullptr && DEBUG_WindowHooks.IsPageVisible(page);
}
