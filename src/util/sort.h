// Sorting of key-value records by a double key (used by the spectrum statistics).
#pragma once

#include <cstdint>

// A double key and 8 bytes of the caller's that travel with it.
struct T_SortRecord {
    double dblKey;
    union {
        int64_t i64;
        double dbl;
        int32_t i32[2];
        uint8_t u8[8];
    } payload;
};
static_assert(sizeof(T_SortRecord) == 16, "sort records are 16 bytes");

// Sorts `count` records in place by their key: ascending when `ascending` is not 0, else
// descending. Equal keys end in no particular order.
void SORT_SortByDouble(T_SortRecord* records, int32_t count, int ascending);
