// The data lines of a frequency list: the column layout a headline gave, and the readers that
// cut a line into its fields and store them in an entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/frequency_list.h"

constexpr int FREQLIST_MAX_COLUMNS = 30;
constexpr int FREQLIST_MAX_LINE_LENGTH = 255;

struct T_FREQ_LIST_LAYOUT {
    char separator;
    double multiplier;  // 0 until a frequency column is recognised
    int32_t start[FREQLIST_MAX_COLUMNS];
    int32_t width[FREQLIST_MAX_COLUMNS];
    int32_t kind[FREQLIST_MAX_COLUMNS];
};

// A line as the loader reads it, with room behind its longest text: the readers look at the
// line sixteen characters at a time and copy a field's text in whole words, dropping what lies
// beyond it, so that they never read past the buffer. A line may also be read where it lies in
// the file's block buffer, with kSlack bytes of the buffer behind its end.
struct T_FreqListLine {
    static constexpr size_t kSlack = 32;
    char text[FREQLIST_MAX_LINE_LENGTH + 1 + kSlack] = {};
};

// A layout's columns as the data-line reader walks them, made once per adopted headline: how
// many columns there are and, for each, where its characters go in an entry.
struct T_FreqListColumn {
    int8_t kind;      // the layout's kind of the column
    bool text;        // a text column; the others are numbers, times or ignored
    bool wide;        // a text field of 32 characters, else of eight
    uint8_t keep;     // characters a text column keeps before its terminator
    uint16_t offset;  // where a text column's field lies in the entry
    int32_t width;    // fixed-width columns
};

struct T_FreqListColumns {
    char separator;
    double multiplier;
    int count;
    uint32_t unwrittenWords;  // bit w: the entry's 8 bytes at 8 * w are not written by a column
                              // (the id's and the links' words are left out: never written)
    T_FreqListColumn column[FREQLIST_MAX_COLUMNS];
};

// The columns of a layout up to its first unused one, as the data-line reader walks them.
T_FreqListColumns FREQLIST_PlanColumns(const T_FREQ_LIST_LAYOUT& layout);

// Reads the fields of a data line (length characters, with a T_FreqListLine's slack behind
// them) into an entry whatever it held: bytes that no column sets are zero.
void FREQLIST_ParseDataLine(const T_FreqListColumns& columns, const char* line, size_t length, T_FREQ_LIST_ENTRY& e);

// A decimal number from text .. end whose decimal separator is '.' or ',' (with both, the
// first is the thousands separator): 7,100 is 7.1 and 1.234,5 is 1234.5.
double FREQLIST_ParseNumber(const char* text, const char* end);
