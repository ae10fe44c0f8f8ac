// An independent reader of the buffer file (a Python script that knows only the file layout)
// must find the header, the index sample and the records with the values that were written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "display/spectrum_buffer.h"
#include "display/spectrum_test_support.h"
#include "support/test_support.h"

extern char** environ;

namespace spectrum_buffer_reader_test {

namespace {

using display_test::MakeRecord;

std::string G(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// What the reader prints for a record stored at `offset`.
std::string ExpectedRecord(const T_SPECTRUM* s, uint32_t offset) {
    std::string out = Format(
        "record offset=%u index=%llu type=%d comps=%d bins=%d block=%d time=%.6f lat=%s lon=%s "
        "masl=%s kmh=%s width=%s f0=%s vfo=%s fft=%d unit=%d factor=%s scale_offset=%s "
        "averages=%d window=%d channel=%d input=%s/%s/%s/%s\n",
        offset, static_cast<unsigned long long>(s->i64Index), s->iDataType, s->iCompsPerBin,
        s->iNrOfBins, s->iBlockSize, s->dblUnixTime, G(s->dblLatDeg).c_str(),
        G(s->dblLonDeg).c_str(), G(s->dblMASL).c_str(), G(s->dblVel_kmh).c_str(),
        G(s->dblBinWidth_Hz).c_str(), G(s->dblFreqOffset_Hz).c_str(), G(s->dblVfoFreq_Hz).c_str(),
        s->iFftSize, s->iScaleUnit, G(s->dblScaleFactor).c_str(), G(s->dblScaleOffset).c_str(),
        s->iAvrgCount, s->iWindowFunc, s->iChannel, G(s->fltInputMin1).c_str(),
        G(s->fltInputMax1).c_str(), G(s->fltInputMin2).c_str(), G(s->fltInputMax2).c_str());
    const float* f = SpectrumFloats(s);
    std::vector<std::string> parts;
    const char* name = "";
    switch (s->iDataType) {
        case 1:
            name = "values";
            for (int i = 0; i < s->iNrOfBins; ++i) parts.push_back(G(f[i]));
            break;
        case 2:
            name = "complex";
            for (int i = 0; i < 2 * s->iNrOfBins; ++i) parts.push_back(G(f[i]));
            break;
        case 3:
        case 5:
            name = "triples";
            for (int i = 0; i < 3 * s->iNrOfBins; ++i) parts.push_back(G(f[i]));
            break;
        case 4:
            name = "rdf";
            for (int i = 0; i < s->iNrOfBins; ++i) {
                const T_RdfBin& b = SpectrumRdfBins(s)[i];
                parts.push_back(G(b.fltLevel) + "/" + std::to_string(b.i16Azimuth) + "/" +
                                std::to_string(b.i16Elevation));
            }
            break;
        case 6: {
            const T_SpectrumTextMessage* t =
                reinterpret_cast<const T_SpectrumTextMessage*>(SpectrumFloats(s));
            return out + Format(
                             "text capacity=%d freq=%s section=%d font_size=%d colour=%d "
                             "rotation=%d time=%.6f text=%s\n",
                             t->iTextCapacity, G(t->dblFrequency).c_str(), t->iSection,
                             t->iFontSize, t->iTextColor, t->iRotation, t->dblUnixTime, t->szText);
        }
        default:
            return out;
    }
    out += std::string(name) + " ";
    for (size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? " " : "") + parts[i];
    return out + "\n";
}

std::string ExpectedHeader(uint32_t lastSize, uint32_t maxSize, uint64_t next, uint32_t write) {
    return Format(
        "header text=Telvoro Buffer File ** Version 1.1 ** DO NOT EDIT **\\r\\n "
        "header_size=1696 last_record_size=%u max_file_size=%u next_index=%llu "
        "write_position=%u\n",
        lastSize, maxSize, static_cast<unsigned long long>(next), write);
}

// Runs the reader on the file; false (and the test skipped) when python3 is missing.
bool RunReader(const std::string& file, const std::string& output, std::string* text) {
    const std::string script =
        std::string(TELVORO_SOURCE_DIR) + "/tests/display/read_spectrum_buffer_file.py";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                               const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    *text = test_support::ReadFile(output);
    return true;
}

TEST(SpectrumBufferReader, FindsEveryTypeAsWritten) {
    test_support::TempDir dir;
    const std::string path = dir.file("SpectrumBuffer.bin");
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(0, path.c_str(), SPECTRUM_TYPE_REAL, 64, 10 * 1048576, true));
    std::string records;
    std::string samples;
    uint32_t offset = 1696;
    const int32_t shapes[][2] = {{1, 5}, {2, 3}, {3, 2}, {4, 4}, {5, 2}, {6, 1}, {1, 0}, {1, 1}};
    uint64_t index = 0;
    for (const auto& shape : shapes) {
        T_SPECTRUM* s = MakeRecord(shape[0], shape[1], 40 + index, static_cast<int32_t>(index % 4));
        buffer.AppendSpectrum(s);
        records += ExpectedRecord(s, offset);
        samples +=
            Format("sample index=%llu offset=%u\n", static_cast<unsigned long long>(index), offset);
        offset += static_cast<uint32_t>(s->iBlockSize);
        ++index;
        DeleteSpectrum(&s);
    }
    buffer.ReopenFile();  // writes the header
    std::string text;
    if (!RunReader(path, dir.file("out.txt"), &text)) GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(text, ExpectedHeader(180, 10 * 1048576, 8, offset) + samples + records);
}

TEST(SpectrumBufferReader, FindsTheCircleOfAWrappedFile) {
    test_support::TempDir dir;
    const std::string path = dir.file("SpectrumBuffer.bin");
    const uint32_t maxSize = 65536, size = 1200;  // 53 records of 256 bins fit
    std::vector<T_SPECTRUM*> written;
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(buffer.Init(0, path.c_str(), SPECTRUM_TYPE_REAL, 256, maxSize, true));
        for (uint64_t i = 0; i < 80; ++i) {
            T_SPECTRUM* s = MakeRecord(1, 256, 1000 + i);
            buffer.AppendSpectrum(s);
            written.push_back(s);
        }
    }
    std::string expected = ExpectedHeader(size, maxSize, 80, 1696 + 27 * size);
    // The sample holds every index written, also those whose place was taken since.
    for (uint64_t i = 0; i < 80; ++i) {
        expected += Format("sample index=%llu offset=%u\n", static_cast<unsigned long long>(i),
                           static_cast<uint32_t>(1696 + (i % 53) * size));
    }
    for (uint32_t slot = 0; slot < 53; ++slot) {
        const uint32_t i = slot < 27 ? slot + 53 : slot;
        expected += ExpectedRecord(written[i], 1696 + slot * size);
    }
    for (T_SPECTRUM*& s : written) DeleteSpectrum(&s);
    std::string text;
    if (!RunReader(path, dir.file("out.txt"), &text)) GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(text, expected);
}

}  // namespace

}  // namespace spectrum_buffer_reader_test
