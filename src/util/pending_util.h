// Stand-ins for parts of the foundation utilities that are not built yet: sending
// inter-program messages and the debug window.
#pragma once

// Sends the text as an inter-program command to a window found by handle (not -1) or by
// class name. Without the message window of this program nothing can be sent: -25.
inline int IPC_SendCommand(const char* /*targetClass*/, long /*targetHandle*/,
                           const char* /*code*/, const char* /*data*/)
{
    return -25;
}

// --- What the main window starts and ends of the utilities ---

// DDE: not built yet.
inline void DDE_ClientInit() {}
inline void DDE_ServerInit() {}

// Shows the debug window on a page (1 the error history); there is no debug window yet.
inline int DEBUG_ShowWindow(int /*page*/)
{
    return 0;
}

// True while the debug window shows page 0 (main), 1 (error history), 2 (CPU load), 3 (misc) or
// 4 (communications). The debug window is not built yet: no page is visible.
inline bool DEBUG_IsPageVisible(int /*page*/)
{
    return false;
}
