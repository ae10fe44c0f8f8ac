// Opening ALSA PCM devices in an exact format, moving frames through them with blocking calls,
// and ALSA's own messages routed into the program's debug log.
#include "platform/alsa_pcm.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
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

snd_pcm_format_t FormatOfBits(int bitsPerSample)
{
    switch (bitsPerSample) {
        case 8: return SND_PCM_FORMAT_U8;
        case 16: return SND_PCM_FORMAT_S16_LE;
        case 24: return SND_PCM_FORMAT_S24_3LE;
        case 32: return SND_PCM_FORMAT_S32_LE;
        default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

// The configuration ALSA runs on (the machine's, or what ALSA_CONFIG_PATH names) with one PCM
// more: the named device behind a "plug" converter. Built here rather than named "plug:NAME",
// because a configuration of one's own need not define "plug".
constexpr const char* kPlugName = "telvoro_plug";

snd_config_t* ConfigWithPlugAround(const char* name)
{
    snd_config_t* global = nullptr;
    if (snd_config_update_ref(&global) < 0 || global == nullptr) return nullptr;
    snd_config_t* copy = nullptr;
    const int copied = snd_config_copy(&copy, global);
    snd_config_unref(global);
    if (copied < 0) return nullptr;
    std::string quoted;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') quoted += '\\';
        quoted += *p;
    }
    // Appended in place: GCC 12 warns falsely (-Warray-bounds) on a chain of string temporaries.
    std::string text = "pcm.";
    text += kPlugName;
    text += " { type plug slave.pcm \"";
    text += quoted;
    text += "\" }\n";
    snd_input_t* input = nullptr;
    if (snd_input_buffer_open(&input, text.c_str(), static_cast<ssize_t>(text.size())) < 0) {
        snd_config_delete(copy);
        return nullptr;
    }
    const int loaded = snd_config_load(copy, input);
    snd_input_close(input);
    if (loaded < 0) {
        snd_config_delete(copy);
        return nullptr;
    }
    return copy;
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

std::vector<std::string> PLAT_ListAlsaPcms(bool capture)
{
    RouteAlsaMessagesToLog();
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) return names;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        // No direction means both.
        const bool fits = direction == nullptr || std::strcmp(direction, capture ? "Input" : "Output") == 0;
        if (name != nullptr && fits && std::strcmp(name, "null") != 0) names.emplace_back(name);
        std::free(name);
        std::free(direction);
    }
    snd_device_name_free_hint(hints);
    return names;
}

int CAlsaPcm::Open(const char* name, bool capture, int rate, int bitsPerSample, int channels,
                   int periodFrames, std::string* text)
{
    RouteAlsaMessagesToLog();
    Close();
    m_capture = capture;
    m_throughPlug = false;
    int result = OpenExactly(name, capture, rate, bitsPerSample, channels, periodFrames, nullptr);
    // A device that is there but refuses the format gets one more try through the converter.
    if (result < 0 && result != -ENOENT && result != -ENODEV && result != -EBUSY && result != -EAGAIN &&
        FormatOfBits(bitsPerSample) != SND_PCM_FORMAT_UNKNOWN) {
        UTL_WriteLog("ALSA: '%s' refused %d S/sec, %d bit, %d channel(s) (%s); trying again through 'plug'",
                     name, rate, bitsPerSample, channels, snd_strerror(result));
        snd_config_t* config = ConfigWithPlugAround(name);
        if (config != nullptr) {
            const int second = OpenExactly(kPlugName, capture, rate, bitsPerSample, channels, periodFrames, config);
            snd_config_delete(config);
            if (second == 0) {
                m_throughPlug = true;
                result = 0;
            }
        }
    }
    if (text != nullptr) *text = result < 0 ? snd_strerror(result) : "";
    return result;
}

int CAlsaPcm::OpenExactly(const char* name, bool capture, int rate, int bitsPerSample, int channels,
                          int periodFrames, snd_config_t* config)
{
    const snd_pcm_format_t format = FormatOfBits(bitsPerSample);
    if (format == SND_PCM_FORMAT_UNKNOWN || channels < 1 || rate < 1) return -EINVAL;
    const snd_pcm_stream_t stream = capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    snd_pcm_t* pcm = nullptr;
    int r = config != nullptr ? snd_pcm_open_lconf(&pcm, name, stream, 0, config) : snd_pcm_open(&pcm, name, stream, 0);
    if (r < 0) return r;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = periodFrames > 0 ? static_cast<snd_pcm_uframes_t>(periodFrames) : 1024;
    snd_pcm_uframes_t buffer = period * 4;
    int dir = 0;
    if ((r = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
        // The device itself is asked for the rate exactly; the converter may resample.
        (r = snd_pcm_hw_params_set_rate_resample(pcm, hw, config != nullptr ? 1 : 0)) < 0 ||
        (r = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (r = snd_pcm_hw_params_set_format(pcm, hw, format)) < 0 ||
        (r = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(channels))) < 0 ||
        (r = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(rate), 0)) < 0 ||
        (r = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0 ||
        (r = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 || (r = snd_pcm_hw_params(pcm, hw)) < 0) {
        snd_pcm_close(pcm);
        return r;
    }
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    m_pcm = pcm;
    m_frameBytes = bitsPerSample / 8 * channels;
    m_periodFrames = static_cast<int>(period);
    return 0;
}

void CAlsaPcm::Close()
{
    if (m_pcm == nullptr) return;
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
}

int CAlsaPcm::Start()
{
    if (m_pcm == nullptr) return -EBADFD;
    const int r = snd_pcm_start(m_pcm);
    return r == -EBADFD ? 0 : r;  // a capture that a read started already
}

int CAlsaPcm::Recover(int error)
{
    if (error == -ESTRPIPE) {
        int r;
        while ((r = snd_pcm_resume(m_pcm)) == -EAGAIN) {
            // The device says when it is back: wait for it rather than spin.
            snd_pcm_wait(m_pcm, 100);
        }
        if (r == 0) return 0;
    }
    const int r = snd_pcm_prepare(m_pcm);
    if (r < 0) return r;
    return m_capture ? snd_pcm_start(m_pcm) : 0;
}

int CAlsaPcm::Move(void* frames, int count, const std::atomic<bool>* stop)
{
    if (m_pcm == nullptr) return -EBADFD;
    auto* bytes = static_cast<unsigned char*>(frames);
    int done = 0;
    bool xrun = false;
    while (done < count) {
        if (stop != nullptr && stop->load()) return -ECANCELED;
        // Wait for the device, but no longer than kWakeMs: a device that stalls must not keep
        // the thread that closes it waiting for ever.
        int r = snd_pcm_wait(m_pcm, kWakeMs);
        if (r == 0) continue;
        snd_pcm_sframes_t moved = r;
        if (r > 0) {
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
            if (avail == 0) continue;
            if (avail < 0) {
                moved = avail;
            } else {
                const auto chunk = static_cast<snd_pcm_uframes_t>(std::min<snd_pcm_sframes_t>(avail, count - done));
                moved = m_capture ? snd_pcm_readi(m_pcm, bytes + done * m_frameBytes, chunk)
                                  : snd_pcm_writei(m_pcm, bytes + done * m_frameBytes, chunk);
            }
        }
        if (moved == -EINTR || moved == -EAGAIN) continue;
        if (moved < 0) {
            if (moved != -EPIPE && moved != -ESTRPIPE) return static_cast<int>(moved);
            const int recovered = Recover(static_cast<int>(moved));
            if (recovered < 0) return recovered;
            xrun = true;
            // A capture's period is lost; a playback block still goes out whole.
            if (m_capture) return -EPIPE;
            continue;
        }
        done += static_cast<int>(moved);
    }
    return xrun ? -EPIPE : done;
}
