// ALSA's PCM devices as the sound-card code reaches them: "default" reaches PipeWire or
// PulseAudio through their ALSA plug-ins, or the first sound card; other names are ALSA PCM
// names ("hw:1,0", "plughw:CARD=USB", a name from an asoundrc).
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <string>
#include <vector>

// Opens the named PCM for capture without blocking and closes it again. 0 when it opened,
// else ALSA's (negative errno) result, with ALSA's text of it in *text when given. ALSA's own
// messages (from the first call on, in any thread) go to the debug log, never to the terminal.
int PLAT_TryOpenAlsaCapture(const char* pcmName, std::string* text);

// The PCM names that ALSA's hints offer for one direction, in ALSA's order (a sound card's
// number in a configured name counts in this list).
std::vector<std::string> PLAT_ListAlsaPcms(bool capture);

// One open PCM in blocking mode, interleaved, in exactly the asked format: rate, channels and
// sample width (8 bits unsigned, 16 and 32 bits signed, 24 bits signed in three bytes, all
// little-endian). A device that refuses the format is opened once more through ALSA's "plug"
// converter, which then does the conversion.
class CAlsaPcm {
public:
    CAlsaPcm() = default;
    ~CAlsaPcm() { Close(); }
    CAlsaPcm(const CAlsaPcm&) = delete;
    CAlsaPcm& operator=(const CAlsaPcm&) = delete;

    // 0 or ALSA's negative errno; the failure in words in *text. periodFrames is a wish.
    int Open(const char* name, bool capture, int rate, int bitsPerSample, int channels,
             int periodFrames, std::string* text);
    void Close();
    bool IsOpen() const { return m_pcm != nullptr; }
    bool ThroughPlug() const { return m_throughPlug; }
    int PeriodFrames() const { return m_periodFrames; }

    // Blocks until all frames moved, or *stop is set (-ECANCELED; seen within kWakeMs). The
    // frames moved, or a negative errno: -EPIPE for an overrun (that period is lost) or an
    // underrun (the block still went out whole; the device is prepared again, a capture
    // restarted), any other value for a device that failed to recover (-ENODEV when gone).
    int Read(void* frames, int count, const std::atomic<bool>* stop) { return Move(frames, count, stop); }
    int Write(const void* frames, int count, const std::atomic<bool>* stop)
    {
        return Move(const_cast<void*>(frames), count, stop);
    }
    static constexpr int kWakeMs = 200;
    // Starts a prepared capture.
    int Start();

private:
    int OpenExactly(const char* name, bool capture, int rate, int bitsPerSample, int channels,
                    int periodFrames, snd_config_t* config);
    int Recover(int error);
    int Move(void* frames, int count, const std::atomic<bool>* stop);
    snd_pcm_t* m_pcm = nullptr;
    bool m_capture = false;
    bool m_throughPlug = false;
    int m_frameBytes = 0;
    int m_periodFrames = 0;
};
