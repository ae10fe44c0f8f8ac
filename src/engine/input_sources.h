// The sound thread's source step: one chunk from the selected source (audio file or stream,
// audio messages, the upsampling buffer, a receiver or the sound device) into L0/R0, the
// recovery when a source stops, the input adjustments after the read, and the services that
// other parts call about the input.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "media/play_list.h"

class TSoundThread;

// Published state of the file input: the sound thread sets, the main thread clears for a new
// input (atomic).
extern std::atomic<int32_t> SOUND_FileFinished;        // cleared by the next analysis input
extern std::atomic<int32_t> SOUND_FinishedNoticeGiven;  // the "finished reading" line was queued
extern std::atomic<int32_t> SOUND_ThreadFileInput;      // 1 while the thread delivers file samples
extern std::atomic<int32_t> SOUND_RateProposal;         // S/s the input would need, 0 = none


// The source step of one pass (n samples wanted): 0 go on; 1 the stop was seen before a
// device read (the loop ends with its messages); 2 the stop was seen right before a
// sound-device read (Execute returns at once).
int SOUND_ReadFromSource(TSoundThread* thread, int n);
// A pass with the input switched off: the input components are passive (what they last
// were, "active" among them, no longer describes them).
void SOUND_MarkInputSwitchedOff();
// After a pass without input: the stop handling.
void SOUND_HandleStoppedInput(TSoundThread* thread);
// After a pass with input: I/Q balance and phase, and the extra input channels.
void SOUND_AdjustInput(TSoundThread* thread, int n);

// Sound thread, under its FileAccessLock: closes the input file and opens the play list's next
// entry, which becomes the current one. False when the list has no further entry or the open
// failed.
bool SOUND_PlayNextFile(T_PLAYLIST* playList, T_ChunkInfo* chunkInfo);
// Main thread: takes the free text of the ".aux" row that covers the block the sound thread
// read last from the input file into SOUND_AnalysisAuxText (engine/recorder.h), when the
// thread has read since the last call; the text stays as it was otherwise.
void SOUND_TakeAnalysisAuxText();
int SOUND_GetFileInputPacing();
bool SOUND_IsInputRunning();
// True while the sound module's input is an audio file, a stream or a serial port.
bool IsInputFromFileStreamOrSerial();
// Frees the buffer of audio received as messages from other programs (made on first use).
void SOUND_FreeAudioMessageInput();
// That buffer once the thread has made it, for the main thread's receiver to fill; null
// before and after.
struct T_AUDIO_MSG_BUFFER;
T_AUDIO_MSG_BUFFER* SOUND_GetAudioMessageInput();
