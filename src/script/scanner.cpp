// Scanner helpers and literals. Numbers are read digit by digit here and converted with
// std::from_chars, so the locale never changes how a script reads.
#include "script/scanner.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "script/interpreter_context.h"
#include "script/values.h"
#include "util/date_time.h"

namespace {

constexpr unsigned char kNoBreakSpace = 0xA0;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || static_cast<unsigned char>(*p) == kNoBreakSpace) ++p;
    return p;
}

// Where a number literal may begin (after an optional "-").
bool StartsLiteral(const char* p)
{
    return IsDigit(*p) || *p == '.' || *p == '$' || *p == '#' || *p == '%';
}

// Value of a decimal text "<digits>.<digits>e<exp>" in a small buffer; an exponent beyond
// the double range gives an infinity or 0.
double DecimalTextValue(const char* text, const char* end, int32_t exponent)
{
    double d = 0.0;
    const auto result = std::from_chars(text, end, d);
    if (result.ec == std::errc::result_out_of_range) {
        return exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return d;
}

// Appends up to `limit` characters of [from, to) to buf at n.
void AppendRun(char* buf, int& n, int limit, const char* from, const char* to)
{
    while (from < to && n < limit) buf[n++] = *from++;
}

// Appends the exponent as "e<value>".
void AppendExponent(char* buf, int& n, int32_t exponent)
{
    buf[n++] = 'e';
    const auto r = std::to_chars(buf + n, buf + n + 12, exponent);
    n = static_cast<int>(r.ptr - buf);
}

// The decimal part of a number literal (digits, fraction, exponent) at p.
const char* ScanDecimal(const char* p, bool allowFraction, T_CLI_Value* out)
{
    const char* intStart = p;
    uint32_t wrapped = 0;
    uint64_t exact = 0;
    while (IsDigit(*p)) {
        wrapped = wrapped * 10u + static_cast<uint32_t>(*p - '0');
        if (exact <= 0x7FFFFFFFull) exact = exact * 10u + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    const char* intEnd = p;
    const auto intValue = static_cast<int32_t>(wrapped);
    out->iType = CLI_TYPE_INT;
    out->iValue = intValue;
    out->dblValue = intValue;
    if (!allowFraction) return p;

    const char* fracStart = nullptr;
    const char* fracEnd = nullptr;
    if (*p == '.') {
        fracStart = ++p;
        while (IsDigit(*p)) ++p;
        fracEnd = p;
    }
    bool hasExponent = false;
    int32_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        hasExponent = true;
        ++p;
        bool negativeExponent = false;
        if (*p == '+' || *p == '-') negativeExponent = (*p++ == '-');
        while (IsDigit(*p)) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (fracStart == nullptr && !hasExponent) return p;

    // A double: the (possibly wrapped) integer part plus the fraction, times 10^exponent.
    char buf[96];
    int n = 0;
    const bool intWrapped = exact > 0x7FFFFFFFull;
    if (!intWrapped) {
        while (intStart < intEnd - 1 && *intStart == '0') ++intStart;  // leading zeros
        AppendRun(buf, n, 12, intStart, intEnd);
    }
    if (n == 0) buf[n++] = '0';
    buf[n++] = '.';
    if (fracStart != nullptr) AppendRun(buf, n, 72, fracStart, fracEnd);
    buf[n++] = '0';
    double d = 0.0;
    if (!intWrapped) {
        AppendExponent(buf, n, exponent);
        d = DecimalTextValue(buf, buf + n, exponent);
    } else {
        const double fraction = DecimalTextValue(buf, buf + n, 0);
        char scaleText[16] = "1";
        int m = 1;
        AppendExponent(scaleText, m, exponent);
        d = (static_cast<double>(intValue) + fraction) *
            DecimalTextValue(scaleText, scaleText + m, exponent);
    }
    out->iType = CLI_TYPE_DOUBLE;
    out->iValue = 0;
    out->dblValue = d;
    return p;
}

// A number literal at p (blanks first). allowFraction is false for the integer readers.
const char* ScanNumber(const char* p, bool allowFraction, T_CLI_Value* out)
{
    p = SkipBlanks(p);
    bool negative = false;
    if (*p == '-' && StartsLiteral(p + 1)) {
        negative = true;
        ++p;
    }
    out->iType = CLI_TYPE_INT;
    out->iValue = 0;
    out->dblValue = 0.0;
    const bool hex = (*p == '$') || (p[0] == '0' && p[1] == 'x');
    if (hex || *p == '%') {
        const uint32_t radix = hex ? 16u : 2u;
        p += (*p == '0') ? 2 : 1;
        uint32_t acc = 0;
        for (int d = HexDigitValue(*p); d >= 0 && static_cast<uint32_t>(d) < radix;
             d = HexDigitValue(*p)) {
            acc = acc * radix + static_cast<uint32_t>(d);
            ++p;
        }
        out->iValue = static_cast<int32_t>(acc);  // the double field stays 0
    } else {
        if (*p == '#') ++p;
        p = ScanDecimal(p, allowFraction, out);
    }
    if (negative) {
        out->iValue = static_cast<int32_t>(0u - static_cast<uint32_t>(out->iValue));
        out->dblValue = -out->dblValue;
    }
    return p;
}

}  // namespace

// --- Cursor helpers ---

char CLI_SkipSpaces(T_CLI_Context* context)
{
    context->pszCursor = SkipBlanks(context->pszCursor);
    return *context->pszCursor;
}

int CLI_SkipChar(T_CLI_Context* context, char character)
{
    const char* p = context->pszCursor;
    while (*p == ' ') ++p;
    context->pszCursor = p;
    if (*p != character || character == '\0') return 0;
    context->pszCursor = p + 1;
    return 1;
}

int CLI_PeekChar(T_CLI_Context* context, char character)
{
    const char* p = context->pszCursor;
    while (*p == ' ') ++p;
    return (*p == character && character != '\0') ? 1 : 0;
}

int CLI_SkipComma(T_CLI_Context* context)
{
    if (!CLI_SkipChar(context, ',')) return 0;
    while (*context->pszCursor == ' ') ++context->pszCursor;
    return 1;
}

int CLI_CheckKeyword(T_CLI_Context* context, const char* keyword)
{
    const char* p = context->pszCursor;
    const char* k = keyword;
    while (*k != '\0' && *k != ',') {
        if (*p != *k) return 0;
        ++p;
        ++k;
    }
    if (k == keyword || !CLI_IsNotIdentChar(*p)) return 0;
    context->pszCursor = p;
    return 1;
}

int CLI_CheckKeywordList(T_CLI_Context* context, const char* list)
{
    int index = 0;
    for (const char* word = list; word != nullptr && *word != '\0'; ++index) {
        if (CLI_CheckKeyword(context, word)) return index;
        word = std::strchr(word, ',');
        if (word != nullptr) ++word;
    }
    return -1;
}

int CLI_CheckPrefix(T_CLI_Context* context, const char* text)
{
    CLI_SkipSpaces(context);
    const std::size_t length = std::strlen(text);
    if (length == 0 || std::strncmp(context->pszCursor, text, length) != 0) return 0;
    context->pszCursor += length;
    return 1;
}

int CLI_CheckRfPrefix(T_CLI_Context* context)
{
    return CLI_CheckPrefix(context, "rf:");
}

int CLI_CheckAssignment(T_CLI_Context* context)
{
    const char* p = context->pszCursor;
    while (*p == ' ') ++p;
    context->pszCursor = p;
    if (p[0] == '=' && p[1] != '=') {
        context->pszCursor = p + 1;
        return 1;
    }
    if (p[0] == ':' && p[1] == '=') {
        context->pszCursor = p + 2;
        return 1;
    }
    return 0;
}

int CLI_ParseIdentifier(T_CLI_Context* context, char* buffer, int n)
{
    const char* p = context->pszCursor;
    if (buffer == nullptr || n <= 0 || !IsLetter(*p)) {
        if (buffer != nullptr && n >= 0) buffer[0] = '\0';
        return 0;
    }
    int length = 0;
    while (length < n && !CLI_IsNotIdentChar(*p)) buffer[length++] = *p++;
    buffer[length] = '\0';
    context->pszCursor = p;
    return length;
}

int CLI_ParseAlnumWord(T_CLI_Context* context, char* buffer, int n)
{
    const char* p = context->pszCursor;
    int length = 0;
    if (buffer == nullptr || n <= 0) return 0;
    while (length < n && (IsLetter(*p) || IsDigit(*p))) buffer[length++] = *p++;
    buffer[length] = '\0';
    context->pszCursor = p;
    return length;
}

int CLI_ParseStringOrIdentifier(T_CLI_Context* context, char* buffer, int n)
{
    if (CLI_SkipSpaces(context) == '"') return CLI_ParseStringLiteral(context, buffer, n);
    return CLI_ParseIdentifier(context, buffer, n);
}

int CLI_ParseIndex(T_CLI_Context* context, int* index, int min, int max)
{
    *index = min;
    if (!CLI_SkipChar(context, '[')) return 0;
    int error = 0;
    const int32_t value = CLI_EvalInt(context, &error);
    if (error != 0) return error;
    if (value < min || value > max || !CLI_SkipChar(context, ']')) return CLI_ERR_BAD_INDEX;
    *index = value;
    return 0;
}

uint32_t CLI_ParseTypeSuffix(T_CLI_Context* context, uint32_t defaultType)
{
    const char* start = context->pszCursor;
    if (CLI_SkipChar(context, ':')) {
        CLI_SkipSpaces(context);
        const int index = CLI_CheckKeywordList(context, "int,float,string");
        if (index >= 0) return static_cast<uint32_t>(index + 1);
    }
    context->pszCursor = start;
    return defaultType;
}

int CLI_SkipBracketGroup(T_CLI_Context* context)
{
    const char* p = context->pszCursor;
    while (*p == ' ' || *p == '\t') ++p;
    context->pszCursor = p;
    if (*p != '[') return 0;
    const int length = CLI_ScanBalancedLength(p);
    if (length <= 0) return 0;
    context->pszCursor = p + length;
    return 1;
}

int CLI_ScanBalancedLength(const char* text)
{
    if (text == nullptr) return 0;
    int depth = 0;
    bool quoted = false;
    int n = 0;
    for (;; ++n) {
        const auto c = static_cast<unsigned char>(text[n]);
        if (c == 0 || c >= 128) break;
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '(' || c == '[') ++depth;
            if (c == ')' || c == ']') {
                if (depth == 0) break;
                --depth;
            }
        }
    }
    return n;
}

int CLI_IsNotIdentChar(char character)
{
    return (IsLetter(character) || IsDigit(character) || character == '_') ? 0 : 1;
}

void CLI_BlankControlChars(char* text, int n)
{
    if (text == nullptr) return;
    for (int i = 0; i < n && text[i] != '\0'; ++i) {
        if (text[i] == '\t' || text[i] == '\r' || text[i] == '\n') text[i] = ' ';
    }
}

int CLI_StrLenN(const char* text, int n)
{
    if (text == nullptr) return 0;
    int length = 0;
    while (length < n && text[length] != '\0') ++length;
    return length;
}

// --- Literals ---

int CLI_ParseNumber(T_CLI_Context* context, T_CLI_Value* value)
{
    if (value == nullptr) return CLI_ERR_ARGUMENT_MISSING;
    T_CLI_Value number{};
    context->pszCursor = ScanNumber(context->pszCursor, true, &number);
    if (number.iType == CLI_TYPE_INT) {
        CLI_SetInt(value, number.iValue);
        value->dblValue = number.dblValue;  // 0 for hexadecimal and binary literals
    } else {
        CLI_SetDouble(value, number.dblValue);
    }
    return 0;
}

int CLI_ParseInt(const char** cursor, int32_t* value)
{
    T_CLI_Value number{};
    *cursor = ScanNumber(*cursor, false, &number);
    if (value != nullptr) *value = number.iValue;
    return 0;
}

int CLI_ParseInt64(const char** cursor, int64_t* value)
{
    // The same literal with 64-bit accumulation.
    const char* p = SkipBlanks(*cursor);
    bool negative = false;
    if (*p == '-' && StartsLiteral(p + 1)) {
        negative = true;
        ++p;
    }
    uint64_t acc = 0;
    const bool hex = (*p == '$') || (p[0] == '0' && p[1] == 'x');
    uint64_t radix = hex ? 16u : (*p == '%' ? 2u : 10u);
    if (hex || *p == '%' || *p == '#') p += (p[0] == '0') ? 2 : 1;
    for (int d = HexDigitValue(*p); d >= 0 && static_cast<uint64_t>(d) < radix;
         d = HexDigitValue(*p)) {
        acc = acc * radix + static_cast<uint64_t>(d);
        ++p;
    }
    if (negative) acc = 0u - acc;
    if (value != nullptr) *value = static_cast<int64_t>(acc);
    *cursor = p;
    return 0;
}

double CLI_ParseDouble(T_CLI_Context* context)
{
    T_CLI_Value number{};
    if (CLI_ParseNumber(context, &number) != 0) return 0.0;
    return number.iType == CLI_TYPE_INT ? number.iValue : number.dblValue;
}

int CLI_ParseValueByFormat(const char** cursor, const char* format, double* value)
{
    *value = 0.0;
    const char f = (format != nullptr) ? format[0] : '\0';
    if (f == '\0' || IsDigit(f) || f == '#' || f == '.') {
        T_CLI_Value number{};
        *cursor = ScanNumber(*cursor, true, &number);
        *value = number.iType == CLI_TYPE_INT ? number.iValue : number.dblValue;
        return 0;
    }
    if (std::strchr("YMDhms", f) != nullptr) {
        if (UTL_ParseDateTime(format, value, cursor) == 0) return CLI_ERR_BAD_FORMAT;
        return 0;
    }
    return CLI_ERR_BAD_FORMAT;
}

int CLI_ParseUnitSuffix(T_CLI_Context* context, double* factor, int32_t* unitCode)
{
    static constexpr struct {
        char letter;
        double factor;
    } kMultipliers[] = {{'T', 1e12}, {'G', 1e9}, {'M', 1e6},  {'k', 1e3},
                        {'m', 1e-3}, {'u', 1e-6}, {'n', 1e-9}, {'p', 1e-12}};
    static constexpr struct {
        const char* text;
        int32_t code;
    } kUnits[] = {{"A", 6}, {"V", 3}, {"W", 4}, {"Hz", 17}, {"dB", 8}, {"sec", 18}, {"s", 18}};

    if (factor != nullptr) *factor = 1.0;
    if (unitCode != nullptr) *unitCode = -1;
    const char* p = SkipBlanks(context->pszCursor);
    for (const auto& m : kMultipliers) {
        if (*p != m.letter) continue;
        ++p;
        while (IsLetter(*p)) ++p;  // the unit after a multiplier is not read
        if (factor != nullptr) *factor = m.factor;
        context->pszCursor = p;
        return 1;
    }
    for (const auto& u : kUnits) {
        const std::size_t length = std::strlen(u.text);
        if (std::strncmp(p, u.text, length) != 0 || IsLetter(p[length])) continue;
        if (unitCode != nullptr) *unitCode = u.code;
        context->pszCursor = p + length;
        return 1;
    }
    return 0;
}

int CLI_ParseStringLiteral(T_CLI_Context* context, char* buffer, int n)
{
    const char* p = context->pszCursor;
    while (*p == ' ' || static_cast<unsigned char>(*p) == kNoBreakSpace) ++p;
    context->pszCursor = p;
    if (buffer != nullptr && n >= 0) buffer[0] = '\0';
    if (*p != '"') return CLI_ERR_STRING_EXPECTED;
    ++p;
    const bool cEscapes = (context->iStringMode & CLI_STRING_C_ESCAPES) != 0;
    const bool quoteEscapes = (context->iStringMode & CLI_STRING_QUOTE_ESCAPES) != 0;
    int length = 0;
    auto store = [&](char c) {
        if (buffer != nullptr && length < n) buffer[length++] = c;
    };
    while (*p != '"') {
        if (*p == '\0') {
            if (buffer != nullptr && n >= 0) buffer[length] = '\0';
            context->pszCursor = p;
            return CLI_ERR_STRING_EXPECTED;
        }
        if (*p == '\\' && (cEscapes || quoteEscapes)) {
            const char next = p[1];
            char replaced = '\0';
            if (next == '"' || next == '\\') replaced = next;
            if (cEscapes && next == 'n') replaced = '\n';
            if (cEscapes && next == 'r') replaced = '\r';
            if (cEscapes && next == 't') replaced = '\t';
            if (replaced != '\0') {
                store(replaced);
                p += 2;
                continue;
            }
        }
        store(*p++);
    }
    if (buffer != nullptr && n >= 0) buffer[length] = '\0';
    context->pszCursor = p + 1;
    return length;
}
