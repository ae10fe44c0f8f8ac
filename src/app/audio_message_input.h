// Audio that other programs of the same user send as audio-message blocks: this instance's
// receiving end point in the run-time folder, served on the main timer, fills the sound
// thread's input buffer while that input is chosen. A block that comes before the thread made
// its buffer, or while the input is off, is answered 0 and dropped.
#pragma once

#include <cstdint>
#include <string>

// The end point's name: "Telvoro%d_audio" with the instance number, beside the instance's
// message socket "Telvoro%d".
std::string APP_AudioMessageEndpointName();
// One tick: opens the end point in folder while [AUDIO_FILE_IO] RcvAudioViaCopydata is set,
// closes it when it is cleared, and takes the waiting blocks. nowMs: a clock in milliseconds.
void APP_ServeAudioMessageInput(const std::string& folder, int64_t nowMs);
bool APP_IsAudioMessageInputOpen();
void APP_CloseAudioMessageInput();

// The component table's step: the run-time folder and the monotonic clock.
void ServeAudioMessageInput();

// Sending: while [AUDIO_FILE_IO] SendAudioViaCopydata is set and the sound thread knows no
// receiver, looks in folder for the end point of the program named "SendCopydataTo" and hands
// it to the thread.
void APP_FindAudioMessageReceiver(const std::string& folder);
// The component table's step: the run-time folder.
void AUDIOMSG_FindReceivingWindow();
