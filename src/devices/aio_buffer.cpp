// The FIFO between an ExtIO driver's thread and the sound thread.
#include "devices/aio_buffer.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "util/memory.h"

namespace {

constexpr int kMinFrames = 16;
constexpr int kMaxValues = 20000000;

// Counts a caller in for as long as it lives; Usable() is false when the FIFO was closed
// before the caller got in (the caller must then leave the data alone).
class T_Entry {
public:
    explicit T_Entry(T_AIO_Buffer* buffer) : m_buffer(buffer)
    {
        if (m_buffer != nullptr) m_buffer->Inside.fetch_add(1);
    }
    ~T_Entry()
    {
        if (m_buffer != nullptr) m_buffer->Inside.fetch_sub(1);
    }
    T_Entry(const T_Entry&) = delete;
    T_Entry& operator=(const T_Entry&) = delete;
    bool Usable() const { return m_buffer != nullptr && AIOBUF_IsValid(m_buffer); }

private:
    T_AIO_Buffer* m_buffer;
};

// Closes the FIFO to new callers and waits for those inside to leave.
void CloseAndDrain(T_AIO_Buffer* buffer)
{
    buffer->Length.store(0);
    while (buffer->Inside.load() != 0) std::this_thread::yield();
}

int Fill(int write, int read, int length)
{
    return length > 0 ? ((write - read) % length + length) % length : 0;
}

// The writers' common frame loop; convert(index) gives the float of the source value at that
// index (frame * sourceChannels + channel). The frames go in runs up to the ring's end, and a
// run whose frames match the ring's layout is one flat loop the compiler can vectorise.
template <typename Convert>
int WriteFrames(T_AIO_Buffer* buffer, int frames, int sourceChannels, Convert convert)
{
    T_Entry entry(buffer);
    if (!entry.Usable() || frames < 0 || sourceChannels < 1) return 0;
    if (AIOBUF_GetFreeSpace(buffer) < frames) return 0;
    const int length = buffer->Length.load();
    const int channels = buffer->Channels.load();
    const int copied = std::min(sourceChannels, channels);
    int write = buffer->WriteIndex.load(std::memory_order_relaxed);
    // Closed for a new shape since the check above: the runs would never advance.
    if (length <= 0 || write >= length) return 0;
    for (int frame = 0; frame < frames;) {
        const int run = std::min(frames - frame, length - write);
        float* out = buffer->Data + static_cast<size_t>(write) * static_cast<size_t>(channels);
        const size_t first = static_cast<size_t>(frame) * static_cast<size_t>(sourceChannels);
        if (sourceChannels == channels) {
            const size_t values = static_cast<size_t>(run) * static_cast<size_t>(channels);
            for (size_t i = 0; i < values; ++i) out[i] = convert(first + i);
        } else {
            for (int f = 0; f < run; ++f) {
                for (int c = 0; c < copied; ++c) {
                    out[static_cast<size_t>(f) * channels + c] =
                        convert(first + static_cast<size_t>(f) * sourceChannels + c);
                }
            }
        }
        frame += run;
        write += run;
        if (write >= length) write = 0;
    }
    buffer->WriteIndex.store(write, std::memory_order_release);
    return 1;
}

}  // namespace

int AIOBUF_Init(T_AIO_Buffer* buffer, int frames, int channels)
{
    if (buffer == nullptr || channels < 1 || channels > 8 || frames < kMinFrames ||
        frames > kMaxValues || static_cast<int64_t>(frames) * channels > kMaxValues) {
        return 0;
    }
    const bool sameShape = buffer->ValidWord0 == AIOBUF_VALID_WORD_0 &&
                           buffer->ValidWord1 == AIOBUF_VALID_WORD_1 && buffer->Data != nullptr &&
                           buffer->Channels.load() == channels && buffer->Length.load() == frames;
    CloseAndDrain(buffer);
    if (sameShape) {
        buffer->WriteIndex.store(0);
        buffer->ReadIndex.store(0);
        buffer->Length.store(frames);
        return 1;
    }
    buffer->ValidWord0 = 0;
    buffer->ValidWord1 = 0;
    UTL_free(buffer->Data);
    const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    buffer->Data = static_cast<float*>(
        UTL_NamedMalloc("AIObuf", static_cast<int32_t>(values * sizeof(float))));
    if (buffer->Data == nullptr) return 0;
    std::memset(buffer->Data, 0, values * sizeof(float));
    buffer->Channels.store(channels);
    buffer->WriteIndex.store(0);
    buffer->ReadIndex.store(0);
    buffer->ValidWord0 = AIOBUF_VALID_WORD_0;
    buffer->ValidWord1 = AIOBUF_VALID_WORD_1;
    buffer->Length.store(frames);
    return 1;
}

void AIOBUF_Delete(T_AIO_Buffer* buffer)
{
    if (buffer == nullptr) return;
    CloseAndDrain(buffer);
    buffer->ValidWord0 = 0;
    buffer->ValidWord1 = 0;
    UTL_free(buffer->Data);
    buffer->Data = nullptr;
    buffer->WriteIndex.store(0);
    buffer->ReadIndex.store(0);
}

bool AIOBUF_IsValid(const T_AIO_Buffer* buffer)
{
    // The length first: while it is 0 the other fields may be in the middle of a change.
    if (buffer == nullptr || buffer->Length.load() <= 0) return false;
    const int channels = buffer->Channels.load();
    return buffer->ValidWord0 == AIOBUF_VALID_WORD_0 && buffer->ValidWord1 == AIOBUF_VALID_WORD_1 &&
           channels >= 1 && channels <= 8 && buffer->Data != nullptr;
}

int AIOBUF_GetFillLevel(const T_AIO_Buffer* buffer)
{
    if (buffer == nullptr) return 0;
    return Fill(buffer->WriteIndex.load(std::memory_order_acquire),
                buffer->ReadIndex.load(std::memory_order_acquire), buffer->Length.load());
}

int AIOBUF_GetFreeSpace(const T_AIO_Buffer* buffer)
{
    if (buffer == nullptr) return 0;
    const int length = buffer->Length.load();
    return length > 0 ? length - AIOBUF_GetFillLevel(buffer) - 1 : 0;
}

int AIOBUF_WriteInt16(T_AIO_Buffer* buffer, const int16_t* source, int frames, int sourceChannels)
{
    if (source == nullptr) return 0;
    return WriteFrames(buffer, frames, sourceChannels, [&](size_t index) {
        return static_cast<float>(source[index]) * (1.0f / 32768.0f);
    });
}

int AIOBUF_WriteInt24(T_AIO_Buffer* buffer, const uint8_t* source, int frames, int sourceChannels)
{
    if (source == nullptr) return 0;
    return WriteFrames(buffer, frames, sourceChannels, [&](size_t index) {
        const uint8_t* p = source + index * 3;
        // Into the top three bytes of a 32-bit word, then shifted back down with its sign.
        const uint32_t word = (static_cast<uint32_t>(p[0]) << 8) |
                              (static_cast<uint32_t>(p[1]) << 16) |
                              (static_cast<uint32_t>(p[2]) << 24);
        const int32_t value = static_cast<int32_t>(word) / 256;
        return static_cast<float>(value) * (1.0f / 8388608.0f);
    });
}

int AIOBUF_WriteInt32(T_AIO_Buffer* buffer, const int32_t* source, int frames, int sourceChannels)
{
    if (source == nullptr) return 0;
    return WriteFrames(buffer, frames, sourceChannels, [&](size_t index) {
        return static_cast<float>(static_cast<double>(source[index]) * (1.0 / 2147483648.0));
    });
}

int AIOBUF_WriteRaw32(T_AIO_Buffer* buffer, const void* source, int frames, int sourceChannels)
{
    if (source == nullptr) return 0;
    const auto* bytes = static_cast<const uint8_t*>(source);
    return WriteFrames(buffer, frames, sourceChannels, [&](size_t index) {
        float value;
        std::memcpy(&value, bytes + index * 4, 4);
        return value;
    });
}

int AIOBUF_Read(T_AIO_Buffer* buffer, float* destination, int frames, int destinationChannels)
{
    T_Entry entry(buffer);
    if (!entry.Usable() || destination == nullptr || destinationChannels < 1) return 0;
    const int n = std::min(frames, AIOBUF_GetFillLevel(buffer));
    if (n <= 0) return 0;
    const int length = buffer->Length.load();
    const int channels = buffer->Channels.load();
    const int copied = std::min(destinationChannels, channels);
    int read = buffer->ReadIndex.load(std::memory_order_relaxed);
    if (length <= 0 || read >= length) return 0;
    // In runs up to the ring's end; frames laid out as the ring's are copied whole.
    for (int frame = 0; frame < n;) {
        const int run = std::min(n - frame, length - read);
        const float* in = buffer->Data + static_cast<size_t>(read) * static_cast<size_t>(channels);
        float* out = destination + static_cast<size_t>(frame) * static_cast<size_t>(destinationChannels);
        if (destinationChannels == channels) {
            std::memcpy(out, in, static_cast<size_t>(run) * static_cast<size_t>(channels) * sizeof(float));
        } else {
            for (int f = 0; f < run; ++f) {
                for (int c = 0; c < copied; ++c) {
                    out[static_cast<size_t>(f) * destinationChannels + c] = in[static_cast<size_t>(f) * channels + c];
                }
            }
        }
        frame += run;
        read += run;
        if (read >= length) read = 0;
    }
    buffer->ReadIndex.store(read, std::memory_order_release);
    return n;
}
