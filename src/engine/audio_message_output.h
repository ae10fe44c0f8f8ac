// The chain's output as audio-message blocks to another program of the same user, or by UDP
// to [AUDIO_VIA_IP] SendToIp:SendToPort: the sound thread builds one block of 16-bit samples
// per chunk and sends it to the end point that the main thread found; a send answered 0
// forgets the end point, so that the main thread looks for it again.
#pragma once

#include <string>

struct T_ChunkInfo;

// Sound thread: the chunk's output (L6, and R6 with two chain channels) while
// [AUDIO_FILE_IO] SendAudioViaCopydata or the UDP sending bit of [AUDIO_VIA_IP] Options is set.
void SOUND_SendAudioMessages(const T_ChunkInfo& chunkInfo, int chainChannels);
// Main thread: the end point that gets the blocks (folder and name); an empty name forgets it.
void SOUND_SetAudioMessageTarget(const std::string& folder, const std::string& name);
bool SOUND_HasAudioMessageTarget();
// Blocks sent so far.
long SOUND_GetAudioMessagesSent();
// Sound-thread shut-down: frees the output buffer.
void SOUND_FreeAudioMessageOutput();
