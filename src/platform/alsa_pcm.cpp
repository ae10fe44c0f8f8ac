// Opening ALSA PCM devices.
#include "platform/alsa_pcm.h"

#include <alsa/asoundlib.h>

int PLAT_TryOpenAlsaCapture(const char* pcmName, std::string* text)
{
    snd_pcm_t* pcm = nullptr;
    // Without blocking: a device that another program holds must not stall the caller.
    const int result = snd_pcm_open(&pcm, pcmName != nullptr ? pcmName : "default", SND_PCM_STREAM_CAPTURE,
                                    SND_PCM_NONBLOCK);
    if (pcm != nullptr) snd_pcm_close(pcm);
    if (text != nullptr) *text = result < 0 ? snd_strerror(result) : "";
    return result < 0 ? result : 0;
}
