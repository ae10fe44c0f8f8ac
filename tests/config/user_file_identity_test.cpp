// A SETTINGS.INI written after the defaults and read back is written again byte for byte: every
// section reads what it writes, in the form it writes it, and no read default or correction on
// loading changes a default value.
#include <gtest/gtest.h>

#include <string>

#include "config/action_settings.h"
#include "config/analyser_settings.h"
#include "config/audio_io_settings.h"
#include "config/blackbox_settings.h"
#include "config/circuit_settings.h"
#include "config/config_store.h"
#include "config/digimode_settings.h"
#include "config/display_settings.h"
#include "config/export_gps_settings.h"
#include "config/fft_filter_settings.h"
#include "config/freq_marker_settings.h"
#include "config/general_settings.h"
#include "config/macro_settings.h"
#include "config/ptt_vox_settings.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "config/sound_thread_settings.h"
#include "config/spectrum_buffer_settings.h"
#include "config/tdscope_settings.h"
#include "config/user_config.h"
#include "config/watch_settings.h"
#include "digimodes/pending_digimodes.h"
#include "support/test_support.h"

namespace {

// The flags of the user file at start-up and exit: user sections and window layout.
constexpr uint8_t kUserFileFlags = 22;

// Every section's defaults that exist as functions of their own.
void SetAllDefaults()
{
    CFG_ClearUserConfig();
    CFG_SetGeneralDefaults();
    CFG_SetAudioIoDefaults();
    CFG_SetReceiverDefaults();
    CFG_SetRecorderDefaults();
    CFG_SetSoundThreadDefaults();
    CFG_SetDigimodeDefaults();
    // In the digimode channels, a bit encoding of 0 and a tuning step below 0.001 mean "not
    // set" and are corrected by loading; the digimode engine's start-up, which is not built
    // yet, gives them their values. Use the values loading would give.
    for (t_DigM_Settings& channel : DigiModeSettings) {
        channel.BitEncoding = DIGIMODE_GuessBitEncoding(channel.CodesetNr, channel.Modulation);
        channel.fc_stepwidth = 1.0;
    }
    CFG_SetPttVoxDefaults();
    CFG_SetSpectrumBufferDefaults();
    CFG_SetCircuitDefaults();
    CFG_SetDisplayCursorDefaults();
    for (int a = 0; a < CFG_NUM_ANALYSERS; ++a) CFG_SetAnalyserDefaults(&UConfig.Analyser[a], a);
    for (int d = 0; d < CFG_NUM_DISPLAYS; ++d) {
        CFG_SetDisplayDefaults(&UConfig.Display[d], d, "palettes/default.pal");
    }
    CFG_SetTDScopeDefaults(&UConfig.TDScope);
    CFG_SetFreqMarkerDefaults(&UConfig.FreqMarkers);
    CFG_SetSpectrumRefDefaults(&UConfig.SpectrumRef);
    CFG_SetPeriodicActionDefaults(&UConfig.PeriodicActions);
    CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
    CFG_SetScreenCaptureDefaults(&UConfig.ScreenCapture);
    CFG_SetFftFilterDefaults();
    for (T_BlackboxConfig& box : UConfig.Blackbox) CFG_SetBlackboxDefaults(&box);
    CFG_SetExportGpsDefaults();
    InitDefaultMacroButtons();
    CFG_SetUserMenuItemDefaults();
    CFG_SetWatchDefaults();
    // The window layout has no defaults function of its own: the monitor scopes' colours as
    // the defaults give them (a curve in the background colour is corrected on loading).
    for (int m = 0; m < 2; ++m) {
        UConfig.MonitorScopes.BackgndColor[m] = CFG_MONITOR_BACKGROUND_COLOR;
        UConfig.MonitorScopes.GridColor[m] = CFG_MONITOR_GRID_COLOR;
        UConfig.MonitorScopes.CurveColor[m] = CFG_MONITOR_CURVE_COLOR;
        UConfig.MonitorScopes.ClippedCurveColor[m] = CFG_MONITOR_CLIPPED_CURVE_COLOR;
    }
}

TEST(UserFileIdentity, DefaultsSavedLoadedAndSavedAgainGiveTheSameFile)
{
    test_support::TempDir dir;
    const std::string first = dir.file("SETTINGS.INI");
    const std::string second = dir.file("SETTINGS2.INI");
    SetAllDefaults();
    ASSERT_EQ(1, CFG_SaveConfig(first.c_str(), kUserFileFlags));
    CFG_LoadConfig(first.c_str(), kUserFileFlags);
    ASSERT_EQ(1, CFG_SaveConfig(second.c_str(), kUserFileFlags));

    const std::string a = test_support::ReadFile(first);
    const std::string b = test_support::ReadFile(second);
    ASSERT_FALSE(a.empty());
    if (a != b) {
        // Name the first line that differs rather than dumping two large files.
        const auto linesA = test_support::SplitLines(a);
        const auto linesB = test_support::SplitLines(b);
        size_t i = 0;
        while (i < linesA.size() && i < linesB.size() && linesA[i] == linesB[i]) ++i;
        ADD_FAILURE() << "the files differ from line " << i + 1 << ": \""
                      << (i < linesA.size() ? linesA[i] : "<end>") << "\" became \""
                      << (i < linesB.size() ? linesB[i] : "<end>") << "\"";
    }
    CFG_ClearUserConfig();
}

}  // namespace
