// The receiving end point of audio-message blocks and its service on the main timer, and the
// search for the program that gets this instance's blocks.
#include "app/audio_message_input.h"

#include <chrono>

#include "config/user_config.h"
#include "engine/audio_message_output.h"
#include "engine/input_sources.h"
#include "media/audio_message_socket.h"
#include "platform/instance_info.h"
#include "platform/runtime_folder.h"

namespace {

// Keeps the one receiver that the service step opens, serves and closes as the RcvAudioViaCopydata
// setting changes. Blocks go from it into the sound module's audio-message input. Sending is
// separate and touches no receiver: it looks for another end point and hands what it finds to the
// sound module.
CAudioMessageReceiver g_receiver;

}  // namespace

std::string APP_AudioMessageEndpointName()
{
    return "Telvoro" + std::to_string(InstanceInfo.InstanceNr) + "_audio";
}

void APP_ServeAudioMessageInput(const std::string& folder, int64_t nowMs)
{
    if (UConfig.RcvAudioViaCopydata == 0) {
        if (g_receiver.IsOpen()) g_receiver.Close();  // waiting senders get 0
        return;
    }
    // A failed open costs just this tick; the next call tries again because the receiver is still
    // closed.
    if (!g_receiver.IsOpen() && !g_receiver.Open(folder, APP_AudioMessageEndpointName())) return;
    g_receiver.Serve(SOUND_GetAudioMessageInput(), nowMs);
}

bool APP_IsAudioMessageInputOpen()
{
    return g_receiver.IsOpen();
}

void APP_CloseAudioMessageInput()
{
    g_receiver.Close();
}

void ServeAudioMessageInput()
{
    // An open receiver must still get through with the setting off, since the call below is what
    // closes it.
    if (UConfig.RcvAudioViaCopydata == 0 && !g_receiver.IsOpen()) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    APP_ServeAudioMessageInput(PLAT_GetRuntimeFolder(),
                               std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void APP_FindAudioMessageReceiver(const std::string& folder)
{
    // Once the sound module has a target, the folder is not searched again.
    if (UConfig.SendAudioViaCopydata == 0 || SOUND_HasAudioMessageTarget()) return;
    const std::string name = AUDIOMSG_FindEndpoint(folder, UConfig.SendCopydataTo, APP_AudioMessageEndpointName());
    if (!name.empty()) SOUND_SetAudioMessageTarget(folder, name);
}

void AUDIOMSG_FindReceivingWindow()
{
    if (UConfig.SendAudioViaCopydata != 0) APP_FindAudioMessageReceiver(PLAT_GetRuntimeFolder());
}
