// The defaults of both configuration records: the machine record's come from its own
// section code, the user record's from each section's defaults in turn.
#include "config/defaults.h"

#include "config/action_settings.h"
#include "config/analyser_settings.h"
#include "config/audio_io_settings.h"
#include "config/blackbox_settings.h"
#include "config/circuit_settings.h"
#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/digimode_settings.h"
#include "config/display_settings.h"
#include "config/export_gps_settings.h"
#include "config/fft_filter_settings.h"
#include "config/freq_marker_settings.h"
#include "config/general_settings.h"
#include "config/machine_config.h"
#include "config/macro_settings.h"
#include "config/ptt_vox_settings.h"
#include "config/quick_settings.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "config/sound_thread_settings.h"
#include "config/spectrum_buffer_settings.h"
#include "config/tdscope_settings.h"
#include "config/user_config.h"
#include "config/watch_settings.h"

namespace {

constexpr const char* kDefaultPalette = "sunrise";

}  // namespace

void CFG_SetUserDefaults()
{
    T_UConfig& u = UConfig;
    CFG_SetGeneralDefaults();
    CFG_SetAudioIoDefaults();
    CFG_SetReceiverDefaults();
    CFG_SetRecorderDefaults();
    CFG_SetSoundThreadDefaults();
    CFG_SetDigimodeDefaults();
    CFG_SetPttVoxDefaults();
    CFG_SetSpectrumBufferDefaults();
    CFG_SetCircuitDefaults();
    for (int a = 0; a < CFG_NUM_ANALYSERS; ++a) CFG_SetAnalyserDefaults(&u.Analyser[a], a);
    const std::string palette = CFG_GetPaletteFilePath(kDefaultPalette);
    for (int d = 0; d < CFG_NUM_DISPLAYS; ++d) {
        CFG_SetDisplayDefaults(&u.Display[d], d, palette.c_str());
    }
    CFG_SetDisplayCursorDefaults();  // follows display 0's scroll interval
    CFG_SetTDScopeDefaults(&u.TDScope);
    CFG_SetFreqMarkerDefaults(&u.FreqMarkers);
    CFG_SetSpectrumRefDefaults(&u.SpectrumRef);
    CFG_SetPeriodicActionDefaults(&u.PeriodicActions);
    CFG_SetConditionalActionDefaults(&u.ConditionalActions);
    CFG_SetScreenCaptureDefaults(&u.ScreenCapture);
    CFG_SetFftFilterDefaults();
    for (T_BlackboxConfig& box : u.Blackbox) CFG_SetBlackboxDefaults(&box);
    CFG_SetExportGpsDefaults();
    CFG_SetUserMenuItemDefaults();
    CFG_SetWatchDefaults();
    CFG_SetWindowLayoutDefaults();
}

void CFG_LoadDefaults()
{
    CFG_LoadMachineDefaults();
    CFG_ApplyQuickSettings(0, 0.0, 0.0);
    ConfigChangeFlags = 0;
}
