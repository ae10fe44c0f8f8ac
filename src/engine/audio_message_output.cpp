// Audio-message blocks of the chain's output, sent per chunk.
#include "engine/audio_message_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "config/audio_io_settings.h"
#include "dsp/chunk_info.h"
#include "engine/sound_chunks.h"
#include "engine/sound_settings.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "engine/udp_audio_input.h"
#include "media/audio_message_socket.h"
#include "media/audio_messages.h"

namespace {

constexpr int kAudioOutputComponent = 22;

T_AUDIO_MSG_BUFFER* s_output = nullptr;  // sound thread
std::mutex s_targetLock;
std::string s_targetFolder;
std::string s_targetName;
std::atomic<long> s_blocksSent{0};

}  // namespace

void SOUND_SetAudioMessageTarget(const std::string& folder, const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_targetLock);
    s_targetFolder = folder;
    s_targetName = name;
}

bool SOUND_HasAudioMessageTarget()
{
    std::lock_guard<std::mutex> lock(s_targetLock);
    return !s_targetName.empty();
}

long SOUND_GetAudioMessagesSent()
{
    return s_blocksSent.load();
}

void SOUND_SendAudioMessages(const T_ChunkInfo& ci, int chainChannels)
{
    const T_SoundSettings& settings = SOUND_Settings();
    const bool viaUdp = (settings.AudioViaIPOptions & CFG_AUDIO_VIA_IP_SEND_UDP) != 0;
    if (settings.SendAudioViaCopydata == 0 && !viaUdp) return;
    if (s_output == nullptr && !AUDIOMSG_InitBuffer(&s_output, ci.PrecSamplingRate, chainChannels >= 2 ? 2 : 1)) return;
    AUDIOMSG_SetSampleRate(s_output, ci.PrecSamplingRate);
    AUDIOMSG_SetTimestamp(s_output, ci.UnixTime);
    AUDIOMSG_WriteSamples(s_output, ci.NrOfSamplePoints, SndChunks[SND_L6], chainChannels >= 2 ? SndChunks[SND_R6] : nullptr);
    std::string folder;
    std::string name;
    if (settings.SendAudioViaCopydata != 0) {
        std::lock_guard<std::mutex> lock(s_targetLock);
        folder = s_targetFolder;
        name = s_targetName;
    }
    // The receiver's answer comes back before the next chunk: it holds this thread, as the
    // window message did.
    bool ok = !name.empty() && AUDIOMSG_SendViaLocalSocket(s_output, folder, name, 16) != 0;
    // With both ways chosen, the datagram's fate decides.
    const int socket = viaUdp ? SOUND_GetUdpAudioSocket() : -1;
    if (socket >= 0) ok = AUDIOMSG_SendViaUDP(s_output, socket, settings.SendToIp, settings.SendToPort);
    if (ok) {
        SOUND_SetPrivateComponentState(kAudioOutputComponent, COMPONENT_ACTIVE);
        s_blocksSent.fetch_add(1);
        return;
    }
    // Without a receiver the frames are not kept for later: taking them as for a block drops them.
    if (name.empty() && socket < 0) AUDIOMSG_ConvertForSending(s_output, 16);
    SOUND_SetPrivateComponentState(kAudioOutputComponent, COMPONENT_ERROR);
    std::snprintf(SOUND_OutputErrorText, sizeof SOUND_OutputErrorText, "%s", "Failed to send audio samples via UDP");
    if (!name.empty()) SOUND_SetAudioMessageTarget("", "");
}

void SOUND_FreeAudioMessageOutput()
{
    AUDIOMSG_FreeBuffer(&s_output);
}
