// The sound module's public face for the main window and main loop: set-up at start
// (SOUND_Init), shut-down (SOUND_TerminateAll), the global lock, the request flags, the sound
// thread's creation and stop, the FFT-input rings' parameters, and the module's small services.
// The main timer's housekeeping is engine/audio_settings.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "dsp/fft_filter.h"
#include "dsp/frequency_counter.h"
#include "dsp/phase_ampl_meter.h"
#include "dsp/upsampling_buffer.h"
#include "engine/circuit_nodes.h"
#include "engine/input_sources.h"
#include "engine/node_rates.h"
#include "engine/processing_chain.h"
#include "engine/sound_chunks.h"
#include "engine/sound_settings.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "media/audio_file_io.h"

// --- Set-up and shut-down (main thread) ---

// Once from the main form's creation: the lock, the chunks, the FFT-input rings, the rates.
void SOUND_Init();
// Once at close: stops the thread, closes the devices and frees everything in a fixed order.
// Whatever a thread that did not stop may still use is left alone.
void SOUND_TerminateAll();
// True when an FFT-input ring could not be created: the sound thread then does not run.
bool SOUND_HasFatalError();

// --- The global lock ---
void SOUND_EnterCriticalSection();
void SOUND_LeaveCriticalSection();

// --- Requests that SOUND_Housekeeping serves on the main timer ---
// Any thread raises them (the sound thread the device request too); the main thread serves and
// clears them (atomic).
extern std::atomic<int32_t> SOUND_UpdateAudioSettingsRequest;
extern std::atomic<int32_t> SOUND_InitAudioDevicesRequest;   // also the thread's "device request"
extern std::atomic<int32_t> SOUND_CircuitRequest;            // SOUND_InitFftInputBuffers
extern std::atomic<int32_t> SOUND_CalibratorRequest;         // InitFrequencyCalibrator
void SOUND_RequestUpdateAudioSettings();
void SOUND_RequestInitAudioDevices();
// The device request of the engine's own checks (a device found closed, failing or at another
// rate): served no sooner than a device that would not open may be tried again. The device
// request above (a start, a switch, a changed setting) tries it at once.
void SOUND_RequestInitAudioDevicesWhenDue();
extern std::atomic<int32_t> SOUND_ImmediateDeviceRequest;

// --- The module's objects ---
// The input file: both threads, each under the thread's FileAccessLock while the thread runs.
extern C_AnyAudioFileIO SOUND_InputFile;     // the player and analysis input
// The same object as the main window's analysis input opens it (the sound thread reads it in
// analysis modes 2 and 3, under the thread's FileAccessLock).
extern C_AnyAudioFileIO& AnalysisInputFile;
// Set (under the FileAccessLock) while a thread opens the input file object without holding
// that lock, a network stream that may take seconds to answer: only that thread touches the
// object meanwhile, so the sound thread reads nothing, the main thread neither reads nor closes
// it and the main timer shows no status of it. SOUND_INPUT_OPENING_BY_WORKER for a worker of
// the main thread, SOUND_INPUT_REOPENING for the sound thread's re-open of a broken stream.
extern std::atomic<int32_t> SOUND_InputFileOpening;
constexpr int32_t SOUND_INPUT_OPENING_BY_WORKER = 1;
constexpr int32_t SOUND_INPUT_REOPENING = 2;
// Set by the main thread (under the FileAccessLock) when it closes or replaces the input while
// the sound thread re-opens it: that re-open closes what it opened, and no other begins until
// the main thread opens an input again (which clears it). Else a server that keeps hanging would
// have the sound thread re-open the old stream again and again, and a new open wait for ever.
extern std::atomic<int32_t> SOUND_ReopenAbandoned;
// Notified, under the thread's FileAccessLock, when the sound thread's re-open is over (opened,
// failed or abandoned): the main thread that withdrew it waits on it for the file object.
extern std::condition_variable SOUND_ReopenEnded;
extern C_AnyAudioFileIO SOUND_RecorderFile;  // the recorder's output (main thread)
// The sound thread's, in its chunks; the main thread sets them up in SOUND_Init and frees
// them after the thread ended.
// The chain's two FFT filters (dsp/fft_filter.h).
inline CFftFilter (&SOUND_FftFilters)[2] = FftFilters;
extern T_PhaseAmplMeter SOUND_PhaseAmplMeters[PAM_NUM_METERS];
extern T_CounterTimer SOUND_Counter;
// Buffers between the sound thread and another thread (a producer or a consumer each side);
// they carry their own hand-over.
extern CSoundDecimatingBuffer SOUND_WaveSaveBuffer;
extern CSoundUpsamplingBuffer SOUND_UpsamplingBuffer;
extern CSoundDecimatingBuffer SOUND_DacOutputBuffer;
// The timing statistics shown by the debug window, seconds per job slot (the sound thread adds,
// the main thread reads and resets; atomic).
extern std::atomic<double> SOUND_TimingStats[21];
// The monotonic clock of the timing statistics (seconds), and the time since `since` added
// into a job slot.
double SOUND_JobClock();
void SOUND_AddJobTime(int job, double since);

// The alignment request of each FFT-input ring: the ring whose write counter it must be
// aligned with before the next chunk, -1 for none (the main thread asks, the sound thread
// serves; atomic).
extern std::atomic<int32_t> SOUND_BigBufAlignRequest[9];
// Raised while the rings are rebuilt or deleted: the main thread's readers keep off (main
// thread; atomic).
extern std::atomic<int32_t> SOUND_BigBufReadersHold;

// --- FFT-input ring parameters ---
void SOUND_GetBigBufferParams(int index, int* channels, int* length, double* sampleRate,
                              int* decimation, double* ncoFrequency, int* sourceNodes);
void SOUND_UpdateBigBufferFrequencies(int analyser);

// --- Small services ---
// The input's channels: [SOUND_THREAD] ADC_Channels, or more when an analysed file has more.
int SOUND_GetInputChannelCount();
// Whoever holds the sound thread's file lock (the main thread as it lets go, the thread in its
// source step): publishes the analysed file's channel count for readers outside the lock.
void SOUND_PublishAnalysedFileChannels();
int SOUND_GetChainChannelCount();
// Channels the processing chain carries: 2 with two input channels or when both channels
// are chained, else 1.
int SOUND_GetChainWidth();
bool SOUND_IsInputPreprocessingOn();
bool SOUND_IsOutputResamplerNeeded();
bool SOUND_UsesOutputDevice();
// Sound thread, fileLock holding its FileAccessLock: opens a broken input stream again when the
// settings ask for it, unless another thread is opening the input (SOUND_InputFileOpening). The
// connection is made with the lock let go (SOUND_INPUT_REOPENING announces it), and fileLock
// holds it again on return. True when it was opened again (and not abandoned meanwhile).
bool SOUND_ReopenInputStream(std::unique_lock<std::mutex>& fileLock);
void SOUND_ClearArbitraryWaveform(int length);
float SOUND_GetArbitraryWaveformValue(float phase);
// The generator's arbitrary waveform: main thread only (the generator window draws it; no
// step of the chain reads it).
extern float SOUND_ArbitraryWaveform[1024];
extern int32_t SOUND_ArbitraryWaveformLength;

// Line variables: the last source line passed by the thread ("AudioThd") and by the
// housekeeping ("Audio50ms"), written before risky calls by their thread, read by any (atomic).
extern std::atomic<int32_t> SOUND_LineAudioThd;
extern std::atomic<int32_t> SOUND_LineAudio50ms;
void SOUND_LogLastSourceLines();
