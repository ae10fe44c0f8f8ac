// The buffered file object: one 64 KiB block buffer per file for binary reading, line
// reading (UTF-8 out, Windows-1252 in files that are not UTF-8), buffered writing and seeking,
// plus the small text-cursor parsers that the readers of the program's text files share.
#pragma once

#include <cstdint>

constexpr int32_t QFILE_BUFFER_SIZE = 65536;
constexpr int32_t QFILE_MAX_FILENAME = 512;  // room for the name, terminator included

// Mode bits of QFILE_Open. The access is in bits 0-1; 0 and 3 both mean read only.
constexpr int32_t QFILE_O_RDONLY = 0;
constexpr int32_t QFILE_O_WRONLY = 1;
constexpr int32_t QFILE_O_RDWR = 2;
constexpr int32_t QFILE_O_ACCESS_MASK = 0x3;
constexpr int32_t QFILE_O_CREATE_IF_MISSING = 0x4000;  // create when the open fails
// Opens only a regular file. A directory, FIFO, device or socket is refused, and never opened
// in a way that could block (a FIFO blocks a reading open until a writer comes): the name is
// checked before the open, and the descriptor of a non-blocking open after it, so a file
// swapped in between is refused too. dwLastError is EISDIR for a directory, ENOTSUP for the
// other kinds.
constexpr int32_t QFILE_O_REGULAR_ONLY = 0x8000;

// Values of T_QFile::iEncoding.
constexpr int32_t QFILE_ENCODING_8BIT = 0;
constexpr int32_t QFILE_ENCODING_UTF8 = 8;  // the file began with a UTF-8 byte-order mark

// One open file. Large: callers keep it in static storage or inside their own heap objects.
// Every open or create clears it completely, so an object that is still open must be closed
// before it is reused.
struct T_QFile {
    int32_t iHandle = -1;                      // file descriptor; -1 when closed
    char szFileName[QFILE_MAX_FILENAME] = {};  // name as opened, at most 511 characters
    uint8_t bBuffer[QFILE_BUFFER_SIZE];        // the block buffer, for reading and for writing
    uint8_t bLastByte = 0;                     // last byte the line reader consumed (CR LF pairs)
    int32_t iModified = 0;                     // non-zero while the buffer holds unwritten bytes
    int64_t i64BufferStart = 0;                // file offset of the first buffer byte
    int64_t i64BufferEnd = 0;                  // file offset behind the block last read or written
    uint32_t dwIndex = 0;                      // read or write position inside the buffer
    uint32_t dwFill = 0;                       // number of valid bytes in the buffer
    uint32_t dwLastError = 0;                  // errno of the last failed open, create or write
    int32_t iOpen = 0;                         // non-zero while the file is open
    int32_t iEncoding = QFILE_ENCODING_8BIT;
    // Line reader's decoder: bytes of a UTF-8 sequence not yet complete, and a decoded
    // character that did not fit into the caller's line (it starts the next piece).
    int32_t iDecoderState = 0;  // number of bytes held in bDecoderBytes (0..3)
    uint8_t bDecoderBytes[3] = {};
    uint8_t bPendingOut[4] = {};
    int32_t iPendingCount = 0;
};

// Opens an existing file with the access of mode bits 0-1. With QFILE_O_CREATE_IF_MISSING a
// failed open creates the file instead (read and write, truncated). Returns 1, or 0 with the
// errno in dwLastError.
int32_t QFILE_Open(T_QFile* pFile, const char* fileName, int32_t mode);

// Creates the file or truncates it and opens it for reading and writing. The mode (file
// attributes, sharing) has no meaning on Linux. Returns 1, or 0 with the errno in dwLastError.
int32_t QFILE_Create(T_QFile* pFile, const char* fileName, int32_t mode);

// 1 when pFile is not null and open.
int32_t QFILE_IsOpen(const T_QFile* pFile);

// Copies up to count bytes; returns the number copied (less at the end of the file or on a
// read error, 0 past the end).
int32_t QFILE_Read(T_QFile* pFile, void* destination, int32_t count);

// Reads one text line into destination as UTF-8 and terminates it. At most size - 1 bytes are
// stored; a longer line comes in pieces from the following calls, split only between
// characters (only a destination too small for one character gets it in parts). When a piece
// fills the destination and the line end follows, the line end is consumed with it. Returns
// the number of bytes stored, or -1 when the file is exhausted and nothing was stored; size
// <= 0 stores nothing and returns 0, or -1 at the end. Lines end at the bytes 0..8 and 10..13
// (not tab); CR LF, LF NUL and CR NUL are one line end. A UTF-8 byte-order mark at the start
// of the file is skipped; valid UTF-8 is passed on, other bytes are taken as Windows-1252 (as
// U+00BF after a byte-order mark).
int32_t QFILE_ReadLine(T_QFile* pFile, char* destination, int32_t size);

// The next line without copying it, for readers that take a file's lines in place: a line of
// plain characters only (tab, 14..127), at most maxLength of them, that lies whole in the block
// buffer with at least `slack` more bytes of the buffer behind its line end. It is consumed
// exactly as QFILE_ReadLine would consume it, *line points at it inside the buffer, and its
// length is returned; the line's own line end (a byte 0..8 or 10..13) stands behind it, not a
// terminator. Any other line (and the first line of the file, which may hold a byte-order mark)
// is left for QFILE_ReadLine: -1, nothing consumed.
int32_t QFILE_TakePlainLine(T_QFile* pFile, int32_t maxLength, int32_t slack, const char** line);

// Stores count bytes at the current position. Null data or count <= 0 does nothing.
// Returns 1 when the file is open and every block written meanwhile reached the file.
int32_t QFILE_Write(T_QFile* pFile, const void* data, int32_t count);

// QFILE_Write for the characters of a zero-terminated text (without the terminator).
int32_t QFILE_WriteString(T_QFile* pFile, const char* text);

// Moves the position; origin 0 = from the start, 1 = from the current position, 2 = from the
// end. Returns the new position, or -1 for another origin or a position before the start.
int64_t QFILE_Seek(T_QFile* pFile, int64_t offset, int32_t origin);

// Writes pending bytes to the file; the position stays. Returns 1 when everything reached it.
int32_t QFILE_Flush(T_QFile* pFile);

// Writes pending bytes and closes the file (also safe for an object never opened). Returns 1
// when the file was open and everything reached it, else 0.
int32_t QFILE_Close(T_QFile* pFile);

// Pointer into path just behind its last '/' or '\'; path itself when it has neither.
const char* QFILE_GetFileNameWithoutPath(const char* path);

// --- Text-cursor parsers (qfile_parsers.cpp). Blanks are spaces and tabs. ---

// Skips blanks; returns how many.
int32_t QFILE_SkipSpaces(const char** cursor);

// Skips blanks; when `character` follows, consumes it and returns 1. Otherwise returns 0 and
// leaves the cursor where it was (blanks not consumed).
int32_t QFILE_SkipChar(const char** cursor, char character);

// Skips blanks; when the text continues with keyword (same case), consumes blanks and
// keyword and returns 1. Otherwise returns 0 and leaves the cursor.
int32_t QFILE_SkipKeyword(const char** cursor, const char* keyword);

// keywordList holds keywords separated by NUL and ended by an empty keyword. Returns the index
// of the first one that QFILE_SkipKeyword accepts (consumed), or -1 when none does, the cursor
// is null or at the end of its text, or the list is null.
int32_t QFILE_FindKeyword(const char** cursor, const char* keywordList);

// Skips blanks, an optional sign and an optional "0x" (which selects radix 16); reads at most
// maxDigits digits (hexadecimal with radix 16, else decimal). Returns the default when no digit
// was read; the cursor stays behind what was consumed either way.
int32_t QFILE_ParseInt(const char** cursor, int32_t maxDigits, int32_t radix, int32_t defaultValue);

// Skips blanks; reads an optional sign, digits, and a '.' with fraction digits (no exponent).
// Returns the default unless a digit stood before the point.
double QFILE_ParseDouble(const char** cursor, double defaultValue);

// QFILE_ParseDouble in extended precision (times in Unix seconds).
long double QFILE_ParseLongDouble(const char** cursor, long double defaultValue);

// Skips blanks; when a double quote follows, copies the characters up to the closing quote or
// the end of the text, storing the first maxLength of them (destination needs maxLength + 1),
// terminates, consumes the closing quote and returns 1. There are no escapes. Returns 0 and
// leaves the cursor when destination is null or no quote follows.
int32_t QFILE_ParseQuotedString(const char** cursor, char* destination, int32_t maxLength);

// Copies the characters up to the first control character (tab, line end, terminator),
// storing at most size - 1, and terminates when size > 0. The cursor ends behind the
// character that stopped the copy, or on the terminator when that stopped it.
void QFILE_CopyToLineEnd(const char** cursor, char* destination, int32_t size);
