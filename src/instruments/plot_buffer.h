// The plot buffer: the plotter's long-term history, a ring of plot-sample rows that lives in
// a memory-mapped plot file (so a plot survives a restart and can reach a million rows) or,
// when the file cannot be opened, in a block of memory. One append rule for every writer;
// rows are read back by age or by time. Main thread only; no locks. The file is locked
// exclusively, so a second instance cannot share it and falls back to a RAM ring.
#pragma once

#include <cstdint>

#include "instruments/plot_sample_array.h"

inline constexpr uint32_t PLOT_FILE_HEADER_SIZE = 96;
inline constexpr uint32_t PLOT_FILE_SLOT_SIZE = 200;      // per channel, written as zeros
inline constexpr uint32_t PLOT_FILE_RESERVED_SIZE = 1024;  // after the slots, zeros
inline constexpr uint32_t PLOT_FILE_MIN_ROWS = 100;
inline constexpr uint32_t PLOT_FILE_MAX_ROWS = 1000000;
inline constexpr char PLOT_FILE_TYPE_NAME[] = "T_PlotFileHeader";

// Buffer states.
inline constexpr int32_t PLOT_BUFFER_CLOSED = 0;
inline constexpr int32_t PLOT_BUFFER_RAM = 1;
inline constexpr int32_t PLOT_BUFFER_FILE = 2;

// The first 96 bytes of a plot file (little-endian). In memory it also holds the live ring
// fields of either state; a mapped file's own header is brought up to date at close.
struct T_PlotFileHeader {
    uint32_t dwHeaderSize;     // 96; below 72 marks an invalid header
    uint32_t dwSlotOffset;     // 96: the channel slot area
    char szTypeName[64];       // "T_PlotFileHeader", zero-padded
    uint32_t dwDataOffset;     // 96 + 200 x channels + 1024
    uint32_t dwRecordSize;     // 3208, reserved per row
    uint32_t dwCapacity;       // rows C
    uint32_t dwChannels;       // K, 1..100
    uint32_t dwValidRows;      // v
    uint32_t dwWriteIndex;     // w: the row the next sample goes to
};
static_assert(sizeof(T_PlotFileHeader) == 96, "the plot file's header");

struct T_PlotBuffer {
    int32_t iState;            // PLOT_BUFFER_...
    int hFile;                 // -1 while not open
    int hMapping;              // -1 while no mapping exists (the mapping lives with the file)
    uint64_t qwMappingSize;    // data offset + 3208 x capacity
    uint64_t qwFileSizeAtOpen;  // before mapping; 0 when unknown
    int32_t iWritable;         // only a writable buffer extends and writes back the header
    int32_t iHeaderModified;   // set by every append; the close writes the header back
    T_PlotFileHeader Header;
    uint8_t* pView;            // the mapped view (state 2)
    int32_t iRowStride;        // 8 + 32 x channels
    uint8_t* pRowBase;         // row 0
};

// Zeroes the record; both handles invalid (closed).
void PLOT_InitBuffer(T_PlotBuffer* buffer);
// Opens or creates the plot file and maps it (state 2). False leaves the buffer closed.
bool PLOT_OpenFile(T_PlotBuffer* buffer, const char* path, uint32_t capacity, uint32_t channels,
                   bool writable);
// Writes the header back when due, unmaps and closes.
void PLOT_CloseFile(T_PlotBuffer* buffer);
// Replaces what the buffer held by a RAM ring of n rows with the header's channel count.
void PLOT_AllocRamBuffer(T_PlotBuffer* buffer, int32_t rows);
void PLOT_FreeRamBuffer(T_PlotBuffer* buffer);

void PLOT_InitFileHeader(T_PlotFileHeader* header, uint32_t capacity, uint32_t channels);
// True when the header is sound as it stands; otherwise it is initialised with the capacity
// and channels given and the correction is reported.
bool PLOT_CheckFileHeader(T_PlotFileHeader* header, uint32_t capacity, uint32_t channels);
// Reads the first 96 bytes of the file; false when fewer come back.
bool PLOT_ReadFileHeader(int file, T_PlotFileHeader* header);

// Copies a filled row into the start of the sample (false and the neutral sample otherwise).
bool PLOT_ReadSample(const T_PlotBuffer* buffer, int32_t row, T_PlotSample* sample);
// Copies the first stride bytes of the sample into the row; counts unchanged.
bool PLOT_WriteSample(T_PlotBuffer* buffer, int32_t row, const T_PlotSample* sample);
// The append rule: the sample goes to the write index, which advances; the valid-row count
// grows up to the capacity; the header is marked modified. A ring without rows takes nothing.
bool PLOT_AppendSample(T_PlotBuffer* buffer, const T_PlotSample* sample);
// The row of age n (1 the newest); a value that no read accepts when there is none.
int32_t PLOT_RowIndex(const T_PlotBuffer* buffer, int32_t age);
// The row of the newest sample at or before the time (binary search over ages).
int32_t PLOT_FindSampleByTime(const T_PlotBuffer* buffer, double unixTime);
// 3208 x rows + 200 x channels + 1120.
uint64_t PLOT_FileSize(uint32_t rows, uint32_t channels);
