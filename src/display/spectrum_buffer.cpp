// The spectrum history buffer: its memory ring of whole records, the list of the records in
// append order, and the searches by index and by time. The file side is in
// spectrum_buffer_file.cpp, the file's index table in spectrum_buffer_index.cpp.
#include "display/spectrum_buffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util/large_pages.h"
#include "util/memory.h"
#include "util/util_hooks.h"

namespace {

bool IsSpectrumType(int32_t dataType) {
    return dataType >= SPECTRUM_TYPE_REAL && dataType <= SPECTRUM_TYPE_REASSIGNED;
}

}  // namespace

CSpectrumBuffer::CSpectrumBuffer() = default;

CSpectrumBuffer::~CSpectrumBuffer() {
    FreeAll();
}

void CSpectrumBuffer::SetErrorText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(errorText_, sizeof errorText_, format, args);
    va_end(args);
}

T_SPECTRUM*& CSpectrumBuffer::Entry(int32_t position) const {
    return pointers_[(pointerHead_ + position) % pointerCapacity_];
}

uint64_t CSpectrumBuffer::FirstEntryIndex() const {
    return Entry(0)->i64Index;
}

// The entries carry consecutive indices, so the position follows from the first one; the
// walk through the list is only the fallback should that ever not hold. Indices rise along
// the list (unless the counter wrapped), so one outside the first and last entry's is not
// in memory: an older record then comes from the file without a walk through thousands of
// entries first.
int32_t CSpectrumBuffer::FindEntry(uint64_t index) const {
    if (pointerCount_ == 0) return -1;
    const uint64_t first = FirstEntryIndex();
    const uint64_t offset = index - first;
    if (offset < static_cast<uint64_t>(pointerCount_)) {
        const auto position = static_cast<int32_t>(offset);
        if (Entry(position)->i64Index == index) return position;
    }
    const uint64_t last = Entry(pointerCount_ - 1)->i64Index;
    if (first <= last && (index < first || index > last)) return -1;
    for (int32_t i = 0; i < pointerCount_; ++i) {
        if (Entry(i)->i64Index == index) return i;
    }
    return -1;
}

void CSpectrumBuffer::DropOldestEntry() {
    pointerHead_ = (pointerHead_ + 1) % pointerCapacity_;
    --pointerCount_;
}

// Removes the entries whose first or last byte lies in first..last. Records are written back
// to back from offset 0 after each wrap, so the entries ahead of the write offset are the
// oldest ones, in ascending ring order: the ones in the way always form the start of the
// list, and the first entry clear of the range ends the search.
void CSpectrumBuffer::RemoveOldestOverlapping(uint32_t first, uint32_t last) {
    while (pointerCount_ > 0) {
        const T_SPECTRUM* oldest = Entry(0);
        const auto start = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(oldest) - ring_);
        const uint64_t end = start + static_cast<uint64_t>(oldest->iBlockSize) - 1;
        const bool startInside = start >= first && start <= last;
        const bool endInside = end >= first && end <= last;
        if (!startInside && !endInside) return;
        DropOldestEntry();
    }
}

void CSpectrumBuffer::ForgetRecordsInMemory() {
    pointerCount_ = 0;
    pointerHead_ = 0;
    writeOffset_ = 0;
}

bool CSpectrumBuffer::Init(uint32_t ringBytes, const char* fileName, int32_t expectedType,
                           int32_t expectedBins, uint32_t maxFileBytes, bool createNew) {
    const int64_t recordSize =
        std::max<int64_t>(SpectrumBlockSize(expectedType, 0, expectedBins), 256);
    int64_t ringSize = std::max<int64_t>(ringBytes, SPECBUF_MIN_RING_SIZE);
    ringSize = std::max(ringSize, 2 * recordSize);
    ringSize = std::min<int64_t>(ringSize, SPECBUF_MAX_RING_SIZE);

    // Records kept from before would carry indices that are given out again.
    ForgetRecordsInMemory();
    if (static_cast<uint32_t>(ringSize) != ringSize_ || ring_ == nullptr) {
        UTL_free(ring_);
        ring_ = static_cast<uint8_t*>(UTL_NamedMalloc("SpecBuff", static_cast<int32_t>(ringSize)));
        UTL_AdviseLargePages(ring_, static_cast<size_t>(ringSize));
        ringSize_ = ring_ != nullptr ? static_cast<uint32_t>(ringSize) : 0;
    }

    const int64_t wanted = (ringSize + recordSize - 1) / recordSize;
    const auto capacity = static_cast<int32_t>(
        std::clamp<int64_t>(wanted, SPECBUF_MIN_POINTERS, SPECBUF_MAX_POINTERS));
    if (pointers_ != nullptr && capacity != pointerCapacity_) {
        UTL_free(pointers_);
        pointers_ = nullptr;
        pointerCapacity_ = 0;
    }
    if (pointers_ == nullptr) {
        const auto bytes = static_cast<int32_t>(capacity * sizeof(T_SPECTRUM*));
        pointers_ = static_cast<T_SPECTRUM**>(UTL_NamedMalloc("SpecPtrs", bytes));
        if (pointers_ != nullptr) {
            std::memset(pointers_, 0, static_cast<size_t>(bytes));
            pointerCapacity_ = capacity;
        }
    }

    CloseFile();
    FreeIndexTable();
    ForgetWalk();
    latestSpectrumIndex_ = 0;
    nextIndex_ = 0;
    maxFileSize_ = maxFileBytes;
    InitSpectrumBufferFileHeader(&header_, maxFileBytes);
    headerChanged_ = false;
    writePosition_ = SPECBUF_FILE_HEADER_SIZE;

    if (fileName != nullptr && fileName[0] != '\0') {
        fileName_ = fileName;
        OpenFile(fileName_.c_str(), createNew);
    } else {
        fileName_.clear();
    }
    return pointers_ != nullptr;
}

void CSpectrumBuffer::AppendSpectrum(T_SPECTRUM* spectrum) {
    const int32_t size = GetSpectrumBlockSize(spectrum);
    if (size <= 0 || static_cast<uint32_t>(size) > ringSize_ || ring_ == nullptr ||
        pointers_ == nullptr) {
        return;
    }
    spectrum->i64Index = nextIndex_;
    const bool isSpectrum = IsSpectrumType(spectrum->iDataType);
    if (isSpectrum) channelSlots_[nextIndex_ % 3] = spectrum->iChannel;
    ++nextIndex_;
    if (static_cast<int64_t>(nextIndex_) < 0) nextIndex_ = 0;

    // Records start at multiples of 8 bytes so that their doubles stay aligned.
    const uint32_t step = (static_cast<uint32_t>(size) + 7u) & ~7u;
    if (static_cast<uint64_t>(writeOffset_) + step >= ringSize_) {
        RemoveOldestOverlapping(writeOffset_, ringSize_ - 1);
        writeOffset_ = 0;
    }
    RemoveOldestOverlapping(writeOffset_, writeOffset_ + step - 1);
    auto* stored = reinterpret_cast<T_SPECTRUM*>(ring_ + writeOffset_);
    std::memcpy(stored, spectrum, static_cast<size_t>(size));
    writeOffset_ += step;

    if (pointerCount_ == pointerCapacity_) DropOldestEntry();
    Entry(pointerCount_) = stored;
    ++pointerCount_;

    WriteSpectrumToFile(spectrum);
    if (isSpectrum) latestSpectrumIndex_ = spectrum->i64Index;
}

bool CSpectrumBuffer::GetSpectrumByIndex(uint64_t index, T_SPECTRUM** spectrum) {
    if (static_cast<int64_t>(index) < 0 || index > nextIndex_) return false;
    const int32_t position = FindEntry(index);
    if (position >= 0) return CopySpectrum(Entry(position), spectrum);
    if (fd_ >= 0) return ReadSpectrumFromFile(index, spectrum);
    return false;
}

T_SPECTRUM* CSpectrumBuffer::FindSpectrumByTime(double unixTime) {
    uint64_t upper = latestSpectrumIndex_;
    uint64_t lower = GetOldestIndexInMemory();
    if (lower >= upper) return nullptr;
    const int64_t first = pointerCount_ > 0 ? static_cast<int64_t>(FirstEntryIndex()) : 0;
    for (;;) {
        const uint64_t mid = lower + (upper - lower) / 2;
        const int64_t position = static_cast<int64_t>(mid) - first;
        T_SPECTRUM* probed = nullptr;
        bool later = false;
        if (position >= pointerCount_) {
            later = true;
        } else if (position >= 0) {
            probed = Entry(static_cast<int32_t>(position));
            if (probed->dblUnixTime == unixTime) return probed;
            later = probed->dblUnixTime > unixTime;
        }
        if (later) {
            if (upper == mid) return probed;
            upper = mid;
        } else {
            if (lower == mid) return probed;
            lower = mid;
        }
    }
}

uint64_t CSpectrumBuffer::FindIndexByTime(double unixTime) {
    int64_t lowest = static_cast<int64_t>(latestSpectrumIndex_) - (GetCount() - 1);
    uint64_t lower = lowest < 0 ? 0 : static_cast<uint64_t>(lowest);
    uint64_t upper = latestSpectrumIndex_;
    if (lower >= upper) return latestSpectrumIndex_;
    if (scratch_ == nullptr) scratch_ = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 0);
    for (;;) {
        const uint64_t mid = lower + (upper - lower) / 2;
        const bool read = scratch_ != nullptr && GetSpectrumByIndex(mid, &scratch_);
        if (read && scratch_->dblUnixTime == unixTime) return mid;
        // A record that cannot be read counts as one earlier than the time looked for.
        if (read && scratch_->dblUnixTime > unixTime) {
            if (upper == mid) return mid;
            upper = mid;
        } else {
            if (lower == mid) return mid;
            lower = mid;
        }
    }
}

T_SPECTRUM* CSpectrumBuffer::GetNextSpectrum(uint64_t* index) {
    if (index == nullptr) return nullptr;
    const uint64_t oldest = GetOldestIndexInMemory();
    if (*index < oldest) *index = oldest;
    if (*index == latestSpectrumIndex_ + 1) return nullptr;
    if (*index > latestSpectrumIndex_ + 1) *index = latestSpectrumIndex_;  // cleared meanwhile

    if (pointerCount_ >= 2 && Entry(0) != nullptr) {
        const int64_t position = static_cast<int64_t>(*index - FirstEntryIndex());
        if (position >= 0 && position < pointerCount_) {
            T_SPECTRUM* record = Entry(static_cast<int32_t>(position));
            if (record->i64Index == *index) {
                if (record->iDataType == SPECTRUM_TYPE_UNUSED) return nullptr;
                *index = record->i64Index + 1;
                if (IsSpectrumType(record->iDataType)) return record;
            }
        }
    }
    for (int32_t i = 0; i < pointerCount_; ++i) {
        T_SPECTRUM* record = Entry(i);
        if (record->i64Index != *index) continue;
        if (record->iDataType == SPECTRUM_TYPE_UNUSED) return nullptr;
        *index = record->i64Index + 1;
        if (IsSpectrumType(record->iDataType)) return record;
    }
    return nullptr;
}

uint64_t CSpectrumBuffer::GetLastAppendedIndex() const {
    return nextIndex_ - 1;
}

uint64_t CSpectrumBuffer::GetLatestSpectrumIndex() const {
    return latestSpectrumIndex_;
}

uint64_t CSpectrumBuffer::GetOldestIndexInMemory() const {
    const auto latest = static_cast<int64_t>(latestSpectrumIndex_);
    int64_t oldest = latest - (pointerCount_ - 1);
    if (oldest > latest) oldest = latest;
    return oldest < 0 ? 0 : static_cast<uint64_t>(oldest);
}

int32_t CSpectrumBuffer::GetCount() const {
    const int64_t available = std::max<int64_t>(pointerCount_, FileRecordCapacity());
    return static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(available), nextIndex_));
}

int32_t CSpectrumBuffer::GetCapacity() const {
    if (fd_ >= 0 && header_.LastRecordSize > 0) {
        return static_cast<int32_t>(header_.MaxFileSize / header_.LastRecordSize);
    }
    return pointerCapacity_;
}

int32_t CSpectrumBuffer::GetNumberOfChannels() const {
    const int32_t a = channelSlots_[0], b = channelSlots_[1], c = channelSlots_[2];
    if (a == b && b == c) return 1;
    if (a == b || b == c || a == c) return 2;
    return 4;
}

uint32_t CSpectrumBuffer::GetRingSize() const {
    return ringSize_;
}

bool CSpectrumBuffer::Clear() {
    nextIndex_ = 0;
    ForgetRecordsInMemory();
    header_.NextIndex = 0;
    headerChanged_ = true;
    if (fd_ >= 0) {
        StartFileAfresh();
        WriteFileHeader();
    }
    return true;
}

void CSpectrumBuffer::ReopenFile() {
    if (fd_ < 0) return;
    CloseFile();
    OpenFile(fileName_.c_str(), false);
}

bool CSpectrumBuffer::FreeAll() {
    CloseFile();
    FreeIndexTable();
    if (pointers_ != nullptr) {
        UTL_ShowCloseProgress("de-allocating spectrum pointers");
        pointerCapacity_ = 0;
        ForgetRecordsInMemory();
        UTL_free(pointers_);
        pointers_ = nullptr;
        UTL_ShowCloseProgress("spectrum pointers de-allocated");
    }
    pointerCapacity_ = 0;
    ringSize_ = 0;
    writeOffset_ = 0;
    if (ring_ != nullptr) {
        UTL_ShowCloseProgress("de-allocating spectrum buffer");
        UTL_free(ring_);
        ring_ = nullptr;
    }
    DeleteSpectrum(&scratch_);
    return true;
}

const char* CSpectrumBuffer::GetErrorText() const {
    return errorText_;
}

uint32_t CSpectrumBuffer::GetMaxFileSize() const {
    return header_.MaxFileSize;
}
