// The sound thread: one pass per chunk (stamp, read from the source, run the chain, write the
// outputs, pace), the flags by which the main thread makes it idle, its hand-over that tells
// the main thread it idles, the clock it paces by (replaceable for tests), and its stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dsp/chunk_info.h"
#include "platform/thread.h"

// T_SoundIoKind: the kinds of audio input and output.
inline constexpr int32_t SOUND_IO_OFF = 0;
inline constexpr int32_t SOUND_IO_ADC = 1;
inline constexpr int32_t SOUND_IO_DAC = 2;
inline constexpr int32_t SOUND_IO_AUDIOIO = 3;
inline constexpr int32_t SOUND_IO_AD_SERVER = 4;
inline constexpr int32_t SOUND_IO_DA_SERVER = 5;
inline constexpr int32_t SOUND_IO_AUDIO_FILE = 6;
inline constexpr int32_t SOUND_IO_STREAM = 7;
inline constexpr int32_t SOUND_IO_COM_PORT = 8;
inline constexpr int32_t SOUND_IO_AUDIO_MSG = 9;
inline constexpr int32_t SOUND_IO_UNKNOWN = 10;
inline constexpr int32_t SOUND_IO_SDR = 11;

// Which thread owns what: the settings the thread reads come from its own copy (see
// engine/sound_settings.h); every other global below says who writes it and how the other
// side reads it.

// Flags of the main thread that every pass reads (main writes, the thread reads; atomic). The
// thread's source step also sets SOUND_InputKind to the file or stream kind it reads.
extern std::atomic<int32_t> SOUND_PauseFlag;             // the pass only sleeps 20 ms
extern std::atomic<int32_t> SOUND_BusyFlag;              // settings are being rebuilt
extern std::atomic<int32_t> SOUND_HousekeepingBusy;      // devices are being worked on
extern std::atomic<int32_t> SOUND_PowerSuspend;          // the system suspends
extern std::atomic<int32_t> SOUND_InputKind;             // SOUND_IO_...
extern std::atomic<int32_t> SOUND_OutputKind;
extern std::atomic<int32_t> SOUND_InputEnabled;
extern std::atomic<int32_t> SOUND_OutputEnabled;

// Thread control and what it publishes (atomic). The main thread raises the terminate request
// and sets the device types when it opens devices; the sound thread sets the rest, and the main
// thread (or a test) resets the finished and overload flags before a new start.
extern std::atomic<int32_t> SOUND_TerminateRequest;
extern std::atomic<int32_t> SOUND_ThreadFinished;
extern std::atomic<int32_t> SOUND_OverloadFlag;
extern std::atomic<int32_t> SOUND_PaceSetter;  // 0 none, 1 input blocked, 2 output blocked
extern std::atomic<int32_t> SOUND_OutputOk;
extern std::atomic<double> SOUND_SecondsProcessed;
extern std::atomic<int32_t> SOUND_InputDeviceType;   // of the last open (CFG_INPUT_...)
extern std::atomic<int32_t> SOUND_OutputDeviceType;
// Sound thread only; SOUND_Init clears them before the thread starts.
extern char SOUND_InputErrorText[256];
extern char SOUND_OutputErrorText[256];
// The two texts as other threads may read them: the sound thread publishes its texts once per
// pass (only when they changed), SOUND_Init publishes them cleared; any thread reads the copy.
struct T_SoundErrorTexts {
    char Input[256];
    char Output[256];
};
void SOUND_PublishErrorTexts();
T_SoundErrorTexts SOUND_GetErrorTexts();
// The chain's rate (S/s) when the thread found it far from the output device's rate; 0 = none.
// Written by the sound thread, which then asks for the devices to be re-opened; the main thread
// takes it there and sets SoundOutputFallbackRate from the settings.
extern std::atomic<int32_t> SOUND_OutputRateMismatch;
// What the main window reads and writes of the thread besides (plain words, main thread):
// - a text of up to 20 characters for the status line and whether one is posted; the main loop
//   shows a post and clears it. The text is written before the flag is raised. No step of the
//   thread posts one at present.
// - the "hold" request, cleared when audio processing starts; the thread does not hold on it.
// - whether the input and the output device are open, cleared when the thread is started from
//   the menu; the device set-up opens both again when it is asked to, so nothing reads them.
inline char SOUND_StatusLinePost[21] = "";
inline std::atomic<int32_t> SOUND_StatusLinePosted{0};
inline std::atomic<int32_t> SOUND_HoldRequest{0};
inline int32_t SOUND_InputOpened = 0;
inline int32_t SOUND_OutputOpened = 0;

// The chunk's acquisition time and expected output latency (seconds), for the VOX timing.
// Sound thread only.
extern double SOUND_ChunkAcquisitionTime;
extern double SOUND_ChunkOutputLatency;
// The jitter-free time kept with [SOUNDCARD] TEST_JitterFreeTimestamps (0 = none). Sound
// thread only.
extern long double SOUND_JitterFreeTime;

// The clock the thread reads and sleeps by. Tests install one whose sleeps advance its own
// time, so that pacing is checked without waiting.
class ISoundClock {
public:
    virtual ~ISoundClock() = default;
    virtual double Now() = 0;               // Unix seconds
    virtual void SleepMs(int ms) = 0;
    virtual double CounterSeconds() = 0;    // monotonic, arbitrary origin
};
// Null restores the system clock.
void SOUND_SetClock(ISoundClock* clock);
double SOUND_Now();
void SOUND_SleepMs(int ms);
double SOUND_CounterSeconds();

class TSoundThread : public CThread {
public:
    // Main thread: readies the buffers and hands the settings over to the thread.
    explicit TSoundThread(bool createSuspended);
    ~TSoundThread() override;

    // Held by the thread around its whole source step while it reads a file or stream (every
    // read, rewind, re-open and move along the play list), by the main thread as
    // CSoundFileAccessLock.
    std::mutex FileAccessLock;
    std::mutex SecondLock;  // initialised, never entered
    std::atomic<int32_t> FailedReads{0};
    std::atomic<int32_t> ChunksWritten{0};
    std::atomic<int32_t> FailedWrites{0};
    // Set when the thread body has begun. Between Resume and this point the thread is starting,
    // not parked: it has yet to read the chunk buffers, so they must not be rebuilt under it.
    std::atomic<bool> Entered{false};

    // The pieces of Execute, public so that a test can drive passes on its own thread.
    bool BeginExecute();  // false: the thread ends at once
    bool LoopTest();      // false: the loop ends (with its messages)
    bool RunPass();       // false: Execute returns at once (the source step saw the stop)

    // State of the running loop: the thread's own (read by tests after passes).
    T_ChunkInfo WorkingChunkInfo{};
    long double RunningTime = -1.0L;  // below 999.999: not yet known
    int64_t SampleCounter = 0;

    // Per-pass flags (set by the source step too).
    bool GotInput = false;
    bool Waited = false;
    bool Untimed = false;
    int Pacer = 0;
    bool PacedSource = false;
    double LastReadStamp = 0.0;   // counter seconds of the last pass with samples
    int AdcChannels = 1;
    int ChainChannels = 1;
    int ChunkLength = 0;          // n of the pass
    long double PassStartTime = 0.0L;  // the running time at the top of the pass

protected:
    void Execute() override;

private:
    void StampChunkInfo(int n);
    void FollowClockWithoutInput(double now, int n);
    void RunChain(int& n);
    void HandLeftOutputToWebReceiver();
    void WriteOutputs(int n);
    void Pace();
    bool DeviceKeepsNoTime();
    void IdleAccounting();
    void EndLoopMessages();

    int m_ConsecutiveFailures = 0;
    int m_IdlePasses = 0;
    int m_SlowPasses = 0;
    double m_PacingDeadline = 0.0;
    bool m_FirstPass = true;
    double m_LastDeviatesWarning = 0.0;
    // What a capture device delivered since the start of the current window (counter seconds),
    // and whether it was found to deliver faster than real time.
    double m_DeviceWindowStart = 0.0;
    double m_DeviceWindowSeconds = 0.0;
    bool m_DeviceUntimed = false;
};

// Main thread: created before the thread starts and deleted after it ended; the thread itself
// only reads it while it runs.
extern TSoundThread* SOUND_Thread;

// Main thread: holds the thread's FileAccessLock for a scope, or nothing while no thread object
// exists (then nobody else touches what it guards). It guards what the thread's source step
// shares with the main thread: the input file, the play list (the thread moves on to the next
// entry by itself) and the analysis input's record. The main thread changes them, and reads
// what the thread changes (the file's state and position, the list's current index), only
// under it. Never held while waiting for the thread.
class CSoundFileAccessLock {
public:
    CSoundFileAccessLock();
    ~CSoundFileAccessLock();
    CSoundFileAccessLock(const CSoundFileAccessLock&) = delete;
    CSoundFileAccessLock& operator=(const CSoundFileAccessLock&) = delete;
    // While the sound thread re-opens the input (SOUND_INPUT_REOPENING), lets go of the lock and
    // waits for the re-open's end, then holds the lock again. Without a thread it returns at once:
    // no re-open runs then.
    void WaitWhileSoundThreadReopens();

private:
    TSoundThread* m_Thread;
};

// How long the main thread waits for the thread to say that it idles before it gives up
// (5 s; tests shorten it).
extern std::atomic<int32_t> SOUND_IdleWaitMs;
// Main thread: waits until the sound thread idles at the top of a pass (raise the busy flag,
// a device request or drop AllocdChunkSize first), has ended, or does not run. False when it
// did not idle within the time: then nothing it uses may be touched.
bool SOUND_WaitUntilThreadIdle(int timeoutMs);
// True while the thread sits at an idle pass (or none runs): its buffers are free to rebuild.
bool SOUND_IsThreadParked();

bool SOUND_TerminateAndDeleteThread();
bool SOUND_IsThreadRunning();
const char* SOUND_PaceSetterName(int kind);

// The time SOUND_TerminateAndDeleteThread waits for the thread (10 s unless a test shortens it).
void SOUND_SetTerminateTimeoutMs(int ms);
