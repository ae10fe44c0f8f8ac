// Fuzz target of the line reader: arbitrary bytes as a file, read line by line with several
// destination sizes. Every size must deliver the same text, terminated, never longer than
// size - 1, and (from five bytes on) in pieces that are whole UTF-8 characters.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/qfile.h"

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        char name[] = "/tmp/telvoro_readline_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        static std::string kept = name;
        atexit([] { unlink(kept.c_str()); });
        return std::string(name);
    }();
    return path;
}

void WriteFile(const std::string& bytes) {
    const int fd = open(TempPath().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

// Well-formed UTF-8, checked without the decoder under test.
bool IsWellFormedUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c, n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, n = 4;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

T_QFile g_file;  // static storage: the object is large

// All text delivered with this destination size, pieces and lines joined, after skipping
// `skip` bytes with a binary read.
std::string ReadAll(int32_t size, size_t maxCalls, int32_t skip) {
    if (!QFILE_Open(&g_file, TempPath().c_str(), QFILE_O_RDONLY)) abort();
    if (skip > 0) {
        static char scratch[2 * QFILE_BUFFER_SIZE];
        if (QFILE_Read(&g_file, scratch, skip) != skip) abort();
    }
    std::vector<char> dest(static_cast<size_t>(size));  // exact size: overruns are caught
    std::string all;
    for (size_t calls = 0; calls < maxCalls; ++calls) {
        const int32_t r = QFILE_ReadLine(&g_file, dest.data(), size);
        if (r < 0) break;
        if (r > size - 1) abort();
        if (dest[static_cast<size_t>(r)] != 0 ||
            std::strlen(dest.data()) > static_cast<size_t>(r)) {
            abort();
        }
        const std::string piece(dest.data(), static_cast<size_t>(r));
        if (size >= 5 && !IsWellFormedUtf8(piece)) abort();
        all += piece;
    }
    QFILE_Close(&g_file);
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte may move the rest close to the end of the first block: a filler that
    // the reads skip with QFILE_Read, so the text meets the block boundary at 65,536.
    std::string bytes;
    int32_t skip = 0;
    if (data[0] & 0x80) {
        skip = QFILE_BUFFER_SIZE - 12 + (data[0] & 0x0F);
        bytes.assign(static_cast<size_t>(skip), 'a');
    }
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    WriteFile(bytes);

    const size_t manyCalls = 4 * (size - 1) + 16;
    const std::string reference = ReadAll(4096, manyCalls, skip);
    if (!IsWellFormedUtf8(reference)) abort();
    for (int32_t destSize : {5, 6, 7, 64}) {
        if (ReadAll(destSize, manyCalls, skip) != reference) abort();
    }
    // Tiny destinations may split a character but still lose nothing.
    for (int32_t destSize : {2, 3, 4}) {
        if (ReadAll(destSize, manyCalls, skip) != reference) abort();
    }
    ReadAll(1, 64, skip);  // only line ends fit: must stay terminated and inside
    return 0;
}
