// Fuzz target of the spectrum buffer file: arbitrary bytes as "SpectrumBuffer.bin", opened
// with the maximum size its header states (so that the header is taken and its records are
// walked), every index the header promises read back, then records appended and the file
// reopened. Reads that succeed must deliver valid records carrying the index asked for, and
// no walk may hang on damaged records.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/spectrum_buffer.h"

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        char name[] = "/tmp/telvoro_specbuf_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        static std::string kept = name;
        atexit([] { unlink(kept.c_str()); });
        return std::string(name);
    }();
    return path;
}

void WriteFile(const uint8_t* data, size_t size) {
    const int fd = open(TempPath().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void CheckReads(CSpectrumBuffer& buffer, T_SPECTRUM** scratch) {
    const uint64_t next = buffer.GetLastAppendedIndex() + 1;
    const uint64_t first = next > 64 ? next - 64 : 0;
    for (uint64_t i = first; i < next; ++i) {
        if (buffer.GetSpectrumByIndex(i, scratch)) {
            if (!IsValidSpectrum(*scratch) || (*scratch)->i64Index != i) abort();
        }
    }
    buffer.FindIndexByTime(1.7e9);
    uint64_t walk = 0;
    for (int n = 0; n < 8 && buffer.GetNextSpectrum(&walk) != nullptr; ++n) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CSpectrumBuffer buffer;
    WriteFile(data, size);
    uint32_t maxFileSize = 1 << 20;
    if (size >= 76) std::memcpy(&maxFileSize, data + 72, sizeof maxFileSize);
    maxFileSize = std::min<uint32_t>(maxFileSize, 16u << 20);

    buffer.Init(0, TempPath().c_str(), SPECTRUM_TYPE_REAL, 64, maxFileSize, false);
    T_SPECTRUM* scratch = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    CheckReads(buffer, &scratch);

    T_SPECTRUM* record = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 64);
    for (int n = 0; n < 3; ++n) buffer.AppendSpectrum(record);
    buffer.ReopenFile();
    CheckReads(buffer, &scratch);
    buffer.Clear();
    buffer.AppendSpectrum(record);
    CheckReads(buffer, &scratch);

    DeleteSpectrum(&record);
    DeleteSpectrum(&scratch);
    return 0;
}
