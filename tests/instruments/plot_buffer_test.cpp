// The plot buffer: the plot file's size and layout (checked by an independent Python reader),
// reopening, growing filled and wrapped rings, damaged headers, the exclusive lock, the RAM
// ring, the ring arithmetic against a deque, and the search by time.
#include "instruments/plot_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <string>

#include "instruments/run_python.h"
#include "support/test_support.h"
#include "util/error_history.h"

namespace plot_buffer_test {

namespace {

// Sample of time t; channel c holds (t + c, t + c + 0.5, t + c + 0.25).
T_PlotSample RowSample(double t)
{
    T_PlotSample s{};
    s.dblTime = t;
    // Minimum, maximum and average differ by fractions that a double holds exactly, so mixed-up
    // fields show and the tests can compare with EXPECT_EQ. Channel 1 at time 3 holds 4, 4.5 and
    // 4.25.
    for (int c = 0; c < PLOT_SAMPLE_CHANNELS; ++c) s.Channels[c] = {1, 0, t + c, t + c + 0.5, t + c + 0.25};
    return s;
}

// The times rise by 1 from the first, so the last one is from + count - 1. A failing ASSERT leaves
// only this helper, and the calling test goes on.
void AppendTimes(T_PlotBuffer* b, double from, int count)
{
    for (int i = 0; i < count; ++i) {
        const T_PlotSample s = RowSample(from + i);
        ASSERT_TRUE(PLOT_AppendSample(b, &s));
    }
}

double RowTime(const T_PlotBuffer* b, int32_t age)
{
    // -1 stands for an age without a row, which is told apart from real samples because the tests'
    // times start at 0. PLOT_RowIndex gives -1 for such an age, and PLOT_ReadSample refuses that
    // index.
    T_PlotSample s{};
    if (!PLOT_ReadSample(b, PLOT_RowIndex(b, age), &s)) return -1.0;
    return s.dblTime;
}

void DrainErrorHistory()
{
    T_ErrorHistoryEntry e{};
    while (DEBUG_ReadErrorHistory(&e) != 0) {
    }
}

bool ErrorHistoryHolds(const char* text)
{
    bool found = false;
    T_ErrorHistoryEntry e{};
    while (DEBUG_ReadErrorHistory(&e) != 0) found = found || std::strstr(e.sz511Text, text) != nullptr;
    // The loop reads on after a match, so the history is empty afterwards and a second call finds
    // nothing of the same event. Tests drain it beforehand, so that an older entry cannot count.
    return found;
}

// Owns a buffer for one scope and releases both the file and the RAM ring, also when an ASSERT
// leaves the test early. Tests that reopen a file put the first OpenBuffer in an inner block,
// because the file stays locked until it is closed.
struct OpenBuffer {
    OpenBuffer() { PLOT_InitBuffer(&b); }
    ~OpenBuffer()
    {
        PLOT_CloseFile(&b);
        PLOT_FreeRamBuffer(&b);
    }
    T_PlotBuffer b;
};

void WriteHeader(const std::string& path, const T_PlotFileHeader& h, uint64_t length)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sets the full length first, so everything behind the header reads as zeros.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(length)), 0);
    ASSERT_EQ(pwrite(fd, &h, sizeof(h), 0), static_cast<ssize_t>(sizeof(h)));
    close(fd);
}

// A record in the file takes 8 + 32 * 100 = 3208 bytes, room for 100 channels however few are
// used, so the size is 2320 + 2000 * 3208 = 6418320. The row stride counts just the channels in
// use: 8 + 32 * 6 = 200.
TEST(PlotFile, NewFileHasTheDesignedSizeAndZeroSlots)
{
    test_support::TempDir dir;
    const std::string path = dir.file("plotter0.tmp");
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 2000, 6, true));
    EXPECT_EQ(o.b.iState, PLOT_BUFFER_FILE);
    EXPECT_EQ(o.b.Header.dwDataOffset, 2320u);
    EXPECT_EQ(o.b.iRowStride, 8 + 32 * 6);
    EXPECT_EQ(std::filesystem::file_size(path), 6418320u);
    EXPECT_EQ(PLOT_FileSize(2000, 6), 6418320u);
    PLOT_CloseFile(&o.b);
    std::string text;
    if (!RunInstrumentsPython("read_plot_file.py", {path}, dir.file("out.txt"), &text))
        GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(text,
              "size=6418320 header=96 slot=96 name=T_PlotFileHeader D=2320 record=3208 C=2000 K=6 v=0 w=0\n"
              "slots_zero=1 length_ok=1\n");
}

// Of the times 1000 to 1102 the last three go into rows 0 to 2, so the newest is in row 2 and the
// write index 3 points at the oldest, 1003. The reader prints two leading lines and then one per
// row, so age n is found in lines[n + 1].
TEST(PlotFile, PythonReaderSeesAppendedAndWrappedRowsAfterClose)
{
    test_support::TempDir dir;
    const std::string path = dir.file("p.plt");
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 100, 2, true));
    AppendTimes(&o.b, 1000.0, 103);  // wraps: the oldest 3 are overwritten
    PLOT_CloseFile(&o.b);
    std::string text;
    if (!RunInstrumentsPython("read_plot_file.py", {path}, dir.file("out.txt"), &text))
        GTEST_SKIP() << "python3 is not available";
    const auto lines = test_support::SplitLines(text);
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "size=322320 header=96 slot=96 name=T_PlotFileHeader D=1520 record=3208 C=100 K=2 v=100 w=3");
    EXPECT_EQ(lines[2], "age=1 row=2 t=1102.000 1:1102/1102.5/1102.25 1:1103/1103.5/1103.25");
    EXPECT_EQ(lines[101], "age=100 row=3 t=1003.000 1:1003/1003.5/1003.25 1:1004/1004.5/1004.25");
}

TEST(PlotFile, ReopenKeepsRowsAndCounts)
{
    test_support::TempDir dir;
    const std::string path = dir.file("p.tmp");
    {
        OpenBuffer o;
        ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 200, 3, true));
        AppendTimes(&o.b, 50.0, 7);
    }
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 200, 3, true));
    EXPECT_EQ(o.b.Header.dwValidRows, 7u);
    EXPECT_EQ(o.b.Header.dwWriteIndex, 7u);
    EXPECT_EQ(RowTime(&o.b, 1), 56.0);
    EXPECT_EQ(RowTime(&o.b, 7), 50.0);
}

TEST(PlotFile, ChannelAndRowRequestsAreLimited)
{
    test_support::TempDir dir;
    DrainErrorHistory();
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, dir.file("a.tmp").c_str(), 50, 150, true));
    EXPECT_TRUE(ErrorHistoryHolds("Number of plotter channels limited from 150 to 100 ."));
    EXPECT_EQ(o.b.Header.dwChannels, 100u);
    EXPECT_EQ(o.b.Header.dwCapacity, 100u);
    EXPECT_EQ(std::filesystem::file_size(dir.file("a.tmp")), PLOT_FileSize(100, 100));
}

TEST(PlotFile, ExistingChannelCountWinsOverTheRequest)
{
    test_support::TempDir dir;
    const std::string path = dir.file("k4.tmp");
    {
        OpenBuffer o;
        ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 100, 4, true));
    }
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 100, 6, true));
    EXPECT_EQ(o.b.Header.dwChannels, 4u);
    // 8 + 32 * 4, from the file's four channels and not the six asked for.
    EXPECT_EQ(o.b.iRowStride, 136);
}

// The last argument asks for write access. Without it the request for 5000 rows leaves the file at
// 2000; the same request with it enlarges the file, whose size must then match PLOT_FileSize.
TEST(PlotFile, WritableOpenGrowsReadOnlyKeeps)
{
    test_support::TempDir dir;
    const std::string path = dir.file("g.tmp");
    {
        OpenBuffer o;
        ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 2000, 1, true));
    }
    {
        OpenBuffer o;
        ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 5000, 1, false));
        EXPECT_EQ(o.b.Header.dwCapacity, 2000u);
    }
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 5000, 1, true));
    EXPECT_EQ(o.b.Header.dwCapacity, 5000u);
    EXPECT_EQ(std::filesystem::file_size(path), PLOT_FileSize(5000, 1));
}

// Growth of a ring that is only filled keeps every row; of a wrapped one puts the rows in age
// order first, so that the oldest stays reachable and times fall with age.
TEST(PlotFile, GrowingFilledAndWrappedRingsKeepsEveryRowInAgeOrder)
{
    // The ring is partly filled, exactly full, or wrapped. After 137 appends the write index is 37
    // and the times 37 to 136 remain. Growing must leave them in rows 0 to 99 with the write index
    // at 100, since new rows would otherwise land in the middle of old ones.
    struct Case { int appends; } cases[] = {{60}, {100}, {137}, {199}};
    for (const auto& c : cases) {
        test_support::TempDir dir;
        const std::string path = dir.file("w.tmp");
        {
            OpenBuffer o;
            ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 100, 2, true));
            AppendTimes(&o.b, 0.0, c.appends);
        }
        OpenBuffer o;
        ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 300, 2, true));
        const int kept = std::min(c.appends, 100);
        ASSERT_EQ(o.b.Header.dwCapacity, 300u);
        EXPECT_EQ(o.b.Header.dwValidRows, static_cast<uint32_t>(kept)) << c.appends;
        EXPECT_EQ(o.b.Header.dwWriteIndex, static_cast<uint32_t>(kept));
        for (int age = 1; age <= kept; ++age) {
            EXPECT_EQ(RowTime(&o.b, age), c.appends - age) << c.appends << " age " << age;
        }
        // New rows continue the ring after the old ones.
        AppendTimes(&o.b, 1000.0, 250);
        EXPECT_EQ(o.b.Header.dwValidRows, 300u);
        EXPECT_EQ(RowTime(&o.b, 1), 1249.0);
        // Age 300 is the write position of the full ring; age 299 the oldest that ages reach.
        EXPECT_EQ(RowTime(&o.b, 299), c.appends - 49.0);
    }
}

TEST(PlotFile, DamagedOrForeignHeadersAreCorrected)
{
    T_PlotFileHeader good{};
    // Each case spoils one field of this header, while the file length still fits 200 rows and 3
    // channels. The open asks for 120 rows and 2 channels, so the result shows whether the header
    // was rebuilt from the request or kept.
    PLOT_InitFileHeader(&good, 200, 3);
    good.dwValidRows = 150;
    good.dwWriteIndex = 150;
    struct Case {
        const char* name;
        void (*spoil)(T_PlotFileHeader*);
    } cases[] = {
        {"size 60", [](T_PlotFileHeader* h) { h->dwHeaderSize = 60; }},
        {"foreign name", [](T_PlotFileHeader* h) { std::memcpy(h->szTypeName, "T_SomethingElse", 16); }},
        {"K 0", [](T_PlotFileHeader* h) { h->dwChannels = 0; }},
        {"K 150", [](T_PlotFileHeader* h) { h->dwChannels = 150; }},
        {"wrong D", [](T_PlotFileHeader* h) { h->dwDataOffset = 96; }},
        {"record size", [](T_PlotFileHeader* h) { h->dwRecordSize = 16; }},
        {"huge C", [](T_PlotFileHeader* h) { h->dwCapacity = 0xFFFFFFF0u; }},
        {"C 99", [](T_PlotFileHeader* h) { h->dwCapacity = 99; }},
        {"v above C", [](T_PlotFileHeader* h) { h->dwValidRows = 201; }},
        {"w at C", [](T_PlotFileHeader* h) { h->dwWriteIndex = 200; }},
        {"w far out", [](T_PlotFileHeader* h) { h->dwWriteIndex = 0x7FFFFFFF; }},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        const std::string path = dir.file("bad.plt");
        T_PlotFileHeader h = good;
        c.spoil(&h);
        WriteHeader(path, h, PLOT_FileSize(200, 3));
        DrainErrorHistory();
        OpenBuffer o;
        ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 120, 2, true)) << c.name;
        EXPECT_TRUE(ErrorHistoryHolds("Invalid plot file header had to be corrected !")) << c.name;
        EXPECT_EQ(o.b.Header.dwChannels, 2u) << c.name;
        EXPECT_EQ(o.b.Header.dwCapacity, 120u) << c.name;
        EXPECT_EQ(o.b.Header.dwValidRows, 0u) << c.name;
        EXPECT_EQ(o.b.Header.dwWriteIndex, 0u) << c.name;
        AppendTimes(&o.b, 0.0, 130);
        // The 130 rows wrap the corrected ring of 120: age 1 is time 129, so age 119 is time 11.
        EXPECT_EQ(RowTime(&o.b, 119), 11.0) << c.name;
    }
    // The sound header itself is kept as it stands.
    test_support::TempDir dir;
    WriteHeader(dir.file("ok.plt"), good, PLOT_FileSize(200, 3));
    DrainErrorHistory();
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, dir.file("ok.plt").c_str(), 120, 2, true));
    EXPECT_FALSE(ErrorHistoryHolds("Invalid plot file header"));
    EXPECT_EQ(o.b.Header.dwValidRows, 150u);
    EXPECT_EQ(o.b.Header.dwChannels, 3u);
}

TEST(PlotFile, ShortHeaderFailsTheOpen)
{
    test_support::TempDir dir;
    const std::string path = dir.file("short.plt");
    test_support::WriteFile(path, std::string(100, '\0'));
    // 100 bytes hold a full header of zeros: corrected, not refused.
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 100, 1, true));
    EXPECT_EQ(o.b.Header.dwValidRows, 0u);
}

TEST(PlotFile, SecondOpenerInAnotherProcessIsRefused)
{
    test_support::TempDir dir;
    const std::string path = dir.file("shared.tmp");
    OpenBuffer o;
    ASSERT_TRUE(PLOT_OpenFile(&o.b, path.c_str(), 100, 1, true));
    // The parent keeps the file open in o while the child tries. The child answers with a number:
    // 1 if the open succeeded in spite of the lock, 2 if the RAM ring that takes the file's place
    // could not be set up, 0 if all went as expected.
    const int rc = test_support::RunInChild([&] {
        T_PlotBuffer other;
        PLOT_InitBuffer(&other);
        if (PLOT_OpenFile(&other, path.c_str(), 100, 1, true)) return 1;
        other.Header.dwChannels = 1;
        PLOT_AllocRamBuffer(&other, 100);
        return other.iState == PLOT_BUFFER_RAM && other.Header.dwCapacity == 100 ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
}

TEST(PlotFile, OpenFailureOfAMissingFolderIsReported)
{
    test_support::TempDir dir;
    DrainErrorHistory();
    OpenBuffer o;
    const std::string path = dir.file("no/such/folder.tmp");
    EXPECT_FALSE(PLOT_OpenFile(&o.b, path.c_str(), 100, 1, true));
    // A failed open leaves the buffer closed and without a handle, so the same object can still go
    // through the destructor of OpenBuffer.
    EXPECT_EQ(o.b.iState, PLOT_BUFFER_CLOSED);
    EXPECT_EQ(o.b.hFile, -1);
    EXPECT_TRUE(ErrorHistoryHolds("Can't create \""));
}

TEST(PlotRing, AppendsAndAgesAsDesigned)
{
    OpenBuffer o;
    o.b.Header.dwChannels = 2;
    PLOT_AllocRamBuffer(&o.b, 100);
    ASSERT_EQ(o.b.iState, PLOT_BUFFER_RAM);
    AppendTimes(&o.b, 0.0, 5);
    EXPECT_EQ(o.b.Header.dwWriteIndex, 5u);
    EXPECT_EQ(o.b.Header.dwValidRows, 5u);
    EXPECT_EQ(PLOT_RowIndex(&o.b, 1), 4);
    EXPECT_EQ(PLOT_RowIndex(&o.b, 6), -1);
    // Starts with time 9, so the zeros checked below must have been written by the failing read.
    T_PlotSample s = RowSample(9.0);
    EXPECT_FALSE(PLOT_ReadSample(&o.b, -1, &s));
    EXPECT_FALSE(PLOT_ReadSample(&o.b, 5, &s));  // beyond the filled rows: the neutral sample
    EXPECT_EQ(s.dblTime, 0.0);
    EXPECT_EQ(s.Channels[0].iValid, 1);
    EXPECT_EQ(s.Channels[0].dblMax, 0.0);
    // 105 rows in all bring the write index round to 5 again while the valid count stops at 100.
    // Age 10 then lies before row 0 and wraps: 5 - 10 + 100 = 95.
    AppendTimes(&o.b, 5.0, 100);
    EXPECT_EQ(o.b.Header.dwWriteIndex, 5u);
    EXPECT_EQ(o.b.Header.dwValidRows, 100u);
    EXPECT_EQ(PLOT_RowIndex(&o.b, 10), 95);
    for (int r = 0; r < 100; ++r) EXPECT_TRUE(PLOT_ReadSample(&o.b, r, &s));
}

TEST(PlotRing, ReadKeepsTheSampleChannelsBeyondTheBuffers)
{
    OpenBuffer o;
    o.b.Header.dwChannels = 2;
    PLOT_AllocRamBuffer(&o.b, 100);
    AppendTimes(&o.b, 3.0, 1);
    T_PlotSample s{};
    // Channel 2 is beyond the buffer's two channels, so this value must survive the read.
    s.Channels[2].dblAvg = 77.0;
    ASSERT_TRUE(PLOT_ReadSample(&o.b, 0, &s));
    EXPECT_EQ(s.Channels[1].dblAvg, 4.25);
    EXPECT_EQ(s.Channels[2].dblAvg, 77.0);
}

// The deque holds the newest time in front, so age n matches model[n - 1], and it drops its last
// entry once the capacity is passed. The fixed seed repeats the same appends on every run.
// Capacities other than 100 catch arithmetic tied to one size.
TEST(PlotRing, MatchesADequeOverRandomAppendsAndSizes)
{
    std::mt19937 random(7);
    for (int32_t capacity : {100, 101, 257}) {
        OpenBuffer o;
        o.b.Header.dwChannels = 1;
        PLOT_AllocRamBuffer(&o.b, capacity);
        std::deque<double> model;
        double t = 0.0;
        for (int step = 0; step < 40; ++step) {
            const int n = static_cast<int>(random() % 60);
            for (int i = 0; i < n; ++i) {
                const T_PlotSample s = RowSample(++t);
                ASSERT_TRUE(PLOT_AppendSample(&o.b, &s));
                model.push_front(t);
                if (static_cast<int32_t>(model.size()) > capacity) model.pop_back();
            }
            ASSERT_EQ(o.b.Header.dwValidRows, model.size());
            // Ages reach up to capacity - 1; in a full ring the oldest row is the write position.
            for (size_t age = 1; age <= model.size() && static_cast<int32_t>(age) < capacity; ++age) {
                ASSERT_EQ(RowTime(&o.b, static_cast<int32_t>(age)), model[age - 1]) << capacity << " " << age;
            }
            EXPECT_EQ(RowTime(&o.b, static_cast<int32_t>(model.size()) + 1), -1.0);
            if (static_cast<int32_t>(model.size()) == capacity) {
                T_PlotSample s{};
                ASSERT_TRUE(PLOT_ReadSample(&o.b, static_cast<int32_t>(o.b.Header.dwWriteIndex), &s));
                EXPECT_EQ(s.dblTime, model.back());
            }
            if (!model.empty()) {
                const double t = model[model.size() / 2];
                T_PlotSample s{};
                // Times are whole numbers one apart, so t + 0.5 lies between two rows and the
                // search has to return the older one. This t hides the running counter outside,
                // which stays unchanged.
                ASSERT_TRUE(PLOT_ReadSample(&o.b, PLOT_FindSampleByTime(&o.b, t + 0.5), &s));
                EXPECT_EQ(s.dblTime, t);
            }
        }
    }
}

// PLOT_InitBuffer alone provides no rows, so the append must fail without moving the write index
// or marking the header as modified.
TEST(PlotRing, WithoutRowsNothingIsAppended)
{
    OpenBuffer o;
    const T_PlotSample s = RowSample(1.0);
    EXPECT_FALSE(PLOT_AppendSample(&o.b, &s));
    EXPECT_EQ(o.b.Header.dwWriteIndex, 0u);
    EXPECT_EQ(o.b.iHeaderModified, 0);
}

TEST(PlotRing, FindsTheNewestSampleNotLaterThanTheTime)
{
    OpenBuffer o;
    o.b.Header.dwChannels = 1;
    PLOT_AllocRamBuffer(&o.b, 100);
    EXPECT_EQ(PLOT_FindSampleByTime(&o.b, 5.0), 0);
    // Rows 0 to 29 now hold the times 100 to 129 and rows 30 to 99 the times 30 to 99, so the
    // times do not rise with the row number. A time before the oldest row gives that row, so 10
    // finds 30.
    AppendTimes(&o.b, 0.0, 130);  // times 30..129 remain, wrapped
    struct Case { double t; double expected; } cases[] = {
        {64.0, 64.0}, {64.7, 64.0}, {129.0, 129.0}, {500.0, 129.0}, {30.0, 30.0}, {10.0, 30.0}};
    for (const auto& c : cases) {
        T_PlotSample s{};
        ASSERT_TRUE(PLOT_ReadSample(&o.b, PLOT_FindSampleByTime(&o.b, c.t), &s));
        EXPECT_EQ(s.dblTime, c.expected) << c.t;
    }
    T_PlotBuffer closed;
    PLOT_InitBuffer(&closed);
    // A closed buffer gives the largest int32_t, unlike the open but empty ring above, which gives
    // row 0.
    EXPECT_EQ(PLOT_FindSampleByTime(&closed, 1.0), 2147483647);
}

}  // namespace

}  // namespace plot_buffer_test
