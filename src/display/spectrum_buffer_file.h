// The layout of the spectrum buffer file ("SpectrumBuffer.bin"): a 1,696-byte header, then
// whole spectrum records written circularly. Little-endian and byte-exact; the offsets are
// checked by static_assert. The buffer's file operations themselves are members of
// CSpectrumBuffer (display/spectrum_buffer.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The header and the records are written as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the buffer file is little-endian");

inline constexpr uint32_t SPECBUF_FILE_HEADER_SIZE = 1696;
// An older header stops after the next index: no write position, no index sample.
inline constexpr uint32_t SPECBUF_FILE_SHORT_HEADER_SIZE = 88;
inline constexpr uint32_t SPECBUF_FILE_FRESH_RECORD_SIZE = 1344;
inline constexpr int SPECBUF_FILE_SAMPLE_ENTRIES = 100;
inline constexpr char SPECBUF_FILE_TEXT[] =
    "Telvoro Buffer File ** Version 1.1 ** DO NOT EDIT **\r\n";
// What a header's text must begin with to be taken as ours.
inline constexpr char SPECBUF_FILE_TEXT_PREFIX[] = "Telvoro";

// One entry of the header's index sample and of the in-memory index table.
struct T_SpectrumBufferIndexEntry {
    uint64_t Index;       // record index
    uint32_t FileOffset;  // where that record starts; 0 in an unused sample entry
    uint32_t Unused;      // 0
};
static_assert(sizeof(T_SpectrumBufferIndexEntry) == 16);
static_assert(offsetof(T_SpectrumBufferIndexEntry, FileOffset) == 8);

struct T_SpectrumBufferFileHeader {
    char Text[64];            //    0  SPECBUF_FILE_TEXT, the rest zero
    uint32_t HeaderSize;      //   64  1696 (88 in an older file; 0 is read as 88)
    uint32_t LastRecordSize;  //   68  block size of the last record written
    uint32_t MaxFileSize;     //   72  bytes
    uint32_t Reserved76;      //   76  0
    uint64_t NextIndex;       //   80  index the next appended record receives
    uint32_t WritePosition;   //   88  file offset of the next record
    uint32_t Reserved92;      //   92  0
    T_SpectrumBufferIndexEntry Sample[SPECBUF_FILE_SAMPLE_ENTRIES];  // 96
};
static_assert(sizeof(T_SpectrumBufferFileHeader) == SPECBUF_FILE_HEADER_SIZE);
static_assert(offsetof(T_SpectrumBufferFileHeader, HeaderSize) == 64);
static_assert(offsetof(T_SpectrumBufferFileHeader, LastRecordSize) == 68);
static_assert(offsetof(T_SpectrumBufferFileHeader, MaxFileSize) == 72);
static_assert(offsetof(T_SpectrumBufferFileHeader, Reserved76) == 76);
static_assert(offsetof(T_SpectrumBufferFileHeader, NextIndex) == 80);
static_assert(offsetof(T_SpectrumBufferFileHeader, WritePosition) == 88);
static_assert(offsetof(T_SpectrumBufferFileHeader, Reserved92) == 92);
static_assert(offsetof(T_SpectrumBufferFileHeader, Sample) == 96);
static_assert(sizeof(SPECBUF_FILE_TEXT) - 1 == 54);

// A fresh header for the given maximum file size: zeroed, the text, header size 1696, last
// record size 1344, next index 0, write position 1696, an empty sample.
void InitSpectrumBufferFileHeader(T_SpectrumBufferFileHeader* header, uint32_t maxFileSize);
