// The spectrum replay function: whether the analyser settings let the buffer be played back
// as audio, the player configured from the [SpectrumPlayer] settings, and the texts and slider
// position the replay window shows. The window itself belongs to the window layer, which
// installs its show and close entries here at start.
#pragma once

#include <cstdint>
#include <string>

class CSpectrumBuffer;
class CSpectrumPlayer;
struct T_UConfig;

// The replay window's entries; either may be null (no window in this run).
struct T_SpecReplayWindowEntries {
    bool (*Show)();  // makes the window when missing and shows it; true when it is visible
    void (*Close)(); // closes the window when visible and destroys it
};
void SPECREPLAY_SetWindowEntries(T_SpecReplayWindowEntries entries);

// Replay needs complex Hann-windowed spectra from the first analyser's first channel and a
// scrolling first display.
bool SPECREPLAY_SettingsSuitReplay(const T_UConfig& config);
// Makes the settings suit replay (complex output, Hann window, scroll speed 1).
void SPECREPLAY_AdjustSettings(T_UConfig* config);

// Offers to adjust unsuitable settings (any answer but Yes leaves them and gives 0), then
// shows the window; non-zero when it is visible.
int ShowSpectrumReplayWindow();
void CloseSpectrumReplayWindow();

// Hands the [SpectrumPlayer] settings to the player: output rate, gain, end mode, speed (1.0
// when not positive), input band and its limit, output base frequency and shift.
void SPECREPLAY_ConfigurePlayer(const T_UConfig& config, int32_t outputRate, CSpectrumPlayer* player);

// Nothing marked on the waterfall (the player's time range is empty): the range becomes the
// whole buffer, from its oldest to its newest spectrum. Another range stays as it is.
void SPECREPLAY_WholeBufferWhenNoRange(CSpectrumBuffer* buffer, CSpectrumPlayer* player);

// The state line: "Stopped", "Playing;  buffered: %4.1lf sec", or "(?state?!)".
std::string SPECREPLAY_StateText(int32_t state, double bufferedSeconds);

// The time slider's position for the play time within start..end: maximum x the fraction,
// taken as 0 for an empty range or a negative fraction and as 1 beyond the end.
int SPECREPLAY_TimeSliderPosition(double start, double end, double current, int maximum);

// The speed as the window shows it: at least one and at most five decimals ("0.0####").
std::string SPECREPLAY_SpeedText(double speed);
