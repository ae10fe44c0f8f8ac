// The FFT filters' response files (".frs"): written and read back, read by Python's standard
// library, hand-made files, and a write that cannot complete.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/fft_filter_response.h"
#include "support/small_tmpfs.h"
#include "dsp/run_python.h"
#include "support/test_support.h"

namespace fft_filter_response_file_test {

namespace {

using test_support::ReadFile;

// The record holds three curves of 131,073 floats, about 1.5 MB, so it lives on the heap. Clearing
// every byte lets a test set just the fields it needs and rely on 0 in the others.
std::unique_ptr<T_FftFilterResponse> NewRecord()
{
    auto r = std::make_unique<T_FftFilterResponse>();
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

// Binary mode keeps the line ends exactly as the caller wrote them, which matters because the
// tests mix LF and CR LF. A failed open ends this helper but not the calling test, since a fatal
// assertion just returns from the function it is in.
void WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// `points` must not exceed FFTFILT_MAX_RESPONSE_POINTS, the length of the curves. FftSize is left
// at 0, so a reader that reports a size must have worked it out itself.
void FillSample(T_FftFilterResponse& r, int points)
{
    r.FilterType = 3;
    // The bit 0x100, which the read-back test uses for an I/Q response, is clear here, so the
    // sample counts as a real response.
    r.Options = 0x8207;
    r.NumPoints = points;
    r.CenterFreq = 1234.5678901;
    r.Bandwidth = 2500.25;
    r.SlopeWidth = 125.0;
    r.FreqShift = -300.125;
    r.InvertFrom = 10.5;
    r.InvertTo = 2000.000001;
    for (int i = 0; i < points; ++i) {
        r.ResponseRe[i] = 1.0f / static_cast<float>(i + 1);
        r.ResponseIm[i] = -0.000123456f * static_cast<float>(i % 17);
        // Neighbouring points differ by one unit in the sixth digit (0.500000, 0.500001, ...), the
        // finest step that the file's number format can still tell apart.
        r.LimiterThrsh[i] = 0.5f + static_cast<float>(i) * 1e-6f;
    }
}

TEST(FftFilterResponseFile, WrittenAndReadBack)
{
    test_support::TempDir dir;
    const std::string path = dir.file("back.frs");
    auto written = NewRecord();
    FillSample(*written, 4097);
    ASSERT_EQ(FFTFILT_WriteResponseFile(path.c_str(), written.get()), 1);

    auto read = NewRecord();
    ASSERT_EQ(FFTFILT_ReadResponseFile(path.c_str(), read.get()), 1);
    EXPECT_EQ(read->FilterType, 3);
    EXPECT_EQ(read->Options, 0x8207u);
    EXPECT_EQ(read->NumPoints, 4097);
    EXPECT_EQ(read->FftSize, 8192);  // derived again: 2 * 4097 - 2 points of a real response
    // The file keeps six decimals of the header values, so 1234.5678901 comes back as 1234.567890.
    EXPECT_NEAR(read->CenterFreq, 1234.567890, 1e-6);
    EXPECT_NEAR(read->Bandwidth, 2500.25, 1e-6);
    EXPECT_NEAR(read->SlopeWidth, 125.0, 1e-6);
    EXPECT_NEAR(read->FreqShift, -300.125, 1e-6);
    EXPECT_NEAR(read->InvertFrom, 10.5, 1e-6);
    EXPECT_NEAR(read->InvertTo, 2000.000001, 1e-6);
    // Six significant digits: within half a unit of the sixth.
    for (int i = 0; i < 4097; ++i) {
        // The relative error of six digits is largest for a leading 1: half a unit of 1.00000 is
        // 0.000005, hence the factor 5e-6.
        ASSERT_NEAR(read->ResponseRe[i], written->ResponseRe[i], 5e-6 * std::fabs(written->ResponseRe[i])) << i;
        // The imaginary part is 0 wherever i % 17 is 0; the tiny addend keeps the tolerance above
        // zero there.
        ASSERT_NEAR(read->ResponseIm[i], written->ResponseIm[i], 5e-6 * std::fabs(written->ResponseIm[i]) + 1e-30) << i;
        ASSERT_NEAR(read->LimiterThrsh[i], written->LimiterThrsh[i], 5e-6 * written->LimiterThrsh[i]) << i;
    }
    // An I/Q response derives the FFT size from its point count alone.
    written->Options = 0x100;
    written->NumPoints = 1000;
    ASSERT_EQ(FFTFILT_WriteResponseFile(path.c_str(), written.get()), 1);
    ASSERT_EQ(FFTFILT_ReadResponseFile(path.c_str(), read.get()), 1);
    // The record still held 8192 from the first read, so 1024 shows that the size is derived anew.
    // It is the next power of two above 1000; the formula for a real response would have given
    // 1998.
    EXPECT_EQ(read->FftSize, 1024);
}

// Compares the whole file byte by byte, so a changed key, order, number format or line end fails
// here. Fields not set below are 0 from NewRecord and appear as 0.000000, or as the middle 0 of a
// curve line.
TEST(FftFilterResponseFile, LinesAreCrLfInTheDesignedOrder)
{
    test_support::TempDir dir;
    const std::string path = dir.file("order.frs");
    auto r = NewRecord();
    r->FilterType = 1;
    r->NumPoints = 2;
    r->CenterFreq = 1000.0;
    r->ResponseRe[0] = 1.0f;
    r->ResponseRe[1] = 0.5f;
    r->LimiterThrsh[0] = r->LimiterThrsh[1] = 1.0f;
    ASSERT_EQ(FFTFILT_WriteResponseFile(path.c_str(), r.get()), 1);
    // The second header line quotes the path given to the writer, so the expected text has to be
    // built from this run's temporary path.
    const std::string expected = std::string("; Parameters for an FFT filter - saved by Telvoro\r\n") +
                                 "; Original filename: \"" + path + "\"\r\n"
                                 "filter_type=1\r\noptions=0\r\nresp_length=2\r\n"
                                 "fc_hz=1000.000000\r\nbw_hz=0.000000\r\nsw_hz=0.000000\r\n"
                                 "fshift_hz=0.000000\r\ninv_from_hz=0.000000\r\ninv_to_hz=0.000000\r\n"
                                 "array=\r\n1,0,1\r\n0.5,0,1\r\nend\r\n";
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(FftFilterResponseFile, HandMadeFilesTable)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t points;
        // The values expected at index 1. The line for index 0 is there to put the tested line
        // second.
        float re1, im1, limiter1;
    };
    // None of these files has an "end" line, some use bare LF, and the first writes "array"
    // without an equals sign; the reader must still return 1 for each.
    const Case cases[] = {
        // One number: the imaginary part 0, the limiter as it was (7).
        {"lone value", "resp_length=3\narray\n1\n0.5\n0\n", 3, 0.5f, 0.0f, 7.0f},
        {"two values", "resp_length=3\narray=\n1,2\n0.25,-1\n0\n", 3, 0.25f, -1.0f, 7.0f},
        {"three values", "resp_length=2\narray=\n1,2,3\n0.125,4,9\n", 2, 0.125f, 4.0f, 9.0f},
        // Empty lines count as points.
        {"empty line", "resp_length=3\r\narray=\r\n0.75\r\n\r\n0.5\r\n", 3, 7.0f, 7.0f, 7.0f},
        // A length beyond the curves is cut to them.
        {"too long", "resp_length=200000\narray=\n0\n0.5\n", FFTFILT_MAX_RESPONSE_POINTS, 0.5f, 0.0f, 7.0f},
        // Keys are recognised by their leading lowercase letters only.
        {"capital key", "Resp_length=9\nresp_length=2\narray=\n0\n3\n", 2, 3.0f, 0.0f, 7.0f},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("hand.frs");
        WriteText(path, c.text);
        auto r = NewRecord();
        // With 7 everywhere beforehand, a value that the reader does not touch can be told from
        // one it sets to 0. A line "0.5" must give 0.5, 0 and 7.
        for (int i = 0; i < FFTFILT_MAX_RESPONSE_POINTS; ++i) r->ResponseRe[i] = r->ResponseIm[i] = r->LimiterThrsh[i] = 7.0f;
        ASSERT_EQ(FFTFILT_ReadResponseFile(path.c_str(), r.get()), 1);
        EXPECT_EQ(r->NumPoints, c.points);
        // Exact comparison works because the numbers in the table, such as 0.125, have exact
        // binary forms.
        EXPECT_EQ(r->ResponseRe[1], c.re1);
        EXPECT_EQ(r->ResponseIm[1], c.im1);
        EXPECT_EQ(r->LimiterThrsh[1], c.limiter1);
    }
}

TEST(FftFilterResponseFile, WithoutArrayOnlyTheNamedHeaderFieldsChange)
{
    test_support::TempDir dir;
    const std::string path = dir.file("head.frs");
    // The empty lines at the end must not count as points, because no array line came before them.
    WriteText(path, "; comment\nfc_hz=440.5\noptions=3\n\n\n");
    auto r = NewRecord();
    r->Bandwidth = 99.0;
    // 17 points and an FFT size of 32 belong together (2 * 17 - 2). Both must survive although the
    // file changes Options.
    r->NumPoints = 17;
    r->FftSize = 32;
    r->ResponseRe[0] = 0.25f;
    ASSERT_EQ(FFTFILT_ReadResponseFile(path.c_str(), r.get()), 1);
    EXPECT_EQ(r->CenterFreq, 440.5);
    EXPECT_EQ(r->Options, 3u);
    EXPECT_EQ(r->Bandwidth, 99.0);
    EXPECT_EQ(r->NumPoints, 17);
    EXPECT_EQ(r->FftSize, 32);
    EXPECT_EQ(r->ResponseRe[0], 0.25f);
    // A missing file and an empty path are reported by the return value 0.
    EXPECT_EQ(FFTFILT_ReadResponseFile(dir.file("missing.frs").c_str(), r.get()), 0);
    EXPECT_EQ(FFTFILT_ReadResponseFile("", r.get()), 0);
}

TEST(FftFilterResponseFile, AWriteThatCannotCompleteKeepsTheOldFile)
{
    // The disk is small enough to run full during the big write, yet has ample room for the
    // 40-point file of a few kilobytes at most.
    test_support::SmallTmpfs disk("64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string path = disk.file("keep.frs");
    auto small = NewRecord();
    FillSample(*small, 40);
    ASSERT_EQ(FFTFILT_WriteResponseFile(path.c_str(), small.get()), 1);
    const std::string before = ReadFile(path);
    // Three curves of 131,073 points take megabytes: far more than the disk holds.
    auto big = NewRecord();
    FillSample(*big, FFTFILT_MAX_RESPONSE_POINTS);
    EXPECT_EQ(FFTFILT_WriteResponseFile(path.c_str(), big.get()), 0);
    // A writer that truncated the old file before knowing that the new one fits would fail here,
    // even if it returned 0.
    EXPECT_EQ(ReadFile(path), before);
    // A folder that does not exist cannot take the file either.
    EXPECT_EQ(FFTFILT_WriteResponseFile(disk.file("no/such/folder.frs").c_str(), small.get()), 0);
}

// A failed assert ends Python with a nonzero exit code, which the test sees as rc. The script's
// '\r\n' stays as typed in a raw literal and is interpreted by Python. The text must not contain a
// closing parenthesis directly followed by a double quote, as that would end the literal.
constexpr const char* kPythonReader = R"(import csv, sys
data = open(sys.argv[1], 'rb').read()
text = data.decode('ascii')
lines = text.split('\r\n')
assert lines[-1] == '', 'last line not ended by CR LF'
assert '\n' not in text.replace('\r\n', ''), 'a bare LF'
keys = {}
rows = None
for i, line in enumerate(lines[:-1]):
    if line.startswith(';'):
        continue
    if rows is not None:
        if line == 'end':
            break
        rows.append(line)
        continue
    k, _, v = line.partition('=')
    if k == 'array':
        rows = []
        continue
    keys[k] = v
values = [[float(x) for x in r] for r in csv.reader(rows)]
assert all(len(r) == 3 for r in values)
with open(sys.argv[2], 'w') as out:
    out.write('%s %s %s %d %r %r %r\n' % (keys['filter_type'], keys['options'], keys['resp_length'],
              len(values), values[0][0], values[-1][1], float(keys['fc_hz'])))
)";

TEST(FftFilterResponseFile, PythonsStandardLibraryReadsOurFile)
{
    test_support::TempDir dir;
    const std::string path = dir.file("full.frs");
    auto r = NewRecord();
    FillSample(*r, FFTFILT_MAX_RESPONSE_POINTS);
    ASSERT_EQ(FFTFILT_WriteResponseFile(path.c_str(), r.get()), 1);
    WriteText(dir.file("reader.py"), kPythonReader);
    const int rc = dsp_test::RunPython({dir.file("reader.py"), path, dir.file("out.txt")});
    // -2 is treated as a missing interpreter and skips the test; any other nonzero code is a
    // failure.
    if (rc == -2) GTEST_SKIP() << "no python3";
    ASSERT_EQ(rc, 0);
    int type = 0, options = 0, length = 0, rows = 0;
    double first = 0.0, lastIm = 0.0, fc = 0.0;
    // The options are passed on as the text found in the file, so reading them with %d also
    // requires that they are written in decimal: 0x8207 as 33287.
    ASSERT_EQ(std::sscanf(ReadFile(dir.file("out.txt")).c_str(), "%d %d %d %d %lf %lf %lf", &type, &options,
                          &length, &rows, &first, &lastIm, &fc),
              7);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(options, 0x8207);
    EXPECT_EQ(length, FFTFILT_MAX_RESPONSE_POINTS);
    EXPECT_EQ(rows, FFTFILT_MAX_RESPONSE_POINTS);
    EXPECT_EQ(first, 1.0);
    // The last index is 131072, and 131072 % 17 is 2, so the value is -0.000246912. Six digits
    // leave an error of at most 5e-10, below the tolerance.
    EXPECT_NEAR(lastIm, r->ResponseIm[FFTFILT_MAX_RESPONSE_POINTS - 1], 1e-9);
    EXPECT_NEAR(fc, 1234.567890, 1e-9);
}

}  // namespace

}  // namespace fft_filter_response_file_test
