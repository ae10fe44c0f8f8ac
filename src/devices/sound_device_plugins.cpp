// The sound device's library devices: an input or output named "x.so" (or an old "x.dll") is an
// audio-I/O library or, for input, an ExtIO receiver driver, reached through the device's two
// library hosts. The library's results become the device's error codes.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/sound_device.h"
#include "devices/sound_device_plugins.h"
#include "dsp/chunk_info.h"
#include "util/debug_log.h"
#include "util/memory.h"

namespace {

// Both tables turn a library's negative result into the device's own error codes. Here a load
// failure with no case of its own, such as a missing file, ends up as 2120.
int InputErrorOfLibrary(int result)
{
    switch (result) {
        case AIO_INVALID_HANDLE: return 2134;
        case AIO_ERROR_OUTPUT_NOT_OPEN: return 2115;
        case AIO_ERROR_INPUT_NOT_OPEN: return 2111;
        default: return 2120;
    }
}

// Sample-rate and format rejections have their own code on this side, 2105, where the input table
// gives 2120. An input-not-open result is 2111 in both tables.
int OutputErrorOfLibrary(int result)
{
    switch (result) {
        case AIO_ERROR_CANNOT_READ_YET:
        case AIO_ERROR_INPUT_NOT_OPEN:
        case AIO_ERROR_FILE_NOT_FOUND: return 2111;
        case AIO_ERROR_CANNOT_WRITE_YET:
        case AIO_ERROR_CANCELLED:
        case AIO_INVALID_HANDLE:
        case AIO_ERROR_OUTPUT_NOT_OPEN: return 2115;
        case AIO_ERROR_SAMPRATE_NOT_SUPPORTED:
        case AIO_ERROR_FORMAT_NOT_SUPPORTED: return 2105;
        default: return 2120;
    }
}

}  // namespace

int SOUND_InputErrorOfLibrary(int result)
{
    return InputErrorOfLibrary(result);
}

int SOUND_OutputErrorOfLibrary(int result)
{
    return OutputErrorOfLibrary(result);
}

// Returns 0, or the device error code on failure. The name is used only while the host holds no
// library; one already loaded is reused. A failed open leaves the library loaded, so another
// attempt goes straight to the open.
int CSound::OpenLibraryInput(const char* name, const char* streamId, const char* clientName,
                             int sampleRate, int channels)
{
    if (!AIO_Host_IsLoaded(&InputHost)) {
        UTL_WriteLog("CSound::InOpen: Loading input library '%s'", name);
        const int loaded = AIO_Host_LoadDLL(&InputHost, name);
        if (loaded < 0) {
            char text[300];
            std::snprintf(text, sizeof text, "Failed to load %s", name);
            SetInputError(InputErrorOfLibrary(loaded), text);
            return InputErrorCode;
        }
    }
    // The frequency may have been stored while no library was loaded, so it is handed over again
    // here, before the input opens.
    AIO_Host_SetHWLO(&InputHost, InputVfoFrequency);
    double actual = 0.0;
    const int opened = AIO_Host_OpenAudioInput(&InputHost, streamId != nullptr ? streamId : "",
                                               clientName != nullptr ? clientName : "", sampleRate,
                                               &actual, channels, 200, 0, 0);
    if (opened < 0) {
        SetInputError(2111, "Couldn't open AUDIO_IO for input");
        return InputErrorCode;
    }
    // The whole-number rate is rounded, so 47999.6 becomes 48000, while InputPreciseRate keeps the
    // fraction. If the library leaves the rate at 0, both fields stay as they were.
    if (actual > 0.0) {
        InputWaveFormat.SamplesPerSec = static_cast<uint32_t>(actual + 0.49);
        InputPreciseRate = actual;
    }
    // Set last, so that a thread seeing the input open also finds the rate stored above.
    InputOpen.store(true);
    return 0;
}

// Both conditions are needed: the hardware type counts only when the loaded library is an ExtIO
// driver.
bool CSound::LibraryDeliversThroughSoundCard() const
{
    return InputHost.IsExtIO.load() != 0 && InputHost.HardwareType.load() == EXTIO_HW_SOUNDCARD;
}

std::string CSound::ExtIOSoundCardName(const char* parameters) const
{
    if (parameters != nullptr && parameters[0] != '\0') {
        UTL_WriteLog("CSound::InOpen: Using ExtIO with soundcard, device name: %s", parameters);
        return parameters;
    }
    // A FiFi-SDR's driver calls itself a SoftRock; its audio comes from its own USB sound card.
    const char* guess = strcasecmp(InputHost.HardwareName, "SoftRock Si570") == 0 ? "FiFiSDR Soundcard" : "-1";
    UTL_WriteLog("CSound::InOpen: Using ExtIO with soundcard, guessed device name: %s", guess);
    return guess;
}

// Reads interleaved frames into LibraryInputFrames and splits them into one buffer per channel.
// The channel count is held to 1..4, and destinations must have that many entries, though those
// after the first may be null. A failure returns the library's own negative result, while
// InputErrorCode gets the translated code.
int CSound::ReadLibrary(float* const* destinations, int channels, int n, int timeoutMs, int* waited,
                        T_ChunkInfo* chunkInfo)
{
    const int k = std::max(1, std::min(channels, 4));
    if (n <= 0 || destinations[0] == nullptr) return 0;
    TakeRateFrom(chunkInfo);
    const size_t values = static_cast<size_t>(k) * static_cast<size_t>(n);
    // The buffer only grows, so repeated reads of the same size do not allocate. Two channels of
    // 1024 frames need 2048 floats.
    if (LibraryInputFrames.size() < values) LibraryInputFrames.resize(values);
    const int result = AIO_Host_ReadInputSamplePoints(&InputHost, LibraryInputFrames.data(), n, k,
                                                      timeoutMs, chunkInfo, waited);
    if (result < 0) {
        InputErrorCode = InputErrorOfLibrary(result);
        return result;
    }
    // Caps the count at what was asked for, since neither the buffer nor the destinations are sure
    // to hold more.
    const int got = std::min(result, n);
    for (int c = 0; c < k; ++c) {
        float* out = destinations[c];
        if (out == nullptr) continue;
        // With k = 2, frame 3 of channel 1 is at index 3 * 2 + 1 = 7. A skipped channel still
        // counts in the stride.
        for (int f = 0; f < got; ++f) out[f] = LibraryInputFrames[static_cast<size_t>(f) * k + c];
    }
    if (got > 0 && chunkInfo != nullptr) {
        chunkInfo->ChannelsPerSample = k;
        chunkInfo->NrOfSamplePoints = got;
    }
    InputFramesRead += got;
    return got;
}

int CSound::OpenLibraryOutput(const char* name, const char* streamId, int sampleRate, int channels)
{
    // Loading is tried only when the host is empty; a load failure and an open failure both give
    // 2115.
    if (!AIO_Host_IsLoaded(&OutputHost) && AIO_Host_LoadDLL(&OutputHost, name) < 0) {
        SetOutputError(2115, "Couldn't load AUDIO_IO DLL");
        return OutputErrorCode;
    }
    if (AIO_Host_OpenAudioOutput(&OutputHost, streamId != nullptr ? streamId : "", "Telvoro",
                                 sampleRate, channels, 200, 0) < 0) {
        SetOutputError(2115, "Couldn't open AUDIO_IO for output");
        return OutputErrorCode;
    }
    OutputOpen.store(true);
    return 0;
}

// Returns n or -1, never a partial count. Mono goes to the library straight from the caller's
// buffer; stereo is interleaved first, left before right.
int CSound::WriteLibrary(const float* left, const float* right, int n, int timeoutMs, int* waited,
                         const T_ChunkInfo* chunkInfo)
{
    const float* samples = left;
    int channels = 1;
    if (right != nullptr) {
        // The old contents are not needed, so the buffer is freed before the larger one is
        // allocated. If that fails, InterleaveFrames drops to 0 and the next stereo write tries
        // again.
        if (InterleaveFrames < n) {
            UTL_free(InterleaveBuffer);
            InterleaveBuffer = static_cast<float*>(
                UTL_NamedMalloc("IleavBuf", static_cast<int32_t>(sizeof(float) * 2 * static_cast<size_t>(n))));
            InterleaveFrames = InterleaveBuffer != nullptr ? n : 0;
            if (InterleaveBuffer == nullptr) {
                SetOutputError(2100, nullptr);
                return -1;
            }
        }
        for (int f = 0; f < n; ++f) {
            InterleaveBuffer[2 * f] = left[f];
            InterleaveBuffer[2 * f + 1] = right[f];
        }
        samples = InterleaveBuffer;
        channels = 2;
    }
    const int result = AIO_Host_WriteOutputSamplePoints(&OutputHost, samples, n, channels, timeoutMs,
                                                        chunkInfo, waited);
    // A result of 0 counts as a failure too, and goes through the error table like a negative one.
    if (result >= 1) return n;
    std::snprintf(OutputErrorText, 81, "%s", AIO_Host_ErrorCodeToString(&OutputHost, result));
    OutputErrorCode = OutputErrorOfLibrary(result);
    return -1;
}

// InputOpen is left alone, so the input still reports itself open after this.
void CSound::Stop()
{
    AIO_Host_StopHW(&InputHost);
}

bool AIO_DllHasControlPanel(bool input)
{
    if (SoundDev == nullptr) return false;
    return AIO_Host_HasControlPanel(input ? &SoundDev->InputHost : &SoundDev->OutputHost);
}

bool AIO_DllShowControlPanel(bool input)
{
    if (SoundDev == nullptr) return false;
    T_AIO_Host* host = input ? &SoundDev->InputHost : &SoundDev->OutputHost;
    // The host answers 0 when the panel was shown, which becomes true here.
    return AIO_Host_ShowControlPanel(host, 0, 0, 1, 0, 0) == 0;
}

bool AIO_DllIsControlPanelVisible(bool input)
{
    if (SoundDev == nullptr) return false;
    return AIO_Host_IsControlPanelVisible(input ? &SoundDev->InputHost : &SoundDev->OutputHost) != 0;
}

// Without a device object the nominal rate comes back unchanged, so callers need no check of their
// own.
double SOUND_DeviceInputSampleRate(double nominalRate)
{
    if (SoundDev == nullptr) return nominalRate;
    return AIO_Host_GetInputSampleRate(&SoundDev->InputHost, nominalRate);
}
