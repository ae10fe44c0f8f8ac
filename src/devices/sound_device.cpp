// The sound-card device: the probing open of the input through ALSA, and the reads and writes
// of a device without a capture or playback path.
#include "devices/sound_device.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "devices/device_names.h"
#include "dsp/audio_error_codes.h"
#include "platform/alsa_pcm.h"
#include "util/debug_log.h"

CSound* SoundDev = nullptr;

int CSound::InOpen(const char* deviceName, const char* /*parameters*/, const char* /*streamId*/,
                   const char* /*clientName*/, int sampleRate, int bitsPerSample, int channels,
                   int /*bufferFrames*/, unsigned /*sampleLimit*/, int /*start*/)
{
    InClose();
    InputFormat = {channels, sampleRate, bitsPerSample};
    InputErrorCode = 0;
    InputErrorText[0] = '\0';
    const char* name = ParseDeviceName(deviceName, &InputDeviceId);
    std::snprintf(InputDeviceName, sizeof InputDeviceName, "%s", name);
    if (InputDeviceId < DEVICE_ID_DEFAULT) return 0;
    // A name that is only a number, or the default device's number, means ALSA's default.
    const char* pcm = (name[0] == '\0' || InputDeviceId == DEVICE_ID_DEFAULT) ? "default" : name;
    std::string alsaText;
    const int alsaResult = PLAT_TryOpenAlsaCapture(pcm, &alsaText);
    UTL_WriteLog("CSound::InOpen: ALSA PCM '%s' for input, %d S/sec, %d bit, %d channel(s): %s",
                 pcm, sampleRate, bitsPerSample, channels,
                 alsaResult == 0 ? "ok" : alsaText.c_str());
    if (alsaResult != 0) {
        InputErrorCode = WaveErrorOfAlsa(alsaResult);
        UTL_WriteLog("CSound::InOpen: Failed to open multimedia audio device for input");
        return InputErrorCode;
    }
    std::snprintf(InputDeviceName, sizeof InputDeviceName, "%d %s (wave-In)",
                  static_cast<int>(InputDeviceId), pcm);
    return 0;
}

int CSound::InRead(float* const* destinations, int channels, int n, int /*timeoutMs*/,
                   int* /*waited*/, T_ChunkInfo* chunkInfo)
{
    if (Feeder != nullptr && InputOpen) return Feeder(this, destinations, channels, n, chunkInfo);
    InputErrorCode = SOUND_ERROR_INPUT_NOT_OPEN;
    return -1;
}

int CSound::OutOpen(const char* deviceName, const char* /*streamId*/, const char* /*clientName*/,
                    int sampleRate, int bitsPerSample, int channels, int bufferFrames,
                    unsigned /*sampleLimit*/)
{
    std::snprintf(OutputDeviceName, sizeof OutputDeviceName, "%s",
                  deviceName != nullptr ? deviceName : "");
    OutputFormat = {channels, sampleRate, bitsPerSample};
    OutputBufferFramesAsked = bufferFrames;
    OutputErrorText[0] = '\0';
    OutputErrorCode = SOUND_ERROR_OUTPUT_NOT_OPEN;
    return OutputErrorCode;
}

int CSound::OutWrite(const float* /*left*/, const float* /*right*/, int /*n*/, int /*timeoutMs*/,
                     int* /*waited*/, const T_ChunkInfo* /*chunkInfo*/)
{
    OutputErrorCode = SOUND_ERROR_OUTPUT_NOT_OPEN;
    return -1;
}

int CSound::WaveErrorOfAlsa(int alsaResult)
{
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
