// The sample formats of a serial audio stream: the table of names, and the decoders that turn
// the stream's bytes into float samples. A decoder decides nothing on bytes that have not
// arrived yet (it stops instead), so a stream decodes the same however it is cut into reads.
#include <cstdint>
#include <cstring>

#include "devices/serial_audio.h"
#include "util/text_cursor.h"

namespace {

struct FormatRow {
    const char* name;
    int code;
};

// In the order of lookup: a name is found by its first row that begins with it.
constexpr FormatRow kFormats[] = {
    {"unknown", SERIAL_FORMAT_UNKNOWN}, {"U8", SERIAL_FORMAT_U8},
    {"S8", SERIAL_FORMAT_S8},           {"U16", SERIAL_FORMAT_U16},
    {"S16", SERIAL_FORMAT_S16},         {"U16_BE", SERIAL_FORMAT_U16_BE},
    {"S16_BE", SERIAL_FORMAT_S16_BE},   {"U24", SERIAL_FORMAT_U24},
    {"S24", SERIAL_FORMAT_S24},         {"U24_BE", SERIAL_FORMAT_U24_BE},
    {"S24_BE", SERIAL_FORMAT_S24_BE},   {"U32", SERIAL_FORMAT_U32},
    {"S32", SERIAL_FORMAT_S32},         {"U32_BE", SERIAL_FORMAT_U32_BE},
    {"S32_BE", SERIAL_FORMAT_S32_BE},   {"F32", SERIAL_FORMAT_F32},
    {"F32_BE", SERIAL_FORMAT_F32_BE},   {"IQ12", SERIAL_FORMAT_IQ12},
    {"GPSDO3", SERIAL_FORMAT_GPSDO3},   {"Ogg", SERIAL_FORMAT_OGG},
};

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Unsigned formats are offset binary: full scale runs from -1 up to just below +1. The sums
// are formed in double, where every 32-bit word is exact, and rounded to float once.
float Unsigned(uint32_t word, int bits) {
    return static_cast<float>(static_cast<double>(word) / static_cast<double>(1u << (bits - 1)) -
                              1.0);
}

float Signed(int32_t word, int bits) {
    return static_cast<float>(static_cast<double>(word) / static_cast<double>(1u << (bits - 1)));
}

// Word of `bytes` bytes at p, little- or big-endian.
uint32_t Word(const uint8_t* p, int bytes, bool bigEndian) {
    uint32_t w = 0;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t b = bigEndian ? p[i] : p[bytes - 1 - i];
        w = (w << 8) | b;
    }
    return w;
}

int32_t SignExtend(uint32_t word, int bits) {
    if (bits >= 32) return static_cast<int32_t>(word);
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((word ^ sign) - sign);
}

// The layout of one PCM format of 8..32 bits.
struct Pcm {
    int bits;
    bool isSigned;
    bool bigEndian;
};

bool PcmOf(int format, Pcm* pcm) {
    switch (format & SERIAL_FORMAT_MASK) {
        case SERIAL_FORMAT_U8:
            *pcm = {8, false, false};
            return true;
        case SERIAL_FORMAT_S8:
            *pcm = {8, true, false};
            return true;
        case SERIAL_FORMAT_U16:
            *pcm = {16, false, false};
            return true;
        case SERIAL_FORMAT_S16:
            *pcm = {16, true, false};
            return true;
        case SERIAL_FORMAT_U16_BE:
            *pcm = {16, false, true};
            return true;
        case SERIAL_FORMAT_S16_BE:
            *pcm = {16, true, true};
            return true;
        case SERIAL_FORMAT_U24:
            *pcm = {24, false, false};
            return true;
        case SERIAL_FORMAT_S24:
            *pcm = {24, true, false};
            return true;
        case SERIAL_FORMAT_U24_BE:
            *pcm = {24, false, true};
            return true;
        case SERIAL_FORMAT_S24_BE:
            *pcm = {24, true, true};
            return true;
        case SERIAL_FORMAT_U32:
            *pcm = {32, false, false};
            return true;
        case SERIAL_FORMAT_S32:
            *pcm = {32, true, false};
            return true;
        case SERIAL_FORMAT_U32_BE:
            *pcm = {32, false, true};
            return true;
        case SERIAL_FORMAT_S32_BE:
            *pcm = {32, true, true};
            return true;
        default:
            return false;
    }
}

float PcmSample(const Pcm& pcm, const uint8_t* p) {
    const uint32_t w = Word(p, pcm.bits / 8, pcm.bigEndian);
    return pcm.isSigned ? Signed(SignExtend(w, pcm.bits), pcm.bits) : Unsigned(w, pcm.bits);
}

bool Usable(const uint8_t* bytes, int byteCount, int framesWanted, int* framesDecoded) {
    if (framesDecoded != nullptr) *framesDecoded = 0;
    return bytes != nullptr && byteCount > 0 && framesWanted > 0;
}

// Takes one frame of `channels` samples of `size` bytes at p into the arrays.
template <typename Sample>
void TakeFrame(const uint8_t* p, int channels, int size, int frame, float* first, float* second,
               Sample sample) {
    if (first != nullptr) first[frame] = sample(p);
    if (second != nullptr && channels >= 2) second[frame] = sample(p + size);
}

// The frames without sync words: whole frames of channels x size bytes, one after the other.
template <typename Sample>
int DecodePlain(const uint8_t* bytes, int byteCount, int channels, int size, int framesWanted,
                float* first, float* second, int* framesDecoded, Sample sample) {
    const int frameBytes = channels * size;
    int pos = 0;
    int frames = 0;
    while (frames < framesWanted && byteCount - pos >= frameBytes) {
        TakeFrame(bytes + pos, channels, size, frames, first, second, sample);
        ++frames;
        pos += frameBytes;
    }
    if (framesDecoded != nullptr) *framesDecoded = frames;
    return pos;
}

}  // namespace

int CSound_ParseSerialFormat(const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return SERIAL_FORMAT_UNKNOWN;
    UTL_SkipSpaces(cursor);
    const char* run = *cursor;
    const char* end = run;
    while (IsNameCharacter(*end)) ++end;
    const size_t length = static_cast<size_t>(end - run);
    int code = SERIAL_FORMAT_UNKNOWN;
    for (const FormatRow& row : kFormats) {
        if (std::strlen(row.name) >= length && std::strncmp(row.name, run, length) == 0) {
            code = row.code;
            break;
        }
    }
    *cursor = end;
    const char* after = end;
    if (UTL_SkipSpaces(&after) == ',') {
        ++after;
        if (UTL_CheckAndSkipText(&after, "SYNC")) {
            code |= SERIAL_FORMAT_SYNC;
            *cursor = after;
        }
    }
    return code;
}

int CSound_DecodeSerial8(int format, const uint8_t* bytes, int byteCount, int channels,
                         int framesWanted, float* first, float* second, int* framesDecoded) {
    Pcm pcm{};
    if (!Usable(bytes, byteCount, framesWanted, framesDecoded) || channels < 1 ||
        !PcmOf(format, &pcm) || pcm.bits != 8) {
        return 0;
    }
    const auto sample = [&](const uint8_t* p) { return PcmSample(pcm, p); };
    if ((format & SERIAL_FORMAT_SYNC) == 0) {
        return DecodePlain(bytes, byteCount, channels, 1, framesWanted, first, second,
                           framesDecoded, sample);
    }
    // The sync byte is the format's most positive value (unsigned) or most negative (signed).
    const uint8_t sync = pcm.isSigned ? 0x80 : 0xFF;
    int pos = 0;
    int frames = 0;
    while (frames < framesWanted && byteCount - pos >= channels) {
        if (bytes[pos] == sync) {
            pos += 1;
        } else if (channels >= 2 && bytes[pos + 1] == sync) {
            pos += 2;
        } else {
            TakeFrame(bytes + pos, channels, 1, frames, first, second, sample);
            ++frames;
            pos += channels;
        }
    }
    if (framesDecoded != nullptr) *framesDecoded = frames;
    return pos;
}

int CSound_DecodeSerial16(int format, const uint8_t* bytes, int byteCount, int channels,
                          int framesWanted, float* first, float* second, int* framesDecoded) {
    Pcm pcm{};
    if (!Usable(bytes, byteCount, framesWanted, framesDecoded) || channels < 1 ||
        !PcmOf(format, &pcm) || pcm.bits != 16) {
        return 0;
    }
    const auto sample = [&](const uint8_t* p) { return PcmSample(pcm, p); };
    if ((format & SERIAL_FORMAT_SYNC) == 0) {
        return DecodePlain(bytes, byteCount, channels, 2, framesWanted, first, second,
                           framesDecoded, sample);
    }
    // The sync word is 0xFFFF for the unsigned forms and the most negative value for the
    // signed ones, in the stream's byte order.
    uint8_t sync[2] = {0xFF, 0xFF};
    if (pcm.isSigned) {
        sync[0] = pcm.bigEndian ? 0x80 : 0x00;
        sync[1] = pcm.bigEndian ? 0x00 : 0x80;
    }
    const auto syncAt = [&](int at) { return bytes[at] == sync[0] && bytes[at + 1] == sync[1]; };
    const int frameBytes = 2 * channels;
    // Bytes looked at before a frame is taken: the sync tests reach up to byte 2 (mono) or
    // byte 4 (stereo) of the frame.
    const int lookAhead = channels >= 2 ? (frameBytes > 5 ? frameBytes : 5) : 3;
    int pos = 0;
    int frames = 0;
    while (frames < framesWanted && byteCount - pos >= lookAhead) {
        if (syncAt(pos)) {
            pos += 2;
        } else if (syncAt(pos + 1)) {
            pos += 3;
        } else if (channels >= 2 && syncAt(pos + 2)) {
            pos += 4;
        } else if (channels >= 2 && syncAt(pos + 3)) {
            pos += 5;
        } else {
            TakeFrame(bytes + pos, channels, 2, frames, first, second, sample);
            ++frames;
            pos += frameBytes;
        }
    }
    if (framesDecoded != nullptr) *framesDecoded = frames;
    return pos;
}

int CSound_DecodeSerial24(int format, const uint8_t* bytes, int byteCount, int channels,
                          int framesWanted, float* first, float* second, int* framesDecoded) {
    Pcm pcm{};
    if (!Usable(bytes, byteCount, framesWanted, framesDecoded) || channels < 1 ||
        !PcmOf(format, &pcm) || pcm.bits != 24) {
        return 0;
    }
    return DecodePlain(bytes, byteCount, channels, 3, framesWanted, first, second, framesDecoded,
                       [&](const uint8_t* p) { return PcmSample(pcm, p); });
}

int CSound_DecodeSerial32(int format, const uint8_t* bytes, int byteCount, int channels,
                          int framesWanted, float* first, float* second, int* framesDecoded) {
    Pcm pcm{};
    if (!Usable(bytes, byteCount, framesWanted, framesDecoded) || channels < 1 ||
        !PcmOf(format, &pcm) || pcm.bits != 32) {
        return 0;
    }
    return DecodePlain(bytes, byteCount, channels, 4, framesWanted, first, second, framesDecoded,
                       [&](const uint8_t* p) { return PcmSample(pcm, p); });
}

int CSound_DecodeSerialFloat(int format, const uint8_t* bytes, int byteCount, int channels,
                             int framesWanted, float* first, float* second, int* framesDecoded) {
    const int kind = format & SERIAL_FORMAT_MASK;
    if (!Usable(bytes, byteCount, framesWanted, framesDecoded) || channels < 1 ||
        (kind != SERIAL_FORMAT_F32 && kind != SERIAL_FORMAT_F32_BE)) {
        return 0;
    }
    const bool bigEndian = kind == SERIAL_FORMAT_F32_BE;
    return DecodePlain(bytes, byteCount, channels, 4, framesWanted, first, second, framesDecoded,
                       [&](const uint8_t* p) {
                           const uint32_t w = Word(p, 4, bigEndian);
                           float f;
                           std::memcpy(&f, &w, sizeof f);
                           return f;
                       });
}

int CSound_DecodeSerialIQ12(const uint8_t* bytes, int byteCount, int framesWanted, float* first,
                            float* second, int* framesDecoded) {
    if (!Usable(bytes, byteCount, framesWanted, framesDecoded)) return 0;
    int pos = 0;
    int frames = 0;
    while (frames < framesWanted && pos < byteCount) {
        if (bytes[pos] != 0xFF) {
            ++pos;
            continue;
        }
        if (byteCount - pos < 4) break;  // the rest of this frame is still to come
        const uint8_t* p = bytes + pos;
        const uint32_t i = p[1] + 256u * (p[3] & 0x0Fu);
        const uint32_t q = p[2] + 256u * (p[3] >> 4);
        if (first != nullptr) first[frames] = Unsigned(i, 12);
        if (second != nullptr) second[frames] = Unsigned(q, 12);
        ++frames;
        pos += 4;
    }
    if (framesDecoded != nullptr) *framesDecoded = frames;
    return pos;
}

int CSound_DecodeSerialGPSDO3(const uint8_t* bytes, int byteCount, int framesWanted, float* first,
                              float* second, int* framesDecoded) {
    if (!Usable(bytes, byteCount, framesWanted, framesDecoded)) return 0;
    constexpr float kScale = 3.0518509e-5f;  // 1 / 32767
    int pos = 0;
    int frames = 0;
    // A frame is told from the bytes after it too, so five are needed before anything is taken
    // or skipped.
    while (frames < framesWanted && byteCount - pos >= 5) {
        const uint8_t* p = bytes + pos;
        if ((p[0] & 0x80) == 0 || (p[1] & 0x80) != 0 || (p[2] & 0x80) != 0) {
            ++pos;
            continue;
        }
        const int16_t a =
            static_cast<int16_t>((p[0] & 3u) | (p[1] & 0x7Fu) << 2 | (p[2] & 0x7Fu) << 9);
        int16_t b = 0;
        if ((p[3] & 0x80) == 0) {
            b = static_cast<int16_t>(((p[0] >> 2) & 3u) | (p[3] & 0x7Fu) << 2 |
                                     (p[4] & 0x7Fu) << 9);
            pos += 5;
        } else {
            pos += 3;
        }
        if (first != nullptr) first[frames] = a * kScale;
        if (second != nullptr) second[frames] = b * kScale;
        ++frames;
    }
    if (framesDecoded != nullptr) *framesDecoded = frames;
    return pos;
}

int SerialAudio_Decode(int format, const uint8_t* bytes, int byteCount, int channels,
                       int framesWanted, float* first, float* second, int* framesDecoded) {
    switch (format & SERIAL_FORMAT_MASK) {
        case SERIAL_FORMAT_U8:
        case SERIAL_FORMAT_S8:
            return CSound_DecodeSerial8(format, bytes, byteCount, channels, framesWanted, first,
                                        second, framesDecoded);
        case SERIAL_FORMAT_U16:
        case SERIAL_FORMAT_S16:
        case SERIAL_FORMAT_U16_BE:
        case SERIAL_FORMAT_S16_BE:
            return CSound_DecodeSerial16(format, bytes, byteCount, channels, framesWanted, first,
                                         second, framesDecoded);
        case SERIAL_FORMAT_U24:
        case SERIAL_FORMAT_S24:
        case SERIAL_FORMAT_U24_BE:
        case SERIAL_FORMAT_S24_BE:
            return CSound_DecodeSerial24(format, bytes, byteCount, channels, framesWanted, first,
                                         second, framesDecoded);
        case SERIAL_FORMAT_U32:
        case SERIAL_FORMAT_S32:
        case SERIAL_FORMAT_U32_BE:
        case SERIAL_FORMAT_S32_BE:
            return CSound_DecodeSerial32(format, bytes, byteCount, channels, framesWanted, first,
                                         second, framesDecoded);
        case SERIAL_FORMAT_F32:
        case SERIAL_FORMAT_F32_BE:
            return CSound_DecodeSerialFloat(format, bytes, byteCount, channels, framesWanted, first,
                                            second, framesDecoded);
        case SERIAL_FORMAT_IQ12:
            return CSound_DecodeSerialIQ12(bytes, byteCount, framesWanted, first, second,
                                           framesDecoded);
        case SERIAL_FORMAT_GPSDO3:
            return CSound_DecodeSerialGPSDO3(bytes, byteCount, framesWanted, first, second,
                                             framesDecoded);
        default:
            if (framesDecoded != nullptr) *framesDecoded = 0;
            return -1;
    }
}
