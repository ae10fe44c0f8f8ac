// Cutting a frequency list's data line into fields and storing them. A list has tens of
// thousands of lines of about a dozen short fields each, so the readers avoid a branch per
// character: the separators of a delimited line are found sixteen characters at a time, a
// text field is copied as whole words with the characters beyond its end masked out, and each
// column's target is planned once per headline, so that every text column is stored by the
// same straight code. An entry is not cleared before it is filled: the columns write their
// fields whole, and only the rest of the entry is zeroed.
#include "display/frequency_list_fields.h"

#include <algorithm>
#include <bit>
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

// The first `keep` characters of the field at most, zero-filled to the whole slot of the
// column's field in the entry: eight characters, or 32 for a wide field. The field lies in a
// line with a T_FreqListLine's slack behind it, so 32 characters can be read from it.
[[gnu::always_inline]] inline void StoreText(char* entry, const T_FreqListColumn& column, FieldText field)
{
    const auto n = static_cast<int>(std::min(field.length, static_cast<size_t>(column.keep)));
    char* const to = entry + column.offset;
#if defined(__SSE2__)
    // 32 bytes of ones, then 32 of zeros: read from 32 - n on, the first n bytes are kept.
    alignas(64) static constexpr uint8_t kKeep[64] = {
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const uint8_t* const keep = kKeep + 32 - n;
    const __m128i low = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(field.text)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep)));
    if (column.wide) {
        const __m128i high = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(field.text + 16)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), high);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), low);
    }
#else
    char text[32] = {};
    std::memcpy(text, field.text, static_cast<size_t>(n));
    std::memcpy(to, text, column.wide ? 32 : 8);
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

// Four characters as one word, the first in the lowest byte.
uint32_t FourCharacters(const char* text)
{
    uint32_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, text, 4);
    } else {
        for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    }
    return word;
}

// Whether all four characters are digits: each byte's high half is 3, also with 6 added.
bool FourDigits(uint32_t word)
{
    return ((word & 0xF0F0F0F0u) | (((word + 0x06060606u) & 0xF0F0F0F0u) >> 4)) == 0x33333333u;
}

// hhmm of four digits, as ParseHhMm reads them: both pairs at once, tens times ten plus ones.
int32_t PlainHhMm(uint32_t word)
{
    const uint32_t digits = word - 0x30303030u;
    const uint32_t pairs = digits * 10 + (digits >> 8);
    return static_cast<int32_t>((pairs & 0xFF) * 60 + ((pairs >> 16) & 0xFF));
}

// Times in any form but the plain ones, read by the general readers from a copy of the field.
[[gnu::noinline]] void StoreOtherTimes(T_FREQ_LIST_ENTRY& e, int kind, FieldText field)
{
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

// Times as lists nearly always write them (hhmm, or hhmm-hhmm for a range) are read in place;
// any other form goes to the general readers.
void StoreTimes(T_FREQ_LIST_ENTRY& e, int kind, FieldText field)
{
    const char* t = field.text;
    if (field.length >= 4) {
        const uint32_t start = FourCharacters(t);
        if (kind != 1 && FourDigits(start)) {
            (kind == 11 ? e.startTime : e.stopTime) = PlainHhMm(start);
            return;
        }
        if (kind == 1 && field.length >= 9 && t[4] == '-') {
            const uint32_t stop = FourCharacters(t + 5);
            if (FourDigits(start) && FourDigits(stop)) {
                e.startTime = PlainHhMm(start);
                e.stopTime = PlainHhMm(stop);
                return;
            }
        }
    }
    StoreOtherTimes(e, kind, field);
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

bool IsTextColumn(int kind)
{
    return kind >= kFirstTextKind && kind <= kLastTextKind;
}

// How a column of the given kind is stored: text kinds by StoreText; numbers and times by
// StoreValue, which leaves ignored columns alone.
T_FreqListColumn PlanColumn(int kind, int32_t width)
{
    T_FreqListColumn column{static_cast<int8_t>(kind), IsTextColumn(kind), false, 0, 0, width};
    if (column.text) {
        const TextPlace& place = kTextPlaces[kind - kFirstTextKind];
        column.wide = place.size == 32;
        column.keep = static_cast<uint8_t>(place.size - 1);
        column.offset = static_cast<uint16_t>(place.offset);
    }
    return column;
}

// The bytes of an entry that a column of the given kind writes whenever the line reaches it:
// a text column its whole field (characters and zeros behind them), a frequency column the
// frequency, a time column its start or stop time or both.
void MarkWritten(int kind, bool (&written)[sizeof(T_FREQ_LIST_ENTRY)])
{
    auto mark = [&written](size_t offset, size_t size) { std::fill(written + offset, written + offset + size, true); };
    if (IsTextColumn(kind)) {
        mark(kTextPlaces[kind - kFirstTextKind].offset, kTextPlaces[kind - kFirstTextKind].size);
    } else if (kind == 0) {
        mark(offsetof(T_FREQ_LIST_ENTRY, frequency), sizeof(double));
    }
    if (kind == 1 || kind == 11) mark(offsetof(T_FREQ_LIST_ENTRY, startTime), sizeof(int32_t));
    if (kind == 1 || kind == 12) mark(offsetof(T_FREQ_LIST_ENTRY, stopTime), sizeof(int32_t));
}

constexpr size_t kEntryWords = sizeof(T_FREQ_LIST_ENTRY) / 8;
static_assert(sizeof(T_FREQ_LIST_ENTRY) % 8 == 0 && kEntryWords <= 32);

// The words that no column writes in any layout: the id with the padding behind it, and the
// links to the neighbours.
constexpr size_t kIdWord = offsetof(T_FREQ_LIST_ENTRY, id) / 8;
constexpr size_t kPrevWord = offsetof(T_FREQ_LIST_ENTRY, prev) / 8;
constexpr size_t kNextWord = offsetof(T_FREQ_LIST_ENTRY, next) / 8;
static_assert(offsetof(T_FREQ_LIST_ENTRY, frequency) == 8 && sizeof(T_FREQ_LIST_ENTRY::prev) == 8 &&
              sizeof(T_FREQ_LIST_ENTRY::next) == 8);

// Zeros the words no column writes: those of every layout, and the words whose bits are set.
void ClearWords(T_FREQ_LIST_ENTRY& e, uint32_t words)
{
    char* const bytes = reinterpret_cast<char*>(&e);
    std::memset(bytes + 8 * kIdWord, 0, 8);
    std::memset(bytes + 8 * kPrevWord, 0, 8);
    std::memset(bytes + 8 * kNextWord, 0, 8);
    for (; words != 0; words &= words - 1) std::memset(bytes + 8 * static_cast<size_t>(__builtin_ctz(words)), 0, 8);
}

template <bool kInLine>
double ReadNumber(const char* text, const char* end);

// A number or a time column; a kind the reader does not know is left alone.
void StoreValue(T_FREQ_LIST_ENTRY& e, int kind, FieldText field, double multiplier)
{
    if (kind == 0) {
        e.frequency = ReadNumber<true>(field.text, field.text + field.length) * multiplier;
    } else if (kind == 1 || kind == 11 || kind == 12) {
        StoreTimes(e, kind, field);
    }
}

// Most of a line's columns are texts: they take the one straight path; the rest branch off.
[[gnu::always_inline]] inline void StoreField(T_FREQ_LIST_ENTRY& e, const T_FreqListColumns& columns,
                                              const T_FreqListColumn& column, FieldText field)
{
    if (column.text) [[likely]] {
        StoreText(reinterpret_cast<char*>(&e), column, field);
    } else {
        StoreValue(e, column.kind, field, columns.multiplier);
    }
}

// Where a delimited line has its separators and its end, one bit per character, taken in
// order: a column's end is the next bit, so that the reader branches only where a word of
// bits runs out, not on how many separators each sixteen characters hold.
class FieldEnds {
public:
    FieldEnds(const char* line, size_t length, char separator)
    {
#if defined(__SSE2__)
        // Sixteen characters give sixteen bits, stored in place in the little-endian words.
        const __m128i mark = _mm_set1_epi8(separator);
        for (size_t k = 0; k <= length / 16; ++k) {
            const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * k));
            const auto marks = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, mark)));
            std::memcpy(reinterpret_cast<char*>(bits_) + 2 * k, &marks, 2);
        }
#else
        for (size_t i = 0; i < length; ++i) {
            if (line[i] == separator) bits_[i / 64] |= uint64_t{1} << (i % 64);
        }
#endif
        // The end, and nothing behind it (the last sixteen may reach into the next line).
        const size_t last = length / 64;
        bits_[last] = (bits_[last] | uint64_t{1} << (length % 64)) & ((uint64_t{2} << (length % 64)) - 1);
        current_ = bits_[0];
    }
    // The separators and the end in turn, each once; the end is the last.
    size_t Next()
    {
        while (current_ == 0) {
            current_ = bits_[++word_];
            base_ += 64;
        }
        const size_t at = base_ + static_cast<size_t>(__builtin_ctzll(current_));
        current_ &= current_ - 1;
        return at;
    }

private:
    uint64_t bits_[(FREQLIST_MAX_LINE_LENGTH + 1 + 63) / 64] = {};
    size_t word_ = 0;
    size_t base_ = 0;
    uint64_t current_ = 0;
};

// The number of columns stored: fewer than planned when the line ends early.
[[gnu::always_inline]] inline int ParseDelimitedLine(const T_FreqListColumns& columns, const char* line, size_t length,
                                                     T_FREQ_LIST_ENTRY& e)
{
    // Held apart from the layout: the entry's characters are stored through char pointers,
    // which could alias it, so that the layout would be read anew for every column.
    const char separator = columns.separator;
    const int count = columns.count;
    FieldEnds ends(line, length, separator);
    // Blanks are not separators, so a field's end is the next one behind its leading blanks.
    size_t pos = 0;
    for (int c = 0; c < count; ++c) {
        while (pos < length && line[pos] == ' ') ++pos;
        const size_t end = ends.Next();
        StoreField(e, columns, columns.column[c], {line + pos, end - pos});
        if (end >= length) return c + 1;
        pos = end + 1;
    }
    return count;
}

// Fixed-width columns: a field runs to the end of the line or of the column's width, less
// its trailing blanks; the blanks behind it are skipped, but not beyond the column. Every
// column is stored, empty behind the line's end.
void ParseFixedWidthLine(const T_FreqListColumns& columns, const char* line, size_t length, T_FREQ_LIST_ENTRY& e)
{
    size_t p = 0;
    for (int c = 0; c < columns.count; ++c) {
        const T_FreqListColumn& column = columns.column[c];
        const size_t begin = p, width = static_cast<size_t>(std::max(column.width, 0));
        p = std::min(length, begin + width);
        size_t end = p;
        while (end > begin && line[end - 1] == ' ') --end;
        StoreField(e, columns, column, {line + begin, end - begin});
        while (p < length && line[p] == ' ' && p - begin < width) ++p;
    }
}

// The columns a delimited line did not reach leave their fields empty; where another column
// of the same kind was reached, its value stays. Rare: the line is read again into a clear
// entry.
[[gnu::noinline]] void ReadShortLineAgain(const T_FreqListColumns& columns, const char* line, size_t length,
                                          T_FREQ_LIST_ENTRY& e)
{
    std::memset(&e, 0, sizeof e);
    ParseDelimitedLine(columns, line, length, e);
}

bool IsNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == ',';
}

#if defined(__SSE2__)
// How many of the sixteen characters at text are digits before the first that is not.
size_t LeadingDigits(const char* text)
{
    const __m128i digits = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits);
    const auto other = ~static_cast<uint32_t>(_mm_movemask_epi8(isDigit));  // bit 16 always set
    return static_cast<size_t>(__builtin_ctz(other));
}

// The number the first n (1..8) characters at text write, all digits: the eight bytes read as
// one word with the digits moved to its top, then combined pairwise (tens, hundreds, ten
// thousands) by multiplication.
uint64_t EightDigits(const char* text, size_t n)
{
    uint64_t word = 0;
    std::memcpy(&word, text, 8);
    word -= 0x3030303030303030ull;
    word <<= 8 * (8 - n);  // the first digit in the highest place, zeros before it
    word = (word * 10) + (word >> 8);
    return (((word & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((word >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
           32;
}
#endif

// Up to eight digits with, after a '.', fraction digits and no further mark: the form nearly
// every list writes its frequencies in, read in one pass with the general reader's arithmetic.
// False for anything else, which the general reader takes.
// With kInLine, the text lies in a T_FreqListLine, and sixteen characters can be read from it.
template <bool kInLine>
bool ReadPlainNumber(const char* text, const char* end, double& value)
{
    constexpr ptrdiff_t kMaxDigits = 8;
    const char* p = text;
    int64_t whole = 0;
#if defined(__SSE2__)
    if constexpr (kInLine) {
        const size_t digits = std::min(LeadingDigits(text), static_cast<size_t>(end - text));
        if (digits == 0 || digits > kMaxDigits) return false;
        whole = static_cast<int64_t>(EightDigits(text, digits));
        p = text + digits;
    }
#endif
    if (!kInLine || p == text) {
        for (; p < end && IsDigit(*p) && p - text <= kMaxDigits; ++p) whole = whole * 10 + (*p - '0');
        if (p == text || p - text > kMaxDigits) return false;
    }
    double v = static_cast<double>(whole);
    if (p < end && *p == '.') {
        ++p;
        double scale = 0.1;
        for (int n = 0; p < end && IsDigit(*p); ++n, ++p) {
            if (n >= kMaxDigits) continue;
            v += (*p - '0') * scale;
            scale *= 0.1;
        }
    }
    if (p < end && (*p == '.' || *p == ',')) return false;
    value = v;
    return true;
}

// Any number, the separators chosen from the marks it holds (the text lies behind the sign).
[[gnu::noinline]] double ReadAnyNumber(const char* text, const char* end)
{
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
    return value;
}

// A number as FREQLIST_ParseNumber reads it.
template <bool kInLine>
double ReadNumber(const char* text, const char* end)
{
    double value = 0.0;
    if (text < end && IsDigit(*text)) {  // no blanks, no sign: as nearly every list writes it
        return ReadPlainNumber<kInLine>(text, end, value) ? value : ReadAnyNumber(text, end);
    }
    while (text < end && (*text == ' ' || *text == '\t')) ++text;
    bool negative = false;
    if (text < end && *text == '-') {
        negative = true;
        ++text;
    }
    if (text < end && *text == '+') ++text;
    if (!ReadPlainNumber<kInLine>(text, end, value)) value = ReadAnyNumber(text, end);
    return negative ? -value : value;
}

}  // namespace

T_FreqListColumns FREQLIST_PlanColumns(const T_FREQ_LIST_LAYOUT& layout)
{
    T_FreqListColumns columns{};
    columns.separator = layout.separator;
    columns.multiplier = layout.multiplier;
    bool written[sizeof(T_FREQ_LIST_ENTRY)] = {};
    while (columns.count < FREQLIST_MAX_COLUMNS && layout.start[columns.count] >= 0) {
        const int c = columns.count++;
        columns.column[c] = PlanColumn(layout.kind[c], layout.width[c]);
        MarkWritten(layout.kind[c], written);
    }
    for (size_t w = 0; w < kEntryWords; ++w) {
        if (w == kIdWord || w == kPrevWord || w == kNextWord) continue;  // cleared for every line
        if (!std::all_of(written + 8 * w, written + 8 * w + 8, [](bool b) { return b; })) {
            columns.unwrittenWords |= uint32_t{1} << w;
        }
    }
    return columns;
}

void FREQLIST_ParseDataLine(const T_FreqListColumns& columns, const char* line, size_t length, T_FREQ_LIST_ENTRY& e)
{
    length = std::min(length, static_cast<size_t>(FREQLIST_MAX_LINE_LENGTH));
    ClearWords(e, columns.unwrittenWords);
    if (columns.separator == ' ') {
        ParseFixedWidthLine(columns, line, length, e);
    } else if (ParseDelimitedLine(columns, line, length, e) < columns.count) {
        ReadShortLineAgain(columns, line, length, e);
    }
}

double FREQLIST_ParseNumber(const char* text, const char* end)
{
    return ReadNumber<false>(text, end);
}
