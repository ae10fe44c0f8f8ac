// Small text helpers of the utility module.
#include "util/text_utils.h"

#include <cstring>

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

char g_errorText[100];

}  // namespace

int UTL_MatchWildcard(const char* name, const char* pattern)
{
    if (name == nullptr || pattern == nullptr) return 0;
    for (;; ++name, ++pattern) {
        if (*pattern == '\0' || *name == '\0') return (*pattern == '\0' && *name == '\0') ? 1 : 0;
        if (*pattern == '?') continue;
        if (LowerAscii(*name) != LowerAscii(*pattern)) return 0;
    }
}

const char* UTL_GetSystemErrorText(int code)
{
    g_errorText[0] = '\0';
    // strerrordesc_np knows which codes have a text; strerror_r would invent
    // "Unknown error N" for the others. strerror_r gives the text in the user's language.
    if (strerrordesc_np(code) == nullptr) return g_errorText;
    char buffer[256];
    const char* text = strerror_r(code, buffer, sizeof buffer);
    if (text == nullptr) return g_errorText;
    std::strncpy(g_errorText, text, sizeof g_errorText - 1);
    g_errorText[sizeof g_errorText - 1] = '\0';
    size_t length = std::strlen(g_errorText);
    // A translated text cut at 99 bytes must not end inside a UTF-8 character.
    if (length == sizeof g_errorText - 1) {
        while (length > 0 && IsUtf8Continuation(text[length])) --length;
        g_errorText[length] = '\0';
    }
    if (length > 0 && g_errorText[length - 1] == '\r') g_errorText[--length] = '\0';
    if (length > 0 && g_errorText[length - 1] == '\n') g_errorText[--length] = '\0';
    if (length > 0 && g_errorText[length - 1] == '\r') g_errorText[--length] = '\0';
    return g_errorText;
}

void UTL_ShortenText(char* destination, const char* source, int32_t maxLength,
                     int32_t minChars)
{
    if (destination == nullptr) return;
    destination[0] = '\0';
    if (source == nullptr || maxLength <= 0) return;
    const size_t sourceLength = std::strlen(source);
    if (sourceLength <= static_cast<size_t>(maxLength)) {
        std::memcpy(destination, source, sourceLength + 1);
        return;
    }
    int32_t n = 0;
    while (source[n] != '\0' && n < maxLength - 2 && !(n >= minChars && source[n] == ' ')) {
        destination[n] = source[n];
        ++n;
    }
    // Never end inside a UTF-8 character: drop its leading bytes too.
    if (n > 0 && IsUtf8Continuation(source[n])) {
        while (n > 0 && IsUtf8Continuation(source[n])) --n;
    }
    // A maximum below 2 leaves room for fewer dots.
    for (int dots = 0; dots < 2 && n < maxLength; ++dots) destination[n++] = '.';
    destination[n] = '\0';
}

int32_t UTL_StrLenMax(const char* text, int32_t maxLength)
{
    if (text == nullptr || maxLength <= 0) return 0;
    return static_cast<int32_t>(strnlen(text, static_cast<size_t>(maxLength)));
}

int UTL_LimitDouble(double* value, double minimum, double maximum)
{
    if (value == nullptr) return 0;
    int changed = 0;
    if (!(*value >= minimum)) {
        *value = minimum;
        changed = 1;
    }
    if (*value > maximum) {
        *value = maximum;
        changed = 1;
    }
    return changed;
}
