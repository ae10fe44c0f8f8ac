// The moving half of the sound-card device: a driver thread per direction moves whole ring
// buffers through blocking ALSA reads and writes, the sound thread converts between the ring's
// little-endian PCM and its float arrays (InRead, OutWrite), and each side waits for the other
// on a condition variable with the caller's time-out.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "devices/sound_device.h"
#include "dsp/audio_error_codes.h"
#include "dsp/chunk_info.h"
#include "platform/clock.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/memory.h"

namespace {

constexpr int kNoDeviceCode = MMSYSERR_NODRIVER;

int ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// The cast through uint16_t to int16_t makes bit 15 the sign: bytes FF FF give 65535, then -1.
int32_t Le16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int32_t Le24(const uint8_t* p)
{
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    // Moving the 24 bits to the top and shifting back down copies the sign bit into the high byte:
    // FFFFFF becomes FFFFFF00, then -1.
    return static_cast<int32_t>(u << 8) >> 8;
}

int32_t Le32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// One sample of the ring as a float with full scale +-1.
float SampleAt(const uint8_t* p, int bits)
{
    // 8-bit samples are unsigned around 128, so 0 gives -1.0 and 255 gives about 0.992; the wider
    // formats are signed. A width outside these four reads as silence.
    switch (bits) {
        case 8: return static_cast<float>((static_cast<int>(p[0]) - 128) * (1.0 / 128.0));
        case 16: return static_cast<float>(Le16(p) * (1.0 / 32768.0));
        case 24: return static_cast<float>(Le24(p) * (1.0 / 8388608.0));
        case 32: return static_cast<float>(Le32(p) * (1.0 / 2147483648.0));
        default: return 0.0f;
    }
}

// Converts frames of c device channels into the caller's arrays at an offset. k arrays are in
// use (given = first `given` pointers that may take a mono channel's copy).
void ConvertInput(const uint8_t* source, int frames, int bits, int c, float* const* dst, int k, int given, int offset)
{
    const int bytes = bits / 8;
    const int frameBytes = bytes * c;
    // Besides a mono device, this covers a caller with a single usable array. It also guards the
    // two-channel branch at the end of the loop, which writes dst[1] without a null check.
    const bool copyChannelZero = c == 1 || k < 2 || dst[1] == nullptr;
    for (int f = 0; f < frames; ++f) {
        const uint8_t* frame = source + static_cast<ptrdiff_t>(f) * frameBytes;
        const int at = offset + f;
        if (copyChannelZero) {
            const float v = SampleAt(frame, bits);
            dst[0][at] = v;
            // At 16 bits up to four arrays get the copy; at the other widths just the second one
            // does, and only from a mono device.
            if (bits == 16) {
                // A mono channel fills every array the caller gave.
                for (int i = 1; i < given && i < 4; ++i) {
                    if (dst[i] != nullptr) dst[i][at] = v;
                }
            } else if (c == 1 && given > 1 && dst[1] != nullptr) {
                dst[1][at] = v;
            }
            continue;
        }
        // 16 and 32 bits deliver as many channels as both sides have, up to k. The other widths
        // deliver the first two, and arrays beyond them are left untouched.
        if (bits == 16 || bits == 32) {
            for (int i = 0; i < c && i < k; ++i) {
                if (dst[i] != nullptr) dst[i][at] = SampleAt(frame + i * bytes, bits);
            }
        } else {
            dst[0][at] = SampleAt(frame, bits);
            dst[1][at] = SampleAt(frame + bytes, bits);
        }
    }
}

// One float into the ring's format: scaled by full scale over the value range, clamped, then
// truncated towards zero.
void PutSample(uint8_t* p, double v, double scale, int bits)
{
    switch (bits) {
        case 8: {
            // Silence sits at 127 here: v = 1 at scale 1 gives 254 and v = -1 gives 0.
            const double x = std::clamp(v * 127.0 * scale + 127.0, 0.0, 255.0);
            p[0] = static_cast<uint8_t>(static_cast<int>(x));
            break;
        }
        case 16: {
            // The clamp has to come before the cast, because converting an out-of-range double to
            // an integer is undefined. With scale 1, 0.5 becomes 16383.5 and is stored as 16383.
            const auto x = static_cast<int32_t>(std::clamp(v * 32767.0 * scale, -32768.0, 32767.0));
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(x >> 8);
            break;
        }
        case 24: {
            const auto x = static_cast<int32_t>(std::clamp(v * 8388607.0 * scale, -8388607.0, 8388607.0));
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(x >> 8);
            p[2] = static_cast<uint8_t>(x >> 16);
            break;
        }
        case 32: {
            // The value is computed with 16-bit resolution and placed in the upper half of the
            // word, so the two low bytes are zero: 0.5 gives 16383, stored as 3FFF0000.
            const auto x = static_cast<int32_t>(std::clamp(v * 32767.0 * scale, -32768.0, 32767.0));
            const uint32_t u = static_cast<uint32_t>(x) << 16;
            p[0] = static_cast<uint8_t>(u);
            p[1] = static_cast<uint8_t>(u >> 8);
            p[2] = static_cast<uint8_t>(u >> 16);
            p[3] = static_cast<uint8_t>(u >> 24);
            break;
        }
        default: break;
    }
}

// One output frame: one channel takes left; two take left and right (a missing right repeats
// left, or is silent at 24 bits); more channels give the first two left and right and the rest
// silence.
void PutFrame(uint8_t* frame, const float* left, const float* right, int i, int c, int bits, double scale)
{
    const int bytes = bits / 8;
    const double l = left[i];
    PutSample(frame, l, scale, bits);
    if (c < 2) return;
    const double r = right != nullptr ? right[i] : (bits == 24 ? 0.0 : l);
    PutSample(frame + bytes, r, scale, bits);
    for (int ch = 2; ch < c; ++ch) PutSample(frame + ch * bytes, 0.0, scale, bits);
}

}  // namespace

bool CSound::StartInputThread()
{
    // Both flags are reset before the thread exists; a stop request left from an earlier run would
    // end the new loop at once.
    InputStopRequest.store(false);
    InputVanished.store(0);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Starting audio input from '%s'", InputPcmName);
    InputThread = std::thread([this] { InputDriverLoop(); });
    return true;
}

void CSound::StopInputThread()
{
    // The loop ends on this flag, so it is set before the join. Must not be called on the input
    // thread itself, which cannot join itself; a second call finds nothing to join.
    InputStopRequest.store(true);
    if (InputThread.joinable()) InputThread.join();
}

void CSound::StopOutputThread()
{
    OutputStopRequest.store(true);
    // The output thread sleeps on the ring's condition without a time-out, so without this wake-up
    // it might not see the stop request and the join would hang.
    OutputRing.Notify();
    if (OutputThread.joinable()) OutputThread.join();
}

// The producer side of the input ring: this thread moves Head, the reader moves Tail, and the
// sample data itself needs no lock. An error ends the loop and leaves its code in InputVanished
// for the reader to report.
void CSound::InputDriverLoop()
{
    T_SoundRing& ring = InputRing;
    const int n = ring.Count;
    const int frames = FramesOf(ring.Size, InputBytesPerFrame);
    // Where a period goes that finds the ring full: it is read, so that the device keeps
    // running, and dropped.
    std::vector<uint8_t> spill(static_cast<size_t>(ring.Size));
    const int started = InputPcm.Start();
    if (started < 0) {
        // Errors arrive as negative errno values and are stored positive, because strerror needs
        // them so and zero means that the device is still there.
        InputVanished.store(-started);
        ring.Notify();
        return;
    }
    while (!InputStopRequest.load()) {
        const int head = ring.Head.load(std::memory_order_relaxed);
        // One buffer stays empty so that Head equal to Tail can only mean an empty ring. With
        // Count 4, Head 3 and Tail 0, (3 + 1) % 4 is 0: full, with three buffers queued.
        const bool fits = (head + 1) % n != ring.Tail.load(std::memory_order_acquire);
        uint8_t* target = fits ? ring.Memory + static_cast<ptrdiff_t>(head) * ring.Size : spill.data();
        const int r = InputPcm.Read(target, frames, &InputStopRequest);
        // Checked again after the read, so that a result produced by stopping is not taken for an
        // overrun or a lost device.
        if (InputStopRequest.load()) break;
        // ALSA reports an overrun as -EPIPE. In both cases Head stays where it is, so the same
        // slot is filled by the next read and the reader sees no partial buffer.
        if (r == -EPIPE || (r >= 0 && !fits)) {
            OverrunFlag.store(true);
            OverrunCount.fetch_add(1);
            continue;
        }
        if (r < 0) {
            InputVanished.store(-r);
            ring.Notify();
            break;
        }
        // Taken after the read, so it marks the end of the buffer; StampInputChunk subtracts the
        // duration. It must be written before Head moves, since the release store is what hands
        // data and time to the reader.
        ring.Times[head] = static_cast<long double>(PLAT_GetRealtimeSeconds());
        ring.Head.store((head + 1) % n, std::memory_order_release);
        ring.Notify();
    }
}

// The consumer side of the output ring: it sleeps until a buffer is queued and output is not
// paused, writes that buffer whole, then frees it by moving Tail and wakes a writer waiting for
// room.
void CSound::OutputDriverLoop()
{
    T_SoundRing& ring = OutputRing;
    const int n = ring.Count;
    const int frames = FramesOf(ring.Size, OutputBytesPerFrame);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(ring.Lock);
            ring.Changed.wait(lock, [&] {
                return OutputStopRequest.load() ||
                       (!OutputPaused.load() && ring.Head.load(std::memory_order_acquire) != ring.Tail.load());
            });
        }
        // Stopping takes priority over queued data: buffers still in the ring are not played.
        if (OutputStopRequest.load()) break;
        const int tail = ring.Tail.load(std::memory_order_relaxed);
        const int r = OutputPcm.Write(ring.Memory + static_cast<ptrdiff_t>(tail) * ring.Size, frames, &OutputStopRequest);
        if (r == -ECANCELED) break;
        // An underrun is counted but does not end the loop. Tail still advances below, so the
        // buffer is not written a second time.
        if (r == -EPIPE) {
            UnderflowFlag.store(true);
            UnderflowCount.fetch_add(1);
        } else if (r < 0) {
            // The thread ends here with Tail unmoved; WriteRing and WriteOutputBlock turn the
            // stored code into an error for the caller.
            OutputVanished.store(-r);
            ring.Notify();
            break;
        }
        ring.Tail.store((tail + 1) % n, std::memory_order_release);
        ring.Notify();
    }
}

void CSound::ReportInputVanished()
{
    char text[300];
    std::snprintf(text, sizeof text, "Sound input '%s' is gone: %s", InputPcmName, std::strerror(InputVanished.load()));
    SetInputError(kNoDeviceCode, text);
}

void CSound::ReportOutputVanished()
{
    char text[300];
    std::snprintf(text, sizeof text, "Sound output '%s' is gone: %s", OutputPcmName, std::strerror(OutputVanished.load()));
    SetOutputError(kNoDeviceCode, text);
}

// Returns true as soon as a buffer is queued. False means that the input was closed, the device is
// gone or the time ran out; ReadRing tells the first from the others by InputOpen.
bool CSound::WaitForInputBuffer(int timeoutMs, int* waited)
{
    T_SoundRing& ring = InputRing;
    if (ring.Head.load(std::memory_order_acquire) != ring.Tail.load()) return true;
    const auto start = std::chrono::steady_clock::now();
    ReaderWaiting.store(true);
    {
        std::unique_lock<std::mutex> lock(ring.Lock);
        ring.Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0), [&] {
            return ring.Head.load(std::memory_order_acquire) != ring.Tail.load() || !InputOpen.load() ||
                   InputVanished.load() != 0;
        });
    }
    ReaderWaiting.store(false);
    // Added rather than assigned, because one read may wait for several buffers; InRead sets the
    // sum to zero at its start.
    if (waited != nullptr) *waited += ElapsedMs(start);
    if (!InputOpen.load()) {
        UTL_WriteLog("SOUND: Warning; input closed while waiting in 'InRead()', line %d.", __LINE__);
        return false;
    }
    // Data is checked before the lost device, so buffers queued before the failure are still
    // delivered and the error comes once the ring is empty.
    if (ring.Head.load(std::memory_order_acquire) != ring.Tail.load()) return true;
    if (InputVanished.load() != 0) {
        ReportInputVanished();
        return false;
    }
    InputErrorCode = 2114;
    // A text already present, such as the overrun message set by ReadRing, is kept.
    if (InputErrorText[0] == '\0') std::snprintf(InputErrorText, sizeof InputErrorText, "Timed out waiting for input");
    return false;
}

// Does nothing until the current buffer is used up. Then it gives the buffer back to the driver
// and reports whether another is ready, waiting for it if asked.
bool CSound::NextInputBuffer(bool wait, int* waited)
{
    T_SoundRing& ring = InputRing;
    if (ring.Position < ring.Size) return true;
    ring.Position = 0;
    // After this store the producer may overwrite the old buffer, so everything needed from it
    // must have been copied out.
    ring.Tail.store((ring.Tail.load(std::memory_order_relaxed) + 1) % ring.Count, std::memory_order_release);
    if (ring.Head.load(std::memory_order_acquire) != ring.Tail.load()) return true;
    // Further buffers within one read wait for InputTimeoutMs; the caller's time-out applies to
    // the first one.
    return wait && WaitForInputBuffer(InputTimeoutMs, waited);
}

// Keeps RunningTime as a smoothed clock that follows the buffer times without passing on their
// jitter. The ring must hold a buffer, since the time is read from the slot at Tail.
void CSound::StampInputChunk(T_ChunkInfo* chunkInfo)
{
    const T_SoundRing& ring = InputRing;
    long double t = ring.Times[ring.Tail.load(std::memory_order_relaxed)];
    const int frames = FramesOf(ring.Size, InputBytesPerFrame);
    if (t > 0.0L) {
        // Turns the time of the buffer's end into that of its first frame: 480 frames at 48000 per
        // second go back 10 ms.
        if (InputPreciseRate > 0.0) t -= frames / InputPreciseRate;
        if (RunningTime <= 0.0L) RunningTime = t;
    } else {
        t = PLAT_GetRealtimeSeconds();
    }
    const long double d = t - RunningTime;
    // A difference of a quarter second or more counts as a real gap and is taken over at once.
    // Smaller ones are followed by 5 percent, at most 1 ms per call: 10 ms off corrects 0.5 ms,
    // 100 ms off corrects 1 ms.
    if (std::fabs(static_cast<double>(d)) >= 0.25) {
        RunningTime = t;
        ++TimeJumps;
    } else {
        RunningTime += std::clamp(static_cast<double>(0.05L * d), -0.001, 0.001);
    }
    chunkInfo->UnixTime = RunningTime;
    chunkInfo->ValidityFlags |= CHUNK_INFO_VALID_DATE;
    chunkInfo->ValidityFlags &= ~CHUNK_INFO_TIME_OK;
}

// A calibrated rate from the caller near the nominal one is taken over; a chunk info without
// a rate gets the input's.
void CSound::TakeRateFrom(T_ChunkInfo* chunkInfo)
{
    if (chunkInfo == nullptr) return;
    const double rate = chunkInfo->PrecSamplingRate;
    // For an input rate of 48000 the caller's rate must lie between 43200 and 52800. A valid rate
    // outside that window changes neither side.
    if ((chunkInfo->ValidityFlags & CHUNK_INFO_VALID_SAMPLE_RATE) != 0 && rate > 0.9 * InputPreciseRate &&
        rate < 1.1 * InputPreciseRate) {
        InputPreciseRate = rate;
    } else if ((chunkInfo->ValidityFlags & CHUNK_INFO_VALID_SAMPLE_RATE) == 0) {
        chunkInfo->PrecSamplingRate = InputPreciseRate;
        chunkInfo->ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE;
    }
}

int CSound::InRead(float* const* destinations, int channels, int n, int timeoutMs, int* waited,
                   T_ChunkInfo* chunkInfo)
{
    if (waited != nullptr) *waited = 0;
    // A feeder replaces the ring completely: the reader count and the sample limit below do not
    // apply to it.
    if (Feeder != nullptr && InputOpen.load()) return Feeder(this, destinations, channels, n, chunkInfo);
    ReadersInside.fetch_add(1);
    const int result = ReadRing(destinations, channels, n, timeoutMs, waited, chunkInfo);
    ReadersInside.fetch_sub(1);
    InputRing.Notify();  // a closing thread may wait for this reader to leave
    // Closing comes after the reader count has dropped, as a close may wait for readers to leave.
    // The read that reaches the limit returns 0, although its samples are already in the arrays.
    if (result > 0 && InputSampleLimit > 0 && InputFramesRead >= static_cast<int64_t>(InputSampleLimit)) {
        InClose();
        return 0;
    }
    return result;
}

int CSound::ReadRing(float* const* destinations, int channels, int n, int timeoutMs, int* waited,
                     T_ChunkInfo* chunkInfo)
{
    const int c = InputWaveFormat.Channels;
    // k is the number of channels really delivered: the smallest of device channels, caller arrays
    // and four, less any null arrays at the end.
    int k = std::min({c, channels, 4});
    while (k > 1 && destinations[k - 1] == nullptr) --k;
    // Not limited by the device's channels, because a mono channel may be copied into arrays
    // beyond k.
    const int given = std::min(channels, 4);
    if (InputOpen.load() && UsesInputLibrary()) return ReadLibrary(destinations, channels, n, timeoutMs, waited, chunkInfo);
    if (InputOpen.load() && SerialInput.IsOpen()) {
        if (n <= 0 || destinations[0] == nullptr) return 0;
        TakeRateFrom(chunkInfo);
        int code = 0;
        const int got = SerialInput.Read(destinations[0], k >= 2 ? destinations[1] : nullptr, n, timeoutMs, waited,
                                         &code);
        if (code != 0) InputErrorCode = code;
        return got;
    }
    if (!InputOpen.load() || InputRing.Memory == nullptr || InputRing.Count < 1) {
        InputErrorCode = SOUND_ERROR_INPUT_NOT_OPEN;
        return -1;
    }
    if (n <= 0 || k < 1 || destinations[0] == nullptr) return 0;
    // The thread starts with the first read, so no overruns pile up between opening and reading.
    // With bit 1 of AsioUsage set, the driver callback fills the ring instead.
    if (!InputStarted && (AsioUsage.load() & 1) == 0) {
        InputStarted = true;
        StartInputThread();
    }
    TakeRateFrom(chunkInfo);
    // The exchange reports any number of overruns since the last read once. It sets the error code
    // but does not fail this read.
    if (OverrunFlag.exchange(false)) {
        InputErrorCode = 2112;
        std::snprintf(InputErrorText, sizeof InputErrorText, "%s", SOUND_ErrorCodeToString(2112));
    }
    T_SoundRing& ring = InputRing;
    if (ring.Head.load(std::memory_order_acquire) == ring.Tail.load() && !WaitForInputBuffer(timeoutMs, waited)) {
        return InputOpen.load() ? -1 : 0;
    }
    if (chunkInfo != nullptr) {
        if (c != 0) chunkInfo->ChannelsPerSample = c;
        // Must run before the copy loop, which moves Tail on to later buffers.
        StampInputChunk(chunkInfo);
        chunkInfo->SampleValueRange = 1.0;
    }
    const int bits = InputWaveFormat.BitsPerSample;
    const int frameBytes = InputBytesPerFrame;
    if (bits == 16 && (ring.Position & 1) != 0) InputErrorCode = 2130;
    int done = 0;
    while (done < n) {
        const int tail = ring.Tail.load(std::memory_order_relaxed);
        // Position survives between calls, so a read may start inside a buffer. With 96 bytes
        // left, 4-byte frames and n = 1024, this round takes 24 frames and later ones the other
        // 1000. The loop relies on the ring size being a whole number of frames; otherwise m could
        // stay 0.
        const int available = (ring.Size - ring.Position) / frameBytes;
        const int m = std::min(available, n - done);
        ConvertInput(ring.Memory + static_cast<ptrdiff_t>(tail) * ring.Size + ring.Position, m, bits, c, destinations,
                     k, given, done);
        ring.Position += m * frameBytes;
        done += m;
        if (ring.Position >= ring.Size) {
            if (done < n) {
                // A failure here gives up the whole read: the frames already copied are not
                // reported or added to InputFramesRead.
                if (!NextInputBuffer(true, waited)) return InputOpen.load() ? -1 : 0;
            } else {
                // The request ended exactly at the buffer's end: the buffer is released now
                // without waiting, so the driver can refill it before the next read.
                NextInputBuffer(false, nullptr);
            }
        }
    }
    InputFramesRead += n;
    // Moves the clock on by the block's length, so that the next stamp compares the buffer time
    // with a prediction: 4800 frames at 48000 add 0.1 s.
    if (InputPreciseRate > 0.0) RunningTime += n / InputPreciseRate;
    if (chunkInfo != nullptr) {
        chunkInfo->ChannelsPerSample = k;
        chunkInfo->NrOfSamplePoints = n;
    }
    return n;
}

int CSound::OutWrite(const float* left, const float* right, int n, int timeoutMs, int* waited,
                     const T_ChunkInfo* chunkInfo)
{
    if (waited != nullptr) *waited = 0;
    WritersInside.fetch_add(1);
    // WriteRing only asks for a close through this flag; closing from inside it would happen while
    // this writer is still counted in WritersInside.
    CloseAfterWrite = false;
    const int result = WriteRing(left, right, n, timeoutMs, waited, chunkInfo);
    WritersInside.fetch_sub(1);
    OutputRing.Notify();  // a closing thread may wait for this writer to leave
    // Closes this writer asked for, now that it is out.
    if (CloseAfterWrite) {
        OutClose();
        // A write that ended in a close returns 0 when all went well, but -1 if an error code is
        // set.
        if (result == 0 && OutputErrorCode != 0) return -1;
    }
    return result;
}

int CSound::WriteRing(const float* left, const float* right, int n, int timeoutMs, int* waited,
                      const T_ChunkInfo* chunkInfo)
{
    if (!OutputOpen.load()) {
        OutputErrorCode = SOUND_ERROR_OUTPUT_NOT_OPEN;
        return -1;
    }
    // Writing zero samples is how a caller asks for the output to be closed.
    if (n == 0) {
        CloseAfterWrite = true;
        return 0;
    }
    if (OutputDeviceId == DEVICE_ID_AUDIO_IO_DLL && AIO_Host_IsLoaded(&OutputHost)) {
        return WriteLibrary(left, right, n, timeoutMs, waited, chunkInfo);
    }
    // The underrun notice does not overwrite another pending error, except 2118.
    if (UnderflowFlag.exchange(false) && (OutputErrorCode == 0 || OutputErrorCode == 2118)) {
        SetOutputError(2116, SOUND_ErrorCodeToString(2116));
    }
    if (OutputVanished.load() != 0) {
        ReportOutputVanished();
        return -1;
    }
    T_SoundRing& ring = OutputRing;
    if (ring.Memory == nullptr || ring.Count < 1 || left == nullptr) return 0;
    // A caller that will not wait gets 0 before any sample is stored, so it can offer the same
    // block again.
    if (timeoutMs < 1 && (ring.Head.load() + 1) % ring.Count == ring.Tail.load(std::memory_order_acquire)) return 0;
    const int c = OutputWaveFormat.Channels;
    const int bits = OutputWaveFormat.BitsPerSample;
    if (bits == 24 && ring.Size % (3 * std::max(c, 1)) != 0) return -1;
    const double range = chunkInfo != nullptr && chunkInfo->SampleValueRange > 0.0 ? chunkInfo->SampleValueRange : 1.0;
    // Brings the caller's range to +-1: with a SampleValueRange of 32768, a sample of 16384
    // becomes 0.5.
    const double scale = 1.0 / range;
    for (int i = 0; i < n; ++i) {
        const int head = ring.Head.load(std::memory_order_relaxed);
        // The slot at Head is free to write, since WriteOutputBlock does not move Head on to Tail.
        // Position carries over between calls, so a block may leave a buffer partly filled for the
        // next one.
        PutFrame(ring.Memory + static_cast<ptrdiff_t>(head) * ring.Size + ring.Position, left, right, i, c, bits, scale);
        ring.Position += OutputBytesPerFrame;
        if (ring.Position >= ring.Size) {
            const int r = WriteOutputBlock(timeoutMs);
            if (r < 0) return -1;
            if (r == 0 && !OutputOpen.load()) return 0;
            if (waited != nullptr) *waited += r;
        }
    }
    OutputFramesWritten += n;
    if (OutputSampleLimit > 0 && OutputFramesWritten >= static_cast<int64_t>(OutputSampleLimit)) {
        CloseAfterWrite = true;
        return 0;
    }
    return n;
}

// Passes a full buffer to the driver side. Returns the milliseconds waited, 0 also when the buffer
// is not yet full or the output was closed meanwhile, and -1 on failure.
int CSound::WriteOutputBlock(int timeoutMs)
{
    T_SoundRing& ring = OutputRing;
    // Something must drain the ring: either the output thread or, with bit 2 of AsioUsage, the
    // driver callback.
    if (ring.Memory == nullptr || (!OutputThread.joinable() && (AsioUsage.load() & 2) == 0)) {
        if (OutputErrorCode == 0) OutputErrorCode = SOUND_ERROR_OUTPUT_NOT_OPEN;
        return -1;
    }
    if (ring.Position < ring.Size) return 0;
    // If a step below fails, Head stays put and the next write fills this same buffer again from
    // its start.
    ring.Position = 0;
    const int n = ring.Count;
    auto full = [&] { return (ring.Head.load(std::memory_order_relaxed) + 1) % n == ring.Tail.load(std::memory_order_acquire); };
    int waitedMs = 0;
    if (full()) {
        if (timeoutMs < 1) return -1;
        const auto start = std::chrono::steady_clock::now();
        WriterWaiting.store(true);
        bool freed = false;
        {
            std::unique_lock<std::mutex> lock(ring.Lock);
            freed = ring.Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [&] {
                                              return !full() || OutputVanished.load() != 0 || OutputStopRequest.load() ||
                                                     !OutputOpen.load();
                                          });
        }
        WriterWaiting.store(false);
        waitedMs = ElapsedMs(start);
        // Room is tested first: a buffer that came free counts as success even if one of the other
        // wake-up conditions holds too.
        if (full()) {
            if (OutputVanished.load() != 0) {
                ReportOutputVanished();
                return -1;
            }
            if (!OutputOpen.load()) return 0;  // closed while waiting: nothing failed
            // False means that the time-out passed with none of the conditions met; OutWrite then
            // closes the output. A wake-up by a stop request just fails the call.
            if (!freed) {
                OutputErrorCode = 2119;
                CloseAfterWrite = true;
            }
            return -1;
        }
        // The ring had been full, so an earlier underrun notice no longer applies.
        if (OutputErrorCode == 2116) OutputErrorCode = 0;
    }
    const int head = (ring.Head.load(std::memory_order_relaxed) + 1) % n;
    ring.Head.store(head, std::memory_order_release);
    const int q = std::max(ring.Used() - 1, 0);
    const int frames = FramesOf(ring.Size, OutputBytesPerFrame);
    const double rate = OutputWaveFormat.SamplesPerSec;
    // With Used() giving 5, q is 4; at 480 frames per buffer and 48000 per second the latency is 3
    // * 480 / 48000 = 0.03 s.
    OutputLatency.store(rate > 0.0 ? std::max(q - 1, 0) * frames / rate : 0.0);
    // A paused output starts once Head reaches the middle of the ring, index 4 of 8, which gives
    // it a reserve. This must precede Notify, or the output thread could wake, still find itself
    // paused and sleep on.
    if (OutputPaused.load() && head >= n / 2) OutputPaused.store(false);
    ring.Notify();
    return waitedMs;
}

namespace {

// The driver's buffers of one direction whose channels the mask takes, in order, for at most
// `slots` ring channels; their count.
int TakenChannels(const T_AsioWrapDriver* driver, bool input, uint32_t mask, long index, int slots, int32_t** buffers)
{
    int taken = 0;
    for (int b = 0; b < driver->NumBuffers && taken < slots && taken < ASIOWRAP_MAX_CHANNELS; ++b) {
        const T_AsioWrapBufferInfo& info = driver->BufferInfos[b];
        // The mask has 32 bits, and shifting by 32 or more would be undefined, so higher channel
        // numbers are skipped.
        if ((info.IsInput != 0) != input || info.ChannelNum < 0 || info.ChannelNum >= 32) continue;
        if ((mask & (1u << info.ChannelNum)) == 0) continue;
        // Channels are packed without gaps: mask 5 puts channels 0 and 2 into slots 0 and 1 when
        // the driver lists them in that order.
        buffers[taken++] = static_cast<int32_t*>(info.Buffers[index]);
    }
    return taken;
}

}  // namespace

// The driver side of the low-latency driver: it runs on JACK's process thread, so it only
// copies, moves indices and wakes the waiting side.
void CSound_AsioCallback(T_AsioWrapDriver* driver, long bufferIndex, void* userData)
{
    auto* sound = static_cast<CSound*>(userData);
    if (sound == nullptr || driver == nullptr || sound->AsioUsage.load() == 0) return;
    if (bufferIndex < 0) {
        // The server has gone: both sides fail their next call, naming it.
        if ((sound->AsioUsage.load() & 1) != 0) sound->InputVanished.store(ENODEV);
        if ((sound->AsioUsage.load() & 2) != 0) sound->OutputVanished.store(ENODEV);
        sound->InputRing.Notify();
        sound->OutputRing.Notify();
        return;
    }
    // Bit 1 of AsioUsage stands for input and bit 2 for output; one callback can serve both.
    if ((sound->AsioUsage.load() & 1) != 0 && sound->InputOpen.load()) sound->AsioInput(driver, bufferIndex);
    if ((sound->AsioUsage.load() & 2) != 0 && sound->OutputOpen.load()) sound->AsioOutput(driver, bufferIndex);
}

void CSound::AsioInput(const T_AsioWrapDriver* driver, long index)
{
    T_SoundRing& ring = InputRing;
    const int bytes = InputWaveFormat.BitsPerSample / 8;
    const int slots = InputWaveFormat.Channels;
    // Samples are copied as raw 32-bit words without conversion, so any other ring format is left
    // alone.
    if (ring.Memory == nullptr || ring.Count < 1 || bytes != 4 || slots < 1) return;
    const int frameBytes = InputBytesPerFrame;
    const long n = driver->BufferSize;
    // The driver's inputs taken by the channel mask, in order, fill slots 0, 1 ...
    int32_t* sources[ASIOWRAP_MAX_CHANNELS] = {};
    const int taken = TakenChannels(driver, true, InputChannelMask, index, slots, sources);
    int head = ring.Head.load(std::memory_order_relaxed);
    bool woke = false;
    for (long f = 0; f < n; ++f) {
        // Room is checked only at the start of a ring buffer, as one already begun belongs to this
        // side until it is full. AsioInFill lasts across callbacks, so a 1024-frame buffer can be
        // filled by four periods of 256.
        if (AsioInFill == 0 && (head + 1) % ring.Count == ring.Tail.load(std::memory_order_acquire)) {
            // No free buffer: the rest of this period is dropped, and counted.
            OverrunFlag.store(true);
            OverrunCount.fetch_add(1);
            break;
        }
        uint8_t* frame = ring.Memory + static_cast<ptrdiff_t>(head) * ring.Size + AsioInFill;
        for (int k = 0; k < taken; ++k) std::memcpy(frame + k * bytes, sources[k] + f, 4);
        // Ring channels without a matching driver input are cleared, or they would repeat old data
        // from the slot.
        for (int k = taken; k < slots; ++k) std::memset(frame + k * bytes, 0, 4);
        AsioInFill += frameBytes;
        if (AsioInFill >= ring.Size) {
            AsioInFill = 0;
            ring.Times[head] = 0.0L;  // no time of its own: the reader stamps the current time
            head = (head + 1) % ring.Count;
            // Published only when complete, after the samples and the time are in place.
            ring.Head.store(head, std::memory_order_release);
            woke = true;
        }
    }
    if (woke) ring.Notify();
}

void CSound::AsioOutput(const T_AsioWrapDriver* driver, long index)
{
    T_SoundRing& ring = OutputRing;
    const int bytes = OutputWaveFormat.BitsPerSample / 8;
    const int slots = OutputWaveFormat.Channels;
    if (ring.Memory == nullptr || ring.Count < 1 || bytes != 4 || slots < 1) return;
    const int frameBytes = OutputBytesPerFrame;
    const long n = driver->BufferSize;
    int32_t* targets[ASIOWRAP_MAX_CHANNELS] = {};
    const int taken = TakenChannels(driver, false, OutputChannelMask, index, slots, targets);
    int tail = ring.Tail.load(std::memory_order_relaxed);
    bool freed = false;
    for (long f = 0; f < n; ++f) {
        // Head moves only by whole buffers, so an empty ring shows up at a buffer boundary, not in
        // the middle of one.
        if (tail == ring.Head.load(std::memory_order_acquire)) {
            // Nothing queued: silence for the rest of the period.
            for (int k = 0; k < taken; ++k) std::memset(targets[k] + f, 0, static_cast<size_t>(n - f) * 4);
            break;
        }
        const uint8_t* frame = ring.Memory + static_cast<ptrdiff_t>(tail) * ring.Size + AsioOutRead;
        for (int k = 0; k < taken; ++k) std::memcpy(targets[k] + f, frame + k * bytes, 4);
        AsioOutRead += frameBytes;
        if (AsioOutRead >= ring.Size) {
            AsioOutRead = 0;
            tail = (tail + 1) % ring.Count;
            ring.Tail.store(tail, std::memory_order_release);
            freed = true;
            // The underrun is counted when the last queued buffer runs out, not while silence is
            // played, so a long pause in writing counts once instead of once per period.
            if (tail == ring.Head.load(std::memory_order_acquire)) {
                UnderflowFlag.store(true);
                UnderflowCount.fetch_add(1);
            }
        }
    }
    // One wake-up per callback is enough, however many buffers were freed, and keeps the work on
    // the process thread small.
    if (freed) ring.Notify();
}
