// Gives ALSA a configuration of the test's own for the life of the object, in place of the
// machine's (its sound cards, asoundrc and PulseAudio or PipeWire plug-ins): a test then means
// the same on a machine with sound cards as on one without. ALSA reads it on the next open.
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

}  // namespace test_support
