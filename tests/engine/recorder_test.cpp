// The recorder: recordings made through the chain (the generator into L1) checked with soxi,
// sox and our own reader; triggered runs from the trigger-time ring; file naming; the
// trigger-time ring; a released trigger without post-trigger time; a file that cannot be
// opened; a pump that stalls shorter and longer than its buffer; and the ".aux" file beside a
// recording.
#include "engine/recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/export_gps_settings.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "engine/circuit_nodes.h"
#include "engine/processing_chain.h"
#include "engine/sound_chunks.h"
#include "engine/trigger_times.h"
#include "engine_test_support.h"
#include "media/media_test_support.h"
#include "media/vorbis_file_io.h"
#include "platform/instance_info.h"
#include "support/small_tmpfs.h"

namespace recorder_test {

namespace {

using engine_test::EngineTest;
using media_test::RunTool;

constexpr int kN = 4800;  // 0.1 s at 48 kS/s
constexpr double kRate = 48000.0;
constexpr long double kStart = 1.7e9L;

class Recorder : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        dir = testing::TempDir() + "/telvoro_recorder_" + std::to_string(getpid());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine_test::UseGeneratorForRecorder();
        UConfig.Downsampled = 0;
        UConfig.AsComplexPairs = 0;
        UConfig.WaveSaveBitsPerSample = 16;
        UConfig.InfoInHeader = 1;
        UConfig.WriteAuxFile = 0;
        UConfig.FileIndex = 0;
        UConfig.TrigRecorderFileMode = CFG_RECORDER_FILE_SEQUENCE;
        UConfig.PreTrigSeconds = 1.0;
        UConfig.PostTrigSeconds = 1.0;
        UConfig.AudioStreamServerProtocol = 0;
        UConfig.StreamOptions = 0;
        UConfig.SdrOptions = CFG_SDR_ADD_VFO_TO_FREQUENCIES;
        UConfig.NcoFreqHz = 7.0e6;
        std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s/rec_nnnn.wav", dir.c_str());
        SOUND_LastGoodChunkSize.store(AllocdChunkSize.load());
        SOUND_PublishSettings();
        T_ErrorHistoryEntry e;
        while (DEBUG_ReadErrorHistory(&e) != 0) {
        }
    }
    void TearDown() override
    {
        SOUND_CloseRecorderFile();
        EngineTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    // One chunk of silence through the chain at the next time; the generator adds its tones.
    void RunChunk()
    {
        for (int i = 0; i < kN; ++i) SndChunks[SND_L0][i] = SndChunks[SND_R0][i] = 0.0f;
        T_ChunkInfo ci = engine_test::Chunk(kN, kRate, time);
        ci.GpsSequence = gpsFix;
        ci.GpsLatitude = 50.0 + gpsFix;
        ci.GpsLongitude = 10.0;
        ASSERT_EQ(SOUND_RunProcessingChain(kN, &ci), 1);
        time += static_cast<long double>(kN) / kRate;
        ++chunks;
    }
    void RunAndPump(int count)
    {
        for (int i = 0; i < count; ++i) {
            RunChunk();
            SOUND_DrainWaveSaveBuffer();
        }
    }
    std::vector<T_ErrorHistoryEntry> History()
    {
        std::vector<T_ErrorHistoryEntry> entries;
        T_ErrorHistoryEntry e;
        while (DEBUG_ReadErrorHistory(&e) != 0) entries.push_back(e);
        return entries;
    }
    static std::string Soxi(const char* flag, const std::string& path)
    {
        std::string out = RunTool({"soxi", flag, path}).output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    // The file's samples as sox decodes them.
    static std::vector<float> SoxSamples(const std::string& path)
    {
        const std::string raw = path + ".f32";
        EXPECT_EQ(RunTool({"sox", path, "-t", "f32", raw}).exitCode, 0);
        const std::string bytes = test_support::ReadFile(raw);
        std::vector<float> v(bytes.size() / sizeof(float));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
        return v;
    }
    // The generator's default signal at sample k of the run (its first sample is one step in).
    static double Expected(long k)
    {
        double sum = 0.0;
        for (double f : {900.0, 1000.0, 1100.0}) sum += 0.1 * std::cos(2.0 * M_PI * f * static_cast<double>(k + 1) / kRate);
        return sum;
    }

    std::string dir;
    long double time = kStart;
    int chunks = 0;
    int gpsFix = 0;  // the position's update counter; the latitude is 50 degrees plus it
};

TEST_F(Recorder, MonoRecordingThroughTheChainReadsBackInSoxAndOurReader)
{
    ASSERT_EQ(SOUND_OpenRecorderFile(static_cast<double>(kStart)), 1);
    RunAndPump(20);
    SOUND_CloseRecorderFile();
    const std::string path = dir + "/rec_0000.wav";
    EXPECT_EQ(Soxi("-r", path), "48000");
    EXPECT_EQ(Soxi("-c", path), "1");
    EXPECT_EQ(Soxi("-b", path), "16");
    EXPECT_EQ(Soxi("-s", path), "96000");
    const std::vector<float> samples = SoxSamples(path);
    ASSERT_EQ(samples.size(), 96000u);
    for (long k = 0; k < 96000; k += 97) ASSERT_NEAR(samples[static_cast<size_t>(k)], Expected(k), 1.0 / 16384) << k;

    C_AnyAudioFileIO in;
    ASSERT_EQ(in.InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    EXPECT_NEAR(in.GetStartTime(), static_cast<double>(kStart), 1e-3);
    EXPECT_DOUBLE_EQ(in.GetSampleRate(), kRate);
    std::vector<float> first(100), second(100);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ASSERT_GT(in.ReadSamples(0, 100, first.data(), second.data(), &ci, nullptr, 0), 0);
    EXPECT_DOUBLE_EQ(ci.RadioFrequency, 7.0e6);
}

// With "save extra data in auxiliary files" the recording gets its ".aux" file: a row with the
// position and the script's row text wherever the position changed, and a wave header that
// names the file, so that playing the recording gives each block its row.
TEST_F(Recorder, ARecordingWithAuxFileGetsARowWhereverThePositionChanged)
{
    UConfig.WriteAuxFile = 1;
    UConfig.Gps.PosEmitInterval = 10;
    UConfig.Gps.ExportColumnSeparator = '\t';
    std::snprintf(SOUND_RecorderAuxText, sizeof SOUND_RecorderAuxText, "%s", "antenna north");
    ASSERT_EQ(SOUND_OpenRecorderFile(static_cast<double>(kStart)), 1);
    for (gpsFix = 1; gpsFix <= 3; ++gpsFix) RunAndPump(gpsFix == 2 ? 2 : 1);
    SOUND_CloseRecorderFile();
    SOUND_RecorderAuxText[0] = '\0';

    const std::string path = dir + "/rec_0000.wav";
    const std::vector<std::string> lines = test_support::SplitLines(test_support::ReadFile(dir + "/rec_0000.aux"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "; Telvoro auxiliary data file for \"rec_0000.wav\"\r");
    EXPECT_EQ(lines[1], ";sample_nr\tunix_date_sec\tlatitude_d\tlongitude_d\th_m_asl\tsp_kmh\r");
    // The second position lasted two chunks; each row starts where its position did.
    const char* rows[] = {"0000000000", "0000004800", "0000014400"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const std::string& line = lines[2 + static_cast<size_t>(row)];
        EXPECT_EQ(line.rfind(std::string(rows[row]) + "\t", 0), 0u) << line;
        EXPECT_NE(line.find("\t+" + std::to_string(51 + row) + ".000000\t"), std::string::npos) << line;
        EXPECT_NE(line.find("\tantenna north\r"), std::string::npos) << line;
    }
    EXPECT_NE(test_support::ReadFile(path).find(" auxfile=1"), std::string::npos);

    C_AnyAudioFileIO in;
    ASSERT_EQ(in.InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    std::vector<float> samples(kN);
    for (double latitude : {51.0, 52.0, 52.0}) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        char text[84] = "";
        ASSERT_EQ(in.ReadSamples(0, kN, samples.data(), nullptr, &ci, text, sizeof text), kN);
        EXPECT_NEAR(ci.GpsLatitude, latitude, 1e-6);
        EXPECT_STREQ(text, "antenna north");
    }
}

// While the stream server runs, the pump hands every block to its feeder, and no recorder
// file is opened for it.
TEST_F(Recorder, ThePumpFeedsTheStreamServersFeeder)
{
    UConfig.StreamOptions = CFG_STREAM_SERVER_RUNNING;
    ASSERT_EQ(SOUND_StreamServerFeeder.OutOpen(nullptr, VORBIS_OPT_TIMESTAMPS, 1, static_cast<int>(kRate), 0.5, kStart), 1);
    SOUND_PrepareWaveFileOutput(0);
    SOUND_StreamOutputActive.store(1);
    RunAndPump(20);
    EXPECT_EQ(SOUND_StreamServerFeeder.GetSamplesSent(), static_cast<uint64_t>(20 * kN));
    EXPECT_EQ(SOUND_RecorderFile.IsOutputOpen(), 0);
    // Without the server's option bit the feeder gets nothing more.
    UConfig.StreamOptions = CFG_STREAM_OUTPUT_RUNNING;
    RunAndPump(2);
    EXPECT_EQ(SOUND_StreamServerFeeder.GetSamplesSent(), static_cast<uint64_t>(20 * kN));
    SOUND_StreamOutputActive.store(0);
    SOUND_StreamServerFeeder.CloseFile("test done");
    SOUND_StreamServerFeeder.FreeContext();
}

// A stream output that refuses a block (here: time stamps wanted, the chunks undated) is
// reported with its reason for every block it refuses; dated blocks go out and the reports stop.
TEST_F(Recorder, EveryBlockTheStreamOutputRefusesIsReported)
{
    UConfig.StreamOptions = CFG_STREAM_OUTPUT_RUNNING;
    const std::string path = dir + "/out.ogg";
    ASSERT_EQ(SOUND_StreamOutputFile.OutOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS, 1, static_cast<int>(kRate), 0.5, kStart), 1);
    SOUND_PrepareWaveFileOutput(0);
    SOUND_StreamOutputActive.store(1);
    History();
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < kN; ++k) SndChunks[SND_L0][k] = SndChunks[SND_R0][k] = 0.0f;
        T_ChunkInfo ci = engine_test::Chunk(kN, kRate, time);
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
        ASSERT_EQ(SOUND_RunProcessingChain(kN, &ci), 1);
        time += static_cast<long double>(kN) / kRate;
        SOUND_DrainWaveSaveBuffer();
    }
    int reports = 0;
    for (const T_ErrorHistoryEntry& e : History()) {
        if (std::string(e.sz511Text).find("Vorbis Streaming Error") == std::string::npos) continue;
        const std::string text = e.sz511Text;  // after the time of the entry
        const std::string reason = "Vorbis Streaming Error: Cannot send/write, invalid timestamp";
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), reason.size())), reason) << text;
        EXPECT_EQ(e.iLevel, DEBUG_LEVEL_ERROR);
        ++reports;
    }
    EXPECT_GE(reports, 3);  // at least one for every pump call
    SOUND_StreamOutputReconnectCountdown = 4;
    RunAndPump(3);
    EXPECT_GT(SOUND_StreamOutputFile.GetSamplesSent(), 0u);
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, -1);
    for (const T_ErrorHistoryEntry& e : History()) {
        EXPECT_EQ(std::string(e.sz511Text).find("Vorbis Streaming Error"), std::string::npos) << e.sz511Text;
    }
    SOUND_StreamOutputActive.store(0);
    SOUND_StreamOutputFile.CloseFile("test done");
    SOUND_StreamOutputFile.FreeContext();
}

TEST_F(Recorder, StereoPairRecordsBothChannels)
{
    UConfig.RecorderSource = NODE_L1 + 256;
    ASSERT_EQ(SOUND_GetRecorderChannelCount(), 2);
    ASSERT_EQ(SOUND_OpenRecorderFile(static_cast<double>(kStart)), 1);
    RunAndPump(10);
    SOUND_CloseRecorderFile();
    const std::string path = dir + "/rec_0000.wav";
    EXPECT_EQ(Soxi("-c", path), "2");
    EXPECT_EQ(Soxi("-s", path), "48000");
    const std::vector<float> samples = SoxSamples(path);
    ASSERT_EQ(samples.size(), 96000u);
    for (long k = 0; k < 48000; k += 101) {
        ASSERT_NEAR(samples[static_cast<size_t>(2 * k)], Expected(k), 1.0 / 16384) << k;
        ASSERT_NEAR(samples[static_cast<size_t>(2 * k + 1)], Expected(k), 1.0 / 16384) << k;
    }
}

// Triggers from the ring: the file starts PreTrigSeconds before the trigger and ends
// PostTrigSeconds after it (to the chunk), and a second file follows the next trigger.
TEST_F(Recorder, TriggeredRunSpansPreAndPostTriggerTime)
{
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED | CFG_RECORDER_UNIVERSAL_TRIGGER;
    UConfig.PreTrigSeconds = 1.0;
    UConfig.PostTrigSeconds = 1.5;
    EXPECT_GT(SOUND_PrepareWaveFileOutput(0), 0.0);
    EXPECT_EQ(SOUND_WaveSaveBuffer.GetCapacity(), 144000);  // at least three seconds
    RunAndPump(30);
    EXPECT_EQ(SOUND_RecorderState.load(), RECORDER_PRE_TRIG);
    EXPECT_EQ(SOUND_GetRecorderState(), 1);
    uint32_t colour = 0;
    EXPECT_STREQ(SOUND_GetRecorderStatusText(1, &colour), "Waiting, 1 s buffered");
    EXPECT_EQ(colour, 0x7FFF7Fu);
    const long double trigger = time - 0.05L;
    SOUND_AddTriggerTime(trigger);
    bool sawPostTrig = false;
    for (int i = 0; i < 40 && SOUND_RecorderState.load() != RECORDER_PRE_TRIG - 100; ++i) {
        RunAndPump(1);
        if (SOUND_RecorderState.load() == RECORDER_POST_TRIG) {
            sawPostTrig = true;
            EXPECT_EQ(std::string(SOUND_GetRecorderStatusText(3, &colour)).rfind("Post-trigger: ", 0), 0u);
        }
        if (SOUND_RecorderState.load() == RECORDER_PRE_TRIG) break;
    }
    EXPECT_TRUE(sawPostTrig);
    EXPECT_EQ(SOUND_RecorderState.load(), RECORDER_PRE_TRIG);
    EXPECT_EQ(SOUND_RecorderFile.IsOutputOpen(), 0);
    const std::string path = dir + "/rec_0000.wav";
    C_AnyAudioFileIO in;
    ASSERT_EQ(in.InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
    // The pump sees the trigger on its next tick and goes back PreTrigSeconds from there; the
    // recording stops within two chunks after PostTrigSeconds past the trigger.
    const double start = in.GetStartTime();
    EXPECT_GE(start, static_cast<double>(trigger) - 1.0 - 1e-3);
    EXPECT_LE(start, static_cast<double>(trigger) - 1.0 + 0.2);
    const double end = start + std::stod(Soxi("-D", path));
    EXPECT_GE(end, static_cast<double>(trigger) + 1.5);
    EXPECT_LE(end, static_cast<double>(trigger) + 1.5 + 0.21);
    in.CloseFile();
    // The next trigger makes the next file.
    SOUND_AddTriggerTime(time - 0.05L);
    RunAndPump(5);
    EXPECT_EQ(SOUND_RecorderFile.IsOutputOpen(), 1);
    EXPECT_EQ(UConfig.FileIndex, 1);
}

// A triggered recording at 48000 S/s, to a wave or an Ogg file, logs the rate the file is
// written at.
TEST_F(Recorder, StartedRecordingLogsTheFilesRate)
{
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED | CFG_RECORDER_UNIVERSAL_TRIGGER;
    for (const char* extension : {"wav", "ogg"}) {
        SCOPED_TRACE(extension);
        const std::string pattern = dir + "/" + extension + "_nnnn." + extension;
        std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s", pattern.c_str());
        UConfig.FileIndex = 0;
        SOUND_ClearTriggerTimes();  // the first round's trigger would start this one at once
        SOUND_PrepareWaveFileOutput(0);
        RunAndPump(12);
        History();
        SOUND_AddTriggerTime(time - 0.05L);
        RunAndPump(3);
        ASSERT_EQ(SOUND_RecorderFile.IsOutputOpen(), 1);
        const std::string name = dir + "/" + extension + "_0000." + extension;
        EXPECT_EQ(engine_test::CountEntries(History(), DEBUG_LEVEL_INFO, "Started recording " + name + ", 48000 S/sec"), 1);
        SOUND_CloseRecorderFile();
        SOUND_ResetRecorder();
    }
}

// Without a post-trigger time the recording ends right after the trigger instead of running
// on until the disk is full.
TEST_F(Recorder, ZeroPostTriggerTimeEndsTheRecording)
{
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED | CFG_RECORDER_UNIVERSAL_TRIGGER;
    UConfig.PostTrigSeconds = 0.0;
    SOUND_PrepareWaveFileOutput(0);
    RunAndPump(20);
    SOUND_AddTriggerTime(time - 0.05L);
    RunAndPump(30);
    EXPECT_EQ(SOUND_RecorderState.load(), RECORDER_PRE_TRIG);
    EXPECT_EQ(SOUND_RecorderFile.IsOutputOpen(), 0);
    const double seconds = std::stod(Soxi("-D", dir + "/rec_0000.wav"));
    EXPECT_LT(seconds, 2.0);
}

TEST_F(Recorder, ReleasedTriggerWithoutPostTimeReturnsToPreTrigger)
{
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED;
    UConfig.PostTrigSeconds = 0.0;
    SOUND_PrepareWaveFileOutput(0);
    RunAndPump(15);
    SOUND_TriggerRecorder(1);
    RunAndPump(1);
    EXPECT_EQ(SOUND_RecorderState.load(), RECORDER_ON);
    SOUND_TriggerRecorder(0);
    EXPECT_EQ(SOUND_RecorderState.load(), RECORDER_PRE_TRIG);
    RunAndPump(1);
    EXPECT_EQ(SOUND_RecorderFile.IsOutputOpen(), 0);
}

TEST_F(Recorder, FailedOpenIsAnErrorShownInRed)
{
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED | CFG_RECORDER_UNIVERSAL_TRIGGER;
    const std::string bad = dir + "/missing/rec_nnnn.wav";
    std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s", bad.c_str());
    SOUND_PrepareWaveFileOutput(0);
    RunAndPump(12);
    History();
    SOUND_AddTriggerTime(time - 0.05L);
    RunAndPump(2);
    EXPECT_EQ(SOUND_RecorderState.load(), RECORDER_ERROR);
    EXPECT_EQ(SOUND_GetRecorderState(), 7);
    uint32_t colour = 0x123456;
    const std::string expected = "Failed to open or create file \"" + dir + "/missing/rec_0000.wav\" !";
    EXPECT_EQ(SOUND_GetRecorderStatusText(7, &colour), expected);
    EXPECT_EQ(colour, 0x0000FFu);
    bool logged = false;
    for (const T_ErrorHistoryEntry& e : History()) {
        if (std::string(e.sz511Text).find(expected) != std::string::npos) {
            logged = true;
            EXPECT_EQ(e.iLevel, DEBUG_LEVEL_ERROR);
        }
    }
    EXPECT_TRUE(logged);
    EXPECT_STREQ(SOUND_RecorderStateName(RECORDER_ERROR), "error");
    EXPECT_STREQ(SOUND_RecorderStateName(6), "illegal");
}

// A recording that fills the disk stops with the system's reason in the error history, once,
// whether the failing write was a block of samples or the periodic push to the disk, for wave
// and Ogg files alike.
TEST_F(Recorder, AFullDiskStopsTheRecordingAndSaysWhyOnce)
{
    for (const char* extension : {"wav", "ogg"}) {
        SCOPED_TRACE(extension);
        test_support::SmallTmpfs disk("64k");
        if (!disk.mounted()) GTEST_SKIP() << disk.why();
        // Leave the recording a few pages: the Ogg file's headers fit, its first seconds do not.
        ASSERT_TRUE(disk.FillUp());
        std::filesystem::resize_file(disk.file("filler"), std::filesystem::file_size(disk.file("filler")) - 12288);
        const std::string name = disk.path() + "/rec_nnnn." + extension;
        std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s", name.c_str());
        SOUND_PublishSettings();
        History();
        ASSERT_EQ(SOUND_OpenRecorderFile(static_cast<double>(time)), 1);
        for (int i = 0; i < 300 && SOUND_RecorderFile.IsOutputOpen() != 0; ++i) RunAndPump(1);
        EXPECT_EQ(SOUND_RecorderFile.IsOutputOpen(), 0) << "the recording went on after the disk was full";
        RunAndPump(3);
        int reports = 0;
        for (const T_ErrorHistoryEntry& e : History()) {
            const std::string text = e.sz511Text;
            if (text.find("Recording to") == std::string::npos) continue;
            ++reports;
            EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
            EXPECT_EQ(e.iLevel, DEBUG_LEVEL_ERROR);
        }
        EXPECT_EQ(reports, 1);
        SOUND_CloseRecorderFile();
    }
}

// The buffer holds three seconds: a two-second stall loses nothing, a five-second stall loses
// what was overwritten, counted and reported once for the episode.
TEST_F(Recorder, StalledPumpLosesNothingShortOfItsBufferAndReportsTheRest)
{
    ASSERT_EQ(SOUND_OpenRecorderFile(static_cast<double>(kStart)), 1);
    RunAndPump(1);
    for (int i = 0; i < 20; ++i) RunChunk();
    SOUND_DrainWaveSaveBuffer();
    EXPECT_EQ(SOUND_RecorderLostPoints, 0u);
    History();
    for (int i = 0; i < 50; ++i) RunChunk();  // 5 s
    SOUND_DrainWaveSaveBuffer();
    const uint64_t capacity = static_cast<uint64_t>(SOUND_WaveSaveBuffer.GetCapacity());
    EXPECT_EQ(SOUND_RecorderLostPoints, 50u * kN - capacity);
    RunAndPump(3);
    int reports = 0;
    for (const T_ErrorHistoryEntry& e : History()) {
        if (std::string(e.sz511Text).find("samples lost") != std::string::npos) {
            ++reports;
            EXPECT_EQ(e.iLevel, DEBUG_LEVEL_ERROR);
            EXPECT_NE(std::string(e.sz511Text).find(std::to_string(50u * kN - capacity)), std::string::npos);
        }
    }
    EXPECT_EQ(reports, 1);
    SOUND_CloseRecorderFile();
    const long written = std::stol(Soxi("-s", dir + "/rec_0000.wav"));
    EXPECT_EQ(static_cast<uint64_t>(written), static_cast<uint64_t>(chunks) * kN - SOUND_RecorderLostPoints);
}

TEST_F(Recorder, FileNamesCountUpPastExistingFiles)
{
    UConfig.FileIndex = 7;
    char name[512];
    SOUND_MakeRecorderFileName(static_cast<double>(kStart), name, sizeof name);
    EXPECT_EQ(std::string(name), dir + "/rec_0007.wav");
    test_support::WriteFile(name, "x");
    SOUND_MakeRecorderFileName(static_cast<double>(kStart), name, sizeof name);
    EXPECT_EQ(std::string(name), dir + "/rec_0008.wav");
    EXPECT_EQ(UConfig.FileIndex, 8);
    std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s/fixed.wav", dir.c_str());
    SOUND_MakeRecorderFileName(static_cast<double>(kStart), name, sizeof name);
    EXPECT_EQ(std::string(name), dir + "/fixed.wav");
    test_support::WriteFile(name, "x");
    SOUND_MakeRecorderFileName(static_cast<double>(kStart), name, sizeof name);
    EXPECT_EQ(std::string(name), dir + "/fixed.wav");
    UConfig.TrigRecorderFileMode = CFG_RECORDER_FILE_APPEND;
    std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s/rec_nnnn.wav", dir.c_str());
    SOUND_MakeRecorderFileName(static_cast<double>(kStart), name, sizeof name);
    EXPECT_EQ(std::string(name), dir + "/rec_nnnn.wav");
}

// A relative recorder name is written in the data-files folder, where the settings dialog
// shows it, whichever folder the program was started from.
TEST_F(Recorder, ARelativeNameIsRecordedInTheDataFolder)
{
    const std::string data = dir + "/data";
    const std::string started = dir + "/started_here";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(started);
    const std::string savedData = APP_DataFilesDirectory();
    const std::filesystem::path savedCwd = std::filesystem::current_path();
    APP_SetDataFilesDirectory(data);
    std::filesystem::current_path(started);
    const struct {
        int mode;
        const char* pattern;
        const char* written;
    } cases[] = {
        {CFG_RECORDER_FILE_SEQUENCE, "rec_nnnn.wav", "/rec_0000.wav"},
        {CFG_RECORDER_FILE_SEQUENCE, "sub/../take_##.wav", "/take_00.wav"},
        {CFG_RECORDER_FILE_OVERWRITE, "fixed.wav", "/fixed.wav"},
    };
    for (const auto& c : cases) {
        UConfig.TrigRecorderFileMode = c.mode;
        UConfig.FileIndex = 0;
        std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s", c.pattern);
        char name[512];
        SOUND_MakeRecorderFileName(static_cast<double>(kStart), name, sizeof name);
        EXPECT_EQ(std::string(name), std::filesystem::path(data + c.written).lexically_normal().string()) << c.pattern;
        ASSERT_EQ(SOUND_OpenRecorderFile(static_cast<double>(kStart)), 1) << c.pattern;
        RunAndPump(2);
        SOUND_CloseRecorderFile();
        EXPECT_TRUE(std::filesystem::exists(data + c.written)) << c.pattern;
    }
    EXPECT_TRUE(std::filesystem::is_empty(started));
    std::filesystem::current_path(savedCwd);
    APP_SetDataFilesDirectory(savedData);
}

TEST_F(Recorder, CapacityCoversThePreTriggerTime)
{
    UConfig.SampleRate = 8000;
    UConfig.NominalOutputSampleRate = 8000;
    SOUND_PublishSettings();
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED;
    UConfig.PreTrigSeconds = 10.0;
    EXPECT_DOUBLE_EQ(SOUND_PrepareWaveFileOutput(0), 8000.0);
    EXPECT_EQ(SOUND_WaveSaveBuffer.GetCapacity(), 88000);
    EXPECT_EQ(SOUND_RecorderState.load(), RECORDER_PRE_TRIG);
}

TEST(TriggerTimes, RingKeepsTheLast256DistinctTimes)
{
    SOUND_ClearTriggerTimes();
    EXPECT_EQ(SOUND_GetLatestTriggerTime(), -1.0L);
    EXPECT_EQ(SOUND_GetNextTriggerTime(0.0), -1.0);
    SOUND_AddTriggerTime(100.0L);
    SOUND_AddTriggerTime(100.0L);
    EXPECT_EQ(SOUND_TriggerTimeHead, 1);
    SOUND_AddTriggerTime(101.0L);
    EXPECT_EQ(SOUND_GetNextTriggerTime(100.0), 101.0);
    EXPECT_EQ(SOUND_GetNextTriggerTime(101.0), -1.0);
    EXPECT_EQ(SOUND_GetNextTriggerTime(99.5), 100.0);
    SOUND_ClearTriggerTimes();
    for (int i = 0; i < 257; ++i) SOUND_AddTriggerTime(1000.0L + i);
    EXPECT_EQ(SOUND_TriggerTimeHead, 1);
    EXPECT_EQ(SOUND_TriggerTimes[0], 1256.0L);
    EXPECT_EQ(SOUND_GetLatestTriggerTime(), 1256.0L);
    EXPECT_EQ(SOUND_GetNextTriggerTime(0.0), 1001.0);  // 1000 was overwritten
    SOUND_ClearTriggerTimes();
}

}  // namespace

}  // namespace recorder_test
