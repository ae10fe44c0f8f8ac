// The spectrum history: every spectrum of the main analyser and every text inserted into the
// waterfall is appended here and receives a 64-bit index that grows by one per record. The
// newest records stay in a memory ring of whole records; with a file name they are also
// written into a circular buffer file (display/spectrum_buffer_file.h), from which older
// records are read back, also after a restart.
//
// Threads: main thread only. The buffer has no lock: appending, reading, clearing and
// re-initialising all happen on the main thread (analysis step, painters, interpreter, HTTP
// server and web receiver); no other thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/spectrum_buffer_file.h"
#include "dsp/spectrum_record.h"

inline constexpr uint32_t SPECBUF_MIN_RING_SIZE = 0x500000;    // 5 MiB
inline constexpr uint32_t SPECBUF_MAX_RING_SIZE = 0x40000000;  // 1 GiB
inline constexpr int32_t SPECBUF_MIN_POINTERS = 10;
inline constexpr int32_t SPECBUF_MAX_POINTERS = 4000;
inline constexpr int32_t SPECBUF_INDEX_TABLE_SIZE = 65536;
inline constexpr size_t SPECBUF_MAX_FILE_NAME = 1023;

class CSpectrumBuffer {
  public:
    CSpectrumBuffer();
    virtual ~CSpectrumBuffer();
    CSpectrumBuffer(const CSpectrumBuffer&) = delete;
    CSpectrumBuffer& operator=(const CSpectrumBuffer&) = delete;

    // Sizes ring and pointer list for records of the expected type and bin count, forgets all
    // records and indices, and opens the file when a name is given (null or empty = no file;
    // createNew starts it empty). True when the pointer list exists.
    bool Init(uint32_t ringBytes, const char* fileName, int32_t expectedType, int32_t expectedBins,
              uint32_t maxFileBytes, bool createNew);

    // Gives the record the next index (the caller's record is changed), copies it into the
    // ring and writes it to the file. Invalid records and records larger than the ring are
    // not appended.
    void AppendSpectrum(T_SPECTRUM* spectrum);

    // Copies the record with that index into the caller's record (replacing it through
    // CopySpectrum when its shape differs); from memory first, else from the file.
    bool GetSpectrumByIndex(uint64_t index, T_SPECTRUM** spectrum);

    // Binary search among the records in memory; the result points into the ring and is
    // valid until the next append. Null when fewer than two records are there.
    T_SPECTRUM* FindSpectrumByTime(double unixTime);

    // Binary search over memory and file; the index of the last record probed.
    uint64_t FindIndexByTime(double unixTime);

    // The next spectrum (types 1..5) at or after *index, which moves past it; null when
    // there is nothing new. The result points into the ring.
    T_SPECTRUM* GetNextSpectrum(uint64_t* index);

    uint64_t GetLastAppendedIndex() const;  // all bits set when nothing was appended
    uint64_t GetLatestSpectrumIndex() const;
    uint64_t GetOldestIndexInMemory() const;
    int32_t GetCount() const;
    int32_t GetCapacity() const;
    int32_t GetNumberOfChannels() const;  // 1, 2 or 4
    uint32_t GetRingSize() const;

    // Forgets all records: indices restart at 0, and an open file starts afresh (its header
    // written at once, the old records cut off) so that none of them returns under an index
    // that is given out again.
    bool Clear();

    // Closes the file (writing its header) and opens it again; nothing without an open file.
    void ReopenFile();

    // Closes the file and frees ring, pointer list, index table and scratch record.
    bool FreeAll();

    const char* GetErrorText() const;
    uint32_t GetMaxFileSize() const;  // as stored in the file header

  private:
    // Memory side.
    T_SPECTRUM*& Entry(int32_t position) const;
    uint64_t FirstEntryIndex() const;
    int32_t FindEntry(uint64_t index) const;
    void DropOldestEntry();
    void RemoveOldestOverlapping(uint32_t first, uint32_t last);
    void ForgetRecordsInMemory();
    void SetErrorText(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // File side (spectrum_buffer_file.cpp).
    bool OpenFile(const char* fileName, bool createNew);
    void CloseFile();
    bool WriteFileHeader();
    bool WriteSpectrumToFile(const T_SPECTRUM* spectrum);
    bool ReadSpectrumFromFile(uint64_t index, T_SPECTRUM** spectrum);
    bool FindFileOffset(uint64_t index, uint32_t* offset);
    bool ScanFileRecords(uint64_t wantedIndex, uint32_t* position, T_SPECTRUM* scratchHeader);
    bool SkipDamagedBytes(uint32_t* position);
    bool IsPlausibleRecordAt(uint32_t position, const T_SPECTRUM* header);
    bool SeekFile(uint32_t position);
    bool ReadFile(void* data, uint32_t size, uint32_t* bytesRead);
    bool WriteFile(const void* data, uint32_t size);
    bool AcceptHeader(const T_SpectrumBufferFileHeader& header) const;
    void StartFileAfresh();
    uint32_t FileHeaderSize() const;
    uint32_t FileRecordCapacity() const;
    void ForgetWalk();

    // Index table (spectrum_buffer_index.cpp).
    bool AllocIndexTable();
    void FreeIndexTable();
    int32_t SearchIndexTable(uint64_t index, bool* exact) const;
    void InsertIndexTable(uint64_t index, uint32_t offset);
    void MergeIntoIndexTable(T_SpectrumBufferIndexEntry* entries, int32_t count);

    // Memory side, in the designed order.
    uint64_t nextIndex_ = 0;
    uint64_t latestSpectrumIndex_ = 0;
    uint32_t lastErrorCode_ = 0;
    char errorText_[84] = {};
    T_SPECTRUM* scratch_ = nullptr;
    int32_t channelSlots_[3] = {};
    T_SPECTRUM** pointers_ = nullptr;  // a circular list, oldest entry at pointerHead_
    int32_t pointerCapacity_ = 0;
    int32_t pointerCount_ = 0;
    int32_t pointerHead_ = 0;
    uint8_t* ring_ = nullptr;
    uint32_t ringSize_ = 0;
    uint32_t writeOffset_ = 0;

    // File side.
    std::string fileName_;
    int fd_ = -1;
    uint32_t cachedPosition_ = 0;
    uint32_t writePosition_ = SPECBUF_FILE_HEADER_SIZE;
    uint64_t knownFileSize_ = 0;
    uint32_t maxFileSize_ = 0;
    T_SpectrumBufferFileHeader header_ = {};
    bool headerChanged_ = false;
    T_SpectrumBufferIndexEntry* indexTable_ = nullptr;
    int32_t indexCapacity_ = 0;
    int32_t indexCount_ = 0;
    bool scanDone_ = false;
    bool walkSeenRecord_ = false;  // the lowest and highest walked indices are set
    uint64_t lowestWalkedIndex_ = 0;
    uint64_t highestWalkedIndex_ = 0;
    // Where the newest record that a walk met ends: a file cut short continues there.
    uint32_t walkNewestEnd_ = 0;
    uint64_t walkNewestIndex_ = 0;
};
