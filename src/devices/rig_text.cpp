#include "devices/rig_text.h"

#include <cstdint>

namespace {

enum class Spec { None, Percent, String, Int, Long, LongLong, Hex, Hex2 };

// The conversion at format (just after a '%') and its length; Spec::None when unsupported.
Spec ReadSpec(const char* f, int* length)
{
    *length = 1;
    switch (f[0]) {
        case '%': return Spec::Percent;
        case 's': return Spec::String;
        case 'd': return Spec::Int;
        case 'X': return Spec::Hex;
        case 'l':
            *length = 2;
            if (f[1] == 'd') return Spec::Long;
            *length = 3;
            return f[1] == 'l' && f[2] == 'd' ? Spec::LongLong : Spec::None;
        case '0':
            *length = 3;
            return f[1] == '2' && f[2] == 'X' ? Spec::Hex2 : Spec::None;
        default: return Spec::None;
    }
}

bool Supported(const char* format)
{
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') continue;
        int n = 0;
        if (ReadSpec(f + 1, &n) == Spec::None) return false;
        f += n;
    }
    return true;
}

class Writer {
public:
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
        for (unsigned long long r = m; n == 0 || r != 0; r /= 10) digits[n++] = static_cast<char>('0' + r % 10);
        while (n > 0) Put(digits[--n]);
    }
    void Hex(unsigned v, int minDigits)
    {
        char digits[8];
        int n = 0;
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
        switch (ReadSpec(f + 1, &n)) {
            case Spec::Percent: w.Put('%'); break;
            case Spec::String: {
                const char* s = va_arg(args, const char*);
                w.Put(s != nullptr ? s : "(null)");
                break;
            }
            case Spec::Int: w.Signed(va_arg(args, int)); break;
            case Spec::Long: w.Signed(va_arg(args, long)); break;
            case Spec::LongLong: w.Signed(va_arg(args, long long)); break;
            case Spec::Hex: w.Hex(va_arg(args, unsigned int), 1); break;
            case Spec::Hex2: w.Hex(va_arg(args, unsigned int), 2); break;
            case Spec::None: break;
        }
        f += n;
    }
    w.End();
    return true;
}
