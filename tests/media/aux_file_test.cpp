// The ".aux" file: the layout of its header and rows, reading rows back (short and odd rows,
// optional fields, values carried over), and recordings written with an ".aux" file and
// played back, whose blocks get the time, rate, frequency and position of their rows.
#include "media/aux_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/audio_file_io.h"
#include "media/media_test_support.h"
#include "support/german_locale.h"
#include "support/test_support.h"

namespace aux_file_test {

namespace {

using media_test::MakeChunkInfo;
using test_support::ReadFile;
using test_support::SplitLines;
using test_support::TempDir;

T_ChunkInfo Position(double time, double latitude, double longitude, double height, double speed) {
    T_ChunkInfo ci = MakeChunkInfo(48000, 0, 1);
    ci.GpsTime = time;
    ci.GpsLatitude = latitude;
    ci.GpsLongitude = longitude;
    ci.GpsHeightASL = height;
    ci.GpsSpeedKmh = speed;
    return ci;
}

TEST(AuxFile, HeaderNamesTheRecordingAndSeparatesTheColumnTitles) {
    EXPECT_EQ(AUX_MakeHeader("/rec/r1.wav", '\t', "\tvolts"),
              "; Telvoro auxiliary data file for \"r1.wav\"\r\n"
              ";sample_nr\tunix_date_sec\tlatitude_d\tlongitude_d\th_m_asl\tsp_kmh\tvolts\r\n");
}

TEST(AuxFile, RowsHaveFixedFieldFormatsAndOptionalRateFrequencyAndText) {
    T_ChunkInfo ci = Position(1700000000.126, 52.1234567, -13.5, 34.56, 7.0);
    EXPECT_EQ(AUX_MakeRow(48000, ci, 48000, nullptr, '\t'),
              "0000048000\t1700000000.13\t+52.123457\t-013.500000\t+0034.6\t+007.0\r\n");
    ci.PrecSamplingRate = 48000.123;
    ci.RadioFrequency = 77500;
    EXPECT_EQ(AUX_MakeRow(7, ci, 48000, "a,b", ','),
              "0000000007,1700000000.13,+52.123457,-013.500000,+0034.6,+007.0,sr=48000.123,"
              "rf=77500.000000000000,a,b\r\n");
    EXPECT_EQ(AUX_MakeRow(7, ci, 48000, "a,b", ';'),
              "0000000007;1700000000.13;+52.123457;-013.500000;+0034.6;+007.0;sr=48000.123;"
              "rf=77500.000000000000;a;b\r\n");
    // No position: the marker value, with a sign like every position field.
    const T_ChunkInfo none = Position(0, CHUNK_INFO_NO_LATITUDE, CHUNK_INFO_NO_LONGITUDE, 0, 0);
    EXPECT_EQ(AUX_MakeRow(0, none, 48000, "", ' '),
              "0000000000 0000000000.00 -999.999999 -099.999999 +0000.0 +000.0\r\n");
}

TEST(AuxFile, LongTextIsCutSoTheRowStaysWithin250Characters) {
    const T_ChunkInfo ci = Position(1, 1, 1, 1, 1);
    const std::string text(400, 'x');
    const std::string row = AUX_MakeRow(1, ci, 48000, text.c_str(), ' ');
    EXPECT_EQ(row.size(), 250u + 2);
    // A cut never splits a character.
    std::string umlauts;
    for (int i = 0; i < 200; ++i) umlauts += "\xC3\xA4";
    const std::string cut = AUX_MakeRow(1, ci, 48000, umlauts.c_str(), ' ');
    EXPECT_LE(cut.size(), 252u);
    EXPECT_EQ((cut.size() - 2 - 63) % 2, 0u) << cut.size();  // whole two-byte characters only
}

TEST(AuxFile, NumbersUseAPointUnderAGermanLocale) {
    TELVORO_USE_GERMAN_NUMERIC_LOCALE();
    const std::string row = AUX_MakeRow(1, Position(1.5, 2.25, 3.5, 4.5, 5.5), 48000, nullptr, ' ');
    T_AuxDataRow back;
    ChunkInfo_Init(&back.ChunkInfo);
    const bool parsed = AUX_ParseRow(row.c_str(), 1, 48000, &back);
    test_support::RestoreNumericLocale();
    EXPECT_EQ(row, "0000000001 0000000001.50 +02.250000 +003.500000 +0004.5 +005.5\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(back.ChunkInfo.GpsLatitude, 2.25);
    EXPECT_EQ(back.ChunkInfo.GpsSpeedKmh, 5.5);
}

TEST(AuxFile, RowsReadBackAndShortOrForeignLinesAreSkipped) {
    T_AuxDataRow row;
    ChunkInfo_Init(&row.ChunkInfo);
    row.ChunkInfo.PrecSamplingRate = 48000;
    row.ChunkInfo.RadioFrequency = 10;
    row.Text = "old";
    EXPECT_FALSE(AUX_ParseRow("; comment", 1, 48000, &row));
    EXPECT_FALSE(AUX_ParseRow("0000000001 1700000000.00 +52.000000 +013.000000 +0034.0", 1, 48000,
                              &row));  // no speed
    EXPECT_FALSE(row.Valid);
    EXPECT_EQ(row.Text, "old");
    ASSERT_TRUE(AUX_ParseRow("0000048000\t1700000000.50\t+52.100000\t-013.200000\t+0034.5\t+006.0",
                             3, 44100, &row));
    EXPECT_TRUE(row.Valid);
    EXPECT_EQ(row.SampleNr, 48000u);
    EXPECT_EQ(row.ChunkInfo.TotalSampleCounter, 48000);
    EXPECT_NEAR(row.ChunkInfo.GpsTime, 1700000000.5, 1e-6);
    EXPECT_NEAR(row.ChunkInfo.GpsLatitude, 52.1, 1e-9);
    EXPECT_NEAR(row.ChunkInfo.GpsLongitude, -13.2, 1e-9);
    EXPECT_NEAR(row.ChunkInfo.GpsHeightASL, 34.5, 1e-9);
    EXPECT_NEAR(row.ChunkInfo.GpsSpeedKmh, 6.0, 1e-9);
    EXPECT_EQ(row.ChunkInfo.GpsSequence, 3);
    // What the writer leaves out: the file's rate, no radio frequency, no text.
    EXPECT_EQ(row.ChunkInfo.PrecSamplingRate, 44100);
    EXPECT_EQ(row.ChunkInfo.RadioFrequency, 0);
    EXPECT_EQ(row.Text, "");
    ASSERT_TRUE(AUX_ParseRow("5;1;2;3;4;5;sr=47999.5;rf=7040000.25;free text; with separators", 4,
                             44100, &row));
    EXPECT_EQ(row.ChunkInfo.PrecSamplingRate, 47999.5);
    EXPECT_EQ(row.ChunkInfo.RadioFrequency, 7040000.25);
    EXPECT_EQ(row.Text, "free text; with separators");
    // Empty fields take their defaults.
    ASSERT_TRUE(AUX_ParseRow("9,,,,,", 5, 44100, &row));
    EXPECT_EQ(row.ChunkInfo.GpsLatitude, CHUNK_INFO_NO_LATITUDE);
    EXPECT_EQ(row.ChunkInfo.GpsLongitude, CHUNK_INFO_NO_LONGITUDE);
    EXPECT_EQ(row.ChunkInfo.GpsTime, 0.0);
}

// A recording of three blocks of 1000 samples, each with its own position, and a fourth one
// without a change, written with "inf1" and ".aux" file.
std::string Record(const TempDir& dir, const char* name, char separator) {
    const std::string path = dir.file(name);
    auto out = std::make_unique<C_AnyAudioFileIO>();
    out->SetAuxDataHeader(",volts");
    T_ChunkInfo ci = MakeChunkInfo(1000, 1000, 1);
    ci.UnixTime = 1700000000.0L;
    EXPECT_EQ(out->OutOpen(path.c_str(), 0, 0, AUDIO_OUT_INF1 | AUDIO_OUT_AUX_FILE, 16, 1, &ci, 1.0,
                           separator),
              1);
    const std::vector<float> block(1000, 0.5f);
    const char* texts[] = {"first", "", "third"};
    for (int i = 0; i < 4; ++i) {
        ci.GpsSequence = std::min(i, 2) + 1;
        ci.GpsTime = 1700000000.0 + i;
        ci.GpsLatitude = 50.0 + std::min(i, 2);
        ci.GpsLongitude = 10.0 + std::min(i, 2);
        ci.GpsHeightASL = 100.0;
        ci.GpsSpeedKmh = 3.0;
        ci.RadioFrequency = i == 1 ? 198000.0 : 0.0;
        ci.PrecSamplingRate = i == 2 ? 1000.25 : 1000.0;
        EXPECT_EQ(out->WriteSamples(block.data(), &ci, texts[std::min(i, 2)]), 1000);
    }
    out->CloseFile();
    return path;
}

TEST(AuxFile, ARecordingWritesARowWheneverThePositionChanges) {
    TempDir dir;
    const std::string path = Record(dir, "rec.wav", '\t');
    const std::vector<std::string> lines = SplitLines(ReadFile(dir.file("rec.aux")));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "; Telvoro auxiliary data file for \"rec.wav\"\r");
    EXPECT_EQ(lines[1],
              ";sample_nr\tunix_date_sec\tlatitude_d\tlongitude_d\th_m_asl\tsp_kmh,volts\r");
    EXPECT_EQ(lines[2],
              "0000000000\t1700000000.00\t+50.000000\t+010.000000\t+0100.0\t+003.0\tfirst\r");
    EXPECT_EQ(lines[3],
              "0000001000\t1700000001.00\t+51.000000\t+011.000000\t+0100.0\t+003.0\trf=198000."
              "000000000000\r");
    EXPECT_EQ(
        lines[4],
        "0000002000\t1700000002.00\t+52.000000\t+012.000000\t+0100.0\t+003.0\tsr=1000.25\tthird\r");
    // The wave file tells readers that the ".aux" file belongs to it.
    EXPECT_NE(ReadFile(path).find(" auxfile=1"), std::string::npos);
}

// What a block read through the front end got from the rows: its position, rate, radio
// frequency, row text and the seconds of its first frame after the recording's start.
struct T_RowData {
    double Latitude;
    double Rate;
    double Frequency;
    const char* Text;
    double Seconds;
};

void ExpectBlockOfRow(C_AnyAudioFileIO& in, int frames, const T_RowData& e, const std::string& label) {
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    std::vector<float> samples(static_cast<size_t>(frames));
    char text[84] = "stale";
    ASSERT_EQ(in.ReadSamples(0, frames, samples.data(), nullptr, &ci, text, sizeof text), frames) << label;
    EXPECT_NEAR(ci.GpsLatitude, e.Latitude, 1e-6) << label;
    EXPECT_EQ(ci.PrecSamplingRate, e.Rate) << label;
    EXPECT_EQ(ci.RadioFrequency, e.Frequency) << label;
    EXPECT_STREQ(text, e.Text) << label;
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(ci.UnixTime) - 1700000000.0L), e.Seconds, 1e-9)
        << label;
}

TEST(AuxFile, PlaybackGivesEachBlockTheDataOfItsRow) {
    TempDir dir;
    const std::string path = Record(dir, "rec.wav", ',');
    auto in = std::make_unique<C_AnyAudioFileIO>();
    char info[1024];
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, info, sizeof info), 1);
    EXPECT_EQ(in->GetLastErrorText(), "");
    // Rows start at 0, 1000 and 2000; from 2000 on no row covers the samples (the last row
    // only ends the range of the one before), and the file's own data applies.
    // The file's own position is that of the first block (its "inf1" text).
    const T_RowData expected[] = {
        {50, 1000, 0, "first", 0.0}, {50, 1000, 0, "first", 0.5}, {51, 1000, 198000, "", 1.0},
        {51, 1000, 198000, "", 1.5}, {50, 1000, 0, "", 2.0},       {50, 1000, 0, "", 2.5},
    };
    for (int block = 0; block < 6; ++block) {
        ExpectBlockOfRow(*in, 500, expected[block], "block " + std::to_string(block));
    }
}

// A seek (the player's loop goes back to frame 0) moves the rows with it: the block after it
// gets the data and time of the row that covers its first frame, backwards as well as forwards.
TEST(AuxFile, AfterASeekTheRowThatCoversTheNewPositionApplies) {
    TempDir dir;
    const std::string path = Record(dir, "rec.wav", ',');
    auto in = std::make_unique<C_AnyAudioFileIO>();
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    std::vector<float> samples(4000);
    ASSERT_EQ(in->ReadSamples(0, 4000, samples.data(), nullptr, nullptr, nullptr, 0), 4000);
    // Rows at 0, 1000 and 2000 (the last one only ends the range of the one before); from
    // 2000 on the file's own position applies.
    const std::pair<int64_t, T_RowData> cases[] = {
        {0, {50, 1000, 0, "first", 0.0}},   {1500, {51, 1000, 198000, "", 1.5}},
        {500, {50, 1000, 0, "first", 0.5}}, {2500, {50, 1000, 0, "", 2.5}},
        {1000, {51, 1000, 198000, "", 1.0}}, {999, {50, 1000, 0, "first", 0.999}},
    };
    for (const auto& [frame, row] : cases) {
        ASSERT_EQ(in->SetParameterByID(AUDIO_PARAM_CURRENT_INDEX, frame), 1) << frame;
        ExpectBlockOfRow(*in, 1, row, "frame " + std::to_string(frame));
    }
    // A seek the file refuses moves nothing: the next frame is 1000, the second row's first.
    EXPECT_EQ(in->SetParameterByID(AUDIO_PARAM_CURRENT_INDEX, 4000), 0);
    ExpectBlockOfRow(*in, 1, {51, 1000, 198000, "", 1.0}, "after the refused seek");
    EXPECT_EQ(in->GetTotalSampleCount(), 4007u);  // frames read since the open, seeks or not
}

TEST(AuxFile, ARowsRateFarFromTheFilesRateIsReplacedByTheNominalRate) {
    TempDir dir;
    const std::string path = dir.file("r.wav");
    {
        auto out = std::make_unique<C_AnyAudioFileIO>();
        T_ChunkInfo ci = MakeChunkInfo(48000, 1000, 1);
        ASSERT_EQ(out->OutOpen(path.c_str(), 0, 0, AUDIO_OUT_INF1 | AUDIO_OUT_AUX_FILE, 16, 1, &ci,
                               1.0, ' '),
                  1);
        const std::vector<float> block(1000, 0.0f);
        for (double rate : {48000.0, 60000.0, 48010.0, 48000.0}) {
            ci.PrecSamplingRate = rate;
            ++ci.GpsSequence;
            ASSERT_EQ(out->WriteSamples(block.data(), &ci, nullptr), 1000);
        }
    }
    auto in = std::make_unique<C_AnyAudioFileIO>();
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    std::vector<float> samples(1000);
    // 60000 lies beyond 1.1 x 48000; 48010 is taken as the calibrated rate.
    for (double expected : {48000.0, 48000.0, 48010.0, 48000.0}) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ASSERT_EQ(in->ReadSamples(0, 1000, samples.data(), nullptr, &ci, nullptr, 0), 1000);
        EXPECT_EQ(ci.PrecSamplingRate, expected);
    }
}

TEST(AuxFile, AMissingAuxFileLeavesTheRecordingOpenWithAnErrorText) {
    TempDir dir;
    const std::string path = Record(dir, "rec.wav", ' ');
    ASSERT_EQ(unlink(dir.file("rec.aux").c_str()), 0);
    auto in = std::make_unique<C_AnyAudioFileIO>();
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(in->GetLastErrorText(), "missing aux file: " + dir.file("rec.aux"));
    EXPECT_EQ(in->IsInputOpen(), 1);
    std::vector<float> samples(100);
    EXPECT_EQ(in->ReadSamples(0, 100, samples.data(), nullptr, nullptr, nullptr, 0), 100);
}

TEST(AuxFile, AppendingToARecordingAddsRowsWithContinuingSampleNumbers) {
    TempDir dir;
    const std::string path = Record(dir, "rec.wav", ' ');
    auto out = std::make_unique<C_AnyAudioFileIO>();
    T_ChunkInfo ci = MakeChunkInfo(1000, 500, 1);
    ci.GpsSequence = 9;
    ci.GpsLatitude = 60.0;
    ASSERT_EQ(
        out->OutOpen(path.c_str(), 0, 1, AUDIO_OUT_INF1 | AUDIO_OUT_AUX_FILE, 16, 1, &ci, 1.0, ' '),
        1);
    const std::vector<float> block(500, 0.0f);
    ASSERT_EQ(out->WriteSamples(block.data(), &ci, nullptr), 500);
    out->CloseFile();
    const std::vector<std::string> lines = SplitLines(ReadFile(dir.file("rec.aux")));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5].substr(0, 21), "0000004000 0000000000");
    EXPECT_NE(lines[5].find("+60.000000"), std::string::npos);
    // The recording keeps its header and its samples, and grew by the block.
    auto in = std::make_unique<C_AnyAudioFileIO>();
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(in->GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 4500);
    std::vector<float> samples(4500);
    ASSERT_EQ(in->ReadSamples(0, 4500, samples.data(), nullptr, nullptr, nullptr, 0), 4500);
    EXPECT_NEAR(samples[3999], 0.5f, 1e-4);
    EXPECT_EQ(samples[4000], 0.0f);
}

}  // namespace

}  // namespace aux_file_test
