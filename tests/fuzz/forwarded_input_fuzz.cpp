// Fuzz target of what other programs hand us: the token reader of a forwarded command line
// (a "cmd" message of up to 1,024 bytes) and the rule that picks the stream an M3U
// redirector names. Tokens stay within 380 characters and the message; a followed redirector
// is always an http address without blanks.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/input/analysis_input.h"
#include "util/inter_program_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(size < IPC_MAX_DATA ? size : IPC_MAX_DATA);
    std::string message(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    const char* cursor = message.c_str();
    int remaining = length;
    char token[IPC_MAX_TOKEN + 1];
    for (int guard = 0; guard <= IPC_MAX_DATA; ++guard) {
        const int n = IPC_ReadCommandToken(&cursor, &remaining, token, sizeof token);
        if (n < 0 || n > IPC_MAX_TOKEN || std::strlen(token) != static_cast<size_t>(n)) abort();
        if (remaining < 0 || cursor < message.c_str() || cursor > message.c_str() + length) abort();
        if (n == 0) break;
    }
    std::string url;
    if (ResolveM3URedirector(reinterpret_cast<const char*>(data), static_cast<int>(size), &url)) {
        if (strncasecmp(url.c_str(), "http://", 7) != 0 && strncasecmp(url.c_str(), "https://", 8) != 0) {
            abort();
        }
        if (url.find_first_of(" \t\r\n\"") != std::string::npos) abort();
    }
    return 0;
}
