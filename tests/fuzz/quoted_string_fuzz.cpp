// Fuzz target of the quoted-string readers: STR_ReadStringValue in every encoding and with
// several destination sizes, QFILE_ParseQuotedString, and the write/read round trip of
// STR_WriteQuotedString. Destinations have exactly the size passed, so overruns are caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/qfile.h"
#include "util/str_lib.h"

namespace {

void CheckCursor(const char* cursor, const std::string& text) {
    if (cursor < text.c_str() || cursor > text.c_str() + text.size()) abort();
}

void ReadValue(const std::string& text, int32_t size, int32_t encoding) {
    std::vector<char> dest(static_cast<size_t>(size));
    const char* p = text.c_str();
    const int32_t n = STR_ReadStringValue(&p, dest.data(), size, encoding);
    if (n < 0 || n > size - 1 || dest[static_cast<size_t>(n)] != 0) abort();
    CheckCursor(p, text);
}

void ParseQuoted(const std::string& text, int32_t maxLength) {
    std::vector<char> dest(static_cast<size_t>(maxLength) + 1);
    const char* p = text.c_str();
    if (QFILE_ParseQuotedString(&p, dest.data(), maxLength)) {
        if (std::strlen(dest.data()) > static_cast<size_t>(maxLength)) abort();
    } else if (p != text.c_str()) {
        abort();
    }
    CheckCursor(p, text);
}

// Any text written as a quoted value reads back unchanged in UTF-8.
void RoundTrip(const std::string& text) {
    std::vector<char> written(2 * text.size() + 3);
    char* w = written.data();
    STR_WriteQuotedString(&w, written.data() + written.size(), text.c_str());
    std::string quoted(written.data(), static_cast<size_t>(w - written.data()));
    std::vector<char> back(text.size() + 1);
    const char* p = quoted.c_str();
    const int32_t n =
        STR_ReadStringValue(&p, back.data(), static_cast<int32_t>(back.size()), STR_ENCODING_UTF8);
    if (n != static_cast<int32_t>(text.size()) ||
        std::memcmp(back.data(), text.data(), text.size())) {
        abort();
    }
    if (p != quoted.c_str() + quoted.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The readers work on zero-terminated text: the input up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    for (int32_t encoding = 0; encoding <= 5; ++encoding) {
        for (int32_t destSize : {1, 2, 3, 4, 5, 8, 17, 256}) ReadValue(text, destSize, encoding);
    }
    for (int32_t maxLength : {0, 1, 3, 255}) ParseQuoted(text, maxLength);
    RoundTrip(text);
    return 0;
}
