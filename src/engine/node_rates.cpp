// The rate rules of the circuit nodes, the calibration table and the radio frequency.
#include "engine/node_rates.h"

#include <cmath>

#include "config/analyser_settings.h"
#include "config/digimode_settings.h"
#include "config/export_gps_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "engine/circuit_nodes.h"
#include "engine/sound_settings.h"
#include "media/analysis_input_record.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"
#include "util/error_history.h"

std::atomic<double> SOUND_InputSampleRate{0.0};
std::atomic<double> SOUND_DecimatedSampleRate{0.0};
std::atomic<double> SOUND_ProcessingSampleRate{0.0};
std::atomic<double> SOUND_ReportedNcoFrequency{0.0};
double SOUND_VfoFrequency = 0.0;

namespace {

std::atomic<double> s_lastSourceRate{0.0};
std::atomic<int> s_farOffWarnings{0};
// The re-initialisation request of the calibrators (raised when a receiver's rate changed).
std::atomic<int32_t> s_calibratorRequest{0};

bool FilterDecimates(const T_SoundSettings& s, int filter)
{
    const int bit = 1 << filter;
    return (s.StartDigitalFilter & bit) != 0 && (s.DigitalFilterBypass & bit) == 0 &&
           s.DecimateOutputSRateBy[filter] > 1;
}

bool OutputAtNominalRate(const T_SoundSettings& s)
{
    return s.UseDifferentOutputSR != 0 || s.ResampleToNominalOutputSR != 0;
}

bool AnalysesFile(int32_t mode)
{
    return mode == ANALYSIS_MODE_DIRECT || mode == ANALYSIS_MODE_CHAIN || mode > ANALYSIS_MODE_PLAY;
}

}  // namespace

bool SOUND_IsFileAnalysisRunning()
{
    return AnalysesFile(SOUND_Settings().AnalysisMode);
}

void SOUND_CaptureAnalysisInput(T_SoundSettings* settings)
{
    settings->AnalysisMode = AudioFileParams.Mode;
    settings->AnalysisFileSampleRate = AudioFileParams.FileSampleRate;
    settings->AnalysisArbitraryTimeStamp = AnalysisArbitraryTimeStamp;
    settings->AnalysisStartTime = AudioFileParams.StartTime;
}

double SOUND_GetNodeSampleRateEx(bool calibrated, int node)
{
    const T_SoundSettings& s = SOUND_Settings();
    double r = 0.0;
    if (AnalysesFile(s.AnalysisMode) && s.AnalysisFileSampleRate > 0.0) {
        r = s.AnalysisFileSampleRate;
    } else {
        const double nominal = s.InputSampleRate;
        r = nominal;
        if (calibrated) {
            r = s.CalibratedInputRate;
            if (!(r > 0.0)) r = nominal;
        }
        if (node == NODE_L0 || node == NODE_R0) return r;
        if (s.ResampleInputMode == 1 || s.ResampleInputMode == 2) r = nominal;
        if (s.SampleRateDivisor > 1) r /= s.SampleRateDivisor;
    }
    if (node != NODE_NONE && s.ResampleInputMode > 0 && s.UseDifferentOutputSR != 0 &&
        s.NominalOutputSampleRate > 0) {
        r = s.NominalOutputSampleRate;
    }
    switch (node) {
        case NODE_L4: case NODE_R4: case NODE_L5: case NODE_R5: case NODE_L6: case NODE_R6:
            if (FilterDecimates(s, 0)) r /= s.DecimateOutputSRateBy[0];
            if ((node == NODE_L6 || node == NODE_R6) && OutputAtNominalRate(s)) {
                r = s.OutputSampleRate;
            }
            return r;
        case NODE_FFT_INPUT: {
            const T_SoundAnalyserSettings& a = s.Analyser[0];
            if (a.ConnectSpectrumTo < NODE_FFT_INPUT) {
                r = SOUND_GetNodeSampleRateEx(calibrated, a.ConnectSpectrumTo);
                if (a.Channel[0].RateDivisor > 1) r /= a.Channel[0].RateDivisor;
            }
            return r;
        }
        default:
            return r;
    }
}

double SOUND_GetNodeSampleRate(int node)
{
    return SOUND_GetNodeSampleRateEx(false, node);
}

double SOUND_GetCalibratedNodeSampleRate(int node)
{
    return SOUND_GetNodeSampleRateEx(true, node);
}

// Reads the settings as they are: the main thread works the rate out when it hands the
// settings over (T_SoundSettings::CalibratedInputRate), the sound thread reads that.
double SOUND_GetCalibratedSampleRate(int nominalRate)
{
    if (AnalysesFile(AudioFileParams.Mode)) return AudioFileParams.FileSampleRate;
    const int type = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    const T_InputSource* source = INPUTSRC_ForDeviceType(type);
    if (source != nullptr && source->SampleRate != nullptr) {
        const double r = source->SampleRate(source->Context);
        // A receiver whose rate changed asks the calibrator to start afresh.
        if (r != s_lastSourceRate.load()) {
            s_lastSourceRate.store(r);
            s_calibratorRequest.store(1);
        }
        return r;
    }
    const int slot = CFG_SampleRateToIndex(nominalRate);
    if (slot < 0 || slot >= CFG_NUM_SAMPLE_RATE_SLOTS) return nominalRate;
    const double calibrated = MConfig.CalibInputRate[slot];
    if (slot < CFG_FIRST_USER_RATE_SLOT) return calibrated;
    const int slotNominal = MConfig.SampleRateSlots[slot];
    if (std::abs(nominalRate - slotNominal) <= 200 && 0.9 * calibrated < nominalRate &&
        nominalRate < 1.1 * calibrated) {
        return calibrated;
    }
    return nominalRate;
}

bool SOUND_SetCalibratedSampleRate(int nominalRate, double calibratedRate)
{
    if (!(calibratedRate >= 0.8 * nominalRate && calibratedRate <= 1.2 * nominalRate)) return false;
    const int slot = CFG_SampleRateToIndex(nominalRate);
    if (slot < 0 || slot >= CFG_NUM_SAMPLE_RATE_SLOTS) return false;
    MConfig.CalibInputRate[slot] = calibratedRate;
    return true;
}

double SOUND_UpdateSampleRates(int node)
{
    double input = 0.0;
    if (SOUND_IsFileAnalysisRunning()) {
        input = AudioFileParams.FileSampleRate;
    } else {
        input = SOUND_GetCalibratedNodeSampleRate(NODE_L0);
        if (input < 100.0 || input > 2000000.0) input = SOUND_GetNodeSampleRate(NODE_L0);
    }
    SOUND_InputSampleRate.store(input);
    const T_SoundSettings& s = SOUND_Settings();
    double decimated = input;
    if (s.SampleRateDivisor > 1) decimated /= s.SampleRateDivisor;
    SOUND_DecimatedSampleRate.store(decimated);
    if (std::abs(SOUND_ProcessingSampleRate.load() - decimated) > 250.0) {
        SOUND_ProcessingSampleRate.store(decimated);
    }
    double r = decimated;
    const bool left = node == NODE_L4 || node == NODE_L5 || node == NODE_L6;
    const bool right = node == NODE_R4 || node == NODE_R5 || node == NODE_R6;
    if (left && FilterDecimates(s, 0)) r /= s.DecimateOutputSRateBy[0];
    if (right && FilterDecimates(s, 1)) r /= s.DecimateOutputSRateBy[1];
    if ((node == NODE_L6 || node == NODE_R6) && OutputAtNominalRate(s)) r = s.OutputSampleRate;
    return r;
}

// Main thread (the recorder), like SOUND_GetComponentSourceNode: both read the settings as
// they are.
double SOUND_GetRadioFrequency()
{
    const double configured = UConfig.NcoFreqHz;
    const double reported = SOUND_ReportedNcoFrequency.load();
    if (std::abs(reported - configured) <= 10.0) return reported;
    if (s_farOffWarnings.fetch_add(1) < 10) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1,
                                "NCO frequency reported by SDR suspiciously far off: %lf, expected %lf Hz",
                                reported, configured);
    }
    return configured;
}

int SOUND_GetComponentSourceNode(int c)
{
    if (c == 21 || c == 29 || c == 56 || (c >= 100 && c <= 127)) return NODE_R1;
    if (c == 22 || c == 30 || c == 57 || (c >= 140 && c <= 163) || (c >= 165 && c <= 167)) return NODE_L5;
    if (c == 23 || c == 31 || c == 58 || (c >= 180 && c <= 203) || (c >= 205 && c <= 207)) return NODE_R5;
    if (c == 25) return UConfig.InputMonitorSource;
    if (c == 27) return UConfig.OutputMonitorSource;
    if (c >= 35 && c <= 42)
        return (UConfig.ConnectGeneratorToInput & CFG_GENERATOR_LEFT) != 0 ? NODE_L1 : NODE_L5;
    if (c >= 45 && c <= 47) return DigiModeSettings[0].DemodSource1;
    if (c == 48) return DigiModeSettings[0].ModulatorDest1;
    if (c == 50) return UConfig.Analyser[0].ConnectSpectrumTo;
    if (c == 51) return UConfig.Analyser[1].ConnectSpectrumTo;
    if (c == 52) return UConfig.TDScope.Channel[0].ConnectTo;
    if (c == 53) return UConfig.TDScope.Channel[1].ConnectTo;
    if (c >= 222 && c <= 226) return UConfig.Trigger.TrigSource;
    return NODE_L1;
}

int SOUND_NodeToDiagramIndex(int node)
{
    switch (node) {
        case NODE_L1: return 0;
        case NODE_R1: return 1;
        case NODE_L2: return 2;
        case NODE_R2: return 3;
        case NODE_L3: return 4;
        case NODE_R3: return 5;
        case NODE_L4: return 6;
        case NODE_R4: return 7;
        case NODE_L5: return 8;
        case NODE_R5: return 9;
        case NODE_X1: return 12;
        case NODE_Y1: return 13;
        case NODE_X6: return 14;
        case NODE_Y6: return 15;
        case NODE_L0: return 16;
        case NODE_R0: return 17;
        case NODE_X0: return 18;
        case NODE_Y0: return 19;
        case NODE_FFT_INPUT: return 21;
        default: return -1;
    }
}

void SOUND_SetChunkInfoPosition(T_ChunkInfo* chunkInfo)
{
    if (chunkInfo == nullptr) return;
    int32_t counter = chunkInfo->GpsSequence;
    if (GPS_GetFix(nullptr, &chunkInfo->GpsLatitude, &chunkInfo->GpsLongitude, &chunkInfo->GpsHeightASL,
                   &chunkInfo->GpsSpeedKmh, &counter, &chunkInfo->GpsTime, nullptr) != 0) {
        chunkInfo->GpsSequence = counter;
        return;
    }
    const T_SoundSettings& s = SOUND_Settings();
    chunkInfo->GpsLatitude = s.InitialLat_asec / 360000.0;
    chunkInfo->GpsLongitude = s.InitialLon_asec / 360000.0;
}
