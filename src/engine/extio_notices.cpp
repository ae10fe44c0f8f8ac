// The main timer's answer to an ExtIO receiver library's notices.
#include "engine/extio_notices.h"

#include <cstdlib>

#include "config/user_config.h"
#include "devices/sound_device.h"
#include "engine/audio_settings.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "util/debug_log.h"

namespace {

// The library's hardware rate changed: a rate that differs by more than 2 S/s becomes the
// configured one; when the chain's rate lies more than a tenth away from it, the input stops
// and the settings, the calibrator and the device are set up afresh.
void ServeRateChange(CSound* device)
{
    const int chain = static_cast<int>(SOUND_GetNodeSampleRate(NODE_L1) + 0.5);
    const int hardware = static_cast<int>(AIO_Host_GetHWSR(&device->InputHost));
    if (std::abs(hardware - chain) <= 2) return;
    UTL_WriteLog("ExtIO: sample rate changed from %d to %d S/s", chain, hardware);
    UConfig.SampleRate = hardware;
    if (chain < hardware / 10 * 9 || chain > hardware / 10 * 11) {
        device->Stop();
        SOUND_UpdateAudioSettingsRequest.store(1);
        SOUND_CalibratorRequest.store(1);
        SOUND_RestartRequest.store(1);
    }
}

}  // namespace

void SOUND_ServeExtIoNotices()
{
    CSound* device = SoundDev;
    if (device == nullptr) return;
    T_AIO_Host* host = &device->InputHost;
    if (host->SampleRateChanged.exchange(0) != 0) ServeRateChange(device);
    if (host->StopRequested.exchange(0) != 0) {
        device->Stop();
    } else if (host->StartRequested.load() != 0 && SOUND_PowerSuspend.load() == 0 &&
               SOUND_InputEnabled.load() != 0) {
        host->StartRequested.store(0);
        SOUND_RestartRequest.store(1);
    }
}
