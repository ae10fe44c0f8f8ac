// The spectrum buffer file's index table: record index -> file offset, sorted by index, kept
// in memory and filled from the header's sample, from the writes and from walks through the
// file. A full table keeps the lowest indices.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "display/spectrum_buffer.h"
#include "util/memory.h"

bool CSpectrumBuffer::AllocIndexTable() {
    FreeIndexTable();
    const auto bytes =
        static_cast<int32_t>(SPECBUF_INDEX_TABLE_SIZE * sizeof(T_SpectrumBufferIndexEntry));
    indexTable_ = static_cast<T_SpectrumBufferIndexEntry*>(UTL_NamedMalloc("SBufLUT", bytes));
    indexCapacity_ = indexTable_ != nullptr ? SPECBUF_INDEX_TABLE_SIZE : 0;
    indexCount_ = 0;
    scanDone_ = false;
    ForgetWalk();
    return indexTable_ != nullptr;
}

void CSpectrumBuffer::FreeIndexTable() {
    UTL_free(indexTable_);
    indexTable_ = nullptr;
    indexCapacity_ = 0;
    indexCount_ = 0;
}

// Lower bound: the first entry whose index is not below the one looked for (indexCount_ when
// there is none); *exact tells whether that entry carries the index.
int32_t CSpectrumBuffer::SearchIndexTable(uint64_t index, bool* exact) const {
    int32_t low = 0;
    int32_t high = indexCount_;
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (indexTable_[mid].Index < index) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    *exact = low < indexCount_ && indexTable_[low].Index == index;
    return low;
}

void CSpectrumBuffer::InsertIndexTable(uint64_t index, uint32_t offset) {
    if (indexTable_ == nullptr && !AllocIndexTable()) return;
    bool exact = false;
    const int32_t position = SearchIndexTable(index, &exact);
    if (exact) {
        indexTable_[position].FileOffset = offset;
        return;
    }
    if (indexCount_ == indexCapacity_) {
        if (position >= indexCount_) return;  // above every entry of a full table
        --indexCount_;                        // the highest index falls off
    }
    std::memmove(indexTable_ + position + 1, indexTable_ + position,
                 static_cast<size_t>(indexCount_ - position) * sizeof(T_SpectrumBufferIndexEntry));
    indexTable_[position] = T_SpectrumBufferIndexEntry{index, offset, 0};
    ++indexCount_;
}

// Gives the table the content that inserting the entries one by one, in their order, would
// give: the lowest indices up to the table's size, each with the offset inserted last.
void CSpectrumBuffer::MergeIntoIndexTable(T_SpectrumBufferIndexEntry* entries, int32_t count) {
    if (count <= 0) return;
    if (indexTable_ == nullptr && !AllocIndexTable()) return;
    std::stable_sort(entries, entries + count,
                     [](const T_SpectrumBufferIndexEntry& a, const T_SpectrumBufferIndexEntry& b) {
                         return a.Index < b.Index;
                     });
    // Of equal indices the one inserted last counts.
    int32_t unique = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (unique > 0 && entries[unique - 1].Index == entries[i].Index) {
            entries[unique - 1] = entries[i];
        } else {
            entries[unique++] = entries[i];
        }
    }
    const int32_t total = std::min(indexCount_ + unique, indexCapacity_);
    std::unique_ptr<T_SpectrumBufferIndexEntry[]> merged(
        new (std::nothrow) T_SpectrumBufferIndexEntry[static_cast<size_t>(total)]);
    if (merged == nullptr) {
        for (int32_t i = 0; i < unique; ++i)
            InsertIndexTable(entries[i].Index, entries[i].FileOffset);
        return;
    }
    int32_t a = 0, b = 0, n = 0;
    while (n < total && (a < indexCount_ || b < unique)) {
        if (b >= unique || (a < indexCount_ && indexTable_[a].Index < entries[b].Index)) {
            merged[n++] = indexTable_[a++];
        } else {
            if (a < indexCount_ && indexTable_[a].Index == entries[b].Index) ++a;
            merged[n++] = entries[b++];
        }
        merged[n - 1].Unused = 0;
    }
    std::memcpy(indexTable_, merged.get(),
                static_cast<size_t>(n) * sizeof(T_SpectrumBufferIndexEntry));
    indexCount_ = n;
}
