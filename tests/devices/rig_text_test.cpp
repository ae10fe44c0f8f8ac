// The decoder's short texts: the same characters as the C library's printf for every
// conversion they use, cut the same way, and no formatting at all for other conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "devices/rig_text.h"

namespace rig_text_test {

namespace {

// Both formatters on the same arguments; the short one's result when it took the format.
bool Format(char* ours, char* libc, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(libc, static_cast<size_t>(size), format, copy);
    va_end(copy);
    const bool took = RigCtrl_FormatShortText(ours, size, format, args);
    va_end(args);
    return took;
}

// The short formatter alone.
bool Ours(char* out, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool took = RigCtrl_FormatShortText(out, size, format, args);
    va_end(args);
    return took;
}

template <typename... Args>
void Check(int size, const char* format, Args... args)
{
    char ours[128] = "untouched";
    char libc[128] = "";
    EXPECT_TRUE(Format(ours, libc, size, format, args...)) << format;
    EXPECT_STREQ(ours, libc) << format << " size " << size;
}

TEST(RigShortText, MatchesPrintfForTheConversionsItTakes)
{
    for (const int size : {120, 8, 1}) {
        Check(size, "%s:%ld", "SMeterLevel", 57L);
        Check(size, "%lld.0 Hz", 14074000LL);
        Check(size, "%lld.0 Hz", 999999999999LL);
        Check(size, "%lld", LLONG_MIN);
        Check(size, "%ld", LONG_MAX);
        Check(size, "%d..%d", INT_MIN, 0);
        Check(size, "0x1A[%02X]", 0x07);
        Check(size, "TrxSt[%02X] %X %02X", 0xAB, 0x1234ABCDu, 0x100);
        Check(size, "%s, filter=%d", "CWR", 3);
        Check(size, "100%% %s", "");
        Check(size, "fragment %d/%d", 11, 11);
        Check(size, "no conversions at all, and longer than the eight bytes");
    }
}

TEST(RigShortText, OtherConversionsAreLeftToPrintf)
{
    for (const char* format : {"%.1lf Hz", "%5d", "%u", "%x", "%c", "Cfg[%04d]", "%"}) {
        char ours[32] = "untouched";
        EXPECT_FALSE(Ours(ours, sizeof ours, format, 1.5)) << format;
        EXPECT_STREQ(ours, "untouched") << format;
    }
}

}  // namespace

}  // namespace rig_text_test
