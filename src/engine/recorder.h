// The recorder: the wave-save buffer's set-up for the chosen circuit node, the triggered
// recorder's state machine, its file naming, and the main-thread pump that drains the buffer
// into the recording.
#pragma once

#include <atomic>
#include <cstdint>

class C_VorbisFileIO;

// T_RecorderState
inline constexpr int32_t RECORDER_OFF = 0;
inline constexpr int32_t RECORDER_PRE_TRIG = 1;
inline constexpr int32_t RECORDER_BEGIN_REC = 2;
inline constexpr int32_t RECORDER_ON = 3;
inline constexpr int32_t RECORDER_POST_TRIG = 4;
inline constexpr int32_t RECORDER_ERROR = 5;

// Main-thread state; the sound thread reads the state and the read index for its low-space
// warning.
extern std::atomic<int32_t> SOUND_RecorderState;
extern std::atomic<uint64_t> SOUND_RecorderReadIndex;
// The sound thread enters samples into the wave-save buffer only while this is set.
extern std::atomic<int32_t> SOUND_WaveSaveInputFlag;
// The wave-save buffer's sample type (DEC_TYPE_...), as the last set-up chose it.
extern std::atomic<int32_t> SOUND_WaveSaveSampleType;
// Seconds left in the post-trigger phase.
extern double SOUND_RecorderPostTrigLeft;
// The stream output's reconnect countdown in seconds (-1 idle), lowered by the housekeeping.
extern int32_t SOUND_StreamOutputReconnectCountdown;
// Lowers a running countdown by one for every whole second of the clock (seconds, any origin)
// since it last did; the delay is set and shown in seconds, whatever the timer's pace.
void SOUND_CountDownStreamReconnect(double nowSeconds);
// The stream output's object and the stream server's feeder (main thread); the pump writes
// into them while the stream-output-active flag is set and their option bit is on.
extern C_VorbisFileIO SOUND_StreamOutputFile;
extern C_VorbisFileIO SOUND_StreamServerFeeder;
extern std::atomic<int32_t> SOUND_StreamOutputActive;
// Sample points the pump could not write because the buffer had overwritten them.
extern uint64_t SOUND_RecorderLostPoints;
// The free texts of the ".aux" file beside audio files (80 characters each, main thread): what
// each row of a recording's file carries, that file's extra column titles, and the text of the
// row that covers the samples the file analysis read last.
extern char SOUND_RecorderAuxText[81];
extern char SOUND_RecorderAuxColumns[81];
extern char SOUND_AnalysisAuxText[81];

bool SOUND_IsWaveSaveBufferActive();
int SOUND_GetRecorderSourceNode();
uint32_t SOUND_GetRecorderSourceMask();
int SOUND_GetRecorderChannelCount();
bool SOUND_IsRecorderSourceComplex();
double SOUND_GetFftInputCenterFrequency();
double SOUND_GetRecorderRadioFrequency();
double SOUND_GetWaveSaveOutputRate(double* ratio);
// (Re)configures the wave-save buffer for the source; the output rate, 0 without chunk buffers.
double SOUND_PrepareWaveFileOutput(int flag = 0);
void SOUND_MakeRecorderFileName(double startTime, char* buffer, int size);
int SOUND_OpenRecorderFile(double startTime);
void SOUND_CloseRecorderFile();
void SOUND_DrainWaveSaveBuffer();
void SOUND_TriggerRecorder(int trigger);
// True while the trigger holds (from SOUND_TriggerRecorder (1) until its release).
bool SOUND_IsRecorderTriggered();
void SOUND_OnRecorderOptionsChanged(int32_t newFlags);
// Starts writing an untriggered (or the triggered recorder's first) recording.
void SOUND_BeginRecording();

int SOUND_GetRecorderState();
double SOUND_GetRecorderBufferedSeconds();
// The status text of a display state; *colour (0x00BBGGRR) is set for the states that have one.
const char* SOUND_GetRecorderStatusText(int displayState, uint32_t* colour);
const char* SOUND_RecorderStateName(int state);

// Gives the recorder its start-up state ("off", nothing pending).
void SOUND_ResetRecorder();
