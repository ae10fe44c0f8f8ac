// The table of settings that scripts reach by name, and its lookup.
//
// Rows are built by small constexpr helpers that take the field itself, so a name can only be
// bound to a field of its row's type, and a text row's length is checked against its buffer
// when the program is compiled.
#include "config/settings_table.h"

#include <cstddef>
#include <cstring>

#include "config/digimode_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"

namespace {

template <std::size_t N>
constexpr T_CFG_SettingsTableRow Row(const char (&name)[N], void* target, int32_t type,
                                     int32_t maxLength, int32_t count)
{
    static_assert(N <= CFG_SETTING_NAME_SIZE, "a setting's name has at most 15 characters");
    T_CFG_SettingsTableRow row{};
    for (std::size_t i = 0; i < N; ++i) row.Name[i] = name[i];
    row.Target = target;
    row.Type = type;
    row.MaxLength = maxLength;
    row.Count = count;
    return row;
}

template <std::size_t N>
constexpr T_CFG_SettingsTableRow Int(const char (&name)[N], int32_t& field)
{
    return Row(name, &field, CFG_SETTING_INT32, 0, 0);
}

template <std::size_t N>
constexpr T_CFG_SettingsTableRow Double(const char (&name)[N], double& field)
{
    return Row(name, &field, CFG_SETTING_DOUBLE, 0, 0);
}

template <std::size_t N, std::size_t M>
constexpr T_CFG_SettingsTableRow IntArray(const char (&name)[N], int32_t (&field)[M])
{
    return Row(name, field, CFG_SETTING_INT32, 0, static_cast<int32_t>(M));
}

template <std::size_t N, std::size_t M>
constexpr T_CFG_SettingsTableRow DoubleArray(const char (&name)[N], double (&field)[M])
{
    return Row(name, field, CFG_SETTING_DOUBLE, 0, static_cast<int32_t>(M));
}

template <int32_t MaxLength, std::size_t N, std::size_t M>
constexpr T_CFG_SettingsTableRow Text(const char (&name)[N], char (&field)[M])
{
    static_assert(MaxLength > 0 && static_cast<std::size_t>(MaxLength) < M,
                  "a text row's length must leave room for the terminator");
    return Row(name, field, CFG_SETTING_TEXT, MaxLength, 0);
}

template <std::size_t N>
constexpr T_CFG_SettingsTableRow Unusable(const char (&name)[N], int32_t& field)
{
    return Row(name, &field, CFG_SETTING_UNUSABLE, 0, 0);
}

template <std::size_t N>
constexpr T_CFG_SettingsTableRow NoTarget(const char (&name)[N])
{
    return Row(name, nullptr, CFG_SETTING_NO_TARGET, 0, 0);
}

}  // namespace

// The order is fixed: scripts and the documentation of the names follow it.
constexpr T_CFG_SettingsTableRow CFG_SettingsTable[CFG_NUM_SETTINGS + 1] = {
    Int("UseRelativePath", UConfig.UseRelativePaths),
    Int("NominalAudioSR", UConfig.SampleRate),
    // Sample-rate calibrator.
    Int("SrCalibEnable", UConfig.SrCalEnabled),
    Int("SrCalibOptions", UConfig.SrCalOptions),
    Int("PhaseLockToGPS", UConfig.PhasesLockedToGPS),
    Int("SrCalibConnect", UConfig.SrCalConnectTo),
    Int("SrCalibMinAmpl", UConfig.SrCalMinRefAmpl),
    Int("SrCalibAverags", UConfig.SrCalAverages),
    Int("ScCalibScopeOp", UConfig.ScopeOpt),
    Double("SrCalibRefFreq", UConfig.SrCalRefFrequency),
    Double("SrCalibBdwidth", UConfig.SrCalBandwidth),
    Double("SrCalibMaxOffs", UConfig.MaxOffset_ppm),
    // Frequency-offset calibrator.
    Int("FoCalibEnable", UConfig.FoCalEnabled),
    Int("FoCalibConnect", UConfig.FoCalConnectTo),
    Int("FoCalibMinAmpl", UConfig.FoCalMinRefAmpl),
    Int("FoCalibAverags", UConfig.FoCalAverages),
    Double("FoCalibRefFreq", UConfig.FoCalRefFrequency),
    Double("FoCalibBdwidth", UConfig.FoCalBandwidth),
    Double("FoCalibMaxOffs", UConfig.MaxFreqOffset),
    Int("NumInputChnls", UConfig.ADC_Channels),
    Int("NumOutputChnls", UConfig.DAC_Channels),
    // The main window's cursor read-out.
    Int("ReadCursorMode", UConfig.ReadCursorMode),
    Int("ReadCursorOpts", UConfig.ReadCursorOpts),
    Int("PeakDetCursor", UConfig.PeakDetCursor),
    // Audio through files of another program.
    Int("ConsumeADfile", UConfig.ConsADCactive),
    Text<255>("ConsADfilename", UConfig.ConsADCfile),
    Text<255>("ToStartADfile", UConfig.CmdToStartADCfile),
    Text<255>("ToStopADfile", UConfig.CmdToStopADCfile),
    Int("ProduceDAfile", UConfig.ProdDACactive),
    Text<255>("ProdDAfilename", UConfig.ProdDACfile),
    Text<255>("ToStartDAfile", UConfig.CmdToStartDACfile),
    Text<255>("ToStopDAfile", UConfig.CmdToStopDACfile),
    Int("MaxSrvFilesz", UConfig.MaxServerFileSizeKb),
    // Reference spectrum.
    Text<255>("SpectRefFile", UConfig.SpectrumRef.FileName),
    Int("SpectRefEnable", UConfig.SpectrumRef.Visible),
    Int("SpectRefSubtr", UConfig.SpectrumRef.Subtract),
    Int("SpectRefColor", UConfig.SpectrumRef.Color),
    // Audio-file analysis and the recorder.
    Int("WavePlayLoops", UConfig.PlayInLoops),
    Int("WavePlayUpsamp", UConfig.PlayUpsampled),
    Int("WaveAnalysisSp", UConfig.WaveAnalysisSp),
    Int("WaveSaveDowns", UConfig.Downsampled),
    Double("WaveSaveSRate", UConfig.WaveSaveSampleRate),
    Int("WaveSaveFormat", UConfig.WaveFileFormat),
    Int("WaveSaveInfos", UConfig.InfoInHeader),
    Int("WaveSaveAuxFile", UConfig.WriteAuxFile),
    Int("WaveSaveTstamps", UConfig.TimestampsMandatory),
    Int("WaveSaveIQpair", UConfig.AsComplexPairs),
    Int("WaveSaveBitsPS", UConfig.WaveSaveBitsPerSample),
    Double("WaveSaveCtFreq", UConfig.CenterFrequency),
    Int("WaveSaveMaxKb", UConfig.MaxFileSize),
    // Digimode channel 0 and its terminal.
    Int("DigiTrmEnable", DigiModeSettings[0].Active),
    Int("DigiTrmSource", DigiModeSettings[0].DemodSource1),
    Int("DigiTrmComplex", DigiModeSettings[0].ComplexInput),
    Int("DigiTrmDest1", DigiModeSettings[0].ModulatorDest1),
    Text<255>("DigiTrmCWIdent", UConfig.DigiTrmCWIdent),
    // Time-signal decoder, PTT and VOX.
    Int("DCF77DecEnable", UConfig.DCF77Active),
    Double("DCF77DecFreqcy", UConfig.DCF77F_center),
    Int("PttVoxSource", UConfig.VoxSource),
    Int("PttLeadTime", UConfig.RelayLeadTime),
    Int("PttFollowUpTime", UConfig.FollowUpTime),
    Int("PttVoxTrigLevel", UConfig.VoxTrigLevel),
    // Processing chain.
    Int("InputMonSource", UConfig.InputMonitorSource),
    Int("OutputMonSource", UConfig.OutputMonitorSource),
    Int("CounterSource0", UConfig.Counter.Source[0]),
    Int("DebugFlags", UConfig.DebugFlags),
    Unusable("ConfirmExit", MConfig.ConfirmExit),
    Int("ConnGenToInput", UConfig.ConnectGeneratorToInput),
    Int("ConnGenToOutput", UConfig.ConnectGeneratorToOutput),
    DoubleArray("AmplifierGain", UConfig.Gain),
    Int("ConnSlider1To", UConfig.ConnectSlider1),
    Int("ConnInfoTextTo", UConfig.ConnectInfoText),
    // Test-signal generator.
    Double("GenNoiseLevel", UConfig.Generator.NoiseLevel),
    Int("GenNoiseEnable", UConfig.Generator.NoiseOn),
    Double("GenAModFrequ", UConfig.Generator.AmModFreq),
    Double("GenAModFactor", UConfig.Generator.AmModFactor),
    Double("GenAModCarrier", UConfig.Generator.AmModCarrier),
    Int("GenAModWavefrm", UConfig.Generator.AmModWave),
    Double("GenFModFrequ", UConfig.Generator.FmModFreq),
    Double("GenFModDeviatn", UConfig.Generator.FmModDeviation),
    Int("GenFModWavefrm", UConfig.Generator.FmModWave),
    NoTarget("Gen1"),
    NoTarget("Gen2"),
    NoTarget("Gen2"),
    // Sound thread start flags.
    Int("AdcInputActive", UConfig.StartSoundInput),
    Int("DacOutputActive", UConfig.StartSoundOutput),
    Int("SignalGenActive", UConfig.StartSignalGenerator),
    Int("UsrFilterActive", UConfig.StartDigitalFilter),
    Int("UsrFilterBypass", UConfig.DigitalFilterBypass),
    // Periodic and scheduled actions, screen capture.
    Double("PeriodicStart", UConfig.PeriodicActions.Time_From),
    Double("PeriodicStop", UConfig.PeriodicActions.Time_To),
    Double("PeriodicIntrvl", UConfig.PeriodicActions.TimeInterval),
    Int("PeriodicEnable", UConfig.PeriodicActions.TimerActive),
    Text<2047>("PeriodicAction", UConfig.PeriodicActions.PeriodicAction[0]),
    Int("ScheduleEnable", UConfig.PeriodicActions.ScheduleActive),
    Int("Capt1Options", UConfig.ScreenCapture.Options),
    Int("Capt1Sequence", UConfig.ScreenCapture.SequenceNr),
    Text<255>("Capt1FileName", UConfig.ScreenCapture.SequenceName),
    Text<255>("Capt1InfoDef1", UConfig.ScreenCapture.InfoDef[0]),
    Text<255>("Capt1InfoDef2", UConfig.ScreenCapture.InfoDef[1]),
    Int("Capt1FileType", UConfig.ScreenCapture.UseJpegFormat),
    Int("JpegQuality", UConfig.ScreenCapture.JpegQuality),
    // Analyser 0, channel 0.
    Int("FFTSize", UConfig.Analyser[0].Channel[0].NrOfSamples),
    Int("FFTAverage", UConfig.Analyser[0].Channel[0].Average),
    Int("FFTInputDec", UConfig.Analyser[0].Channel[0].RateDivisor),
    Double("FFTCenterFreq", UConfig.Analyser[0].Channel[0].CenterFrequency),
    Double("FFTLoSweepRate", UConfig.Analyser[0].LoSweepRate),
    Int("FFTLoSweepMode", UConfig.Analyser[0].LoSweepMode),
    Int("FFTWindowFunc", UConfig.Analyser[0].Channel[0].WindowFunc),
    // Display 0: ranges (section 0; the correlogram's amplitudes are kept in section 2).
    Double("SpecFreqMin", UConfig.Display[0].Section[0].FreqMin),
    Double("SpecFreqMax", UConfig.Display[0].Section[0].FreqMax),
    Double("SpecFreqOffs", UConfig.Display[0].FreqOffset),
    Double("SpecAmplMin", UConfig.Display[0].Section[0].AmplMin),
    Double("SpecAmplMax", UConfig.Display[0].Section[0].AmplMax),
    Double("CorrelAmplMin", UConfig.Display[0].Section[2].AmplMin),
    Double("CorrelAmplMax", UConfig.Display[0].Section[2].AmplMax),
    Text<255>("SpecDbOffsExpr", UConfig.Display[0].UserDbOffset),
    // Display 0: layout and drawing.
    Int("SpecDispOrient", UConfig.Display[0].SpectrumOrient),
    Int("SpecGraphArea", UConfig.Display[0].SpecGraphArea),
    Int("SpecDrawOptions", UConfig.Display[0].DrawingOptions),
    Int("SpecDispSplitF", UConfig.Display[0].SplitFreqScale),
    Int("SpecAmplBar", UConfig.Display[0].AmplitudeBar),
    Int("SpecAmplBarOpt", UConfig.Display[0].AmplitudeBarOpts),
    Int("SpecDisp1PPBin", UConfig.Display[0].Section[0].OnePixelPerBin),
    Int("SpecDispMirror", UConfig.Display[0].SpectrumMirror),
    Int("SpecDispStyle", UConfig.Display[0].SpectrumStyleNPos),
    Int("SpecDispMode", UConfig.Display[0].SpecialDisplayMode),
    Int("SpecReassigned", UConfig.Display[0].ReassignmentFlags),
    Int("SpecOptiAverag", UConfig.Display[0].WaterfallAveraging),
    Int("SpectrumActive", UConfig.Display[0].SpectrumActive),
    Int("SpecAmplGrid", UConfig.Display[0].AmplitudeGrid),
    Int("SpecFreqGrid", UConfig.Display[0].FrequencyGrid),
    Int("SpecFreqGridSt", UConfig.Display[0].FreqGridStyle),
    // Display 0: colours.
    Int("SpecBkgndColor", UConfig.Display[0].SpectrumBgColor),
    Int("SpecGridColor", UConfig.Display[0].SpectrumGridColor),
    IntArray("SpecGrPenColor", UConfig.Display[0].SpectrumPenColor),
    Int("FrScaleBgColor", UConfig.Display[0].FreqscaleBgColor),
    Int("FrScaleFgColor", UConfig.Display[0].FreqscaleFgColor),
    // Display 0: waterfall.
    Int("Wat1ClContrast", UConfig.Display[0].Section[0].ColorPalContrast),
    Int("Wat1ClBrightns", UConfig.Display[0].Section[0].ColorPalBrightness),
    Int("Wat1FreqGrid", UConfig.Display[0].WaterFreqGrid),
    Int("Wat1BadColor", UConfig.Display[0].WaterBadColor),
    Int("Wat1GridColor", UConfig.Display[0].WaterGridColor),
    Int("Wat1TextColor", UConfig.Display[0].WaterLabelTextColor),
    Int("Wat1LabBkColor", UConfig.Display[0].WaterLabelBkgndColor),
    Int("Wat1LabelTrans", UConfig.Display[0].WaterLabelTransparent),
    Int("Wat1TimeGrid", UConfig.Display[0].WaterTimeGrid),
    Int("Wat1TimeLabel", UConfig.Display[0].WaterTimeLabel),
    Double("Wat1ScrollTime", UConfig.Display[0].WaterScrollInterval),
    Int("Wat1Scrolling", UConfig.Display[0].WaterScrollEnabled),
    Int("Wat1AutoSpeed", UConfig.Display[0].AutoScrollSpeed),
    Int("Wat1SmoothScr", UConfig.Display[0].SmoothScroll),
    Int("Wat1LineWidth", UConfig.Display[0].WaterLineWidth),
    Int("TimeGridStyle", UConfig.Display[0].TimeGridStyle),
    Double("TimeGridSecnds", UConfig.Display[0].TimeGridSeconds),
    // Closing row: an empty name.
    {},
};

static_assert(CFG_SettingsTable[CFG_NUM_SETTINGS - 1].Name[0] != '\0',
              "the table has fewer rows than CFG_NUM_SETTINGS");
static_assert(CFG_SettingsTable[CFG_NUM_SETTINGS].Name[0] == '\0',
              "the table is closed by a row with an empty name");

const T_CFG_SettingsTableRow* CFG_FindSetting(const T_CFG_SettingsTableRow* table,
                                              const char* name)
{
    if (table == nullptr || name == nullptr) return nullptr;
    for (const T_CFG_SettingsTableRow* row = table; row->Name[0] != '\0'; ++row) {
        if (std::strcmp(row->Name, name) == 0) return row;
    }
    return nullptr;
}
