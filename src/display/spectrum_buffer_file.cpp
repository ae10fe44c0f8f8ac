// The spectrum buffer's circular file: opening (with an exclusive lock in place of a file
// opened without sharing), the header, writing records, and finding them again by index,
// also by walking the records after a restart. Reads and writes go through pread and pwrite
// at the buffer's own file position.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "display/spectrum_buffer.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/text_utils.h"

namespace {

// An index no record carries: a walk for it visits every record.
constexpr uint64_t kNoIndex = ~static_cast<uint64_t>(0);

// Bytes looked through at a time when the walk searches for the next intact record.
constexpr uint32_t kSkipChunk = 65536;

// Entries a walk collects before it merges them into the index table.
constexpr int32_t kWalkBatch = 65536;

// Indices are given out below 2^63 (the buffer restarts at 0 before that), so a record
// claiming a higher one is damaged.
bool IsPlausibleIndex(uint64_t index) {
    return static_cast<int64_t>(index) >= 0;
}

}  // namespace

void InitSpectrumBufferFileHeader(T_SpectrumBufferFileHeader* header, uint32_t maxFileSize) {
    if (header == nullptr) return;
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->Text, SPECBUF_FILE_TEXT, sizeof SPECBUF_FILE_TEXT - 1);
    header->HeaderSize = SPECBUF_FILE_HEADER_SIZE;
    header->LastRecordSize = SPECBUF_FILE_FRESH_RECORD_SIZE;
    header->MaxFileSize = maxFileSize;
    header->NextIndex = 0;
    header->WritePosition = SPECBUF_FILE_HEADER_SIZE;
}

uint32_t CSpectrumBuffer::FileHeaderSize() const {
    if (header_.HeaderSize == 0) return SPECBUF_FILE_HEADER_SIZE;
    return std::clamp(header_.HeaderSize, SPECBUF_FILE_SHORT_HEADER_SIZE, SPECBUF_FILE_HEADER_SIZE);
}

uint32_t CSpectrumBuffer::FileRecordCapacity() const {
    if (fd_ < 0 || header_.LastRecordSize == 0) return 0;
    const uint32_t headerSize = FileHeaderSize();
    if (header_.MaxFileSize <= headerSize) return 0;
    return (header_.MaxFileSize - headerSize) / header_.LastRecordSize;
}

void CSpectrumBuffer::ForgetWalk() {
    walkSeenRecord_ = false;
    lowestWalkedIndex_ = 0;
    highestWalkedIndex_ = 0;
    walkNewestEnd_ = 0;
    walkNewestIndex_ = 0;
}

bool CSpectrumBuffer::SeekFile(uint32_t position) {
    if (position == cachedPosition_) return true;
    if (position > knownFileSize_) {
        SetErrorText("filepos would exceed size");
        return false;
    }
    cachedPosition_ = position;
    return true;
}

bool CSpectrumBuffer::ReadFile(void* data, uint32_t size, uint32_t* bytesRead) {
    auto* bytes = static_cast<uint8_t*>(data);
    uint32_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n =
            pread(fd_, bytes + done, size - done, static_cast<off_t>(cachedPosition_) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            lastErrorCode_ = static_cast<uint32_t>(errno);
            ok = false;
        }
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    cachedPosition_ += done;
    if (bytesRead != nullptr) *bytesRead = done;
    return ok;
}

bool CSpectrumBuffer::WriteFile(const void* data, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t n =
            pwrite(fd_, bytes + done, size - done, static_cast<off_t>(cachedPosition_) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    cachedPosition_ += done;
    return done == size;
}

bool CSpectrumBuffer::AcceptHeader(const T_SpectrumBufferFileHeader& header) const {
    return std::strncmp(header.Text, SPECBUF_FILE_TEXT_PREFIX,
                        sizeof SPECBUF_FILE_TEXT_PREFIX - 1) == 0 &&
           header.MaxFileSize == maxFileSize_ && header.MaxFileSize >= SPECBUF_FILE_HEADER_SIZE &&
           header.LastRecordSize > static_cast<uint32_t>(SPECTRUM_HEADER_SIZE);
}

// A fresh header, and the file cut back to nothing: records of a history that was given up
// must not turn up in a later walk under indices that are given out again.
void CSpectrumBuffer::StartFileAfresh() {
    InitSpectrumBufferFileHeader(&header_, maxFileSize_);
    headerChanged_ = true;
    writePosition_ = SPECBUF_FILE_HEADER_SIZE;
    FreeIndexTable();
    ForgetWalk();
    if (fd_ < 0 || knownFileSize_ == 0) return;
    if (ftruncate(fd_, 0) == 0) {
        knownFileSize_ = 0;
        cachedPosition_ = 0;
    } else {
        lastErrorCode_ = static_cast<uint32_t>(errno);
        SetErrorText("couldn't cut back buffer file");
    }
}

bool CSpectrumBuffer::OpenFile(const char* fileName, bool createNew) {
    if (fd_ >= 0) CloseFile();
    knownFileSize_ = 0;
    FreeIndexTable();
    latestSpectrumIndex_ = 0;
    ForgetWalk();

    int fd = -1;
    const bool nameFits = fileName != nullptr && std::strlen(fileName) <= SPECBUF_MAX_FILE_NAME;
    if (!nameFits) errno = ENAMETOOLONG;
    // The lock comes before any change to the file, so that a file in use by another
    // instance is never cut.
    bool opened = nameFits && (fd = open(fileName, O_RDWR | O_CREAT | O_CLOEXEC, 0644)) >= 0 &&
                  flock(fd, LOCK_EX | LOCK_NB) == 0 && (!createNew || ftruncate(fd, 0) == 0);
    if (!opened) {
        lastErrorCode_ = static_cast<uint32_t>(errno);
        if (fd >= 0) close(fd);
        SetErrorText("couldn't open buffer file");
        return false;
    }
    fd_ = fd;
    cachedPosition_ = 0;
    if (!createNew) {
        struct stat status {};
        knownFileSize_ = fstat(fd_, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
    }

    bool accepted = false;
    if (!createNew && knownFileSize_ >= SPECBUF_FILE_HEADER_SIZE) {
        T_SpectrumBufferFileHeader stored;
        uint32_t got = 0;
        if (SeekFile(0) && ReadFile(&stored, sizeof stored, &got) && got == sizeof stored) {
            accepted = AcceptHeader(stored);
            if (accepted) header_ = stored;
        } else {
            SetErrorText("couldn't read header of buffer file");
        }
    }

    if (accepted) {
        uint32_t headerSize =
            header_.HeaderSize == 0 ? SPECBUF_FILE_SHORT_HEADER_SIZE : header_.HeaderSize;
        headerSize =
            std::clamp(headerSize, SPECBUF_FILE_SHORT_HEADER_SIZE, SPECBUF_FILE_HEADER_SIZE);
        header_.HeaderSize = headerSize;
        if (headerSize != SPECBUF_FILE_HEADER_SIZE) {
            header_.WritePosition = headerSize;
            std::memset(header_.Sample, 0, sizeof header_.Sample);
        }
        writePosition_ = header_.WritePosition;
        nextIndex_ = header_.NextIndex;
        latestSpectrumIndex_ = nextIndex_ > 0 ? nextIndex_ - 1 : 0;
        for (const T_SpectrumBufferIndexEntry& entry : header_.Sample) {
            if (entry.FileOffset == 0) continue;
            InsertIndexTable(entry.Index, entry.FileOffset);
            if (entry.Index > latestSpectrumIndex_) latestSpectrumIndex_ = entry.Index;
        }
        // The whole file is walked: records written after the header was last saved (the
        // program ended without closing the file) must raise the next index, or their
        // indices would be given out a second time.
        uint32_t position = headerSize;
        T_SPECTRUM scratchHeader;
        ScanFileRecords(kNoIndex, &position, &scratchHeader);
        // Where the header is behind the records (the program ended without closing the
        // file) or the file ends before the write position (it was cut short), writing goes
        // on behind the newest complete record: not over records that have just been found,
        // and not behind a gap.
        const bool headerBehind = walkSeenRecord_ && walkNewestIndex_ >= header_.NextIndex;
        if (headerBehind || writePosition_ > knownFileSize_) {
            writePosition_ = walkSeenRecord_ ? walkNewestEnd_ : headerSize;
            headerChanged_ = true;
        }
    } else {
        StartFileAfresh();
    }
    if (headerChanged_) WriteFileHeader();
    return true;
}

void CSpectrumBuffer::CloseFile() {
    if (fd_ < 0) return;
    if (headerChanged_) WriteFileHeader();
    if (close(fd_) != 0) lastErrorCode_ = static_cast<uint32_t>(errno);
    fd_ = -1;
}

bool CSpectrumBuffer::WriteFileHeader() {
    header_.NextIndex = nextIndex_;
    const uint32_t headerSize =
        std::clamp(header_.HeaderSize, SPECBUF_FILE_SHORT_HEADER_SIZE, SPECBUF_FILE_HEADER_SIZE);
    header_.HeaderSize = headerSize;

    // An even sample of the index table lets a reopened file find records without a walk.
    const int32_t step = std::max(indexCount_ / SPECBUF_FILE_SAMPLE_ENTRIES, 1);
    int taken = 0;
    for (int32_t i = 0; i < indexCount_ && taken < SPECBUF_FILE_SAMPLE_ENTRIES; i += step) {
        header_.Sample[taken++] = indexTable_[i];
    }
    for (; taken < SPECBUF_FILE_SAMPLE_ENTRIES; ++taken) header_.Sample[taken] = {};

    if (writePosition_ < headerSize || writePosition_ >= header_.MaxFileSize) {
        writePosition_ = headerSize;
    }
    header_.WritePosition = writePosition_;

    if (fd_ < 0) return false;
    if (!SeekFile(0)) {
        SetErrorText("cannot rewind to header");
        return false;
    }
    headerChanged_ = false;
    if (!WriteFile(&header_, headerSize)) {
        lastErrorCode_ = static_cast<uint32_t>(errno);
        SetErrorText("couldn't write header of buffer file");
        return false;
    }
    knownFileSize_ = std::max<uint64_t>(knownFileSize_, headerSize);
    return true;
}

bool CSpectrumBuffer::WriteSpectrumToFile(const T_SPECTRUM* spectrum) {
    const int32_t size = GetSpectrumBlockSize(spectrum);
    if (header_.NextIndex != nextIndex_) headerChanged_ = true;
    header_.NextIndex = nextIndex_;
    if (size > 0) header_.LastRecordSize = static_cast<uint32_t>(size);
    if (fd_ < 0) return false;
    if (size <= 0) {
        SetErrorText("Refused to write invalid struct");
        return false;
    }
    const uint32_t headerSize = FileHeaderSize();
    // A record that cannot fit even at the start would end beyond the maximum size, where a
    // reopened file no longer looks for records.
    if (static_cast<uint64_t>(headerSize) + static_cast<uint32_t>(size) > header_.MaxFileSize) {
        SetErrorText("record too large for buffer file");
        return false;
    }
    if (writePosition_ < headerSize ||
        static_cast<uint64_t>(writePosition_) + static_cast<uint32_t>(size) > header_.MaxFileSize) {
        writePosition_ = headerSize;
    }
    if (!SeekFile(writePosition_)) return false;
    if (!WriteFile(spectrum, static_cast<uint32_t>(size))) {
        const int error = errno;
        lastErrorCode_ = static_cast<uint32_t>(error);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0,
                                "WriteSpectrumToFile: the system says \"%s\".",
                                UTL_GetSystemErrorText(error));
        return false;
    }
    InsertIndexTable(spectrum->i64Index, writePosition_);
    writePosition_ += static_cast<uint32_t>(size);
    knownFileSize_ = std::max<uint64_t>(knownFileSize_, writePosition_);
    headerChanged_ = true;
    return true;
}

// Header-level checks of a record found while searching past damage: everything the record
// validation looks at, the trailing magic read from the file.
bool CSpectrumBuffer::IsPlausibleRecordAt(uint32_t position, const T_SPECTRUM* header) {
    if (header->iHeaderSize != SPECTRUM_HEADER_SIZE || header->dwMagic != SPECTRUM_MAGIC) {
        return false;
    }
    if (!IsPlausibleIndex(header->i64Index)) return false;
    const int64_t block = header->iBlockSize;
    if (block < SpectrumBlockSize(header->iDataType, header->iCompsPerBin, header->iNrOfBins)) {
        return false;
    }
    const uint64_t end = static_cast<uint64_t>(position) + static_cast<uint64_t>(block);
    if (end > knownFileSize_ || end > header_.MaxFileSize) return false;
    uint32_t trailing = 0;
    return pread(fd_, &trailing, sizeof trailing, static_cast<off_t>(end - 4)) ==
               static_cast<ssize_t>(sizeof trailing) &&
           trailing == SPECTRUM_MAGIC;
}

// Searches forward from a damaged place for the next intact record (records start at
// multiples of 4 bytes). False when none follows.
bool CSpectrumBuffer::SkipDamagedBytes(uint32_t* position) {
    const uint64_t limit = std::min<uint64_t>(knownFileSize_, header_.MaxFileSize);
    uint64_t start = (static_cast<uint64_t>(*position) + 4) & ~static_cast<uint64_t>(3);
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kSkipChunk + SPECTRUM_HEADER_SIZE]);
    if (chunk == nullptr) return false;
    while (start + SPECTRUM_HEADER_SIZE <= limit) {
        const auto wanted = static_cast<size_t>(
            std::min<uint64_t>(kSkipChunk + SPECTRUM_HEADER_SIZE, limit - start));
        const ssize_t got = pread(fd_, chunk.get(), wanted, static_cast<off_t>(start));
        if (got < SPECTRUM_HEADER_SIZE) return false;
        const auto length = static_cast<size_t>(got);
        size_t offset = 0;
        for (; offset + SPECTRUM_HEADER_SIZE <= length; offset += 4) {
            uint32_t magic = 0;
            std::memcpy(&magic, chunk.get() + offset + 4, sizeof magic);
            if (magic != SPECTRUM_MAGIC) continue;
            T_SPECTRUM header;
            std::memcpy(&header, chunk.get() + offset, sizeof header);
            const auto candidate = static_cast<uint32_t>(start + offset);
            if (IsPlausibleRecordAt(candidate, &header)) {
                *position = candidate;
                return true;
            }
        }
        start += offset;
    }
    return false;
}

bool CSpectrumBuffer::ScanFileRecords(uint64_t wantedIndex, uint32_t* position,
                                      T_SPECTRUM* scratchHeader) {
    if (indexTable_ == nullptr) AllocIndexTable();
    // Records found are merged into the table in batches: a walk meets older records after
    // newer ones, and inserting those one by one at the front of the table would move it
    // once per record.
    std::unique_ptr<T_SpectrumBufferIndexEntry[]> batch(new (std::nothrow)
                                                            T_SpectrumBufferIndexEntry[kWalkBatch]);
    int32_t batched = 0;
    auto remember = [&](uint64_t index, uint32_t offset) {
        if (batch == nullptr) {
            InsertIndexTable(index, offset);
            return;
        }
        batch[batched++] = T_SpectrumBufferIndexEntry{index, offset, 0};
        if (batched == kWalkBatch) {
            MergeIntoIndexTable(batch.get(), batched);
            batched = 0;
        }
    };
    bool reported = false;
    auto reportDamage = [&](uint32_t where) {
        if (reported) return;
        reported = true;
        SetErrorText("damaged record at offset %u of buffer file", where);
        UTL_WriteLog("Spectrum buffer file: damaged record at offset %u", where);
    };

    bool found = false;
    for (;;) {
        uint32_t got = 0;
        if (!SeekFile(*position)) break;
        if (!ReadFile(scratchHeader, SPECTRUM_HEADER_SIZE, &got) || got < SPECTRUM_HEADER_SIZE) {
            break;  // the end of the file
        }
        const uint64_t index = scratchHeader->i64Index;
        const int64_t block = scratchHeader->iBlockSize;
        if (scratchHeader->dwMagic != SPECTRUM_MAGIC) {
            // Where the next record will be written, the rest of an overwritten one is
            // expected; anywhere else a broken magic word means damage.
            if (*position != writePosition_) reportDamage(*position);
            if (!SkipDamagedBytes(position)) break;
            continue;
        }
        if (block < SPECTRUM_HEADER_SIZE ||
            static_cast<uint64_t>(*position) + static_cast<uint64_t>(block) > header_.MaxFileSize ||
            !IsPlausibleIndex(index)) {
            // Taking such a block size at its word would walk in place or far beyond the file.
            reportDamage(*position);
            if (!SkipDamagedBytes(position)) break;
            continue;
        }
        if (static_cast<uint64_t>(*position) + static_cast<uint64_t>(block) > knownFileSize_) {
            SetErrorText("record cut short at offset %u of buffer file", *position);
            break;
        }
        if (index >= nextIndex_) nextIndex_ = index + 1;
        remember(index, *position);
        if (!walkSeenRecord_) {
            walkSeenRecord_ = true;
            lowestWalkedIndex_ = highestWalkedIndex_ = index;
        }
        lowestWalkedIndex_ = std::min(lowestWalkedIndex_, index);
        highestWalkedIndex_ = std::max(highestWalkedIndex_, index);
        if (index >= walkNewestIndex_ || walkNewestEnd_ == 0) {
            walkNewestIndex_ = index;
            walkNewestEnd_ = *position + static_cast<uint32_t>(block);
        }
        if (index == wantedIndex) {
            found = true;
            break;
        }
        *position += static_cast<uint32_t>(block);
    }
    if (batch != nullptr && batched > 0) MergeIntoIndexTable(batch.get(), batched);
    return found;
}

bool CSpectrumBuffer::FindFileOffset(uint64_t index, uint32_t* offset) {
    uint32_t start = FileHeaderSize();
    if (indexTable_ != nullptr) {
        bool exact = false;
        const int32_t position = SearchIndexTable(index, &exact);
        if (exact) {
            *offset = indexTable_[position].FileOffset;
            return true;
        }
        if (indexCount_ > 0) {
            start = indexTable_[position > 0 ? position - 1 : 0].FileOffset;
        }
    } else {
        AllocIndexTable();
    }
    if (walkSeenRecord_ && index >= lowestWalkedIndex_ && index <= highestWalkedIndex_) {
        return false;  // a walk passed this range without meeting the index
    }
    if (scanDone_) return false;
    scanDone_ = true;
    T_SPECTRUM scratchHeader;
    uint32_t position = start;
    if (!ScanFileRecords(index, &position, &scratchHeader)) return false;
    *offset = position;
    return true;
}

bool CSpectrumBuffer::ReadSpectrumFromFile(uint64_t index, T_SPECTRUM** spectrum) {
    if (spectrum == nullptr) return false;
    if (!IsValidSpectrum(*spectrum)) {
        ReportSpectrumError("ReadSpectrumFromFile() : destination invalid !");
        return false;
    }
    uint32_t offset = 0;
    if (fd_ < 0 || !FindFileOffset(index, &offset)) return false;

    T_SPECTRUM stored;
    uint32_t got = 0;
    if (!SeekFile(offset) || !ReadFile(&stored, sizeof stored, &got) || got < sizeof stored ||
        stored.dwMagic != SPECTRUM_MAGIC) {
        return false;
    }
    // The table may still point where a newer record has overwritten the one asked for.
    if (stored.i64Index != index) return false;
    const int64_t storedBlock = stored.iBlockSize;
    const uint64_t storedEnd =
        static_cast<uint64_t>(offset) + static_cast<uint64_t>(std::max<int64_t>(storedBlock, 0));
    uint32_t trailing = 0;
    if (storedBlock < SpectrumBlockSize(stored.iDataType, stored.iCompsPerBin, stored.iNrOfBins) ||
        storedEnd > knownFileSize_ ||
        pread(fd_, &trailing, sizeof trailing, static_cast<off_t>(storedEnd - 4)) !=
            static_cast<ssize_t>(sizeof trailing) ||
        trailing != SPECTRUM_MAGIC) {
        SetErrorText("record %llu damaged in buffer file", static_cast<unsigned long long>(index));
        return false;
    }

    T_SPECTRUM* record = *spectrum;
    const bool fits =
        record->iDataType == stored.iDataType &&
        (stored.iDataType == SPECTRUM_TYPE_TEXT ||
         record->iBlockSize >=
             SpectrumBlockSize(stored.iDataType, stored.iCompsPerBin, stored.iNrOfBins));
    if (!fits) {
        DeleteSpectrum(spectrum);
        *spectrum = NewSpectrum(stored.iDataType, stored.iCompsPerBin, stored.iNrOfBins);
        record = *spectrum;
        if (!IsValidSpectrum(record)) return false;
    }
    // A shape that even a new record cannot hold (more components or bins than any record
    // may have) fails before the caller's record is touched, so that it stays usable.
    if (stored.iDataType != SPECTRUM_TYPE_TEXT &&
        record->iBlockSize <
            SpectrumBlockSize(stored.iDataType, stored.iCompsPerBin, stored.iNrOfBins)) {
        ReportSpectrumError("ReadSpectrumFromFile() : result invalid !");
        return false;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(record) + 16,
                reinterpret_cast<const uint8_t*>(&stored) + 16, SPECTRUM_HEADER_SIZE - 16);
    // The data, without the trailing words: the record keeps its own guard at the end of its
    // own block.
    const int64_t dataBytes =
        std::min<int64_t>(storedBlock, record->iBlockSize) - SPECTRUM_HEADER_SIZE - 4;
    if (dataBytes > 0) {
        if (!SeekFile(offset + SPECTRUM_HEADER_SIZE) ||
            !ReadFile(SpectrumFloats(record), static_cast<uint32_t>(dataBytes), &got) ||
            got < static_cast<uint32_t>(dataBytes)) {
            return false;
        }
    }
    const auto type = record->iDataType;
    if (type >= SPECTRUM_TYPE_REAL && type <= SPECTRUM_TYPE_REASSIGNED &&
        static_cast<int64_t>(index) > static_cast<int64_t>(nextIndex_) - 8) {
        channelSlots_[index % 3] = record->iChannel;
    }
    if (!IsValidSpectrum(record)) {
        ReportSpectrumError("ReadSpectrumFromFile() : result invalid !");
        return false;
    }
    return true;
}
