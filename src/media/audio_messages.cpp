// Audio-message blocks: receiving into the ring, reading and writing the ring from the sound
// thread, time-stamp slots, building type-3 blocks and sending them by UDP.
#include "media/audio_messages.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "util/memory.h"
#include "util/socket_module.h"

namespace {

// The tracked allocator aligns to 8 bytes; the buffer holds 80-bit values that want 16.
constexpr size_t kAlign = alignof(T_AUDIO_MSG_BUFFER);

struct Allocation {
    void* Raw;
};

Allocation* AllocationOf(T_AUDIO_MSG_BUFFER* buffer)
{
    return reinterpret_cast<Allocation*>(reinterpret_cast<uint8_t*>(buffer) - kAlign);
}

float DecodeSample(const uint8_t* p, int bits)
{
    switch (bits) {
        case 8: return (static_cast<float>(*p) - 128.0f) / 128.0f;
        case 16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return static_cast<float>(v) / 32767.0f;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

}  // namespace

bool AUDIOMSG_InitBuffer(T_AUDIO_MSG_BUFFER** holder, double sampleRate, int channels)
{
    if (holder == nullptr) return false;
    if (*holder == nullptr) {
        const size_t size = sizeof(T_AUDIO_MSG_BUFFER) + 2 * kAlign;
        void* raw = UTL_NamedMalloc("AudioMsg", static_cast<int32_t>(size));
        if (raw == nullptr) return false;
        const auto address = (reinterpret_cast<uintptr_t>(raw) + 2 * kAlign - 1) & ~(kAlign - 1);
        auto* buffer = new (reinterpret_cast<void*>(address)) T_AUDIO_MSG_BUFFER();
        AllocationOf(buffer)->Raw = raw;
        *holder = buffer;
    }
    T_AUDIO_MSG_BUFFER* b = *holder;
    std::memset(&b->Header, 0, sizeof b->Header);
    b->Header.Magic = AUDIOMSG_MAGIC;
    b->Header.HeaderSize = AUDIOMSG_TYPE3_HEADER;
    b->Header.BlockType = 3;
    b->Header.SampleRate = sampleRate;
    b->Header.BitsPerSample = 16;
    b->Header.Channels = std::clamp(channels, 1, 4);
    b->WriteCounter = 0;
    b->ReadCounter = 0;
    b->Stamps[0].Valid = 0;
    b->Stamps[1].Valid = 0;
    b->UdpFailures = 0;
    return true;
}

void AUDIOMSG_FreeBuffer(T_AUDIO_MSG_BUFFER** holder)
{
    if (holder == nullptr || *holder == nullptr) return;
    T_AUDIO_MSG_BUFFER* b = *holder;
    if (b->Header.Magic == AUDIOMSG_MAGIC && b->Header.HeaderSize == AUDIOMSG_TYPE3_HEADER) {
        b->Header.Magic = 0;
        void* raw = AllocationOf(b)->Raw;
        b->~T_AUDIO_MSG_BUFFER();
        UTL_free(raw);
        *holder = nullptr;
    }
}

int AUDIOMSG_GetNumSamplesBuffered(const T_AUDIO_MSG_BUFFER* b)
{
    if (b == nullptr) return 0;
    const uint64_t w = b->WriteCounter.load(std::memory_order_acquire);
    const uint64_t r = b->ReadCounter.load(std::memory_order_acquire);
    if (w <= r) return 0;
    return static_cast<int>(std::min<uint64_t>(w - r, AUDIOMSG_RING_FRAMES));
}

int AUDIOMSG_GetFreeSpace(const T_AUDIO_MSG_BUFFER* b)
{
    return b != nullptr ? AUDIOMSG_RING_FRAMES - 1 - AUDIOMSG_GetNumSamplesBuffered(b) : 0;
}

int AUDIOMSG_GetBlockDataSize(int frames, int channels, int bits)
{
    return frames * channels * bits / 8;
}

int AUDIOMSG_AnswerQuery(const T_AUDIO_MSG_BUFFER* b, int code)
{
    switch (code) {
        case 0: return 1;
        case 1: return b->Header.Channels;
        case 2: {
            // The rate came from the last block received: keep the answer an int.
            const double r = b->Header.SampleRate + 0.5;
            return r >= 0.0 && r < 2147483647.0 ? static_cast<int>(r) : 0;
        }
        case 4: return AUDIOMSG_GetFreeSpace(b);
        case 5: return AUDIOMSG_GetNumSamplesBuffered(b);
        default: return 0;
    }
}

int AUDIOMSG_OnCopyData(T_AUDIO_MSG_BUFFER* b, const void* block, int size, int waitedMs)
{
    if (b == nullptr || block == nullptr || size < 16) return 0;
    const auto* bytes = static_cast<const uint8_t*>(block);
    uint32_t magic;
    uint32_t type;
    std::memcpy(&magic, bytes, 4);
    std::memcpy(&type, bytes + 8, 4);
    if (magic != AUDIOMSG_MAGIC) return 0;
    // A block shorter than its type's header would be read past its end.
    static constexpr int kHeaderOf[5] = {0, 144, 40, 336, 120};
    if (type < 1 || type > 4 || size < kHeaderOf[type]) return 0;
    int bits = 0;
    int channels = 0;
    int offset = kHeaderOf[type];
    T_AUDIO_MSG_HDR_TYPE3& h = b->Header;
    if (type == 4) {
        T_AUDIO_MSG_QUERY q;
        std::memcpy(&q, bytes, sizeof q);
        return AUDIOMSG_AnswerQuery(b, q.QueryCode);
    }
    if (type == 1) {
        T_AUDIO_MSG_HDR_TYPE1 t;
        std::memcpy(&t, bytes, sizeof t);
        bits = t.BitsPerSample;
        channels = t.Channels;
    } else if (type == 2) {
        T_AUDIO_MSG_HDR_TYPE2 t;
        std::memcpy(&t, bytes, sizeof t);
        bits = t.BitsPerSample;
        channels = t.Channels;
    } else {
        T_AUDIO_MSG_HDR_TYPE3 t;
        std::memcpy(&t, bytes, sizeof t);
        bits = t.BitsPerSample;
        channels = t.Channels;
    }
    const int64_t divisor = static_cast<int64_t>(bits / 8) * channels;  // fields from the sender
    const int frames = divisor > 0 ? static_cast<int>((size - offset) / divisor) : 0;
    if (frames > 0 && AUDIOMSG_GetFreeSpace(b) < frames) {
        // The main thread never sleeps here: the caller offers the block again later.
        return waitedMs < AUDIOMSG_MAX_WAIT_MS ? AUDIOMSG_RETRY_LATER : 0;
    }
    // Only a block that is taken changes the header.
    if (type == 1) {
        std::memcpy(reinterpret_cast<uint8_t*>(&h) + 16, bytes + 16, 44);
        std::memcpy(reinterpret_cast<uint8_t*>(&h) + 60, bytes + 60, 80);  // the sender's name
    } else if (type == 2) {
        T_AUDIO_MSG_HDR_TYPE2 t;
        std::memcpy(&t, bytes, sizeof t);
        h.SampleRate = t.SampleRate;
        h.BitsPerSample = t.BitsPerSample;
        h.Channels = t.Channels;
        h.Frames = t.Frames;
        h.PassedThrough = t.PassedThrough;
    } else {
        T_AUDIO_MSG_HDR_TYPE3 t;
        std::memcpy(&t, bytes, sizeof t);
        AUDIOMSG_SetTimestamp(b, static_cast<long double>(t.Time));
        h.SampleRate = t.SampleRate;
        h.BitsPerSample = t.BitsPerSample;
        h.Channels = t.Channels;
        h.Frames = t.Frames;
        h.PassedThrough = t.PassedThrough;
    }
    if (frames > 0 && (bits == 8 || bits == 16 || bits == 32) && channels >= 1 && channels <= 4) {
        uint64_t w = b->WriteCounter.load(std::memory_order_relaxed);
        const int sampleBytes = bits / 8;
        for (int i = 0; i < frames; ++i) {
            float* frame = b->Ring[w % AUDIOMSG_RING_FRAMES];
            for (int c = 0; c < channels; ++c) {
                frame[c] = DecodeSample(bytes + offset + (static_cast<size_t>(i) * channels + c) * sampleBytes, bits);
            }
            ++w;
        }
        b->WriteCounter.store(w, std::memory_order_release);
    }
    return AUDIOMSG_GetFreeSpace(b);
}

int AUDIOMSG_ReadSamples(T_AUDIO_MSG_BUFFER* b, int n, float* left, float* right)
{
    if (b == nullptr) return 0;
    const int count = std::min(n, AUDIOMSG_GetNumSamplesBuffered(b));
    uint64_t r = b->ReadCounter.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i, ++r) {
        const float* frame = b->Ring[r % AUDIOMSG_RING_FRAMES];
        left[i] = frame[0];
        if (right != nullptr && b->Header.Channels >= 2) right[i] = frame[1];
    }
    b->ReadCounter.store(r, std::memory_order_release);
    return count;
}

int AUDIOMSG_WriteSamples(T_AUDIO_MSG_BUFFER* b, int n, const float* left, const float* right)
{
    if (b == nullptr) return 0;
    const int count = std::min(n, AUDIOMSG_GetFreeSpace(b));
    uint64_t w = b->WriteCounter.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i, ++w) {
        float* frame = b->Ring[w % AUDIOMSG_RING_FRAMES];
        frame[0] = left[i];
        if (right != nullptr && b->Header.Channels >= 2) frame[1] = right[i];
    }
    b->WriteCounter.store(w, std::memory_order_release);
    return count;
}

void AUDIOMSG_SetSampleRate(T_AUDIO_MSG_BUFFER* b, double rate)
{
    if (b != nullptr && rate > 0) b->Header.SampleRate = rate;
}

double AUDIOMSG_GetSampleRate(const T_AUDIO_MSG_BUFFER* b)
{
    return b != nullptr ? b->Header.SampleRate : 0.0;
}

void AUDIOMSG_SetTimestamp(T_AUDIO_MSG_BUFFER* b, long double time)
{
    if (b == nullptr) return;
    T_AUDIO_MSG_TIMESTAMP& s = b->Stamps[0].WriteCounter < b->Stamps[1].WriteCounter ? b->Stamps[0] : b->Stamps[1];
    s.Valid.store(0, std::memory_order_release);
    s.Time = time;
    s.WriteCounter = b->WriteCounter.load(std::memory_order_relaxed);
    s.Valid.store(1, std::memory_order_release);
}

bool AUDIOMSG_GetTimestamp(const T_AUDIO_MSG_BUFFER* b, long double* time)
{
    if (b == nullptr || !(b->Header.SampleRate > 0)) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const T_AUDIO_MSG_TIMESTAMP* s = nullptr;
        if (b->Stamps[0].Valid.load(std::memory_order_acquire) != 0 &&
            b->Stamps[0].WriteCounter > b->Stamps[1].WriteCounter) {
            s = &b->Stamps[0];
        } else if (b->Stamps[1].Valid.load(std::memory_order_acquire) != 0) {
            s = &b->Stamps[1];
        }
        if (s == nullptr) return false;
        const long double t = s->Time;
        const uint64_t counter = s->WriteCounter;
        if (s->Valid.load(std::memory_order_acquire) == 0) continue;
        const long double read = static_cast<long double>(b->ReadCounter.load(std::memory_order_acquire));
        *time = t + (read - static_cast<long double>(counter)) / b->Header.SampleRate;
        return true;
    }
    return false;
}

int AUDIOMSG_ConvertForSending(T_AUDIO_MSG_BUFFER* b, int bits)
{
    if (b == nullptr || (bits != 8 && bits != 16 && bits != 32)) return 0;
    const int channels = b->Header.Channels;
    const int bytesPerFrame = bits / 8 * channels;
    if (bytesPerFrame <= 0) return 0;
    const int frames = std::min({AUDIOMSG_GetNumSamplesBuffered(b), 32768 / bytesPerFrame,
                                 AUDIOMSG_SAMPLE_AREA / bytesPerFrame});
    // A type-3 block carries the time of its first frame.
    long double first = 0.0L;
    if (AUDIOMSG_GetTimestamp(b, &first)) b->Header.Time = first;
    uint64_t r = b->ReadCounter.load(std::memory_order_relaxed);
    uint8_t* out = b->SampleArea;
    for (int i = 0; i < frames; ++i, ++r) {
        const float* frame = b->Ring[r % AUDIOMSG_RING_FRAMES];
        for (int c = 0; c < channels; ++c) {
            const double x = frame[c];
            if (bits == 8) {
                *out++ = static_cast<uint8_t>(std::clamp((x + 1.0) * 127.0, 0.0, 255.0));
            } else if (bits == 16) {
                const auto v = static_cast<int16_t>(std::clamp(x * 32767.0, -32767.0, 32767.0));
                std::memcpy(out, &v, 2);
                out += 2;
            } else {
                const float v = frame[c];
                std::memcpy(out, &v, 4);
                out += 4;
            }
        }
    }
    b->ReadCounter.store(r, std::memory_order_release);
    b->Header.BitsPerSample = bits;
    b->Header.Frames = frames;
    b->Header.Sender = 2;
    return frames > 0 ? AUDIOMSG_TYPE3_HEADER + frames * bytesPerFrame : 0;
}

namespace {
constexpr int kHostNotFound = 11001;  // the socket error of a name that does not resolve
}  // namespace

bool AUDIOMSG_SendViaUDP(T_AUDIO_MSG_BUFFER* b, int socket, const char* host, int port)
{
    if (b == nullptr || socket < 0 || host == nullptr) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &found) != 0 || found == nullptr) {
        if (b->UdpFailures++ < 9) WSOCK_AppReportError("Failed to send to UDP socket", kHostNotFound);
        return false;
    }
    bool ok = true;
    // One whole type-3 block per datagram: 16-bit frames so that a datagram stays below 64 KiB.
    while (AUDIOMSG_GetNumSamplesBuffered(b) > 0) {
        const int length = AUDIOMSG_ConvertForSending(b, 16);
        if (length <= 0) break;
        const ssize_t sent = sendto(socket, &b->Header, static_cast<size_t>(length), MSG_NOSIGNAL,
                                    found->ai_addr, found->ai_addrlen);
        if (sent != length) {
            if (b->UdpFailures++ < 9) WSOCK_AppReportError("Failed to send to UDP socket", WSOCK_ErrnoToCode(errno));
            ok = false;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}
