// Stand-ins for parts of the foundation utilities that are not built yet: the help launcher's
// browser command and the debug window.
#pragma once

// The help launcher's browser command (511 characters at most); empty = find one. The
// machine configuration keeps it as [SYSTEM] HtmlBrowser.
inline char HELP_BrowserCommand[512] = "";
// The command line that last started the help browser (1,023 characters at most); empty until
// the browser was started once.
inline char HELP_LastCommandLine[1024] = "";

// --- What the main window starts and ends of the utilities ---

// Help: not built yet.
inline void HELP_Init() {}


// Opens the help page of a context number in the browser; without the help launcher there is
// no page to open: 0.
inline int HELP_ShowTopic(int /*contextNumber*/)
{
    return 0;
}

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
