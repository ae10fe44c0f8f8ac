// Defaults and file sections of the receiver and calibrator settings: [SDR], the user parts
// of [SDR_IQ] and [PERSEUS], [SR_CALIBRATOR] and [FO_CALIBRATOR].
#include "config/receiver_settings.h"

#include "config/config_store.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_paths::ReadFileName;
using cfg_paths::WriteFileName;

constexpr int32_t kTextRoom = 255 + 1;

// ---- [SDR] ----

void LoadSdr(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "SDR";
    ReadDouble(ini, s, "NcoFreqHz", &u.NcoFreqHz);
    ReadInt(ini, s, "Options", &u.SdrOptions);
    ReadDouble(ini, s, "TestToneFreq", &u.TestToneFreq);
    CFG_ReadWindowPosition(ini, s, &u.ReceiverPanelPosition);
}

void SaveSdr(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "SDR";
    CFG_WriteDouble(ini, s, "NcoFreqHz", u.NcoFreqHz);
    CFG_WriteInteger(ini, s, "Options", u.SdrOptions);
    CFG_WriteDouble(ini, s, "TestToneFreq", u.TestToneFreq);
    CFG_WriteWindowPosition(ini, s, &u.ReceiverPanelPosition);
}

// ---- [SDR_IQ] and [PERSEUS], user parts ----

void LoadSdrIq(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "SDR_IQ";
    ReadInt(ini, s, "FilterNr", &u.SdrIqFilterNr);
    ReadInt(ini, s, "RFgain_dB", &u.SdrIqRFgain_dB);
    ReadInt(ini, s, "IFgain_dB", &u.SdrIqIFgain_dB);
    ReadDouble(ini, s, "RefFrequency", &u.SdrIqRefFrequency);
    ReadFileName(ini, s, "FftCompensationFile", u.SdrIqFftCompensationFile, kTextRoom, "");
}

void SaveSdrIq(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "SDR_IQ";
    CFG_WriteInteger(ini, s, "FilterNr", u.SdrIqFilterNr);
    CFG_WriteInteger(ini, s, "RFgain_dB", u.SdrIqRFgain_dB);
    CFG_WriteInteger(ini, s, "IFgain_dB", u.SdrIqIFgain_dB);
    CFG_WriteDoublePrecise(ini, s, "RefFrequency", u.SdrIqRefFrequency);
    WriteFileName(ini, s, "FftCompensationFile", u.SdrIqFftCompensationFile);
}

void LoadPerseus(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "PERSEUS";
    ReadInt(ini, s, "BitstreamNr", &u.PerseusBitstreamNr);
    ReadInt(ini, s, "RFgain_dB", &u.PerseusRFgain_dB);
    ReadInt(ini, s, "PreselectorNr", &u.PerseusPreselectorNr);
    ReadDouble(ini, s, "RefFrequency", &u.PerseusRefFrequency);
    ReadFileName(ini, s, "FftCompensationFile", u.PerseusFftCompensationFile, kTextRoom, "");
}

void SavePerseus(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "PERSEUS";
    CFG_WriteInteger(ini, s, "BitstreamNr", u.PerseusBitstreamNr);
    CFG_WriteInteger(ini, s, "RFgain_dB", u.PerseusRFgain_dB);
    CFG_WriteInteger(ini, s, "PreselectorNr", u.PerseusPreselectorNr);
    CFG_WriteDoublePrecise(ini, s, "RefFrequency", u.PerseusRefFrequency);
    WriteFileName(ini, s, "FftCompensationFile", u.PerseusFftCompensationFile);
}

// ---- [SR_CALIBRATOR] ----

void LoadSrCalibrator(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "SR_CALIBRATOR";
    ReadInt(ini, s, "Enabled", &u.SrCalEnabled);
    ReadInt(ini, s, "Options", &u.SrCalOptions);
    // The switches that change what the calibrator does to the signal fall back to "off"
    // (and the standard algorithm) when a file does not name them.
    ReadInt(ini, s, "MeasureOnly", &u.MeasureOnly, 0);
    ReadInt(ini, s, "TestPulseOutput", &u.TestPulseOutput, 0);
    ReadInt(ini, s, "SubtractPulseFromInput", &u.SubtractPulseFromInput, 0);
    ReadInt(ini, s, "ResampleInputMode", &u.ResampleInputMode, CFG_SRCAL_RESAMPLE_NONE);
    ReadInt(ini, s, "Algorithm", &u.Algorithm, CFG_SRCAL_ALGO_GOERTZEL);
    ReadInt(ini, s, "PhasesLockedToGPS", &u.PhasesLockedToGPS);
    ReadInt(ini, s, "NMEA_late", &u.NMEA_late);
    ReadInt(ini, s, "AlternativeAlgorithm", &u.AlternativeAlgorithm);
    ReadInt(ini, s, "ConnectTo", &u.SrCalConnectTo);
    ReadInt(ini, s, "MinRefAmpl", &u.SrCalMinRefAmpl);
    ReadDouble(ini, s, "RefFrequency", &u.SrCalRefFrequency);
    ReadDouble(ini, s, "RefPeriodicity", &u.RefPeriodicity);
    ReadDouble(ini, s, "RefPulseWidth", &u.RefPulseWidth, 0.0);
    ReadDouble(ini, s, "UpdateCycle", &u.UpdateCycle);
    ReadDouble(ini, s, "CalibBandwidth", &u.SrCalBandwidth);
    ReadDouble(ini, s, "MaxOffset_ppm", &u.MaxOffset_ppm);
    ReadInt(ini, s, "Averages", &u.SrCalAverages);
    ReadInt(ini, s, "ScopeOpt", &u.ScopeOpt);
}

void SaveSrCalibrator(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "SR_CALIBRATOR";
    CFG_WriteInteger(ini, s, "Enabled", u.SrCalEnabled);
    CFG_WriteInteger(ini, s, "Options", u.SrCalOptions);
    CFG_WriteInteger(ini, s, "MeasureOnly", u.MeasureOnly);
    CFG_WriteInteger(ini, s, "TestPulseOutput", u.TestPulseOutput);
    CFG_WriteInteger(ini, s, "SubtractPulseFromInput", u.SubtractPulseFromInput);
    CFG_WriteInteger(ini, s, "Algorithm", u.Algorithm);
    CFG_WriteInteger(ini, s, "PhasesLockedToGPS", u.PhasesLockedToGPS);
    CFG_WriteInteger(ini, s, "NMEA_late", u.NMEA_late);
    CFG_WriteInteger(ini, s, "AlternativeAlgorithm", u.AlternativeAlgorithm);
    CFG_WriteInteger(ini, s, "ResampleInputMode", u.ResampleInputMode);
    CFG_WriteInteger(ini, s, "ConnectTo", u.SrCalConnectTo);
    CFG_WriteInteger(ini, s, "MinRefAmpl", u.SrCalMinRefAmpl);
    // Reference frequencies such as 250000/21 Hz must survive to the last digit.
    CFG_WriteDoublePrecise(ini, s, "RefFrequency", u.SrCalRefFrequency);
    CFG_WriteDoublePrecise(ini, s, "RefPeriodicity", u.RefPeriodicity);
    CFG_WriteDouble(ini, s, "RefPulseWidth", u.RefPulseWidth);
    CFG_WriteDouble(ini, s, "UpdateCycle", u.UpdateCycle);
    CFG_WriteDouble(ini, s, "CalibBandwidth", u.SrCalBandwidth);
    CFG_WriteDouble(ini, s, "MaxOffset_ppm", u.MaxOffset_ppm);
    CFG_WriteInteger(ini, s, "Averages", u.SrCalAverages);
    CFG_WriteInteger(ini, s, "ScopeOpt", u.ScopeOpt);
}

// ---- [FO_CALIBRATOR] ----

void LoadFoCalibrator(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "FO_CALIBRATOR";
    ReadInt(ini, s, "Enabled", &u.FoCalEnabled);
    ReadInt(ini, s, "ConnectTo", &u.FoCalConnectTo);
    ReadInt(ini, s, "MinRefAmpl", &u.FoCalMinRefAmpl);
    ReadDouble(ini, s, "RefFrequency", &u.FoCalRefFrequency);
    ReadDouble(ini, s, "CalibBandwidth", &u.FoCalBandwidth);
    ReadDouble(ini, s, "MaxFreqOffset", &u.MaxFreqOffset);
    ReadInt(ini, s, "Averages", &u.FoCalAverages);
}

void SaveFoCalibrator(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "FO_CALIBRATOR";
    CFG_WriteInteger(ini, s, "Enabled", u.FoCalEnabled);
    CFG_WriteInteger(ini, s, "ConnectTo", u.FoCalConnectTo);
    CFG_WriteInteger(ini, s, "MinRefAmpl", u.FoCalMinRefAmpl);
    CFG_WriteDouble(ini, s, "RefFrequency", u.FoCalRefFrequency);
    CFG_WriteDouble(ini, s, "CalibBandwidth", u.FoCalBandwidth);
    CFG_WriteDouble(ini, s, "MaxFreqOffset", u.MaxFreqOffset);
    CFG_WriteInteger(ini, s, "Averages", u.FoCalAverages);
}

}  // namespace

void CFG_SetReceiverDefaults()
{
    T_UConfig& u = UConfig;
    // [SDR]
    u.NcoFreqHz = 10700000.0;
    u.SdrOptions = 0;
    u.TestToneFreq = 0.0;
    CFG_ResetWindowPosition(&u.ReceiverPanelPosition);
    u.ReceiverPanelPosition.Visible = 0;
    // [SDR_IQ]
    u.SdrIqFilterNr = 3;
    u.SdrIqRFgain_dB = 0;
    u.SdrIqIFgain_dB = 24;
    u.SdrIqRefFrequency = 198000.0;
    u.SdrIqFftCompensationFile[0] = '\0';
    // [PERSEUS]
    u.PerseusBitstreamNr = 0;
    u.PerseusRFgain_dB = -10;
    u.PerseusPreselectorNr = CFG_PERSEUS_PRESELECTOR_AUTO;
    u.PerseusPanelLeft = 0;  // nothing sets them: the window opens at the work area's corner
    u.PerseusPanelTop = 0;
    u.PerseusRefFrequency = 198000.0;
    u.PerseusFftCompensationFile[0] = '\0';
    // [SR_CALIBRATOR]
    u.SrCalEnabled = 0;
    u.SrCalOptions = 0;
    u.MeasureOnly = 0;
    u.TestPulseOutput = 0;
    u.SubtractPulseFromInput = 0;
    u.Algorithm = CFG_SRCAL_ALGO_GOERTZEL;
    u.PhasesLockedToGPS = 0;
    u.NMEA_late = 0;
    u.AlternativeAlgorithm = 0;
    u.ResampleInputMode = CFG_SRCAL_RESAMPLE_NONE;
    u.SrCalConnectTo = 1;  // L1, the left input
    u.SrCalMinRefAmpl = -80;
    u.SrCalRefFrequency = 15625.0;
    u.RefPeriodicity = 0.0;
    u.RefPulseWidth = 0.0;
    u.UpdateCycle = 10.0;
    u.SrCalBandwidth = 1.0;
    u.MaxOffset_ppm = 5.0;
    u.SrCalAverages = 200;
    u.ScopeOpt = 0;
    // [FO_CALIBRATOR]
    u.FoCalEnabled = 0;
    u.FoCalConnectTo = 1;
    u.FoCalMinRefAmpl = -60;
    u.FoCalRefFrequency = 2000.0;
    u.FoCalBandwidth = 10.0;
    u.MaxFreqOffset = 10.0;
    u.FoCalAverages = 200;
}

void CFG_LoadReceiverSections(const CIniFile& ini)
{
    LoadSdr(ini);
    LoadSdrIq(ini);
    LoadPerseus(ini);
    LoadSrCalibrator(ini);
    LoadFoCalibrator(ini);
}

void CFG_SaveReceiverSections(CIniFile& ini)
{
    SaveSdr(ini);
    SaveSdrIq(ini);
    SavePerseus(ini);
    SaveSrCalibrator(ini);
    SaveFoCalibrator(ini);
}
