// Gives ALSA a configuration of the test's own for the life of the object, in place of the
// machine's (its sound cards, asoundrc and PulseAudio or PipeWire plug-ins): a test then means
// the same on a machine with sound cards as on one without. ALSA reads it on the next open.
// Also the texts of the PCMs the sound-card tests run on: a file PCM over ALSA's null device
// (unpaced, with a capture file to read from and a playback file to write to) and the tests'
// own I/O plug-in, which keeps real time and can vanish.
#pragma once

#include <alsa/asoundlib.h>

#include <string>

#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace test_support {

// "default" on a sound card that no machine has.
inline constexpr const char* kAlsaDefaultMissing = "pcm.!default { type hw card \"TelvoroNoSuchCard\" }\n";
// "default" on ALSA's null device, which opens everywhere.
inline constexpr const char* kAlsaDefaultNull = "pcm.!default { type null }\n";
// "default" captures from the null device but plays to a sound card that no machine has.
inline constexpr const char* kAlsaDefaultCaptureOnly =
    "pcm.!default { type asym capture.pcm { type null } playback.pcm { type hw card \"TelvoroNoSuchCard\" } }\n";

class ScopedAlsaConfig {
public:
    explicit ScopedAlsaConfig(const std::string& text)
    {
        WriteFile(dir_.file("asound.conf"), text);
        snd_config_update_free_global();
    }
    ~ScopedAlsaConfig() { snd_config_update_free_global(); }
    ScopedAlsaConfig(const ScopedAlsaConfig&) = delete;
    ScopedAlsaConfig& operator=(const ScopedAlsaConfig&) = delete;

private:
    TempDir dir_;
    ScopedEnvironment path_{"ALSA_CONFIG_PATH", dir_.file("asound.conf")};
};

inline std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A PCM named `name` that captures the raw frames of `infile` (silence after its end) and
// writes what is played to `outfile` (either may be empty), as fast as it is asked; or, over
// another `slave` (a quoted PCM name, such as one on the tests' own plug-in), at its pace.
inline std::string AlsaFilePcm(const std::string& name, const std::string& infile, const std::string& outfile,
                               const std::string& slave = "{ type null }")
{
    std::string text = "pcm." + name + " { type file slave.pcm " + slave + " format \"raw\" file " +
                       Quoted(outfile.empty() ? "/dev/null" : outfile);
    if (!infile.empty()) text += " infile " + Quoted(infile);
    return text + " }\n";
}

#ifdef TELVORO_ALSA_TEST_PLUGIN
// A PCM named `name` on the tests' own plug-in; `fields` adds its settings ("rate 48000",
// "outfile \"/x\"", "vanish_after 9600", "stall 1").
inline std::string AlsaTestPluginPcm(const std::string& name, const std::string& fields = "")
{
    return "pcm_type.telvoro_test { lib " + Quoted(TELVORO_ALSA_TEST_PLUGIN) + " }\npcm." + name +
           " { type telvoro_test " + fields + " }\n";
}
#endif

}  // namespace test_support
