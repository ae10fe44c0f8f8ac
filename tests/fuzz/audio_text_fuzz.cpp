// Fuzz target of the text formats beside recordings: arbitrary bytes as ".aux" rows and as an
// audio text file. Rows are taken or refused as a whole; the text file reader never delivers
// more lines than asked and keeps its count.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_file_io.h"
#include "media/audio_text_file.h"
#include "media/aux_file.h"

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        char name[] = "/tmp/telvoro_text_fuzz_XXXXXX.txt";
        const int fd = mkstemps(name, 4);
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

void ParseRows(const std::string& text) {
    T_AuxDataRow row;
    ChunkInfo_Init(&row.ChunkInfo);
    size_t start = 0;
    int32_t counter = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const T_AuxDataRow before = row;
        if (AUX_ParseRow(line.c_str(), counter + 1, 48000.0, &row)) {
            ++counter;
            if (!row.Valid || row.ChunkInfo.GpsSequence != counter) abort();
            if (row.Text.size() > 254) abort();
            if (row.ChunkInfo.TotalSampleCounter < 0) abort();
        } else if (row.SampleNr != before.SampleNr || row.Text != before.Text) {
            abort();
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    ParseRows(text);

    WriteFile(data, size);
    static auto reader = std::make_unique<C_AudioTextIO>();
    if (reader->InOpen(TempPath().c_str())) {
        float first[16];
        float second[16];
        int64_t lines = 0;
        for (int i = 0; i < 10000; ++i) {
            const int n = reader->ReadSamples(0, 16, first, second);
            if (n < 0 || n > 16) abort();
            if (n == 0) break;
            lines += n;
        }
        if (reader->GetParameterByID(4) != lines) abort();
        reader->CloseFile();
    } else if (reader->GetLastErrorText().empty()) {
        abort();
    }
    return 0;
}
