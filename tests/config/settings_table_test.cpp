// The settings table: every name reaches the setting that its section and key name in the
// settings files. Each row is checked through real files: a key loaded from a file is what
// "cfg.Name" reads, and a value assigned with "cfg.Name=" is what the saver writes under the
// key. The table's own shape (row count, lookup, duplicate and unusable names) is checked too.
#include "config/settings_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/machine_config.h"
#include "platform/ini_file.h"
#include "settings_script_fixture.h"

namespace settings_table_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;
using settings_script_test::SettingsScriptTest;

enum class Kind { Number, Text };

struct MappedSetting {
    const char* name;     // what follows "cfg.", with an index for array elements
    const char* section;  // where the files keep it
    const char* key;
    const char* value;    // as the files write it; one that no loader or saver changes (the
                          // periodic actions' times are kept in whole seconds)
    Kind kind;
};

constexpr Kind N = Kind::Number;
constexpr Kind T = Kind::Text;

const std::vector<MappedSetting> kMappedSettings = {
    {"UseRelativePath", "GENERAL", "UseRelativePaths", "1", N},
    {"NominalAudioSR", "SOUNDCARD", "SampleRate", "48000", N},
    {"SrCalibEnable", "SR_CALIBRATOR", "Enabled", "1", N},
    {"SrCalibOptions", "SR_CALIBRATOR", "Options", "5", N},
    {"PhaseLockToGPS", "SR_CALIBRATOR", "PhasesLockedToGPS", "1", N},
    {"SrCalibConnect", "SR_CALIBRATOR", "ConnectTo", "3", N},
    {"SrCalibMinAmpl", "SR_CALIBRATOR", "MinRefAmpl", "-40", N},
    {"SrCalibAverags", "SR_CALIBRATOR", "Averages", "7", N},
    {"ScCalibScopeOp", "SR_CALIBRATOR", "ScopeOpt", "2", N},
    {"SrCalibRefFreq", "SR_CALIBRATOR", "RefFrequency", "1000.25", N},
    {"SrCalibBdwidth", "SR_CALIBRATOR", "CalibBandwidth", "12.5", N},
    {"SrCalibMaxOffs", "SR_CALIBRATOR", "MaxOffset_ppm", "150.5", N},
    {"FoCalibEnable", "FO_CALIBRATOR", "Enabled", "1", N},
    {"FoCalibConnect", "FO_CALIBRATOR", "ConnectTo", "4", N},
    {"FoCalibMinAmpl", "FO_CALIBRATOR", "MinRefAmpl", "-50", N},
    {"FoCalibAverags", "FO_CALIBRATOR", "Averages", "9", N},
    {"FoCalibRefFreq", "FO_CALIBRATOR", "RefFrequency", "77500.5", N},
    {"FoCalibBdwidth", "FO_CALIBRATOR", "CalibBandwidth", "2.5", N},
    {"FoCalibMaxOffs", "FO_CALIBRATOR", "MaxFreqOffset", "3.25", N},
    {"NumInputChnls", "SOUND_THREAD", "ADC_Channels", "2", N},
    {"NumOutputChnls", "SOUND_THREAD", "DAC_Channels", "2", N},
    {"ReadCursorMode", "DISPLAY", "ReadCursorMode", "2", N},
    {"ReadCursorOpts", "DISPLAY", "ReadCursorOpts", "24", N},
    {"PeakDetCursor", "DISPLAY", "PeakDetCursor", "1", N},
    {"ConsumeADfile", "AUDIO_FILE_IO", "ConsADCactive", "1", N},
    {"ConsADfilename", "AUDIO_FILE_IO", "ConsADCfile", "in.dat", T},
    {"ToStartADfile", "AUDIO_FILE_IO", "CmdToStartADCfile", "start_adc --fast", T},
    {"ToStopADfile", "AUDIO_FILE_IO", "CmdToStopADCfile", "stop_adc", T},
    {"ProduceDAfile", "AUDIO_FILE_IO", "ProdDACactive", "1", N},
    {"ProdDAfilename", "AUDIO_FILE_IO", "ProdDACfile", "out.dat", T},
    {"ToStartDAfile", "AUDIO_FILE_IO", "CmdToStartDACfile", "start_dac", T},
    {"ToStopDAfile", "AUDIO_FILE_IO", "CmdToStopDACfile", "stop_dac", T},
    {"MaxSrvFilesz", "AUDIO_FILE_IO", "MaxServerFileSizeKb", "2048", N},
    {"SpectRefFile", "SPECTRUM_REF", "FileName", "reference.txt", T},
    {"SpectRefEnable", "SPECTRUM_REF", "Visible", "1", N},
    {"SpectRefSubtr", "SPECTRUM_REF", "Subtract", "1", N},
    {"SpectRefColor", "SPECTRUM_REF", "Color", "255", N},
    {"WavePlayLoops", "WAVE_ANALYSIS", "PlayInLoops", "1", N},
    {"WavePlayUpsamp", "WAVE_ANALYSIS", "PlayUpsampled", "1", N},
    {"WaveAnalysisSp", "WAVE_ANALYSIS", "WaveAnalysisSp", "2", N},
    {"WaveSaveDowns", "WAVE_SAVE", "Downsampled", "1", N},
    {"WaveSaveSRate", "WAVE_SAVE", "SampleRate", "8000.5", N},
    {"WaveSaveFormat", "WAVE_SAVE", "WaveFileFormat", "1", N},
    {"WaveSaveInfos", "WAVE_SAVE", "InfoInHeader", "1", N},
    {"WaveSaveAuxFile", "WAVE_SAVE", "WriteAuxFile", "1", N},
    {"WaveSaveTstamps", "WAVE_SAVE", "TimestampsMandatory", "1", N},
    {"WaveSaveIQpair", "WAVE_SAVE", "AsComplexPairs", "1", N},
    {"WaveSaveBitsPS", "WAVE_SAVE", "BitsPerSample", "24", N},
    {"WaveSaveCtFreq", "WAVE_SAVE", "CenterFrequency", "10125.5", N},
    {"WaveSaveMaxKb", "WAVE_SAVE", "MaxFileSize", "65536", N},
    {"DigiTrmEnable", "DIGIMODE", "Active", "1", N},
    {"DigiTrmSource", "DIGIMODE", "DemodSource1", "3", N},
    {"DigiTrmComplex", "DIGIMODE", "ComplexInput", "1", N},
    {"DigiTrmDest1", "DIGIMODE", "ModulatorDest1", "5", N},
    {"DCF77DecEnable", "DCF77", "Active", "1", N},
    {"DCF77DecFreqcy", "DCF77", "F_center", "77500.25", N},
    {"PttVoxSource", "PTT_VOX", "VoxSource", "2", N},
    {"PttLeadTime", "PTT_VOX", "RelayLeadTime", "150", N},
    {"PttFollowUpTime", "PTT_VOX", "FollowUpTime", "300", N},
    {"PttVoxTrigLevel", "PTT_VOX", "VoxTrigLevel", "40", N},
    {"InputMonSource", "CIRCUIT", "InputMonitorSource", "2", N},
    {"OutputMonSource", "CIRCUIT", "OutputMonitorSource", "4", N},
    {"CounterSource0", "COUNTER_TIMER", "Source0", "3", N},
    {"DebugFlags", "GENERAL", "DebugFlags", "6", N},
    {"ConnGenToInput", "CIRCUIT", "ConnectGeneratorToInput", "1", N},
    {"ConnGenToOutput", "CIRCUIT", "ConnectGeneratorToOutput", "2", N},
    {"AmplifierGain[0]", "CIRCUIT", "Gain0", "0.5", N},
    {"AmplifierGain[7]", "CIRCUIT", "Gain7", "2.25", N},
    {"ConnSlider1To", "CIRCUIT", "ConnectSlider1", "3", N},
    {"ConnInfoTextTo", "CIRCUIT", "ConnectInfoText", "23", N},
    {"GenNoiseLevel", "SIGNAL_GENERATOR", "NoiseLevel", "-60.5", N},
    {"GenNoiseEnable", "SIGNAL_GENERATOR", "NoiseOn", "1", N},
    {"GenAModFrequ", "SIGNAL_GENERATOR", "AmModFreq", "2.5", N},
    {"GenAModFactor", "SIGNAL_GENERATOR", "AmModFactor", "0.75", N},
    {"GenAModCarrier", "SIGNAL_GENERATOR", "AmModCarrier", "0.5", N},
    {"GenAModWavefrm", "SIGNAL_GENERATOR", "AmModWave", "2", N},
    {"GenFModFrequ", "SIGNAL_GENERATOR", "FmModFreq", "3.5", N},
    {"GenFModDeviatn", "SIGNAL_GENERATOR", "FmModDeviation", "150.5", N},
    {"GenFModWavefrm", "SIGNAL_GENERATOR", "FmModWave", "1", N},
    {"AdcInputActive", "SOUND_THREAD", "StartSoundInput", "1", N},
    {"DacOutputActive", "SOUND_THREAD", "StartSoundOutput", "1", N},
    {"SignalGenActive", "SOUND_THREAD", "StartSignalGenerator", "1", N},
    {"UsrFilterActive", "SOUND_THREAD", "StartDigitalFilter", "3", N},
    {"UsrFilterBypass", "SOUND_THREAD", "DigitalFilterBypass", "2", N},
    {"PeriodicStart", "CAPTURE", "Time_From", "3600", N},
    {"PeriodicStop", "CAPTURE", "Time_To", "7200", N},
    {"PeriodicIntrvl", "CAPTURE", "TimeInterval", "60", N},
    {"PeriodicEnable", "CAPTURE", "TimerActive", "1", N},
    {"PeriodicAction", "CAPTURE", "PeriodicAction", "capture : print now", T},
    {"ScheduleEnable", "CAPTURE", "ScheduleActive", "1", N},
    {"Capt1Options", "CAPTURE", "Options", "6", N},
    {"Capt1Sequence", "CAPTURE", "SequenceNr", "42", N},
    {"Capt1FileName", "CAPTURE", "SequenceName", "capture", T},
    {"Capt1InfoDef1", "CAPTURE", "InfoDef0", "now", T},
    {"Capt1InfoDef2", "CAPTURE", "InfoDef1", "sr", T},
    {"Capt1FileType", "CAPTURE", "UseJpegFormat", "2", N},
    {"JpegQuality", "CAPTURE", "JpegQuality", "85", N},
    {"FFTSize", "FFT_INPUT", "NrOfSamples", "16384", N},
    {"FFTAverage", "FFT_INPUT", "Average", "4", N},
    {"FFTInputDec", "FFT_INPUT", "RateDivisor", "6", N},
    {"FFTCenterFreq", "FFT_INPUT", "CenterFrequency", "1500.5", N},
    {"FFTLoSweepRate", "FFT_INPUT", "LoSweepRate", "10.5", N},
    {"FFTLoSweepMode", "FFT_INPUT", "LoSweepMode", "1", N},
    {"FFTWindowFunc", "FFT_INPUT", "WindowFunc", "2", N},
    {"SpecFreqMin", "DISPLAY", "FreqMin", "100.5", N},
    {"SpecFreqMax", "DISPLAY", "FreqMax", "3000.5", N},
    {"SpecFreqOffs", "DISPLAY", "FreqOffset", "10.25", N},
    {"SpecAmplMin", "DISPLAY", "AmplMin", "-120.5", N},
    {"SpecAmplMax", "DISPLAY", "AmplMax", "-10.5", N},
    {"CorrelAmplMin", "DISPLAY", "CorrelatorAmplMin", "-1.5", N},
    {"CorrelAmplMax", "DISPLAY", "CorrelatorAmplMax", "1.5", N},
    {"SpecDbOffsExpr", "FFT_OUTPUT", "UserDbOffset", "3+4", T},
    {"SpecDispOrient", "DISPLAY", "SpectrumOrient", "1", N},
    {"SpecGraphArea", "DISPLAY", "SpecGraphArea", "150", N},
    {"SpecDrawOptions", "DISPLAY", "DrawingOptions", "9", N},
    {"SpecDispSplitF", "DISPLAY", "SplitFreqScale", "1", N},
    {"SpecAmplBar", "DISPLAY", "AmplitudeBar", "1", N},
    {"SpecAmplBarOpt", "DISPLAY", "AmplitudeBarOpts", "2", N},
    {"SpecDisp1PPBin", "DISPLAY", "OnePixelPerBin1", "1", N},
    {"SpecDispMirror", "DISPLAY", "SpectrumMirror", "1", N},
    {"SpecDispStyle", "DISPLAY", "SpectrumStyleNPos", "2", N},
    {"SpecDispMode", "DISPLAY", "SpecialDisplayMode", "1", N},
    {"SpecReassigned", "DISPLAY", "ReassignmentFlags", "3", N},
    {"SpecOptiAverag", "DISPLAY", "WaterfallAveraging", "1", N},
    {"SpectrumActive", "DISPLAY", "SpectrumActive", "1", N},
    {"SpecAmplGrid", "DISPLAY", "AmplitudeGrid", "1", N},
    {"SpecFreqGrid", "DISPLAY", "FrequencyGrid", "1", N},
    {"SpecFreqGridSt", "DISPLAY", "FreqGridStyle", "2", N},
    {"SpecBkgndColor", "DISPLAY", "SpectrumBgColor", "4210752", N},
    {"SpecGridColor", "DISPLAY", "SpectrumGridColor", "8421504", N},
    {"SpecGrPenColor[0]", "DISPLAY", "SpectrumPenColor0", "255", N},
    {"SpecGrPenColor[7]", "DISPLAY", "SpectrumPenColor7", "65535", N},
    {"FrScaleBgColor", "DISPLAY", "FreqscaleBgColor", "12632256", N},
    {"FrScaleFgColor", "DISPLAY", "FreqscaleFgColor", "128", N},
    {"Wat1ClContrast", "DISPLAY", "ColorPalContrast", "140", N},
    {"Wat1ClBrightns", "DISPLAY", "ColorPalBrightness", "110", N},
    {"Wat1FreqGrid", "DISPLAY", "WaterFreqGrid", "1", N},
    {"Wat1BadColor", "DISPLAY", "WaterBadColor", "16711935", N},
    {"Wat1GridColor", "DISPLAY", "WaterGridColor", "32768", N},
    {"Wat1TextColor", "DISPLAY", "WaterLabelTextColor", "16777215", N},
    {"Wat1LabBkColor", "DISPLAY", "WaterLabelBkgndColor", "8388608", N},
    {"Wat1LabelTrans", "DISPLAY", "WaterLabelTransparent", "1", N},
    {"Wat1TimeGrid", "DISPLAY", "WaterTimeGrid", "3", N},
    {"Wat1TimeLabel", "DISPLAY", "WaterTimeLabel", "2", N},
    {"Wat1ScrollTime", "DISPLAY", "WaterScrollInterval", "0.25", N},
    {"Wat1Scrolling", "DISPLAY", "WaterScrollEnabled", "1", N},
    {"Wat1AutoSpeed", "DISPLAY", "AutoScrollSpeed", "1", N},
    {"Wat1SmoothScr", "DISPLAY", "SmoothScroll", "1", N},
    {"Wat1LineWidth", "DISPLAY", "WaterLineWidth", "2", N},
    {"TimeGridStyle", "DISPLAY", "TimeGridStyle", "1", N},
    {"TimeGridSecnds", "DISPLAY", "TimeGridSeconds", "30.5", N},
};

class SettingsTableTest : public SettingsScriptTest {};

TEST_F(SettingsTableTest, LoadedKeysAreWhatTheNamesRead)
{
    for (const MappedSetting& s : kMappedSettings) {
        SCOPED_TRACE(s.name);
        CFG_ClearUserConfig();
        WriteSettingsFile("one.usr", std::string("[") + s.section + "]\n" + s.key + "=" + s.value + "\n");
        CFG_LoadConfig(FilePath("one.usr").c_str(), CFG_USER_SECTIONS);
        const script_test::Result r = Evaluate(std::string("cfg.") + s.name);
        ASSERT_EQ(r.error, 0);
        if (s.kind == Kind::Text) {
            EXPECT_EQ(r.type, CLI_TYPE_STRING);
            EXPECT_EQ(r.s, s.value);
        } else {
            EXPECT_DOUBLE_EQ(r.Number(), std::stod(s.value));
        }
    }
}

TEST_F(SettingsTableTest, AssignedValuesAreSavedUnderTheirKeys)
{
    for (const MappedSetting& s : kMappedSettings) {
        if (s.kind == Kind::Text) continue;  // text settings cannot be assigned
        SCOPED_TRACE(s.name);
        CFG_ClearUserConfig();
        ASSERT_EQ(Execute(std::string("cfg.") + s.name + "=" + s.value), 0);
        ASSERT_EQ(CFG_SaveConfig(FilePath("saved.usr").c_str(), CFG_USER_SECTIONS), 1);
        CIniFile ini;
        ASSERT_TRUE(ini.LoadFromFile(FilePath("saved.usr")));
        EXPECT_EQ(ini.ReadString(s.section, s.key, "<missing>"), s.value);
    }
}

TEST_F(SettingsTableTest, TheCwIdentHasNoKeyButAName)
{
    std::strcpy(UConfig.DigiTrmCWIdent, "DL0ABC");
    EXPECT_EQ(Evaluate("cfg.DigiTrmCWIdent").s, "DL0ABC");
    EXPECT_EQ(Execute("cfg.DigiTrmCWIdent=1"), CLI_ERR_TYPE_CONFLICT);
    EXPECT_STREQ(UConfig.DigiTrmCWIdent, "DL0ABC");
}

TEST_F(SettingsTableTest, EveryRowOfTheMapIsInTheTable)
{
    // The map above covers the table: every row but the four unusable names.
    std::set<std::string> mapped;
    for (const MappedSetting& s : kMappedSettings) {
        std::string name = s.name;
        mapped.insert(name.substr(0, name.find('[')));
    }
    mapped.insert("DigiTrmCWIdent");
    std::set<std::string> inTable;
    for (int i = 0; i < CFG_NUM_SETTINGS; ++i) {
        const T_CFG_SettingsTableRow& row = CFG_SettingsTable[i];
        if (row.Type == CFG_SETTING_UNUSABLE || row.Type == CFG_SETTING_NO_TARGET) continue;
        inTable.insert(row.Name);
    }
    EXPECT_EQ(mapped, inTable);
}

TEST(SettingsTableShape, RowsNamesAndLookup)
{
    EXPECT_EQ(CFG_SettingsTable[CFG_NUM_SETTINGS].Name[0], '\0');
    EXPECT_STREQ(CFG_SettingsTable[0].Name, "UseRelativePath");
    EXPECT_STREQ(CFG_SettingsTable[CFG_NUM_SETTINGS - 1].Name, "TimeGridSecnds");

    // Every name finds its own row, except the second "Gen2", which finds the first.
    int duplicates = 0;
    for (int i = 0; i < CFG_NUM_SETTINGS; ++i) {
        const T_CFG_SettingsTableRow* found = CFG_FindSetting(CFG_SettingsTable, CFG_SettingsTable[i].Name);
        ASSERT_NE(found, nullptr) << CFG_SettingsTable[i].Name;
        if (found != &CFG_SettingsTable[i]) {
            ++duplicates;
            EXPECT_STREQ(found->Name, "Gen2");
            EXPECT_LT(found, &CFG_SettingsTable[i]);
        }
    }
    EXPECT_EQ(duplicates, 1);

    EXPECT_EQ(CFG_FindSetting(CFG_SettingsTable, "fftsize"), nullptr);  // case matters
    EXPECT_EQ(CFG_FindSetting(CFG_SettingsTable, "FFTSize "), nullptr);
    EXPECT_EQ(CFG_FindSetting(CFG_SettingsTable, ""), nullptr);
    EXPECT_EQ(CFG_FindSetting(CFG_SettingsTable, nullptr), nullptr);
    EXPECT_EQ(CFG_FindSetting(CFG_SettingsTable, "load"), nullptr);
    EXPECT_EQ(CFG_FindSetting(CFG_SettingsTable + CFG_NUM_SETTINGS, "FFTSize"), nullptr);
}

TEST(SettingsTableShape, ArraysTextsAndUnusableRows)
{
    const T_CFG_SettingsTableRow* gain = CFG_FindSetting(CFG_SettingsTable, "AmplifierGain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->Type, CFG_SETTING_DOUBLE);
    EXPECT_EQ(gain->Count, 8);
    EXPECT_EQ(gain->Target, static_cast<void*>(UConfig.Gain));
    const T_CFG_SettingsTableRow* pens = CFG_FindSetting(CFG_SettingsTable, "SpecGrPenColor");
    ASSERT_NE(pens, nullptr);
    EXPECT_EQ(pens->Type, CFG_SETTING_INT32);
    EXPECT_EQ(pens->Count, 8);

    const T_CFG_SettingsTableRow* action = CFG_FindSetting(CFG_SettingsTable, "PeriodicAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Type, CFG_SETTING_TEXT);
    EXPECT_EQ(action->MaxLength, 2047);

    const T_CFG_SettingsTableRow* confirm = CFG_FindSetting(CFG_SettingsTable, "ConfirmExit");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Type, CFG_SETTING_UNUSABLE);
    EXPECT_EQ(confirm->Target, static_cast<void*>(&MConfig.ConfirmExit));
    for (const char* name : {"Gen1", "Gen2"}) {
        const T_CFG_SettingsTableRow* row = CFG_FindSetting(CFG_SettingsTable, name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Type, CFG_SETTING_NO_TARGET);
        EXPECT_EQ(row->Target, nullptr);
    }

    int arrays = 0;
    int texts = 0;
    for (int i = 0; i < CFG_NUM_SETTINGS; ++i) {
        arrays += CFG_SettingsTable[i].Count > 0 ? 1 : 0;
        texts += CFG_SettingsTable[i].Type == CFG_SETTING_TEXT ? 1 : 0;
    }
    EXPECT_EQ(arrays, 2);
    EXPECT_EQ(texts, 13);
}

}  // namespace

}  // namespace settings_table_test
