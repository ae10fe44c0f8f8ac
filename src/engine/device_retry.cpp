// The episodes of a sound device that would not open: logged at their start and end, their
// attempts spaced out.
#include "engine/device_retry.h"

#include <algorithm>

#include "util/error_history.h"

T_DeviceRetry SOUND_InputRetry;
T_DeviceRetry SOUND_OutputRetry;
bool SOUND_DeviceRequestPutOff = false;

void SOUND_ResetDeviceRetries()
{
    SOUND_InputRetry = T_DeviceRetry{};
    SOUND_OutputRetry = T_DeviceRetry{};
    SOUND_DeviceRequestPutOff = false;
}

void SOUND_NoteOpenFailure(T_DeviceRetry* retry, int level, const char* text, const std::string& choice, double now)
{
    if (retry->Attempts > 0 && retry->Choice != choice) SOUND_EndOpenFailures(retry, "settings changed");
    if (retry->Attempts == 0) {
        DEBUG_EnterErrorHistory(level, 0, -1, "%s", text);
        retry->Text = text;
        retry->Choice = choice;
        retry->Delay = SOUND_RETRY_FIRST_DELAY_S;
    } else {
        retry->Delay = std::min(2.0 * retry->Delay, SOUND_RETRY_MAX_DELAY_S);
    }
    ++retry->Attempts;
    retry->NextAttempt = now + retry->Delay;
}

void SOUND_EndOpenFailures(T_DeviceRetry* retry, const char* outcome)
{
    if (retry->Attempts == 0) return;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "%s (%d attempt%s, %s)", retry->Text.c_str(),
                            static_cast<int>(retry->Attempts), retry->Attempts == 1 ? "" : "s", outcome);
    *retry = T_DeviceRetry{};
}

bool SOUND_IsRetryWaiting(T_DeviceRetry* retry, const std::string& choice, double now)
{
    if (retry->Attempts == 0) return false;
    if (retry->Choice != choice) {
        SOUND_EndOpenFailures(retry, "settings changed");
        return false;
    }
    return now < retry->NextAttempt;
}
