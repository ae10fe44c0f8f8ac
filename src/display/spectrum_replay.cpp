// The spectrum replay function's checks, player set-up and window texts.
#include "display/spectrum_replay.h"

#include <cstdio>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_player.h"
#include "dsp/spectrum_record.h"
#include "util/small_dialogs.h"

namespace {

// Decides whether replay may start, prepares the player and formats what the replay window
// displays. The window is reached only through the two function pointers held here, so
// ShowSpectrumReplayWindow first brings UConfig into a suitable state and then calls the installed
// entry. The range, player and text functions keep no state and work on their arguments alone.
T_SpecReplayWindowEntries g_entries{nullptr, nullptr};

}  // namespace

void SPECREPLAY_SetWindowEntries(T_SpecReplayWindowEntries entries)
{
    g_entries = entries;
}

bool SPECREPLAY_SettingsSuitReplay(const T_UConfig& config)
{
    const T_AnalyserChannelConfig& channel = config.Analyser[0].Channel[0];
    return channel.NeedPhaseInfo == CFG_OUTPUT_COMPLEX && channel.WindowFunc == CFG_WINDOW_HANN &&
           config.Display[0].AutoScrollSpeed != 0;
}

void SPECREPLAY_AdjustSettings(T_UConfig* config)
{
    T_AnalyserChannelConfig& channel = config->Analyser[0].Channel[0];
    channel.NeedPhaseInfo = CFG_OUTPUT_COMPLEX;
    channel.WindowFunc = CFG_WINDOW_HANN;
    // The value is written without looking at the old one: a scroll speed of 3 would pass the
    // check, yet it becomes 1 when another setting made the adjustment necessary.
    config->Display[0].AutoScrollSpeed = 1;
}

int ShowSpectrumReplayWindow()
{
    if (!SPECREPLAY_SettingsSuitReplay(UConfig)) {
        const int answer = YESNO_Ask("Spectrum Replay function",
                                     "The current settings are not compatible\n"
                                     "with the 'SPECTRUM REPLAY' function.\n"
                                     "\n"
                                     "Adjust the settings to make it work ?");
        if (answer != YESNO_YES) return 0;
        SPECREPLAY_AdjustSettings(&UConfig);
    }
    // Settings adjusted above stay adjusted even when no window is installed and the result is 0.
    if (g_entries.Show == nullptr) return 0;
    return g_entries.Show() ? 1 : 0;
}

void CloseSpectrumReplayWindow()
{
    if (g_entries.Close != nullptr) g_entries.Close();
}

void SPECREPLAY_WholeBufferWhenNoRange(CSpectrumBuffer* buffer, CSpectrumPlayer* player)
{
    if (buffer == nullptr || player == nullptr || player->GetEndTime() > player->GetStartTime()) return;
    const int32_t count = buffer->GetCount();
    if (count < 1) return;
    // Indices run backwards from the newest spectrum: with 100 spectra and the newest at 499, the
    // oldest is 499 - 99 = 400.
    const uint64_t newest = buffer->GetLatestSpectrumIndex();
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 0);
    if (spectrum == nullptr) return;
    double first = 0.0;
    double last = 0.0;
    // Both reads use the same record, so the comma expression saves the first time before the
    // second read replaces it. If the first read fails, the second is skipped and the player's
    // range stays unchanged.
    const bool read = buffer->GetSpectrumByIndex(newest - static_cast<uint64_t>(count - 1), &spectrum) &&
                      (first = spectrum->dblUnixTime, buffer->GetSpectrumByIndex(newest, &spectrum));
    if (read) last = spectrum->dblUnixTime;
    DeleteSpectrum(&spectrum);
    if (read) player->SetTimeRange(first, last);
}

void SPECREPLAY_ConfigurePlayer(const T_UConfig& config, int32_t outputRate, CSpectrumPlayer* player)
{
    player->SetOutputSampleRate(outputRate);
    player->SetGain_dB(config.Gain_dB);
    player->SetEndMode(config.LoopMode);
    player->SetSpeed(config.PlayerSpeed > 0.0 ? config.PlayerSpeed : 1.0);
    player->SetFreqLimit((config.PlayerOptions & CFG_PLAYER_LIMIT_INPUT_BAND) != 0);
    player->SetInputFrequencyRange(config.FinMin, config.FinMax);
    player->SetOutputBaseFrequency(config.FoutMin);
    player->SetFreqShift((config.PlayerOptions & CFG_PLAYER_SHIFT_TO_FOUT) != 0);
}

std::string SPECREPLAY_StateText(int32_t state, double bufferedSeconds)
{
    if (state == 0) return "Stopped";
    if (state == 1) {
        char text[64];
        std::snprintf(text, sizeof text, "Playing;  buffered: %4.1lf sec", bufferedSeconds);
        return text;
    }
    return "(?state?!)";
}

int SPECREPLAY_TimeSliderPosition(double start, double end, double current, int maximum)
{
    double fraction = 0.0;
    if (end > start) fraction = (current - start) / (end - start);
    // The negated test also catches NaN, which would pass a plain "less than zero" test and reach
    // the conversion to int.
    if (!(fraction > 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    // For start 10, end 20, current 12.5 and maximum 1000 the fraction is 0.25 and the position
    // 250.
    return static_cast<int>(maximum * fraction);
}

std::string SPECREPLAY_SpeedText(double speed)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", speed);
    // Zeros are removed from the end until one digit is left after the point: "1.50000" becomes
    // "1.5" and "2.00000" stops at "2.0".
    std::string s = text;
    while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}
