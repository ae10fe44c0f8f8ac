// What the main window uses of the sound engine, gathered in one place: start and service of
// the engine, the sound thread's life and its published counters, the rates at the chain's
// nodes and the analyser's component state. The defaults call the engine; tests put a fake
// engine in their place to run start-up, main loop and shut-down without sound.
#pragma once

#include <functional>
#include <string>

struct T_EngineLink {
    std::function<void()> Init;          // SOUND_Init
    std::function<void()> Housekeeping;  // SOUND_Housekeeping
    std::function<bool()> ThreadExists;
    std::function<bool()> ThreadSuspended;
    // Clears the terminate request and creates the thread suspended.
    std::function<void()> CreateThread;
    // Clears the thread's loop-exit count and resumes it.
    std::function<void()> ResumeThread;
    std::function<int()> ThreadLoopExitCount;
    std::function<bool()> TerminateAndDeleteThread;
    std::function<void()> TerminateAll;
    std::function<void()> DrainWaveSaveBuffer;
    // Takes the text the sound thread posted for the status line; false when none is posted.
    std::function<bool(std::string*)> TakeStatusLinePost;
    std::function<bool()> OverloadReported;
    std::function<void()> ClearOverload;
    std::function<double(int node)> GetNodeSampleRate;
    std::function<int()> GetRecorderState;
    std::function<int(int component)> GetComponentState;
    std::function<void(int component, int state)> SetComponentState;
    std::function<double(double afterTime)> GetNextTriggerTime;
    std::function<void(int mask)> InitBigBuffers;
    // Asks the housekeeping to re-check the analysers' input rings.
    std::function<void()> RequestBigBufferCheck;
    std::function<void()> RequestInitAudioDevices;
    // The calibrated sample rate of the input; it changes when a calibration is applied.
    std::function<double()> GetCalibratedInputRate;
    // The process rate an external audio source asks for; 0 when none asks.
    std::function<double()> RequestedProcessRate;
    // The input channels the sound thread set its input up with; empty: not known.
    std::function<int()> InputChannelsSetUp;
};

extern T_EngineLink EngineLink;

// Puts the engine's own functions back into EngineLink.
void APP_ConnectEngine();

// Circuit nodes the main window asks about.
constexpr int APP_NODE_L0 = 0;
constexpr int APP_NODE_L1 = 1;
