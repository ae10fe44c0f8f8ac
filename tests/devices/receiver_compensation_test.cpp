// The receivers' ripple-compensation tables: reference spectra written as real ".ref" files and
// read back through the display's reader, ".fcf" text files, and applying a table to bins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/receiver_compensation.h"
#include "display/reference_file.h"

namespace receiver_compensation_test {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kDecibelUnit = 8;
const double k3dB = std::pow(10.0, 3.0 / 20.0);

class ReceiverCompensationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/telvoro_rxcomp_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        PERSEUS_LoadCompensationFile("", nullptr);  // back to 1.0
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A ".ref" file of levels in dB.
    std::string WriteRef(const std::string& name, const std::vector<float>& dB)
    {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, static_cast<int32_t>(dB.size()));
        s->iScaleUnit = kDecibelUnit;
        for (size_t i = 0; i < dB.size(); ++i) SpectrumFloats(s)[i] = dB[i];
        const std::string path = (folder / name).string();
        EXPECT_TRUE(SaveSpectrumToRefFile(path.c_str(), s));
        DeleteSpectrum(&s);
        return path;
    }

    std::string WriteText(const std::string& name, const std::string& text)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path) << text;
        return path;
    }

    fs::path folder;
};

}  // namespace

TEST_F(ReceiverCompensationTest, RefBinsBelowThePeakAreRaisedByAtMost3dB)
{
    // 8192 bins: the first half at the peak, the second 10 dB below it, one bin 2 dB below.
    std::vector<float> dB(8192, 0.0f);
    for (size_t i = 4096; i < dB.size(); ++i) dB[i] = -10.0f;
    dB[100] = -2.0f;
    PERSEUS_LoadCompensationFile(WriteRef("flat.ref", dB).c_str(), LoadSpectrumFromRefFile);
    const double* table = PERSEUS_CompensationTable();
    EXPECT_DOUBLE_EQ(table[0], 1.0);
    EXPECT_NEAR(table[100], std::pow(10.0, 2.0 / 20.0), 1e-6);
    EXPECT_NEAR(table[5000], 1.4125, 1e-4);
    EXPECT_NEAR(table[8191], k3dB, 1e-9);
}

TEST_F(ReceiverCompensationTest, ShortRefSpectrumIsNeverReadPastItsLastBin)
{
    // Two bins: the last one is the peak. The top quarter of the table rounds to bin 2, which
    // does not exist: it takes bin 1 (the peak, factor 1) instead of a level from beyond the end.
    PERSEUS_LoadCompensationFile(WriteRef("short.ref", {-10.0f, 0.0f}).c_str(), LoadSpectrumFromRefFile);
    const double* table = PERSEUS_CompensationTable();
    EXPECT_NEAR(table[0], k3dB, 1e-9);
    EXPECT_NEAR(table[2047], k3dB, 1e-9);
    EXPECT_DOUBLE_EQ(table[2048], 1.0);
    EXPECT_DOUBLE_EQ(table[6144], 1.0);
    EXPECT_DOUBLE_EQ(table[8191], 1.0);
}

TEST_F(ReceiverCompensationTest, FilesThatGiveNoTableLeaveItAtOne)
{
    const std::string fcf = WriteText("a.fcf", "6\n");
    const std::string unreadable = (folder / "missing.ref").string();
    const std::string other = WriteText("a.txt", "6\n");
    const std::string none = WriteText("noextension", "6\n");
    for (const std::string& name : {unreadable, other, none}) {
        PERSEUS_LoadCompensationFile(fcf.c_str(), LoadSpectrumFromRefFile);
        ASSERT_NE(PERSEUS_CompensationTable()[4096], 1.0);
        PERSEUS_LoadCompensationFile(name.c_str(), LoadSpectrumFromRefFile);
        for (int32_t e : {0, 4095, 4096, 8191}) EXPECT_DOUBLE_EQ(PERSEUS_CompensationTable()[e], 1.0) << name;
    }
}

TEST_F(ReceiverCompensationTest, FcfLinesFillTheMiddleOutwardsInAnyCase)
{
    for (const char* name : {"ripple.fcf", "RIPPLE.FCF"}) {
        PERSEUS_LoadCompensationFile(WriteText(name, "  6\n\t-6.0\nno number\n").c_str(), nullptr);
        const double* table = PERSEUS_CompensationTable();
        const double up = std::pow(10.0, 6.0 / 20.0);
        EXPECT_NEAR(table[4096], up, 1e-12) << name;
        EXPECT_NEAR(table[4095], up, 1e-12) << name;
        EXPECT_NEAR(table[4097], 1.0 / up, 1e-12) << name;
        EXPECT_NEAR(table[4094], 1.0 / up, 1e-12) << name;
        EXPECT_DOUBLE_EQ(table[4098], 1.0) << name;  // 0 dB: no number on the line
        EXPECT_DOUBLE_EQ(table[4093], 1.0) << name;
        EXPECT_DOUBLE_EQ(table[4099], 1.0) << name;
        EXPECT_DOUBLE_EQ(table[4092], 1.0) << name;
    }
}

TEST(ReceiverCompensation, EachBinTakesTheAverageOfTheEntriesItCovers)
{
    std::vector<double> table(RXCOMP_TABLE_SIZE);
    for (int32_t e = 0; e < RXCOMP_TABLE_SIZE; ++e) table[e] = 1.0 + e;
    std::vector<float> bins(RXCOMP_TABLE_SIZE, 1.0f);
    RXCOMP_ApplyTable(table.data(), bins.data(), RXCOMP_TABLE_SIZE);
    EXPECT_FLOAT_EQ(bins[0], 1.0f);              // the first bin: its own entry only
    EXPECT_FLOAT_EQ(bins[1], 1.5f);              // entries 0 and 1
    EXPECT_FLOAT_EQ(bins[8191], 8191.5f);        // entries 8190 and 8191

    // Fewer bins: each covers the entries since the previous bin's.
    std::vector<float> four(4, 2.0f);
    RXCOMP_ApplyTable(table.data(), four.data(), 4);
    EXPECT_FLOAT_EQ(four[0], 2.0f);
    EXPECT_FLOAT_EQ(four[1], 2.0f * (1.0f + 2049.0f) / 2.0f);  // entries 0..2048
    EXPECT_FLOAT_EQ(four[2], 2.0f * (2049.0f + 4097.0f) / 2.0f);
}

}  // namespace receiver_compensation_test
