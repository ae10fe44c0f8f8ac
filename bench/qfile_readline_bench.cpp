// Speed of the line reader: QFILE_ReadLine over a 200 MB text file of mostly ASCII lines of
// 40..120 bytes (log-like, a few with accented letters or a euro sign), in bytes per second.
// The reference is a plain read() loop that counts LF bytes with memchr, as `wc -l` does; the
// line reader should reach at least a quarter of the speed of `wc -l`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "util/qfile.h"

namespace {

constexpr int64_t kFileSize = 200LL * 1000 * 1000;

// One line of 40..120 bytes without its line end.
std::string MakeLine(uint32_t& seed) {
    static const char* const kWords[] = {
        "freq", "14074.000", "kHz",     "snr", "-12", "dB", "CQ",    "DX",    "de", "DL1ABC",
        "JO31", "FT8",       "decoded", "73",  "tnx", "rx", "level", "0.125", "ok", "QSO"};
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const size_t length = 40 + next() % 81;
    std::string line = "2024-05-01 12:";
    line += std::to_string(10 + next() % 50);
    while (line.size() < length) {
        line += ' ';
        const uint32_t r = next();
        if (r % 97 == 0) {
            line += "caf\xc3\xa9";
        } else if (r % 89 == 0) {
            line += "\xe2\x82\xac";
        } else {
            line += kWords[r % (sizeof(kWords) / sizeof(kWords[0]))];
        }
    }
    line.resize(length);
    // A cut may leave half a UTF-8 character; keep the text well-formed.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0x80)) line.pop_back();
    return line;
}

// The text file, written once per run into a temporary folder that is removed at exit.
class BenchFile {
  public:
    BenchFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvoro_bench_XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        path_ = (dir_ / "lines.txt").string();
        std::ofstream out(path_, std::ios::binary);
        std::string chunk;
        uint32_t seed = 12345;
        int64_t written = 0;
        while (written < kFileSize) {
            chunk.clear();
            while (chunk.size() < (1u << 20)) {
                chunk += MakeLine(seed);
                chunk += '\n';
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            written += static_cast<int64_t>(chunk.size());
        }
        size_ = written;
    }
    ~BenchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& path() const { return path_; }
    int64_t size() const { return size_; }

  private:
    std::filesystem::path dir_;
    std::string path_;
    int64_t size_ = 0;
};

const BenchFile& TheFile() {
    static BenchFile file;
    return file;
}

void BM_QFileReadLine(benchmark::State& state) {
    const BenchFile& bench = TheFile();
    auto file = std::make_unique<T_QFile>();
    char line[1024];
    int64_t lines = 0;
    for (auto _ : state) {
        if (!QFILE_Open(file.get(), bench.path().c_str(), QFILE_O_RDONLY)) {
            state.SkipWithError("cannot open the test file");
            return;
        }
        lines = 0;
        while (QFILE_ReadLine(file.get(), line, sizeof line) >= 0) ++lines;
        QFILE_Close(file.get());
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * bench.size());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_QFileReadLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// What `wc -l` does: read() in large blocks and count LF bytes with memchr.
void BM_CountLinesWithMemchr(benchmark::State& state) {
    const BenchFile& bench = TheFile();
    std::unique_ptr<char[]> buffer(new char[1 << 17]);
    int64_t lines = 0;
    for (auto _ : state) {
        const int fd = open(bench.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open the test file");
            return;
        }
        lines = 0;
        ssize_t n;
        while ((n = read(fd, buffer.get(), 1 << 17)) > 0) {
            const char* p = buffer.get();
            const char* end = p + n;
            while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
                ++lines;
                ++p;
            }
        }
        close(fd);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * bench.size());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CountLinesWithMemchr)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
