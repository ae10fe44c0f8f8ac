// A sound device that would not open, followed from the first failed open to the open that
// succeeds or the change of settings that ends it (an episode): the error history gets the
// failure once when the episode starts and once when it ends, with the number of attempts,
// and the opens that automatic requests ask for meanwhile are spaced out, the wait doubling up
// to a ceiling. Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct T_DeviceRetry {
    int32_t Attempts = 0;       // failed opens in this episode; 0: no episode
    double NextAttempt = 0.0;   // counter seconds from which the device may be tried again
    double Delay = 0.0;         // seconds between the last two attempts
    std::string Text;           // the failure as the error history got it
    std::string Choice;         // the settings that chose the device when it failed
};

inline constexpr double SOUND_RETRY_FIRST_DELAY_S = 1.0;
inline constexpr double SOUND_RETRY_MAX_DELAY_S = 32.0;

// The input and the output device's episodes.
extern T_DeviceRetry SOUND_InputRetry;
extern T_DeviceRetry SOUND_OutputRetry;

// A device request that came while a device waited for its next attempt: the main timer
// raises it again when the wait is over.
extern bool SOUND_DeviceRequestPutOff;

// No episodes, nothing put off (the sound module starts afresh).
void SOUND_ResetDeviceRetries();

// A failed open of the device `choice` describes: the first of an episode enters `text` in the
// error history at `level`, later ones are only counted. The next attempt is due after the
// doubled wait.
void SOUND_NoteOpenFailure(T_DeviceRetry* retry, int level, const char* text, const std::string& choice, double now);

// The device opened (outcome "opened") or the settings no longer choose it (outcome "settings
// changed"): an episode ends with its text, the number of attempts and the outcome in the
// error history. Nothing without an episode.
void SOUND_EndOpenFailures(T_DeviceRetry* retry, const char* outcome);

// Whether an episode of the device `choice` describes holds the next attempt back at `now`.
// An episode of another choice ends here (its settings changed) and holds nothing back.
bool SOUND_IsRetryWaiting(T_DeviceRetry* retry, const std::string& choice, double now);
