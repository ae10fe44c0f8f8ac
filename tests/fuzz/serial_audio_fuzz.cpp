// Fuzz target of the serial audio input: the text up to the first line feed as the parameter
// string, the bytes after it as the stream from the port. A string is accepted with a usable
// frame layout or refused with "illegal parameter value"; the format name's cursor only moves
// forward within the text. Every decoder, with and without the SYNC option and with one to
// three channels, consumes no more than it is given, reports no more frames than wanted,
// writes nothing beyond them, keeps samples of integer formats within full scale, and gives the
// same samples when the stream is cut in two anywhere.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devices/serial_audio.h"
#include "fuzz_support.h"

namespace {

constexpr float kCanary = -777.0f;

struct Result {
    int consumed = 0;
    int frames = 0;
    std::vector<float> first;
    std::vector<float> second;
};

Result Decode(int format, const uint8_t* bytes, int count, int channels, int wanted) {
    Result r;
    r.first.assign(static_cast<size_t>(wanted) + 1, kCanary);
    r.second.assign(static_cast<size_t>(wanted) + 1, kCanary);
    float* a = r.first.data();
    float* b = r.second.data();
    int frames = -1;
    r.consumed = SerialAudio_Decode(format, bytes, count, channels, wanted, a, b, &frames);
    Check(frames >= 0 && frames <= wanted);
    Check(r.consumed >= 0 && r.consumed <= count);
    Check(frames == 0 || r.consumed > 0);
    Check(r.first[static_cast<size_t>(frames)] == kCanary);
    Check(r.second[static_cast<size_t>(frames)] == kCanary);
    r.frames = frames;
    r.first.resize(static_cast<size_t>(frames));
    r.second.resize(static_cast<size_t>(frames));
    return r;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const uint8_t* newline = std::find(data, end, static_cast<uint8_t>('\n'));
    // The setting is a terminated text of up to 255 characters.
    std::string text(reinterpret_cast<const char*>(data),
                     std::min<size_t>(static_cast<size_t>(newline - data), 255));
    text = text.c_str();
    const uint8_t* bytes = newline < end ? newline + 1 : end;
    const int count = static_cast<int>(std::min<ptrdiff_t>(end - bytes, 4096));

    T_SerialAudioParams p{};
    const int parsed = SerialAudio_ParseParameters(text.c_str(), 2, 16, &p);
    Check(parsed == 0 || parsed == 2134);
    if (parsed == 0) {
        const int kind = p.FormatCode & SERIAL_FORMAT_MASK;
        Check((p.FormatCode & ~(SERIAL_FORMAT_MASK | SERIAL_FORMAT_SYNC)) == 0);
        Check(kind <= SERIAL_FORMAT_F32_BE || kind == SERIAL_FORMAT_OGG ||
              kind == SERIAL_FORMAT_IQ12 || kind == SERIAL_FORMAT_GPSDO3);
        Check(p.Port.BitRate > 0);
        Check(p.Channels >= 1 && p.Channels <= 256);
        Check(p.BytesPerFrame > 0 && p.BytesPerFrame <= SERIAL_RING_SIZE / 4);
    }
    for (size_t start = 0; start <= text.size(); ++start) {
        const char* cursor = text.c_str() + start;
        const int code = CSound_ParseSerialFormat(&cursor);
        Check(cursor >= text.c_str() + start && cursor <= text.c_str() + text.size());
        Check((code & ~(SERIAL_FORMAT_MASK | SERIAL_FORMAT_SYNC)) == 0);
    }

    const int cut = static_cast<int>((text.size() * 131 + static_cast<size_t>(count)) %
                                     static_cast<size_t>(count + 1));
    const int formats[] = {SERIAL_FORMAT_U8,     SERIAL_FORMAT_S8,     SERIAL_FORMAT_U16,
                           SERIAL_FORMAT_S16,    SERIAL_FORMAT_U16_BE, SERIAL_FORMAT_S16_BE,
                           SERIAL_FORMAT_U24,    SERIAL_FORMAT_S24_BE, SERIAL_FORMAT_U32,
                           SERIAL_FORMAT_S32_BE, SERIAL_FORMAT_F32,    SERIAL_FORMAT_F32_BE,
                           SERIAL_FORMAT_IQ12,   SERIAL_FORMAT_GPSDO3};
    for (const int kind : formats) {
        for (const int sync : {0, SERIAL_FORMAT_SYNC}) {
            for (int channels = 1; channels <= 3; ++channels) {
                const int format = kind | sync;
                const Result whole = Decode(format, bytes, count, channels, count + 1);
                if (kind != SERIAL_FORMAT_F32 && kind != SERIAL_FORMAT_F32_BE) {
                    // GPSDO3 scales by 1/32767, so its most negative word lies just below -1.
                    const float limit = kind == SERIAL_FORMAT_GPSDO3 ? 32768.0f / 32767 : 1.0f;
                    const bool twoValues =
                        channels >= 2 || kind == SERIAL_FORMAT_IQ12 || kind == SERIAL_FORMAT_GPSDO3;
                    for (const float v : whole.first) Check(v >= -limit && v <= limit);
                    for (const float v : whole.second) {
                        Check(twoValues ? v >= -limit && v <= limit : v == kCanary);
                    }
                }
                // Cut in two, the rest taken from where the first part stopped.
                const Result head = Decode(format, bytes, cut, channels, count + 1);
                const Result tail = Decode(format, bytes + head.consumed, count - head.consumed,
                                           channels, count + 1);
                Check(head.consumed + tail.consumed == whole.consumed);
                std::vector<float> first = head.first;
                first.insert(first.end(), tail.first.begin(), tail.first.end());
                std::vector<float> second = head.second;
                second.insert(second.end(), tail.second.begin(), tail.second.end());
                Check(SameBits(first, whole.first));
                Check(SameBits(second, whole.second));
                // Asked for fewer frames, a decoder stops at them.
                const int fewer = whole.frames / 2;
                if (fewer > 0) Check(Decode(format, bytes, count, channels, fewer).frames == fewer);
            }
        }
    }
    return 0;
}
