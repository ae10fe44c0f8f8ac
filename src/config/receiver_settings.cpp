// Defaults and file sections of the receiver and calibrator settings: [SDR], the user parts
// of [SDR_IQ] and [PERSEUS], [SR_CALIBRATOR] and [FO_CALIBRATOR].
#include "config/receiver_settings.h"

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_UConfig& u = UConfig;

constexpr auto kSdrRows = Rows(
    Double("NcoFreqHz", u.NcoFreqHz).Limits(kFrequency).Default(10700000.0),
    Int("Options", u.SdrOptions).Limits(kAnyInteger).Default(0),
    Double("TestToneFreq", u.TestToneFreq).Limits(kFrequency).Default(0.0),
    Window(u.ReceiverPanelPosition));

constexpr auto kSdrIqRows = Rows(
    Int("FilterNr", u.SdrIqFilterNr).Limits(kAnyInteger).Default(3),
    Int("RFgain_dB", u.SdrIqRFgain_dB).Limits(Between(-1000, 1000)).Default(0),
    Int("IFgain_dB", u.SdrIqIFgain_dB).Limits(Between(-1000, 1000)).Default(24),
    // Read as written, to the last digit.
    DoublePrecise("RefFrequency", u.SdrIqRefFrequency).Limits(kFrequency).Default(198000.0),
    SlashedFileName("FftCompensationFile", u.SdrIqFftCompensationFile)
        .ReadDefault("").Default(""));

constexpr auto kPerseusRows = Rows(
    Int("BitstreamNr", u.PerseusBitstreamNr).Limits(kAnyInteger).Default(0),
    Int("RFgain_dB", u.PerseusRFgain_dB).Limits(Between(-1000, 1000)).Default(-10),
    Int("PreselectorNr", u.PerseusPreselectorNr).Limits(kAnyInteger)
        .Default(CFG_PERSEUS_PRESELECTOR_AUTO),
    DoublePrecise("RefFrequency", u.PerseusRefFrequency).Limits(kFrequency).Default(198000.0),
    SlashedFileName("FftCompensationFile", u.PerseusFftCompensationFile)
        .ReadDefault("").Default(""));

constexpr auto kSrCalibratorRows = Rows(
    Int("Enabled", u.SrCalEnabled).Limits(kAnyInteger).Default(0).Script("SrCalibEnable"),
    Int("Options", u.SrCalOptions).Limits(kAnyInteger).Default(0).Script("SrCalibOptions"),
    // The switches that change what the calibrator does to the signal fall back to "off"
    // (and the standard algorithm) when a file does not name them.
    Int("MeasureOnly", u.MeasureOnly).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("TestPulseOutput", u.TestPulseOutput).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("SubtractPulseFromInput", u.SubtractPulseFromInput).Limits(kAnyInteger).ReadDefault(0)
        .Default(0),
    Int("Algorithm", u.Algorithm).Limits(kAnyInteger)
        .ReadDefault(CFG_SRCAL_ALGO_GOERTZEL).Default(CFG_SRCAL_ALGO_GOERTZEL),
    Int("PhasesLockedToGPS", u.PhasesLockedToGPS).Limits(kAnyInteger).Default(0)
        .Script("PhaseLockToGPS"),
    Int("NMEA_late", u.NMEA_late).Limits(kAnyInteger).Default(0),
    Int("AlternativeAlgorithm", u.AlternativeAlgorithm).Limits(kAnyInteger).Default(0),
    Int("ResampleInputMode", u.ResampleInputMode).Limits(kAnyInteger)
        .ReadDefault(CFG_SRCAL_RESAMPLE_NONE).Default(CFG_SRCAL_RESAMPLE_NONE),
    Int("ConnectTo", u.SrCalConnectTo).Limits(kCircuitNode).Default(1)
        .Script("SrCalibConnect"),  // L1, the left input
    Int("MinRefAmpl", u.SrCalMinRefAmpl).Limits(Between(-110, -10)).Default(-80)
        .Script("SrCalibMinAmpl"),
    // Reference frequencies such as 250000/21 Hz must survive to the last digit.
    DoublePrecise("RefFrequency", u.SrCalRefFrequency).Limits(kFrequency).Default(15625.0)
        .Script("SrCalibRefFreq"),
    DoublePrecise("RefPeriodicity", u.RefPeriodicity).Limits(kSeconds).Default(0.0),
    Double("RefPulseWidth", u.RefPulseWidth).Limits(kSeconds).ReadDefault(0.0).Default(0.0),
    Double("UpdateCycle", u.UpdateCycle).Limits(kSeconds).Default(10.0),
    Double("CalibBandwidth", u.SrCalBandwidth).Limits(kFrequency).Default(1.0)
        .Script("SrCalibBdwidth"),
    Double("MaxOffset_ppm", u.MaxOffset_ppm).Limits(kAnyNumber).Default(5.0)
        .Script("SrCalibMaxOffs"),
    Int("Averages", u.SrCalAverages).Limits(kCount).Default(200).Script("SrCalibAverags"),
    Int("ScopeOpt", u.ScopeOpt).Limits(kAnyInteger).Default(0).Script("ScCalibScopeOp"));

constexpr auto kFoCalibratorRows = Rows(
    Int("Enabled", u.FoCalEnabled).Limits(kAnyInteger).Default(0).Script("FoCalibEnable"),
    Int("ConnectTo", u.FoCalConnectTo).Limits(kCircuitNode).Default(1).Script("FoCalibConnect"),
    Int("MinRefAmpl", u.FoCalMinRefAmpl).Limits(Between(-1000, 1000)).Default(-60)
        .Script("FoCalibMinAmpl"),
    Double("RefFrequency", u.FoCalRefFrequency).Limits(kFrequency).Default(2000.0)
        .Script("FoCalibRefFreq"),
    Double("CalibBandwidth", u.FoCalBandwidth).Limits(kFrequency).Default(10.0)
        .Script("FoCalibBdwidth"),
    Double("MaxFreqOffset", u.MaxFreqOffset).Limits(kFrequency).Default(10.0)
        .Script("FoCalibMaxOffs"),
    Int("Averages", u.FoCalAverages).Limits(kCount).Default(200).Script("FoCalibAverags"));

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
