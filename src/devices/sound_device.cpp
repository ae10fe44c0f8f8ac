// The sound-card device object: construction, opening and closing both sides on ALSA, the ring
// sizes, and the small accessors. The moving half (rings, driver threads, reading, writing) is
// devices/sound_sample_path.cpp.
#include "devices/sound_device.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/device_names.h"
#include "dsp/audio_error_codes.h"
#include "platform/instance_info.h"
#include "util/debug_log.h"
#include "util/memory.h"

// Opens and closes the input and output sides of a sound device, each on a library, the ASIO
// driver or an ALSA PCM, with a COM port as a further choice for input. For ASIO and ALSA an open
// resets that side's state, parses the device name, settles the sample width, sizes the ring from
// it and sets the open flag near the end. Closing clears that flag first, waits for callers still
// inside, and only then takes down the thread and the device. Both sides share one ASIO handle,
// which stays open until neither side's bit is left in AsioUsage. Rings outlive a close and are
// reused when the next open needs the same size.
CSound* SoundDev = nullptr;

namespace {

// The multimedia code that an ALSA open failure stands for.
int WaveErrorOfAlsa(int alsaResult)
{
    // ALSA returns failures as negative errno values, so the sign is turned before comparing:
    // -EBUSY, a device held by someone else, becomes MMSYSERR_ALLOCATED.
    switch (-alsaResult) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return MMSYSERR_NODRIVER;
        case EBUSY:
        case EAGAIN: return MMSYSERR_ALLOCATED;
        case ENOMEM: return MMSYSERR_NOMEM;
        case EINVAL: return MMSYSERR_INVALPARAM;
        default: return MMSYSERR_ERROR;
    }
}

// Fills in the derived fields too, so block size and byte rate cannot disagree with the sample
// format. 24 bits with 2 channels at 48000 S/sec gives 24 / 8 * 2 = 6 bytes per frame and 288000
// bytes per second.
T_WaveFormat PcmFormat(int rate, int bitsPerSample, int channels)
{
    T_WaveFormat f{};
    f.FormatTag = 1;
    f.Channels = static_cast<uint16_t>(channels);
    f.SamplesPerSec = static_cast<uint32_t>(rate);
    f.BitsPerSample = static_cast<uint16_t>(bitsPerSample);
    f.BlockAlign = static_cast<uint16_t>(bitsPerSample / 8 * channels);
    f.AvgBytesPerSec = static_cast<uint32_t>(f.BlockAlign) * f.SamplesPerSec;
    f.ExtraSize = 0;
    return f;
}

// A mask with fewer channels than the device has takes the lowest ones.
uint32_t WidenedMask(uint32_t mask, int channels)
{
    // The count of set bits decides, not their position: mask 1 for 2 channels becomes 3, while a
    // mask that already has enough bits is kept as it is. Shifting a 32-bit value by 32 is
    // undefined, hence the separate answer for 32 channels and more.
    if (channels <= 0 || std::popcount(mask) >= channels) return mask;
    return channels >= 32 ? 0xFFFFFFFFu : ((1u << channels) - 1u);
}

// Rounds up, so that the parts together hold at least the whole: 10 split by 4 gives 3. This needs
// a non-negative a and a positive b.
int CeilDiv(int64_t a, int64_t b)
{
    return static_cast<int>((a + b - 1) / b);
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The ALSA PCM that a configured name means: a device found by name or number among ALSA's
// PCMs, else the name as ALSA knows it, else the default device.
std::string PcmNameFor(const char* deviceName, int32_t parsedId, const char* parsedName, bool input)
{
    if (parsedId == DEVICE_ID_ASIO) return "default";  // the low-latency driver is not allowed
    SOUND_VerboseDeviceLookup.store(true);
    const int32_t found = input ? InputDeviceNameToDeviceID(deviceName) : OutputDeviceNameToDeviceID(deviceName);
    const std::vector<std::string> devices = PLAT_ListAlsaPcms(input);
    // The lookup result is used as an index into the list fetched just above, so it is checked
    // against the list's length before use.
    if (found >= 0 && static_cast<size_t>(found) < devices.size()) return devices[static_cast<size_t>(found)];
    // A name that matched no listed device may still be one ALSA can resolve, so it is passed on
    // unchanged. Only a configuration without any name falls through to the plain number below.
    if (parsedName[0] != '\0' && parsedId != DEVICE_ID_DEFAULT) return parsedName;
    if (parsedName[0] == '\0' && parsedId >= 0 && static_cast<size_t>(parsedId) < devices.size()) {
        return devices[static_cast<size_t>(parsedId)];
    }
    return "default";
}

}  // namespace

// Both sizes from the same inputs: (frames + rate / 10) x 2 x frame bytes, split into 4..16
// buffers; the real buffer size is a power of two of frames that reaches the split size.
void SOUND_RingSize(bool input, int bufferFrames, unsigned rate, int bytesPerFrame, int* count, int* size)
{
    // The tenth of a second is added on top of the caller's frames, and the sum is doubled. For
    // 4800 frames at 48000 S/sec and 4 bytes per frame: (4800 + 4800) * 2 * 4 = 76800 bytes. The
    // 64-bit cast keeps large requests from overflowing on the way.
    const int64_t bytes = (static_cast<int64_t>(bufferFrames) + rate / 10) * 2 * bytesPerFrame;
    int first = 0;
    int n = 0;
    if (input) {
        first = Clamp(CeilDiv(bytes, 4), 1024, 65536);
        n = Clamp(CeilDiv(bytes, first), 4, 16);
    } else {
        // Output gets one buffer more than the division asks for. With 76800 bytes, first is 19200
        // on both sides, but n is 4 for input and 5 for output.
        first = Clamp(static_cast<int>(bytes / 4), 1024, 65536);
        n = Clamp(CeilDiv(bytes, first) + 1, 4, 16);
    }
    // The split is worked out again because n was rounded and clamped: 76800 bytes need 19200 per
    // input buffer, but 15360 per output buffer.
    const int wanted = CeilDiv(bytes, n);
    const int limit = input ? 32768 : 65536;
    // Starting from a multiple of the frame size and only doubling keeps whole frames in each
    // buffer. In the example input goes from 1024 up to 32768 and output from 256 up to 16384.
    // Doubling stops at the limit even if the wanted size is not reached, and a frame size of 0
    // skips the loop, which would otherwise never end.
    int real = (input ? 256 : 64) * bytesPerFrame;
    while (real > 0 && real < wanted && real < limit) real *= 2;
    *count = n;
    *size = real;
}

CSound::CSound()
{
    AIO_Host_Init(&InputHost);
    AIO_Host_Init(&OutputHost);
}

// Both sides are closed before the rings are freed, because the threads work on that memory. The
// joinable checks matter even for a side that is not open: destroying a std::thread that is still
// joinable ends the program.
CSound::~CSound()
{
    if (IsInputOpen() || InputThread.joinable()) InClose();
    if (IsOutputOpen() || OutputThread.joinable()) OutClose();
    AIO_Host_Exit(&InputHost);
    AIO_Host_Exit(&OutputHost);
    FreeRing(&InputRing);
    FreeRing(&OutputRing);
    UTL_free(InterleaveBuffer);
}

// A ring with the same count and size is kept along with its old contents, so a caller that needs
// silence must clear it. Otherwise the old memory goes first; if the new allocation fails, the
// ring is left empty with count and size 0. No thread may be using the ring during this call.
bool CSound::AllocateRing(T_SoundRing* ring, const char* tag, int count, int size)
{
    if (ring->Memory != nullptr && ring->Count == count && ring->Size == size) return true;
    FreeRing(ring);
    ring->Memory = static_cast<uint8_t*>(UTL_NamedMalloc(tag, count * size));
    if (ring->Memory == nullptr) return false;
    ring->Count = count;
    ring->Size = size;
    return true;
}

// Count and size are zeroed together with the pointer, so that the next AllocateRing cannot
// mistake the ring for a fitting one.
void CSound::FreeRing(T_SoundRing* ring)
{
    UTL_free(ring->Memory);
    ring->Memory = nullptr;
    ring->Count = 0;
    ring->Size = 0;
}

// A null text changes only the code and leaves the existing text in place. Longer texts are cut to
// the size of the member.
void CSound::SetInputError(int code, const char* text)
{
    InputErrorCode = code;
    if (text != nullptr) std::snprintf(InputErrorText, sizeof InputErrorText, "%s", text);
}

void CSound::SetOutputError(int code, const char* text)
{
    OutputErrorCode = code;
    if (text != nullptr) std::snprintf(OutputErrorText, sizeof OutputErrorText, "%s", text);
}

// Returns 0 on success, else an error code. With bufferFrames 0 the COM port, ASIO and ALSA
// branches only try the device: they open it, close or release it again and return 0 without
// setting InputOpen.
int CSound::InOpen(const char* deviceName, const char* parameters, const char* streamId,
                   const char* clientName, int sampleRate, int bitsPerSample, int channels,
                   int bufferFrames, unsigned sampleLimit, int start)
{
    // A thread can still be joinable although the open flag is already clear, so both are checked
    // before the state below is reset under it.
    if (IsInputOpen() || InputThread.joinable()) InClose();
    SerialInput.Close();
    ReaderWaiting.store(false);
    OverrunFlag.store(false);
    InputVanished.store(0);
    InputRing.Head.store(0);
    InputRing.Tail.store(0);
    InputRing.Position = 0;
    for (T_Float80& t : InputRing.Times) t = 0.0L;
    InputFramesRead = 0;
    RunningTime = 0.0L;

    InputWaveFormat = PcmFormat(sampleRate, bitsPerSample, channels);
    InputBytesPerFrame = InputWaveFormat.BlockAlign;
    InputPreciseRate = sampleRate;
    InputErrorText[0] = '\0';
    // The widened mask is stored back into the member, so it also applies to later opens,
    // including those with fewer channels.
    InputChannelMask = WidenedMask(InputChannelMask, channels);
    const char* name = ParseDeviceName(deviceName, &InputDeviceId);
    std::snprintf(InputDeviceName, sizeof InputDeviceName, "%s", name);

    // Another kind of device: the library stays loaded no longer.
    if (InputDeviceId != DEVICE_ID_AUDIO_IO_DLL) AIO_Host_FreeDLL(&InputHost);
    ExtIOWithSoundCard = false;
    std::string soundCard;  // an ExtIO receiver's own sound card, for as long as this open runs
    if (InputDeviceId == DEVICE_ID_AUDIO_IO_DLL) {
        const int opened = OpenLibraryInput(name, streamId, clientName, sampleRate, channels);
        // A failed open ends here, and so does a library that delivers the samples itself. Only a
        // receiver that needs a sound card goes on to the code below.
        if (opened != 0 || !LibraryDeliversThroughSoundCard()) return opened;
        // The receiver is tuned and started through its library, its samples come from a sound
        // card: from here on the input is that card.
        ExtIOWithSoundCard = true;
        // The input counts as closed until the card itself has opened, so a failure further down
        // does not leave it marked open.
        InputOpen.store(false);
        soundCard = ExtIOSoundCardName(parameters);
        // deviceName now points into soundCard and is read again when the PCM name is looked up,
        // which is why that string is declared outside this block.
        deviceName = soundCard.c_str();
        name = ParseDeviceName(deviceName, &InputDeviceId);
    }
    switch (InputDeviceId) {
        case DEVICE_ID_COM_PORT: {
            int bits = bitsPerSample;
            int streamChannels = channels;
            int code = 0;
            // Bits and channels are passed by address, and the wave format is rebuilt afterwards
            // from the values the call leaves there instead of the requested ones.
            const int result = SerialInput.Open(deviceName, parameters, &bits, &streamChannels, &code,
                                                InputErrorText, sizeof InputErrorText);
            if (code != 0) InputErrorCode = code;
            if (result != 0) return result;
            InputWaveFormat = PcmFormat(sampleRate, bits, streamChannels);
            InputBytesPerFrame = SerialInput.BytesPerFrame();
            if (bufferFrames == 0) {
                SerialInput.Close();
                return 0;
            }
            InputSampleLimit = sampleLimit;
            InputOpen.store(true);
            return 0;
        }
        default: break;
    }
    // When ASIO is not allowed, an ASIO name is no error: the open goes on to the ALSA part, where
    // PcmNameFor answers "default".
    const bool asio = InputDeviceId == DEVICE_ID_ASIO && InstanceInfo.AsioAllowed != 0;
    if (asio && (AsioUsage.load() & 1) == 0) {
        const int result = OpenAsio(true, name, channels, sampleRate, bitsPerSample);
        if (result != 0) {
            UTL_WriteLog("CSound::InOpen: Failed to open ASIO-driver !");
            return result;
        }
    }

    if (bufferFrames != 0) {
        int count = 0;
        int size = 0;
        // This has to come after OpenAsio, which may change the frame size: 2 channels asked for
        // at 16 bits take 4 bytes per frame, but 8 once the driver reports Int32LSB.
        SOUND_RingSize(true, bufferFrames, static_cast<unsigned>(sampleRate), InputBytesPerFrame, &count, &size);
        if (!AllocateRing(&InputRing, "TSoundIn", count, size)) {
            SetInputError(2100, nullptr);
            return InputErrorCode;
        }
    }
    InputSampleLimit = sampleLimit;
    InputStarted = false;
    AsioInFill = 0;
    if (asio) {
        if (bufferFrames == 0) {
            ReleaseAsio(1);
            return 0;
        }
        // With start 0 the driver is opened but stays idle until Start() sets it running.
        if (start != 0) {
            UTL_WriteLog("CSound::InOpen: Starting input from ASIO driver");
            if (AsioWrap_SetRunning(AsioHandle, 1) == 0) {
                // A text already set during this open is kept; the driver's last error only fills
                // an empty one.
                if (InputErrorText[0] == '\0') std::snprintf(InputErrorText, 80, "%s", AsioWrap_GetLastErrorText());
                InputErrorCode = 2132;
                ReleaseAsio(1);
                return InputErrorCode;
            }
        }
        UTL_WriteLog("CSound::InOpen: Successfully opened audio input");
        InputOpen.store(true);
        return 0;
    }

    const std::string pcm = PcmNameFor(deviceName, InputDeviceId, name, true);
    std::snprintf(InputPcmName, sizeof InputPcmName, "%s", pcm.c_str());
    UTL_WriteLog("CSound::InOpen: ALSA PCM '%s' for input, ID=%d, %d S/sec, %d bit, %d channel(s)", pcm.c_str(),
                 static_cast<int>(InputDeviceId), sampleRate, bitsPerSample, channels);
    std::string alsaText;
    // One ring buffer sets the frame count asked of ALSA, for example 32768 bytes at 4 bytes per
    // frame are 8192 frames. A trial open allocates no ring, so the size can be 0 here, and 1024
    // takes over.
    const int frames = FramesOf(InputRing.Size, InputBytesPerFrame);
    const int opened = InputPcm.Open(pcm.c_str(), true, sampleRate, bitsPerSample, channels, frames > 0 ? frames : 1024, &alsaText);
    if (opened < 0) {
        // The code alone, as a sound card that did not open has always been reported; ALSA's
        // own words go to the debug log.
        SetInputError(WaveErrorOfAlsa(opened), nullptr);
        UTL_WriteLog("CSound::InOpen: '%s': %s", pcm.c_str(), alsaText.c_str());
        UTL_WriteLog("CSound::InOpen: Failed to open multimedia audio device for input");
        InputPcm.Close();
        return InputErrorCode;
    }
    std::snprintf(InputDeviceName, sizeof InputDeviceName, "%d %s (wave-In)", static_cast<int>(InputDeviceId), pcm.c_str());
    if (bufferFrames == 0) {
        InputPcm.Close();
        return 0;
    }
    UTL_WriteLog("CSound::InOpen: Creating %d input buffers for 'wave' input", InputRing.Count);
    UTL_WriteLog("CSound::InOpen: Successfully opened audio input");
    InputOpen.store(true);
    return 0;
}

// The steps after the first block run even if the input was not marked open, so this also clears
// up a thread or device left without the flag. The exchange lets only one caller do the waiting.
void CSound::InClose()
{
    if (InputOpen.exchange(false)) {
        // A reader inside InRead wakes up, sees the input closed and leaves; the ring and the
        // device go only after that.
        InputRing.Notify();
        std::unique_lock<std::mutex> lock(InputRing.Lock);
        // The wait ends as soon as the last reader has left, and after five seconds at the latest.
        InputRing.Changed.wait_for(lock, std::chrono::seconds(5), [this] { return ReadersInside.load() == 0; });
    }
    SerialInput.Close();
    // The thread has to end before the PCM it works with is closed in the next step.
    StopInputThread();
    InputPcm.Close();
    InputStarted = false;
    ReleaseAsio(1);
    AIO_Host_CloseAudioInput(&InputHost);
}

// Returns 0 on success, else an error code. With bufferFrames 0 the ASIO and ALSA branches only
// try the device and leave the output closed. Unlike InOpen it never sets the ASIO driver running;
// that is left to Start() or to an input opened with start set.
int CSound::OutOpen(const char* deviceName, const char* streamId, const char* /*clientName*/,
                    int sampleRate, int bitsPerSample, int channels, int bufferFrames,
                    unsigned sampleLimit)
{
    if (IsOutputOpen() || OutputThread.joinable()) OutClose();
    OutputBufferFramesAsked = bufferFrames;
    WriterWaiting.store(false);
    UnderflowFlag.store(false);
    OutputVanished.store(0);
    std::snprintf(OutputDeviceName, sizeof OutputDeviceName, "%s", deviceName != nullptr ? deviceName : "");
    OutputErrorText[0] = '\0';
    OutputRing.Head.store(0);
    OutputRing.Tail.store(0);
    OutputRing.Position = 0;
    OutputSampleLimit = sampleLimit;
    OutputFramesWritten = 0;
    OutputLatency.store(0.0);
    OutputWaveFormat = PcmFormat(sampleRate, bitsPerSample, channels);
    OutputBytesPerFrame = OutputWaveFormat.BlockAlign;
    OutputChannelMask = WidenedMask(OutputChannelMask, channels);
    const char* name = ParseDeviceName(deviceName, &OutputDeviceId);

    const bool asio = OutputDeviceId == DEVICE_ID_ASIO && InstanceInfo.AsioAllowed != 0;
    if (asio && (AsioUsage.load() & 2) == 0) {
        const int result = OpenAsio(false, name, channels, sampleRate, bitsPerSample);
        if (result != 0) return result;
    }
    switch (OutputDeviceId) {
        case DEVICE_ID_AUDIO_IO_DLL: return OpenLibraryOutput(name, streamId, sampleRate, channels);
        default: break;
    }
    // Reached only when the output is not a library, so one loaded by an earlier open is let go
    // here.
    AIO_Host_FreeDLL(&OutputHost);

    int count = 0;
    int size = 0;
    SOUND_RingSize(false, bufferFrames, static_cast<unsigned>(sampleRate), OutputBytesPerFrame, &count, &size);
    if (asio) {
        if (bufferFrames == 0) {
            ReleaseAsio(2);
            return 0;
        }
        if (!AllocateRing(&OutputRing, "TSoundO", count, size)) {
            ReleaseAsio(2);
            SetOutputError(2100, nullptr);
            return OutputErrorCode;
        }
        // AllocateRing may have handed back the previous ring, and without clearing it old audio
        // could be played.
        std::memset(OutputRing.Memory, 0, static_cast<size_t>(OutputRing.Count) * static_cast<size_t>(OutputRing.Size));
        AsioOutRead = 0;
        OutputPaused.store(false);
        OutputOpen.store(true);
        return 0;
    }

    const std::string pcm = PcmNameFor(deviceName, OutputDeviceId, name, false);
    std::snprintf(OutputPcmName, sizeof OutputPcmName, "%s", pcm.c_str());
    UTL_WriteLog("CSound::OutOpen: ALSA PCM '%s' for output, ID=%d, %d S/sec, %d bit, %d channel(s), %d bytes/frame",
                 pcm.c_str(), static_cast<int>(OutputDeviceId), sampleRate, bitsPerSample, channels,
                 OutputBytesPerFrame);
    std::string alsaText;
    // Uses the computed size, not the ring's, because the ring is allocated only after the PCM has
    // opened and a trial open has been dealt with.
    const int frames = FramesOf(size, OutputBytesPerFrame);
    const int opened = OutputPcm.Open(pcm.c_str(), false, sampleRate, bitsPerSample, channels, frames > 0 ? frames : 1024, &alsaText);
    if (opened < 0) {
        SetOutputError(WaveErrorOfAlsa(opened), nullptr);
        UTL_WriteLog("CSound::OutOpen: '%s': %s; \"%s\"", pcm.c_str(), alsaText.c_str(),
                     SOUND_ErrorCodeToString(OutputErrorCode));
        OutputPcm.Close();
        return OutputErrorCode;
    }
    if (bufferFrames == 0) {
        OutputPcm.Close();
        return 0;
    }
    if (!AllocateRing(&OutputRing, "TSoundO", count, size)) {
        OutputPcm.Close();
        SetOutputError(2100, nullptr);
        return OutputErrorCode;
    }
    std::memset(OutputRing.Memory, 0, static_cast<size_t>(OutputRing.Count) * static_cast<size_t>(OutputRing.Size));
    // Playback starts once half the ring is queued, so that the first blocks have company.
    OutputPaused.store(true);
    // Must be cleared before the thread starts, since a stop request left over from an earlier
    // close would otherwise reach the new loop. The ring is allocated and silenced by then as
    // well.
    OutputStopRequest.store(false);
    OutputThread = std::thread([this] { OutputDriverLoop(); });
    OutputOpen.store(true);
    return 0;
}

// Mirrors InClose: flag, wake-up, wait for the writers, then thread before PCM. The ASIO bit is
// given back last, and that closes the driver only if the input does not hold it too.
void CSound::OutClose()
{
    if (OutputOpen.exchange(false)) {
        // A writer waiting for a free block wakes up, sees the output closed and leaves first.
        OutputRing.Notify();
        std::unique_lock<std::mutex> lock(OutputRing.Lock);
        OutputRing.Changed.wait_for(lock, std::chrono::seconds(5), [this] { return WritersInside.load() == 0; });
    }
    StopOutputThread();
    OutputPcm.Close();
    AIO_Host_CloseAudioOutput(&OutputHost);
    ReleaseAsio(2);
}

// Opens the driver for the first side that asks; the second side finds AsioHandle set and just
// adds its bit. The format passed to the driver is therefore that of the first side. Returns 0, or
// 2132 with a text in that side's error fields.
int CSound::OpenAsio(bool input, const char* driverName, int channels, int sampleRate, int bitsPerSample)
{
    AsioWrap_Init();
    T_AsioWrapFormat format{};
    AsioWrap_InitFormat(&format, channels, sampleRate, bitsPerSample);
    if (AsioHandle < 0) {
        UTL_WriteLog("CSound::%s: Opening ASIO driver '%s'", input ? "InOpen" : "OutOpen", driverName);
        AsioHandle = AsioWrap_OpenDriver(driverName, &format, CSound_AsioCallback, this);
    }
    // Pointer and reference pick the side once, so the error handling below serves input and
    // output alike.
    char* text = input ? InputErrorText : OutputErrorText;
    std::atomic<int>& code = input ? InputErrorCode : OutputErrorCode;
    if (AsioHandle < 0) {
        std::snprintf(text, 80, "%s", AsioWrap_GetLastErrorText());
        if (!input && text[0] == '\0') std::snprintf(text, 80, "Could not load ASIO driver");
        code = 2132;
        return code;
    }
    AsioUsage.fetch_or(input ? 1 : 2);
    std::snprintf(input ? InputPcmName : OutputPcmName, sizeof InputPcmName, "%s", driverName);
    // The driver's sample type sets the ring's width; JACK's ports come as Int32LSB.
    const T_AsioWrapChannelInfo* info = AsioWrap_GetChannelInfo(AsioHandle, 0, input ? 1 : 0);
    int bits = bitsPerSample;
    if (info != nullptr) {
        if (input) {
            std::snprintf(InputDeviceName, sizeof InputDeviceName, "%s:%s (ASIO chn)", driverName, info->Name);
        }
        switch (info->Type) {
            case ASIOSTInt16LSB: bits = 16; break;
            case ASIOSTInt24LSB: bits = 24; break;
            case ASIOSTInt32LSB: bits = 32; break;
            default: std::snprintf(text, 80, "ASIO data type not supported"); break;
        }
    }
    T_WaveFormat& wave = input ? InputWaveFormat : OutputWaveFormat;
    // Replaces the format that InOpen or OutOpen filled in from the requested width, and the frame
    // size follows it, so that ring sizes and later format queries match the driver's samples.
    wave = PcmFormat(sampleRate, bits, channels);
    (input ? InputBytesPerFrame : OutputBytesPerFrame) = wave.BlockAlign;
    return 0;
}

// Bit 1 stands for input and bit 2 for output. From usage 3, releasing 1 leaves 2 and the driver
// stays open; releasing 2 as well gives 0 and closes it. A bit that is not set returns at once, so
// the close methods can call this whatever the device was.
void CSound::ReleaseAsio(int usageBit)
{
    if ((AsioUsage.load() & usageBit) == 0) return;
    AsioUsage.fetch_and(~usageBit);
    if (AsioUsage.load() == 0 && AsioHandle >= 0) {
        AsioWrap_CloseDriver(AsioHandle);
        AsioHandle = -1;
    }
}

void CSound::Start()
{
    // Only an ExtIO library and the low-latency driver start here; a sound card starts with its
    // first read or once half its output ring is queued.
    AIO_Host_StartHW(&InputHost);
    // Both sides hang on the same handle, so this one call sets the driver running for input and
    // output together.
    if (AsioHandle >= 0 && AsioUsage.load() != 0) AsioWrap_SetRunning(AsioHandle, 1);
}

// Reports the format in effect after opening, which can differ from the one asked for, for example
// 32 bits for an ASIO driver with Int32LSB samples. False is returned only for a null pointer.
bool CSound::GetInputFormat(T_SoundFormat* format) const
{
    if (format == nullptr) return false;
    *format = {InputWaveFormat.Channels, static_cast<int>(InputWaveFormat.SamplesPerSec), InputWaveFormat.BitsPerSample};
    return true;
}

bool CSound::GetOutputFormat(T_SoundFormat* format) const
{
    if (format == nullptr) return false;
    *format = {OutputWaveFormat.Channels, static_cast<int>(OutputWaveFormat.SamplesPerSec), OutputWaveFormat.BitsPerSample};
    return true;
}

int CSound::GetInputBufferUsagePercent() const
{
    // A waiting reader has used up what was there, so it counts as 0 percent. Otherwise 3 used
    // buffers out of 4 give 75.
    if (InputRing.Memory == nullptr || InputRing.Count < 1 || ReaderWaiting.load()) return 0;
    return InputRing.Used() * 100 / InputRing.Count;
}

int CSound::GetOutputBufferUsagePercent() const
{
    if (OutputRing.Memory == nullptr || OutputRing.Count < 1) return 0;
    // A waiting writer means that no block is free, so the full count stands and the result is 100
    // percent.
    int q = OutputRing.Count;
    if (!WriterWaiting.load()) {
        // One used block is left out of the count: 3 used of 5 give 2 * 100 / 5 = 40 percent. An
        // empty ring would come out as -1, hence the floor at 0.
        q = OutputRing.Used() - 1;
        if (q < 0) q = 0;
    }
    return q * 100 / OutputRing.Count;
}
