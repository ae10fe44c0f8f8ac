// The table of settings that scripts reach by name, and its lookup.
//
// The fields, types and text lengths come from the settings rows that carry a script name;
// this file only gives the names their fixed order, in which the first row of a name wins.
#include "config/settings_table.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

#include "config/general_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"

namespace {

// The order is fixed: scripts and the documentation of the names follow it.
constexpr const char* kNames[] = {
    "UseRelativePath",
    "NominalAudioSR",
    // Sample-rate calibrator.
    "SrCalibEnable",
    "SrCalibOptions",
    "PhaseLockToGPS",
    "SrCalibConnect",
    "SrCalibMinAmpl",
    "SrCalibAverags",
    "ScCalibScopeOp",
    "SrCalibRefFreq",
    "SrCalibBdwidth",
    "SrCalibMaxOffs",
    // Frequency-offset calibrator.
    "FoCalibEnable",
    "FoCalibConnect",
    "FoCalibMinAmpl",
    "FoCalibAverags",
    "FoCalibRefFreq",
    "FoCalibBdwidth",
    "FoCalibMaxOffs",
    "NumInputChnls",
    "NumOutputChnls",
    // The main window's cursor read-out.
    "ReadCursorMode",
    "ReadCursorOpts",
    "PeakDetCursor",
    // Audio through files of another program.
    "ConsumeADfile",
    "ConsADfilename",
    "ToStartADfile",
    "ToStopADfile",
    "ProduceDAfile",
    "ProdDAfilename",
    "ToStartDAfile",
    "ToStopDAfile",
    "MaxSrvFilesz",
    // Reference spectrum.
    "SpectRefFile",
    "SpectRefEnable",
    "SpectRefSubtr",
    "SpectRefColor",
    // Audio-file analysis and the recorder.
    "WavePlayLoops",
    "WavePlayUpsamp",
    "WaveAnalysisSp",
    "WaveSaveDowns",
    "WaveSaveSRate",
    "WaveSaveFormat",
    "WaveSaveInfos",
    "WaveSaveAuxFile",
    "WaveSaveTstamps",
    "WaveSaveIQpair",
    "WaveSaveBitsPS",
    "WaveSaveCtFreq",
    "WaveSaveMaxKb",
    // Digimode channel 0 and its terminal.
    "DigiTrmEnable",
    "DigiTrmSource",
    "DigiTrmComplex",
    "DigiTrmDest1",
    "DigiTrmCWIdent",
    // Time-signal decoder, PTT and VOX.
    "DCF77DecEnable",
    "DCF77DecFreqcy",
    "PttVoxSource",
    "PttLeadTime",
    "PttFollowUpTime",
    "PttVoxTrigLevel",
    // Processing chain.
    "InputMonSource",
    "OutputMonSource",
    "CounterSource0",
    "DebugFlags",
    "ConfirmExit",
    "ConnGenToInput",
    "ConnGenToOutput",
    "AmplifierGain",
    "ConnSlider1To",
    "ConnInfoTextTo",
    // Test-signal generator.
    "GenNoiseLevel",
    "GenNoiseEnable",
    "GenAModFrequ",
    "GenAModFactor",
    "GenAModCarrier",
    "GenAModWavefrm",
    "GenFModFrequ",
    "GenFModDeviatn",
    "GenFModWavefrm",
    "Gen1",
    "Gen2",
    "Gen2",
    // Sound thread start flags.
    "AdcInputActive",
    "DacOutputActive",
    "SignalGenActive",
    "UsrFilterActive",
    "UsrFilterBypass",
    // Periodic and scheduled actions, screen capture.
    "PeriodicStart",
    "PeriodicStop",
    "PeriodicIntrvl",
    "PeriodicEnable",
    "PeriodicAction",
    "ScheduleEnable",
    "Capt1Options",
    "Capt1Sequence",
    "Capt1FileName",
    "Capt1InfoDef1",
    "Capt1InfoDef2",
    "Capt1FileType",
    "JpegQuality",
    // Analyser 0, channel 0.
    "FFTSize",
    "FFTAverage",
    "FFTInputDec",
    "FFTCenterFreq",
    "FFTLoSweepRate",
    "FFTLoSweepMode",
    "FFTWindowFunc",
    // Display 0: ranges (section 0; the correlogram's amplitudes are kept in section 2).
    "SpecFreqMin",
    "SpecFreqMax",
    "SpecFreqOffs",
    "SpecAmplMin",
    "SpecAmplMax",
    "CorrelAmplMin",
    "CorrelAmplMax",
    "SpecDbOffsExpr",
    // Display 0: layout and drawing.
    "SpecDispOrient",
    "SpecGraphArea",
    "SpecDrawOptions",
    "SpecDispSplitF",
    "SpecAmplBar",
    "SpecAmplBarOpt",
    "SpecDisp1PPBin",
    "SpecDispMirror",
    "SpecDispStyle",
    "SpecDispMode",
    "SpecReassigned",
    "SpecOptiAverag",
    "SpectrumActive",
    "SpecAmplGrid",
    "SpecFreqGrid",
    "SpecFreqGridSt",
    // Display 0: colours.
    "SpecBkgndColor",
    "SpecGridColor",
    "SpecGrPenColor",
    "FrScaleBgColor",
    "FrScaleFgColor",
    // Display 0: waterfall.
    "Wat1ClContrast",
    "Wat1ClBrightns",
    "Wat1FreqGrid",
    "Wat1BadColor",
    "Wat1GridColor",
    "Wat1TextColor",
    "Wat1LabBkColor",
    "Wat1LabelTrans",
    "Wat1TimeGrid",
    "Wat1TimeLabel",
    "Wat1ScrollTime",
    "Wat1Scrolling",
    "Wat1AutoSpeed",
    "Wat1SmoothScr",
    "Wat1LineWidth",
    "TimeGridStyle",
    "TimeGridSecnds",
};
static_assert(std::size(kNames) == CFG_NUM_SETTINGS, "the table has CFG_NUM_SETTINGS rows");

// Names the script knows that reach no field.
constexpr std::string_view kNamesWithoutField[] = {"Gen1", "Gen2"};

bool HasNoField(std::string_view name)
{
    for (std::string_view n : kNamesWithoutField) {
        if (n == name) return true;
    }
    return false;
}

int32_t ScriptType(const T_CFG_SettingRow& row)
{
    if ((row.Flags & CFG_ROW_SCRIPT_UNUSABLE) != 0) return CFG_SETTING_UNUSABLE;
    return row.IsText() ? CFG_SETTING_TEXT : row.IsInteger() ? CFG_SETTING_INT32 : CFG_SETTING_DOUBLE;
}

T_CFG_SettingsTableRow TableRow(std::string_view name, const T_CFG_SettingRow* row)
{
    T_CFG_SettingsTableRow entry{};
    name.copy(entry.Name, sizeof entry.Name - 1);
    if (row == nullptr) {
        entry.Type = CFG_SETTING_NO_TARGET;
        return entry;
    }
    entry.Target = row->Field;
    entry.Type = ScriptType(*row);
    entry.MaxLength = row->IsText() ? row->Length : 0;
    entry.Count = row->ScriptCount;
    return entry;
}

const T_CFG_SettingRow* FindNamedRow(const std::vector<T_CFG_SectionList>& lists,
                                     std::string_view name)
{
    for (T_CFG_SectionList sections : lists) {
        for (const T_CFG_Section& section : sections) {
            for (const T_CFG_SettingRow& row : section.Rows) {
                if (row.ScriptName != nullptr && name == row.ScriptName) return &row;
            }
        }
    }
    return nullptr;
}

T_CFG_SettingsTableRow Table[CFG_NUM_SETTINGS + 1];

const T_CFG_SettingsTableRow (&MakeTable())[CFG_NUM_SETTINGS + 1]
{
    const std::vector<T_CFG_SectionList> lists = CFG_AllSettingsSections();
    for (std::size_t i = 0; i < CFG_NUM_SETTINGS; ++i) {
        const std::string_view name = kNames[i];
        Table[i] = TableRow(name, HasNoField(name) ? nullptr : FindNamedRow(lists, name));
    }
    Table[CFG_NUM_SETTINGS] = T_CFG_SettingsTableRow{};  // the closing row: an empty name
    return Table;
}

}  // namespace

const T_CFG_SettingsTableRow (&CFG_SettingsTable)[CFG_NUM_SETTINGS + 1] = MakeTable();

std::vector<T_CFG_SectionList> CFG_AllSettingsSections()
{
    std::vector<T_CFG_SectionList> lists = {CFG_MachineSections(), CFG_WindowLayoutSections(),
                                            CFG_GeneralSections()};
    for (T_CFG_SectionList sections : CFG_UserSectionLists()) lists.push_back(sections);
    return lists;
}

const T_CFG_SettingsTableRow* CFG_FindSetting(const T_CFG_SettingsTableRow* table,
                                              const char* name)
{
    if (table == nullptr || name == nullptr) return nullptr;
    for (const T_CFG_SettingsTableRow* row = table; row->Name[0] != '\0'; ++row) {
        if (std::strcmp(row->Name, name) == 0) return row;
    }
    return nullptr;
}
