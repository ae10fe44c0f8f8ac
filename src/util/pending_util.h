// Stand-ins for parts of the foundation utilities that are not built yet: only what the
// configuration reaches of them.
#pragma once

// The help launcher's browser command (511 characters at most); empty = find one. The
// machine configuration keeps it as [SYSTEM] HtmlBrowser.
inline char HELP_BrowserCommand[512] = "";
