// Ogg/Vorbis files with the time-stamp stream, checked by our reader and by the peers' tools
// (ogginfo, oggdec, oggenc, ffmpeg, sox); the writer's refusals and messages; the feeder's page
// ring and a listener that joins a live stream late.
#include "media/vorbis_file_io.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/media_test_support.h"
#include "media/stream_blocks.h"
#include "support/test_support.h"

namespace vorbis_file_io_test {

namespace {

using media_test::HaveTool;
using media_test::RunTool;

constexpr double kRate = 48000.0;
// The quarter second is exact in binary, so the start time itself adds no rounding error to the
// comparisons. In a block header it must appear as 1700000000 seconds and 250000000 nanoseconds.
constexpr long double kStart = 1700000000.25L;

// Collects the message lines of one reader or writer. A pointer to it travels as the callback's
// user argument, so it has to exist for as long as messages can arrive.
struct Lines {
    std::vector<std::string> text;
    // Counts lines that contain the part, not occurrences: a line holding it twice still adds one.
    // An expected count of 1 therefore also fails when a message is repeated.
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const auto& l : text) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// The user pointer must be the Lines given to SetMessageCallback, as the cast is unchecked. The
// text is copied into a string, so the caller's buffer may be reused afterwards. The two numeric
// arguments are ignored.
void Collect(void* user, int, const char* text, long)
{
    static_cast<Lines*>(user)->text.push_back(text);
}

// A tone chunk of frames at index first of the stream, with a valid date and position.
T_ChunkInfo ToneChunk(int64_t first, int frames, int channels, std::vector<float>* data,
                      double frequency = 1000.0, double amplitude = 0.5)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = kRate;
    ci.NrOfSamplePoints = frames;
    ci.ChannelsPerSample = channels;
    ci.ValidityFlags = 0x1E;
    // The date follows from the frame index alone: first = 4800 gives kStart + 0.1 s. Chunks
    // written back to back therefore carry times without a gap, and a skipped index shows up as a
    // gap in time.
    ci.UnixTime = kStart + static_cast<long double>(first) / kRate;
    ci.GpsLatitude = 52.25;
    ci.GpsLongitude = 13.5;
    ci.GpsHeightASL = 40.0;
    // Samples are interleaved, so the array holds frames times channels values, and frame i of
    // channel c lies at i * channels + c.
    data->resize(static_cast<size_t>(frames) * channels);
    // The phase comes from the absolute index first + i, so the tone runs on without a jump from
    // chunk to chunk. A test can rebuild any stretch of it later by asking for the same index.
    for (int i = 0; i < frames; ++i) {
        // Every channel gets the same value, so a stereo test can hold both channels to the same
        // frequency.
        for (int c = 0; c < channels; ++c) {
            (*data)[static_cast<size_t>(i) * channels + c] = static_cast<float>(
                amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(first + i) / kRate));
        }
    }
    return ci;
}

// Writes seconds of tone in chunks of chunkFrames; returns the frames written.
int64_t WriteTone(C_VorbisFileIO& out, double seconds, int chunkFrames, int channels)
{
    int64_t written = 0;
    const int64_t total = static_cast<int64_t>(seconds * kRate);
    std::vector<float> data;
    while (written < total) {
        // The last chunk takes what is left: 0.3 s is 14400 frames, which in chunks of 1000 makes
        // 14 full ones and one of 400.
        const int n = static_cast<int>(std::min<int64_t>(chunkFrames, total - written));
        const T_ChunkInfo ci = ToneChunk(written, n, channels, &data);
        // A refused chunk fails the test but does not leave the loop. The count below advances by
        // n regardless, so the loop ends even when the writer accepts nothing, and the return
        // value is the number of frames offered.
        EXPECT_EQ(out.WriteSamples(data.data(), &ci, nullptr), n) << out.GetLastErrorText();
        written += n;
    }
    return written;
}

// Frequency from the positive-going zero crossings.
double Frequency(const std::vector<float>& x, double rate)
{
    // Between the first and the last crossing lie crossings - 1 whole periods. Crossings at frames
    // 48, 96 and 144 at 48000 S/s give 2 * 48000 / 96 = 1000 Hz. Partial periods at either end do
    // not count.
    int first = -1;
    int last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    }
    // One crossing marks no period, and first would equal last, so this also keeps the division
    // below from dividing by zero. Silence yields 0, which fails the callers' comparisons.
    if (crossings < 2) return 0;
    return (crossings - 1) * rate / (last - first);
}

// Root mean square from index from to the end; from must be below x.size(), since the mean divides
// by the unsigned difference. Callers multiply the result by the square root of 2 to get a sine's
// amplitude: 0.354 becomes 0.5.
double Rms(const std::vector<float>& x, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// Reads until a call returns no frames. The end of the stream and an error both stop it, so
// callers have to check the length they got. Without a second array the reader is handed a null
// pointer for it.
std::vector<float> ReadAll(C_VorbisFileIO& in, std::vector<float>* second = nullptr)
{
    std::vector<float> all;
    std::vector<float> a(4096);
    std::vector<float> b(4096);
    // The bound keeps a reader that never reports its end from hanging the test; at 4096 frames a
    // call it lies far beyond the lengths used here.
    for (int k = 0; k < 100000; ++k) {
        const int n = in.ReadSamples(0, 4096, a.data(), second != nullptr ? b.data() : nullptr, nullptr);
        if (n <= 0) break;
        all.insert(all.end(), a.begin(), a.begin() + n);
        if (second != nullptr) second->insert(second->end(), b.begin(), b.begin() + n);
    }
    return all;
}

TEST(VorbisFileIoTest, OurFileWithTimeStampsPassesThePeerTools)
{
    if (!HaveTool("ogginfo") || !HaveTool("oggdec")) GTEST_SKIP() << "vorbis-tools missing";
    test_support::TempDir dir;
    const std::string path = dir.file("tone.ogg");
    {
        // The writer must be closed and gone before the tools open the file, because the last
        // pages and the end-of-stream marks are only complete after CloseFile.
        C_VorbisFileIO out;
        ASSERT_EQ(out.OutOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS, 1, 48000, 0.5, kStart), 1);
        WriteTone(out, 3.0, 4800, 1);
        out.CloseFile("done");
    }
    const auto info = RunTool({"ogginfo", path});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    // The output is searched as well as the exit code, in both spellings, so a complaint that
    // leaves the exit code at 0 still fails the test.
    EXPECT_EQ(info.output.find("WARNING"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;
    const std::string wav = dir.file("tone.wav");
    ASSERT_EQ(RunTool({"oggdec", "-Q", "-o", wav, path}).exitCode, 0);
    auto in = std::make_unique<C_AnyAudioFileIO>();
    ASSERT_EQ(in->InOpen(wav.c_str(), AUDIO_FILE_TYPE_WAVE, 0, nullptr, 0), 1);
    std::vector<float> samples;
    media_test::ReadAll(*in, &samples, nullptr);
    // Every frame written comes back: nothing short of a page is dropped at the close.
    EXPECT_EQ(samples.size(), static_cast<size_t>(3 * 48000));
    EXPECT_NEAR(Frequency(samples, kRate), 1000.0, 1.0);
    // The first 4800 frames, 0.1 s, are left out so that the start of the decoded signal does not
    // affect the level.
    EXPECT_NEAR(Rms(samples, 4800) * std::sqrt(2.0), 0.5, 0.02);
}

// A recording reaches the disk every few seconds, also at a low bit rate where the file's block
// buffer would take a minute to fill: a program killed after six seconds (the file copied as it
// lies on the disk, unclosed) leaves at least three seconds that readers take.
TEST(VorbisFileIoTest, AnOpenRecordingReachesTheDiskEveryFewSeconds)
{
    test_support::TempDir dir;
    const std::string path = dir.file("live.ogg");
    const std::string copy = dir.file("as_killed.ogg");
    // This writer stays open until the end of the test. Closing it before the copy would flush
    // everything and make the test pass without proving anything.
    C_VorbisFileIO out;
    ASSERT_EQ(out.OutOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS, 1, 48000, 0.5, kStart), 1);
    WriteTone(out, 6.0, 4800, 1);
    std::filesystem::copy_file(path, copy);
    auto in = std::make_unique<C_AnyAudioFileIO>();
    ASSERT_EQ(in->InOpen(copy.c_str(), 0, 0, nullptr, 0), 1) << in->GetLastErrorText();
    std::vector<float> samples;
    media_test::ReadAll(*in, &samples, nullptr);
    // 288000 frames were written; at least 144000 of them must be readable from the unclosed copy.
    EXPECT_GE(samples.size(), static_cast<size_t>(3 * 48000));
    if (HaveTool("soxi")) {
        const auto seconds = RunTool({"soxi", "-D", copy});
        EXPECT_EQ(seconds.exitCode, 0) << seconds.output;
        // atof yields 0 for text that is no number, so an unreadable duration fails here too.
        EXPECT_GE(std::atof(seconds.output.c_str()), 3.0) << seconds.output;
    }
    out.CloseFile("done");
}

// A recording closed before its first samples holds not even the stream headers: no empty file
// that players reject is left behind.
TEST(VorbisFileIoTest, AnEmptyRecordingLeavesNoFile)
{
    test_support::TempDir dir;
    const std::string path = dir.file("empty.ogg");
    C_VorbisFileIO out;
    ASSERT_EQ(out.OutOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS, 1, 48000, 0.5, kStart), 1);
    // The file exists as soon as the output is open, so its absence after the close shows that
    // CloseFile removed it, not that it was never created.
    EXPECT_TRUE(std::filesystem::exists(path));
    out.CloseFile("done");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(VorbisFileIoTest, BothLogicalStreamsEndWithAnEndOfStreamPage)
{
    test_support::TempDir dir;
    const std::string path = dir.file("eos.ogg");
    {
        C_VorbisFileIO out;
        ASSERT_EQ(out.OutOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS, 2, 48000, 0.5, kStart), 1);
        WriteTone(out, 0.3, 1000, 2);
        out.CloseFile("done");
    }
    const std::string bytes = test_support::ReadFile(path);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes into libogg's buffer in one piece. ogg_sync_wrote must then say how many
    // bytes were filled in, or no page would be found in them.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_page page;
    std::map<int, int> eos;  // per serial number
    int audioSerial = -1;
    int64_t lastGranule = -1;
    // Only a return of 1 delivers a page. Both a lack of data and a skipped, damaged stretch end
    // the loop, so a break in the page sequence would show up as missing end marks below.
    while (ogg_sync_pageout(&sync, &page) == 1) {
        const int serial = ogg_page_serialno(&page);
        // Adding 0 also creates the map entry, so a stream that never ends is still counted, with
        // the value 0, and fails the check for exactly one end mark.
        eos[serial] += ogg_page_eos(&page) ? 1 : 0;
        // The Vorbis stream's first page begins with its identification header.
        if (ogg_page_bos(&page) && page.body_len > 7 && std::memcmp(page.body + 1, "vorbis", 6) == 0) {
            audioSerial = serial;
        }
        // This relies on the identification page coming before the other audio pages: audioSerial
        // is set there, and from then on the position of the latest audio page is kept.
        if (serial == audioSerial) lastGranule = ogg_page_granulepos(&page);
    }
    // The page's pointers lead into the memory of sync, so the clear has to wait until the last
    // page has been looked at.
    ogg_sync_clear(&sync);
    ASSERT_EQ(eos.size(), 2u);
    for (const auto& [serial, count] : eos) EXPECT_EQ(count, 1) << "stream " << serial;
    EXPECT_NE(audioSerial, -1);
    // The granule position counts frames, not samples of all channels: 14400 for this stereo file,
    // not 28800.
    EXPECT_EQ(lastGranule, static_cast<int64_t>(0.3 * 48000));
}

// Each file's streams get random serial numbers: ogginfo finds nothing to warn about, and two
// files do not share their numbers.
TEST(VorbisFileIoTest, StreamsGetRandomSerialNumbersThatOgginfoAccepts)
{
    // Unlike the tests that skip when a tool is missing, this one fails without ogginfo.
    ASSERT_TRUE(media_test::HaveTool("ogginfo")) << "ogginfo is missing: run scripts/install-deps.sh";
    test_support::TempDir dir;
    std::vector<std::string> infos;
    for (const char* name : {"a.ogg", "b.ogg"}) {
        const std::string path = dir.file(name);
        {
            C_VorbisFileIO out;
            ASSERT_EQ(out.OutOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS, 2, 48000, 0.5, kStart), 1);
            WriteTone(out, 0.3, 1000, 2);
            out.CloseFile("done");
        }
        const media_test::ToolResult r = media_test::RunTool({"ogginfo", path});
        EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
        // The text from the first "serial" to the end of its line is kept, so one stream's number
        // per file is compared. Without a line break the subtraction gives a huge length, which
        // substr cuts to the rest of the output.
        const size_t at = r.output.find("serial");
        ASSERT_NE(at, std::string::npos) << r.output;
        infos.push_back(r.output.substr(at, r.output.find('\n', at) - at));
    }
    EXPECT_NE(infos[0], infos[1]);
}

TEST(VorbisFileIoTest, ReadingBackGivesTheStampedTimePositionAndAllFrames)
{
    test_support::TempDir dir;
    const std::string path = dir.file("stamped.ogg");
    {
        C_VorbisFileIO out;
        ASSERT_EQ(out.OutOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS, 2, 48000, 0.5, kStart), 1);
        WriteTone(out, 4.0, 4000, 2);
        // Frames are counted once whatever the number of channels: 192000 here, although 384000
        // values were passed in.
        EXPECT_EQ(out.GetSamplesSent(), 4u * 48000u);
        out.CloseFile("done");
    }
    C_VorbisFileIO in;
    Lines lines;
    in.SetMessageCallback(Collect, &lines);
    ASSERT_EQ(in.InOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS), 1) << in.GetLastErrorText();
    EXPECT_EQ(in.GetSampleRate(), 48000.0);
    EXPECT_EQ(in.GetNrChannels(), 2);
    EXPECT_EQ(in.GetFileType(), 3);
    // Reads of 3000 frames do not line up with the 4000 frames written at a time. The second read
    // starts at frame 3000, inside the first chunk, so its time must be worked out for that frame
    // and not copied from a chunk's start.
    std::vector<float> a(3000);
    std::vector<float> b(3000);
    int64_t index = 0;
    // The file needs 64 reads of 3000 frames; the limit only stops a reader that never ends.
    for (int k = 0; k < 200; ++k) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const int n = in.ReadSamples(0, 3000, a.data(), b.data(), &ci);
        if (n <= 0) break;
        const long double expected = kStart + static_cast<long double>(index) / kRate;
        // Both times are subtracted as long double before the result is narrowed. The tolerance is
        // half a frame, about 10.4 microseconds, so a time that is off by one whole frame fails.
        ASSERT_NEAR(static_cast<double>(static_cast<long double>(ci.UnixTime) - expected), 0.0, 0.5 / kRate)
            << "block at frame " << index;
        EXPECT_NE(ci.ValidityFlags & CHUNK_INFO_VALID_DATE, 0u);
        EXPECT_NE(ci.ValidityFlags & CHUNK_INFO_SAMPLE_RATE_OK, 0u);
        EXPECT_DOUBLE_EQ(ci.PrecSamplingRate, 48000.0);
        EXPECT_DOUBLE_EQ(ci.GpsLatitude, 52.25);
        EXPECT_DOUBLE_EQ(ci.GpsLongitude, 13.5);
        index += n;
    }
    EXPECT_EQ(index, 4 * 48000);
    EXPECT_GE(in.GetParameterByID(20), 4);
    EXPECT_EQ(lines.Count("Received VT_OGG_HDR, serial "), 1);
    EXPECT_EQ(lines.Count(", 2 chans, 48000 S/s"), 1);
    EXPECT_EQ(lines.Count("Received 1st VT_OGG_BLK, serial "), 1);
    EXPECT_EQ(lines.Count("Found vorbis stream, serial "), 1);
    EXPECT_EQ(lines.Count("not plausible"), 0);  // the first stamp has nothing to disagree with
    // The value is in units of 1024 bytes, rounded down, and matches the file size because the
    // loop above has read to the end.
    EXPECT_EQ(in.GetParameterByID(2), static_cast<int64_t>(std::filesystem::file_size(path) / 1024));
}

TEST(VorbisFileIoTest, PeerEncodedFilesReadWithTheirRateChannelsAndTone)
{
    if (!HaveTool("sox") || !HaveTool("oggenc") || !HaveTool("ffmpeg")) GTEST_SKIP() << "peer tools missing";
    test_support::TempDir dir;
    const std::string wav = dir.file("sox.wav");
    // With -n sox takes no input file and generates the signal itself: 2 s of a 440 Hz sine at
    // half scale, alike in both channels.
    ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine",
                       "440", "vol", "0.5"})
                  .exitCode,
              0);
    const std::string a = dir.file("oggenc.ogg");
    const std::string b = dir.file("ffmpeg.ogg");
    ASSERT_EQ(RunTool({"oggenc", "-Q", "-q", "5", "-o", a, wav}).exitCode, 0);
    ASSERT_EQ(RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, "-c:a", "libvorbis", b})
                  .exitCode,
              0);
    for (const std::string& path : {a, b}) {
        SCOPED_TRACE(path);
        C_VorbisFileIO in;
        ASSERT_EQ(in.InOpen(path.c_str(), 0), 1) << in.GetLastErrorText();
        EXPECT_EQ(in.GetSampleRate(), 44100.0);
        EXPECT_EQ(in.GetNrChannels(), 2);
        std::vector<float> right;
        const std::vector<float> left = ReadAll(in, &right);
        // 2 s at 44100 S/s are 88200 frames. The length may differ by up to 2048 frames, as these
        // files come from other encoders, while our own files are held to the exact count.
        EXPECT_NEAR(static_cast<double>(left.size()), 88200.0, 2048.0);
        EXPECT_NEAR(Frequency(left, 44100.0), 440.0, 1.0);
        EXPECT_NEAR(Frequency(right, 44100.0), 440.0, 1.0);
        EXPECT_NEAR(Rms(left, 4410) * std::sqrt(2.0), 0.5, 0.03);
    }
}

TEST(VorbisFileIoTest, MonoFileReadWithTwoArraysGivesZerosInTheSecond)
{
    test_support::TempDir dir;
    const std::string path = dir.file("mono.ogg");
    {
        C_VorbisFileIO out;
        ASSERT_EQ(out.OutOpen(path.c_str(), 0, 1, 48000, 0.5, kStart), 1);
        WriteTone(out, 0.5, 4800, 1);
        out.CloseFile("done");
    }
    C_VorbisFileIO in;
    ASSERT_EQ(in.InOpen(path.c_str(), 0), 1);
    std::vector<float> second;
    const std::vector<float> first = ReadAll(in, &second);
    ASSERT_EQ(first.size(), 24000u);
    // A sine of amplitude 0.5 has an RMS near 0.354. This rules out a reader that returns zeros in
    // both arrays, which would pass the loop below.
    EXPECT_GT(Rms(first, 0), 0.2);
    for (float v : second) ASSERT_EQ(v, 0.0f);
}

TEST(VorbisFileIoTest, WriterWaitsForAValidDateAndReportsGaps)
{
    test_support::TempDir dir;
    C_VorbisFileIO out;
    Lines lines;
    out.SetMessageCallback(Collect, &lines);
    ASSERT_EQ(out.OutOpen(dir.file("gap.ogg").c_str(), VORBIS_OPT_TIMESTAMPS, 1, 48000, 0.5, kStart), 1);
    EXPECT_EQ(out.GetStreamState(), 5);
    std::vector<float> data;
    T_ChunkInfo ci = ToneChunk(0, 480, 1, &data);
    // Replacing all flags leaves the sample rate as the only valid entry. The time is still filled
    // in, but no longer marked valid, and that alone must make the writer take 0 frames.
    ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
    EXPECT_EQ(out.WriteSamples(data.data(), &ci, nullptr), 0);
    EXPECT_EQ(lines.Count("Cannot send/write, invalid timestamp"), 1);
    EXPECT_EQ(out.GetSamplesSent(), 0u);
    // The first accepted chunk starts at index 480, not 0. The refused frames are not reported as
    // a gap, since only one gap line is expected in the whole test.
    ci = ToneChunk(480, 480, 1, &data);
    EXPECT_EQ(out.WriteSamples(data.data(), &ci, nullptr), 480);
    // The state moves from 5 to 2 with the first chunk accepted, not already at the open.
    EXPECT_EQ(out.GetStreamState(), 2);
    // The previous chunk covered frames 480 to 959, so 960 would follow on without a gap. Starting
    // 48 frames later leaves 48 / 48000 = 0.001 s.
    ci = ToneChunk(960 + 48, 480, 1, &data);  // 1 ms late
    EXPECT_EQ(out.WriteSamples(data.data(), &ci, nullptr), 480);
    EXPECT_EQ(lines.Count("WriteSamples: TS gap, dt=0.001 sec"), 1);
    // The gap is reported but not filled: only the two accepted chunks of 480 frames count, not
    // the 48 frames between them.
    EXPECT_EQ(out.GetSamplesSent(), 960u);
}

TEST(VorbisFileIoTest, SettersKeepTheirLimitsAndTextsStayExact)
{
    C_VorbisFileIO io;
    // Asked before anything made its context, it answers as a fresh one.
    EXPECT_EQ(io.GetParameterByID(1), 0);
    EXPECT_EQ(io.GetParameterByID(3), 1);
    EXPECT_EQ(io.GetParameterByID(6), 1);
    EXPECT_EQ(io.GetParameterByID(10), 0);
    EXPECT_EQ(io.GetParameterByID(20), 0);
    EXPECT_EQ(io.GetParameterByID(22), -1);
    EXPECT_EQ(io.GetParameterByID(99), -1);
    // A refused value returns 0 and leaves the old setting in place, as the next line checks. An
    // accepted one returns the new channel count, whereas SetParameterByID answers with 1.
    EXPECT_EQ(io.SetNrChannels(9), 0);
    EXPECT_EQ(io.GetNrChannels(), 1);
    EXPECT_EQ(io.SetNrChannels(2), 2);
    EXPECT_EQ(io.SetParameterByID(21, 9), 0);
    EXPECT_EQ(io.SetParameterByID(21, 8), 1);
    EXPECT_EQ(io.GetParameterByID(21), 8);
    EXPECT_STREQ(VORBIS_ErrorText(-140), "timeout");
    EXPECT_STREQ(VORBIS_ErrorText(-99), "unknown error code (-99)");
    // Only negative codes stand for errors; a positive one gets a text of its own instead of the
    // one for unknown codes.
    EXPECT_STREQ(VORBIS_ErrorText(3), "Code 3 is not an error !");
    EXPECT_STREQ(VORBIS_StreamKindName(2), "NonCompr.");
    EXPECT_STREQ(VORBIS_StreamKindName(7), "???");
    const char* text = "uncompressed, rest";
    int type = -1;
    int sample = -1;
    // The parser moves the caller's pointer past the word it understood and the comma behind it.
    // The blank after the comma stays, so parsing can go on from " rest".
    EXPECT_EQ(VORBIS_ParseStreamFormat(&text, &type, &sample), 0);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(sample, 6);
    EXPECT_STREQ(text, " rest");
}

TEST(VorbisFileIoTest, UncompressedFileRoundTripKeepsFramesAndTimes)
{
    test_support::TempDir dir;
    const std::string path = dir.file("blocks.dat");
    {
        C_VorbisFileIO out;
        // Format and sample type are set before OutOpen, which starts the output with them.
        out.SetParameterByID(1, 7);
        out.SetParameterByID(21, VT_SAMPLE_FLOAT32);
        ASSERT_EQ(out.OutOpen(path.c_str(), 0, 2, 48000, 0.5, kStart), 1);
        WriteTone(out, 0.5, 4800, 2);
        out.CloseFile("done");
    }
    // Python's struct reads the blocks as the peers' tools define them.
    const auto parsed = RunTool(
        {"python3", "-c",
         "import struct,sys\n"
         "d=open(sys.argv[1],'rb').read(); p=0; n=0; first=None\n"
         "while p < len(d):\n"
         "  sync,hl,z,bt=struct.unpack_from('<IIII',d,p)\n"
         "  assert sync==0x80008000 and hl==64 and z==0 and bt==1\n"
         "  m,fl,bs,ch,sr,s,ns,v,fr,sp,cal=struct.unpack_from('<IIIIIIIIIId',d,p+16)\n"
         "  assert m==27859 and fl==2 and v==1 and cal==1.0\n"
         "  if first is None: first=(s,ns,ch,sr)\n"
         "  p+=hl+fr*ch*4; n+=fr\n"
         "print(n, *first)\n",
         path});
    // Each assert in the script ends Python with a non-zero exit code, so this line covers the
    // header fields of every block, while the printed line covers the total and the first block
    // only.
    EXPECT_EQ(parsed.exitCode, 0);
    // 0.5 s gives 24000 frames, followed by the first block's seconds, nanoseconds, channels and
    // rate. The fraction of kStart, 0.25 s, becomes 250000000 ns.
    EXPECT_EQ(parsed.output, "24000 1700000000 250000000 2 48000\n");
    C_VorbisFileIO in;
    ASSERT_EQ(in.InOpen(path.c_str(), 0), 1) << in.GetLastErrorText();
    EXPECT_EQ(in.GetNrChannels(), 2);
    std::vector<float> a(4800);
    std::vector<float> b(4800);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ASSERT_EQ(in.ReadSamples(0, 4800, a.data(), b.data(), &ci), 4800);
    // The chunk info is reset between the reads, so the time checked below must come from the
    // second read.
    ChunkInfo_Init(&ci);
    ASSERT_EQ(in.ReadSamples(0, 4800, a.data(), b.data(), &ci), 4800);
    // The second read starts at frame 4800, which is 0.1 s after the start.
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(ci.UnixTime) - (kStart + 0.1L)), 0.0, 1e-6);
    std::vector<float> expect;
    ToneChunk(4800, 4800, 2, &expect);
    // The array a holds the first channel alone, while expect is interleaved, hence the index 2 *
    // i. A step of 97 frames is two periods of 48 plus one frame, so the 50 samples compared pass
    // through all phases of the tone.
    for (int i = 0; i < 4800; i += 97) EXPECT_FLOAT_EQ(a[i], expect[2 * i]);
}

// Streams of uncompressed blocks, whether their type was given or found in their first bytes,
// open with a line that names their format, and count the bytes they read. Their blocks carry
// valid times, which makes them VT_BLOCK streams ("VLF-RX") from the first header on.
struct BlockFormatCase {
    int fileType;  // given before the open; 0 = found in the first bytes
    int sampleType;
    int channels;
    const char* formatLine;
};

TEST(VorbisFileIoTest, BlockStreamsNameTheirFormatAndCountTheBytesRead)
{
    const BlockFormatCase cases[] = {
        {7, VT_SAMPLE_INT16, 1, "Format=VLF-RX, dtype=int16, chns=1, SR=48000 ."},
        {7, VT_SAMPLE_FLOAT64, 2, "Format=VLF-RX, dtype=float64, chns=2, SR=48000 ."},
        {0, VT_SAMPLE_FLOAT32, 2, "Format=VLF-RX, dtype=float32, chns=2, SR=48000 ."},
        {0, VT_SAMPLE_INT8, 1, "Format=VLF-RX, dtype=int8, chns=1, SR=48000 ."},
    };
    for (const BlockFormatCase& k : cases) {
        SCOPED_TRACE(k.formatLine);
        test_support::TempDir dir;
        const std::string path = dir.file("blocks.dat");
        {
            C_VorbisFileIO out;
            out.SetParameterByID(1, 7);
            out.SetParameterByID(21, k.sampleType);
            ASSERT_EQ(out.OutOpen(path.c_str(), 0, k.channels, 48000, 0.5, kStart), 1);
            WriteTone(out, 0.5, 4800, k.channels);
            out.CloseFile("done");
        }
        C_VorbisFileIO in;
        Lines lines;
        in.SetMessageCallback(Collect, &lines);
        // The type must be set before the open. Where the case holds 0 nothing is set, and the
        // reader has to tell the format from the data.
        if (k.fileType != 0) in.SetParameterByID(1, k.fileType);
        ASSERT_EQ(in.InOpen(path.c_str(), 0), 1) << in.GetLastErrorText();
        EXPECT_EQ(lines.Count(k.formatLine), 1) << ::testing::PrintToString(lines.text);
        // This parameter is the size of one frame in bytes over all channels: 2 for mono int16, 16
        // for stereo float64.
        EXPECT_EQ(in.GetParameterByID(6), VORBIS_SampleSize(static_cast<uint32_t>(k.sampleType)) * k.channels);
        std::vector<float> second;
        EXPECT_EQ(ReadAll(in, k.channels > 1 ? &second : nullptr).size(), 24000u);
        // The count equals the file size only after the whole stream has been read, so this has to
        // follow ReadAll.
        EXPECT_EQ(in.GetParameterByID(2), static_cast<int64_t>(std::filesystem::file_size(path) / 1024));
        EXPECT_EQ(lines.Count("not plausible"), 0);
    }
}

// A stream that cannot be opened, for reading or for sending, names the cause: the network
// client's own line when it gave one, else the text of its error code.
TEST(VorbisFileIoTest, StreamsThatCannotOpenNameTheCause)
{
    // The port was free when asked for and nothing in the test listens on it, so the connection
    // fails without any outside network.
    const std::string closed = "http://127.0.0.1:" + std::to_string(media_test::FreeLoopbackPort()) + "/x";
    const struct {
        std::string url;
        const char* text;
    } cases[] = {
        {"http:///no-host", "Couldn't open URL: Bad URL syntax"},
        {closed, "Couldn't open URL: Failed to connect 127.0.0.1 : "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        C_VorbisFileIO in;
        EXPECT_EQ(in.InOpen(k.url.c_str(), 0), 0);
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. What follows the address in the connect message is left open.
        EXPECT_EQ(in.GetLastErrorText().rfind(k.text, 0), 0u) << in.GetLastErrorText();
        C_VorbisFileIO out;
        EXPECT_EQ(out.OutOpen(k.url.c_str(), 0, 1, 8000, 0.5, kStart), 0);
        EXPECT_EQ(out.GetLastErrorText().rfind(k.text, 0), 0u) << out.GetLastErrorText();
        EXPECT_FALSE(out.IsOutputOpen());
    }
}

// A stream whose first bytes come too slowly for the format to be told times out; one that
// brings enough bytes of no known format lacks the headers.
TEST(VorbisFileIoTest, AStreamTooSlowToTellItsFormatTimesOut)
{
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
    const struct {
        const char* mode;
        const char* text;
    } cases[] = {
        {"drip", "OV error: timeout"},
        {"trickle", "OV error: missing headers"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        media_test::PythonServer server(media_test::kSlowHttpServer, k.mode);
        ASSERT_GT(server.Port(), 0);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/live";
        C_VorbisFileIO in;
        EXPECT_EQ(in.InOpen(url.c_str(), 0), 0);
        // The whole text is compared, not a prefix, so the two causes cannot be mistaken for each
        // other.
        EXPECT_EQ(in.GetLastErrorText(), k.text);
        EXPECT_FALSE(in.IsInputOpen());
    }
}

// A network stream counts the bytes it received; once its server has gone, a read says why
// nothing more comes, in the words of the error code.
TEST(VorbisFileIoTest, NetworkStreamCountsItsBytesAndNamesTheReadError)
{
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
    media_test::PythonServer server(media_test::kToneSource, "1");
    ASSERT_GT(server.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/tone";
    C_VorbisFileIO in;
    Lines lines;
    in.SetMessageCallback(Collect, &lines);
    in.SetParameterByID(1, 7);
    ASSERT_EQ(in.InOpen(url.c_str(), 0), 1) << in.GetLastErrorText();
    std::vector<float> a(1000);
    int total = 0;
    for (int k = 0; k < 100 && total < 8000; ++k) {
        // A negative return is counted as 0, so an error cannot lower the total. The loop ends at
        // 8000 frames or after 100 reads, whichever comes first.
        total += std::max(0, in.ReadSamples(0, 1000, a.data(), nullptr, nullptr));
    }
    EXPECT_EQ(total, 8000);
    EXPECT_EQ(in.ReadSamples(0, 1000, a.data(), nullptr, nullptr), 0);
    EXPECT_GE(lines.Count("Stream read error: Socket not open"), 1);
    // Equal counts mean that no read error with any other cause was reported. The line before
    // makes sure that the two counts are not both zero.
    EXPECT_EQ(lines.Count("Stream read error: "), lines.Count("Stream read error: Socket not open"));
    // Ten blocks, each a 64-byte header and 800 samples of 2 bytes, make 16640 bytes. Integer
    // division by 1024 turns that into 16.
    EXPECT_EQ(in.GetParameterByID(2), 10 * (64 + 800 * 2) / 1024);
    // One time stamp is counted for each of the ten blocks.
    EXPECT_EQ(in.GetParameterByID(20), 10);
    EXPECT_EQ(lines.Count("not plausible"), 0);
}

// A bare VT_BLOCK stream says in each header whether its time is valid: only valid times become
// time stamps, so the reader's chunks carry a valid date only then.
TEST(VorbisFileIoTest, VtBlockStreamGivesAValidDateOnlyForValidTimes)
{
    for (const uint32_t valid : {1u, 0u}) {
        SCOPED_TRACE(valid);
        test_support::TempDir dir;
        const std::string path = dir.file("stream.vlfrx");
        std::vector<uint8_t> bytes;
        for (int block = 0; block < 4; ++block) {
            VT_BLOCK h{};
            h.magic = VT_BLOCK_MAGIC;
            h.flags = VT_SAMPLE_INT16;
            h.bsize = 800;
            h.chans = 1;
            h.sample_rate = 8000;
            // Each block lasts 800 / 8000 = 0.1 s, so block 3 gets 300000000 ns. The carry into
            // the seconds would start at block 10, which these four blocks do not reach.
            h.secs = 1700000000u + static_cast<uint32_t>(block / 10);
            h.nsec = static_cast<uint32_t>(block % 10) * 100000000u;
            h.valid = valid;
            h.srcal = 1.0;
            const auto* p = reinterpret_cast<const uint8_t*>(&h);
            // The header goes into the file exactly as it lies in memory, so the struct's layout
            // and the machine's byte order define the bytes that the reader gets.
            bytes.insert(bytes.end(), p, p + sizeof h);
            bytes.insert(bytes.end(), 800 * 2, 0x10);
        }
        test_support::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        C_VorbisFileIO in;
        in.SetParameterByID(1, 8);
        ASSERT_EQ(in.InOpen(path.c_str(), 0), 1) << in.GetLastErrorText();
        EXPECT_EQ(in.GetFileType(), 8);
        // This start time serves as the clock when the headers' times are not valid. With valid
        // headers it must have no effect, as the expected times below show.
        in.SetStartTime(1000.0L);
        // One read takes one and a half blocks. The second therefore starts in the middle of block
        // 1, at 1200 / 8000 = 0.15 s, where no header gives the time directly.
        std::vector<float> a(1200);
        for (int read = 0; read < 2; ++read) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ASSERT_EQ(in.ReadSamples(0, 1200, a.data(), nullptr, &ci), 1200);
            const long double expected = valid != 0 ? 1700000000.0L + 0.15L * read : 1000.0L + 0.15L * read;
            EXPECT_NEAR(static_cast<double>(static_cast<long double>(ci.UnixTime) - expected), 0.0, 1e-6);
            EXPECT_EQ((ci.ValidityFlags & CHUNK_INFO_VALID_DATE) != 0, valid != 0);
        }
        // The two reads return 2400 frames, the content of three blocks, yet four stamps are
        // expected: the reader has already taken in the last block. Blocks without a valid time
        // add nothing to the count.
        EXPECT_EQ(in.GetParameterByID(20), valid != 0 ? 4 : 0);
    }
}

// The feeder keeps the newest pages; a listener that joins late gets the headers, then the
// newest page, and its times agree with the sender's within one sample.
TEST(VorbisFileIoTest, LateJoinerOfAFeederGetsTheSendersTimes)
{
    C_VorbisFileIO feeder;
    // Without a file name or URL the writer keeps its pages in memory, where GetStreamHeaders and
    // ReadBufferedPages fetch them.
    ASSERT_EQ(feeder.OutOpen(nullptr, VORBIS_OPT_TIMESTAMPS, 1, 48000, 0.5, kStart), 1);
    WriteTone(feeder, 6.0, 4800, 1);
    std::vector<uint8_t> got(1 << 20);
    int64_t page = 0;
    int length = feeder.GetStreamHeaders(got.data(), static_cast<int>(got.size()), &page);
    ASSERT_GT(length, 0);
    // GetStreamHeaders has set page to the newest page; the listener begins with the one after it.
    // The check on old below confirms this numbering.
    ++page;
    // An old page number: the listener is moved to the newest page.
    int64_t old = 1;
    // The call that moves a listener forward returns no bytes, only the new page number. A
    // listener has to call again to get data.
    EXPECT_EQ(feeder.ReadBufferedPages(got.data(), 100000, &old), 0);
    EXPECT_EQ(old, page - 1);
    std::vector<float> data;
    // The tone goes on at the frame count already sent, so neither its phase nor its time jumps at
    // the join.
    int64_t written = static_cast<int64_t>(feeder.GetSamplesSent());
    for (int k = 0; k < 40; ++k) {
        const T_ChunkInfo ci = ToneChunk(written, 4800, 1, &data);
        ASSERT_EQ(feeder.WriteSamples(data.data(), &ci, nullptr), 4800);
        written += 4800;
        EXPECT_GE(feeder.GetNumPagesWaiting(page), 0);
        // Pages are appended right behind the headers, with only the remaining room offered. The
        // call advances page itself, so the loop must not do so as well.
        length += feeder.ReadBufferedPages(got.data() + length, static_cast<int>(got.size()) - length, &page);
    }
    test_support::TempDir dir;
    const std::string path = dir.file("joined.ogg");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(got.data(), 1, static_cast<size_t>(length), f);
        std::fclose(f);
    }
    C_VorbisFileIO in;
    ASSERT_EQ(in.InOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS), 1) << in.GetLastErrorText();
    std::vector<float> a(2400);
    std::vector<float> all;
    // The sender's frame index of the first frame received, as each stamped block tells it.
    std::vector<double> starts;
    for (int k = 0; k < 400; ++k) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const int n = in.ReadSamples(0, 2400, a.data(), nullptr, &ci);
        if (n <= 0) break;
        if ((ci.ValidityFlags & CHUNK_INFO_VALID_DATE) != 0) {
            // The stamp gives the sender's index of this block's first frame; taking off the
            // frames received so far gives the index where reception began. A block stamped for
            // frame 292400 after 2400 received frames yields 290000. With correct times every
            // block yields the same number.
            starts.push_back(static_cast<double>((static_cast<long double>(ci.UnixTime) - kStart) * kRate) -
                             static_cast<double>(all.size()));
        }
        all.insert(all.end(), a.begin(), a.begin() + n);
    }
    // After the join 40 chunks, 4 s of tone, were written. More than one second must arrive, as
    // the newest part may still be waiting in the encoder.
    ASSERT_GT(all.size(), 48000u);
    ASSERT_GT(starts.size(), 10u);
    // The first page written after the join still holds audio the encoder had buffered.
    const int64_t i0 = std::llround(starts.front());
    // The join came after 288000 frames. The first frame received may lie before that, but must
    // come from the last second sent until then.
    EXPECT_GT(i0, 5 * 48000);
    // Each block is compared with the first one, so a drift that builds up over the stream fails
    // as well as a single wrong stamp.
    for (double s : starts) ASSERT_NEAR(s, static_cast<double>(i0), 1.0);
    double worst = 0;
    // The first 0.1 s is left out. The step of 37 shares no factor with the period of 48 frames,
    // so the comparison reaches every phase of the tone.
    for (size_t i = 4800; i < all.size(); i += 37) {
        // The expected value is the sender's tone at the index told by the stamps. A shift by one
        // frame alone would cause a difference of up to 0.065, above the limit of 0.05, so times
        // and audio must belong together exactly.
        const double expect = 0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i0 + static_cast<int64_t>(i)) / kRate);
        worst = std::max(worst, std::fabs(expect - all[i]));
    }
    EXPECT_LT(worst, 0.05);
}

}  // namespace

namespace {

// Ogg files open through the audio-file front end like wave files, with the recording's times.
TEST(VorbisFileIoTest, FrontEndWritesAndReadsOggFilesWithTheirTimes)
{
    test_support::TempDir dir;
    const std::string path = dir.file("front.ogg");
    {
        auto out = std::make_unique<C_AnyAudioFileIO>();
        std::vector<float> data;
        // This chunk only gives OutOpen the rate and start time. Its samples are not written here;
        // the loop below builds the same chunk again as its first.
        T_ChunkInfo ci = ToneChunk(0, 4800, 2, &data);
        ASSERT_EQ(out->OutOpen(path.c_str(), 0, 0, AUDIO_OUT_TIME_STAMPS, 16, 2, &ci, 0.0, ' '), 1)
            << out->GetLastErrorText();
        EXPECT_EQ(out->GetSampleRate(), 48000.0);  // the rate the recording is written at
        for (int64_t first = 0; first < 48000; first += 4800) {
            ci = ToneChunk(first, 4800, 2, &data);
            ASSERT_EQ(out->WriteSamples(data.data(), &ci, nullptr), 4800) << out->GetLastErrorText();
        }
        EXPECT_EQ(out->CloseFile(), 1);
    }
    auto in = std::make_unique<C_AnyAudioFileIO>();
    // The file type is passed as 0, so the front end has to find out by itself that this is an Ogg
    // file.
    ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1) << in->GetLastErrorText();
    EXPECT_EQ(in->GetFileType(), AUDIO_FILE_TYPE_OGG);
    EXPECT_EQ(in->GetSampleRate(), 48000.0);
    EXPECT_EQ(in->GetNrChannels(), 2);
    std::vector<float> a(1000);
    std::vector<float> b(1000);
    int64_t index = 0;
    for (;;) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const int n = in->ReadSamples(0, 1000, a.data(), b.data(), &ci, nullptr, 0);
        if (n <= 0) break;
        // The difference in time is turned into frames, so the tolerance is half a frame. Reads of
        // 1000 frames mostly start inside the written chunks of 4800, where the time has to be
        // worked out.
        ASSERT_NEAR(static_cast<double>(static_cast<long double>(ci.UnixTime) - kStart) * kRate,
                    static_cast<double>(index), 0.5);
        index += n;
    }
    // Ten chunks of 4800 frames must all come back. This also catches a read error, which would
    // end the loop above just like the end of the file.
    EXPECT_EQ(index, 48000);
}

}  // namespace

}  // namespace vorbis_file_io_test
