// Reading files that a Winamp-style input plug-in decodes: the plug-in writes PCM bytes into
// the host's ring on its own thread, and this part of the front end takes whole frames from
// there and converts them like the wave reader does (channel selection, I/Q pairs, the second
// array). Only 8-bit (unsigned) and 16-bit (signed, little-endian) PCM is understood.
//
// The plug-in does not tell when the file has ended, so the reader decides: it waits for the
// bytes it was asked for while the ring keeps growing, and when the ring has not grown for a
// while the plug-in is done: what is left is delivered, and then 0 (the end).
#include <algorithm>
#include <chrono>
#include <new>

#include "devices/winamp_host.h"
#include "media/audio_file_io.h"

namespace {

// How long the ring may stay unchanged before the plug-in counts as finished with the file.
constexpr auto kDecoderQuietTime = std::chrono::milliseconds(500);
constexpr int kWaitStepMs = 100;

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
        const int now = WPH_WaitForRingChange(seen, kWaitStepMs);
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

int C_AnyAudioFileIO::ReadPluginSamples(int options, int count, float* first, float* second)
{
    if (!m_plugin.IsInputOpen()) return 0;  // nothing to read, as for the other readers
    const int channels = m_plugin.GetNrChannels();
    const int bits = m_plugin.GetBitsPerSample();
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
        m_pluginBytes.resize(static_cast<size_t>(frames) * static_cast<size_t>(frameBytes));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (m_plugin.ReadRawBytes(m_pluginBytes.data(), frames * frameBytes) != frames) return -1;

    // The selected channel comes first; in I/Q mode it starts a pair that the file holds.
    int firstChannel = options & AUDIO_READ_CHANNEL_MASK;
    if (firstChannel >= channels || channels == 1) firstChannel = 0;
    if (iq && firstChannel + 1 >= channels) firstChannel = channels - 2;
    const bool secondUsed =
        second != nullptr && (iq ? firstChannel + 3 < channels : firstChannel + 1 < channels);
    const uint8_t* p = m_pluginBytes.data();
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
