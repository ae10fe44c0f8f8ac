// Reference spectrum files: what the saver writes, what the loader makes of hand-written and
// foreign files, files that ask for more than a record can hold, and a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/reference_file.h"
#include "support/german_locale.h"
#include "support/small_tmpfs.h"
#include "support/test_support.h"

namespace reference_file_test {

namespace {

using test_support::ReadFile;
using test_support::SplitLines;
using test_support::TempDir;
using test_support::WriteFile;

// Saves spectra as text files and loads such files back, checking the header, the data lines and
// the shape of the record that results. Most tests write a file, by the saver or by hand, load it
// into a record owned by a SpectrumHolder and look at the record's fields and floats. The loader
// gets the address of the holder's pointer and can put another record there; the holder deletes
// whichever one it points to at the end. Failed loads are checked to leave the old record in
// place. The last test reads lines through the buffered reader directly.
struct SpectrumHolder {
    T_SPECTRUM* s;
    explicit SpectrumHolder(T_SPECTRUM* spectrum) : s(spectrum) {}
    ~SpectrumHolder() { DeleteSpectrum(&s); }
};

// Ends the last line with CR LF too, as the saver does.
std::string Crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

TEST(ReferenceFile, SavesAComplexSpectrumAsTwoNumbersPerLine)
{
    TempDir dir;
    SpectrumHolder h(NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, 3));
    float* d = SpectrumFloats(h.s);
    // Two components for each of three bins: the values run from -1.0 to 1.5 in steps of 0.5, and
    // bin b holds floats 2b and 2b + 1.
    for (int i = 0; i < 6; ++i) d[i] = 0.5f * static_cast<float>(i) - 1.0f;
    h.s->dblBinWidth_Hz = 2.5;
    h.s->dblFreqOffset_Hz = 100.0;
    ASSERT_TRUE(SaveSpectrumToRefFile(dir.file("c.ref").c_str(), h.s));
    const std::string text = ReadFile(dir.file("c.ref"));
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end in CR LF";
    std::vector<std::string> lines = SplitLines(text);
    for (std::string& line : lines) line.pop_back();  // the CR
    // Two comment lines, eleven header lines with array= as the last, one line for each bin, and
    // the closing end. The indices below rest on this layout.
    ASSERT_EQ(lines.size(), 2u + 11u + 3u + 1u);
    EXPECT_EQ(lines[0], "; Saved by Telvoro");
    EXPECT_EQ(lines[1], "; Original filename: \"" + dir.file("c.ref") + "\"");
    EXPECT_EQ(lines[3], "type=complex_array");
    EXPECT_EQ(lines[4], "bin_width_hz=2.500000");
    EXPECT_EQ(lines[5], "offset_hz=100.000000");
    EXPECT_EQ(lines[6], "nr_of_bins=3");
    EXPECT_EQ(lines[7], "comps_per_bin=2");
    EXPECT_EQ(lines[12], "array=");
    EXPECT_EQ(lines[13], "-1.000000000,-0.500000000");
    EXPECT_EQ(lines[15], "1.000000000,1.500000000");
    EXPECT_EQ(lines[16], "end");
}

// The three numbers are what the record must have after loading, which can differ from what the
// lines ask for: 12 components become 8.
struct LoadCase {
    const char* name;
    std::vector<std::string> lines;
    int32_t type, comps, bins;
};

// Without a type line the component count decides: two make a complex spectrum, and a file that
// names none gets a real one with a single component. The files stop after array=, so a load
// succeeds without any data lines.
TEST(ReferenceFile, ShapesTheRecordFromTheHeader)
{
    const std::vector<LoadCase> cases = {
        {"old keys, no type", {"iNrOfBins=100", "iCompsPerBin=2", "array="}, SPECTRUM_TYPE_COMPLEX, 2, 100},
        {"comps 12", {"type=float_array", "nr_of_bins=4", "comps_per_bin=12", "array="}, SPECTRUM_TYPE_REAL, 8, 4},
        {"no type, one comp", {"nr_of_bins=5", "array="}, SPECTRUM_TYPE_REAL, 1, 5},
        {"reassigned forces 1", {"type=reassigned_spectrum", "nr_of_bins=2", "comps_per_bin=3", "array="},
         SPECTRUM_TYPE_REASSIGNED, 1, 2},
        {"upper-case lines ignored", {"Nr_of_bins=9", "nr_of_bins=6", "Type=complex_array", "array="},
         SPECTRUM_TYPE_REAL, 1, 6},
    };
    TempDir dir;
    for (const LoadCase& c : cases) {
        WriteFile(dir.file("x.ref"), Crlf(c.lines));
        // A fresh record for each case, so that no shape is carried over from the case before.
        SpectrumHolder h(NewDefaultSpectrum());
        ASSERT_TRUE(LoadSpectrumFromRefFile(dir.file("x.ref").c_str(), &h.s)) << c.name;
        ASSERT_TRUE(IsValidSpectrum(h.s)) << c.name;
        EXPECT_EQ(h.s->iDataType, c.type) << c.name;
        EXPECT_EQ(h.s->iCompsPerBin, c.comps) << c.name;
        EXPECT_EQ(h.s->iNrOfBins, c.bins) << c.name;
    }
}

TEST(ReferenceFile, TenEmptyLinesEndTheHeaderSearchAndLeaveTheRecord)
{
    TempDir dir;
    std::vector<std::string> lines(10, "");
    lines.insert(lines.end(), {"nr_of_bins=7", "array=", "1", "end"});
    WriteFile(dir.file("e.ref"), Crlf(lines));
    SpectrumHolder h(NewSpectrum(SPECTRUM_TYPE_REAL, 1, 3));
    T_SPECTRUM* before = h.s;
    // Giving up the search still counts as success. The file asks for 7 bins and the record has 3,
    // which shows that the header was not used.
    ASSERT_TRUE(LoadSpectrumFromRefFile(dir.file("e.ref").c_str(), &h.s));
    EXPECT_EQ(h.s, before);
    EXPECT_EQ(h.s->iNrOfBins, 3);

    // Nine are not enough to stop it.
    lines.erase(lines.begin());
    WriteFile(dir.file("e.ref"), Crlf(lines));
    ASSERT_TRUE(LoadSpectrumFromRefFile(dir.file("e.ref").c_str(), &h.s));
    EXPECT_EQ(h.s->iNrOfBins, 7);
}

TEST(ReferenceFile, AnEmptyDataLineKeepsItsBinAndMovesOn)
{
    TempDir dir;
    WriteFile(dir.file("d.ref"), Crlf({"type=float_array", "nr_of_bins=3", "array=", "1.5", "", "3.5", "end"}));
    SpectrumHolder h(NewSpectrum(SPECTRUM_TYPE_REAL, 1, 3));
    // A marker for the bin whose line is empty. The record already has the shape the file asks
    // for, and the load must leave this value alone while 3.5 still goes to bin 2.
    SpectrumFloats(h.s)[1] = 42.0f;
    ASSERT_TRUE(LoadSpectrumFromRefFile(dir.file("d.ref").c_str(), &h.s));
    EXPECT_FLOAT_EQ(SpectrumFloats(h.s)[0], 1.5f);
    EXPECT_FLOAT_EQ(SpectrumFloats(h.s)[1], 42.0f);
    EXPECT_FLOAT_EQ(SpectrumFloats(h.s)[2], 3.5f);
}

TEST(ReferenceFile, LinesEndedByLfAloneAreReadToo)
{
    TempDir dir;
    WriteFile(dir.file("lf.ref"), "type=complex_array\nnr_of_bins=2\narray=\n1,2\n3,4\nend\n");
    SpectrumHolder h(NewDefaultSpectrum());
    ASSERT_TRUE(LoadSpectrumFromRefFile(dir.file("lf.ref").c_str(), &h.s));
    ASSERT_EQ(h.s->iNrOfBins, 2);
    // Float 3 is the second component of bin 1. The file gives no component count, so the two per
    // bin come from its type.
    EXPECT_FLOAT_EQ(SpectrumFloats(h.s)[3], 4.0f);
}

TEST(ReferenceFile, ReassignedAndComplexSpectraComeBackAsSaved)
{
    TempDir dir;
    for (int32_t type : {SPECTRUM_TYPE_REASSIGNED, SPECTRUM_TYPE_COMPLEX, SPECTRUM_TYPE_TRIPLES}) {
        // The component count is passed as 0 and read back from the record below, so the test need
        // not know it for each type.
        SpectrumHolder out(NewSpectrum(type, 0, 5));
        out.s->dblUnixTime = 1765800000.25;
        out.s->dblBinWidth_Hz = 0.3662109375;
        out.s->dblFreqOffset_Hz = -12.5;
        out.s->iScaleUnit = 8;
        out.s->iAvrgCount = 17;
        // A reassigned record has three floats per bin although its iCompsPerBin is 1, so the
        // product would cover only 5 of the 15.
        const int32_t floats = type == SPECTRUM_TYPE_REASSIGNED ? 15 : 5 * out.s->iCompsPerBin;
        for (int32_t i = 0; i < floats; ++i) SpectrumFloats(out.s)[i] = 1.0f / 3.0f * static_cast<float>(i - 4);
        ASSERT_TRUE(SaveSpectrumToRefFile(dir.file("r.ref").c_str(), out.s));
        if (type == SPECTRUM_TYPE_REASSIGNED) {
            const std::vector<std::string> lines = SplitLines(ReadFile(dir.file("r.ref")));
            EXPECT_EQ(lines[7], "comps_per_bin=3\r");
            // The first bin holds -4/3, -1 and -2/3. Nine significant digits are enough to bring
            // back the same float, and this type drops trailing zeros where the complex one keeps
            // nine decimals.
            EXPECT_EQ(lines[13], "-1.33333337,-1,-0.666666687\r");
        }
        SpectrumHolder in(NewDefaultSpectrum());
        ASSERT_TRUE(LoadSpectrumFromRefFile(dir.file("r.ref").c_str(), &in.s)) << type;
        EXPECT_EQ(in.s->iDataType, type);
        EXPECT_EQ(in.s->iCompsPerBin, out.s->iCompsPerBin);
        EXPECT_EQ(in.s->iNrOfBins, 5);
        EXPECT_DOUBLE_EQ(in.s->dblUnixTime, 1765800000.25);
        EXPECT_DOUBLE_EQ(in.s->dblBinWidth_Hz, 0.366211);  // six decimals in the file
        EXPECT_EQ(in.s->iAvrgCount, 17);
        // From 1 upwards neighbouring floats lie more than 1e-7 apart, so for those values the
        // bound accepts only the identical float.
        for (int32_t i = 0; i < floats; ++i) EXPECT_NEAR(SpectrumFloats(in.s)[i], SpectrumFloats(out.s)[i], 1e-7) << i;
    }
}

TEST(ReferenceFile, MoreBinsThanARecordCanHoldFailAndLeaveTheRecord)
{
    TempDir dir;
    for (const char* bins : {"nr_of_bins=10000000", "nr_of_bins=-5"}) {
        std::vector<std::string> lines = {"type=float_array", bins, "array="};
        // Gives the loader real data to read, so a refused bin count must also keep these lines
        // out of the record.
        for (int i = 0; i < 50; ++i) lines.push_back("1.0");
        WriteFile(dir.file("big.ref"), Crlf(lines));
        // Differs from the file in type, components and bins, so a header applied halfway would
        // show.
        SpectrumHolder h(NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, 4));
        T_SPECTRUM* before = h.s;
        EXPECT_FALSE(LoadSpectrumFromRefFile(dir.file("big.ref").c_str(), &h.s)) << bins;
        EXPECT_EQ(h.s, before);
        EXPECT_EQ(h.s->iDataType, SPECTRUM_TYPE_COMPLEX);
        EXPECT_EQ(h.s->iNrOfBins, 4);
        EXPECT_TRUE(IsValidSpectrum(h.s));
    }
}

TEST(ReferenceFile, TypeWithMoreComponentsThanTheFileGivesKeepsTheRecordsShape)
{
    // A triple spectrum needs three components; a file that says two must not shape the
    // record smaller than its block.
    TempDir dir;
    WriteFile(dir.file("t.ref"), Crlf({"type=triple_array", "nr_of_bins=2", "comps_per_bin=2", "array=",
                                        "1,2,3", "4,5,6", "end"}));
    SpectrumHolder h(NewDefaultSpectrum());
    ASSERT_TRUE(LoadSpectrumFromRefFile(dir.file("t.ref").c_str(), &h.s));
    // The type wins over the header's 2. With three floats per bin, float 5 is the last number of
    // the second line, which would be lost or misplaced with two.
    EXPECT_EQ(h.s->iCompsPerBin, 3);
    EXPECT_TRUE(IsValidSpectrum(h.s));
    EXPECT_FLOAT_EQ(SpectrumFloats(h.s)[5], 6.0f);
}

TEST(ReferenceFile, MissingFileAndNullRecordFail)
{
    TempDir dir;
    SpectrumHolder h(NewDefaultSpectrum());
    EXPECT_FALSE(LoadSpectrumFromRefFile(dir.file("none.ref").c_str(), &h.s));
    T_SPECTRUM* none = nullptr;
    // The file exists, so the failure below can come only from the null record.
    WriteFile(dir.file("a.ref"), "array=\r\n");
    EXPECT_FALSE(LoadSpectrumFromRefFile(dir.file("a.ref").c_str(), &none));
    // The saver does not create missing folders.
    EXPECT_FALSE(SaveSpectrumToRefFile(dir.file("no/such/folder.ref").c_str(), h.s));
}

TEST(ReferenceFile, AFullDiskFailsTheSave)
{
    test_support::SmallTmpfs fs("64k");
    if (!fs.mounted()) GTEST_SKIP() << fs.why();
    // Even a bin of zeros takes 25 bytes, two numbers with nine decimals, a comma and CR LF, so
    // 20000 bins need about 500,000 bytes on a disk of 65,536.
    SpectrumHolder h(NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, 20000));
    EXPECT_FALSE(SaveSpectrumToRefFile(fs.file("big.ref").c_str(), h.s));
    SpectrumHolder small(NewSpectrum(SPECTRUM_TYPE_REAL, 1, 2));
    ASSERT_TRUE(fs.FillUp());
    // A file of a few lines must report the full disk as well, not only one that outgrows it while
    // being written.
    EXPECT_FALSE(SaveSpectrumToRefFile(fs.file("small.ref").c_str(), small.s));
}

// A comma also separates the components on a data line, so a decimal comma in the file would make
// its numbers ambiguous.
TEST(ReferenceFile, DecimalCommaLocaleChangesNeitherFileNorReading)
{
    TempDir dir;
    SpectrumHolder h(NewSpectrum(SPECTRUM_TYPE_REAL, 1, 1));
    SpectrumFloats(h.s)[0] = 2.5f;
    h.s->dblBinWidth_Hz = 0.5;
    TELVORO_USE_GERMAN_NUMERIC_LOCALE();
    const bool saved = SaveSpectrumToRefFile(dir.file("g.ref").c_str(), h.s);
    SpectrumHolder in(NewDefaultSpectrum());
    const bool loaded = LoadSpectrumFromRefFile(dir.file("g.ref").c_str(), &in.s);
    // Restored before any check, because a failing ASSERT leaves the test at once and later tests
    // would run with the decimal comma. That is why the two results are kept in variables first.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(saved && loaded);
    EXPECT_NE(ReadFile(dir.file("g.ref")).find("bin_width_hz=0.500000\r\n"), std::string::npos);
    EXPECT_FLOAT_EQ(SpectrumFloats(in.s)[0], 2.5f);
}

TEST(ReferenceFile, PythonReadsOursAndWritesOneWeRead)
{
    TempDir dir;
    SpectrumHolder h(NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, 4));
    for (int i = 0; i < 8; ++i) SpectrumFloats(h.s)[i] = static_cast<float>(i) * 0.25f;
    ASSERT_TRUE(SaveSpectrumToRefFile(dir.file("ours.ref").c_str(), h.s));
    const std::string script = dir.file("conv.py");
    // Opening with newline='' stops Python from translating line ends, so the script sees and
    // writes the real CR LF. It doubles the first component and negates the second, turning
    // 0.5,0.75 into 1,-0.75, so the values loaded later can only come from its own file.
    WriteFile(script,
              "import sys\n"
              "lines = open(sys.argv[1], newline='').read().split('\\r\\n')\n"
              "i = lines.index('array=')\n"
              "rows = [[float(x) for x in l.split(',')] for l in lines[i+1:i+5]]\n"
              "assert lines[i+5] == 'end', lines[i+5]\n"
              "with open(sys.argv[2], 'w', newline='') as f:\n"
              "    f.write('; by python\\r\\ntype=complex_array\\r\\nnr_of_bins=4\\r\\narray=\\r\\n')\n"
              "    for r in rows: f.write('%g,%g\\r\\n' % (r[0] * 2, -r[1]))\n"
              "    f.write('end\\r\\n')\n");
    const std::string command = "python3 " + script + " " + dir.file("ours.ref") + " " + dir.file("theirs.ref");
    // A failed assert in the script, like a missing python3, gives a nonzero status and ends the
    // test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    SpectrumHolder in(NewDefaultSpectrum());
    ASSERT_TRUE(LoadSpectrumFromRefFile(dir.file("theirs.ref").c_str(), &in.s));
    ASSERT_EQ(in.s->iNrOfBins, 4);
    for (int b = 0; b < 4; ++b) {
        EXPECT_FLOAT_EQ(SpectrumFloats(in.s)[2 * b], SpectrumFloats(h.s)[2 * b] * 2);
        EXPECT_FLOAT_EQ(SpectrumFloats(in.s)[2 * b + 1], -SpectrumFloats(h.s)[2 * b + 1]);
    }
}

TEST(BufferedFile, ReadsAcrossItsBufferAndSplitsOverlongLines)
{
    TempDir dir;
    const std::string longLine(700, 'x');
    WriteFile(dir.file("b.txt"), longLine + "\r\nshort\r");
    TBufferedFile reader;
    TBufferedFile_Init(&reader);
    // Room for 300 characters and the terminating zero.
    char line[301];
    EXPECT_EQ(TBufferedFile_ReadLine(&reader, 300, line), -1) << "no file";
    reader.iHandle = open(dir.file("b.txt").c_str(), O_RDONLY);
    ASSERT_GE(reader.iHandle, 0);
    // The 700 characters come out as 300, 300 and 100, and the CR LF after them yields no extra
    // empty line.
    EXPECT_EQ(TBufferedFile_ReadLine(&reader, 300, line), 300);
    EXPECT_EQ(TBufferedFile_ReadLine(&reader, 300, line), 300);
    EXPECT_EQ(TBufferedFile_ReadLine(&reader, 300, line), 100);
    // A lone CR at the end of the file closes the line and is not counted in its length.
    EXPECT_EQ(TBufferedFile_ReadLine(&reader, 300, line), 5);
    EXPECT_STREQ(line, "short");
    EXPECT_EQ(TBufferedFile_ReadLine(&reader, 300, line), 0);
    EXPECT_TRUE(reader.fEndOfFile);
    char rest[4];
    EXPECT_EQ(TBufferedFile_Read(&reader, 4, rest), 0);
    // The test opened the handle itself and so closes it itself.
    close(reader.iHandle);
    // With no file the writer reports 0, unlike the line reader, which reports -1.
    EXPECT_EQ(WriteStringToFile(-1, "text"), 0);
}

}  // namespace

}  // namespace reference_file_test
