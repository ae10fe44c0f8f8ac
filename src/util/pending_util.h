// Stand-ins for parts of the foundation utilities that are not built yet: sending
// inter-program messages.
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
