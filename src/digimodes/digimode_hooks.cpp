// The digimode engine's hooks into the layers above it, and their neutral answers.
#include "digimodes/digimode_hooks.h"

T_DIGIMODE_Hooks DIGIMODE_Hooks;

double DIGIMODE_HookInputSampleRate()
{
    return DIGIMODE_Hooks.GetInputSampleRate ? DIGIMODE_Hooks.GetInputSampleRate() : 0.0;
}

int DIGIMODE_HookChunkSize()
{
    return DIGIMODE_Hooks.GetChunkSize ? DIGIMODE_Hooks.GetChunkSize() : 0;
}

double DIGIMODE_HookToBaseband(double frequency)
{
    // Mode 1: fold into plus or minus half the sample rate, remove no offset.
    return DIGIMODE_Hooks.ToBasebandFreq ? DIGIMODE_Hooks.ToBasebandFreq(frequency, 1) : frequency;
}

double DIGIMODE_HookRemoveFreqOffset(double frequency)
{
    return DIGIMODE_Hooks.RemoveFreqOffset ? DIGIMODE_Hooks.RemoveFreqOffset(frequency) : frequency;
}
