// The network stream client's naming rules.
#include "media/stream_names.h"

#include <strings.h>

#include <cstring>

// Sorts names by plain text comparison, ignoring case for extensions and schemes, without opening
// anything. The extension is tested before the scheme, so a URL ending in ".ogg" gives 3 even with
// hint 0, and only a URL without a known extension can become 11.
int INET_GetFileTypeFromName(const char* name, int hint)
{
    if (name == nullptr) return hint;
    const char* dot = std::strrchr(name, '.');
    if (dot != nullptr) {
        const char* ext = dot + 1;
        if (strcasecmp(ext, "raw") == 0) return 1;
        // This extension does not settle the type: a hint of 6, 7 or 8 survives, and any other
        // hint gives 1.
        if (strcasecmp(ext, "dat") == 0) return (hint == 6 || hint == 7 || hint == 8) ? hint : 1;
        if (strcasecmp(ext, "wav") == 0) return 2;
        if (strcasecmp(ext, "ogg") == 0 || strcasecmp(ext, "ogx") == 0 ||
            strcasecmp(ext, "oga") == 0) {
            return 3;
        }
        if (strcasecmp(ext, "txt") == 0) return 4;
        if (strcasecmp(ext, "m3u") == 0) return 10;
        if (strcasecmp(ext, "mp3") == 0) return 9;
        if (strcasecmp(ext, "vlfrx") == 0) return 8;
    }
    const bool networkScheme = strncasecmp(name, "http://", 7) == 0 ||
                               strncasecmp(name, "rawtcp://", 9) == 0 ||
                               strncasecmp(name, "tcp://", 6) == 0;
    if (hint == 0 && networkScheme) {
        return 11;
    }
    return hint;
}

bool INET_IsURL(const char* name)
{
    // A scheme of at least three letters keeps a drive letter ("C://...") a file name.
    if (name == nullptr) return false;
    const char* colon = std::strchr(name, ':');
    // The tests run left to right and stop at the terminating zero, so a name that ends in ':' is
    // not read past its end.
    return colon != nullptr && colon - name >= 3 && colon[1] == '/' && colon[2] == '/';
}
