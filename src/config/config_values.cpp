// The text forms of configuration values: integers, doubles in two precisions, strings in
// fixed buffers, window positions, indexed key names and bit lists. Numbers are written and
// read with std::to_chars / std::from_chars, which ignore the locale, so a decimal comma in the
// user's locale never reaches a settings file.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "config/config_store.h"

int32_t CfgFormatVersion = 2;

namespace {

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string FormatDouble(double value, int precision)
{
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    return std::string(text, result.ptr);
}

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string CFG_ReadString(const CIniFile& ini, const char* section, const char* key,
                           const char* def)
{
    std::string text = ini.ReadString(section, key, def != nullptr ? def : "");
    if (CfgFormatVersion == 0) {
        if (!text.empty() && text[0] == '$') {
            text.erase(0, 1);
        } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
    }
    return text;
}

void CFG_ReadStringBuffer(const CIniFile& ini, const char* section, const char* key, int index,
                          char* buffer, int size, const char* def)
{
    if (buffer == nullptr || size <= 0) return;
    const std::string text = CFG_ReadString(ini, section, CFG_IndexedKeyName(key, index).c_str(), def);
    size_t length = text.size();
    if (length > static_cast<size_t>(size - 1)) {
        // A cut inside a UTF-8 character would leave a stray byte that reads back as another
        // character; the whole character goes instead.
        length = static_cast<size_t>(size - 1);
        while (length > 0 && IsContinuationByte(text[length])) --length;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

double CFG_StrToFloatDef(const char* text, double def)
{
    if (text == nullptr) return def;
    std::string_view s(text);
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Only digits and a point may begin the number: no second sign, no "inf" or "nan".
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return def;
    double value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return def;
    return negative ? -value : value;
}

double CFG_ReadDouble(const CIniFile& ini, const char* section, const char* key, double def)
{
    return CFG_StrToFloatDef(ini.ReadString(section, key, "").c_str(), def);
}

void CFG_WriteInteger(CIniFile& ini, const char* section, const char* key, int32_t value)
{
    ini.WriteInteger(section, key, value);
}

void CFG_WriteDouble(CIniFile& ini, const char* section, const char* key, double value)
{
    ini.WriteString(section, key, FormatDouble(value, 12));
}

void CFG_WriteDoublePrecise(CIniFile& ini, const char* section, const char* key, double value)
{
    ini.WriteString(section, key, FormatDouble(value, 16));
}

void CFG_WriteString(CIniFile& ini, const char* section, const char* key, const char* text)
{
    ini.WriteString(section, key, text != nullptr ? text : "");
}

void CFG_ReadWindowPosition(const CIniFile& ini, const char* section, T_WindowPosition* pos)
{
    if (pos == nullptr) return;
    pos->Left = ini.ReadInteger(section, "Left", -9999);
    pos->Top = ini.ReadInteger(section, "Top", -9999);
    pos->Width = ini.ReadInteger(section, "Width", -9999);
    pos->Height = ini.ReadInteger(section, "Height", -9999);
    pos->Visible = ini.ReadInteger(section, "Visible", -9999);
    pos->FormStyle = ini.ReadInteger(section, "FormStyle", -9999);
}

void CFG_WriteWindowPosition(CIniFile& ini, const char* section, const T_WindowPosition* pos)
{
    if (pos == nullptr) return;
    ini.WriteInteger(section, "Left", pos->Left);
    ini.WriteInteger(section, "Top", pos->Top);
    ini.WriteInteger(section, "Width", pos->Width);
    ini.WriteInteger(section, "Height", pos->Height);
    ini.WriteInteger(section, "Visible", pos->Visible);
    ini.WriteInteger(section, "FormStyle", pos->FormStyle);
}

void CFG_ResetWindowPosition(T_WindowPosition* pos)
{
    if (pos == nullptr) return;
    pos->Left = pos->Top = pos->Width = pos->Height = pos->FormStyle = -1;
}

std::string CFG_IndexedKeyName(const char* key, int index)
{
    std::string name = key != nullptr ? key : "";
    if (index != -999999) name += std::to_string(index);
    return name;
}

std::string CFG_ChannelKeyName(const char* key, int channel)
{
    std::string name = key != nullptr ? key : "";
    if (channel > 0) name += std::to_string(channel + 1);
    return name;
}

void CFG_BitsToNumberList(uint32_t mask, char* text)
{
    if (text == nullptr) return;
    char* out = text;
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        if (out != text) *out++ = ',';
        out = std::to_chars(out, out + 2, bit + 1).ptr;
    }
    *out = '\0';
}

uint32_t CFG_NumberListToBits(const char* text)
{
    uint32_t mask = 0;
    if (text == nullptr) return mask;
    int numbers = 0;
    const char* p = text;
    while (numbers < 32) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (*p < '0' || *p > '9') break;
        // Only n modulo 32 matters, so any number of digits is read without overflow.
        unsigned remainder = 0;
        bool zero = true;
        for (; *p >= '0' && *p <= '9'; ++p) {
            remainder = (remainder * 10 + static_cast<unsigned>(*p - '0')) % 32;
            zero = zero && *p == '0';
        }
        if (!zero) mask |= 1u << ((remainder + 31) % 32);
        ++numbers;
    }
    return mask;
}

void CFG_SetOrClearBits(bool condition, uint32_t* flags, uint32_t mask)
{
    if (flags == nullptr) return;
    if (condition) {
        *flags |= mask;
    } else {
        *flags &= ~mask;
    }
}

void CFG_LimitInt(int32_t* value, int32_t minimum, int32_t maximum)
{
    if (value == nullptr) return;
    if (*value < minimum) *value = minimum;
    if (*value > maximum) *value = maximum;
}
