// Opening ALSA PCM devices, and ALSA's own messages routed into the program's debug log.
#include "platform/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "util/debug_log.h"

namespace {

// ALSA prints what it finds wrong (a missing card, an unknown PCM name, a broken asoundrc)
// straight to standard error. The program reports failures in its own words; ALSA's details
// belong with the other details in the debug log.
void WriteAlsaMessageToLog(const char* file, int line, const char* function, int error,
                           const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (error != 0) {
        UTL_WriteLog("ALSA lib %s:%d:(%s) %s: %s", file, line, function, text, snd_strerror(error));
    } else {
        UTL_WriteLog("ALSA lib %s:%d:(%s) %s", file, line, function, text);
    }
}

void RouteAlsaMessagesToLog()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(WriteAlsaMessageToLog); });
}

}  // namespace

int PLAT_TryOpenAlsaCapture(const char* pcmName, std::string* text)
{
    RouteAlsaMessagesToLog();
    snd_pcm_t* pcm = nullptr;
    // Without blocking: a device that another program holds must not stall the caller.
    const int result = snd_pcm_open(&pcm, pcmName != nullptr ? pcmName : "default", SND_PCM_STREAM_CAPTURE,
                                    SND_PCM_NONBLOCK);
    if (pcm != nullptr) snd_pcm_close(pcm);
    if (text != nullptr) *text = result < 0 ? snd_strerror(result) : "";
    return result < 0 ? result : 0;
}
