// The IMA ADPCM coder: known codes from the zero state, the decoder following the encoder,
// and our nibbles in a standard IMA ADPCM wave file decoded by ffmpeg and sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/ima_adpcm.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace ima_adpcm_test {

namespace {

struct CodeCase {
    int16_t sample;
    int code;
    int32_t predictor, index;
};

class AdpcmFromZero : public ::testing::TestWithParam<CodeCase> {};

TEST_P(AdpcmFromZero, EncodesToTheKnownCode)
{
    const CodeCase c = GetParam();
    T_AdpcmState s;
    ADPCM_Init(&s);
    EXPECT_EQ(ADPCM_EncodeSample(&s, c.sample), c.code);
    EXPECT_EQ(s.predictor, c.predictor);
    EXPECT_EQ(s.index, c.index);
}

INSTANTIATE_TEST_SUITE_P(Samples, AdpcmFromZero,
                         ::testing::Values(CodeCase{1000, 7, 11, 8}, CodeCase{-1000, 15, -11, 8},
                                           CodeCase{0, 0, 0, 0}, CodeCase{4, 3, 4, 0},
                                           CodeCase{-1, 9, -1, 0}, CodeCase{7, 4, 7, 2}));

// A signal that drives the step index to both ends and the predictor into its limits.
std::vector<int16_t> HardSignal(int n)
{
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i) {
        double x = 0.0;
        if (i < n / 3) x = 32767.0 * std::sin(0.05 * i) * (i % 40 < 20 ? 1.0 : -1.0);
        else if (i < 2 * n / 3) x = (i % 50 < 25 ? 32767.0 : -32768.0);
        else x = 300.0 * std::sin(0.3 * i) + ((i * 7919) % 61) - 30;
        v.push_back(static_cast<int16_t>(std::lround(std::clamp(x, -32768.0, 32767.0))));
    }
    return v;
}

TEST(Adpcm, DecoderFedTheCodesRebuildsTheEncodersPredictor)
{
    T_AdpcmState enc, dec;
    ADPCM_Init(&enc);
    ADPCM_Init(&dec);
    for (int16_t x : HardSignal(3000)) {
        const int code = ADPCM_EncodeSample(&enc, x);
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 15);
        ASSERT_EQ(ADPCM_DecodeNibble(&dec, code), enc.predictor);
        ASSERT_EQ(dec.index, enc.index);
        ASSERT_GE(enc.index, 0);
        ASSERT_LE(enc.index, 88);
    }
}

TEST(Adpcm, AnIndexOutOfRangeIsLimitedFirst)
{
    T_AdpcmState s{200, 0};
    EXPECT_EQ(ADPCM_EncodeSample(&s, 32767), 4);
    EXPECT_EQ(s.predictor, 32767);
    EXPECT_EQ(s.index, 88);
    T_AdpcmState d{-5, -32768};
    EXPECT_EQ(ADPCM_DecodeNibble(&d, 15), -32768);
    EXPECT_EQ(d.index, 8);
}

// One mono block of a WAVE_FORMAT_IMA_ADPCM file: the header carries the first sample as the
// predictor with the step index, then 4 bytes per 8 samples, the low nibble first.
constexpr int kBlockAlign = 256;
constexpr int kSamplesPerBlock = (kBlockAlign - 4) * 2 + 1;

struct EncodedBlock {
    std::string bytes;
    std::vector<int16_t> ours;  // our decoder's samples, the header's predictor first
};

EncodedBlock EncodeBlock(const std::vector<int16_t>& x, T_AdpcmState* state)
{
    EncodedBlock b;
    state->predictor = x[0];
    media_test::Put16(b.bytes, static_cast<uint16_t>(state->predictor));
    b.bytes += static_cast<char>(state->index);
    b.bytes += '\0';
    T_AdpcmState dec = *state;
    b.ours.push_back(static_cast<int16_t>(dec.predictor));
    for (int i = 1; i < kSamplesPerBlock; i += 2) {
        int codes[2];
        for (int k = 0; k < 2; ++k) {
            codes[k] = ADPCM_EncodeSample(state, x[i + k]);
            EXPECT_EQ(ADPCM_DecodeNibble(&dec, codes[k]), state->predictor);
            b.ours.push_back(static_cast<int16_t>(dec.predictor));
        }
        b.bytes += static_cast<char>(codes[0] | (codes[1] << 4));
    }
    return b;
}

std::vector<int16_t> Pcm16(const std::string& raw)
{
    std::vector<int16_t> v;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) v.push_back(static_cast<int16_t>(media_test::Get16(raw, i)));
    return v;
}

// The decoder of ffmpeg 5.1's adpcm_ima_wav, for mono blocks of kBlockAlign bytes.
std::vector<int16_t> MultiplyingDecoder(const std::string& data)
{
    static constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    std::vector<int16_t> out;
    for (size_t block = 0; block + kBlockAlign <= data.size(); block += kBlockAlign) {
        int32_t predictor = static_cast<int16_t>(media_test::Get16(data, block));
        int32_t index = std::clamp(static_cast<int>(static_cast<uint8_t>(data[block + 2])), 0, 88);
        out.push_back(static_cast<int16_t>(predictor));
        for (int i = 4; i < kBlockAlign; ++i) {
            const uint8_t byte = static_cast<uint8_t>(data[block + i]);
            for (const int code : {byte & 0x0F, byte >> 4}) {
                // The step of an index: the standard table's entries, recomputed from ours.
                T_AdpcmState withStep{index, -16000}, without{index, -16000};
                const int32_t step = ADPCM_DecodeNibble(&withStep, 4) - ADPCM_DecodeNibble(&without, 0);
                const int32_t diff = ((2 * (code & 7) + 1) * step) >> 3;
                predictor = std::clamp((code & 8) != 0 ? predictor - diff : predictor + diff, -32768, 32767);
                index = std::clamp(index + kIndexAdjust[code & 7], 0, 88);
                out.push_back(static_cast<int16_t>(predictor));
            }
        }
    }
    return out;
}

TEST(Adpcm, StandardDecodersRebuildOurSamplesExactly)
{
    if (!media_test::HaveTool("ffmpeg") || !media_test::HaveTool("sox")) GTEST_SKIP() << "ffmpeg or sox missing";
    constexpr int kBlocks = 6;
    const std::vector<int16_t> signal = HardSignal(kBlocks * kSamplesPerBlock);
    T_AdpcmState state;
    ADPCM_Init(&state);
    std::string data;
    std::vector<int16_t> ours;
    for (int b = 0; b < kBlocks; ++b) {
        const std::vector<int16_t> part(signal.begin() + b * kSamplesPerBlock,
                                        signal.begin() + (b + 1) * kSamplesPerBlock);
        const EncodedBlock block = EncodeBlock(part, &state);
        ASSERT_EQ(block.bytes.size(), static_cast<size_t>(kBlockAlign));
        data += block.bytes;
        ours.insert(ours.end(), block.ours.begin(), block.ours.end());
    }

    const int rate = 8000;
    std::string fmt = media_test::FormatBody(0x11, 1, rate, 4, kBlockAlign);
    fmt.replace(8, 4, std::string(4, '\0'));
    {
        std::string bytesPerSecond;
        media_test::Put32(bytesPerSecond, rate * kBlockAlign / kSamplesPerBlock);
        fmt.replace(8, 4, bytesPerSecond);
    }
    media_test::Put16(fmt, 2);
    media_test::Put16(fmt, kSamplesPerBlock);
    std::string fact;
    media_test::Put32(fact, static_cast<uint32_t>(ours.size()));
    test_support::TempDir dir;
    const std::string path = dir.file("ima.wav");
    test_support::WriteFile(path, media_test::RiffFile(media_test::Chunk("fmt ", fmt) +
                                                       media_test::Chunk("fact", fact) +
                                                       media_test::Chunk("data", data)));

    const media_test::ToolResult ff = media_test::RunTool(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", "-"});
    ASSERT_EQ(ff.exitCode, 0);
    const media_test::ToolResult sx = media_test::RunTool({"sox", "-V1", path, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-"});
    ASSERT_EQ(sx.exitCode, 0);
    // sox decodes with the standard's shift-and-add difference, as we do: every sample equal.
    const std::vector<int16_t> soxSamples = Pcm16(sx.output);
    ASSERT_EQ(soxSamples.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(soxSamples[i], ours[i]) << "sox sample " << i;

    // ffmpeg 5.1's adpcm_ima_wav rounds the difference as ((2 code + 1) step) >> 3, which can
    // differ from the standard's sum of shifted steps by a few units. It must equal that
    // rounding applied to our nibbles exactly (so header, packing and codes are read as we
    // meant them), and stay close to our samples.
    const std::vector<int16_t> ffSamples = Pcm16(ff.output);
    ASSERT_EQ(ffSamples.size(), ours.size());
    const std::vector<int16_t> model = MultiplyingDecoder(data);
    ASSERT_EQ(model.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(ffSamples[i], model[i]) << "ffmpeg sample " << i;
        ASSERT_NEAR(ffSamples[i], ours[i], 64) << "ffmpeg sample " << i;
    }
}

}  // namespace

}  // namespace ima_adpcm_test
