// Stand-ins for parts of the foundation utilities that are not built yet: the help launcher's
// browser command and the inter-program messages.
#pragma once

// The help launcher's browser command (511 characters at most); empty = find one. The
// machine configuration keeps it as [SYSTEM] HtmlBrowser.
inline char HELP_BrowserCommand[512] = "";

// Sends the text as an inter-program command to a window found by handle (not -1) or by
// class name. Without the message window of this program nothing can be sent: -25.
inline int IPC_SendCommand(const char* /*targetClass*/, long /*targetHandle*/,
                           const char* /*code*/, const char* /*data*/)
{
    return -25;
}

// --- What the main window starts and ends of the utilities ---

#include "platform/local_messages.h"
#include "util/graphics.h"

// Palette files: not built yet. Loading leaves the built-in palette and reports success, so
// that no missing palette is reported before palettes exist.
inline bool GRAF_LoadPaletteFile(const char* /*fileName*/, T_LogPalette* /*palette*/)
{
    return true;
}
inline bool GRAF_SavePaletteFile(const char* /*fileName*/, const T_LogPalette* /*palette*/)
{
    return true;
}

// Sockets, DDE and help: not built yet.
inline void WSOCK_Init() {}
inline void WSOCK_Exit() {}
inline void DDE_ClientInit() {}
inline void DDE_ServerInit() {}
inline void HELP_Init() {}

// The inter-program message endpoint of this instance, under the name "Telvoro<n>": created
// with the main window so that other instances find it. Received messages wait in the socket
// until the message handling exists.
inline CLocalMessageSocket& IPC_CommSocket()
{
    static CLocalMessageSocket socket;
    return socket;
}
inline void IPC_CreateCommWindow(const char* name)
{
    IPC_CommSocket().Open(name);
}
inline void IPC_DestroyCommWindow()
{
    IPC_CommSocket().Close();
}
inline void IPC_Init() {}
inline void IPC_ProcessReceivedCommands() {}

// Shows the debug window on a page. No debug window yet: 0.
inline int DEBUG_ShowWindow(int /*page*/)
{
    return 0;
}

// Opens the help page of a context number in the browser; without the help launcher there is
// no page to open: 0.
inline int HELP_ShowTopic(int /*contextNumber*/)
{
    return 0;
}
