// The sound-card device's sample path on ALSA PCMs without a sound card: a file PCM over the
// null device (unpaced: it reads a sox-made file as fast as it is asked, and writes what is
// played to a file) and the tests' own I/O plug-in (real time from a timer, able to vanish).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devices/sound_device.h"
#include "dsp/audio_error_codes.h"
#include "dsp/chunk_info.h"
#include "media/media_test_support.h"
#include "support/alsa_config.h"
#include "util/memory.h"

namespace sound_sample_path_test {

namespace {

using media_test::RunTool;
using test_support::AlsaFilePcm;
using test_support::AlsaTestPluginPcm;
using test_support::ReadFile;
using test_support::ScopedAlsaConfig;
using test_support::WriteFile;

// Waits, at most ten seconds, for something another thread does.
template <typename Condition>
bool Eventually(Condition condition)
{
    // The steady clock is used so that a change of the system time during a test can neither cut
    // the wait short nor stretch it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline, so something already true returns at once. It
    // runs on the calling thread and is polled about every millisecond, so it must be something
    // that can be asked again and again.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reinterprets raw bytes as floats in the machine's own byte order. The division drops an
// incomplete value at the end, and memcpy avoids reading floats through a char pointer that may
// not be aligned for them.
std::vector<float> FloatsOf(const std::string& bytes)
{
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// The same for 16-bit samples. Stereo stays interleaved, so channel c of frame f is found at index
// 2 * f + c.
std::vector<int16_t> Int16sOf(const std::string& bytes)
{
    std::vector<int16_t> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

// The test plug-in's capture sequence.
int16_t SequenceValue(long long frame, int channel)
{
    // The value wraps modulo 65536: frame 9362 of channel 0 gives 65534, which is -2 as a signed
    // sample. Because 7 is odd, a channel repeats only after 65536 frames, so a lost or doubled
    // frame shifts every value after it and is noticed.
    return static_cast<int16_t>(static_cast<uint16_t>((frame * 7 + channel * 1001) & 0xFFFF));
}

// What a 16-bit sample becomes after reading as float and writing as 16 bits.
int16_t Through16Bits(int16_t sample)
{
    // Reading divides by 32768 but writing multiplies by 32767 and the cast cuts towards zero, so
    // each nonzero sample comes back one step nearer to zero. For example 16384 becomes 0.5, then
    // 16383.5, then 16383, and -32768 becomes -32767.
    const float v = static_cast<float>(sample * (1.0 / 32768.0));
    return static_cast<int16_t>(std::clamp(v * 32767.0, -32768.0, 32767.0));
}

// Shared base of the sample-path tests. Each test declares its ScopedAlsaConfig before its CSound;
// destruction runs in reverse, so the device object goes before the configuration its PCMs came
// from, and the fixture's directory outlives both.
class SamplePath : public testing::Test {
protected:
    void SetUp() override { UTL_Init(); }
    // Reads n frames into two arrays (k given), failing the test on a short read.
    int Read(CSound& sound, int channels, int n, std::vector<float>* left, std::vector<float>* right,
             T_ChunkInfo* ci = nullptr, int timeoutMs = 5000)
    {
        // The value -9 lies outside the -1 to 1 that samples can take, so a frame the device did
        // not write stands out. Both vectors get n entries even when the read then fails.
        left->assign(static_cast<size_t>(n), -9.0f);
        right->assign(static_cast<size_t>(n), -9.0f);
        // With one channel the second pointer is null and the right vector keeps its -9 values.
        // InRead's result is handed back unchanged, so callers compare it with n, or with -1 where
        // they expect a failure.
        float* arrays[4] = {left->data(), channels > 1 ? right->data() : nullptr, nullptr, nullptr};
        return sound.InRead(arrays, channels, n, timeoutMs, nullptr, ci);
    }
    test_support::TempDir dir;
};

// Sox makes a raw file in each width and then decodes that same file to floats. The device reads
// the file too, and both decodings must agree, so whatever rounding sox applied when making the
// file does not matter.
TEST_F(SamplePath, EveryWidthReadsAsSoxDecodesIt)
{
    struct Case {
        int bits;
        const char* encoding;
    };
    // Raw 8-bit samples are unsigned with their middle at 0x80, while the wider ones are signed,
    // so the encoding has to change with the width.
    const Case cases[] = {{8, "unsigned-integer"}, {16, "signed-integer"}, {24, "signed-integer"}, {32, "signed-integer"}};
    for (const Case& c : cases) {
        const std::string raw = dir.file("in" + std::to_string(c.bits) + ".raw");
        const std::string reference = dir.file("ref" + std::to_string(c.bits) + ".f32");
        const std::string bits = std::to_string(c.bits);
        // 0.2 s at 48000 S/s gives the 9600 frames used below. Left carries 440 Hz and right 1000
        // Hz, so swapped channels would be noticed, and the volume of 0.9 keeps the peaks below
        // full scale.
        ASSERT_EQ(RunTool({"sox", "-n", "-r", "48000", "-c", "2", "-b", bits, "-e", c.encoding, "-t", "raw", raw, "synth",
                           "0.2", "sine", "440", "sine", "1000", "vol", "0.9"})
                      .exitCode,
                  0);
        ASSERT_EQ(RunTool({"sox", "-t", "raw", "-r", "48000", "-c", "2", "-b", bits, "-e", c.encoding, raw, "-t", "raw",
                           "-e", "floating-point", "-b", "32", reference})
                      .exitCode,
                  0);
        const std::vector<float> expected = FloatsOf(ReadFile(reference));
        // This must hold before the comparison, which indexes up to 2 * 9599 + 1 = 19199.
        ASSERT_EQ(expected.size(), 2u * 9600u);
        ScopedAlsaConfig alsa(AlsaFilePcm("card", raw, ""));
        CSound sound;
        ASSERT_EQ(sound.InOpen("card", "", "", "", 48000, c.bits, 2, 4096, 0, 0), 0) << sound.InputErrorText;
        std::vector<float> left;
        std::vector<float> right;
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        // One request for the whole file is longer than the 4096-frame chunk the device was opened
        // with, so the read has to join data across buffers.
        ASSERT_EQ(Read(sound, 2, 9600, &left, &right, &ci), 9600) << c.bits;
        // sox rounds 32-bit samples to a float's 24 bits with ties away from zero, we to
        // the nearest even: they may part by one step of 2^-24 there, and nowhere else.
        const float tolerance = c.bits == 32 ? 1.0f / (1 << 24) : 0.0f;
        // Mismatches are counted and checked once, so a systematic error gives one failure message
        // instead of thousands. With a tolerance of 0 the comparison demands exact equality.
        int wrong = 0;
        for (int i = 0; i < 9600; ++i) {
            wrong += std::fabs(left[static_cast<size_t>(i)] - expected[2 * static_cast<size_t>(i)]) > tolerance;
            wrong += std::fabs(right[static_cast<size_t>(i)] - expected[2 * static_cast<size_t>(i) + 1]) > tolerance;
        }
        EXPECT_EQ(wrong, 0) << c.bits << " bits";
        EXPECT_EQ(ci.NrOfSamplePoints, 9600);
        EXPECT_EQ(ci.ChannelsPerSample, 2);
        EXPECT_EQ(ci.SampleValueRange, 1.0);
        EXPECT_EQ(ci.PrecSamplingRate, 48000.0);
        EXPECT_NE(ci.ValidityFlags & CHUNK_INFO_VALID_DATE, 0u);
        // (The unpaced device may well overrun the ring meanwhile: the first ring-full stays whole.)
    }
}

TEST_F(SamplePath, FullScaleAndChannelLayouts)
{
    struct Case {
        const char* name;
        int bits;
        // The channels the card is opened with and the channels asked of InRead vary
        // independently, which brings out the copying and dropping of channels.
        int deviceChannels;
        int requested;
        std::string bytes;  // one frame
        float left;
        float right;  // -9 when the second array must stay untouched
    };
    // The lengths are given explicitly because a zero byte would otherwise end the string. Bytes
    // are little-endian: 00 40 is 0x4000, and 16384 / 32768 = 0.5; in 8 bits, 0xC0 gives (192 -
    // 128) / 128 = 0.5. A mono device fills both arrays alike, and a stereo device read into one
    // array yields its left channel, not a mix, which would be 0 here.
    const Case cases[] = {
        {"16-bit minimum", 16, 1, 1, std::string("\x00\x80", 2), -1.0f, -9.0f},
        {"16-bit maximum", 16, 1, 1, std::string("\xFF\x7F", 2), 32767.0f / 32768.0f, -9.0f},
        {"24-bit minimum", 24, 1, 1, std::string("\x00\x00\x80", 3), -1.0f, -9.0f},
        {"8-bit minimum", 8, 1, 1, std::string("\x00", 1), -1.0f, -9.0f},
        {"8-bit middle", 8, 1, 1, std::string("\x80", 1), 0.0f, -9.0f},
        {"mono device, two arrays", 16, 1, 2, std::string("\x00\x40", 2), 0.5f, 0.5f},
        {"mono 24-bit device, two arrays", 24, 1, 2, std::string("\x00\x00\x40", 3), 0.5f, 0.5f},
        {"stereo device, one array", 16, 2, 1, std::string("\x00\x40\x00\xC0", 4), 0.5f, -9.0f},
        {"stereo device, two arrays", 16, 2, 2, std::string("\x00\x40\x00\xC0", 4), 0.5f, -0.5f},
        {"stereo 8-bit device", 8, 2, 2, std::string("\xC0\x40", 2), 0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        std::string frames;
        for (int i = 0; i < 64; ++i) frames += c.bytes;
        const std::string raw = dir.file("frame.raw");
        WriteFile(raw, frames);
        ScopedAlsaConfig alsa(AlsaFilePcm("card", raw, ""));
        CSound sound;
        ASSERT_EQ(sound.InOpen("card", "", "", "", 8000, c.bits, c.deviceChannels, 256, 0, 0), 0) << c.name;
        std::vector<float> left;
        std::vector<float> right;
        left.assign(64, -9.0f);
        right.assign(64, -9.0f);
        // Both arrays are passed even when one channel is requested, unlike in Read(), so a write
        // to the second one despite the request would overwrite its -9.
        float* arrays[4] = {left.data(), right.data(), nullptr, nullptr};
        ASSERT_EQ(sound.InRead(arrays, c.requested, 64, 5000, nullptr, nullptr), 64) << c.name;
        // The last of the 64 frames is checked, which shows that the conversion ran to the end of
        // the request.
        EXPECT_EQ(left[63], c.left) << c.name;
        EXPECT_EQ(right[63], c.right) << c.name;
    }
}

TEST_F(SamplePath, AFullRingArrivesIntactAndTheOverrunIsReportedOnce)
{
    const std::string raw = dir.file("noise.raw");
    // In noise, neighbouring frames differ, so a gap, a repeat or a shift by one frame shows up as
    // a great many mismatches.
    ASSERT_EQ(RunTool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw", raw,
                       "synth", "2", "whitenoise"})
                  .exitCode,
              0);
    const std::vector<int16_t> samples = Int16sOf(ReadFile(raw));
    ScopedAlsaConfig alsa(AlsaFilePcm("card", raw, ""));
    CSound sound;
    ASSERT_EQ(sound.InOpen("card", "", "", "", 48000, 16, 2, 1024, 0, 0), 0) << sound.InputErrorText;
    // One buffer is left out of the count, as only the others are expected to arrive whole after
    // an overrun. Four buffers of 8192 frames, for instance, would give 24,576 frames.
    const int ringFrames = (sound.GetNumInputBuffers() - 1) * sound.GetInputBufferSize();
    ASSERT_GT(ringFrames, 0);
    std::vector<float> left;
    std::vector<float> right;
    // The first read starts the device; it runs unpaced and fills the ring while we wait.
    ASSERT_EQ(Read(sound, 2, 1, &left, &right), 1);
    // (The device may have filled the ring before that read even looked.)
    sound.InputErrorCode = 0;
    // An overrun may already have happened, so the present count is the baseline. Seeing it rise
    // proves that the ring is full and the device still has data it cannot store.
    const int overruns = sound.GetOverrunCount();
    ASSERT_TRUE(Eventually([&] { return sound.GetOverrunCount() > overruns; }));
    // The first read already took one frame of the ring, hence one less here. The read delivers
    // its full count, and the overrun shows only in the error code.
    ASSERT_EQ(Read(sound, 2, ringFrames - 1, &left, &right), ringFrames - 1) << sound.InputErrorText;
    EXPECT_EQ(sound.InputErrorCode, 2112);
    int wrong = 0;
    for (int i = 0; i < ringFrames - 1; ++i) {
        // Frame 0 went to the first read, so index i here is frame i + 1 of the file. Dividing a
        // 16-bit value by 32768 is exact in a float, which allows the comparison without a
        // tolerance.
        const size_t frame = static_cast<size_t>(i) + 1;
        wrong += left[static_cast<size_t>(i)] != samples[2 * frame] / 32768.0f;
        wrong += right[static_cast<size_t>(i)] != samples[2 * frame + 1] / 32768.0f;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SamplePath, AStalledDeviceTimesOutAndAClosingReaderLeaves)
{
    ScopedAlsaConfig alsa(AlsaTestPluginPcm("stalled", "stall 1"));
    CSound sound;
    ASSERT_EQ(sound.InOpen("stalled", "", "", "", 48000, 16, 2, 1024, 0, 0), 0) << sound.InputErrorText;
    std::vector<float> left;
    std::vector<float> right;
    // With no data coming, the 50 ms run out and the read fails, unlike the read below that is
    // ended by closing and returns 0.
    EXPECT_EQ(Read(sound, 2, 512, &left, &right, nullptr, 50), -1);
    EXPECT_EQ(sound.InputErrorCode, 2114);
    EXPECT_STREQ(sound.InputErrorText, "Timed out waiting for input");

    // The start value -5 is neither a frame count nor the 0 or -1 of InRead, so a result that was
    // never stored cannot pass the check.
    std::atomic<int> result{-5};
    std::thread reader([&] {
        std::vector<float> l(512);
        float* arrays[4] = {l.data(), nullptr, nullptr, nullptr};
        result.store(sound.InRead(arrays, 1, 512, 60000, nullptr, nullptr));
    });
    // The close must come while the reader is inside its wait. Closed any earlier, the read would
    // find the input not open and return -1 instead of 0.
    ASSERT_TRUE(Eventually([&] { return sound.IsReaderWaiting(); }));
    sound.InClose();
    reader.join();
    EXPECT_EQ(result.load(), 0);  // closed while waiting: no frames, no failure
    EXPECT_FALSE(sound.IsInputOpen());
}

TEST_F(SamplePath, AClosingWriterLeavesAndAnEmptyWriteCloses)
{
    ScopedAlsaConfig alsa(AlsaTestPluginPcm("stalled", "stall 1"));
    CSound sound;
    ASSERT_EQ(sound.OutOpen("stalled", "", "", 48000, 16, 2, 1024, 0), 0) << sound.OutputErrorText;
    // The device never plays: its own buffer and then our ring fill up, and the writer waits.
    std::atomic<int> result{-5};
    std::thread writer([&] {
        std::vector<float> samples(48000, 0.25f);
        int r = 0;
        // Writes one-second blocks until one does not succeed, keeping that result in r. The limit
        // of 100 blocks ends the loop should the device accept everything.
        for (int i = 0; i < 100 && (r = sound.OutWrite(samples.data(), nullptr, 48000, 60000, nullptr, nullptr)) > 0; ++i) {
        }
        result.store(r);
    });
    ASSERT_TRUE(Eventually([&] { return sound.IsWriterWaiting(); }));
    sound.OutClose();
    writer.join();
    EXPECT_EQ(result.load(), 0);  // closed while waiting: nothing failed
    EXPECT_EQ(sound.OutputErrorCode, 0);
    EXPECT_FALSE(sound.IsOutputOpen());

    ASSERT_EQ(sound.OutOpen("stalled", "", "", 48000, 16, 2, 1024, 0), 0) << sound.OutputErrorText;
    // A write of zero frames is the request to close the output, so it returns 0 and leaves the
    // side closed although OutClose was not called. It also shows that the object can be opened
    // again after a close during a wait.
    float one[1] = {0.0f};
    EXPECT_EQ(sound.OutWrite(one, nullptr, 0, 100, nullptr, nullptr), 0);
    EXPECT_FALSE(sound.IsOutputOpen());
}

TEST_F(SamplePath, ChunksAreStampedWithASmoothedClock)
{
    ScopedAlsaConfig alsa(AlsaTestPluginPcm("card"));
    CSound sound;
    ASSERT_EQ(sound.InOpen("card", "", "", "", 48000, 16, 2, 2048, 0, 0), 0) << sound.InputErrorText;
    std::vector<float> left;
    std::vector<float> right;
    long double previous = 0.0L;
    for (int i = 0; i < 6; ++i) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        // The system clock is read here, as the stamp is in Unix time and is compared with it.
        const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        ASSERT_EQ(Read(sound, 2, 2048, &left, &right, &ci), 2048);
        EXPECT_NE(ci.ValidityFlags & CHUNK_INFO_VALID_DATE, 0u);
        EXPECT_EQ(ci.ValidityFlags & CHUNK_INFO_TIME_OK, 0u);
        const long double stamp = ci.UnixTime;
        // The first frame of a chunk was captured before the read returned, and not long
        // before it began.
        EXPECT_LT(static_cast<double>(stamp), before + 1.0);
        EXPECT_GT(static_cast<double>(stamp), before - 2.0);
        // The first chunk has no predecessor. After that, 2048 frames at 48000 S/s last 42.67 ms,
        // so a step may lie between about 41.67 and 43.67 ms; the extra 1e-9 allows for rounding.
        if (i > 0) {
            // One chunk later, moved towards the driver's times by at most 1 ms.
            EXPECT_NEAR(static_cast<double>(stamp - previous), 2048.0 / 48000.0, 0.001 + 1e-9) << i;
        }
        previous = stamp;
    }
    // The smoothing must have followed the driver's times without once giving up and jumping to
    // them.
    EXPECT_EQ(sound.GetTimeJumpCount(), 0);
}

TEST_F(SamplePath, OutputFormatsAndChannelLayouts)
{
    struct Case {
        const char* name;
        int bits;
        int channels;
        bool right;
        double range;
        std::string frame;  // the bytes of the frame written from left 1.0, -1.0, 2.0, 0.0 ...
    };
    // Frames written: left = {1.0, -1.0, 2.0, 0.0}, right = {-0.5, 0.5, -2.0, 0.25}, repeated.
    const Case cases[] = {
        {"16-bit mono", 16, 1, true, 1.0, std::string("\xFF\x7F\x01\x80\xFF\x7F\x00\x00", 8)},
        {"16-bit stereo", 16, 2, true, 1.0,
         std::string("\xFF\x7F\x01\xC0" "\x01\x80\xFF\x3F" "\xFF\x7F\x00\x80" "\x00\x00\xFF\x1F", 16)},
        {"16-bit stereo without right", 16, 2, false, 1.0,
         std::string("\xFF\x7F\xFF\x7F" "\x01\x80\x01\x80" "\xFF\x7F\xFF\x7F" "\x00\x00\x00\x00", 16)},
        {"range 2 halves", 16, 1, true, 2.0, std::string("\xFF\x3F\x01\xC0\xFF\x7F\x00\x00", 8)},
        {"8-bit mono", 8, 1, true, 1.0, std::string("\xFE\x00\xFF\x7F", 4)},
        {"24-bit stereo without right", 24, 2, false, 1.0,
         std::string("\xFF\xFF\x7F\x00\x00\x00" "\x01\x00\x80\x00\x00\x00" "\xFF\xFF\x7F\x00\x00\x00"
                     "\x00\x00\x00\x00\x00\x00", 24)},
        {"32-bit mono", 32, 1, true, 1.0, std::string("\x00\x00\xFF\x7F\x00\x00\x01\x80\x00\x00\xFF\x7F\x00\x00\x00\x00", 16)},
        // More than two channels: left and right first, the rest silent.
        {"16-bit four channels", 16, 4, true, 1.0,
         std::string("\xFF\x7F\x01\xC0\x00\x00\x00\x00" "\x01\x80\xFF\x3F\x00\x00\x00\x00"
                     "\xFF\x7F\x00\x80\x00\x00\x00\x00" "\x00\x00\xFF\x1F\x00\x00\x00\x00", 32)},
    };
    const float leftPattern[4] = {1.0f, -1.0f, 2.0f, 0.0f};
    const float rightPattern[4] = {-0.5f, 0.5f, -2.0f, 0.25f};
    for (const Case& c : cases) {
        const std::string out = dir.file("out.raw");
        ScopedAlsaConfig alsa(AlsaFilePcm("card", "", out));
        CSound sound;
        ASSERT_EQ(sound.OutOpen("card", "", "", 8000, c.bits, c.channels, 256, 0), 0) << c.name << sound.OutputErrorText;
        // Half the ring starts the device; all of it is then played.
        const int frames = sound.GetNumOutputBuffers() / 2 * sound.GetOutputBufferSize();
        // The frame count is a whole number of buffers, since the halving rounds down first: five
        // buffers give two.
        std::vector<float> left(static_cast<size_t>(frames));
        std::vector<float> right(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            left[static_cast<size_t>(i)] = leftPattern[i % 4];
            right[static_cast<size_t>(i)] = rightPattern[i % 4];
        }
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        // The range tells which input value means full scale: with 2.0, an input of 1.0 is written
        // as 16383 and 2.0 as 32767.
        ci.SampleValueRange = c.range;
        ASSERT_EQ(sound.OutWrite(left.data(), c.right ? right.data() : nullptr, frames, 5000, nullptr, &ci), frames)
            << c.name;
        // The queue has to run empty before the close, so that everything written has left the
        // ring; the file is read only after the side is closed.
        ASSERT_TRUE(Eventually([&] { return sound.GetOutputBuffersQueued() == 0; })) << c.name;
        sound.OutClose();
        const std::string written = ReadFile(out);
        ASSERT_EQ(written.size(), static_cast<size_t>(frames) * static_cast<size_t>(c.bits / 8 * c.channels)) << c.name;
        std::string expected;
        // Each case's bytes cover one pass of the four-frame pattern, so they repeat frames / 4
        // times.
        for (int i = 0; i < frames / 4; ++i) expected += c.frame;
        // Comparing to a bool keeps kilobytes of binary data out of a failure message.
        EXPECT_EQ(written == expected, true) << c.name;
    }
}

TEST_F(SamplePath, ARealTimeDeviceLoopsBackWithoutXruns)
{
    const std::string out = dir.file("played.raw");
    ScopedAlsaConfig alsa(AlsaTestPluginPcm("card", "outfile " + test_support::Quoted(out)));
    CSound sound;
    ASSERT_EQ(sound.InOpen("card", "", "", "", 48000, 16, 2, 2048, 0, 0), 0) << sound.InputErrorText;
    ASSERT_EQ(sound.OutOpen("card", "", "", 48000, 16, 2, 2048, 0), 0) << sound.OutputErrorText;
    const int chunk = 2048;
    const int chunks = 8;
    std::vector<float> left;
    std::vector<float> right;
    // The timer-driven input paces the loop: a chunk is written as soon as it has been captured,
    // eight of them making 16384 frames or about a third of a second.
    for (int i = 0; i < chunks; ++i) {
        ASSERT_EQ(Read(sound, 2, chunk, &left, &right), chunk) << i << " " << sound.InputErrorText;
        ASSERT_EQ(sound.OutWrite(left.data(), right.data(), chunk, 5000, nullptr, nullptr), chunk) << i;
        EXPECT_EQ(sound.InputErrorCode, 0) << i;
        EXPECT_EQ(sound.OutputErrorCode, 0) << i;
    }
    ASSERT_TRUE(Eventually([&] { return sound.GetOutputBuffersQueued() == 0; }));
    EXPECT_EQ(sound.GetOverrunCount(), 0);
    EXPECT_EQ(sound.GetUnderflowCount(), 0);
    sound.InClose();
    sound.OutClose();
    const std::vector<int16_t> played = Int16sOf(ReadFile(out));
    // Whole output buffers reached the device: at least the chunks read, in order.
    ASSERT_GE(played.size(), 2u * chunk * chunks);
    int wrong = 0;
    // Over 16384 frames the sequence climbs by 114,688 and so wraps past 65536, which takes
    // samples of both signs through the two conversions.
    for (long long f = 0; f < chunk * chunks; ++f) {
        for (int c = 0; c < 2; ++c) {
            wrong += played[static_cast<size_t>(2 * f + c)] != Through16Bits(SequenceValue(f, c));
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SamplePath, AVanishedDeviceFailsTheNextReadAndWriteNamingIt)
{
    ScopedAlsaConfig alsa(AlsaTestPluginPcm("usbcard", "vanish_after 12289"));
    CSound sound;
    ASSERT_EQ(sound.InOpen("usbcard", "", "", "", 48000, 16, 2, 2048, 0, 0), 0) << sound.InputErrorText;
    ASSERT_EQ(sound.OutOpen("usbcard", "", "", 48000, 16, 2, 2048, 0), 0) << sound.OutputErrorText;
    std::vector<float> left;
    std::vector<float> right;
    int good = 0;
    int read = 0;
    // Only full chunks are added up, and the loop ends at the first read that falls short. Forty
    // rounds bound it if the device never vanishes, and then the check for -1 fails.
    for (int i = 0; i < 40 && (read = Read(sound, 2, 2048, &left, &right)) == 2048; ++i) good += read;
    EXPECT_EQ(read, -1);
    EXPECT_GE(good, 8192);
    EXPECT_EQ(sound.InputErrorCode, MMSYSERR_NODRIVER);
    EXPECT_NE(std::string(sound.InputErrorText).find("usbcard"), std::string::npos) << sound.InputErrorText;
    // Cleared so that the next check proves the second read set the code itself.
    sound.InputErrorCode = 0;
    EXPECT_EQ(Read(sound, 2, 2048, &left, &right), -1);  // and it stays gone
    EXPECT_EQ(sound.InputErrorCode, MMSYSERR_NODRIVER);

    int written = 0;
    // Writes may still succeed while there is room in the ring, so the loop goes on until one
    // fails. Read() sized both vectors to 2048 frames even on its failed calls, so there is enough
    // data to pass.
    for (int i = 0; i < 40 && (written = sound.OutWrite(left.data(), right.data(), 2048, 5000, nullptr, nullptr)) == 2048; ++i) {
    }
    EXPECT_EQ(written, -1);
    EXPECT_EQ(sound.OutputErrorCode, MMSYSERR_NODRIVER);
    EXPECT_NE(std::string(sound.OutputErrorText).find("usbcard"), std::string::npos) << sound.OutputErrorText;
}

}  // namespace

}  // namespace sound_sample_path_test
