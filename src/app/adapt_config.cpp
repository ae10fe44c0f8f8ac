// Applying a changed configuration to the running program.
#include "app/adapt_config.h"

#include <cstdio>
#include <cstring>

#include "analysis/analyser.h"
#include "analysis/input/analysis_input.h"
#include "analysis/channel_spectrum.h"
#include "app/colour_controls.h"
#include "app/engine_link.h"
#include "app/frequency_fields.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "app/readout_cursors.h"
#include "app/waterfall_update.h"
#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/input_devices.h"
#include "config/recorder_settings.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "display/display_averaging.h"
#include "display/display_layout.h"
#include "display/palettes.h"
#include "display/waterfall_state.h"
#include "engine/fft_filter_setup.h"
#include "engine/circuit_switching.h"
#include "engine/frequency_mixers.h"
#include "engine/node_rates.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"
#include "util/crc16.h"
#include "util/error_history.h"
#include "util/palette_files.h"
#include "util/text_utils.h"

std::string PaletteFileNames[CFG_NUM_DISPLAY_SECTIONS];

namespace {

constexpr int kMenuTextSlot = 2;

// Which parts of the audio chain's set-up no longer match the configuration.
int AudioChainChanges(const T_MainWindow& form, int32_t kind)
{
    int changes = 0;
    const int32_t rate = static_cast<int32_t>(CFG_GetInputSampleRate() + 0.5);
    const int32_t difference = rate - form.RateSnapshot;
    if (difference < -1 || difference > 1) changes |= 1;
    if (kind != form.InputDeviceTypeSnapshot) changes |= 2;
    if (MConfig.AudioChunkSize_ms != form.ChunkSizeSnapshot) changes |= 4;
    if (UConfig.SampleRateDivisor != form.DivisorSnapshot) changes |= 8;
    if (EngineLink.InputChannelsSetUp) {
        const int setUp = EngineLink.InputChannelsSetUp();
        const bool two = UConfig.ADC_Channels >= 2 || UConfig.ChainBothChannels != 0;
        if (two && setUp != 2) changes |= 16;
        if (!two && setUp != 1) changes |= 32;
    }
    return changes;
}

void RebuildAudioChain(T_MainWindow& form, int32_t kind)
{
    form.InputDeviceTypeSnapshot = kind;
    form.RateSnapshot = static_cast<int32_t>(CFG_GetInputSampleRate() + 0.5);
    form.DivisorSnapshot = UConfig.SampleRateDivisor;
    form.ChunkSizeSnapshot = MConfig.AudioChunkSize_ms;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, form.TimeNowUtc, "Changing sample rate or decimation factor.");
    ANALYSER_Get(0).RestartAveraging = 1;
    SOUND_ApplyCircuitSettings();
    SOUND_RequestUpdateAudioSettings();
    for (int i = 0; i < CFG_NUM_FREQ_MIXERS; ++i) {
        SOUND_SetMixerFrequency(&SOUND_FreqMixers[i], static_cast<float>(UConfig.Mixer[i].MixerFrequency));
    }
    if (EngineLink.InitBigBuffers) EngineLink.InitBigBuffers(3);
    RefreshUserDbOffset(form, true);
}

// The base palettes follow the sections' palette file names; a name is tried once.
void ReloadChangedPalettes()
{
    for (int section = 0; section < CFG_NUM_DISPLAY_SECTIONS; ++section) {
        const char* name = UConfig.Display[0].Section[section].WaterColorPalette;
        if (name[0] != '\0' && PaletteFileNames[section] != name) {
            const std::string file = CFG_ResolvePaletteFile(name);
            if (!GRAF_LoadPaletteFile(file.c_str(), &SpecDispUserPalettes[section])) {
                DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Color palette '%s' not found.", name);
            }
            PaletteModified = 0;
        }
        PaletteFileNames[section] = std::string(name, strnlen(name, 255));
    }
}

}  // namespace

void AdaptConfig(T_MainWindow& form)
{
    const int32_t kind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    UTL_ShortenText(SpecDispStatusText[kMenuTextSlot], UConfig.MenuText, 80, 70);

    // An input that is on stays as the device set-up made it; a file or stream analysed from the
    // command line keeps its input. Only a sound input switched off in the settings is switched.
    if (UConfig.StartSoundInput == 0 && !SOUND_IsFileAnalysisRunning()) {
        SOUND_SetInputOutputEnabled(false, UConfig.StartSoundOutput != 0);
    }

    const uint32_t machineCrc = static_cast<uint32_t>(UTL_CRC16(&MConfig, sizeof MConfig));
    if (machineCrc != MConfigSavedCrc) {
        MConfigSavedCrc = machineCrc;
        MConfigModified = 1;
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, form.TimeNowUtc, "AdaptConfig: Closing and re-opening ports.");
        SERIAL_ClosePorts();
        SERIAL_OpenPorts();
        StopAudioViaTcpServer();
    }

    if (AudioChainChanges(form, kind) != 0) RebuildAudioChain(form, kind);

    if (AudioFileParams.Mode == ANALYSIS_MODE_DIRECT) {
        // Half-overlapping lines and one screen for the whole file have their own interval, taken
        // from the FFT size or the file's length when the file was opened.
        if (AudioFileParams.ScrollMode == CFG_FILE_ANALYSIS_SCROLL_AS_REALTIME) {
            FileAnalysisLineInterval = UConfig.Display[0].WaterScrollInterval;
        }
        // Not forced: rebuilding rings that still fit would drop the file's samples read so far.
        ConfigureAnalyserRings(false);
    }
    UpdateFreqScaleControls(form, form.SelectedDisplaySection, 1);

    const int32_t checksum = static_cast<int32_t>(UTL_CRC16(&UConfig.Display[0], sizeof UConfig.Display[0]) +
                                                  UTL_CRC16(&UConfig.Analyser[0], sizeof UConfig.Analyser[0]));
    if (checksum != form.AdaptConfigChecksum) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, form.TimeNowUtc,
                                "AdaptConfig: Checksum of main analyser was modified..");
        form.AdaptConfigChecksum = checksum;
        const T_AnalyserChannelConfig& set0 = UConfig.Analyser[0].Channel[0];
        PrepareChannelFft(ANALYSER_Get(0), 0, set0.NrOfSamples, set0.WindowFunc);
        DisplayUpdateRequests[18] |= 1;
        form.ShownSection = -1;
        ReloadChangedPalettes();
        SPECDISP_ResetPeakHold();
    }

    ApplyPaletteChange(form, 0);
    DisplayUpdateRequests[15] = 1;
    DisplayUpdateRequests[9] = 1;
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) SPECDISP_RequestWaterfallRestart(0);
    FFTFILT_ApplyConfig();
    ApplyCursorTextColours(form);
    // The receiver's panel open at the last exit (or asked for by a preset) comes back.
    if (UConfig.ReceiverPanelPosition.Visible == 1) ShowInputDeviceControlPanel(-1);
    if ((UConfig.RecorderFlags & 1) != 0) SOUND_PrepareWaveFileOutput(0);
    // The request bit stays for the main timer, which clears it after its own call: a menu or
    // preset that set all the bits and applied at once still shows them raised until then.
}
