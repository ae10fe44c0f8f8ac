// The tap points of the processing chain: what happens at a circuit node (the FFT-input
// rings, decoders, trigger, counter, meters, VOX, monitor scopes and the recorder's feed), the
// calibrator feed, the universal trigger, the VOX switch, the per-node timing check, the
// FFT-input rings' configuration, and the component states that the sound thread publishes.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/periodic_pattern_remover.h"
#include "dsp/seq_lock.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"

// T_ComponentState values.
inline constexpr int32_t COMPONENT_PASSIVE = 0;
inline constexpr int32_t COMPONENT_ACTIVE = 1;
inline constexpr int32_t COMPONENT_SELECTED = 2;
inline constexpr int32_t COMPONENT_ERROR = 3;
inline constexpr int32_t COMPONENT_CHANGING = 4;
inline constexpr int32_t COMPONENT_WARNING = 5;
inline constexpr int32_t COMPONENT_MISSING_INPUT = 6;
inline constexpr int32_t COMPONENT_UNKNOWN = 7;

inline constexpr int SOUND_NUM_COMPONENTS = 246;
// The published counters behind the component states.
inline constexpr int SOUND_PUB_LOOP_COUNTER = 246;
inline constexpr int SOUND_PUB_UPSAMPLING_SAMPLES = 247;
inline constexpr int SOUND_PUB_SERVER_SAMPLES = 248;
inline constexpr int SOUND_PUB_LOOP_EXITS = 249;
inline constexpr int SOUND_PUB_EXTRA_SLEEP_MS = 250;
inline constexpr int SOUND_NUM_PUBLISHED = 251;

// The sound thread's own states (written during a pass; sound thread only) and the published
// copy (the sound thread writes it once per pass, any thread reads it; the main thread may
// set a state or reset a counter; atomic).
extern int32_t SOUND_PrivateComponentStates[SOUND_NUM_COMPONENTS];
extern std::atomic<int32_t> SOUND_PublishedComponentStates[SOUND_NUM_PUBLISHED];

// Sound thread: sets a private state (ids outside the table are ignored).
void SOUND_SetPrivateComponentState(int component, int32_t state);
// Sound thread, once per pass: publishes the private states as a whole and clears them,
// except audio input 1 (component 20), which keeps its value.
void SOUND_PublishComponentStates();
// Any thread: a published state or counter; 7 (unknown) outside the table.
int32_t SOUND_GetComponentState(int index);

// The per-node chunk-info records (slots by SOUND_NodeToDiagramIndex, 0..21): the sound thread
// writes, any thread reads (sequence lock).
inline constexpr int SOUND_NUM_NODE_INFO_SLOTS = 22;
extern T_SeqLocked<T_ChunkInfo> SOUND_NodeChunkInfo[SOUND_NUM_NODE_INFO_SLOTS];
void SOUND_StoreNodeChunkInfo(int node, const T_ChunkInfo* chunkInfo);

// A monitor-scope snapshot. Handshake by the request byte only: the sound thread fills it
// while the request is 1 and then clears it; the main thread reads it while it is 0.
struct T_MonitorSnapshot {
    std::atomic<uint8_t> Request{1};
    float ValueRange = 0.0f;
    float SampleRate = 0.0f;
    int32_t Count = 0;  // samples of this snapshot (a chunk may be shorter than 1024)
    float Samples[1024] = {};
};
extern T_MonitorSnapshot SOUND_InputMonitor;
extern T_MonitorSnapshot SOUND_OutputMonitor;

// The pulse subtraction at the sample-rate calibrator's input: the sound thread learns and
// subtracts, the calibrator's window clears and reads the learnt pulse.
extern T_PeriodicPatternRemover SOUND_PulseRemover;

// Universal trigger: the lowest and highest sample of the last block in percent of the value
// range (shown by the circuit window; the sound thread writes, atomic).
extern std::atomic<float> SOUND_TriggerMinPercent;
extern std::atomic<float> SOUND_TriggerMaxPercent;

// The recorder feed's source text ("(ERROR)" after a failed entry; sound thread only) and
// low-space flag (the sound thread writes, atomic).
extern char SOUND_RecorderSourceText[16];
extern std::atomic<int32_t> SOUND_RecorderLowSpaceWarning;

// The published audio time: the sound thread writes, any thread reads (sequence lock).
struct T_SoundAudioTime {
    int32_t Valid;
    double SecondsProcessed;  // seconds of audio since the thread started
    long double UnixTime;     // of the newest chunk
};
extern T_SeqLocked<T_SoundAudioTime> SOUND_AudioTime;

void SOUND_ProcessTapPoint(int node, const float* samples, int partnerNode,
                           const float* partnerSamples, const T_ChunkInfo* chunkInfo,
                           const T_ChunkInfo* partnerChunkInfo);
void SOUND_FeedCalibrators(int leftNode, float* left, int rightNode, float* right,
                           T_ChunkInfo* chunkInfo);
int SOUND_DetectTrigger(const float* samples, const T_ChunkInfo* chunkInfo);
// The timer trigger step of the chain.
void SOUND_RunTimerTrigger(const T_ChunkInfo* chunkInfo);
int SOUND_RunVox(const float* samples, int count, const T_ChunkInfo* chunkInfo);
void SOUND_CheckNodeTiming(int node, const T_ChunkInfo* chunkInfo);
int SOUND_GetTimingBreakCount(int slot);
// The chunk time (Unix seconds) of the last timing break in any slot; 0 before the first.
double SOUND_GetLastTimingBreakTime();
// Forgets the expected times of all slots (a new thread starts anew).
void SOUND_ResetNodeTiming();
bool SOUND_IsUniversalTriggerNeeded();

// The FFT-input rings (main thread). InitBigBuffers flags: which rings to set up anew.
constexpr int SOUND_RINGS_MAIN_ANALYSER = 0x1;       // rings 0 and 1, the main analyser's
constexpr int SOUND_RINGS_SECOND_SPECTROGRAM = 0x2;  // ring 4, the second analyser's
void InitBigBuffers(int flags);
void SOUND_InitFftInputBuffers();
void SOUND_UpdateFftInputSources();
void SOUND_AlignBigBuffers(int a, int b);
double SOUND_GetCalibratedInputRate();
