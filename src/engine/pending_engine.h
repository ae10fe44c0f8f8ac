// Stand-ins for the parts of the audio engine that are not built yet: the SDR-IQ input's start
// and stop, the spectrum player, the status-line post and the process rate that an external source asks for. Each passes the samples on unchanged or takes
// no part, as the chain does when the stage is switched off.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "config/blackbox_settings.h"
#include "config/circuit_settings.h"
#include "config/user_config.h"
#include "devices/pending_devices.h"
#include "dsp/chunk_info.h"
#include "dsp/dsp_maths.h"
#include "engine/audio_devices.h"
#include "engine/sound_module.h"
#include "script/formatting.h"
#include "util/debug_log.h"

// --- What the main timer's housekeeping serves of parts not built yet ---

// The ExtIO notices that stood here before.
#include "engine/extio_notices.h"

// The text of up to 20 characters that the sound thread posts for the status line, and
// whether one is posted (the text is written before the flag is raised, and read after it was
// seen). Nothing posts one yet.
inline char SOUND_StatusLinePost[21] = "";
inline std::atomic<int32_t> SOUND_StatusLinePosted{0};

// The process rate that an external audio source asks for; 0 = none asks (no audio-message
// input yet).
inline double SOUND_RequestedProcessRate()
{
    return 0.0;
}

// --- What the main window's start commands ask of the engine that it does not keep yet ---

// The request that the sound housekeeping closes the audio devices before the computer
// suspends (set by the main window's power events, cleared on resume). The housekeeping does
// not look at it yet.
inline std::atomic<int32_t> SOUND_CloseDevicesForSuspend{0};

// The sound thread's "hold" request: the main thread raises and clears it; the thread does not
// look at it yet.
inline std::atomic<int32_t> SOUND_HoldRequest{0};

// Whether the thread has its input and its output device open: main thread. Nothing reads them
// yet; the device set-up opens both again when it is asked to.
inline int32_t SOUND_InputOpened = 0;
inline int32_t SOUND_OutputOpened = 0;

// The audio and file layer's last error code that stood here before.
#include "engine/file_servers.h"
