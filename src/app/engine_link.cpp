// The engine link's defaults: the sound module's functions and globals.
#include "app/engine_link.h"

#include <cstring>

#include "engine/audio_settings.h"
#include "engine/input_sources.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "engine/trigger_times.h"

// Holds the table of callables through which the app reaches the sound engine, and fills it during
// static initialisation. A static object's constructor calls APP_ConnectEngine, which binds the
// entries to small lambdas over the engine's functions and globals. Callers go through EngineLink,
// so a test can swap single entries and call APP_ConnectEngine afterwards to restore those
// assigned there.
T_EngineLink EngineLink;

namespace {

// Must stay below EngineLink: objects of one source file are constructed in order of definition,
// so the table exists before this constructor assigns to it.
struct Connector {
    Connector() { APP_ConnectEngine(); }
} g_connector;

}  // namespace

void APP_ConnectEngine()
{
    T_EngineLink& e = EngineLink;
    e.Init = [] { SOUND_Init(); };
    e.Housekeeping = [] { SOUND_Housekeeping(); };
    e.ThreadExists = [] { return SOUND_Thread != nullptr; };
    e.ThreadSuspended = [] { return SOUND_Thread != nullptr && SOUND_Thread->Suspended(); };
    e.CreateThread = [] {
        SOUND_TerminateRequest.store(0);
        SOUND_Thread = new TSoundThread(true);
    };
    e.ResumeThread = [] {
        // Zeroed before the thread runs, so that a loop exit counted in the new run is not wiped.
        SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].store(0);
        if (SOUND_Thread != nullptr) SOUND_Thread->Resume();
    };
    e.ThreadLoopExitCount = [] { return static_cast<int>(SOUND_GetComponentState(SOUND_PUB_LOOP_EXITS)); };
    e.TerminateAndDeleteThread = [] { return SOUND_TerminateAndDeleteThread(); };
    e.TerminateAll = [] { SOUND_TerminateAll(); };
    e.DrainWaveSaveBuffer = [] { SOUND_DrainWaveSaveBuffer(); };
    e.TakeStatusLinePost = [](std::string* text) {
        if (SOUND_StatusLinePosted.load() == 0) return false;
        *text = SOUND_StatusLinePost;
        // Cleared only after the text is copied, so a post is handed out once.
        SOUND_StatusLinePosted.store(0);
        return true;
    };
    e.OverloadReported = [] { return SOUND_OverloadFlag.load() != 0; };
    e.ClearOverload = [] { SOUND_OverloadFlag.store(0); };
    e.GetNodeSampleRate = [](int node) { return SOUND_GetNodeSampleRate(node); };
    e.GetRecorderState = [] { return SOUND_GetRecorderState(); };
    e.GetComponentState = [](int component) { return static_cast<int>(SOUND_GetComponentState(component)); };
    e.SetComponentState = [](int component, int state) {
        // A component number outside the array is ignored instead of writing past it.
        if (component >= 0 && component < SOUND_NUM_COMPONENTS) SOUND_PublishedComponentStates[component].store(state);
    };
    e.GetNextTriggerTime = [](double t) { return SOUND_GetNextTriggerTime(t); };
    e.InitBigBuffers = [](int mask) { InitBigBuffers(mask); };
    e.RequestBigBufferCheck = [] { SOUND_CircuitRequest.store(1); };
    e.RequestInitAudioDevices = [] { SOUND_RequestInitAudioDevices(); };
    e.GetCalibratedInputRate = [] { return SOUND_InputSampleRate.load(); };
    e.RequestedProcessRate = [] { return static_cast<double>(SOUND_RateProposal.load()); };
}
