// The FFT export line: golden texts of titles and values, the bin range, the overflow mark, and
// Python's csv module reading a title line and a value line.
#include "media/server/fft_filter_export_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/color_df_settings.h"
#include "dsp/run_python.h"
#include "support/test_support.h"
#include "util/memory.h"
#include "util/units.h"

namespace fft_filter_export_line_test {

namespace {

// Compares the text lines that FFTFILT_SpectrumToText builds from spectra with golden strings.
// SpectrumOwner allocates a spectrum, gives raw access to the bins behind its header and frees it
// once, which is why it cannot be copied. The tests fill the bins, set header fields such as bin
// width and unit, and pass the spectrum to Line, which calls the export, checks the reported
// length, frees the text and returns a copy. The last test hands a title line and a value line to
// Python's csv reader to show that they parse into matching fields.
struct SpectrumOwner {
    SpectrumOwner(int32_t type, int32_t comps, int32_t bins) : s(NewSpectrum(type, comps, bins)) {}
    ~SpectrumOwner() { DeleteSpectrum(&s); }
    SpectrumOwner(const SpectrumOwner&) = delete;
    SpectrumOwner& operator=(const SpectrumOwner&) = delete;
    uint8_t* Bins() { return reinterpret_cast<uint8_t*>(s) + SPECTRUM_HEADER_SIZE; }
    // The step of 4 bytes suits spectra with one float per bin. For complex or direction bins the
    // tests copy into Bins() themselves.
    void Set(int i, float v) { std::memcpy(Bins() + 4 * i, &v, 4); }
    T_SPECTRUM* s;
};

// A magnitude spectrum of n bins, 10 Hz apart from 100 Hz on, values 1.25 * (i + 1) dB.
SpectrumOwner* Magnitudes(int n)
{
    // The caller owns the returned object; the tests put it into a unique_ptr at once.
    auto* o = new SpectrumOwner(SPECTRUM_TYPE_REAL, 1, n);
    o->s->dblBinWidth_Hz = 10.0;
    o->s->dblFreqOffset_Hz = 100.0;
    o->s->iScaleUnit = UNIT_DB;
    o->s->dblUnixTime = 1700000000.5;  // 2023-11-14 22:13:20.5
    // These values are exact in binary, so one decimal rounds ties to the even digit: 1.25 prints
    // as 1.2, 3.75 as 3.8 and 6.25 as 6.2.
    for (int i = 0; i < n; ++i) o->Set(i, 1.25f * static_cast<float>(i + 1));
    return o;
}

// Wraps one export call and checks its contract on the way. A result of 0 has to come with a null
// text and length 0 and gives an empty string; otherwise the result, the reported length and the
// terminated text have to agree. The plain result goes to returned if the caller passes a pointer.
std::string Line(int flags, const T_SPECTRUM* a, const T_SPECTRUM* b, int noLeading, char separator, int maxBins,
                 double startHz, const char* timeFormat, int* returned = nullptr)
{
    char* text = nullptr;
    // Starting at -1 shows that the export itself writes the 0 in the empty case.
    int length = -1;
    const int n = FFTFILT_SpectrumToText(flags, a, b, noLeading, separator, maxBins, startHz, timeFormat, &text, &length);
    if (returned != nullptr) *returned = n;
    if (n == 0) {
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0);
        return "";
    }
    EXPECT_EQ(length, n);
    std::string s(text);
    EXPECT_EQ(static_cast<int>(s.size()), n);
    // The export hands its buffer over to the caller, so it is released here after the copy, with
    // the matching free function.
    UTL_free(text);
    return s;
}

TEST(FftExportLine, GoldenLinesTable)
{
    std::unique_ptr<SpectrumOwner> a(Magnitudes(5));
    std::unique_ptr<SpectrumOwner> b(Magnitudes(5));
    for (int i = 0; i < 5; ++i) b->Set(i, -2.5f * static_cast<float>(i));
    // When two is set, the second spectrum's value follows the first one's in each bin. noLeading
    // drops the bin width and first frequency but not the time column.
    struct Case {
        const char* name;
        int flags;
        bool two;
        int noLeading;
        char separator;
        int maxBins;
        double startHz;
        const char* timeFormat;
        std::string expected;
    };
    // In the integer case a start of 112 Hz selects the bin at 110 Hz. Width and frequency are
    // written in thousandths, 10 as 10000 and 110 as 110000, and dB in tenths with the fraction
    // dropped, so 3.75 becomes 37. A start below the first bin moves up to it, and a range past
    // the end stops at the last of the five bins.
    const Case cases[] = {
        {"three magnitudes", 0, false, 0, ',', 3, 100.0, "", "10.0000,100.0000,  1.2,  2.5,  3.8\r\n"},
        {"titles", FFTFILT_TEXT_TITLES, false, 0, ',', 3, 100.0, "", "BW_Hz,F1_Hz,dB0,dB1,dB2\r\n"},
        {"integer titles of two dB spectra", FFTFILT_TEXT_TITLES | FFTFILT_TEXT_INTEGERS, true, 1, ';', 2, 0.0, "",
         "ampl0a;ampl0b;ampl1a;ampl1b\r\n"},
        {"integer values", FFTFILT_TEXT_INTEGERS, true, 0, '\t', 2, 112.0, "",
         "10000\t110000\t25\t-25\t37\t-50\r\n"},
        {"start below the first bin, range beyond the last", 0, false, 1, ' ', 50, -1000.0, "",
         "  1.2   2.5   3.8   5.0   6.2\r\n"},
        {"time column", 0, false, 1, ',', 1, 140.0, "YYYY-MM-DD hh:mm:ss", "2023-11-14 22:13:20,  6.2\r\n"},
        {"time title", FFTFILT_TEXT_TITLES, false, 1, ',', 1, 140.0, "hh:mm", "hh:mm,dB0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Line(c.flags, a->s, c.two ? b->s : nullptr, c.noLeading, c.separator, c.maxBins, c.startHz,
                       c.timeFormat),
                  c.expected);
    }
}

TEST(FftExportLine, ComplexAndDirectionSpectra)
{
    SpectrumOwner c(SPECTRUM_TYPE_COMPLEX, 2, 2);
    c.s->dblBinWidth_Hz = 1.0;
    c.s->iScaleUnit = UNIT_LINEAR;
    // Real and imaginary parts alternate, so bin 0 is 0.5 and -0.25. On the linear scale the
    // integer form multiplies by a million, which gives 500000 and -250000.
    const float values[4] = {0.5f, -0.25f, 1.5f, 2.0f};
    std::memcpy(c.Bins(), values, sizeof values);
    EXPECT_EQ(Line(0, c.s, nullptr, 1, ',', 2, 0.0, ""), "5.0000E-01,-2.5000E-01,1.5000E+00,2.0000E+00\r\n");
    EXPECT_EQ(Line(FFTFILT_TEXT_TITLES, c.s, nullptr, 1, ',', 2, 0.0, ""), "Re0,Im0,Re1,Im1\r\n");
    EXPECT_EQ(Line(FFTFILT_TEXT_INTEGERS, c.s, nullptr, 1, ',', 1, 0.0, ""), "500000,-250000\r\n");

    SpectrumOwner d(SPECTRUM_TYPE_RDF, 4, 1);
    d.s->dblBinWidth_Hz = 1.0;
    d.s->iScaleUnit = UNIT_DB;
    const float level = -40.5f;
    // A direction bin takes 8 bytes: a float level, then two 16-bit angles in tenths of a degree.
    // 1234 therefore prints as 123.4, while the integer form passes the angles through and scales
    // the level from -40.5 to -405.
    const int16_t azimuth = 1234, elevation = -56;
    std::memcpy(d.Bins(), &level, 4);
    std::memcpy(d.Bins() + 4, &azimuth, 2);
    std::memcpy(d.Bins() + 6, &elevation, 2);
    EXPECT_EQ(Line(0, d.s, nullptr, 1, ',', 1, 0.0, ""), "-4.0500E+01,123.4, -5.6\r\n");
    EXPECT_EQ(Line(FFTFILT_TEXT_TITLES, d.s, nullptr, 1, ',', 1, 0.0, ""), "dB0,azim0,elev0\r\n");
    EXPECT_EQ(Line(FFTFILT_TEXT_INTEGERS, d.s, nullptr, 1, ',', 1, 0.0, ""), "-405,1234,-56\r\n");
    // With two loops only there is no elevation.
    const int32_t saved = ColorDFConfig.AntennaSetup;
    // The antenna setup is a global that decides whether the elevation column exists, so it is put
    // back afterwards for later tests.
    ColorDFConfig.AntennaSetup = CDF_ANTENNA_TWO_LOOPS;
    EXPECT_EQ(Line(FFTFILT_TEXT_TITLES, d.s, nullptr, 1, ',', 1, 0.0, ""), "dB0,azim0\r\n");
    ColorDFConfig.AntennaSetup = saved;
}

TEST(FftExportLine, NothingForBadSpectraOrAnEmptyRange)
{
    std::unique_ptr<SpectrumOwner> a(Magnitudes(4));
    int n = -1;
    EXPECT_EQ(Line(0, nullptr, nullptr, 0, ',', 4, 0.0, "", &n), "");
    EXPECT_EQ(n, 0);
    // One field is spoiled at a time and repaired before the next case, so each empty result has a
    // single cause.
    a->s->dblBinWidth_Hz = 0.0;
    EXPECT_EQ(Line(0, a->s, nullptr, 0, ',', 4, 0.0, "", &n), "");
    a->s->dblBinWidth_Hz = 10.0;
    a->s->iCompsPerBin = 3;
    EXPECT_EQ(Line(0, a->s, nullptr, 0, ',', 4, 0.0, "", &n), "");
    a->s->iCompsPerBin = 1;
    EXPECT_EQ(Line(0, a->s, nullptr, 0, ',', 0, 0.0, "", &n), "");
    // Bins are 10 Hz apart from 100 Hz on, so 5000 Hz would be bin 490 of a spectrum that has 4.
    EXPECT_EQ(Line(0, a->s, nullptr, 0, ',', 4, 5000.0, "", &n), "");  // beyond the last bin
}

TEST(FftExportLine, ALineThatOutgrowsItsBufferEndsWithAMark)
{
    std::unique_ptr<SpectrumOwner> a(Magnitudes(200));
    a->s->iScaleUnit = UNIT_LINEAR;
    // Linear values are scaled by a million, so 123456 becomes 123456000000. With its separator
    // that is 13 characters, or 2600 for 200 bins, well above the limit of 2056 checked at the
    // end.
    for (int i = 0; i < 200; ++i) a->Set(i, 123456.0f);  // 12 digits per value as integers
    int n = 0;
    const std::string line = Line(FFTFILT_TEXT_INTEGERS, a->s, nullptr, 1, ',', 200, 0.0, "", &n);
    ASSERT_GE(line.size(), 20u);
    // The mark with its line end is 18 characters long. The 13 before it have to be one whole
    // value and its comma, which shows that no number is cut in the middle.
    EXPECT_EQ(line.substr(line.size() - 18), "[LINE TOO LONG!]\r\n");
    // The last complete field and its separator stand before the mark.
    EXPECT_EQ(line.substr(line.size() - 31, 13), "123456000000,");
    EXPECT_LE(n, 9 * 200 + 256);
}

TEST(FftExportLine, PythonsCsvReadsTitlesAndValues)
{
    std::unique_ptr<SpectrumOwner> a(Magnitudes(40));
    std::unique_ptr<SpectrumOwner> b(Magnitudes(40));
    test_support::TempDir dir;
    const std::string csvPath = dir.file("export.csv");
    // Both lines use the same arguments apart from the title flag, so their fields must match one
    // to one: time, width and first frequency, then 40 bins of two spectra, 83 in total. The last
    // value is 1.25 * 40 = 50.
    const std::string text = Line(FFTFILT_TEXT_TITLES, a->s, b->s, 0, ',', 40, 0.0, "YYYY-MM-DD hh:mm:ss") +
                             Line(0, a->s, b->s, 0, ',', 40, 0.0, "YYYY-MM-DD hh:mm:ss");
    test_support::WriteFile(csvPath, text);
    test_support::WriteFile(dir.file("check.py"), R"(import csv, sys
with open(sys.argv[1], newline='') as f:
    rows = list(csv.reader(f))
assert len(rows) == 2, rows
titles, values = rows
assert len(titles) == len(values) == 3 + 80, (len(titles), len(values))
assert titles[:5] == ['YYYY-MM-DD hh:mm:ss', 'BW_Hz', 'F1_Hz', 'dB0a', 'dB0b'], titles[:5]
assert values[0] == '2023-11-14 22:13:20', values[0]
assert float(values[1]) == 10.0 and float(values[2]) == 100.0
assert abs(float(values[-1]) - 50.0) < 0.05, values[-1]
)");
    const int rc = dsp_test::RunPython({dir.file("check.py"), csvPath});
    // The code -2 means that Python could not be found, which skips the test. A failed assert in
    // the script gives another non-zero code and fails it.
    if (rc == -2) GTEST_SKIP() << "no python3";
    EXPECT_EQ(rc, 0);
}

}  // namespace

}  // namespace fft_filter_export_line_test
