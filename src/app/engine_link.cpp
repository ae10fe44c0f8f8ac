// The engine link's defaults: the sound module's functions and globals.
#include "app/engine_link.h"

#include <cstring>

#include "engine/pending_engine.h"

T_EngineLink EngineLink;

namespace {

struct Connector {
    Connector() { APP_ConnectEngine(); }
} g_connector;

}  // namespace

void APP_ConnectEngine()
{
    T_EngineLink& e = EngineLink;
    e.Init = [] { SOUND_Init(); };
    e.Housekeeping = [] { SOUND_Housekeeping(); };
    e.ThreadExists = [] { return SoundThread != nullptr; };
    e.ThreadSuspended = [] { return SoundThread != nullptr && SoundThread->Suspended; };
    e.CreateThread = [] {
        SOUND_TerminateRequest = 0;
        SoundThread = new TSoundThread(true);
    };
    e.ResumeThread = [] {
        SOUND_ThreadLoopExits = 0;
        if (SoundThread != nullptr) SoundThread->Resume();
    };
    e.ThreadLoopExitCount = [] { return static_cast<int>(SOUND_ThreadLoopExits); };
    e.TerminateAndDeleteThread = [] { return SOUND_TerminateAndDeleteThread(); };
    e.TerminateAll = [] { SOUND_TerminateAll(); };
    e.DrainWaveSaveBuffer = [] { SOUND_DrainWaveSaveBuffer(); };
    e.TakeStatusLinePost = [](std::string* text) {
        if (SOUND_StatusLinePosted == 0) return false;
        *text = SOUND_StatusLinePost;
        SOUND_StatusLinePosted = 0;
        return true;
    };
    e.OverloadReported = [] { return SOUND_OverloadReported != 0; };
    e.ClearOverload = [] { SOUND_OverloadReported = 0; };
    e.GetNodeSampleRate = [](int node) { return SOUND_GetNodeSampleRate(node); };
    e.GetRecorderState = [] { return SOUND_GetRecorderState(); };
    e.GetComponentState = [](int component) { return SOUND_GetComponentState(component); };
    e.SetComponentState = [](int component, int state) { SOUND_SetComponentState(component, state); };
    e.GetNextTriggerTime = [](double t) { return SOUND_GetNextTriggerTime(t); };
    e.InitBigBuffers = [](int mask) { InitBigBuffers(mask); };
    e.RequestBigBufferCheck = [] { SOUND_RequestBigBufferCheck(); };
    e.RequestInitAudioDevices = [] { SOUND_RequestInitAudioDevices(); };
    e.GetCalibratedInputRate = [] { return SOUND_GetCalibratedNodeSampleRate(0); };
    e.RequestedProcessRate = [] { return SOUND_RequestedProcessRate(); };
}
