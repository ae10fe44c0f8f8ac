// The wave back end on real files: the header it writes, the "inf1" chunk, chunks of other
// tools (odd sizes, trailing chunks), every sample format and channel layout it reads,
// damaged and truncated files, failed writes, appending, and the 4 GiB limit of wave files.
#include "media/wave_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/standard_sample_rates.h"
#include "engine/sound_module.h"
#include "media/audio_file_types.h"
#include "media/inf1_chunk.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace wave_file_test {

namespace {

using media_test::Chunk;
using media_test::FormatBody;
using media_test::Get16;
using media_test::Get32;
using media_test::MakeChunkInfo;
using media_test::Put16;
using media_test::Put32;
using media_test::RiffFile;
using test_support::ReadFile;
using test_support::TempDir;

// Samples 0, 1, 2, ... as 16-bit values times step, frames x channels interleaved.
std::string Ramp16(int frames, int channels, int step) {
    std::string s;
    // The product is cut to 16 bits, so a ramp stays a ramp only while (frames x channels - 1) x
    // step is at most 32767. The largest in this file is 5 x 1000.
    for (int i = 0; i < frames * channels; ++i)
        Put16(s, static_cast<uint32_t>(static_cast<int16_t>(i * step)));
    return s;
}

// A failed open is reported with EXPECT, because gtest's ASSERT macros need a function returning
// void. The caller then goes on with a reader that is not open. Each call makes a new C_WaveIO, so
// reading starts at the first frame.
std::unique_ptr<C_WaveIO> OpenForReading(const std::string& path, int type = AUDIO_FILE_TYPE_WAVE) {
    auto wave = std::make_unique<C_WaveIO>();
    EXPECT_EQ(wave->InOpen(path.c_str(), type, nullptr, 0), 1) << wave->GetLastErrorText();
    return wave;
}

// Writes frames x channels samples with C_WaveIO and closes.
void WriteWave(const std::string& path, int type, int bits, int channels, double rate,
               const std::vector<float>& samples, int options = 0, const char* infoText = nullptr) {
    // The ASSERTs below leave this helper only, not the test that called it, so after a failure
    // the caller still runs on with an incomplete file.
    C_WaveIO wave;
    // samples.size() counts single values, while the chunk info and WriteSamples count frames: 60
    // values in 2 channels are 30 frames. The size has to be a multiple of channels, as the
    // division drops a rest.
    const int frames = static_cast<int>(samples.size() / channels);
    T_ChunkInfo ci = MakeChunkInfo(rate, frames, channels);
    ASSERT_EQ(wave.OutOpen(path.c_str(), type, 0, options, bits, channels, &ci), 1)
        << wave.GetLastErrorText();
    // An explicit text has to go out before the first samples. Without it, the first WriteSamples
    // writes the header itself, with a text made from the chunk info if AUDIO_OUT_INF1 is set.
    if (infoText != nullptr) {
        ASSERT_EQ(wave.WriteHeader(&ci, infoText), 1);
    }
    ASSERT_EQ(wave.WriteSamples(samples.data(), &ci), frames);
    EXPECT_EQ(wave.CloseFile(), 1);
}

// Checks the header byte by byte. 100 mono samples of 2 bytes give 200 data bytes behind 44 header
// bytes, and any extra chunk would move the fixed offsets used here.
TEST(WaveFile, SixteenBitMonoHasTheClassicFortyFourByteHeader) {
    TempDir dir;
    const std::string path = dir.file("a.wav");
    WriteWave(path, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000, std::vector<float>(100, 0.25f));
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 44u + 200u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the id and the size field itself, here 244 - 8 = 236.
    EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Get32(bytes, 16), 16u);
    EXPECT_EQ(Get16(bytes, 20), 1);       // PCM
    EXPECT_EQ(Get16(bytes, 22), 1);       // channels
    EXPECT_EQ(Get32(bytes, 24), 8000u);   // rate
    EXPECT_EQ(Get32(bytes, 28), 16000u);  // bytes per second
    EXPECT_EQ(Get16(bytes, 32), 2);       // block align
    EXPECT_EQ(Get16(bytes, 34), 16);      // bits
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(Get32(bytes, 40), 200u);
    EXPECT_EQ(Get16(bytes, 44), 8191);  // 0.25 x 32767, truncated
}

// Both cases must use the 40-byte format chunk, and they differ in the GUID and in the "fact"
// chunk. A 32-bit request to the writer means float samples, not integers.
TEST(WaveFile, WideSamplesAreWrittenExtensibleAndFloatGetsAFactChunk) {
    struct Case {
        int bits;
        const uint8_t* guid;
        bool fact;
    };
    const Case cases[] = {{24, KSDATAFORMAT_SUBTYPE_PCM, false},
                          {32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, true}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("w.wav");
        WriteWave(path, AUDIO_FILE_TYPE_WAVE, c.bits, 2, 48000, std::vector<float>(2 * 30, 0.5f));
        const std::string bytes = ReadFile(path);
        // 16 bytes of classic format, 2 bytes for the extension size and 22 bytes of extension
        // make 40.
        EXPECT_EQ(Get32(bytes, 16), 40u) << c.bits;
        EXPECT_EQ(Get16(bytes, 20), WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(Get16(bytes, 36), 22);      // extension size
        EXPECT_EQ(Get16(bytes, 38), c.bits);  // valid bits
        // The GUID follows the extension size at 36, the valid bits at 38 and the 4-byte channel
        // mask at 40. It fills the last 16 bytes of the format chunk.
        EXPECT_EQ(std::memcmp(bytes.data() + 44, c.guid, 16), 0) << c.bits;
        // The format body starts at 20, behind the 12-byte RIFF header and its own 8-byte chunk
        // header, so the next chunk id is at 60.
        const size_t next = 20 + 40;
        if (c.fact) {
            EXPECT_EQ(bytes.substr(next, 4), "fact");
            // The "fact" chunk is id, size and one 32-bit frame count, 12 bytes in all. The count
            // is 30 although 60 values were written, because it counts frames and not values.
            EXPECT_EQ(Get32(bytes, next + 8), 30u);  // frames
            EXPECT_EQ(bytes.substr(next + 12, 4), "data");
        } else {
            EXPECT_EQ(bytes.substr(next, 4), "data");
        }
        EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
    }
}

// The size is the text length plus at least one NUL, rounded up to a multiple of 4. A text of 3
// fits into 4 bytes, while a text of 4 needs 8, since its terminator no longer fits into the first
// 4.
TEST(WaveFile, Inf1ChunkSizeLeavesOneToFourNulBytes) {
    EXPECT_EQ(INF1_ChunkDataSize(4), 8u);
    EXPECT_EQ(INF1_ChunkDataSize(3), 4u);
    EXPECT_EQ(INF1_ChunkDataSize(0), 4u);
    const std::string chunk = INF1_MakeChunk("abcd");
    // The explicit length 16 is needed because the literal contains NUL bytes, at which a plain C
    // string conversion would stop. It covers 4 bytes of id, 4 of size and 8 of text with padding.
    EXPECT_EQ(chunk, std::string("inf1\x08\0\0\0abcd\0\0\0\0", 16));
    EXPECT_EQ(INF1_MakeChunk("abc"), std::string("inf1\x04\0\0\0abc\0", 12));
}

// The longest texts the writer stores are read back whole: the reader's size limit and the
// writer's text limit agree.
TEST(WaveFile, EveryInf1ChunkTheWriterMakesIsRead) {
    // The lengths cluster around 1020 to step through the padding cases near the limit, and 1500
    // is cut by the writer. Any text longer than INF1_MAX_TEXT_LENGTH must come back as its first
    // INF1_MAX_TEXT_LENGTH characters.
    for (size_t length : {1u, 200u, 1019u, 1020u, 1021u, 1022u, 1023u, 1500u}) {
        TempDir dir;
        const std::string path = dir.file("t.wav");
        std::string text = "sr=12345 " + std::string(length > 9 ? length - 9 : 0, 'x');
        // Trims the 9-character prefix for shorter lengths: length 1 leaves just "s". For the
        // longer lengths the text already has the right size.
        text.resize(length);
        WriteWave(path, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000, std::vector<float>(10, 0.0f),
                  AUDIO_OUT_INF1, text.c_str());
        C_WaveIO wave;
        // Filled with '?' instead of NUL, so that a text returned without its terminator would
        // show up as trailing question marks.
        std::vector<char> info(2048, '?');
        ASSERT_EQ(wave.InOpen(path.c_str(), AUDIO_FILE_TYPE_WAVE, info.data(),
                              static_cast<int>(info.size())),
                  1);
        EXPECT_EQ(std::string(info.data()), text.substr(0, INF1_MAX_TEXT_LENGTH)) << length;
        // Reading the text must not disturb the search for the data chunk, whatever the length of
        // the "inf1" chunk.
        EXPECT_EQ(wave.GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 10) << length;
    }
}

// The format chunk holds the rate as an integer, so the .25 of 48000.25 can survive only through
// the "inf1" text. The same text carries start time, frequency and position.
TEST(WaveFile, Inf1GivesExactRateStartTimeFrequencyAndPosition) {
    TempDir dir;
    const std::string path = dir.file("i.wav");
    C_WaveIO out;
    T_ChunkInfo ci = MakeChunkInfo(48000.25, 480, 1);
    ci.RadioFrequency = 77500.5;
    ci.UnixTime = 1700000000.125L;
    ci.GpsLatitude = 52.25;
    ci.GpsLongitude = 13.5;
    ci.GpsHeightASL = 40.0;
    ci.GpsSpeedKmh = 12.5;
    ASSERT_EQ(out.OutOpen(path.c_str(), AUDIO_FILE_TYPE_WAVE, 0, AUDIO_OUT_INF1, 16, 1, &ci), 1);
    const std::vector<float> samples(480, 0.1f);
    ASSERT_EQ(out.WriteSamples(samples.data(), &ci), 480);  // header with the chunk info's text
    out.CloseFile();

    C_WaveIO in;
    // No buffer for the text is passed here, yet its values must still be parsed and applied.
    ASSERT_EQ(in.InOpen(path.c_str(), AUDIO_FILE_TYPE_WAVE, nullptr, 0), 1);
    EXPECT_NEAR(in.GetSampleRate(), 48000.25, 1e-6);
    EXPECT_NEAR(in.GetStartTime(), 1700000000.125, 1e-6);
    EXPECT_NEAR(in.GetFrequencyOffset(), 77500.5, 1e-6);
    std::vector<float> buffer(240);
    T_ChunkInfo got;
    ChunkInfo_Init(&got);
    // Two reads go into the same chunk info, and the second overwrites the first. The checks below
    // therefore concern the block that starts at frame 240, about 5 ms after the start time.
    ASSERT_EQ(in.ReadSamples(0, 240, buffer.data(), nullptr, &got), 240);
    ASSERT_EQ(in.ReadSamples(0, 240, buffer.data(), nullptr, &got), 240);
    EXPECT_NEAR(got.GpsLatitude, 52.25, 1e-5);
    EXPECT_NEAR(got.GpsLongitude, 13.5, 1e-5);
    EXPECT_NEAR(got.GpsHeightASL, 40.0, 0.05);
    EXPECT_NEAR(got.RadioFrequency, 77500.5, 1e-6);
    // The second block starts 240 samples after the first sample.
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(got.UnixTime)),
                1700000000.125 + 240 / 48000.25, 1e-6);
    EXPECT_NE(got.ValidityFlags & CHUNK_INFO_VALID_DATE, 0u);
}

// Files of other tools: odd-sized chunks are followed by a pad byte their size does not
// count, and chunks after the data are not samples.
TEST(WaveFile, OddSizedChunksAreSkippedWithTheirPadByte) {
    // The chunks stand in all the awkward places: "junk" before the format, an odd "LIST" between
    // format and data, and another "LIST" behind the data.
    TempDir dir;
    const std::string path = dir.file("odd.wav");
    const std::string list = Chunk("LIST", std::string("INFOISFT\x05\0\0\0Lavf5", 17));  // odd size
    // Guards the premise of the test: 8 header bytes, 17 content bytes and 1 pad byte are 26, so
    // Chunk has added the pad byte itself. A reader that ignored it would look for the next chunk
    // id one byte too early.
    ASSERT_EQ(list.size() % 2, 0u);
    const std::string data = Ramp16(6, 1, 1000);
    test_support::WriteFile(
        path, RiffFile(Chunk("junk", "abc") + Chunk("fmt ", FormatBody(1, 1, 8000, 16)) + list +
                       Chunk("data", data) + Chunk("LIST", "INFOtrailing")));
    auto wave = OpenForReading(path);
    EXPECT_EQ(wave->GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 6);
    std::vector<float> samples(20, -9.0f);
    // Asks for more than the file has. The trailing "LIST" chunk takes 20 bytes, so a reader that
    // ran on past the data chunk would deliver 10 further samples of garbage.
    ASSERT_EQ(wave->ReadSamples(0, 20, samples.data(), nullptr, nullptr), 6);
    // An exact comparison is possible because the reader divides by 32768, a power of two, which
    // loses no bits in a float.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(samples[i], i * 1000 / 32768.0f) << i;
    // The end of the data gives 0, which callers can tell from the -1 of a reader that is not
    // open.
    EXPECT_EQ(wave->ReadSamples(0, 20, samples.data(), nullptr, nullptr), 0);
}

TEST(WaveFile, TruncatedDataReadsWhatIsThereAndAnUnfinishedRecordingReadsWhole) {
    TempDir dir;
    const std::string truncated = dir.file("cut.wav");
    std::string file = RiffFile(Chunk("fmt ", FormatBody(1, 1, 8000, 16)));
    // The data header is put together by hand so that its size can disagree with the bytes that
    // follow.
    std::string dataHeader = "data";
    Put32(dataHeader, 1000);  // says 500 frames
    // 101 bytes follow the header: 50 whole frames and half a sample. The odd byte must be dropped
    // and not counted as a frame.
    test_support::WriteFile(truncated, file + dataHeader + Ramp16(50, 1, 7) + "x");
    auto wave = OpenForReading(truncated);
    EXPECT_EQ(wave->GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 50);
    std::vector<float> samples(600);
    EXPECT_EQ(wave->ReadSamples(0, 600, samples.data(), nullptr, nullptr), 50);

    // A recorder that never closed its file left the data size 0.
    const std::string unfinished = dir.file("open.wav");
    // A size of 0 is taken to mean that the samples run to the end of the file, so the 80 bytes
    // behind the header count as 40 frames.
    std::string zero = "data";
    Put32(zero, 0);
    test_support::WriteFile(unfinished, file + zero + Ramp16(40, 1, 7));
    wave = OpenForReading(unfinished);
    EXPECT_EQ(wave->ReadSamples(0, 600, samples.data(), nullptr, nullptr), 40);
}

// Each damaged file must fail with the exact text for its defect, and leave the object closed. The
// texts include the offending value, so they also show that the field was read from the right
// offset.
TEST(WaveFile, DamagedHeadersFailWithTheirReason) {
    // This body is a complete extensible format except for its GUID: extension size 22, 16 valid
    // bits, channel mask 0, then 16 bytes of 0x11 that match neither PCM nor float.
    std::string extensible = FormatBody(WAVE_FORMAT_EXTENSIBLE, 1, 8000, 16);
    Put16(extensible, 22);
    Put16(extensible, 16);
    Put32(extensible, 0);
    std::string wrongGuid = extensible + std::string(16, '\x11');
    std::string wrongSize = FormatBody(WAVE_FORMAT_EXTENSIBLE, 1, 8000, 16);
    // The extension size says 10, but 22 bytes still follow. The chunk has its full length, so the
    // failure comes from this field and not from a short chunk.
    Put16(wrongSize, 10);
    wrongSize += std::string(22, '\0');
    const std::string data = Chunk("data", Ramp16(4, 1, 1));
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // A missing chunk shows up indirectly. Without data, the search runs into the end of the file
    // and reports a bad header size; without a format, the tag is still 0 when it is checked. The
    // optional last argument of FormatBody sets the block size: "frame too small" gives 2 bytes,
    // where 2 channels of 16 bits need 4.
    const Case cases[] = {
        {"empty", "", "no RIFF id"},
        {"not a RIFF", "RIFX\x10\0\0\0WAVEfmt ", "no RIFF id"},
        {"not WAVE", "RIFF\x10\0\0\0AVI LIST", "no WAVE id"},
        {"RIFF only", "RIFF", "no WAVE id"},
        {"cut in a chunk header", RiffFile("fmt \x10\0"), "bad header size"},
        {"cut in the format", RiffFile(std::string("fmt \x10\0\0\0\x01\0\x01\0", 12)),
         "bad header size"},
        {"no data chunk", RiffFile(Chunk("fmt ", FormatBody(1, 1, 8000, 16))), "bad header size"},
        {"no format chunk", RiffFile(data), "bad FormatTag:0"},
        {"ADPCM", RiffFile(Chunk("fmt ", FormatBody(2, 1, 8000, 4, 1)) + data), "bad FormatTag:2"},
        {"no channels", RiffFile(Chunk("fmt ", FormatBody(1, 0, 8000, 16, 2)) + data),
         "bad NrChannels:0"},
        {"nine channels", RiffFile(Chunk("fmt ", FormatBody(1, 9, 8000, 16)) + data),
         "bad NrChannels:9"},
        {"no rate", RiffFile(Chunk("fmt ", FormatBody(1, 1, 0, 16)) + data), "bad SamplesRate:0"},
        {"huge block", RiffFile(Chunk("fmt ", FormatBody(1, 1, 8000, 16, 66)) + data),
         "bad BlockAlign:66"},
        {"12 bits", RiffFile(Chunk("fmt ", FormatBody(1, 1, 8000, 12, 2)) + data),
         "bad BitsPerSample:12"},
        {"16-bit float", RiffFile(Chunk("fmt ", FormatBody(3, 1, 8000, 16)) + data),
         "bad BitsPerSample:16"},
        {"frame too small", RiffFile(Chunk("fmt ", FormatBody(1, 2, 8000, 16, 2)) + data),
         "bad BlockAlign:2"},
        {"extension size", RiffFile(Chunk("fmt ", wrongSize) + data),
         "wrong 'cbSize' (10) for 'WAVEFORMATEXTENSIBLE'"},
        {"unknown GUID", RiffFile(Chunk("fmt ", wrongGuid) + data),
         "unsupported GUID, need 'FLOAT' or 'PCM' !"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("bad.wav");
        test_support::WriteFile(path, c.bytes);
        C_WaveIO wave;
        EXPECT_EQ(wave.InOpen(path.c_str(), AUDIO_FILE_TYPE_WAVE, nullptr, 0), 0) << c.name;
        EXPECT_EQ(wave.GetLastErrorText(), c.error) << c.name;
        EXPECT_FALSE(wave.IsInputOpen()) << c.name;
        std::vector<float> samples(8);
        // A read after a failed open must give -1 and not 0, which would look like an empty file.
        EXPECT_EQ(wave.ReadSamples(0, 8, samples.data(), nullptr, nullptr), -1) << c.name;
    }
    C_WaveIO wave;
    EXPECT_EQ(wave.InOpen("/nonexistent/x.wav", AUDIO_FILE_TYPE_WAVE, nullptr, 0), 0);
    // The second half is the system's own text for the error number, so this comparison relies on
    // English messages from the C library.
    EXPECT_EQ(wave.GetLastErrorText(), "_open failed: No such file or directory");
}

TEST(WaveFile, NoRiffHeaderIsAnErrorForWavNamesAndRawDataOtherwise) {
    TempDir dir;
    const std::string bytes = Ramp16(10, 1, 100);
    test_support::WriteFile(dir.file("x.wav"), bytes);
    test_support::WriteFile(dir.file("x.raw"), bytes);
    // The same object is used for both opens, so the failed first one must leave it fit for
    // another try.
    C_WaveIO wave;
    EXPECT_EQ(wave.InOpen(dir.file("x.wav").c_str(), AUDIO_FILE_TYPE_WAVE, nullptr, 0), 0);
    EXPECT_EQ(wave.GetLastErrorText(), "no RIFF id");

    // Raw data has no header to describe it, so file type and sample size are set before InOpen.
    // With 2 bytes per sample, the 20 bytes are 10 samples. InOpen is again asked for a wave file,
    // yet the result must be raw.
    wave.SetParameterByID(AUDIO_PARAM_FILE_TYPE, AUDIO_FILE_TYPE_RAW);
    wave.SetDataType(2, 0);
    ASSERT_EQ(wave.InOpen(dir.file("x.raw").c_str(), AUDIO_FILE_TYPE_WAVE, nullptr, 0), 1);
    EXPECT_EQ(wave.GetFileType(), AUDIO_FILE_TYPE_RAW);
    EXPECT_EQ(wave.GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 10);
    std::vector<float> samples(10);
    ASSERT_EQ(wave.ReadSamples(0, 10, samples.data(), nullptr, nullptr), 10);
    EXPECT_EQ(samples[3], 300 / 32768.0f);
}

// Without a start time in the file, the reader takes the modification time as the moment of the
// last sample and goes back by the duration, here about one second before 1600000000.
TEST(WaveFile, WithoutInf1TheRateIsRoundedAndTheFileTimeIsTheLastSample) {
    TempDir dir;
    const std::string path = dir.file("r.wav");
    const int frames = 44099;  // one second
    test_support::WriteFile(path, RiffFile(Chunk("fmt ", FormatBody(1, 1, 44099, 16)) +
                                           Chunk("data", std::string(2 * frames, '\0'))));
    // Sets access and modification time to a fixed value. This has to come after WriteFile, which
    // would set the modification time to now, and before the file is opened for reading.
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto wave = OpenForReading(path);
    // The expected rate comes from the rounding function itself, so this test checks that the
    // reader applies it; the values it returns are checked in the next test.
    const double rate = SOUND_RoundToStandardSampleRate(44099.0);
    EXPECT_EQ(wave->GetSampleRate(), rate);
    EXPECT_NEAR(wave->GetStartTime(), 1600000000.0 - frames / rate, 1e-6);
}

// A rate is replaced only when it lies less than one sample per second from a standard one:
// 47999.5 becomes 48000, but 7999.0 is a full sample away from 8000 and stays. Standard rates may
// have fractions, such as 2756.25, and must not be rounded to integers.
TEST(WaveFile, StandardRatesSnapWithinOneSamplePerSecond) {
    EXPECT_EQ(SOUND_RoundToStandardSampleRate(47999.5), 48000.0);
    EXPECT_EQ(SOUND_RoundToStandardSampleRate(24000.4), 24000.0);
    EXPECT_EQ(SOUND_RoundToStandardSampleRate(7999.0), 7999.0);
    EXPECT_EQ(SOUND_RoundToStandardSampleRate(2756.25), 2756.25);
    EXPECT_NEAR(SOUND_RoundToStandardSampleRate(12345.0), 12345.679074074074, 1e-9);
    EXPECT_EQ(SOUND_RoundToStandardSampleRate(7000.0), 7000.0);
    EXPECT_EQ(SOUND_RoundToStandardSampleRate(10000.0), 10000.0);
}

// Four channels 0.1, 0.2, 0.3, 0.4 (plus 0.01 per frame) in each stored format.
struct FormatCase {
    const char* name;
    // The format tag as stored in the format chunk: 1 for integer PCM, 3 for float.
    int tag;
    int bits;
    double step;  // one step of the format, for the tolerance
};

// Builds the file without C_WaveIO, so a mistake shared by its writer and reader cannot hide.
// Channel and frame can both be told from the value: channel 3 of frame 2 holds 0.4 + 0.02 = 0.42.
// Values have to stay below 1.0, or the integer formats would overflow.
std::string FourChannelFile(const FormatCase& f, int frames) {
    std::string data;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < 4; ++c) {
            const double v = 0.1 * (c + 1) + 0.01 * i;
            if (f.tag == 3) {
                const float x = static_cast<float>(v);
                uint32_t bits;
                std::memcpy(&bits, &x, 4);
                Put32(data, bits);
            } else if (f.bits == 8) {
                // 8-bit wave samples are unsigned with silence at 128. 0.1 x 128 = 12.8 rounds to
                // 13 and is stored as 141.
                data += static_cast<char>(static_cast<int>(std::lround(v * 128)) + 128);
            } else {
                // The wider integer formats are signed and stored low byte first. In 16 bits, 0.1
                // x 32768 rounds to 3277, which is 0x0CCD, so the bytes are CD 0C.
                const int64_t x = std::llround(v * std::pow(2.0, f.bits - 1));
                for (int b = 0; b < f.bits / 8; ++b)
                    data += static_cast<char>((x >> (8 * b)) & 0xFF);
            }
        }
    }
    return RiffFile(Chunk("fmt ", FormatBody(f.tag, 4, 8000, f.bits)) + Chunk("data", data));
}

// The tolerance is one step of the format, except for "s32": its step is finer than a float can
// resolve at these values, so it shares the 1e-7 of "f32".
const FormatCase kFormats[] = {
    {"u8", 1, 8, 1.0 / 128}, {"s16", 1, 16, 1.0 / 32768}, {"s24", 1, 24, 1.0 / 8388608},
    {"s32", 1, 32, 1e-7},    {"f32", 3, 32, 1e-7},
};

// In I/Q mode, channels 0 and 1 go interleaved into the first array and channels 2 and 3 into the
// second. The count is per array and in values, so 5 frames fill 10 entries in each.
TEST(WaveFile, FourChannelsInIqModeGivePairsInBothArraysForEveryFormat) {
    for (const FormatCase& f : kFormats) {
        TempDir dir;
        const std::string path = dir.file("four.wav");
        test_support::WriteFile(path, FourChannelFile(f, 5));
        auto wave = OpenForReading(path);
        std::vector<float> first(10, -9.0f);
        std::vector<float> second(10, -9.0f);
        ASSERT_EQ(wave->ReadSamples(AUDIO_READ_IQ, 10, first.data(), second.data(), nullptr), 10)
            << f.name;
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(first[2 * i], 0.1 + 0.01 * i, f.step) << f.name;
            EXPECT_NEAR(first[2 * i + 1], 0.2 + 0.01 * i, f.step) << f.name;
            EXPECT_NEAR(second[2 * i], 0.3 + 0.01 * i, f.step) << f.name;
            EXPECT_NEAR(second[2 * i + 1], 0.4 + 0.01 * i, f.step) << f.name;
        }
    }
}

// The low bits of the options select the channel for the first array, and the one after it goes to
// the second array. If no channel follows, the second array stays untouched, which the -9 it was
// filled with makes visible.
TEST(WaveFile, TheSelectedChannelComesFirstInEveryFormat) {
    for (const FormatCase& f : kFormats) {
        TempDir dir;
        const std::string path = dir.file("four.wav");
        test_support::WriteFile(path, FourChannelFile(f, 3));
        struct Selection {
            int options;
            double first;
            double second;  // -9: not written
        };
        // Channel 3 is the last, so nothing is left for the second array. A channel that does not
        // exist falls back to channel 0. In I/Q mode, a pair starting at channel 3 would need a
        // fifth channel, so the start moves back to channel 2.
        const Selection selections[] = {
            {0, 0.1, 0.2},
            {2, 0.3, 0.4},
            {3, 0.4, -9},
            {9, 0.1, 0.2},                 // 9: no such channel
            {AUDIO_READ_IQ | 3, 0.3, -9},  // the last pair the file holds
        };
        for (const Selection& s : selections) {
            // Opened anew for each selection, because a read moves the position and the expected
            // values belong to frame 0.
            auto wave = OpenForReading(path);
            std::vector<float> a(6, -9.0f);
            std::vector<float> b(6, -9.0f);
            ASSERT_GT(wave->ReadSamples(s.options, 2, a.data(), b.data(), nullptr), 0);
            EXPECT_NEAR(a[0], s.first, f.step) << f.name << " options " << s.options;
            EXPECT_NEAR(b[0], s.second, f.step) << f.name << " options " << s.options;
        }
    }
}

TEST(WaveFile, StereoFilesDeliverLeftToTheFirstArrayAndRightToTheSecond) {
    for (int bits : {8, 16, 24, 32}) {
        TempDir dir;
        const std::string path = dir.file("s.wav");
        std::vector<float> samples;
        // Both channels are constant and differ in sign and size, so a swap or a shift by one
        // sample shows at any index, including the last one checked below.
        for (int i = 0; i < 50; ++i) {
            samples.push_back(0.5f);
            samples.push_back(-0.25f);
        }
        WriteWave(path, AUDIO_FILE_TYPE_WAVE, bits, 2, 22050, samples);
        auto wave = OpenForReading(path);
        std::vector<float> left(50);
        std::vector<float> right(50);
        ASSERT_EQ(wave->ReadSamples(0, 50, left.data(), right.data(), nullptr), 50) << bits;
        // One step of the 8-bit format, the coarsest of the four, serves as tolerance for all of
        // them.
        EXPECT_NEAR(left[49], 0.5f, 1.0 / 128) << bits;
        EXPECT_NEAR(right[49], -0.25f, 1.0 / 128) << bits;
        // In I/Q mode the count is in values, two per frame.
        wave = OpenForReading(path);
        std::vector<float> pairs(20);
        ASSERT_EQ(wave->ReadSamples(AUDIO_READ_IQ, 20, pairs.data(), nullptr, nullptr), 20) << bits;
        // The position counts frames even in I/Q mode: 20 values move it by 10.
        EXPECT_EQ(wave->GetParameterByID(AUDIO_PARAM_CURRENT_INDEX), 10);
        EXPECT_NEAR(pairs[1], -0.25f, 1.0 / 128);
    }
}

// The file is built by hand, because C_WaveIO writes 32-bit samples as float and could not produce
// this format.
TEST(WaveFile, ThirtyTwoBitIntegerFilesAreRead) {
    TempDir dir;
    const std::string path = dir.file("i32.wav");
    std::string data;
    // Covers zero, half scale and both ends of the range. The cast keeps the two's complement
    // bits, so -2147483648 is stored as 0x80000000.
    for (int64_t v : {0LL, 1073741824LL, -2147483648LL, 2147483647LL})
        Put32(data, static_cast<uint32_t>(v));
    test_support::WriteFile(
        path, RiffFile(Chunk("fmt ", FormatBody(1, 1, 48000, 32)) + Chunk("data", data)));
    auto wave = OpenForReading(path);
    std::vector<float> samples(4);
    ASSERT_EQ(wave->ReadSamples(0, 4, samples.data(), nullptr, nullptr), 4);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[1], 0.5f);
    EXPECT_EQ(samples[2], -1.0f);
    // 2147483647 / 2147483648 is closer to 1 than a float can express, hence a tolerance here
    // where the other three values are exact.
    EXPECT_NEAR(samples[3], 1.0f, 1e-7);
}

// Valid positions are 0 to 9 for 10 frames. The index just behind the last frame is refused too,
// although reading up to that point is normal.
TEST(WaveFile, SeekingBeyondTheLastFrameFailsAndKeepsThePosition) {
    TempDir dir;
    const std::string path = dir.file("seek.wav");
    test_support::WriteFile(path, RiffFile(Chunk("fmt ", FormatBody(1, 1, 8000, 16)) +
                                           Chunk("data", Ramp16(10, 1, 10))));
    auto wave = OpenForReading(path);
    std::vector<float> s(3);
    ASSERT_EQ(wave->ReadSamples(0, 3, s.data(), nullptr, nullptr), 3);
    EXPECT_EQ(wave->SetParameterByID(AUDIO_PARAM_CURRENT_INDEX, 10), 0);
    EXPECT_EQ(wave->SetParameterByID(AUDIO_PARAM_CURRENT_INDEX, -1), 0);
    EXPECT_EQ(wave->GetParameterByID(AUDIO_PARAM_CURRENT_INDEX), 3);
    EXPECT_NEAR(wave->GetCurrentPositionInSeconds(), 3 / 8000.0, 1e-12);
    ASSERT_EQ(wave->SetParameterByID(AUDIO_PARAM_CURRENT_INDEX, 9), 1);
    // Only the last frame is left at position 9, so a request for 3 gives 1. Its value is 9 x 10 =
    // 90 before scaling.
    ASSERT_EQ(wave->ReadSamples(0, 3, s.data(), nullptr, nullptr), 1);
    EXPECT_EQ(s[0], 90 / 32768.0f);
    // The file is far smaller than a kilobyte but must not be shown as 0.
    EXPECT_EQ(wave->GetParameterByID(AUDIO_PARAM_KILOBYTES), 1);
}

TEST(WaveFile, IqDatFilesRoundTripAsSignedEightBitPairs) {
    TempDir dir;
    const std::string path = dir.file("seti.dat");
    std::vector<float> pairs;
    for (int i = 0; i < 20; ++i) {
        pairs.push_back(i * 0.05f - 0.5f);
        pairs.push_back(0.5f - i * 0.05f);
    }
    // 16 bits are requested, but this file type stores 8 bits per value, as the file size of 40
    // bytes for 40 values shows.
    WriteWave(path, AUDIO_FILE_TYPE_IQ8, 16, 2, 8738133.0, pairs);
    EXPECT_EQ(ReadFile(path).size(), 40u);  // 8-bit pairs, no header
    C_WaveIO wave;
    ASSERT_EQ(wave.InOpen(path.c_str(), AUDIO_FILE_TYPE_IQ8, nullptr, 0), 1);
    // All 40 bytes are samples, so the rate cannot have been read from them.
    EXPECT_EQ(wave.GetSampleRate(), 8738133.0);
    std::vector<float> back(40);
    ASSERT_EQ(wave.ReadSamples(AUDIO_READ_IQ, 40, back.data(), nullptr, nullptr), 40);
    // Half a step is enough only if the writer rounds to the nearest value: 0.45 x 128 = 57.6 must
    // become 58. Truncation, as used for 16-bit samples, could miss by nearly a whole step.
    for (size_t i = 0; i < pairs.size(); ++i) EXPECT_NEAR(back[i], pairs[i], 0.5 / 128 + 1e-6) << i;
}

TEST(WaveFile, AFailedWriteIsReportedAndClosesTheFile) {
    C_WaveIO wave;
    T_ChunkInfo ci = MakeChunkInfo(8000, 100000, 1);
    // On Linux, /dev/full can be opened like a file, but writes to it fail with "no space left".
    // The open therefore succeeds and the error first appears in WriteSamples. The raw type is
    // used as it has no header to write.
    ASSERT_EQ(wave.OutOpen("/dev/full", AUDIO_FILE_TYPE_RAW, 0, 0, 16, 1, &ci), 1);
    const std::vector<float> samples(100000, 0.5f);
    EXPECT_EQ(wave.WriteSamples(samples.data(), &ci), -1);
    EXPECT_FALSE(wave.IsOutputOpen());
    EXPECT_EQ(wave.GetLastErrorText(), "write failed: No space left on device");
}

// Each call has one bad argument: 3 channels, 12 bits, a text file type, a rate of 0.5, and no
// chunk info.
TEST(WaveFile, OutputOptionsOutOfRangeOpenNothing) {
    TempDir dir;
    T_ChunkInfo ci = MakeChunkInfo(8000, 1, 1);
    C_WaveIO wave;
    EXPECT_EQ(wave.OutOpen(dir.file("a.wav").c_str(), AUDIO_FILE_TYPE_WAVE, 0, 0, 16, 3, &ci), 0);
    EXPECT_EQ(wave.OutOpen(dir.file("a.wav").c_str(), AUDIO_FILE_TYPE_WAVE, 0, 0, 12, 1, &ci), 0);
    EXPECT_EQ(wave.OutOpen(dir.file("a.wav").c_str(), AUDIO_FILE_TYPE_TEXT, 0, 0, 16, 1, &ci), 0);
    ci.PrecSamplingRate = 0.5;
    EXPECT_EQ(wave.OutOpen(dir.file("a.wav").c_str(), AUDIO_FILE_TYPE_WAVE, 0, 0, 16, 1, &ci), 0);
    EXPECT_EQ(wave.OutOpen(dir.file("a.wav").c_str(), AUDIO_FILE_TYPE_WAVE, 0, 0, 16, 1, nullptr),
              0);
    EXPECT_FALSE(wave.IsOutputOpen());
    // The file must not even exist, which shows that the arguments are checked before it is
    // created. Otherwise a refused call could empty an existing recording.
    EXPECT_NE(access(dir.file("a.wav").c_str(), F_OK), 0);
}

// Runs once with the plain integer format and once with float, whose "fact" chunk holds a second
// count that has to be updated as well. The third argument of OutOpen is 1 for appending.
TEST(WaveFile, AppendingContinuesBehindTheSamplesWithTheFilesFormat) {
    for (int bits : {16, 32}) {
        TempDir dir;
        const std::string path = dir.file("ap.wav");
        WriteWave(path, AUDIO_FILE_TYPE_WAVE, bits, 1, 8000, std::vector<float>(100, 0.25f),
                  AUDIO_OUT_INF1);
        const std::string before = ReadFile(path);
        C_WaveIO wave;
        T_ChunkInfo ci = MakeChunkInfo(8000, 50, 1);
        // Asked for 8-bit stereo: the file's own format wins.
        ASSERT_EQ(wave.OutOpen(path.c_str(), AUDIO_FILE_TYPE_WAVE, 1, AUDIO_OUT_INF1, 8, 2, &ci),
                  1);
        ASSERT_EQ(wave.WriteHeader(&ci, "sr=1"), 1);  // changes nothing in an existing file
        const std::vector<float> more(50, -0.5f);
        ASSERT_EQ(wave.WriteSamples(more.data(), &ci), 50);
        wave.CloseFile();
        const std::string after = ReadFile(path);
        // The file grows by exactly the new samples, 100 bytes for 16 bits and 200 for 32. A
        // second header or "inf1" chunk, or samples written as 8-bit stereo, would change this.
        ASSERT_EQ(after.size(), before.size() + 50 * bits / 8) << bits;
        EXPECT_EQ(Get32(after, 4), after.size() - 8);
        auto in = OpenForReading(path);
        EXPECT_EQ(in->GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 150);
        std::vector<float> s(150);
        ASSERT_EQ(in->ReadSamples(0, 150, s.data(), nullptr, nullptr), 150);
        // Frames 99 and 100 are the two sides of the seam. The tolerance covers the writer scaling
        // by 32767 and truncating while the reader divides by 32768: 0.25 becomes 8191 / 32768,
        // about 0.24997.
        EXPECT_NEAR(s[99], 0.25f, 1e-4);
        EXPECT_NEAR(s[100], -0.5f, 1e-4);
        if (bits == 32) {
            // The id is searched for instead of using a fixed offset, because the "inf1" chunk
            // also takes space in the file.
            const size_t fact = after.find("fact");
            ASSERT_NE(fact, std::string::npos);
            EXPECT_EQ(Get32(after, fact + 8), 150u);
        }
    }
}

// The 32-bit sizes of a wave file never wrap: a recording that reaches 4 GiB is closed with
// a consistent header and the writer reports the stop. The file is sparse: only its header
// and its last bytes take space.
TEST(WaveFile, ARecordingStopsCompleteAtTheFourGigabyteLimit) {
    TempDir dir;
    const std::string path = dir.file("big.wav");
    // Two real samples give a valid 44-byte header, which is then patched to describe a file of
    // nearly 4 GiB.
    WriteWave(path, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000, std::vector<float>(2, 0.0f));
    const int64_t length = WAVE_MAX_FILE_SIZE - 101;  // room for 50 frames and one byte
    {
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // Extending the file this way leaves a hole that reads as zeros, so the test needs neither
        // the time nor the disk space for the samples.
        ASSERT_EQ(ftruncate(fd, length), 0);
        std::string sizes;
        // Both sizes, at offsets 4 and 40, must match the new length, so that the file passes for
        // a properly closed recording when it is opened for appending.
        Put32(sizes, static_cast<uint32_t>(length - 8));
        ASSERT_EQ(pwrite(fd, sizes.data(), 4, 4), 4);
        sizes.clear();
        Put32(sizes, static_cast<uint32_t>(length - 44));
        ASSERT_EQ(pwrite(fd, sizes.data(), 4, 40), 4);
        close(fd);
    }
    C_WaveIO wave;
    T_ChunkInfo ci = MakeChunkInfo(8000, 80, 1);
    ASSERT_EQ(wave.OutOpen(path.c_str(), AUDIO_FILE_TYPE_WAVE, 1, 0, 16, 1, &ci), 1);
    const std::vector<float> samples(80, 0.5f);
    // 50 of the 80 frames fit and are written, but the result is -1 and not 50, so the caller
    // learns that the recording has ended.
    EXPECT_EQ(wave.WriteSamples(samples.data(), &ci), -1);
    EXPECT_FALSE(wave.IsOutputOpen());
    EXPECT_NE(wave.GetLastErrorText().find("4 GiB"), std::string::npos);

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 50 frames of 2 bytes were added. The one byte left below the limit cannot hold another frame
    // and stays unused.
    EXPECT_EQ(st.st_size, length + 100);
    EXPECT_LE(st.st_size, WAVE_MAX_FILE_SIZE);
    // Only the header is read back, since loading the whole file would take almost 4 GiB of
    // memory.
    std::string header(44, '\0');
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(pread(fd, header.data(), 44, 0), 44);
    close(fd);
    // The header has to be updated before the file is closed at the limit. With the old sizes, the
    // last 50 frames would be missing from it.
    EXPECT_EQ(Get32(header, 4), static_cast<uint32_t>(st.st_size - 8));
    EXPECT_EQ(Get32(header, 40), static_cast<uint32_t>(st.st_size - 44));
}

}  // namespace

}  // namespace wave_file_test
