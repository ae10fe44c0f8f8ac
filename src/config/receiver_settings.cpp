// Defaults and file sections of the receiver and calibrator settings: [SDR], the user parts
// of [SDR_IQ] and [PERSEUS], [SR_CALIBRATOR] and [FO_CALIBRATOR].
#include "config/receiver_settings.h"

#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;

constexpr T_UConfig& u = UConfig;

constexpr auto kSdrRows = Rows(
    Double("NcoFreqHz", u.NcoFreqHz).Default(10700000.0),
    Int("Options", u.SdrOptions).Default(0),
    Double("TestToneFreq", u.TestToneFreq).Default(0.0),
    Window(u.ReceiverPanelPosition));

constexpr auto kSdrIqRows = Rows(
    Int("FilterNr", u.SdrIqFilterNr).Default(3),
    Int("RFgain_dB", u.SdrIqRFgain_dB).Default(0),
    Int("IFgain_dB", u.SdrIqIFgain_dB).Default(24),
    // Read as written, to the last digit.
    DoublePrecise("RefFrequency", u.SdrIqRefFrequency).Default(198000.0),
    SlashedFileName("FftCompensationFile", u.SdrIqFftCompensationFile)
        .ReadDefault("").Default(""));

constexpr auto kPerseusRows = Rows(
    Int("BitstreamNr", u.PerseusBitstreamNr).Default(0),
    Int("RFgain_dB", u.PerseusRFgain_dB).Default(-10),
    Int("PreselectorNr", u.PerseusPreselectorNr).Default(CFG_PERSEUS_PRESELECTOR_AUTO),
    DoublePrecise("RefFrequency", u.PerseusRefFrequency).Default(198000.0),
    SlashedFileName("FftCompensationFile", u.PerseusFftCompensationFile)
        .ReadDefault("").Default(""));

constexpr auto kSrCalibratorRows = Rows(
    Int("Enabled", u.SrCalEnabled).Default(0).Script("SrCalibEnable"),
    Int("Options", u.SrCalOptions).Default(0).Script("SrCalibOptions"),
    // The switches that change what the calibrator does to the signal fall back to "off"
    // (and the standard algorithm) when a file does not name them.
    Int("MeasureOnly", u.MeasureOnly).ReadDefault(0).Default(0),
    Int("TestPulseOutput", u.TestPulseOutput).ReadDefault(0).Default(0),
    Int("SubtractPulseFromInput", u.SubtractPulseFromInput).ReadDefault(0).Default(0),
    Int("Algorithm", u.Algorithm)
        .ReadDefault(CFG_SRCAL_ALGO_GOERTZEL).Default(CFG_SRCAL_ALGO_GOERTZEL),
    Int("PhasesLockedToGPS", u.PhasesLockedToGPS).Default(0).Script("PhaseLockToGPS"),
    Int("NMEA_late", u.NMEA_late).Default(0),
    Int("AlternativeAlgorithm", u.AlternativeAlgorithm).Default(0),
    Int("ResampleInputMode", u.ResampleInputMode)
        .ReadDefault(CFG_SRCAL_RESAMPLE_NONE).Default(CFG_SRCAL_RESAMPLE_NONE),
    Int("ConnectTo", u.SrCalConnectTo).Default(1).Script("SrCalibConnect"),  // L1, the left input
    Int("MinRefAmpl", u.SrCalMinRefAmpl).Default(-80).Script("SrCalibMinAmpl"),
    // Reference frequencies such as 250000/21 Hz must survive to the last digit.
    DoublePrecise("RefFrequency", u.SrCalRefFrequency).Default(15625.0).Script("SrCalibRefFreq"),
    DoublePrecise("RefPeriodicity", u.RefPeriodicity).Default(0.0),
    Double("RefPulseWidth", u.RefPulseWidth).ReadDefault(0.0).Default(0.0),
    Double("UpdateCycle", u.UpdateCycle).Default(10.0),
    Double("CalibBandwidth", u.SrCalBandwidth).Default(1.0).Script("SrCalibBdwidth"),
    Double("MaxOffset_ppm", u.MaxOffset_ppm).Default(5.0).Script("SrCalibMaxOffs"),
    Int("Averages", u.SrCalAverages).Default(200).Script("SrCalibAverags"),
    Int("ScopeOpt", u.ScopeOpt).Default(0).Script("ScCalibScopeOp"));

constexpr auto kFoCalibratorRows = Rows(
    Int("Enabled", u.FoCalEnabled).Default(0).Script("FoCalibEnable"),
    Int("ConnectTo", u.FoCalConnectTo).Default(1).Script("FoCalibConnect"),
    Int("MinRefAmpl", u.FoCalMinRefAmpl).Default(-60).Script("FoCalibMinAmpl"),
    Double("RefFrequency", u.FoCalRefFrequency).Default(2000.0).Script("FoCalibRefFreq"),
    Double("CalibBandwidth", u.FoCalBandwidth).Default(10.0).Script("FoCalibBdwidth"),
    Double("MaxFreqOffset", u.MaxFreqOffset).Default(10.0).Script("FoCalibMaxOffs"),
    Int("Averages", u.FoCalAverages).Default(200).Script("FoCalibAverags"));

constexpr T_CFG_Section kSections[] = {
    {"SDR", -1, kSdrRows},
    {"SDR_IQ", -1, kSdrIqRows},
    {"PERSEUS", -1, kPerseusRows},
    {"SR_CALIBRATOR", -1, kSrCalibratorRows},
    {"FO_CALIBRATOR", -1, kFoCalibratorRows},
};

}  // namespace

void CFG_SetReceiverDefaults()
{
    CFG_SetSectionDefaults(kSections);
    CFG_ResetWindowPosition(&u.ReceiverPanelPosition);
    u.ReceiverPanelPosition.Visible = 0;
    u.PerseusPanelLeft = 0;  // nothing sets them: the window opens at the work area's corner
    u.PerseusPanelTop = 0;
}

T_CFG_SectionList CFG_ReceiverSections()
{
    return kSections;
}
