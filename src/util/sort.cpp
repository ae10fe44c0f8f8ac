// Quicksort of records by their double key.
#include "util/sort.h"

#include <utility>

namespace {

// Sorts records[low..high] with the middle key as pivot. The smaller part is sorted by
// recursion and the larger one by the loop, so the stack stays shallow on any input.
template <bool Ascending>
void QuickSort(T_SortRecord* records, int32_t low, int32_t high)
{
    while (low < high) {
        const double pivot = records[low + (high - low) / 2].dblKey;
        int32_t i = low;
        int32_t j = high;
        while (i <= j) {
            if constexpr (Ascending) {
                while (records[i].dblKey < pivot && i < high) ++i;
                while (records[j].dblKey > pivot && j > low) --j;
            } else {
                while (records[i].dblKey > pivot && i < high) ++i;
                while (records[j].dblKey < pivot && j > low) --j;
            }
            if (i <= j) {
                std::swap(records[i], records[j]);
                ++i;
                --j;
            }
        }
        // Now low..j and i..high remain.
        if (j - low < high - i) {
            if (low < j) QuickSort<Ascending>(records, low, j);
            low = i;
        } else {
            if (i < high) QuickSort<Ascending>(records, i, high);
            high = j;
        }
    }
}

}  // namespace

void SORT_SortByDouble(T_SortRecord* records, int32_t count, int ascending)
{
    if (records == nullptr || count < 2) return;
    if (ascending) {
        QuickSort<true>(records, 0, count - 1);
    } else {
        QuickSort<false>(records, 0, count - 1);
    }
}
