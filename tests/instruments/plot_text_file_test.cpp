// Plot rows as text: exports read back by Python's csv module and by the import, separators
// and decimal marks taken from the file name, value selections, ranges, appends, and the
// import's header rules on real files in a temporary folder.
#include "instruments/plot_text_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instruments/graph_renderer.h"
#include "instruments/run_python.h"
#include "support/test_support.h"

namespace plot_text_file_test {

namespace {

constexpr double kT0 = 1700000000.0;  // 2023-11-14 22:13:20 UTC

// Gives each test its own temporary folder, a diagram with three named channels and a ring in
// memory. The importer recognizes columns by these names, so the header texts in the tests have to
// match them.
struct TextFixture {
    explicit TextFixture(int32_t rows = 100)
    {
        PLOT_InitDiagram(&diagram, nullptr, 8);
        diagram.iChannelCount = 3;
        const char* names[] = {"Noise", "Peak", "Freq"};
        for (int c = 0; c < 3; ++c) std::strcpy(diagram.szChannelNames[c], names[c]);
        PLOT_InitBuffer(&ring);
        // The channel count is set before the rows are allocated.
        ring.Header.dwChannels = 3;
        PLOT_AllocRamBuffer(&ring, rows);
    }
    ~TextFixture() { PLOT_FreeRamBuffer(&ring); }
    // Row i: time kT0 + 60 i; channel c min/max/avg = (10 c + i, 10 c + i + 0.5, 10 c + i + 0.25).
    void Append(int from, int count)
    {
        for (int i = from; i < from + count; ++i) {
            T_PlotSample s{};
            s.dblTime = kT0 + 60.0 * i;
            for (int c = 0; c < 3; ++c) s.Channels[c] = {1, 0, 10.0 * c + i, 10.0 * c + i + 0.5, 10.0 * c + i + 0.25};
            PLOT_AppendSample(&ring, &s);
        }
    }
    // A separator of 0 leaves the choice to the file name. Tests that need other flags, row ranges
    // or marks change the returned options before the export or import.
    T_PlotTextFileOptions Options(const std::string& file, char separator = 0)
    {
        T_PlotTextFileOptions o;
        PLOT_InitTextFileOptions(&o, &diagram, file.c_str(), separator, 0, "");
        return o;
    }
    test_support::TempDir dir;
    T_PlotDiagram diagram;
    T_PlotBuffer ring;
};

// Splits a file strictly at CR LF. A file that ends in CR LF gives no extra empty line, and a lone
// LF stays inside its line, so wrong line ends make the comparisons fail.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string text = test_support::ReadFile(path);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            // The marker makes an unfinished last line differ from every expected text: "a\r\nb"
            // gives "a" and "b<no CR LF>".
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(PlotTextExport, SeparatorDecimalMarkAndTimeFormatFollowTheName)
{
    // With a space between columns the time format joins date and time by "_", so the time stays a
    // single column. The last case shows that a separator passed in wins over the .csv ending, and
    // that ";" brings the decimal comma with it.
    struct Case {
        const char* file;
        char separator;
        const char* header;
        const char* firstRow;
    } cases[] = {
        {"a.csv", 0, "YYYY-MM-DD hh:mm:ss,Noise,Peak,Freq", "2023-11-14 22:13:20,0.25,10.25,20.25"},
        {"a.txt", 0, "YYYY-MM-DD_hh:mm:ss Noise Peak Freq", "2023-11-14_22:13:20 0.25 10.25 20.25"},
        {"a.dat", 0, "YYYY-MM-DD_hh:mm:ss Noise Peak Freq", "2023-11-14_22:13:20 0.25 10.25 20.25"},
        {"a.tab", '\t', "YYYY-MM-DD hh:mm:ss\tNoise\tPeak\tFreq", "2023-11-14 22:13:20\t0.25\t10.25\t20.25"},
        {"a.csv", ';', "YYYY-MM-DD hh:mm:ss;Noise;Peak;Freq", "2023-11-14 22:13:20;0,25;10,25;20,25"},
    };
    for (const auto& c : cases) {
        TextFixture f;
        f.Append(0, 2);
        auto o = f.Options(f.dir.file(c.file), c.separator);
        ASSERT_TRUE(ExportTextFile(&o, &f.ring)) << c.file;
        const auto lines = Lines(f.dir.file(c.file));
        ASSERT_EQ(lines.size(), 3u) << c.file;
        EXPECT_EQ(lines[0], c.header);
        EXPECT_EQ(lines[1], c.firstRow);
    }
}

TEST(PlotTextExport, ValueFlagsSelectMinimumMaximumAverage)
{
    TextFixture f;
    f.Append(0, 1);
    auto o = f.Options(f.dir.file("v.txt"));
    // 7 selects all three values of a channel, written as one group joined by "," while the space
    // still separates the channels. The round trip test uses 4 for the average alone.
    o.iValueFlags = 7;
    ASSERT_TRUE(ExportTextFile(&o, &f.ring));
    EXPECT_EQ(Lines(f.dir.file("v.txt"))[1], "2023-11-14_22:13:20 0.0,0.5,0.25 10.0,10.5,10.25 20.0,20.5,20.25");
}

TEST(PlotTextExport, WholeRingOldestFirstAppendWritesNoSecondHeader)
{
    TextFixture f;
    f.Append(0, 5);
    const std::string path = f.dir.file("w.csv");
    auto o = f.Options(path);
    ASSERT_TRUE(ExportTextFile(&o, &f.ring));
    auto lines = Lines(path);
    // The header and five rows. Rows are a minute apart, so row 4 is stamped 22:17:20, four
    // minutes after row 0.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].substr(0, 19), "2023-11-14 22:13:20");
    EXPECT_EQ(lines[5].substr(0, 19), "2023-11-14 22:17:20");
    o.iAppend = 1;
    // First and last row are inclusive, so equal indices export exactly one row. Row 2 lies two
    // minutes after the start, at 22:15:20, and the file grows from six lines to seven.
    o.iFirstRow = o.iLastRow = 2;
    ASSERT_TRUE(ExportTextFile(&o, &f.ring));
    lines = Lines(path);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6].substr(0, 19), "2023-11-14 22:15:20");
}

// A full ring is exported from its oldest row: no row is lost.
TEST(PlotTextExport, WholeFullRingKeepsItsOldestRow)
{
    TextFixture f(100);
    f.Append(0, 130);  // rows 30..129 remain
    const std::string path = f.dir.file("full.csv");
    auto o = f.Options(path);
    ASSERT_TRUE(ExportTextFile(&o, &f.ring));
    const auto lines = Lines(path);
    // The header plus 100 rows. The oldest surviving row is number 30, 30 minutes after 22:13:20,
    // and the newest is number 129, 2 h 9 min after it and so past midnight.
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[1], "2023-11-14 22:43:20,30.25,40.25,50.25");
    EXPECT_EQ(lines[100], "2023-11-15 00:22:20,129.25,139.25,149.25");
}

TEST(PlotTextExport, EmptyRingWritesTheHeaderAndClosedBufferFails)
{
    TextFixture f;
    auto o = f.Options(f.dir.file("e.csv"));
    ASSERT_TRUE(ExportTextFile(&o, &f.ring));
    EXPECT_EQ(Lines(f.dir.file("e.csv")).size(), 1u);
    // Initialized but never given rows, which counts as closed. That is an error, unlike the open
    // ring without samples above, which still produces its header.
    T_PlotBuffer closed;
    PLOT_InitBuffer(&closed);
    EXPECT_FALSE(ExportTextFile(&o, &closed));
    // The folder does not exist, so the file cannot be created, and the failure has to leave a
    // message in the shared error text.
    auto bad = f.Options(f.dir.file("no/such/dir.csv"));
    EXPECT_FALSE(ExportTextFile(&bad, &f.ring));
    EXPECT_STRNE(PLOT_TextFileErrorText, "");
}

TEST(PlotTextExport, PythonCsvReadsTitlesTimesAndValues)
{
    struct Case { const char* file; char separator; const char* delimiter; } cases[] = {
        {"p.csv", 0, ","}, {"p.tsv", '\t', "TAB"}, {"p.ssv", ';', ";"}};
    for (const auto& c : cases) {
        TextFixture f;
        f.Append(0, 3);
        const std::string path = f.dir.file(c.file);
        auto o = f.Options(path, c.separator);
        // Set explicitly because ";" would otherwise select a decimal comma, and the values
        // expected below have decimal points.
        o.cDecimalChar = '.';
        ASSERT_TRUE(ExportTextFile(&o, &f.ring));
        std::string text;
        // The script gets the delimiter as an argument, with the word TAB standing for the tab
        // character. If it cannot be run, the skip leaves the whole test, including the remaining
        // cases.
        if (!RunInstrumentsPython("read_plot_csv.py", {path, c.delimiter}, f.dir.file("out.txt"), &text))
            GTEST_SKIP() << "python3 is not available";
        EXPECT_EQ(text,
                  "titles=YYYY-MM-DD hh:mm:ss|Noise|Peak|Freq\n"
                  "1700000000 0.25 10.25 20.25\n"
                  "1700000060 1.25 11.25 21.25\n"
                  "1700000120 2.25 12.25 22.25\n")
            << c.file;
    }
}

// Periodic appends of the newest row, then an import into a fresh ring gives the same rows.
TEST(PlotTextRoundTrip, PeriodicAppendsImportBackAsTheSameRows)
{
    struct Case { const char* file; char separator; int flags; } cases[] = {
        {"r.csv", 0, 4}, {"r.txt", 0, 4}, {"r.tab", '\t', 4}, {"r7.txt", 0, 7}};
    for (const auto& c : cases) {
        TextFixture f;
        const std::string path = f.dir.file(c.file);
        // Each pass adds one row and exports only that row with fresh options. Append is already
        // set on the first pass, when the file does not exist yet, so the export must create it
        // with a header then and add bare rows afterwards.
        for (int i = 0; i < 6; ++i) {
            f.Append(i, 1);
            auto o = f.Options(path, c.separator);
            o.iValueFlags = c.flags;
            o.iAppend = 1;
            // Age 1 is the newest row, the one just appended.
            o.iFirstRow = o.iLastRow = PLOT_RowIndex(&f.ring, 1);
            ASSERT_TRUE(ExportTextFile(&o, &f.ring));
        }
        TextFixture g;
        auto in = g.Options(path, c.separator);
        // The result counts the recognized channel columns, not the rows: three here although six
        // rows arrive. iTimeColumn counts from 1.
        EXPECT_EQ(ImportTextFile(&in, &g.ring), 3) << c.file;
        EXPECT_EQ(in.iTimeColumn, 1);
        ASSERT_EQ(g.ring.Header.dwValidRows, 6u) << c.file;
        for (int i = 0; i < 6; ++i) {
            T_PlotSample s{};
            ASSERT_TRUE(PLOT_ReadSample(&g.ring, i, &s));
            EXPECT_EQ(s.dblTime, kT0 + 60.0 * i) << c.file;
            // Row 0 reads 0.25, 10.25 and 20.25 after its time. All three go to channel 0, so
            // channel 2 stays invalid and the checks for the other formats do not apply.
            if (c.separator == 0 && std::strstr(c.file, ".csv") != nullptr) {
                // With "," between the columns, the values after the first channel's are read
                // as its maximum and average.
                EXPECT_EQ(s.Channels[0].dblMin, i + 0.25);
                EXPECT_EQ(s.Channels[0].dblMax, 10.0 + i + 0.25);
                EXPECT_EQ(s.Channels[0].dblAvg, 20.0 + i + 0.25);
                EXPECT_EQ(s.Channels[2].iValid, 0);
                continue;
            }
            EXPECT_EQ(s.Channels[2].iValid, 1);
            EXPECT_EQ(s.Channels[2].dblAvg, 20.0 + i + 0.25) << c.file;
            // Only the export with all three values can give back a separate minimum and maximum.
            if (c.flags == 7) {
                EXPECT_EQ(s.Channels[1].dblMin, 10.0 + i);
                EXPECT_EQ(s.Channels[1].dblMax, 10.0 + i + 0.5);
            }
        }
    }
}

TEST(PlotTextImport, WithoutKnownTitlesNothingIsImported)
{
    TextFixture f;
    const std::string path = f.dir.file("x.csv");
    test_support::WriteFile(path, "Alpha,Beta\r\n1,2\r\n");
    auto o = f.Options(path);
    // 0 is returned both for a file without known titles and for one that cannot be opened. The
    // error text holds the reason.
    EXPECT_EQ(ImportTextFile(&o, &f.ring), 0);
    EXPECT_STREQ(PLOT_TextFileErrorText, "No column titles recognized.");
    EXPECT_EQ(f.ring.Header.dwValidRows, 0u);
    // Must hold before the two titles are read, which are listed in file order.
    ASSERT_EQ(o.iIgnoredColumns, 2);
    EXPECT_STREQ(o.szIgnoredTitles[0], "Alpha");
    EXPECT_STREQ(o.szIgnoredTitles[1], "Beta");
    auto missing = f.Options(f.dir.file("missing.csv"));
    EXPECT_EQ(ImportTextFile(&missing, &f.ring), 0);
    EXPECT_STRNE(PLOT_TextFileErrorText, "");
}

TEST(PlotTextImport, HeaderAndLineEdgeCases)
{
    // A time given in the header with "=" is only a fallback. In the "comma" case the rows keep
    // their own times 5 and 8 despite time=100, while in "given time" the unreadable x and y yield
    // 100 and 101. A peakMax0 of 0 means that Peak received no value, either because the title is
    // absent or because its number went to Noise.
    struct Case {
        const char* name;
        std::string text;
        double time[2];
        double noise[2];  // average of channel 0 in rows 0 and 1
        double peakMax0;  // maximum of channel 1 in row 0
    } cases[] = {
        // "," as separator: after Noise's first value the next ones are its max and avg.
        {"comma", "time=100,Noise,Peak\r\n5,6,7\r\n8,9,10\r\n", {5, 8}, {7, 10}, 0},
        // Lines without a readable time follow the "=" time one second apart.
        {"given time", "time=100 Noise\r\nx 6\r\ny 9\r\n", {100, 101}, {6, 9}, 0},
        // A line with fewer columns keeps the channel's previous values.
        {"short line", "time=0 Noise Peak\r\n1 2 3\r\n4 5\r\n", {1, 4}, {2, 5}, 3},
        // Comments before the header, LF line ends.
        {"comments", "; made by hand\n;another\ndate Noise Peak\n10 1 2\n11 3 4\n", {10, 11}, {1, 3}, 2},
        // A title with "=" and "array" ends the header at once.
        {"array", "date=50\tNoise\tarray=\r\n1\t2\r\n3\t4\r\n", {1, 3}, {2, 4}, 0},
    };
    for (const auto& c : cases) {
        TextFixture f;
        const std::string path = f.dir.file("i.txt");
        test_support::WriteFile(path, c.text);
        // The separator is chosen by the case's name: "," for "comma", a tab for "array" and a
        // space for the others. Renaming a case or adding one with another separator means
        // changing this line too.
        char sep = std::string(c.name) == "comma" ? ',' : (std::string(c.name) == "array" ? '\t' : ' ');
        auto o = f.Options(path, sep);
        EXPECT_GT(ImportTextFile(&o, &f.ring), 0) << c.name;
        ASSERT_EQ(f.ring.Header.dwValidRows, 2u) << c.name;
        for (int r = 0; r < 2; ++r) {
            T_PlotSample s{};
            ASSERT_TRUE(PLOT_ReadSample(&f.ring, r, &s));
            EXPECT_EQ(s.dblTime, c.time[r]) << c.name << " row " << r;
            EXPECT_EQ(s.Channels[0].dblAvg, c.noise[r]) << c.name << " row " << r;
            if (r == 0) {
                EXPECT_EQ(s.Channels[1].dblMax, c.peakMax0) << c.name;
            }
        }
    }
}

TEST(PlotTextImport, TimeOfDayFormatGivesTheFirstDay)
{
    TextFixture f;
    const std::string path = f.dir.file("t.csv");
    test_support::WriteFile(path, "Time;Noise\r\n12:00:00;1,5\r\n");
    auto o = f.Options(path, ';');
    // Replaces the format chosen from the file name. Without a date the time counts from the start
    // of 1970-01-01, so 12:00:00 becomes 12 * 3600 = 43200 seconds.
    std::strcpy(o.szTimeFormat, "hh:mm:ss");
    ASSERT_EQ(ImportTextFile(&o, &f.ring), 1);
    T_PlotSample s{};
    ASSERT_TRUE(PLOT_ReadSample(&f.ring, 0, &s));
    EXPECT_EQ(s.dblTime, 43200.0);
    EXPECT_EQ(s.Channels[0].dblMin, 1.0);  // "," after a value starts its maximum
    EXPECT_EQ(s.Channels[0].dblMax, 5.0);
}

TEST(PlotTextImport, ColumnsFromTheFortyFirstOnAreIgnored)
{
    TextFixture f;
    std::string header = "date";
    std::string line = "7";
    // Builds 45 columns, the date and 44 more. Index i is column i + 1, and each data cell holds
    // its own index, so Noise at i = 39 must read 39. Peak is a known title too, but lies just
    // past the limit and must stay invalid.
    for (int i = 1; i < 45; ++i) {
        header += "\t" + std::string(i == 39 ? "Noise" : (i == 40 ? "Peak" : "x" + std::to_string(i)));
        line += "\t" + std::to_string(i);
    }
    const std::string path = f.dir.file("wide.tab");
    test_support::WriteFile(path, header + "\r\n" + line + "\r\n");
    auto o = f.Options(path, '\t');
    EXPECT_EQ(ImportTextFile(&o, &f.ring), 1);  // Noise is the 40th column, Peak the 41st
    T_PlotSample s{};
    ASSERT_TRUE(PLOT_ReadSample(&f.ring, 0, &s));
    EXPECT_EQ(s.Channels[0].dblAvg, 39.0);
    EXPECT_EQ(s.Channels[1].iValid, 0);
}

TEST(PlotTextImport, RingWithoutRowsTakesNoRow)
{
    TextFixture f;
    // The fixture's destructor frees the ring a second time, so PLOT_FreeRamBuffer has to accept a
    // ring that is already freed.
    PLOT_FreeRamBuffer(&f.ring);
    const std::string path = f.dir.file("n.csv");
    test_support::WriteFile(path, "date,Noise\r\n1,2\r\n");
    auto o = f.Options(path);
    // The title is still recognized and counted, although the ring has no room for the row.
    EXPECT_EQ(ImportTextFile(&o, &f.ring), 1);
    EXPECT_EQ(f.ring.Header.dwValidRows, 0u);
}

}  // namespace

}  // namespace plot_text_file_test
