// The help launcher: windows and menus ask for help by a context number; the number is looked up
// in a table of pages and anchors, the page of the help folder becomes a file URL (or a page
// of the online help when there is no local "html" folder), and the browser is started with it:
// the machine setting HtmlBrowser, else the desktop's handler xdg-open. Programs are started
// with an argument vector and never through a shell, and the target is always one argument, so
// nothing in a folder name can change the command. Main thread only.
#pragma once

#include <cstdint>

// One row of a context table; a table ends with a row whose number is 0 or below.
struct T_HelpContext {
    int32_t Number;
    char Page[81];
    char Anchor[83];
};
static_assert(sizeof(T_HelpContext) == 168);

// The program's own context table (139 rows and the end row).
extern const T_HelpContext HELP_ContextTable[];

// The browser command (511 characters at most); empty = the desktop's handler. The machine
// configuration keeps it as [SYSTEM] HtmlBrowser.
extern char HELP_BrowserCommand[512];
// The command line that last started the help browser (1,023 characters at most), for display;
// empty until the browser was started once.
extern char HELP_LastCommandLine[1024];

// The help folder is helpFolder when that names an existing directory, else fallbackFolder (a
// folder or a web address); a missing final '/' or '\' is added. Keeps the owner, the table
// and the page number. Returns 1 when a table was given.
int HELP_Init(void* owner, const char* helpFolder, const char* fallbackFolder,
              const T_HelpContext* table, int pageNumber);

// Opens the page and anchor of the first row with the context number; 0 when there is no table
// or no such row, else the result of HELP_OpenFile.
int HELP_ShowTopic(int contextNumber);

// Opens a page of the help folder (an "NN" right before the page name's last dot, with at least
// four characters before the dot, becomes the page number as two digits). 1 when the browser
// started, else 0.
int HELP_OpenFile(const char* page, const char* anchor);

// Starts the browser with the file or URL (turned into a file URL when convert is set) and the
// anchor. 1 when a browser started, else 0.
int HELP_OpenInBrowser(const char* fileOrUrl, const char* anchor, bool convert);

// The help folder in use, always ending with '/' or '\'; empty before HELP_Init.
const char* HELP_GetHelpFolder();

// A file name as a file URL: "\" read as "/", "/" kept as the separator, the characters that a
// URL reserves escaped; at most 800 characters. Short texts and texts that are URLs already stay
// as they are.
void HELP_FileNameToUrl(const char* fileName, char* url, int size);
