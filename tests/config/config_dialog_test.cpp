// The configuration dialog offscreen, driven through its real controls: each page's bindings
// into the records and into SETTINGS.INI (read back by Python's configparser), the round trip
// through a saved file into a new dialog, Close without Apply, the controls that act at once,
// the apply checks with their messages, and the menu opening the dialog on a page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/child_windows.h"
#include "analysis/channel_spectrum.h"
#include "analysis/long_term_average.h"
#include "analysis/triggered_average.h"
#include "display/display_averaging.h"
#include "display/reference_spectrum.h"
#include "dsp/spectrum_record.h"
#include "engine/ui/circuit_window.h"
#include "references/ui/calibrator_window.h"
#include "references/ui/gps_receiver_window.h"
#include "util/debug_window.h"
#include "util/error_history.h"
#include "util/ui/debug_form.h"
#include "app/window_registry.h"
#include "config/color_df_settings.h"
#include "config/config_hooks.h"
#include "config/config_store.h"
#include "config/freq_marker_settings.h"
#include "config/machine_config.h"
#include "config/ui/config_dialog.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "platform/instance_info.h"
#include "startup_defaults.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"
#include "util/ui/color_button.h"

#include "config_dialog_fixture.h"

namespace config_dialog_test {

namespace {

using namespace config_dialog_test;
using test_support::TempDir;
using test_support::WhenModal;

// ---- the frame ----

TEST_F(ConfigDialog, HasTheFifteenPagesByNameAndCaption)
{
    EXPECT_EQ(dialog_->windowTitle().toStdString(), "Telvoro   Configuration and Display Control");
    auto* pages = Find<QTabWidget>("PC_Config");
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"TS_Spectrum1", "Spectrum (1)"}, {"TS_Spectrum2", ".. (2)"},       {"TS_Spectrum3", ".. (3)"},
        {"TS_Spectrum4", ".. (4)"},       {"TS_CDF", "Radio DF"},           {"TS_FFT_Settings", "FFT"},
        {"TS_AudioSettings", "Audio I/O"}, {"TS_AudioServer", "AD/DA Server"}, {"TS_TrxControl", "TRX Control"},
        {"TS_Memory", "Memory"},          {"TS_Directories", "Filenames"},  {"TS_WaveFile", "Audio Files"},
        {"TS_Markers", "Markers"},        {"TS_System", "System"},          {"TS_FreqResp", "Freq-Resp"}};
    // Stops the test here on a wrong page count. The loops below run up to pages->count() and
    // index the expected list by the same number, so a sixteenth page would otherwise read past
    // the list's end.
    ASSERT_EQ(pages->count(), static_cast<int>(expected.size()));
    for (int i = 0; i < pages->count(); ++i) {
        EXPECT_EQ(pages->widget(i)->objectName().toStdString(), expected[i].first);
        EXPECT_EQ(pages->tabText(i).toStdString(), expected[i].second);
    }
    // The system page has its own pages, which callers select by name.
    dialog_->SelectPage("TS_System", "TS_AdcInput");
    EXPECT_EQ(pages->currentWidget()->objectName(), "TS_System");
    auto* inner = Find<QTabWidget>("PC_System");
    EXPECT_EQ(inner->currentWidget()->objectName(), "TS_AdcInput");
    // Every page is there.
    for (int i = 0; i < pages->count(); ++i) {
        // The flag is gathered over all labels of one page before it is checked, so a page gives
        // one failure carrying its object name rather than one failure per label.
        bool missing = false;
        for (const QLabel* label : pages->widget(i)->findChildren<QLabel*>()) {
            missing = missing || label->text() == "not available in this version";
        }
        EXPECT_FALSE(missing) << pages->widget(i)->objectName().toStdString();
    }
}

// The instance number counts from 0 while the caption counts from 1: InstanceNr 1 gives " [2]".
// The dialog is dropped and opened again after the number changes, so the caption under test
// belongs to a dialog built with the new number.
TEST_F(ConfigDialog, ASecondInstanceShowsItsNumberInTheCaption)
{
    dialog_.reset();
    InstanceInfo.InstanceNr = 1;
    Open();
    EXPECT_TRUE(dialog_->windowTitle().endsWith(" [2]"));
}

TEST_F(ConfigDialog, ApplyRaisesEveryRequestButTheDialogsOwnRefresh)
{
    // Cleared first, so that the bits checked after Apply can only have been raised during this
    // test and are not left over from opening the dialog.
    ConfigChangeFlags = 0;
    QFont bold = Find<QPushButton>("Btn_Apply")->font();
    Type("Ed_SpecGraphArea", "123");  // an edit alone does not mark; the FFT handlers do
    Pick("Combo_FftWindow", 3);
    EXPECT_TRUE(Find<QPushButton>("Btn_Apply")->font().bold());
    Apply();
    // Two bits stand in for the requests that Apply raises. Bit 0x20 has to stay clear: it is the
    // dialog's own refresh, and Apply already shows the records again by itself. The bold font of
    // Btn_Apply is the sign for unapplied changes, so it must go back to normal here.
    EXPECT_NE(ConfigChangeFlags & 0x02, 0u);
    EXPECT_NE(ConfigChangeFlags & 0x10, 0u);
    EXPECT_EQ(ConfigChangeFlags & 0x20, 0u);
    EXPECT_FALSE(Find<QPushButton>("Btn_Apply")->font().bold());
    EXPECT_EQ(UConfig.Display[0].SpecGraphArea, 123);
}

TEST_F(ConfigDialog, TheMainTimersRequestsReachTheDialogOnlyWhileItShows)
{
    // The record is written behind the dialog's back, as another part of the program would do it.
    // The visible dialog picks up 77; once hidden it must ignore the 66, so the field still reads
    // 77. The last two calls run after the dialog is destroyed and pass if they simply return.
    UConfig.Display[0].SpecGraphArea = 77;
    CFGDLG_UpdateControlsWhenVisible();
    EXPECT_EQ(Find<QLineEdit>("Ed_SpecGraphArea")->text(), "77");
    dialog_->hide();
    UConfig.Display[0].SpecGraphArea = 66;
    CFGDLG_UpdateControlsWhenVisible();
    EXPECT_EQ(Find<QLineEdit>("Ed_SpecGraphArea")->text(), "77");
    dialog_.reset();
    CFGDLG_UpdateControlsWhenVisible();  // no dialog: nothing happens
    CFGDLG_ShowFftInfoWhenVisible();
}

// ---- one table per page: control -> record -> SETTINGS.INI ----

struct BindingCase {
    const char* Control;
    const char* Action;  // "click", "type:<text>", "pick:<index>", "text:<combo text>"
    const char* Key;     // section/key in SETTINGS.INI
    const char* Saved;   // the value configparser reads
};

// Runs one test for each table row, each with a SetUp of its own, so the rows do not build on one
// another. The two web stream boxes show it: both change WEB_STREAMS/Options, yet the second row
// expects 4 and not 2 + 4 = 6.
class ConfigDialogBindings : public ConfigDialog, public testing::WithParamInterface<BindingCase> {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because the lines after it use dialog_. UpdateControls
        // then brings the changed record into the controls; without it the box for relative paths
        // would still show its earlier state. The row that clicks Chk_UseRelativePaths relies on
        // this start at 0 to end at 1.
        ConfigDialog::SetUp();
        // File names are saved as typed, not relative to the data folder (a form of its own,
        // tested with that folder's own files).
        UConfig.UseRelativePaths = 0;
        dialog_->UpdateControls(0, 0);
    }
};

// Carries one value the whole way: the action sets the control, Apply moves it into the record,
// the save function writes the file, and configparser reads the key back. A failure names the
// control, but the fault may lie in any of these steps.
TEST_P(ConfigDialogBindings, TheControlsValueReachesTheSettingsFile)
{
    const BindingCase& c = GetParam();
    const std::string action = c.Action;
    // The four prefixes "type:", "pick:" and "text:" aside from plain "click" are all five
    // characters long, which is why substr(5) gives the argument in each branch. "type:" with
    // nothing after it types an empty text, the way the tables test a field's default. An action
    // matching no branch leaves the control alone, so a misspelt one tests the start value.
    if (action == "click") {
        Click(c.Control);
    } else if (action.rfind("type:", 0) == 0) {
        Type(c.Control, action.substr(5).c_str());
    } else if (action.rfind("pick:", 0) == 0) {
        Pick(c.Control, std::stoi(action.substr(5)));
    } else if (action.rfind("text:", 0) == 0) {
        PickText(c.Control, action.substr(5).c_str());
    }
    Apply();
    // "M:" names a key of the machine file.
    const bool machine = std::strncmp(c.Key, "M:", 2) == 0;
    const std::string key = machine ? c.Key + 2 : c.Key;
    const std::string path = machine ? SaveMachine() : SaveSettings();
    const auto values = ReadWithConfigParser(path, {key});
    // A key that did not come back is replaced by a readable text, so the comparison fails with a
    // message instead of at() throwing. The comparison is between texts: "2.5" and "2.50" would
    // count as different.
    EXPECT_EQ(values.count(key) ? values.at(key) : "<no python>", c.Saved) << c.Control;
}

// Defaults: DrawingOptions 0, FreqScaleOptions 0 ... a bit box keeps the other bits of its word
// (the case "Chk_PeakHoldInGraph" runs after the word was given bits of its own).
const BindingCase kSpectrumCases[] = {
    {"Combo_SpectrumStyleAndPosition", "pick:3", "DISPLAY/SpectrumStyleNPos", "3"},
    {"Chk_RotateSpectra", "click", "DISPLAY/SpectrumOrient", "1"},
    {"Chk_DoubleWidthLines", "click", "DISPLAY/WaterLineWidth", "2"},
    {"Chk_NoWaterScroll", "click", "DISPLAY/WaterScrollEnabled", "0"},
    {"Chk_SpBargraph", "click", "DISPLAY/DrawingOptions", "2"},
    {"Ed_SpecGraphArea", "type:150", "DISPLAY/SpecGraphArea", "150"},
    {"CB_SpectrumMaths", "pick:2", "DISPLAY/SpectrumMathOptions", "2"},
    {"Ed_SpPeakHoldTime", "type:2.5", "DISPLAY/PeakInterval", "2.5"},
    {"Ed_WfStripPixels", "type:77", "DISPLAY/WaterStripPixels", "77"},
    {"Chk_Fscale_SplitterForSpectrum", "click", "DISPLAY/FreqScaleOptions", "1"},  // 257 before
    {"Ed_TimeLabelUsedDefd", "type:hh:mm", "DISPLAY/UserTimeLabel", "hh:mm"},
    {"Ed_TimeGridSource", "type:x*2", "DISPLAY/TimeGridSource", "x*2"},
    {"CB_WFScrollOverlap", "pick:3", "DISPLAY/AutoScrollOverlap", "4"},
    {"Chk_TrigSpect1", "click", "FFT_INPUT/TrigOptions", "1"},
    {"Ed_AmplMax", "type:10", "DISPLAY/AmplMax", "10"},
    {"Ed_dBOffsetExpr", "type:3+4", "FFT_OUTPUT/UserDbOffset", "3+4"},
    {"Ed_VisualAGCRef", "type:-90", "DISPLAY/VisualAGCRef", "-90"},
    {"CB_FreqScaleStyle", "pick:0", "DISPLAY/FreqScaleOptions", "256"},  // 257 before
    {"Ed_RadioFreqOffset", "type:1.5k", "DISPLAY/FreqOffset", "1500"},
    {"Ed_AmplBarChnsFromWatchWindow", "type:3, 1,32", "DISPLAY/AmplBarShowChannelsFromWatchWindow", "-2147483643"},
    {"Chk_TimeReassigned", "click", "DISPLAY/ReassignmentFlags", "2"},
    {"CB_SpecTrigCtrl", "pick:1", "FFT_INPUT/TrigOptions", "2"},
    {"Ed_SpecTrigAvrg", "type:5", "FFT_INPUT/TriggeredAverages", "5"},
    {"CB_3DTimeLabels", "pick:2", "DISPLAY/TDTimeLabel", "2"},
    {"Chk_3DHideMainFreqScale", "click", "DISPLAY/TDDisplayOptions", "17"},
    {"Ed_FreeRunningSpeed", "type:250", "SOUND_THREAD/FreeRunningSpeedPcnt", "250"},
    {"Ed_CorrelFmax", "type:", "DISPLAY/CorrelFmax", "96000"},
};
// GoogleTest needs a unique name for each parameter, and one control may fill several rows. The
// index keeps them apart: the four rows for Ed_NumInputChannels become Ed_NumInputChannels_0 to
// Ed_NumInputChannels_3. Inserting a row renames the tests after it, which matters to saved test
// filters.
std::string CaseName(const testing::TestParamInfo<BindingCase>& info)
{
    return std::string(info.param.Control) + "_" + std::to_string(info.index);
}
// FreqScaleOptions starts at 257 = 256 + 1. The splitter box removes the 256 and leaves 1, while
// scale style 0 removes the 1 and leaves 256, so each control must touch its own bit alone. Typed
// frequencies accept a suffix: "1.5k" is saved as 1500.
INSTANTIATE_TEST_SUITE_P(Spectrum, ConfigDialogBindings, testing::ValuesIn(kSpectrumCases), CaseName);

const BindingCase kFftCases[] = {
    {"CB_FftType", "pick:1", "FFT_INPUT/ComplexFFT", "1"},
    {"Ed_FftLoSweepRate", "type:2.5", "FFT_INPUT/LoSweepRate", "2.5"},
    {"Chk_SpectrumConsiderFOCal", "click", "FFT_INPUT/ApplyFOCalib", "0"},  // on by default
    {"Ed_FftAverage", "type:7", "FFT_INPUT/Average", "7"},
    {"CB_FftOutType", "pick:2", "FFT_OUTPUT/NeedPhaseInfo", "2"},
    {"Ed_FftSmoothing", "type:4", "FFT_INPUT/BinSmoothing", "4"},
    {"Combo_FftRateDivisor", "pick:5", "FFT_INPUT/RateDivisor", "8"},
    {"Combo_InputFftSize", "text:4096", "FFT_INPUT/NrOfSamples", "4096"},
    {"Combo_FftWindow", "pick:4", "FFT_INPUT/WindowFunc", "4"},
};
// The divisor box stores the number it lists and not the position picked: entry 5 is saved as 8.
// The window box does store its position, so 4 stays 4. A reordered list would therefore harm the
// two settings in different ways.
INSTANTIATE_TEST_SUITE_P(Fft, ConfigDialogBindings, testing::ValuesIn(kFftCases), CaseName);

const BindingCase kRadioDfCases[] = {
    {"CB_CDF_Antenna", "pick:1", "ColorDF/AntennaSetup", "1"},
    {"CB_CDF_IntScaling", "pick:3", "ColorDF/IntensityScaling", "3"},
    {"CB_CDF_NullingPattern", "pick:2", "ColorDF/NullingCardioid", "2"},
    {"Ed_CDF_NullDir2", "type:45", "ColorDF/NullDirection2", "45"},
    {"Ed_CDF_HEweight", "type:", "ColorDF/Null_H_E_Weight", "1"},
    {"Ed_CDFAngleOffset", "type:12", "ColorDF/AngleOffset", "12"},
    {"Chk_RdfUseCalib", "click", "ColorDF/UseCalib", "1"},
    {"Ed_CDF_CalFile", "type:cal.fre", "ColorDF/CalibFile", "cal.fre"},
};
// An empty Ed_CDF_HEweight is saved as 1 and not as 0, so clearing that field means going back to
// its default.
INSTANTIATE_TEST_SUITE_P(RadioDf, ConfigDialogBindings, testing::ValuesIn(kRadioDfCases), CaseName);

const BindingCase kMarkerCases[] = {
    {"Chk_HideAllMarkers", "click", "FREQ_MARKERS/Hidden", "0"},
    {"Chk_ShowMarkersInScreenshot", "click", "FREQ_MARKERS/ShowInScreenshot", "1"},
    {"Chk_RefVisible", "click", "SPECTRUM_REF/Visible", "1"},
    {"Chk_RefSubtract", "click", "SPECTRUM_REF/Subtract", "1"},
};
INSTANTIATE_TEST_SUITE_P(Markers, ConfigDialogBindings, testing::ValuesIn(kMarkerCases), CaseName);

// Typed numbers out of what loading a file allows are held to those limits.
const BindingCase kAudioCases[] = {
    {"Ed_NumInputChannels", "type:2", "SOUND_THREAD/ADC_Channels", "2"},
    {"Ed_NumInputChannels", "type:9", "SOUND_THREAD/ADC_Channels", "4"},
    {"Ed_NumInputChannels", "type:0", "SOUND_THREAD/ADC_Channels", "1"},
    {"Ed_NumInputChannels", "type:x", "SOUND_THREAD/ADC_Channels", "2"},
    {"Ed_NumOutputChannels", "type:1", "SOUND_THREAD/DAC_Channels", "1"},
    {"CB_BitsPerSample", "pick:2", "SOUNDCARD/BitsPerSample", "24"},
    {"CB_BitsPerSample", "pick:0", "SOUNDCARD/BitsPerSample", "8"},
    {"Ed_InputLatencyComp_ms", "type:30", "SOUND_THREAD/AudioInputLatency_ms", "30"},
    {"Ed_OutputLatencyComp_ms", "type:x", "SOUND_THREAD/AudioOutputLatency_ms", "100"},
    {"Chk_MinimizeLatency", "click", "SOUND_THREAD/MinimizeLatency", "1"},
    {"Ed_InputTimeout", "type:750", "M:SOUNDCARD/InputTimeout_ms", "750"},
    {"Ed_InputDrvParams", "type:p=1", "M:SOUNDCARD/AudioInputDriverParamStr", "p=1"},
    {"Ed_OutputDrvParams", "type:q=2", "M:SOUNDCARD/AudioOutputDriverParamStr", "q=2"},
    {"CB_SoundInputDevice", "text:SDR-IQ / SDR-14", "M:SOUNDCARD/AudioInputDeviceOrDriver", "SDR-IQ / SDR-14"},
    {"CB_SoundInputDevice", "text:COM3 (occupied)", "M:SOUNDCARD/AudioInputDeviceOrDriver", "COM3"},
    {"CB_SoundOutputDevice", "text:None (no audio output at all)", "M:SOUNDCARD/AudioOutputDeviceOrDriver",
     "None (no audio output at all)"},
    {"Combo_InputSampleRate", "text:96000", "SOUNDCARD/SampleRate", "96000"},
    {"Combo_InputSampleRate", "text:(type..!)", "SOUNDCARD/SampleRate", "11025"},
    {"Combo_InputSampleRateDivisor", "pick:2", "SOUNDCARD/SampleRateDivisor", "4"},
    {"Chk_UseDifferentOutputSR", "click", "SOUNDCARD/UseDifferentOutputSR", "1"},
    {"Chk_ResampleToNominalOutputSR", "click", "SOUNDCARD/ResampleToNominalOutputSR", "1"},
    {"CB_ResampleQuality", "pick:2", "SOUNDCARD/ResampleQuality1", "2"},
    {"Cb_SyncdResample", "pick:1", "SR_CALIBRATOR/ResampleInputMode", "1"},
};
// The input channel count is held to 1 to 4: 9 becomes 4 and 0 becomes 1, while text that is no
// number ends as 2. Device names lose their remark, so "COM3 (occupied)" is saved as "COM3". The
// hint entry "(type..!)" of the sample rate box is no number either and leaves 11025 in the file.
INSTANTIATE_TEST_SUITE_P(AudioIo, ConfigDialogBindings, testing::ValuesIn(kAudioCases), CaseName);

const BindingCase kServerCases[] = {
    {"Chk_ConsADCfile", "click", "AUDIO_FILE_IO/ConsADCactive", "1"},
    {"Ed_ConsADCfname", "type:in.dat", "AUDIO_FILE_IO/ConsADCfile", "in.dat"},
    {"Ed_CmdToStartADserver", "type:srv /go", "AUDIO_FILE_IO/CmdToStartADCfile", "srv /go"},
    {"Ed_CmdToStopADserver", "type:srv /quit", "AUDIO_FILE_IO/CmdToStopADCfile", "srv /quit"},
    {"Chk_ProdDACfile", "click", "AUDIO_FILE_IO/ProdDACactive", "1"},
    {"Ed_ProdDACfname", "type:out.dat", "AUDIO_FILE_IO/ProdDACfile", "out.dat"},
    {"Ed_CmdToStartDAserver", "type:d", "AUDIO_FILE_IO/CmdToStartDACfile", "d"},
    {"Ed_CmdToStopDAserver", "type:e", "AUDIO_FILE_IO/CmdToStopDACfile", "e"},
    {"Ed_MaxAudioServerFileSize", "type:128", "AUDIO_FILE_IO/MaxServerFileSizeKb", "128"},
    {"Ed_MaxAudioServerFileSize", "type:", "AUDIO_FILE_IO/MaxServerFileSizeKb", "64"},
    {"Chk_RcvCopydataMsg", "click", "AUDIO_FILE_IO/RcvAudioViaCopydata", "1"},
    {"Chk_SndCopydataMsg", "click", "AUDIO_FILE_IO/SendAudioViaCopydata", "1"},
    {"Ed_SndCopydataTo", "type:peer", "AUDIO_FILE_IO/SendCopydataTo", "peer"},
};
// An emptied Ed_MaxAudioServerFileSize is saved as 64, not as 0, whereas a typed 128 goes through
// unchanged.
INSTANTIATE_TEST_SUITE_P(AudioServer, ConfigDialogBindings, testing::ValuesIn(kServerCases), CaseName);

const BindingCase kMemoryAndFileCases[] = {
    {"Ed_SpectrumBufSize_RAM_MByte", "type:100", "M:MEMORY/MaxSpectrumBufferSize_RAM_MB", "100"},
    {"Ed_SpectrumBufSize_RAM_MByte", "type:2", "M:MEMORY/MaxSpectrumBufferSize_RAM_MB", "5"},
    {"Ed_SpectrumBufSize_RAM_MByte", "type:5000", "M:MEMORY/MaxSpectrumBufferSize_RAM_MB", "1024"},
    {"Chk_UseFileAsSpectrumBuffer", "click", "M:MEMORY/UseFileAsSpectrumBuffer", "1"},
    {"Ed_SpectrumBufferName", "type:hist.bin", "M:MEMORY/SpectrumBufferFileName", "hist.bin"},
    {"Ed_MaxSpectrumBufSizeMB", "type:80", "M:MEMORY/MaxSpectrumBufferFileSizeMB", "80"},
    {"Ed_MaxSpectrumBufFftBins", "type:-42", "SPECTRUM_BUFFER/MaxSpectrumBufferFftBins", "0"},
    {"Chk_UpdateSpecBufPreview", "click", "SPECTRUM_BUFFER/PeriodicUpdateOvw", "1"},
    {"Ed_PeriodicSaveSpecBuf", "type:15", "M:MEMORY/PeriodicallySave", "15"},
    {"Ed_SpecRefFilename", "type:/tmp/ref.txt", "SPECTRUM_REF/FileName", "/tmp/ref.txt"},
    {"Ed_FnameCaptureImage", "type:/tmp/cap", "CAPTURE/SequenceName", "/tmp/cap"},
    {"Ed_FnCommandFile", "type:/tmp/cmd.txt", "INTERPRETER/CommandFileName", "/tmp/cmd.txt"},
    {"Ed_FnRecordedAudio", "type:/tmp/rec.wav", "WAVE_SAVE/TrigRecorderFile", "/tmp/rec.wav"},
    {"Ed_StationFrequencyList", "type:a.csv, b.txt", "GENERAL/FrequencyListFile", "a.csv, b.txt"},
    {"Ed_InputWebstreamLog", "type:/tmp/in.ogg", "WEB_STREAMS/InputAudioLog", "/tmp/in.ogg"},
    {"Chk_LogInputStream", "click", "WEB_STREAMS/Options", "2"},
    {"Chk_LogOutputStream", "click", "WEB_STREAMS/Options", "4"},
    {"Ed_OutputWebstreamConfigFile", "type:/tmp/s.txt", "WEB_STREAMS/OutputStreamConfig", "/tmp/s.txt"},
    {"Ed_HtmlBrowser", "type:/usr/bin/firefox", "M:SYSTEM/HtmlBrowser", "/usr/bin/firefox"},
    {"Chk_UseRelativePaths", "click", "GENERAL/UseRelativePaths", "1"},
    {"Chk_SaveWaveDownsampled", "click", "WAVE_SAVE/Downsampled", "1"},
    {"Ed_SaveWaveMinRate", "type:2k", "WAVE_SAVE/SampleRate", "2000"},
    {"Chk_SaveWaveInvertQ", "click", "WAVE_SAVE/InvertQChannel", "1"},
    {"CB_WaveSaveBitsPerSample", "pick:3", "WAVE_SAVE/BitsPerSample", "32"},
    {"Chk_SaveWaveAsRawFile", "click", "WAVE_SAVE/WaveFileFormat", "1"},
    {"Chk_SaveWaveInfosInHeader", "click", "WAVE_SAVE/InfoInHeader", "0"},  // on by default
    {"Ed_SaveWaveMaxSize", "type:2000", "WAVE_SAVE/MaxFileSize", "2000"},
    {"Rb_SaveWaveAppend", "click", "WAVE_SAVE/WaveSaveFileMode", "1"},
    {"Chk_EndlessPlayLoop", "click", "WAVE_ANALYSIS/PlayInLoops", "1"},
    {"CB_FileAnalysisSpeed", "pick:2", "WAVE_ANALYSIS/WaveAnalysisSp", "2"},
    {"Chk_TrigRecording", "click", "WAVE_SAVE/Flags", "1"},
    {"Chk_WSUseUniTrig", "click", "WAVE_SAVE/Flags", "2"},
    {"Ed_WS_Pretrig", "type:2.5", "WAVE_SAVE/PreTrigSeconds", "2.5"},
    {"Ed_WS_FileNr", "type:42", "WAVE_SAVE/FileIndex", "42"},
    {"Cb_WSFileMode", "pick:2", "WAVE_SAVE/TrigRecorderFileMode", "2"},
};
// The spectrum buffer size is held to 5 to 1024 MB: 2 becomes 5 and 5000 becomes 1024. A negative
// bin count of -42 becomes 0. The stream log boxes use the bits 2 and 4 of one word, and the two
// trigger boxes the bits 1 and 2 of WAVE_SAVE/Flags.
INSTANTIATE_TEST_SUITE_P(MemoryAndFiles, ConfigDialogBindings, testing::ValuesIn(kMemoryAndFileCases), CaseName);

const BindingCase kSystemCases[] = {
    {"Ed_UTC_offset_hours", "type:-5.5", "M:SYSTEM/SecondsAddedToUTC_for_Display", "-19800"},
    {"Chk_GetTimeZoneFromOS", "click", "M:SYSTEM/GetTimeZoneFromOS", "0"},  // on by default
    {"RBtn_ClockSourceRTC", "click", "SOUND_THREAD/PrimaryTimeSource", "1"},
    {"RBtn_ClockSourceAudio", "click", "SOUND_THREAD/PrimaryTimeSource", "0"},
    {"Ed_CurrPos", "type:JO31", "M:GPS_RECEIVER/InitialLat_asec", "18540000"},  // 51.5 degrees north
    {"Chk_ShowWindowsInTaskBar", "click", "MAIN_WINDOW/ShowWindowsInTaskBar", "1"},
    {"Ed_DebugFlags", "type:3", "GENERAL/DebugFlags", "3"},
    {"Chk_LockWindows", "click", "GENERAL/LockWindows", "1"},
    {"Chk_MinimizeToSystemTray", "click", "MAIN_WINDOW/MinimizeToSystemTray", "1"},
    {"Ed_AudioChunkSize", "type:100", "M:SOUNDCARD/AudioChunkSize_ms", "100"},
    {"Ed_AudioChunkSize", "type:99999", "M:SOUNDCARD/AudioChunkSize_ms", "2000"},
    {"Chk_EnableDDE", "click", "GENERAL/EnableDDE", "1"},
    {"Ed_AThreadPrio", "type:2", "M:SYSTEM/AudioThreadPriority", "2"},
    {"Chk_DisableOverloadDetection", "click", "M:SYSTEM/DisableOverloadDetection", "1"},
    {"Chk_UseMousewheelToZoomOrScroll", "click", "GENERAL/UseMousewheelToZoomOrScroll", "0"},  // on by default
    {"Chk_ConfirmExit", "click", "M:SYSTEM/ConfirmExit", "1"},
    {"Ed_MaxInputVolt", "type:2.5", "AUDIO_FILE_IO/AdcFullScaleInputVoltage", "2.5"},
    {"Ed_MaxInputVolt", "type:-1", "AUDIO_FILE_IO/AdcFullScaleInputVoltage", "1"},
    {"Ed_InputImpedance", "type:50", "AUDIO_FILE_IO/AdcInputImpedance", "50"},
};
// The time offset is typed in hours and saved in seconds: -5.5 * 3600 = -19800. The locator JO31
// yields 51.5 degrees, and 51.5 * 360000 = 18540000, so that value is kept in hundredths of an arc
// second. A chunk size of 99999 is cut to 2000, and a negative full scale voltage falls back to 1.
INSTANTIATE_TEST_SUITE_P(System, ConfigDialogBindings, testing::ValuesIn(kSystemCases), CaseName);

// Starts from a word with two foreign bits set. The box owns bit 0x08, so 0x0101 must become
// 0x0109, which the file holds in decimal as 256 + 9 = 265. An apply that rebuilt the word from
// this box alone would lose 0x0101.
TEST_F(ConfigDialog, ABitBoxKeepsTheOtherBitsOfItsWord)
{
    UConfig.Display[0].DrawingOptions = 0x0101;
    dialog_->UpdateControls(0, 0);
    Click("Chk_PeakHoldInGraph");
    Apply();
    EXPECT_EQ(UConfig.Display[0].DrawingOptions, 0x0109);
    const auto values = ReadWithConfigParser(SaveSettings(), {"DISPLAY/DrawingOptions"});
    EXPECT_EQ(values.at("DISPLAY/DrawingOptions"), "265");
}

TEST_F(ConfigDialog, MarkerRowsGoIntoTheMarkerRecords)
{
    // Row 5 of the grid belongs to Marker[5]. Column 1 holds the name, 2 the value, 3 the type and
    // colour in one text, 4 the VFO flag and 7 the info text. The table takes ownership of each
    // item passed to setItem, so the test does not delete them.
    auto* grid = Find<QTableWidget>("Sg_Markers");
    grid->setItem(5, 1, new QTableWidgetItem("beacon"));
    grid->setItem(5, 2, new QTableWidgetItem("12500"));
    grid->setItem(5, 3, new QTableWidgetItem("sw,0x0000FF"));
    grid->setItem(5, 4, new QTableWidgetItem("1"));
    grid->setItem(5, 7, new QTableWidgetItem("info"));
    Apply();
    const T_FreqMarker& m = UConfig.FreqMarkers.Marker[5];
    EXPECT_STREQ(m.Name, "beacon");
    EXPECT_STREQ(m.Type, "sw");
    // The cell text "sw,0x0000FF" is split at the comma into the type "sw" and the colour 0x0000FF
    // = 255. After Apply the cell has to show the same text again, which checks the way back from
    // record to grid as well.
    EXPECT_EQ(m.Color, 255);
    EXPECT_EQ(m.FreqIncludesVFO, 1);
    EXPECT_STREQ(m.InfoStr, "info");
    // The frequency goes to the running state in FreqMarkerState and not into the marker's
    // configuration record. MarkerChanged has to be set along with it, as the sign that the value
    // was changed.
    EXPECT_DOUBLE_EQ(FreqMarkerState[5].CurrValue, 12500.0);
    EXPECT_EQ(FreqMarkerState[5].MarkerChanged, 1);
    EXPECT_EQ(grid->item(5, 3)->text(), "sw,0x0000FF");
    // A value that does not evaluate, or none, leaves the marker where it is.
    grid->item(5, 2)->setText("nonsense(");
    Apply();
    EXPECT_DOUBLE_EQ(FreqMarkerState[5].CurrValue, 12500.0);
    grid->item(5, 2)->setText("");
    Apply();
    EXPECT_DOUBLE_EQ(FreqMarkerState[5].CurrValue, 12500.0);
    const auto values = ReadWithConfigParser(SaveSettings(), {"FREQ_MARKERS/Name5", "FREQ_MARKERS/Type5", "FREQ_MARKERS/Color5"});
    EXPECT_EQ(values.at("FREQ_MARKERS/Name5"), "beacon");
    EXPECT_EQ(values.at("FREQ_MARKERS/Type5"), "sw");
    EXPECT_EQ(values.at("FREQ_MARKERS/Color5"), "255");
}

// Nothing calls UpdateControls after the value goes from 1000 to 2000, so the new text can only
// come from the dialog's own periodic refresh. The marker page has to be in front for it.
TEST_F(ConfigDialog, TheMarkerPageRefreshesAMarkerMovedWhileItShows)
{
    std::strcpy(UConfig.FreqMarkers.Marker[2].Name, "moving");
    FreqMarkerState[2].CurrValue = 1000.0;
    dialog_->UpdateControls(0, 0);
    dialog_->SelectPage("TS_Markers");
    // Takes the focus out of the grid before the marker moves, so the refresh is tested with no
    // cell in use by the user.
    Find<QPushButton>("Btn_Close")->setFocus();
    FreqMarkerState[2].CurrValue = 2000.0;
    auto* grid = Find<QTableWidget>("Sg_Markers");
    // The cell may have no item at all until it is filled, hence the null check before its text is
    // read. The wait ends as soon as the text is right; the 10000 is just the limit for a slow
    // machine.
    EXPECT_TRUE(WaitFor([grid] { return grid->item(2, 2) != nullptr && grid->item(2, 2)->text() == "2000"; }, 10000));
}

// ---- round trip and Close without Apply ----

// Sets a non-default value in every control of the six pages.
void EditEverything(ConfigDialog* test, QWidget* dialog)
{
    (void)test;
    // These boxes double a setting that another control also sets; Chk_Show3DSpectrum, for
    // example, follows the arrangement list. Clicking both partners would switch the setting there
    // and back and leave it at its default, so the test would no longer prove anything about it.
    static const char* const kMirrors[] = {"Chk_AmplBarVis2", "Chk_TrigSpect2", "Chk_Show3DSpectrum", "Chk_CDF_PosAngles"};
    static const char* const kPages[] = {"TS_Spectrum1", "TS_Spectrum2", "TS_Spectrum3", "TS_Spectrum4",
                                         "TS_CDF",       "TS_FFT_Settings", "TS_Markers", "TS_FreqResp"};
    // The boxes are collected before the first click, but isEnabled is asked right before each
    // one. A box that an earlier click has disabled is thus left alone, as a user could not reach
    // it either.
    std::vector<QCheckBox*> boxes;
    for (const char* page : kPages) {
        for (QCheckBox* box : dialog->findChild<QWidget*>(page)->findChildren<QCheckBox*>()) boxes.push_back(box);
    }
    for (QCheckBox* box : boxes) {
        bool mirror = false;
        for (const char* m : kMirrors) mirror = mirror || box->objectName() == m;
        if (!mirror && box->isEnabled()) box->click();
    }
    // Controls that act at once must stay out of this list: the section widths such as Ed_Ch1Width
    // write to the record while typed, and CloseWithoutApplyLeavesTheRecordsAsTheyWere uses these
    // same edits and expects untouched records. The saturation track bar is missing below for the
    // same reason.
    const std::pair<const char*, const char*> edits[] = {
        {"Ed_SpecGraphArea", "111"},     {"Ed_SpPeakHoldTime", "3.5"},      {"Ed_WfStripPixels", "33"},
        {"Ed_LTAvrgHalfLife", "2.5"},    {"Ed_TimeLabelUsedDefd", "hh"},   {"Ed_TimeGridSource", "x"},
        {"Ed_AmplMin", "-90"},           {"Ed_AmplMax", "-10"},             {"Ed_dBOffsetExpr", "5"},
        {"Ed_VisualAGCRef", "-80"},      {"Ed_FScaleSize", "20"},           {"Ed_RadioFreqOffset", "100"},
        {"Ed_AmplBarSize", "40"},        {"Ed_AmplBarRange", "50"},         {"Ed_AmplBarChnsFromWatchWindow", "2,4"},
        {"Ed_SpecTrigAvrg", "3"},          {"Ed_FreeRunningSpeed", "200"},
        {"Ed_CursorExpression1", "t"},   {"Ed_CorrelFmin", "10"},           {"Ed_CorrelFmax", "900"},
        {"Ed_FftLoSweepRate", "1.5"},    {"Ed_FftAverage", "2"},            {"Ed_FftSmoothing", "3"},
        {"Ed_CDF_NullDir", "10"},        {"Ed_CDF_HEweight", "0.5"},        {"Ed_CDF_NullPwrCorr", "0.25"},
        {"Ed_CDFAngleOffset", "7"},      {"Ed_CDF_CalFile", "x.fre"},
    };
    for (const auto& [name, text] : edits) {
        // The name must be that of a line edit in the dialog, since findChild returns null for
        // anything else. setText raises textChanged but not textEdited, so handlers tied to real
        // typing do not run here.
        auto* edit = dialog->findChild<QLineEdit*>(name);
        edit->setText(QString::fromUtf8(text));
    }
    // The lists come after the boxes and edits, so where controls influence each other the list
    // has the last word. CB_FftOutUnit is left out on purpose of safety for the run: picking a
    // unit there can raise a question, and no answer is prepared here.
    const std::pair<const char*, int> combos[] = {
        {"Combo_SpectrumStyleAndPosition", 2}, {"CB_SpectrumMaths", 1}, {"CB_TimeLabelType", 3}, {"CB_TimeGridStyle", 2},
        {"CB_WFScrollOverlap", 2}, {"Cb_VisualAGCMode", 2}, {"CB_FreqScaleStyle", 1}, {"CB_SpecTrigCtrl", 1},
        {"CB_3DTimeLabels", 3}, {"Combo_FftWindow", 5}, {"CB_FftOutType", 3}, {"Combo_FftRateDivisor", 2},
        {"CB_CDF_Antenna", 1}, {"CB_CDF_IntScaling", 2}, {"CB_CDF_IntSource", 2}, {"CB_CDF_ColorScheme", 1},
        {"CB_CDF_NullingPattern", 3}, {"CB_CDF_RotDir", 1},
    };
    for (const auto& [name, index] : combos) dialog->findChild<QComboBox*>(name)->setCurrentIndex(index);
    dialog->findChild<TColorButton*>("Pnl_SpectrumPen3Color")->SetBackColor(0x123456);
    dialog->findChild<TColorButton*>("Pnl_SpectrumRef")->SetBackColor(0x00FF00);
    auto* grid = dialog->findChild<QTableWidget*>("Sg_Markers");
    // Row 7 gets a name and a colour but no frequency, so the round trip also covers a marker
    // whose value cell was not filled in.
    grid->setItem(7, 1, new QTableWidgetItem("seventh"));
    grid->setItem(7, 3, new QTableWidgetItem("s,0x00FF00"));
}

// Compares the controls after Apply with those of a second dialog that knows the values only
// through the file. Any break in storing, saving, loading or showing a control turns up as a
// difference under that control's name.
TEST_F(ConfigDialog, EveryControlSurvivesApplySaveAndLoadIntoANewDialog)
{
    EditEverything(this, dialog_.get());
    Apply();
    // Taken after Apply and not before it, because Apply may correct values and shows the records
    // again. What has to survive is the corrected state, not the raw typed text.
    const auto applied = Snapshot(dialog_.get());
    EXPECT_EQ(Find<QComboBox>("Combo_FftWindow")->currentIndex(), 5);  // the edits held
    const std::string path = SaveSettings();
    // The first dialog goes before the records are reset, and the defaults are restored before
    // loading. Otherwise the old values would still be in memory, and a key missing from the file
    // would go unnoticed.
    dialog_.reset();
    config_test::StartUpDefaults();
    CFG_LoadConfig(path.c_str(), CFG_USER_SECTIONS);
    Open();
    const auto loaded = Snapshot(dialog_.get());
    for (const auto& [name, value] : applied) {
        // These two are left out of the comparison. Mem_FftInfo, for one, is a text worked out
        // from the settings and not something a user enters or a file keeps.
        if (name == "Ed_dBOffsetResult" || name == "Mem_FftInfo") continue;
        EXPECT_EQ(loaded.at(name), value) << name;
    }
}

TEST_F(ConfigDialog, CloseWithoutApplyLeavesTheRecordsAsTheyWere)
{
    // Whole copies of the three records are taken before any edit. The user record is not const,
    // because the window's place has to be carried over into the copy before the comparison.
    T_UConfig user = UConfig;
    const T_ColorDFConfig rdf = ColorDFConfig;
    const T_MConfig machine = MConfig;
    EditEverything(this, dialog_.get());
    Click("Btn_Close");
    EXPECT_FALSE(dialog_->isVisible());
    user.ConfigWindow = UConfig.ConfigWindow;  // closing keeps the window's place
    // The records are compared byte by byte, so a field added later is covered without a change
    // here. It also means that any control acting at once would make this test fail if
    // EditEverything touched it.
    EXPECT_EQ(std::memcmp(&user, &UConfig, sizeof user), 0);
    EXPECT_EQ(std::memcmp(&rdf, &ColorDFConfig, sizeof rdf), 0);
    EXPECT_EQ(std::memcmp(&machine, &MConfig, sizeof machine), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));  // nothing written
    // Shown again, the dialog shows the records, not the dropped edits.
    dialog_->show();
    QApplication::processEvents();
    // EditEverything had put 111 into this field. Comparing with the record instead of a fixed
    // number keeps the check valid when the default changes.
    EXPECT_EQ(Find<QLineEdit>("Ed_SpecGraphArea")->text().toInt(), UConfig.Display[0].SpecGraphArea);
}

// The controls that act at once: each changes its record before any apply.
TEST_F(ConfigDialog, SectionWidthsActAsTheyAreTyped)
{
    // The fields for channels 1 and 5 go to different places: the first is an entry of
    // SplitFreqPercent, the fifth has a value of its own, CorrelogramWidthPercent. Both are
    // checked without Apply, and Close must not take the typed width back.
    Type("Ed_Ch1Width", "150");
    EXPECT_EQ(UConfig.Display[0].SplitFreqPercent[0], 150);
    Type("Ed_Ch5Width", "30");
    EXPECT_EQ(UConfig.Display[0].CorrelogramWidthPercent, 30);
    Click("Btn_Close");
    EXPECT_EQ(UConfig.Display[0].SplitFreqPercent[0], 150);
}

TEST_F(ConfigDialog, TheSaturationTrackBarActsAtOnce)
{
    // The track bar counts in hundredths of the stored ratio: position 40 is 0.4. A stored 1.5
    // would be position 150 and stops at the bar's end, 100, so the following Apply writes 1.0 and
    // the record ends within the bar's range.
    Find<QSlider>("TB_CDF_ExtraSaturation")->setValue(40);
    EXPECT_FLOAT_EQ(ColorDFConfig.ExtraColourSat, 0.4f);
    ColorDFConfig.ExtraColourSat = 1.5f;
    dialog_->UpdateControls(0, 0);
    EXPECT_EQ(Find<QSlider>("TB_CDF_ExtraSaturation")->value(), 100);
    Apply();
    EXPECT_FLOAT_EQ(ColorDFConfig.ExtraColourSat, 1.0f);
}

// Answers the next colour dialog with the colour.
void AnswerColourDialog(QColor colour)
{
    // Has to be called before the click that opens the dialog, because a modal dialog holds up the
    // clicking code until it is answered. The colour is captured by value, since the handler runs
    // after this function has returned.
    WhenModal<QColorDialog>([colour](QColorDialog* dialog) {
        dialog->setCurrentColor(colour);
        dialog->accept();
    });
}

TEST_F(ConfigDialog, AMarkerColourActsAtOnce)
{
    std::strcpy(UConfig.FreqMarkers.Marker[3].Name, "m4");
    dialog_->UpdateControls(0, 0);
    dialog_->ShowMarker(3);
    // Markers are counted from 0 in the records and from 1 on the button, so index 3 reads
    // "Marker4".
    EXPECT_EQ(Find<QPushButton>("Pnl_MarkerSample")->text(), "Marker4");
    AnswerColourDialog(QColor(0, 0, 255));
    Click("Pnl_MarkerSample");
    // Stored colours have red in the lowest byte and blue in the highest: pure blue, QColor(0, 0,
    // 255), becomes 0xFF0000. The grid cell shows the same number after the type, so only the last
    // eight characters of its text are compared.
    EXPECT_EQ(UConfig.FreqMarkers.Marker[3].Color, 0xFF0000);
    EXPECT_EQ(FreqMarkerState[3].ColorChanged, 1);
    EXPECT_EQ(Find<QTableWidget>("Sg_Markers")->item(3, 3)->text().right(8), "0xFF0000");
}

TEST_F(ConfigDialog, APanelColourWaitsForApply)
{
    // Three different components reveal a swapped byte order: red 1, green 2 and blue 3 must give
    // 0x030201. Unlike the marker colour, this one stays in the button until Apply, which the
    // check between the click and Apply proves.
    AnswerColourDialog(QColor(1, 2, 3));
    Click("Pnl_SpectrumGridColor");
    EXPECT_EQ(Find<TColorButton>("Pnl_SpectrumGridColor")->BackColor(), 0x030201);
    EXPECT_NE(UConfig.Display[0].SpectrumGridColor, 0x030201);
    Apply();
    EXPECT_EQ(UConfig.Display[0].SpectrumGridColor, 0x030201);
}

TEST_F(ConfigDialog, AWaterfallLabelColourEqualToItsBackgroundGetsTheContrastingFace)
{
    // Text and background are both white in the record, which would make the sample unreadable.
    // The panel keeps the stored white as its text colour and shows a black face instead; the
    // record's background colour is not what the face shows in this case.
    UConfig.Display[0].WaterLabelTextColor = 0xFFFFFF;
    UConfig.Display[0].WaterLabelBkgndColor = 0xFFFFFF;
    dialog_->UpdateControls(0, 0);
    auto* panel = Find<TColorButton>("Pnl_WaterLabelTextColor");
    EXPECT_EQ(panel->ForeColor(), 0xFFFFFF);
    EXPECT_EQ(panel->BackColor(), 0x000000);
}

// ---- the apply checks ----

TEST_F(ConfigDialog, ScrollIntervalsShowInTheirUnit)
{
    struct Case {
        double Seconds;
        const char* Text;
        const char* Unit;
    };
    // The unit follows from the size of the interval: 0.2 s is shown as 200 ms, 45 s stays in
    // seconds and 600 s becomes 10 min. The case 0.0125 s needs a decimal place, 12.5 ms, and
    // would come back changed if the text were rounded to whole numbers.
    for (const Case& c : {Case{0.2, "200", "Rbtn_WaterScroll_ms"}, Case{45.0, "45", "Rbtn_WaterScroll_sec"},
                          Case{600.0, "10", "Rbtn_WaterScroll_min"}, Case{0.02, "20", "Rbtn_WaterScroll_ms"},
                          Case{0.0125, "12.5", "Rbtn_WaterScroll_ms"}}) {
        UConfig.Display[0].AutoScrollSpeed = 0;
        UConfig.Display[0].WaterScrollInterval = c.Seconds;
        dialog_->UpdateControls(0, 0);
        EXPECT_EQ(Find<QLineEdit>("Ed_WaterfallScrollInterval")->text().toStdString(), c.Text) << c.Seconds;
        EXPECT_TRUE(Find<QRadioButton>(c.Unit)->isChecked()) << c.Seconds;
        Apply();  // shown and stored again: unchanged
        // Apply turns the shown text and unit back into seconds. The small tolerance allows for
        // the last binary digits lost on the way through text and unit factor, but not for a
        // rounded display.
        EXPECT_NEAR(UConfig.Display[0].WaterScrollInterval, c.Seconds, 1e-12);
    }
}

TEST_F(ConfigDialog, AZeroScrollIntervalIsCorrectedAndMarked)
{
    UConfig.Display[0].AutoScrollSpeed = 0;
    dialog_->UpdateControls(0, 0);
    // An interval of 0 is not refused but replaced by 0.0005 s, that is half a millisecond. The
    // user is told in two ways: the field turns light red, and the dialog keeps the error flag
    // with its text for the caller.
    Type("Ed_WaterfallScrollInterval", "0");
    Apply();
    EXPECT_DOUBLE_EQ(UConfig.Display[0].WaterScrollInterval, 0.0005);
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_WaterfallScrollInterval")), CFGDLG_LIGHT_RED);
    EXPECT_TRUE(dialog_->ApplyError());
    EXPECT_EQ(dialog_->ApplyErrorText(), "Suspicious waterfall scroll interval");
}

// The minimum of 10 lies above the maximum of -10. Apply reports this and marks both fields, since
// either could be the wrong one, yet it stores the two values as typed.
TEST_F(ConfigDialog, ABadAmplitudeRangeIsReportedAndStoredAllTheSame)
{
    Type("Ed_AmplMin", "10");
    Type("Ed_AmplMax", "-10");
    Apply();
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_AmplMin")), CFGDLG_LIGHT_RED);
    EXPECT_EQ(CfgMarkOf(Find<QLineEdit>("Ed_AmplMax")), CFGDLG_LIGHT_RED);
    const QStringList lines = Find<QPlainTextEdit>("Memo_Messages")->toPlainText().split('\n');
    // The messages are counted from the end, because the memo may hold earlier lines. The size
    // check protects the three index calculations below. The texts are compared letter for letter,
    // so a reworded message must be changed here too.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 3], "Error: illegal amplitude- (or magnitude-) range !");
    EXPECT_EQ(lines[lines.size() - 2], "Warning: Some parameters were corrected !");
    EXPECT_EQ(lines[lines.size() - 1], " (Bad amplidude or magnitude range for the spectrum display)");
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].AmplMin, 10.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[1].AmplMax, -10.0);  // shared: both channels
}

TEST_F(ConfigDialog, ASharedRangeChangesBothChannelSectionsOnly)
{
    // With a shared range, a value typed while channel index 2 is edited still goes to the
    // sections 0 and 1. Section 2 itself must keep its former value, which is why that is read
    // before the typing.
    UConfig.Display[0].ChnIndividualContrast = 0;
    dialog_->SetEditedChannel(2);
    dialog_->UpdateControls(0, 2);
    const double before = UConfig.Display[0].Section[2].AmplMin;
    Type("Ed_AmplMin", "-77");
    dialog_->ApplyControls(0, 2);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].AmplMin, -77.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[1].AmplMin, -77.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[2].AmplMin, before);
}

TEST_F(ConfigDialog, TheTimeGridIntervalShowsMinutesAboveFiveMinutes)
{
    UConfig.Display[0].WaterTimeGrid = CFG_TIME_GRID_ON;  // not automatic: the interval is typed
    UConfig.Display[0].TimeGridSeconds = 90;
    dialog_->UpdateControls(0, 0);
    EXPECT_EQ(Find<QLineEdit>("Ed_TimeGridInterval")->text(), "90");
    EXPECT_TRUE(Find<QRadioButton>("Rbtn_WaterTGrid_sec")->isChecked());
    // 330 s are 5.5 minutes and are shown rounded as "6", so the display cannot give the stored
    // value back: 6 minutes would be 360 s. The field is emptied before Apply to show that an
    // empty one keeps the exact 330.
    UConfig.Display[0].TimeGridSeconds = 330;
    dialog_->UpdateControls(0, 0);
    EXPECT_EQ(Find<QLineEdit>("Ed_TimeGridInterval")->text(), "6");
    EXPECT_TRUE(Find<QRadioButton>("Rbtn_WaterTGrid_min")->isChecked());
    Type("Ed_TimeGridInterval", "");
    Apply();
    EXPECT_DOUBLE_EQ(UConfig.Display[0].TimeGridSeconds, 330.0);  // empty: unchanged
}

TEST_F(ConfigDialog, TheAmplitudeBarChannelsReadAsANumberList)
{
    // Channel n is bit n - 1 of the word: 0x5 has the bits 0 and 2 and reads "1,3". The way back
    // accepts any order and blanks: 3, 1 and 32 set the bits 2, 0 and 31, giving 0x80000005. Bit
    // 31 is the sign of the stored number, hence the cast; the settings file holds the same word
    // as -2147483643.
    UConfig.Display[0].AmplBarShowChannelsFromWatchWindow = 0x5;
    dialog_->UpdateControls(0, 0);
    EXPECT_EQ(Find<QLineEdit>("Ed_AmplBarChnsFromWatchWindow")->text(), "1,3");
    for (const char* text : {"3, 1, 32", "3,1,32"}) {
        Type("Ed_AmplBarChnsFromWatchWindow", text);
        Apply();
        EXPECT_EQ(static_cast<uint32_t>(UConfig.Display[0].AmplBarShowChannelsFromWatchWindow), 0x80000005u) << text;
    }
}

TEST_F(ConfigDialog, TheArrangementAndThe3DBoxFollowEachOther)
{
    // The stored style 7 is shown as list entry 2. Ticking the 3D box moves the list to entry 4,
    // and unticking it must return to 2 and not to the first entry, so the dialog has to remember
    // the arrangement it came from.
    UConfig.Display[0].SpectrumStyleNPos = 7;
    dialog_->UpdateControls(0, 0);
    EXPECT_EQ(Find<QComboBox>("Combo_SpectrumStyleAndPosition")->currentIndex(), 2);
    Click("Chk_Show3DSpectrum");
    EXPECT_EQ(Find<QComboBox>("Combo_SpectrumStyleAndPosition")->currentIndex(), 4);
    Click("Chk_Show3DSpectrum");
    EXPECT_EQ(Find<QComboBox>("Combo_SpectrumStyleAndPosition")->currentIndex(), 2);
    Pick("Combo_SpectrumStyleAndPosition", 4);
    EXPECT_TRUE(Find<QCheckBox>("Chk_Show3DSpectrum")->isChecked());
}

TEST_F(ConfigDialog, AStoredDivisorOutsideTheListIsAddedAndSelected)
{
    // A loaded file may hold a divisor that the list does not offer. The dialog appends it as the
    // last entry and selects it; otherwise the box would show some other divisor, and the next
    // Apply would store that one.
    UConfig.Analyser[0].Channel[0].RateDivisor = 5;
    dialog_->UpdateControls(0, 0);
    auto* box = Find<QComboBox>("Combo_FftRateDivisor");
    EXPECT_EQ(box->itemText(box->count() - 1), "5");
    EXPECT_EQ(box->currentText(), "5");
}

// "12x" is no whole number, so Apply keeps the earlier size, sets the error flag and marks the
// box. The mark has to outlast the refresh at the end of Apply, as the bad text itself is gone by
// then.
TEST_F(ConfigDialog, ANonIntegerFftSizeKeepsTheStoredValueAndTurnsRed)
{
    const int32_t before = UConfig.Analyser[0].Channel[0].NrOfSamples;
    PickText("Combo_InputFftSize", "12x");
    Apply();
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, before);
    EXPECT_TRUE(dialog_->ApplyError());
    EXPECT_EQ(CfgMarkOf(Find<QComboBox>("Combo_InputFftSize")), CFGDLG_LIGHT_RED);
    // Apply shows the records again: the field holds the kept value.
    EXPECT_EQ(Find<QComboBox>("Combo_InputFftSize")->currentText().toInt(), before);
}

TEST_F(ConfigDialog, TheFftInformationDescribesSizeWindowAndTime)
{
    // Every input of the calculation is set here, so the expected lines do not depend on the
    // defaults. Divisor 1 means no decimation, and a real FFT covers 0 to half the sample rate, 24
    // kHz.
    UConfig.SampleRate = 48000;
    UConfig.Analyser[0].Same4AllChnls = 1;
    T_AnalyserChannelConfig& set = UConfig.Analyser[0].Channel[0];
    set.NrOfSamples = 16384;
    set.RateDivisor = 1;
    set.WindowFunc = 2;  // Hann
    set.ComplexFFT = 0;
    dialog_->UpdateControls(0, 0);
    const QString info = Find<QPlainTextEdit>("Mem_FftInfo")->toPlainText();
    // 48000 / 16384 = 2.9296875 Hz, Hann 1.5 bins = 4.39453125 Hz, 1 / 2.9296875 Hz = 0.34133 s.
    const QStringList lines = info.split('\n');
    // Guards the fixed indexes below. The overlap line is checked by its beginning only, while the
    // five lines before it must match in full, rounding included.
    ASSERT_GE(lines.size(), 6) << info.toStdString();
    EXPECT_EQ(lines[0], "Effect of FFT settings with fs= 48.0000 kHz:");
    EXPECT_EQ(lines[1], "Width of one FFT-bin: 2.92969 Hz");
    EXPECT_EQ(lines[2], "Equiv. noise bandwidth: 4.39453 Hz");
    EXPECT_EQ(lines[3], "Max freq range: 0.00000 Hz .. 24.0000 kHz");
    EXPECT_EQ(lines[4], "FFT window time (length): 341.3 ms");
    EXPECT_TRUE(lines[5].startsWith("FFT window overlap: ")) << info.toStdString();
    // Hamming instead: 1.36 bins.
    Pick("Combo_FftWindow", 1);
    // Picking another window is enough to renew the text, without Apply: 1.36 * 2.9296875 Hz =
    // 3.984375 Hz, shown as 3.98438.
    EXPECT_EQ(Find<QPlainTextEdit>("Mem_FftInfo")->toPlainText().split('\n')[2], "Equiv. noise bandwidth: 3.98438 Hz");
}

TEST_F(ConfigDialog, TheCentreFrequencyIsCheckedAgainstHalfTheSourceRate)
{
    // The limit is half of the source rate, 48000 / 2 = 24000 Hz, although the divisor 8 brings
    // the rate after decimation down to 6000 Hz. 24000 itself is still allowed and carries no
    // mark, which CfgMarkOf reports as -1; 24001 is marked.
    UConfig.SampleRate = 48000;
    UConfig.Analyser[0].Channel[0].ComplexFFT = 1;
    UConfig.Analyser[0].Channel[0].RateDivisor = 8;
    dialog_->UpdateControls(0, 0);
    auto* centre = Find<QLineEdit>("Ed_FftCenterFreq");
    Type("Ed_FftCenterFreq", "24000");
    EXPECT_EQ(CfgMarkOf(centre), -1);
    Type("Ed_FftCenterFreq", "24001");
    EXPECT_EQ(CfgMarkOf(centre), CFGDLG_LIGHT_RED);
    EXPECT_EQ(centre->toolTip(), "Invalid frequency (allowed: +/- 24000 Hz)");
    // Entry 0 of the divisor list means no decimation. A frequency of 100 Hz, well within the
    // limit, is then refused for another reason, and the tool tip has to name that one. With a
    // real FFT the field does not apply at all and turns silver instead of red.
    Pick("Combo_FftRateDivisor", 0);
    Type("Ed_FftCenterFreq", "100");
    EXPECT_EQ(centre->toolTip(), "Frequency shift only possible with decimation");
    Pick("CB_FftType", 0);
    EXPECT_EQ(CfgMarkOf(centre), CFGDLG_SILVER);
    EXPECT_FALSE(Find<QLabel>("Lab_FftCenterFrequency")->isEnabled());
}

TEST_F(ConfigDialog, TheNullingPatternEnablesItsDirections)
{
    // The number of usable direction fields depends on the pattern: one for pattern 0, two for
    // pattern 2 and three for pattern 3. The steps go upwards, so each pick has to enable a field
    // that the one before left disabled.
    Pick("CB_CDF_NullingPattern", 0);
    EXPECT_TRUE(Find<QLineEdit>("Ed_CDF_NullDir")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>("Ed_CDF_NullDir2")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>("Ed_CDF_NullDir3")->isEnabled());
    Pick("CB_CDF_NullingPattern", 2);
    EXPECT_TRUE(Find<QLineEdit>("Ed_CDF_NullDir2")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>("Ed_CDF_NullDir3")->isEnabled());
    Pick("CB_CDF_NullingPattern", 3);
    EXPECT_TRUE(Find<QLineEdit>("Ed_CDF_NullDir3")->isEnabled());
}

TEST_F(ConfigDialog, EmptyDirectionFinderEditsStoreTheirDefaults)
{
    // An empty field does not mean 0 everywhere: the direction becomes 0, the H/E weight 1 and the
    // power correction 0.5.
    for (const char* name : {"Ed_CDF_NullDir", "Ed_CDF_HEweight", "Ed_CDF_NullPwrCorr"}) Type(name, "");
    Apply();
    EXPECT_FLOAT_EQ(ColorDFConfig.NullDirection[0], 0.0f);
    EXPECT_FLOAT_EQ(ColorDFConfig.Null_H_E_Weight, 1.0f);
    EXPECT_FLOAT_EQ(ColorDFConfig.NullPowerCorr, 0.5f);
}

// ---- opening from the menus ----

TEST_F(ConfigDialog, TheMenusOpenTheDialogOnTheirPage)
{
    // The fixture's own dialog goes first, so that the one found through CFGDLG_Form is the one
    // that ShowConfigDialogPage made through the installed child forms.
    dialog_.reset();
    QWidget mainWindow;
    APPUI_InstallChildForms(&mainWindow);
    ASSERT_EQ(ShowConfigDialogPage(1, 1, "TS_FFT_Settings"), 1);
    TConfigDlg* dialog = CFGDLG_Form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_FFT_Settings");
    // Analyser and channel are passed counting from 0 and shown counting from 1, so the call with
    // 1, 1 reads "Analyser 2, channel 2 (R)".
    EXPECT_EQ(dialog->EditedAnalyser(), 1);
    EXPECT_EQ(dialog->findChild<QPushButton*>("Btn_ModifyWhat")->text(), "Shown: Settings for Analyser 2, channel 2 (R)");
    ASSERT_EQ(ShowConfigDialogPage(0, 0, "TS_System", "TS_SysMisc"), 1);
    EXPECT_EQ(CFGDLG_Form(), dialog);  // made once
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_System");
    // Runs while mainWindow still exists. From here on the pointer in dialog must not be used any
    // more, as the form has been taken out of the registry.
    APPUI_RemoveChildForms();
    EXPECT_FALSE(APP_ChildFormAvailable(CHILD_CONFIG_DIALOG));
}

// ---- the frame's buttons, timer and window menu ----

// Answers the next message box with the button.
void AnswerMessageBox(QMessageBox::StandardButton button, int* asked)
{
    // The counter is reached through a pointer, because the handler runs later than this function;
    // the caller's variable has to live until the box was answered. Each call answers one box, so
    // a test that expects several must call it again before every click.
    WhenModal<QMessageBox>([button, asked](QMessageBox* box) {
        ++*asked;
        box->button(button)->click();
    });
}

TEST_F(ConfigDialog, WithOneInputChannelTheChannelButtonCyclesWithoutAsking)
{
    UConfig.ADC_Channels = 1;
    dialog_->UpdateControls(0, 0);  // the button reads the Audio I/O page's channel count
    std::vector<int> channels;
    // Four clicks go once around: 1, 2, 3 and back to 0. The correlator, channel 4, is not part of
    // this cycle. No answer is prepared for a message box, since none may appear with a single
    // input channel.
    for (int i = 0; i < 4; ++i) {
        Click("Btn_ModifyWhat");
        channels.push_back(dialog_->EditedChannel());
    }
    EXPECT_EQ(channels, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(Find<QPushButton>("Btn_ModifyWhat")->text(), "Shown: Settings for Analyser 1, channel 1 (L)");
}

TEST_F(ConfigDialog, WithTwoInputChannelsTheChannelButtonAsksUntilYesToAll)
{
    UConfig.ADC_Channels = 2;
    dialog_->UpdateControls(0, 0);  // the button reads the Audio I/O page's channel count
    // Counts all questions of this test without being reset: 1 after Cancel, 2 after No and 3
    // after Yes to all.
    int asked = 0;
    // Cancel: channel and edits stay.
    Type("Ed_SpecGraphArea", "222");
    AnswerMessageBox(QMessageBox::Cancel, &asked);
    Click("Btn_ModifyWhat");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog_->EditedChannel(), 0);
    EXPECT_EQ(Find<QLineEdit>("Ed_SpecGraphArea")->text(), "222");
    // No: switches and drops the edit.
    AnswerMessageBox(QMessageBox::No, &asked);
    Click("Btn_ModifyWhat");
    EXPECT_EQ(dialog_->EditedChannel(), 1);
    // The typed 222 must have reached neither the record nor the field, which now shows the
    // record's value again. The record is checked as well, since a field that was merely refreshed
    // would not prove that the edit was dropped.
    EXPECT_NE(UConfig.Display[0].SpecGraphArea, 222);
    EXPECT_EQ(Find<QLineEdit>("Ed_SpecGraphArea")->text().toInt(), UConfig.Display[0].SpecGraphArea);
    // Yes to all: applies, switches, and asks no more.
    Type("Ed_SpecGraphArea", "223");
    AnswerMessageBox(QMessageBox::YesToAll, &asked);
    Click("Btn_ModifyWhat");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(UConfig.Display[0].SpecGraphArea, 223);
    EXPECT_EQ(dialog_->EditedChannel(), 2);
    // No answer is prepared for this click. The count staying at 3 and the channel moving on to 3
    // show that Yes to all is remembered by the dialog.
    Click("Btn_ModifyWhat");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(dialog_->EditedChannel(), 3);
}

TEST_F(ConfigDialog, TheMessagesKeepTheirLastFiveHundredLines)
{
    auto* memo = Find<QPlainTextEdit>("Memo_Messages");
    for (int i = 0; i < 520; ++i) memo->appendPlainText(QString("line %1").arg(i));
    dialog_->UpdateControls(0, 0);
    EXPECT_EQ(memo->document()->blockCount(), 500);
    EXPECT_EQ(memo->document()->firstBlock().text(), "line 20");
}

TEST_F(ConfigDialog, CloseTakesTheStoredDisplayOffsetBack)
{
    // With the system's time zone switched off, the stored 3600 s are what counts. The 7200 s
    // stand for a value typed but not applied; Close has to replace them by the stored offset, or
    // the clock display would keep a setting the user gave up.
    MConfig.GetTimeZoneFromOS = 0;
    MConfig.SecondsAddedToUTC_for_Display = 3600.0;
    TIM_LocalTimeOffset = 7200.0;  // as the System page's field sets it while typed
    Click("Btn_Close");
    EXPECT_DOUBLE_EQ(TIM_LocalTimeOffset.load(), 3600.0);
    EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(ConfigDialog, TheTimerShowsTheNumberOfConnectedChannels)
{
    // Two of the four connections are set, to 1 and 2. The button must show how many there are, 2,
    // and not for instance the sum of 3. Since nothing refreshes the dialog here, the text has to
    // come from its timer while the page is in front.
    UConfig.Analyser[0].ConnectSpectrumTo = 1;
    UConfig.Analyser[0].ConnectSpectrumCh2To = 2;
    UConfig.Analyser[0].ConnectSpectrumCh3To = 0;
    UConfig.Analyser[0].ConnectSpectrumCh4To = 0;
    dialog_->SelectPage("TS_Spectrum1");
    auto* button = Find<QPushButton>("Btn_SpectrumChannels");
    EXPECT_TRUE(WaitFor([button] { return button->text() == "Channels / Connections (2) ..."; }, 10000)) << button->text().toStdString();
}

TEST_F(ConfigDialog, ARefreshRequestShowsTheRecordsAgain)
{
    // The record is changed before the request is raised, so the refresh cannot pick up the old
    // value. The request must be back at 0 once the text is shown; if it stayed set, the dialog
    // would keep overwriting what the user types.
    UConfig.Display[0].SpecGraphArea = 321;
    CfgDlgRefreshRequest = 1;
    auto* edit = Find<QLineEdit>("Ed_SpecGraphArea");
    EXPECT_TRUE(WaitFor([edit] { return edit->text() == "321"; }, 10000));
    EXPECT_EQ(CfgDlgRefreshRequest, 0);
}

TEST_F(ConfigDialog, TheCircuitLinksShowTheCircuitWindowWithTheirPopupAtThePointer)
{
    // Installs the circuit window without a parent, so the links have a form to show. Three links
    // on three different pages lead to it, each with the popup menu that fits its subject.
    CIRCUITUI_Install(nullptr);
    const struct {
        const char* Tab;
        const char* Link;
        const char* Popup;
    } cases[] = {
        {".. (3)", "Lab_LinkToCircuit1", "PM_Trigger"},
        {"Audio Files", "Lab_WSTrigCfg", "PM_Trigger"},
        {"Audio I/O", "Lab_IQ_Adjustment", "Popup_ADC"},
    };
    const QPoint pointer(120, 90);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link);
        ClickTab(c.Tab);
        // The pointer is placed before the click, because the popup has to open where the pointer
        // is. The link itself lies elsewhere, so a menu placed at the link would fail the position
        // check.
        QCursor::setPos(pointer);
        ClickLink(c.Link);
        ASSERT_NE(CircuitForm, nullptr);
        EXPECT_TRUE(CircuitForm->isVisible());
        auto* menu = CircuitForm->findChild<QMenu*>(c.Popup);
        ASSERT_NE(menu, nullptr);
        // The menu is waited for instead of checked at once, as it may open only after the click
        // has returned to the event loop.
        EXPECT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 5000));
        EXPECT_EQ(menu->pos(), pointer);
        // Menu and window are hidden again, otherwise the visibility checks of the next row would
        // pass without its link doing anything.
        menu->hide();
        CircuitForm->hide();
    }
    // The form leaves the registry before it is deleted, so the registry does not hold a pointer
    // to a dead window in between.
    APPUI_UnregisterChildForm(CHILD_CIRCUIT);
    delete CircuitForm;
}

// The links and buttons that lead to another page: each brings that page to the front, and
// where it says so puts the cursor into the control to edit there.
TEST_F(ConfigDialog, TheLinksLeadToTheirPages)
{
    const struct {
        const char* tab;
        const char* subPage;  // the System tab's page to show first, or null
        const char* control;  // a link label (name begins with "Lab" or "Label") or a button
        const char* page;     // the tab in front afterwards
        const char* innerPage;
        const char* focus;
    } rows[] = {
        {"Spectrum (1)", nullptr, "Btn_SpectrumTrigger", "TS_Spectrum3", nullptr, nullptr},
        {"Spectrum (1)", nullptr, "Lab_MoreSpDisp", "TS_Spectrum2", nullptr, nullptr},
        {"Spectrum (1)", nullptr, "Label130", "TS_Spectrum2", nullptr, nullptr},
        {"Spectrum (1)", nullptr, "Lab_Link2RDF", "TS_CDF", nullptr, nullptr},
        {".. (2)", nullptr, "Pnl_AmplUnit1", "TS_FFT_Settings", nullptr, "CB_FftOutUnit"},
        {".. (2)", nullptr, "Lab_Link2AmplCalib", "TS_System", "TS_AdcInput", nullptr},
        {".. (2)", nullptr, "Lab_MoreCorrel", "TS_Spectrum4", nullptr, nullptr},
        {".. (2)", nullptr, "Lab_Link2Spec1", "TS_Spectrum1", nullptr, nullptr},
        {".. (2)", nullptr, "Lab_Link2Spec3", "TS_Spectrum3", nullptr, nullptr},
        {".. (3)", nullptr, "Lab_LinkSpec3To2", "TS_Spectrum2", nullptr, nullptr},
        {"Audio I/O", nullptr, "Lab_AudioInReplaced", "TS_AudioServer", nullptr, nullptr},
        {"Audio I/O", nullptr, "Lab_AudioOutReplaced", "TS_AudioServer", nullptr, nullptr},
        {"Freq-Resp", nullptr, "Lab_SpecRefFilename", "TS_Directories", nullptr, "Ed_SpecRefFilename"},
        {"System", "TS_AdcInput", "Lab_Link2AmplRange", "TS_Spectrum2", nullptr, "Ed_AmplMax"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.control);
        ClickTab(r.tab);
        if (r.subPage != nullptr) dialog_->SelectPage(QStringLiteral("TS_System"), QString::fromLatin1(r.subPage));
        // Three letters cover both kinds of label name, "Lab_MoreSpDisp" and "Label130". Whatever
        // begins differently, such as the "Btn_" and "Pnl_" names, is clicked as a button.
        if (std::strncmp(r.control, "Lab", 3) == 0) {
            ClickLink(r.control);
        } else {
            Click(r.control);
        }
        EXPECT_EQ(Find<QTabWidget>("PC_Config")->currentWidget()->objectName().toStdString(), r.page);
        if (r.innerPage != nullptr) EXPECT_EQ(Find<QTabWidget>("PC_System")->currentWidget()->objectName().toStdString(), r.innerPage);
        // Asks the dialog and not the application for the focus widget. The dialog remembers which
        // of its controls was given the focus even when its window is not the active one, which
        // cannot be relied on offscreen.
        if (r.focus != nullptr) EXPECT_EQ(dialog_->focusWidget(), Find(r.focus));
    }
}

// The buttons and links that open another window: each shows it, on the page it names.
TEST_F(ConfigDialog, TheWindowButtonsOpenTheirWindowOnItsPage)
{
    // The windows are installed without a parent and without being shown, so that a visible window
    // in the loop is the work of the button.
    SRCALUI_Install(nullptr);
    GPSUI_Install(nullptr);
    DEBUGFORM_Install(nullptr, true);
    CIRCUITUI_Install(nullptr);
    const struct {
        const char* tab;
        const char* innerPage;  // a page of the tab's own page control, or null
        const char* control;
        T_ChildForm window;
        const char* windowPage;  // the page the window shows, or null
    } rows[] = {
        {"Audio I/O", nullptr, "Btn_DriftCalib", CHILD_SR_CALIBRATOR, "TS_SRCalibrator"},
        {"FFT", nullptr, "Btn_OpenFOCal", CHILD_SR_CALIBRATOR, "TS_FOCalibrator"},
        {"System", "TS2_Timezone", "Btn_GpsCfg", CHILD_GPS_RECEIVER, nullptr},
        {"TRX Control", "TS_GPS", "Btn_OpenGPSctrl", CHILD_GPS_RECEIVER, nullptr},
        {"Spectrum (1)", nullptr, "Btn_SpectrumChannels", CHILD_CIRCUIT, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.control);
        ClickTab(r.tab);
        // The empty first name leaves the tab chosen by ClickTab in front and selects just the
        // inner page. This serves the System tab as well as the TRX Control tab, each with page
        // controls of its own.
        if (r.innerPage != nullptr) dialog_->SelectPage(QString(), QString::fromLatin1(r.innerPage));
        Click(r.control);
        QWidget* window = APPUI_ChildForm(r.window);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        if (r.windowPage != nullptr) {
            EXPECT_EQ(window->findChild<QTabWidget*>("PageControl1")->currentWidget()->objectName().toStdString(), r.windowPage);
        }
        // Two rows share the calibrator window and two the GPS window. Without hiding it, the
        // second row of each pair would find it visible from the first.
        window->hide();
    }
    // The traffic monitor link: the debug window on its "Comms" page, and a pending request to
    // open it on the error history is dropped.
    ClickTab("TRX Control");
    // A request to open the window is left pending on purpose. The link shows another page, so it
    // has to reset the request to 0; carried out later, it would switch the window away from the
    // page the user asked for.
    DEBUG_OpenWindowRequest.store(1);
    ClickLink("LinkToCatTrafficMonitor");
    EXPECT_TRUE(DEBUG_IsPageVisible(4));
    EXPECT_EQ(DEBUG_OpenWindowRequest.load(), 0);
    // Takes down what the test installed, so that later tests start without these windows. The
    // circuit form is unregistered first and deleted afterwards.
    DEBUGFORM_Install(nullptr, false);
    APPUI_UnregisterChildForm(CHILD_CIRCUIT);
    delete CircuitForm;
    GPSUI_Remove();
    SRCALUI_Remove();
}

// The buttons that act at once, without Apply: the reference spectrum copied from the newest
// spectrum, the long-term average and the peak-holding graph; the long-term averages and the
// triggered averages of both analysers cleared.
TEST_F(ConfigDialog, TheButtonsThatActAtOnce)
{
    // A real spectrum of 8 bins whose values name where it came from.
    auto spectrumOf = [](float first) {
        // Every bin differs and each source starts at its own hundred, so one look at a bin tells
        // both where the curve came from and whether the bins kept their order.
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 8);
        for (int i = 0; i < 8; ++i) SpectrumFloats(s)[i] = first + static_cast<float>(i);
        return s;
    };
    // These pointers are shared by the whole program. They are kept here and put back at the end,
    // since the test replaces them with spectra of its own.
    T_SPECTRUM* const savedNewest = NewestSpectra[0];
    T_SPECTRUM* const savedLta = CLI_LongTermAverageSpectra[0];
    T_SPECTRUM* const savedPeak = PeakHoldSpectra[0][0];
    T_SPECTRUM* const savedReference = ReferenceSpectrum;
    NewestSpectra[0] = spectrumOf(100.0f);
    CLI_LongTermAverageSpectra[0] = spectrumOf(200.0f);
    PeakHoldSpectra[0][0] = spectrumOf(300.0f);
    ReferenceSpectrum = NewDefaultSpectrum();  // as the main window makes it
    ClickTab("Freq-Resp");
    for (const auto& [button, first] : {std::pair{"Btn_DefineRef", 100.0}, std::pair{"Btn_DefineRefFromLTA", 200.0},
                                        std::pair{"Btn_DefineRefFromPeakSpectrum", 300.0}}) {
        // Bin 3 must read 103, 203 and 303 in turn. The buttons write straight to the reference,
        // without Apply, and it is reached through the global pointer each time, so it does not
        // matter whether a button fills the spectrum or replaces it.
        Click(button);
        ASSERT_NE(ReferenceSpectrum, nullptr) << button;
        EXPECT_DOUBLE_EQ(GetSpectrumBinMagnitude(ReferenceSpectrum, 3), first + 3.0) << button;
    }

    // Long-term averages of channels 1 and 2.
    for (int channel = 0; channel < 2; ++channel) CLI_LongTermAverages[channel].Weight = 5.0 + channel;
    ClickTab("Spectrum (1)");
    Click("Btn_ClearLongTermAvrg");
    EXPECT_EQ(CLI_LongTermAverages[0].Weight, 0.0);
    EXPECT_EQ(CLI_LongTermAverages[1].Weight, 0.0);

    // Triggered averages of both analysers, whichever one the dialog edits: after "Reset" a
    // line's mean is the next spectrum alone.
    T_SPECTRUM* low = spectrumOf(10.0f);
    T_SPECTRUM* high = spectrumOf(30.0f);
    T_SPECTRUM* mean = spectrumOf(0.0f);
    // Gives the averages of both analysers a first spectrum starting at 10. After the reset, the
    // one starting at 30 must come out as exactly 30 in bin 0; if the first one still counted, the
    // mean would lie below that.
    for (int analyser = 0; analyser < 2; ++analyser) {
        ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(analyser, 0, 4, low, mean));
    }
    ClickTab(".. (3)");
    Click("Btn_ResetTrigAverages");
    for (int analyser = 0; analyser < 2; ++analyser) {
        ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(analyser, 0, 4, high, mean));
        EXPECT_DOUBLE_EQ(GetSpectrumBinMagnitude(mean, 0), 30.0) << analyser;
    }
    SPECDISP_FreeTriggeredAverages();
    // DeleteSpectrum takes the address of the pointer, hence the list of addresses. The test's own
    // spectra must be deleted before the saved pointers are put back, or the loop would delete the
    // program's spectra instead.
    for (T_SPECTRUM** s : {&low, &high, &mean, &NewestSpectra[0], &CLI_LongTermAverageSpectra[0], &PeakHoldSpectra[0][0],
                           &ReferenceSpectrum}) {
        DeleteSpectrum(s);
    }
    NewestSpectra[0] = savedNewest;
    CLI_LongTermAverageSpectra[0] = savedLta;
    PeakHoldSpectra[0][0] = savedPeak;
    ReferenceSpectrum = savedReference;
}

// A font taken for the frequency scale, the spectrum graph or the waterfall labels applies the
// whole dialog at once, other pending edits included; the 3D scale's font waits for Apply.
TEST_F(ConfigDialog, AFontTakenForScaleGraphOrWaterfallAppliesTheDialog)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    // A reference to the live record, so the field pointers in the table below show the current
    // font names at any time. For the same reason the name before the change is copied into a
    // string and not kept as a pointer.
    T_DisplayConfig& d = UConfig.Display[0];
    const struct {
        const char* panel;
        char* field;
        bool atOnce;
    } rows[] = {
        {"Pnl_ScaleFont", d.ScaleFontName, true},
        {"Pnl_SpecGraphGrid", d.SpectrumGridFontName, true},
        {"Pnl_WaterFont", d.WaterLabelFontName, true},
        {"Pnl_3DScaleFont", d.TDFontName, false},
    };
    int area = 101;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.panel);
        const std::string before = r.field;
        // Picks a family other than the stored one: the first of the list, or the second if the
        // stored one is the first. With a single family installed the fallback is that family
        // itself, so the test still runs but the names cannot differ.
        const QString family = families.value(families.indexOf(QString::fromUtf8(r.field)) == 0 ? 1 : 0, families.first());
        ClickTab("Spectrum (1)");
        // Each round types a new number, 102, 103 and so on, as the pending edit on another page.
        // Finding it in the record shows that the font button applied the whole dialog; the 3D
        // scale's button must leave it pending until Apply.
        Type("Ed_SpecGraphArea", std::to_string(++area).c_str());
        ClickTab(r.panel == std::string("Pnl_3DScaleFont") ? ".. (4)" : ".. (3)");
        WhenModal<QFontDialog>([family](QFontDialog* dialog) {
            dialog->setCurrentFont(QFont(family, 13));
            dialog->accept();
        });
        Click(r.panel);
        EXPECT_TRUE(Find<QPushButton>(r.panel)->text().startsWith(family)) << Find<QPushButton>(r.panel)->text().toStdString();
        if (r.atOnce) {
            EXPECT_EQ(QString::fromUtf8(r.field), family);
            EXPECT_EQ(d.SpecGraphArea, area);
        } else {
            EXPECT_EQ(std::string(r.field), before);
            EXPECT_NE(d.SpecGraphArea, area);
            Apply();
            EXPECT_EQ(QString::fromUtf8(r.field), family);
        }
    }
    // The same font underlined is a new font too.
    ClickTab(".. (3)");
    // Family and size stay as they are, and the underline alone differs. A comparison by name and
    // size would take this for no change and lose the style bits.
    const QFont grid = Find<QPushButton>("Pnl_SpecGraphGrid")->font();
    WhenModal<QFontDialog>([grid](QFontDialog* dialog) {
        QFont underlined = grid;
        underlined.setUnderline(true);
        dialog->setCurrentFont(underlined);
        dialog->accept();
    });
    Click("Pnl_SpecGraphGrid");
    EXPECT_NE(d.SpectrumGridFontStyle & CFG_GRID_FONT_STYLE_BITS, 0);
}

TEST_F(ConfigDialog, StayOnTopIsACheckableItemOfTheWindowMenu)
{
    // The context menu holds up the code that opened it, so it has to be answered from a timer
    // that looks for an open popup every 5 ms. The timer lives on the heap because it outlasts
    // this function, and it stops and releases itself once the menu is found, before the item is
    // triggered.
    auto answerMenu = [] {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            timer->stop();
            timer->deleteLater();
            QAction* item = menu->actions().value(0);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text(), "Stay on top");
            item->trigger();
            menu->close();
        });
        timer->start();
    };
    answerMenu();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dialog_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(dialog_.get(), &event);
    EXPECT_TRUE(dialog_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags are changed. The dialog must therefore show itself again
    // after the switch, which this line checks.
    EXPECT_TRUE(dialog_->isVisible());
    // The second round triggers the same item and has to take the flag away again, so the item
    // works as a switch and not as a one-way command.
    answerMenu();
    QApplication::sendEvent(dialog_.get(), &event);
    EXPECT_FALSE(dialog_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ConfigDialog, TheDirectionFinderButtonLeadsToTheFftOutputType)
{
    dialog_->SelectPage("TS_CDF");
    Click("Btn_EnableCDF");
    // The button may leave a popup open over the control it leads to. It is closed if present, so
    // that it does not hold on to the input of what follows.
    if (auto* popup = QApplication::activePopupWidget()) popup->close();
    EXPECT_EQ(Find<QTabWidget>("PC_Config")->currentWidget()->objectName(), "TS_FFT_Settings");
    EXPECT_TRUE(Find<QPushButton>("Btn_Apply")->font().bold());
}

TEST_F(ConfigDialog, TheCorrelatorsUnitIsAlwaysPercent)
{
    // Index 4 is the correlator, beyond the four channels that the channel button goes through, so
    // the test selects it directly.
    dialog_->SetEditedChannel(4);
    dialog_->UpdateControls(0, 4);
    int asked = 0;
    AnswerMessageBox(QMessageBox::No, &asked);  // the unit changes, the range stays
    const QString min = Find<QLineEdit>("Ed_AmplMin")->text();
    Pick("CB_FftOutUnit", 5);  // "dBV", yet the correlator shows percent
    EXPECT_EQ(asked, 1);
    // Entry 5 was picked, but the list must be back at entry 1, the percent unit. The answer No
    // leaves the amplitude range alone, so the text of the minimum field is the same as before the
    // question.
    EXPECT_EQ(Find<QComboBox>("CB_FftOutUnit")->currentIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>("Ed_AmplMin")->text(), min);
}

TEST_F(ConfigDialog, CancellingTheUnitQuestionKeepsUnitAndRange)
{
    // The stored unit number is not the position in the list: unit 9 is shown as entry 4. Cancel
    // has to put the list back to 4, and the Apply afterwards proves that the record still gets 9
    // and not the position.
    UConfig.Analyser[0].Channel[0].PhysicalUnit = 9;  // dBFS
    dialog_->UpdateControls(0, 0);
    const QString min = Find<QLineEdit>("Ed_AmplMin")->text();
    int asked = 0;
    AnswerMessageBox(QMessageBox::Cancel, &asked);
    Pick("CB_FftOutUnit", 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Find<QComboBox>("CB_FftOutUnit")->currentIndex(), 4);  // dBFS again
    EXPECT_EQ(Find<QLineEdit>("Ed_AmplMin")->text(), min);
    Apply();
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].PhysicalUnit, 9);
}

TEST_F(ConfigDialog, LoadingAReferenceStoresItsNameAtOnce)
{
    UConfig.SpectrumRef.Visible = 0;
    const std::string file = folder_.path() + "/curve.ref";
    // The stream is a temporary and closes at the end of this line, so the text is on disk before
    // the dialog opens. The content is no reference spectrum on purpose.
    std::ofstream(file) << "not a reference\n";
    WhenModal<QFileDialog>([file](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Load Reference Spectrum");
        dialog->selectFile(QString::fromStdString(file));
        // QFileDialog declares its own accept as protected, so it is called through the base
        // class. The call is virtual and still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    });
    Click("Btn_LoadSpectrumRef");
    // The name is stored without Apply and even though the file cannot be read. The label shows it
    // as well, while Visible stays 0, because switching on a curve that was not loaded would make
    // no sense.
    EXPECT_STREQ(UConfig.SpectrumRef.FileName, file.c_str());
    EXPECT_TRUE(Find<QLabel>("Lab_SpecRefFilename")->text().contains("curve.ref"));
    EXPECT_EQ(UConfig.SpectrumRef.Visible, 0);  // a file that cannot be read leaves it
}

}  // namespace

}  // namespace config_dialog_test
