// The back end of files that a Winamp-style input plug-in decodes: the plug-in writes PCM bytes
// into the host's ring on its own thread, and the back end takes whole frames from there and converts them like the wave reader does (channel selection, I/Q pairs, the second
// array). Only 8-bit (unsigned) and 16-bit (signed, little-endian) PCM is understood.
//
// The plug-in does not tell when the file has ended, so the reader decides: it waits for the
// bytes it was asked for while the ring keeps growing, and when the ring has not grown for a
// while the plug-in is done: what is left is delivered, and then 0 (the end).
#include <algorithm>
#include <chrono>
#include <new>

#include "devices/winamp_host.h"
#include "media/audio_file_back_ends.h"

namespace {

// How long the ring may stay unchanged before the plug-in counts as finished with the file.
constexpr auto kDecoderQuietTime = std::chrono::milliseconds(500);
constexpr int kWaitStepMs = 100;

constexpr const char* kPluginOpenFailed = "Winamp-plugin host failed to open MP3";

// The largest read that the ring can ever hold, in whole frames.
int MostFramesTheRingHolds(int bytesPerFrame)
{
    return (WPH_RING_SIZE - 1) / bytesPerFrame;
}

// Waits until the ring holds `wanted` bytes or the decoder has gone quiet; the bytes there.
int AwaitDecodedBytes(int wanted)
{
    int seen = WPH_RingUsed();
    auto lastGrowth = std::chrono::steady_clock::now();
    while (seen < wanted) {
        const int now = WPH_WaitForRingBytes(wanted, kWaitStepMs);
        const auto t = std::chrono::steady_clock::now();
        if (now != seen) {
            seen = now;
            lastGrowth = t;
        } else if (t - lastGrowth >= kDecoderQuietTime) {
            break;
        }
    }
    return seen;
}

float DecodeSample(const uint8_t* p, int bits)
{
    if (bits == 8) return static_cast<float>((static_cast<int>(p[0]) - 127) * 0.007874016);
    const auto x = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    return static_cast<float>(x * 0.00003051851);
}

void DecodeChannel(const uint8_t* frames, int nFrames, int frameBytes, int offset, int bits,
                   float* out, int stride)
{
    for (int i = 0; i < nFrames; ++i) {
        out[static_cast<size_t>(i) * static_cast<size_t>(stride)] =
            DecodeSample(frames + static_cast<size_t>(i) * static_cast<size_t>(frameBytes) + offset, bits);
    }
}

}  // namespace

bool C_PluginFileBackEnd::InOpen(const char* fileName, int* /*fileType*/, int /*openOptions*/,
                                 char* /*infoText*/, int /*infoTextSize*/,
                                 T_ChunkInfo* /*stored*/)
{
    return m_io.InOpen(fileName);
}

const char* C_PluginFileBackEnd::OpenFailureText() const
{
    return kPluginOpenFailed;
}

// In I/Q mode a multi-channel file delivers two values per frame.
int C_PluginFileBackEnd::FramesRead(int result, int options) const
{
    return (options & AUDIO_READ_IQ) != 0 && GetNrChannels() > 1 ? result / 2 : result;
}

int C_PluginFileBackEnd::OutOpen(const char* /*fileName*/, int /*fileType*/, int /*append*/,
                                 int /*options*/, int /*bitsPerSample*/, int /*channels*/,
                                 const T_ChunkInfo* /*chunkInfo*/)
{
    return m_io.OutOpen();  // plug-ins only decode
}

int C_PluginFileBackEnd::WriteHeader(int /*fileType*/, const T_ChunkInfo* /*chunkInfo*/,
                                     const char* /*infoText*/)
{
    return 1;
}

int C_PluginFileBackEnd::WriteSamples(const float* /*data*/, const T_ChunkInfo* /*chunkInfo*/,
                                      const char* /*auxText*/)
{
    return 0;
}

bool C_PluginFileBackEnd::Close(const char* /*reason*/)
{
    return m_io.CloseFile();
}

int C_PluginFileBackEnd::ReadSamples(int options, int count, float* first, float* second,
                                     T_ChunkInfo* /*chunkInfo*/)
{
    if (!m_io.IsInputOpen()) return 0;  // nothing to read, as for the other readers
    const int channels = m_io.GetNrChannels();
    const int bits = m_io.GetBitsPerSample();
    if (channels * bits <= 0 || count == 0 || first == nullptr) return -1;
    if (bits != 8 && bits != 16) return -1;
    const int frameBytes = (channels * bits + 7) / 8;
    const int sampleBytes = bits / 8;
    const bool iq = (options & AUDIO_READ_IQ) != 0 && channels > 1;
    int frames = std::min(iq ? count / 2 : count, MostFramesTheRingHolds(frameBytes));
    if (frames <= 0) return 0;

    const int available = AwaitDecodedBytes(frames * frameBytes) / frameBytes;
    frames = std::min(frames, available);
    if (frames <= 0) return 0;  // the plug-in has delivered the whole file
    try {
        m_bytes.resize(static_cast<size_t>(frames) * static_cast<size_t>(frameBytes));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (m_io.ReadRawBytes(m_bytes.data(), frames * frameBytes) != frames) return -1;

    // The selected channel comes first; in I/Q mode it starts a pair that the file holds.
    int firstChannel = options & AUDIO_READ_CHANNEL_MASK;
    if (firstChannel >= channels || channels == 1) firstChannel = 0;
    if (iq && firstChannel + 1 >= channels) firstChannel = channels - 2;
    const bool secondUsed =
        second != nullptr && (iq ? firstChannel + 3 < channels : firstChannel + 1 < channels);
    const uint8_t* p = m_bytes.data();
    const int offset = firstChannel * sampleBytes;
    if (iq) {
        DecodeChannel(p, frames, frameBytes, offset, bits, first, 2);
        DecodeChannel(p, frames, frameBytes, offset + sampleBytes, bits, first + 1, 2);
        if (secondUsed) {
            DecodeChannel(p, frames, frameBytes, offset + 2 * sampleBytes, bits, second, 2);
            DecodeChannel(p, frames, frameBytes, offset + 3 * sampleBytes, bits, second + 1, 2);
        }
        return 2 * frames;
    }
    DecodeChannel(p, frames, frameBytes, offset, bits, first, 1);
    if (secondUsed) DecodeChannel(p, frames, frameBytes, offset + sampleBytes, bits, second, 1);
    return frames;
}
