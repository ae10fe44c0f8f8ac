// Reference spectrum files (".ref"): a spectrum record as text, a block of "key=value" header
// lines, "array=", one line of numbers per bin and "end". Also the small buffered line reader
// that the loader and other text loaders use, and the plain string writer of the saver.
#pragma once

#include <cstdint>

#include "dsp/spectrum_record.h"

// A buffered reader over a file descriptor (-1 = none).
struct TBufferedFile {
    int iHandle;
    bool fEndOfFile;
    uint8_t bBuffer[512];
    int32_t iReadPos;
    int32_t iBytesInBuffer;
};

// Handle invalid, buffer empty, end flag clear; returns 0.
int TBufferedFile_Init(TBufferedFile* reader);

// Up to n bytes into the destination; the bytes delivered. End of file or a failed read sets
// the end flag.
int32_t TBufferedFile_Read(TBufferedFile* reader, int32_t n, void* destination);

// One line into the destination (n + 1 bytes): CR ends the line, LF is skipped, at most n
// bytes are stored (a longer line goes on as the next one). The bytes stored, or -1 when the
// reader has no file.
int32_t TBufferedFile_ReadLine(TBufferedFile* reader, int32_t n, char* destination);

// Writes the text to the descriptor; the bytes written, 0 for an invalid handle or a failed
// write.
int32_t WriteStringToFile(int handle, const char* text);

// Writes the record as a reference file (CR LF lines), replacing an old one. False when the
// file cannot be created, a write fails or the close fails.
bool SaveSpectrumToRefFile(const char* fileName, const T_SPECTRUM* spectrum);

// Reads a reference file into *spectrum, which must hold a record (its header gives the
// defaults). The record is replaced by a new one when the file's shape differs. A file without
// an "array" line changes nothing and succeeds. False when the file cannot be read, or when it
// names a shape that no record can hold (the record then stays as it was).
bool LoadSpectrumFromRefFile(const char* fileName, T_SPECTRUM** spectrum);
