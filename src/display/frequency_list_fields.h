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
// beyond it, so that they never read past the buffer.
struct T_FreqListLine {
    static constexpr size_t kSlack = 32;
    char text[FREQLIST_MAX_LINE_LENGTH + 1 + kSlack] = {};
};

// A layout's columns as the data-line reader walks them, made once per adopted headline: how
// many columns there are and, for each, where its characters go in an entry.
struct T_FreqListColumn {
    int8_t kind;          // the layout's kind of the column
    bool text;            // a text column, or an ignored one: stored as text
    uint8_t keep;         // characters a text column keeps before its terminator
    uint8_t headBase;     // 0: the entry, 1: a scratch area (for ignored columns)
    uint8_t tailBase;     // where characters 8..31 go: the entry for wide fields, else scratch
    uint16_t headOffset;  // the first eight characters
    uint16_t tailOffset;
    int32_t width;  // fixed-width columns
};

struct T_FreqListColumns {
    char separator;
    double multiplier;
    int count;
    T_FreqListColumn column[FREQLIST_MAX_COLUMNS];
};

// The columns of a layout up to its first unused one, as the data-line reader walks them.
T_FreqListColumns FREQLIST_PlanColumns(const T_FREQ_LIST_LAYOUT& layout);

// Reads the fields of a data line (terminated, in a T_FreqListLine) into a zero-filled entry,
// column by column as the layout's planned columns have them.
void FREQLIST_ParseDataLine(const T_FreqListColumns& columns, const char* line, T_FREQ_LIST_ENTRY& e);

// A decimal number from text .. end whose decimal separator is '.' or ',' (with both, the
// first is the thousands separator): 7,100 is 7.1 and 1.234,5 is 1234.5.
double FREQLIST_ParseNumber(const char* text, const char* end);
