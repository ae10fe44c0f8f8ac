/*
 * Expands a small set of printf conversions into a fixed buffer in two passes. The first pass
 * scans the whole format and refuses it on any conversion outside the set, before an argument is
 * fetched. The second fetches each argument with the type its conversion names and hands it to a
 * writer that drops what no longer fits. Both passes use the same conversion reader, so they agree
 * on how many characters to skip.
 */
#include "devices/rig_text.h"

#include <cstdint>

namespace {

enum class Conversion { None, Percent, String, Int, Long, LongLong, Hex, Hex2 };

// The conversion at format (just after a '%') and its length; Conversion::None when unsupported.
Conversion ReadConversion(const char* f, int* length)
{
    *length = 1;
    switch (f[0]) {
        case '%': return Conversion::Percent;
        case 's': return Conversion::String;
        case 'd': return Conversion::Int;
        case 'X': return Conversion::Hex;
        case 'l':
            *length = 2;
            if (f[1] == 'd') return Conversion::Long;
            *length = 3;
            // For a format that ends after "%l", the first comparison meets the terminator and
            // fails, so f[2] is not read.
            return f[1] == 'l' && f[2] == 'd' ? Conversion::LongLong : Conversion::None;
        case '0':
            *length = 3;
            return f[1] == '2' && f[2] == 'X' ? Conversion::Hex2 : Conversion::None;
        // The terminator lands here too, which makes a lone '%' at the end of a format
        // unsupported.
        default: return Conversion::None;
    }
}

bool Supported(const char* format)
{
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') continue;
        int n = 0;
        if (ReadConversion(f + 1, &n) == Conversion::None) return false;
        // Skips the conversion, and the loop's own step skips the '%': "%02X" has n = 3 and moves
        // on by 4.
        f += n;
    }
    return true;
}

class Writer {
public:
    // One byte is held back, so End can write the terminator even when the text was cut.
    Writer(char* out, int size) : out_(out), limit_(size - 1) {}
    void Put(char c)
    {
        if (pos_ < limit_) out_[pos_++] = c;
    }
    void Put(const char* s)
    {
        while (*s != '\0' && pos_ < limit_) out_[pos_++] = *s++;
    }
    void Signed(long long v)
    {
        // The magnitude as unsigned, so that the most negative value has one too.
        const unsigned long long m = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        if (v < 0) Put('-');
        char digits[24];
        int n = 0;
        // The test n == 0 makes zero print as "0". Digits come out lowest first and are written in
        // reverse.
        for (unsigned long long r = m; n == 0 || r != 0; r /= 10) digits[n++] = static_cast<char>('0' + r % 10);
        while (n > 0) Put(digits[--n]);
    }
    void Hex(unsigned v, int minDigits)
    {
        char digits[8];
        int n = 0;
        // With minDigits 2, the value 15 gives "0F" while 0x1A3 still gives all of "1A3".
        for (unsigned r = v; n == 0 || r != 0; r >>= 4) digits[n++] = "0123456789ABCDEF"[r & 15];
        while (n < minDigits) digits[n++] = '0';
        while (n > 0) Put(digits[--n]);
    }
    void End() { out_[pos_] = '\0'; }

private:
    char* out_;
    int limit_;
    int pos_ = 0;
};

}  // namespace

bool RigCtrl_FormatShortText(char* out, int size, const char* format, va_list args)
{
    if (out == nullptr || size <= 0 || format == nullptr || !Supported(format)) return false;
    Writer w(out, size);
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            w.Put(*f);
            continue;
        }
        int n = 0;
        switch (ReadConversion(f + 1, &n)) {
            case Conversion::Percent: w.Put('%'); break;
            case Conversion::String: {
                const char* s = va_arg(args, const char*);
                w.Put(s != nullptr ? s : "(null)");
                break;
            }
            case Conversion::Int: w.Signed(va_arg(args, int)); break;
            case Conversion::Long: w.Signed(va_arg(args, long)); break;
            case Conversion::LongLong: w.Signed(va_arg(args, long long)); break;
            case Conversion::Hex: w.Hex(va_arg(args, unsigned int), 1); break;
            case Conversion::Hex2: w.Hex(va_arg(args, unsigned int), 2); break;
            case Conversion::None: break;
        }
        f += n;
    }
    w.End();
    return true;
}
