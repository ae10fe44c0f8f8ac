// Cutting a frequency list's data line into fields and storing them. A list has tens of
// thousands of lines of about a dozen short fields each, so the readers avoid a branch per
// character: the separators of a delimited line are found sixteen characters at a time, and a
// text field is copied as whole words with the characters beyond its end masked out.
#include "display/frequency_list_fields.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/qfile.h"

namespace {

// A field's text inside the line: not terminated, the line goes on behind it.
struct FieldText {
    const char* text;
    size_t length;
};

// The first `length` characters of the field, at most N - 1, zero-filled to the end of the
// destination. The field lies in a T_FreqListLine, so N characters can be read from it.
template <size_t N>
void CopyText(char (&destination)[N], FieldText field)
{
    static_assert(N == 8 || N == 32, "the entry's text fields");
    const auto n = static_cast<int>(std::min(field.length, N - 1));
#if defined(__SSE2__)
    const __m128i count = _mm_set1_epi8(static_cast<char>(n));
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    if constexpr (N == 8) {
        const __m128i text = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(field.text));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_and_si128(text, _mm_cmplt_epi8(index, count)));
    } else {
        for (size_t half = 0; half < 2; ++half) {
            const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.text + 16 * half));
            const __m128i at = _mm_add_epi8(index, _mm_set1_epi8(static_cast<char>(16 * half)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16 * half),
                             _mm_and_si128(text, _mm_cmplt_epi8(at, count)));
        }
    }
#else
    std::memcpy(destination, field.text, static_cast<size_t>(n));
    std::memset(destination + n, 0, N - static_cast<size_t>(n));
#endif
}

// Two decimal digits as the configuration files' integer reader takes them; the cursor moves
// on. Two plain digits, as times nearly always have, are read here; anything else goes to
// that reader.
int32_t ParseTwoDigits(const char** cursor)
{
    const char* p = *cursor;
    if (p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9') {
        *cursor = p + 2;
        return (p[0] - '0') * 10 + (p[1] - '0');
    }
    return QFILE_ParseInt(cursor, 2, 10, 0);
}

// Two digits of hours and two of minutes as minutes after midnight; the cursor moves on.
int32_t ParseHhMm(const char** cursor)
{
    const int32_t hours = ParseTwoDigits(cursor);
    const int32_t minutes = ParseTwoDigits(cursor);
    return hours * 60 + minutes;
}

// The field's text as a terminated string, for the time readers, which must not run on into
// the next column of a fixed-width line.
template <size_t N>
const char* Terminated(FieldText field, char (&buffer)[N])
{
    const size_t n = std::min(field.length, N - 1);
    std::memcpy(buffer, field.text, n);
    buffer[n] = '\0';
    return buffer;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// hhmm at text, as ParseHhMm reads four plain digits.
int32_t PlainHhMm(const char* text)
{
    return ((text[0] - '0') * 10 + (text[1] - '0')) * 60 + (text[2] - '0') * 10 + (text[3] - '0');
}

bool FourDigits(const char* text)
{
    return IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) && IsDigit(text[3]);
}

// Times as lists nearly always write them (hhmm, or hhmm-hhmm for a range) are read in place;
// any other form is copied out and read by the general readers.
void StoreTimes(T_FREQ_LIST_ENTRY& e, int kind, FieldText field)
{
    const char* t = field.text;
    if (kind != 1 && field.length >= 4 && FourDigits(t)) {
        (kind == 11 ? e.startTime : e.stopTime) = PlainHhMm(t);
        return;
    }
    if (kind == 1 && field.length >= 9 && FourDigits(t) && t[4] == '-' && FourDigits(t + 5)) {
        e.startTime = PlainHhMm(t);
        e.stopTime = PlainHhMm(t + 5);
        return;
    }
    char buffer[FREQLIST_MAX_LINE_LENGTH + 1];
    const char* cursor = Terminated(field, buffer);
    if (kind == 12) {
        e.stopTime = ParseHhMm(&cursor);
        return;
    }
    e.startTime = ParseHhMm(&cursor);
    if (kind == 11) return;
    if (*cursor == '-') ++cursor;
    e.stopTime = ParseHhMm(&cursor);
}

// Where each text kind's characters go, and how many the field holds with its terminator.
struct TextPlace {
    size_t offset, size;
};
constexpr TextPlace kTextPlaces[] = {
    {offsetof(T_FREQ_LIST_ENTRY, days), 8},         {offsetof(T_FREQ_LIST_ENTRY, country), 8},
    {offsetof(T_FREQ_LIST_ENTRY, stationName), 32}, {offsetof(T_FREQ_LIST_ENTRY, language), 8},
    {offsetof(T_FREQ_LIST_ENTRY, target), 8},       {offsetof(T_FREQ_LIST_ENTRY, remarks), 32},
    {offsetof(T_FREQ_LIST_ENTRY, callSign), 8},     {offsetof(T_FREQ_LIST_ENTRY, activity), 8},
    {offsetof(T_FREQ_LIST_ENTRY, locator), 8},
};
constexpr int kFirstTextKind = 2, kLastTextKind = 10;
static_assert(std::size(kTextPlaces) == kLastTextKind - kFirstTextKind + 1);

// The kinds are tested, not switched on: most of a line's fields are texts, and the branch
// to their one copy is predicted where a jump through a table of cases was not.
void StoreField(T_FREQ_LIST_ENTRY& e, int kind, FieldText field, double multiplier)
{
    if (kind >= kFirstTextKind && kind <= kLastTextKind) {
        const TextPlace& place = kTextPlaces[kind - kFirstTextKind];
        char* destination = reinterpret_cast<char*>(&e) + place.offset;
        if (place.size == 8) CopyText(*reinterpret_cast<char(*)[8]>(destination), field);
        else CopyText(*reinterpret_cast<char(*)[32]>(destination), field);
    } else if (kind == 0) {
        e.frequency = FREQLIST_ParseNumber(field.text, field.text + field.length) * multiplier;
    } else if (kind == 1 || kind == 11 || kind == 12) {
        StoreTimes(e, kind, field);
    }
}

// Where a delimited line has its separator or its end, one bit per character.
class FieldEnds {
public:
    FieldEnds(const char* line, char separator)
    {
#if defined(__SSE2__)
        const __m128i mark = _mm_set1_epi8(separator), zero = _mm_setzero_si128();
        for (size_t k = 0; k < kChunks; ++k) {
            const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * k));
            const auto ends = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, zero)));
            const auto marks = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, mark)));
            bits_[k / 4] |= static_cast<uint64_t>(ends | marks) << (16 * (k % 4));
            if (ends != 0) break;
        }
#else
        for (size_t i = 0;; ++i) {
            if (line[i] == separator || line[i] == '\0') bits_[i / 64] |= uint64_t{1} << (i % 64);
            if (line[i] == '\0') break;
        }
#endif
    }
    // The first separator or the end at or after pos, which lies inside the line.
    size_t Next(size_t pos) const
    {
        size_t word = pos / 64;
        uint64_t bits = bits_[word] & (~uint64_t{0} << (pos % 64));
        while (bits == 0) bits = bits_[++word];
        return word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    }

private:
    static constexpr size_t kChunks = (FREQLIST_MAX_LINE_LENGTH + 1) / 16;
    uint64_t bits_[kChunks / 4] = {};
};

void ParseDelimitedLine(const T_FREQ_LIST_LAYOUT& layout, const char* line, T_FREQ_LIST_ENTRY& e)
{
    const FieldEnds ends(line, layout.separator);
    size_t pos = 0;
    for (int c = 0; c < FREQLIST_MAX_COLUMNS && layout.start[c] >= 0; ++c) {
        while (line[pos] == ' ') ++pos;
        const size_t end = ends.Next(pos);
        StoreField(e, layout.kind[c], {line + pos, end - pos}, layout.multiplier);
        if (line[end] != layout.separator) return;  // the line's end
        pos = end + 1;
    }
}

// Fixed-width columns: a field runs to the end of the line or of the column's width, less
// its trailing blanks; the blanks behind it are skipped, but not beyond the column.
void ParseFixedWidthLine(const T_FREQ_LIST_LAYOUT& layout, const char* line, T_FREQ_LIST_ENTRY& e)
{
    size_t p = 0;
    for (int c = 0; c < FREQLIST_MAX_COLUMNS && layout.start[c] >= 0; ++c) {
        const size_t begin = p, width = static_cast<size_t>(std::max(layout.width[c], 0));
        while (line[p] != '\0' && p - begin < width) ++p;
        size_t end = p;
        while (end > begin && line[end - 1] == ' ') --end;
        StoreField(e, layout.kind[c], {line + begin, end - begin}, layout.multiplier);
        while (line[p] == ' ' && p - begin < width) ++p;
    }
}

bool IsNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == ',';
}

}  // namespace

void FREQLIST_ParseDataLine(const T_FREQ_LIST_LAYOUT& layout, const char* line, T_FREQ_LIST_ENTRY& e)
{
    if (layout.separator == ' ') ParseFixedWidthLine(layout, line, e);
    else ParseDelimitedLine(layout, line, e);
}

double FREQLIST_ParseNumber(const char* text, const char* end)
{
    while (text < end && (*text == ' ' || *text == '\t')) ++text;
    bool negative = false;
    if (text < end && *text == '-') {
        negative = true;
        ++text;
    }
    if (text < end && *text == '+') ++text;
    char firstMark = 0, decimal = '.';
    bool both = false;
    for (const char* scan = text; scan < end && IsNumberCharacter(*scan); ++scan) {
        if (*scan == '.' || *scan == ',') {
            if (firstMark == 0) firstMark = *scan;
            else if (*scan != firstMark) both = true;
        }
    }
    char thousands = 0;
    if (both) {
        thousands = firstMark;
        decimal = firstMark == '.' ? ',' : '.';
    } else if (firstMark != 0) {
        decimal = firstMark;
    }
    // At most eight characters: the whole part is exact as an integer, and as a double.
    int64_t whole = 0;
    for (int n = 0; n < 8 && text < end && ((*text >= '0' && *text <= '9') || (thousands != 0 && *text == thousands));
         ++n, ++text) {
        if (*text != thousands) whole = whole * 10 + (*text - '0');
    }
    auto value = static_cast<double>(whole);
    if (text < end && *text == decimal) {
        ++text;
        double scale = 0.1;
        for (int n = 0; n < 8 && text < end && *text >= '0' && *text <= '9'; ++n, ++text, scale *= 0.1) {
            value += (*text - '0') * scale;
        }
    }
    return negative ? -value : value;
}
