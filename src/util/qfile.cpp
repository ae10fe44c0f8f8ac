// The buffered file object: block reads and writes on a POSIX file descriptor, seeking, and
// the line reader with its UTF-8 / Windows-1252 decoding.
#include "util/qfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/text_decoding.h"

// Offsets beyond 4 GiB reach pread and pwrite unchanged.
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kTab = 9;
constexpr uint32_t kInvertedQuestionMark = 0xBF;

// ------------------------------------------------------------------------------------------
// Blocks

void ClearObject(T_QFile* f) {
    std::memset(static_cast<void*>(f), 0, sizeof(*f));
    f->iHandle = -1;
}

// Clears the object and keeps the name (cut to 511 characters). False without an object or name.
bool PrepareForOpen(T_QFile* f, const char* fileName) {
    if (f == nullptr) return false;
    ClearObject(f);
    if (fileName == nullptr) {
        f->dwLastError = EINVAL;
        return false;
    }
    const size_t n = strnlen(fileName, QFILE_MAX_FILENAME - 1);
    std::memcpy(f->szFileName, fileName, n);
    f->szFileName[n] = 0;
    return true;
}

// Takes over the descriptor of a successful open, or the errno of a failed one.
int32_t AttachDescriptor(T_QFile* f, int fd) {
    if (fd < 0) {
        f->dwLastError = static_cast<uint32_t>(errno);
        return 0;
    }
    f->iHandle = fd;
    f->iOpen = 1;
    return 1;
}

// Writes the buffer back at the offset it belongs to (a block that was read and partly
// overwritten goes back where it came from).
bool FlushBuffer(T_QFile* f) {
    const bool needed = f->iModified && f->iOpen && f->dwFill > 0;
    f->iModified = 0;
    if (!needed) return true;
    const uint8_t* p = f->bBuffer;
    size_t left = f->dwFill;
    off_t offset = f->i64BufferStart;
    while (left > 0) {
        ssize_t n = pwrite(f->iHandle, p, left, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            f->dwLastError = n < 0 ? static_cast<uint32_t>(errno) : ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
        offset += n;
    }
    f->i64BufferStart += f->dwFill;
    f->i64BufferEnd = f->i64BufferStart;
    return true;
}

// Writes pending bytes and lets the (now empty) buffer begin at `position`, so that
// i64BufferStart + dwIndex stays the file position whatever happened to the old block.
bool MoveBufferTo(T_QFile* f, int64_t position) {
    const bool ok = FlushBuffer(f);
    f->dwIndex = 0;
    f->dwFill = 0;
    f->i64BufferStart = position;
    f->i64BufferEnd = position;
    return ok;
}

// Reads the block that follows the exhausted buffer. False at the end of the file or on an
// error; the position then stays behind the bytes consumed.
bool LoadNextBlock(T_QFile* f) {
    if (!f->iOpen) return false;
    MoveBufferTo(f, f->i64BufferStart + f->dwIndex);
    ssize_t n;
    do {
        n = pread(f->iHandle, f->bBuffer, QFILE_BUFFER_SIZE, f->i64BufferStart);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    f->dwFill = static_cast<uint32_t>(n);
    f->i64BufferEnd = f->i64BufferStart + n;
    return true;
}

void ResetDecoder(T_QFile* f) {
    f->iDecoderState = 0;
    f->iPendingCount = 0;
}

// ------------------------------------------------------------------------------------------
// Line reader

enum ByteClass : uint8_t {
    kPlain,    // copied as it is: tab, 14..127
    kLineEnd,  // 0..8 and 10..13
    kHigh,     // 128..255: UTF-8 or Windows-1252
};

constexpr std::array<uint8_t, 256> kByteClass = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c >= 128) {
            table[c] = kHigh;
        } else if (c <= kCR && c != kTab) {
            table[c] = kLineEnd;
        } else {
            table[c] = kPlain;
        }
    }
    return table;
}();

// The caller's line: room is size - 1, count the bytes stored so far.
struct LineOut {
    char* dest;
    int32_t room;
    int32_t count;
};

// Bit 7 of each byte of the result is set where w holds a byte that is not plain (below 14
// except tab, or 0x80 and above). Exact per byte: no carry crosses a byte boundary.
uint64_t SpecialBytes(uint64_t w) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    const uint64_t atLeast14 = (w & kLow7) + 0x7272727272727272ULL;  // 0x80 - 14 per byte
    const uint64_t below14 = ~(atLeast14 | w) & kHighBits;
    const uint64_t x = w ^ 0x0909090909090909ULL;  // tab bytes become zero
    const uint64_t tabs = ~(((x & kLow7) + kLow7) | x) & kHighBits;
    return (below14 & ~tabs) | (w & kHighBits);
}

// Index of the first byte flagged by SpecialBytes (mask not zero).
size_t FirstFlaggedByte(uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<size_t>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<size_t>(std::countl_zero(mask)) / 8;
    }
}

// Cheap whole-word pre-test: non-zero when w may hold a byte that is not plain. It flags every
// byte below 0x20 or from 0x80 on, so a tab or 14..31 only costs the exact test after it.
inline uint64_t MaybeSpecial(uint64_t w) {
    return ((w - 0x2020202020202020ULL) | w) & 0x8080808080808080ULL;
}

// Position of the first byte of w that is not plain, or 8 when all are plain.
inline size_t FirstSpecialByte(uint64_t w) {
    if (MaybeSpecial(w) == 0) return 8;
    const uint64_t exact = SpecialBytes(w);
    return exact == 0 ? 8 : FirstFlaggedByte(exact);
}

// Copies the run of plain bytes at src (at most limit) to dst and returns its length. Whole
// words are copied before they are looked at, so dst may receive a few bytes beyond the run,
// never beyond limit; the caller's terminator or the next bytes overwrite them.
size_t CopyPlainBytes(const uint8_t* src, uint8_t* dst, size_t limit) {
    size_t i = 0;
    for (; i + 16 <= limit; i += 16) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, src + i, 8);
        std::memcpy(&b, src + i + 8, 8);
        std::memcpy(dst + i, &a, 8);
        std::memcpy(dst + i + 8, &b, 8);
        if ((MaybeSpecial(a) | MaybeSpecial(b)) != 0) {
            size_t k = FirstSpecialByte(a);
            if (k == 8) k += FirstSpecialByte(b);
            if (k < 16) return i + k;
        }
    }
    for (; i + 8 <= limit; i += 8) {
        uint64_t a;
        std::memcpy(&a, src + i, 8);
        std::memcpy(dst + i, &a, 8);
        const size_t k = FirstSpecialByte(a);
        if (k < 8) return i + k;
    }
    for (; i < limit && kByteClass[src[i]] == kPlain; ++i) dst[i] = src[i];
    return i;
}

// Length of the run of plain bytes at src, looking at no more than limit bytes (limit when
// all of them are plain).
size_t PlainRunLength(const uint8_t* src, size_t limit) {
    size_t i = 0;
#if defined(__SSE2__)
    // As signed bytes, 0x80 and above lie below 14 too: one comparison finds every byte that
    // is not plain, and tabs, which are looked at again only when a chunk holds one of them.
    const __m128i fourteen = _mm_set1_epi8(14), tab = _mm_set1_epi8(static_cast<char>(kTab));
    auto special = [&](const __m128i text, uint32_t maybe) {
        return maybe & ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, tab)));
    };
    for (; i + 32 <= limit; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const auto maybeA = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(a, fourteen)));
        const auto maybeB = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(b, fourteen)));
        if ((maybeA | maybeB) == 0) continue;
        const uint32_t mask = special(a, maybeA) | special(b, maybeB) << 16;
        if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    }
    for (; i + 16 <= limit; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const uint32_t mask = special(a, static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(a, fourteen))));
        if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    }
#else
    for (; i + 8 <= limit; i += 8) {
        uint64_t a;
        std::memcpy(&a, src + i, 8);
        const size_t k = FirstSpecialByte(a);
        if (k < 8) return i + k;
    }
#endif
    while (i < limit && kByteClass[src[i]] == kPlain) ++i;
    return i;
}

void CopyPlainRun(T_QFile* f, LineOut& out) {
    const uint8_t* p = f->bBuffer + f->dwIndex;
    const size_t limit =
        std::min<size_t>(f->dwFill - f->dwIndex, static_cast<size_t>(out.room - out.count));
    const size_t n = CopyPlainBytes(p, reinterpret_cast<uint8_t*>(out.dest + out.count), limit);
    if (n == 0) return;
    out.count += static_cast<int32_t>(n);
    f->dwIndex += static_cast<uint32_t>(n);
    f->bLastByte = p[n - 1];
}

// Moves the pending character into the line when it fits. A character never splits between
// two pieces, except when even an empty line has no room for it: then it comes in parts so
// that the reader still moves on. False when the line is full.
bool DrainPending(T_QFile* f, LineOut& out) {
    while (f->iPendingCount > 0) {
        int32_t n = f->iPendingCount;
        const int32_t left = out.room - out.count;
        if (n > left) {
            if (out.count > 0 || left == 0) return false;
            n = left;
        }
        std::memcpy(out.dest + out.count, f->bPendingOut, static_cast<size_t>(n));
        out.count += n;
        std::memmove(f->bPendingOut, f->bPendingOut + n, static_cast<size_t>(f->iPendingCount - n));
        f->iPendingCount -= n;
    }
    return true;
}

void QueueCodePoint(T_QFile* f, uint32_t codePoint) {
    f->iPendingCount = TEXT_EncodeUtf8(codePoint, f->bPendingOut);
}

// A byte that is not part of well-formed UTF-8: Windows-1252 in plain files, the inverted
// question mark in files that declared themselves UTF-8.
void QueueStrayByte(T_QFile* f, uint8_t byte) {
    QueueCodePoint(f, f->iEncoding == QFILE_ENCODING_UTF8 ? kInvertedQuestionMark
                                                          : TEXT_Windows1252ToCodePoint(byte));
}

// The sequence held by the decoder cannot be completed: its first byte becomes a character of
// its own. The bytes behind it are continuation bytes, which cannot begin a sequence, so they
// follow the same way one by one.
void RejectFirstDecoderByte(T_QFile* f) {
    QueueStrayByte(f, f->bDecoderBytes[0]);
    f->bDecoderBytes[0] = f->bDecoderBytes[1];
    f->bDecoderBytes[1] = f->bDecoderBytes[2];
    f->iDecoderState--;
}

// One step of the decoder while it holds bytes; the buffer has at least one byte.
void StepDecoder(T_QFile* f) {
    const uint8_t lead = f->bDecoderBytes[0];
    const int32_t held = f->iDecoderState;
    const uint8_t c = f->bBuffer[f->dwIndex];
    if (TEXT_Utf8SequenceLength(lead) < 2 || !TEXT_IsUtf8Continuation(lead, held, c)) {
        RejectFirstDecoderByte(f);  // c stays for the next step
        return;
    }
    f->dwIndex++;
    f->bLastByte = c;
    if (held + 1 == TEXT_Utf8SequenceLength(lead)) {
        std::memcpy(f->bPendingOut, f->bDecoderBytes, static_cast<size_t>(held));
        f->bPendingOut[held] = c;
        f->iPendingCount = held + 1;
        f->iDecoderState = 0;
    } else {
        f->bDecoderBytes[held] = c;
        f->iDecoderState = held + 1;
    }
}

// True when the buffer, the first block of the file, begins with a UTF-8 byte-order mark;
// the mark is then skipped and the file is taken as UTF-8.
bool SkipByteOrderMark(T_QFile* f) {
    if (f->dwIndex == 0 && f->i64BufferStart == 0 && f->dwFill >= 3 && f->bBuffer[0] == 0xEF &&
        f->bBuffer[1] == 0xBB && f->bBuffer[2] == 0xBF) {
        f->iEncoding = QFILE_ENCODING_UTF8;
        f->dwIndex = 3;
        return true;
    }
    return false;
}

// A line end byte c was consumed: a second, different line-end byte directly behind it
// (below 13, not a tab) belongs to the same line end.
void ConsumePairedLineEnd(T_QFile* f, uint8_t c) {
    if (f->dwIndex >= f->dwFill) return;
    const uint8_t next = f->bBuffer[f->dwIndex];
    if (next < kCR && next != kTab && next != c) {
        f->dwIndex++;
        f->bLastByte = next;
    }
}

// ------------------------------------------------------------------------------------------
// Regular files only

// 0 for a regular file, else the errno that refuses it.
int NonRegularFileError(mode_t fileMode) {
    if (S_ISREG(fileMode)) return 0;
    return S_ISDIR(fileMode) ? EISDIR : ENOTSUP;
}

// open() for a regular file only; -1 with errno set otherwise. A FIFO or device found by the
// name is never opened; one swapped in before the open is opened without blocking, seen by
// fstat and closed again.
int OpenRegularFile(const char* fileName, int flags) {
    struct stat info {};
    if (stat(fileName, &info) == 0) {
        const int refused = NonRegularFileError(info.st_mode);
        if (refused != 0) {
            errno = refused;
            return -1;
        }
    }
    const int fd = open(fileName, flags | O_NONBLOCK);
    if (fd < 0) return -1;
    int refused = fstat(fd, &info) == 0 ? NonRegularFileError(info.st_mode) : errno;
    if (refused == 0) {
        const int status = fcntl(fd, F_GETFL);
        if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) refused = errno;
    }
    if (refused != 0) {
        close(fd);
        errno = refused;
        return -1;
    }
    return fd;
}

bool HasMoreText(T_QFile* f) {
    if (!QFILE_IsOpen(f)) return false;
    return f->iPendingCount > 0 || f->iDecoderState > 0 || f->dwIndex < f->dwFill ||
           LoadNextBlock(f);
}

}  // namespace

// ------------------------------------------------------------------------------------------
// Opening and closing

int32_t QFILE_Open(T_QFile* pFile, const char* fileName, int32_t mode) {
    if (!PrepareForOpen(pFile, fileName)) return 0;
    int access = O_RDONLY;
    if ((mode & QFILE_O_ACCESS_MASK) == QFILE_O_WRONLY) access = O_WRONLY;
    if ((mode & QFILE_O_ACCESS_MASK) == QFILE_O_RDWR) access = O_RDWR;
    const bool regularOnly = (mode & QFILE_O_REGULAR_ONLY) != 0;
    int fd = regularOnly ? OpenRegularFile(fileName, access | O_CLOEXEC)
                         : open(fileName, access | O_CLOEXEC);
    // A refused directory or FIFO is there: creating would open it after all.
    if (fd < 0 && (mode & QFILE_O_CREATE_IF_MISSING) && !(regularOnly && errno != ENOENT)) {
        // A file that was just created is of use only when it can be written.
        fd = open(fileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    return AttachDescriptor(pFile, fd);
}

int32_t QFILE_Create(T_QFile* pFile, const char* fileName, int32_t /*mode*/) {
    if (!PrepareForOpen(pFile, fileName)) return 0;
    return AttachDescriptor(pFile, open(fileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

int32_t QFILE_IsOpen(const T_QFile* pFile) {
    return pFile != nullptr && pFile->iOpen ? 1 : 0;
}

int32_t QFILE_Flush(T_QFile* pFile) {
    if (!QFILE_IsOpen(pFile)) return 0;
    return MoveBufferTo(pFile, pFile->i64BufferStart + pFile->dwIndex) ? 1 : 0;
}

int32_t QFILE_Close(T_QFile* pFile) {
    if (pFile == nullptr) return 0;
    bool ok = false;
    // Only an object that is open owns its descriptor: a zeroed object holds 0 (standard
    // input) in its handle field.
    if (pFile->iOpen && pFile->iHandle >= 0) {
        ok = FlushBuffer(pFile);
        if (close(pFile->iHandle) != 0) {
            pFile->dwLastError = static_cast<uint32_t>(errno);
            ok = false;
        }
    }
    pFile->iHandle = -1;
    pFile->iOpen = 0;
    pFile->dwIndex = 0;
    pFile->dwFill = 0;
    pFile->iModified = 0;
    return ok ? 1 : 0;
}

const char* QFILE_GetFileNameWithoutPath(const char* path) {
    if (path == nullptr) return nullptr;
    const char* name = path;
    for (const char* p = path; *p != 0; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

// ------------------------------------------------------------------------------------------
// Reading and writing

int32_t QFILE_Read(T_QFile* pFile, void* destination, int32_t count) {
    if (!QFILE_IsOpen(pFile) || destination == nullptr || count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t done = 0;
    while (done < count) {
        if (pFile->dwIndex >= pFile->dwFill && !LoadNextBlock(pFile)) break;
        const int32_t n =
            std::min(static_cast<int32_t>(pFile->dwFill - pFile->dwIndex), count - done);
        std::memcpy(out + done, pFile->bBuffer + pFile->dwIndex, static_cast<size_t>(n));
        pFile->dwIndex += static_cast<uint32_t>(n);
        done += n;
    }
    return done;
}

int32_t QFILE_ReadLine(T_QFile* pFile, char* destination, int32_t size) {
    if (size <= 0 || destination == nullptr) return HasMoreText(pFile) ? 0 : -1;
    destination[0] = 0;
    if (!QFILE_IsOpen(pFile)) return -1;
    T_QFile* f = pFile;
    LineOut out{destination, size - 1, 0};
    for (;;) {
        if (f->iPendingCount > 0 && !DrainPending(f, out)) break;  // line full
        if (f->dwIndex >= f->dwFill && !LoadNextBlock(f)) {
            if (f->iDecoderState > 0) {  // the file ends inside a sequence
                RejectFirstDecoderByte(f);
                continue;
            }
            destination[out.count] = 0;
            return out.count > 0 ? out.count : -1;
        }
        if (SkipByteOrderMark(f)) continue;  // the mark may have been the whole buffer
        if (f->iDecoderState > 0) {
            StepDecoder(f);
            continue;
        }
        CopyPlainRun(f, out);
        if (f->dwIndex >= f->dwFill) continue;
        const uint8_t c = f->bBuffer[f->dwIndex];
        const uint8_t cls = kByteClass[c];
        if (cls == kPlain) break;  // the run stopped because the line is full
        f->dwIndex++;
        const uint8_t previous = f->bLastByte;
        f->bLastByte = c;
        if (cls == kLineEnd) {
            if (c == kLF && previous == kCR) continue;  // second half of a CR LF
            destination[out.count] = 0;
            ConsumePairedLineEnd(f, c);
            return out.count;
        }
        if (TEXT_Utf8SequenceLength(c) >= 2) {
            f->bDecoderBytes[0] = c;
            f->iDecoderState = 1;
        } else {
            QueueStrayByte(f, c);
        }
    }
    destination[out.count] = 0;
    return out.count;
}

int32_t QFILE_Write(T_QFile* pFile, const void* data, int32_t count) {
    if (!QFILE_IsOpen(pFile)) return 0;
    if (data == nullptr || count <= 0) return 1;
    const auto* in = static_cast<const uint8_t*>(data);
    bool ok = true;
    while (count > 0) {
        if (pFile->dwIndex >= static_cast<uint32_t>(QFILE_BUFFER_SIZE)) {
            pFile->dwFill = std::max(pFile->dwFill, pFile->dwIndex);
            ok = MoveBufferTo(pFile, pFile->i64BufferStart + pFile->dwIndex) && ok;
        }
        const int32_t n = std::min(QFILE_BUFFER_SIZE - static_cast<int32_t>(pFile->dwIndex), count);
        std::memcpy(pFile->bBuffer + pFile->dwIndex, in, static_cast<size_t>(n));
        pFile->dwIndex += static_cast<uint32_t>(n);
        // Marked at once: a full buffer is written out before the next byte is stored.
        pFile->iModified = 1;
        in += n;
        count -= n;
    }
    pFile->dwFill = std::max(pFile->dwFill, pFile->dwIndex);
    return ok ? 1 : 0;
}

int32_t QFILE_WriteString(T_QFile* pFile, const char* text) {
    if (!QFILE_IsOpen(pFile)) return 0;
    if (text == nullptr) return 1;
    size_t left = std::strlen(text);
    int32_t ok = 1;
    while (left > 0) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(left, 1u << 30));
        ok = QFILE_Write(pFile, text, n) && ok;
        text += n;
        left -= static_cast<size_t>(n);
    }
    return ok;
}

int64_t QFILE_Seek(T_QFile* pFile, int64_t offset, int32_t origin) {
    if (!QFILE_IsOpen(pFile)) return -1;
    const int64_t current = pFile->i64BufferStart + pFile->dwIndex;
    int64_t target;
    if (origin == 2) {
        if (pFile->iModified) MoveBufferTo(pFile, current);  // the size must include them
        struct stat st;
        if (fstat(pFile->iHandle, &st) != 0) return -1;
        target = static_cast<int64_t>(st.st_size) + offset;
        if (target < 0) return -1;
        MoveBufferTo(pFile, target);
        ResetDecoder(pFile);
        return target;
    }
    if (origin == 1 && offset == 0) return current;
    if (origin == 0) {
        target = offset;
    } else if (origin == 1) {
        target = current + offset;
    } else {
        return -1;
    }
    if (target < 0) return -1;  // the position stays where it was
    if (target != current) ResetDecoder(pFile);
    if (target >= pFile->i64BufferStart && target < pFile->i64BufferStart + pFile->dwFill) {
        pFile->dwIndex = static_cast<uint32_t>(target - pFile->i64BufferStart);
        return target;
    }
    MoveBufferTo(pFile, target);
    return target;
}

int32_t QFILE_TakePlainLine(T_QFile* pFile, int32_t maxLength, int32_t slack, const char** line) {
    if (pFile == nullptr || !pFile->iOpen || line == nullptr || maxLength < 0 || slack < 0) return -1;
    T_QFile* f = pFile;
    // Pieces of characters, a block still to be read and a possible byte-order mark are
    // QFILE_ReadLine's.
    if (f->iPendingCount > 0 || f->iDecoderState > 0 || f->dwIndex >= f->dwFill) return -1;
    if (f->dwIndex == 0 && f->i64BufferStart == 0) return -1;
    const uint8_t* p = f->bBuffer + f->dwIndex;
    const size_t available = f->dwFill - f->dwIndex;
    const size_t n = PlainRunLength(p, std::min(available, static_cast<size_t>(maxLength) + 1));
    // The run must end at a line end inside the buffer, within the line's room.
    if (n >= available || n > static_cast<size_t>(maxLength)) return -1;
    const uint8_t c = p[n];
    if (kByteClass[c] != kLineEnd) return -1;
    if (f->dwIndex + n + 1 + static_cast<size_t>(slack) > static_cast<size_t>(QFILE_BUFFER_SIZE)) return -1;
    // The second half of a CR LF whose CR ended the block before: QFILE_ReadLine skips it.
    if (n == 0 && c == kLF && f->bLastByte == kCR) return -1;
    f->dwIndex += static_cast<uint32_t>(n + 1);
    f->bLastByte = c;
    ConsumePairedLineEnd(f, c);
    *line = reinterpret_cast<const char*>(p);
    return static_cast<int32_t>(n);
}
