// The configuration dialog's "Memory", "Filenames" and "Audio Files" pages: the spectrum
// history's sizes in memory and in its file, the names of the files the program reads and
// writes (shown relative to the data-files directory when the user wants), and the options of
// saving, replaying and recording audio.
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>

#include "app/help_menu.h"
#include "app/window_registry.h"
#include "config/config_page_rules.h"
#include "config/machine_config.h"
#include "config/audio_io_settings.h"
#include "config/config_hooks.h"
#include "config/recorder_settings.h"
#include "config/ui/config_dialog.h"
#include "config/ui/config_page_builder.h"
#include "display/frequency_list.h"
#include "analysis/analyser_queries.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"
#include "engine/circuit_node_lists.h"
#include "engine/recorder.h"
#include "media/audio_file_types.h"
#include "media/stream_names.h"
#include "platform/instance_info.h"
#include "util/help_launcher.h"

using namespace cfgdlg;

namespace {

template <auto Member>
T_TextField UText(int length = 255)
{
    return {[](const T_CfgDlgScope&) -> char* { return UConfig.*Member; }, length};
}

// A line edit that reports double-clicks.
class TDoubleClickEdit : public QLineEdit {
public:
    // The name becomes the object name by which the dialog's methods find the edit. A null hint
    // leaves the edit without a tooltip.
    TDoubleClickEdit(const char* name, const char* hint, std::function<void()> onDoubleClick)
        : onDoubleClick_(std::move(onDoubleClick))
    {
        setObjectName(QString::fromLatin1(name));
        if (hint != nullptr) setToolTip(QString::fromUtf8(hint));
    }

protected:
    // The base class handles the event first, so the usual selection by double-click is finished
    // before the callback runs. The callbacks on these pages open modal dialogs and do not return
    // until those are closed.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QLineEdit::mouseDoubleClickEvent(event);
        // Calling an empty std::function throws, so an edit built without a callback is left to
        // behave like a plain line edit.
        if (onDoubleClick_) onDoubleClick_();
    }

private:
    std::function<void()> onDoubleClick_;
};

// Gives the size of one line of the spectrum history for the first analyser's first channel, from
// the number of bins and the record type. ShowMemoryLines needs it to turn megabytes into lines.
int64_t MainSpectrumBlockBytes()
{
    const T_AnalyserChannelConfig& set = UConfig.Analyser[0].Channel[0];
    // A real-valued FFT yields half as many bins as it has input samples, a complex one yields as
    // many. 65536 samples give 32768 bins or 65536 bins.
    const int32_t bins = set.ComplexFFT != 0 ? set.NrOfSamples : set.NrOfSamples / 2;
    const int32_t type = SPECDISP_SpectrumTypeOfPhaseMode(UConfig.Analyser[0].Channel[0].NeedPhaseInfo);
    return SpectrumBlockSize(type, 1, bins);
}

std::string DataDir() { return APP_DataFilesDirectory(); }

}  // namespace

// ---- Memory ----

QWidget* TConfigDlg::BuildMemoryPage()
{
    auto* ram = Edit("Ed_SpectrumBufSize_RAM_MByte", nullptr, 70);
    auto* fileSize = Edit("Ed_MaxSpectrumBufSizeMB", nullptr, 70);
    auto* bins = Edit("Ed_MaxSpectrumBufFftBins", nullptr, 70);
    // The three size edits refresh the derived line counts on each text change, so the user sees
    // the effect while typing and before anything is stored.
    connect(ram, &QLineEdit::textChanged, this, [this] { ShowMemoryLines(); });
    connect(fileSize, &QLineEdit::textChanged, this, [this] { ShowMemoryLines(); });
    connect(bins, &QLineEdit::textChanged, this, [this] { ShowMemoryLines(); });
    // The dialog writes its choice into the edit. The name reaches the configuration in
    // ApplyMemorySettings, together with the sizes.
    auto* name = new TDoubleClickEdit("Ed_SpectrumBufferName", "double-click to select", [this] {
        auto* edit = Child<QLineEdit>("Ed_SpectrumBufferName");
        QFileDialog dialog(this, QStringLiteral("Spectrum Buffer File"), QString::fromStdString(DataDir()),
                           QStringLiteral("Binary files (*.bin *.BIN)"));
        dialog.setObjectName(QStringLiteral("SpectrumBufferFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Save mode lets the user name a buffer file that does not exist yet.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("bin"));
        if (!edit->text().isEmpty()) dialog.selectFile(edit->text());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) edit->setText(dialog.selectedFiles().first());
    });
    auto* clear = Button("Btn_DeleteBufferFile", "Clear buffer");
    connect(clear, &QPushButton::clicked, this, [this] {
        // The settings are applied first because this may reopen the buffer with a new size.
        // Clearing comes next, and the waterfall restarts last, when the history is already empty.
        ApplyMemorySettings();
        if (MainSpectrumBuffer != nullptr) MainSpectrumBuffer->Clear();
        SPECDISP_RequestWaterfallRestart(0);
    });
    auto* help = Button("Btn_HelpSpecBuf", "?");
    connect(help, &QPushButton::clicked, this, [] { HELP_ShowTopic(290); });
    // Push buttons inside a QDialog are auto-default buttons. Without this, pressing Enter in one
    // of the edits could trigger "Clear buffer".
    for (QPushButton* b : {clear, help}) b->setAutoDefault(false);
    auto* messages = new QPlainTextEdit;
    messages->setObjectName(QStringLiteral("Mem_SpecBufMsg"));
    messages->setReadOnly(true);
    messages->setMaximumHeight(60);
    auto* group = Group("Spectrum Buffer", {
        Row({Label("Max. allowed size"), ram, Label("MByte"), Label("-> resulting size", "Lab_ResultingBufferSize_Lines")}),
        Row({Check("Chk_UseFileAsSpectrumBuffer", "use FILE buffer:", "still under construction !"), name}),
        Row({Label("Max. buffer file size"), fileSize, Label("MB"), Label("Max. FFT bins in file"), bins}),
        Row({Label("-> XXXX lines for scroll-back", "Lab_SpectraInFile")}),
        Row({Label("Current buffer usage:"), Label("0 %", "Lab_SpectrumBufferUsage")}),
        Row({Check("Chk_UpdateSpecBufPreview", "periodically update buffer preview "), Label("Save every "),
             Edit("Ed_PeriodicSaveSpecBuf", nullptr, 50), Label("mins")}),
        Row({clear, help}),
    });
    group->layout()->addWidget(messages);
    name->setMinimumWidth(250);
    // The usage changes while the page is shown (up to "999 %" without a buffer): room for the
    // widest text from the start, so that no later value is cut off.
    auto* usage = group->findChild<QLabel*>(QStringLiteral("Lab_SpectrumBufferUsage"));
    if (usage != nullptr) {
        usage->setText(QStringLiteral("999 %"));
        // The hint has to be taken while the widest text is set, that is between the two setText
        // calls.
        usage->setMinimumWidth(usage->minimumSizeHint().width());
        usage->setText(QStringLiteral("0 %"));
    }
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Memory"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(Label("Note: Some settings become effective after restarting the program only !"));
    layout->addStretch(1);
    return page;
}

// Computes both line counts from the text in the edits, not from the stored configuration, so it
// previews values that have not been applied. The stored setting serves as the fallback for each
// number.
void TConfigDlg::ShowMemoryLines()
{
    // Passed by address and filled in by the calculation below, which returns the number of lines
    // and delivers the size of one line this way.
    int64_t kByte = 1;
    const int32_t ram = CfgReadInt(Child<QLineEdit>("Ed_SpectrumBufSize_RAM_MByte")->text(), MConfig.MaxSpectrumBufferSize_RAM_MB);
    const int64_t lines = CFG_SpectrumBufferLines(ram, MainSpectrumBlockBytes(), &kByte);
    Child<QLabel>("Lab_ResultingBufferSize_Lines")->setText(QStringLiteral("-> %1 Lines a %2 kByte").arg(lines).arg(kByte));
    const int64_t fileMb = CfgReadInt(Child<QLineEdit>("Ed_MaxSpectrumBufSizeMB")->text(), MConfig.MaxSpectrumBufferFileSizeMB);
    const int64_t bins = CfgReadInt(Child<QLineEdit>("Ed_MaxSpectrumBufFftBins")->text(), UConfig.MaxSpectrumBufferFftBins);
    Child<QLabel>("Lab_SpectraInFile")->setText(QStringLiteral("-> %1 lines for scroll-back").arg(CFG_SpectraInBufferFile(fileMb, bins)));
}

// Fills the page from both configurations: the buffer sizes, file name and save interval come from
// MConfig, the FFT bins and the preview option from UConfig.
void TConfigDlg::ShowMemoryTab()
{
    ++updating_;
    Child<QLineEdit>("Ed_SpectrumBufSize_RAM_MByte")->setText(QString::number(MConfig.MaxSpectrumBufferSize_RAM_MB));
    Child<QCheckBox>("Chk_UseFileAsSpectrumBuffer")->setChecked(MConfig.UseFileAsSpectrumBuffer != 0);
    Child<QLineEdit>("Ed_SpectrumBufferName")->setText(QString::fromUtf8(MConfig.SpectrumBufferFileName));
    Child<QLineEdit>("Ed_MaxSpectrumBufSizeMB")->setText(QString::number(MConfig.MaxSpectrumBufferFileSizeMB));
    Child<QLineEdit>("Ed_MaxSpectrumBufFftBins")->setText(QString::number(UConfig.MaxSpectrumBufferFftBins));
    Child<QCheckBox>("Chk_UpdateSpecBufPreview")->setChecked(UConfig.PeriodicUpdateOvw > 0);
    Child<QLineEdit>("Ed_PeriodicSaveSpecBuf")->setText(QString::number(MConfig.PeriodicallySave));
    // Needed although the edits trigger the same calculation. setText emits no signal when the
    // text stays the same, yet the size of a line may have changed with the FFT settings. Here the
    // three edits also hold their final values.
    ShowMemoryLines();
    --updating_;
}

// Stores the page, then deals with a buffer file that is already open with another size limit.
// Values outside the RAM limits are corrected and reported. The open file is replaced after the
// user has agreed, since its contents are lost.
void TConfigDlg::ApplyMemorySettings()
{
    auto* ramEdit = Child<QLineEdit>("Ed_SpectrumBufSize_RAM_MByte");
    // 64 is the fallback here, whereas the preview in ShowMemoryLines falls back to the stored
    // size.
    int32_t ram = CfgReadInt(ramEdit->text(), 64);
    // The accepted range is 5 to 1024 MByte. An entry of 3 is stored as 5 and one of 2000 as 1024,
    // with the edit marked red and the reason reported through SetApplyError.
    if (ram < 5 || ram > 1024) {
        CfgMarkBackground(ramEdit, CFGDLG_LIGHT_RED);
        SetApplyError(ram < 5 ? "Spectrum Buffer size: min 5 MByte" : "Spectrum Buffer size: max 1 GByte");
        ram = ram < 5 ? 5 : 1024;
    }
    MConfig.MaxSpectrumBufferSize_RAM_MB = ram;
    StoreClampedInt("Ed_PeriodicSaveSpecBuf", &MConfig.PeriodicallySave, 0, "Save interval");
    MConfig.UseFileAsSpectrumBuffer = Child<QCheckBox>("Chk_UseFileAsSpectrumBuffer")->isChecked() ? 1 : 0;
    StoreClampedInt("Ed_MaxSpectrumBufSizeMB", &MConfig.MaxSpectrumBufferFileSizeMB, 40, "Spectrum buffer file size");
    UConfig.PeriodicUpdateOvw = Child<QCheckBox>("Chk_UpdateSpecBufPreview")->isChecked() ? 1 : 0;
    StoreClampedInt("Ed_MaxSpectrumBufFftBins", &UConfig.MaxSpectrumBufferFftBins, 16384, "FFT bins in the buffer file");
    CfgCopyText(MConfig.SpectrumBufferFileName, Child<QLineEdit>("Ed_SpectrumBufferName")->text(), 255);

    // With the file option off or without a buffer object there is no open file to compare with,
    // and storing the settings was all there was to do.
    if (MConfig.UseFileAsSpectrumBuffer == 0 || MainSpectrumBuffer == nullptr) return;
    const int64_t openMb = MainSpectrumBuffer->GetMaxFileSize();
    // Just the file size limit is compared. A changed RAM size or bin count alone does not lead to
    // the question; such a change goes into the configuration without reinitialising the buffer
    // here.
    if (openMb == MConfig.MaxSpectrumBufferFileSizeMB) return;
    // Brings the page to the front, as the settings may be applied while another page is showing,
    // and the question refers to the values on this one.
    SelectPage(QStringLiteral("TS_Memory"));
    const QString question =
        QStringLiteral("The currently opened spectrum buffer file\r\nhas other parameters than the settings !\r\n FILE:\r\n"
                       "    max. buffer file size = %1 MB\r\n SETTINGS:\r\n    max. buffer file size = %2 MB\r\n"
                       "Delete the old buffer file and create a new\r\nto make the buffer settings effective now ?\r\n")
            .arg(openMb)
            .arg(MConfig.MaxSpectrumBufferFileSizeMB);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Memory Settings Changed"), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("MemorySettingsQuestion"));
    // Answering no keeps the new settings in the configuration and the old file in use. As long as
    // the two sizes differ, the next apply asks again.
    if (box.exec() != QMessageBox::Yes) return;
    // The byte counts are 32-bit: the file at most 4095 MB.
    const int64_t fileMb = std::min<int64_t>(MConfig.MaxSpectrumBufferFileSizeMB, CFG_MAX_SPECTRUM_FILE_MBYTE);
    const int32_t type = SPECDISP_SpectrumTypeOfPhaseMode(UConfig.Analyser[0].Channel[0].NeedPhaseInfo);
    // The products fit into 32 bits because of the limits above: 1024 MByte of RAM give 1073741824
    // bytes and 4095 MB of file give 4293918720. A file size of 4096 MB would already wrap to 0.
    MainSpectrumBuffer->Init(static_cast<uint32_t>(ram) * 1048576u, MConfig.SpectrumBufferFileName, type,
                             UConfig.MaxSpectrumBufferFftBins, static_cast<uint32_t>(fileMb * 1048576), true);
}

// Shows how full the spectrum history is, in percent rounded up, so a buffer with a single line in
// it does not read as empty.
void TConfigDlg::ShowSpectrumBufferUsage()
{
    // Stays in place when there is no buffer or its capacity is below one line. Testing the
    // capacity also keeps the division below from dividing by zero.
    int usage = 999;
    if (MainSpectrumBuffer != nullptr && MainSpectrumBuffer->GetCapacity() >= 1) {
        const int32_t capacity = MainSpectrumBuffer->GetCapacity();
        // Adding capacity - 1 rounds up. With a capacity of 300, one line gives (100 + 299) / 300
        // = 1, none gives 299 / 300 = 0, and 300 lines give 100. The product is formed in 64 bits,
        // because count times 100 could exceed 32.
        usage = static_cast<int>((static_cast<int64_t>(MainSpectrumBuffer->GetCount()) * 100 + capacity - 1) / capacity);
    }
    Child<QLabel>("Lab_SpectrumBufferUsage")->setText(QStringLiteral("%1 %").arg(usage));
}

// ---- Filenames ----

QWidget* TConfigDlg::BuildFilenamesPage()
{
    // Wraps the method so that it is called without an argument, which selects the recorder's own
    // edit rather than a stream log's.
    auto recorderDialog = [this] { SelectRecorderFile(); };
    auto* relative = Check("Chk_UseRelativePaths", "use relative path if possible, base:");
    // The clicked signal comes from the user's action and not from setChecked. The names are then
    // shown again in the newly chosen form, before the option itself is stored.
    connect(relative, &QCheckBox::clicked, this, [this] { FillFilenamesPage(); });
    auto* recorder = new TDoubleClickEdit("Ed_FnRecordedAudio", "double-click to select", recorderDialog);
    // The recorder's file name can be edited on two pages, and each edit copies its text to the
    // other. The comparison ends the exchange: the second edit finds equal text and does not write
    // back. The null test covers a page that has not been built yet.
    connect(recorder, &QLineEdit::textChanged, this, [this](const QString& text) {
        auto* mirror = Child<QLineEdit>("Ed_FnRecordedAudio2");
        if (mirror != nullptr && mirror->text() != text) mirror->setText(text);
    });
    auto* stations = new TDoubleClickEdit("Ed_StationFrequencyList",
                                          "name of a frequency list to show in the main frequency scale . DOUBLE CLICK to select.", [this] {
                                              auto* edit = Child<QLineEdit>("Ed_StationFrequencyList");
                                              // The picker writes the chosen list straight into
                                              // the configuration and returns 1. The edit is then
                                              // refreshed from there, and a cancelled dialog
                                              // leaves its text alone.
                                              if (CFGDLG_SelectFrequencyListFiles(this, edit->text().toUtf8().constData()) == 1) {
                                                  edit->setText(QString::fromUtf8(UConfig.FrequencyListFile));
                                              }
                                          });
    // The two stream logs share the recorder's dialog and pass the name of their own edit, so the
    // result lands there.
    auto* inLog = new TDoubleClickEdit("Ed_InputWebstreamLog", "record input stream in this 'logfile' - click HELP for details !",
                                       [this] { SelectRecorderFile("Ed_InputWebstreamLog"); });
    auto* outLog = new TDoubleClickEdit("Ed_OutputWebstreamLog", "record OUTPUT stream in this 'logfile' - click HELP for details !",
                                        [this] { SelectRecorderFile("Ed_OutputWebstreamLog"); });
    auto* streamConfig = new TDoubleClickEdit("Ed_OutputWebstreamConfigFile",
                                              "Name of a configuration-file for the optional output stream - click HELP for details !", [this] {
                                                  auto* edit = Child<QLineEdit>("Ed_OutputWebstreamConfigFile");
                                                  // The edit may hold a relative name, so it is
                                                  // completed with the data directory before the
                                                  // dialog preselects it.
                                                  const QString name = QString::fromStdString(CFG_FullFileName(edit->text().toStdString(), DataDir()));
                                                  QFileDialog dialog(this, QStringLiteral("Configuration file for audio STREAMING output"),
                                                                     QString::fromStdString(InstanceInfo.StartDirectory),
                                                                     QStringLiteral("Plain text files (*.txt)"));
                                                  dialog.setObjectName(QStringLiteral("StreamConfigDialog"));
                                                  dialog.setOption(QFileDialog::DontUseNativeDialog);
                                                  dialog.setAcceptMode(QFileDialog::AcceptSave);
                                                  dialog.setDefaultSuffix(QStringLiteral("txt"));
                                                  dialog.selectFile(name);
                                                  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
                                                      edit->setText(dialog.selectedFiles().first());
                                                  }
                                              });
    auto* browser = new TDoubleClickEdit(
        "Ed_HtmlBrowser",
        "Full path and name to the HTML browser. Used for the HELP SYSTEM.  Double-click to select, or CLEAR to use the default browser.", [this] {
            auto* edit = Child<QLineEdit>("Ed_HtmlBrowser");
            QString name = edit->text().left(511);
            // A browser path may be typed in quotes because of spaces, but the file dialog needs
            // the bare path. The length test excludes a lone quote character, which would count as
            // both the opening and the closing one.
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
            QFileDialog dialog(this, QStringLiteral("HTML Browser (leave empty for auto-detect)"),
                               QString::fromStdString(InstanceInfo.StartDirectory), QStringLiteral("Executable files (*)"));
            dialog.setObjectName(QStringLiteral("BrowserDialog"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            AddHelpButton(&dialog, 115);  // after the mode, which sets the dialog's buttons anew
            if (!name.isEmpty()) dialog.selectFile(name);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) edit->setText(dialog.selectedFiles().first());
        });
    auto* machine = Edit("Ed_FnameMConfig", nullptr, 0);
    auto* user = Edit("Ed_FnameUConfig", nullptr, 0);
    // The two configuration file names are for information. They are filled in by
    // FillFilenamesPage and left out by StoreFilenamesPage.
    machine->setReadOnly(true);
    user->setReadOnly(true);

    auto* grid = new QGridLayout;
    int row = 0;
    // Adds one line of caption, edit and optional checkbox. It captures the row counter by
    // reference, so the full-width checkbox placed directly into the grid below can use the same
    // counter without overlapping.
    auto add = [&grid, &row](const char* caption, QWidget* edit, QWidget* extra = nullptr) {
        grid->addWidget(Label(caption), row, 0);
        grid->addWidget(edit, row, 1);
        if (extra != nullptr) grid->addWidget(extra, row, 2);
        ++row;
    };
    add("Machine Config :", machine);
    add("User Config :", user);
    grid->addWidget(relative, row++, 0, 1, 3);
    add("Spectrum Ref:", Edit("Ed_SpecRefFilename", nullptr, 0));
    add("Capture Image :", Edit("Ed_FnameCaptureImage", nullptr, 0));
    add("Command file:", Edit("Ed_FnCommandFile", nullptr, 0));
    add("Audio Recorder:", recorder);
    add("Radio Station List:", stations);
    add("Input stream log", inLog,
        Check("Chk_LogInputStream", "active", "set this checkmark if the filename is just a template (format string) for the real filename"));
    add("Output stream log", outLog,
        Check("Chk_LogOutputStream", "active", "set this checkmark if the filename is just a template (format string) for the real filename"));
    add("o/p Stream Config", streamConfig);
    add("HTML browser", browser);
    grid->setColumnStretch(1, 1);
    auto* page = new QWidget;
    // SelectPage finds the page by this name; the reference file link on the "Freq-Resp" page
    // depends on it.
    page->setObjectName(QStringLiteral("TS_Directories"));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

// Completes the name first and shortens it afterwards, so names stored in either form end up
// displayed the same way. It reads the checkbox, not the stored option, which lets a click take
// effect before the page is stored.
QString TConfigDlg::ShownFileName(const char* name) const
{
    const std::string full = CFG_FullFileName(name, DataDir());
    const bool relative = Child<QCheckBox>("Chk_UseRelativePaths")->isChecked();
    return QString::fromStdString(relative ? CFG_RelativeFileName(full, DataDir()) : full);
}

// Shows the file names in the form the checkbox asks for. It sets the caption of that checkbox but
// not its state, so the caller has to set the state beforehand.
void TConfigDlg::FillFilenamesPage()
{
    ++updating_;
    auto* relative = Child<QCheckBox>("Chk_UseRelativePaths");
    relative->setText(QStringLiteral("use relative path if possible, base: %1").arg(QString::fromStdString(DataDir())));
    // An unset name stays blank instead of being completed to a path by ShownFileName.
    auto show = [this](const char* control, const char* name) {
        Child<QLineEdit>(control)->setText(name[0] == '\0' ? QString() : ShownFileName(name));
    };
    // The temporary string lives until the end of the full expression, so the pointer stays valid
    // for the whole call.
    show("Ed_FnameMConfig", APP_MachineConfigFileName(InstanceInfo.InstanceNr).c_str());
    show("Ed_FnameUConfig", APP_UserConfigFileName(InstanceInfo.InstanceNr).c_str());
    show("Ed_SpecRefFilename", UConfig.SpectrumRef.FileName);
    show("Ed_FnameCaptureImage", UConfig.ScreenCapture.SequenceName);
    show("Ed_FnCommandFile", UConfig.Interpreter.CommandFileName);
    show("Ed_FnRecordedAudio", UConfig.TrigRecorderFile);
    show("Ed_FnRecordedAudio2", UConfig.TrigRecorderFile);
    // This field can hold several names separated by commas, so it is shown as stored and does not
    // pass through the path functions, which take one name.
    Child<QLineEdit>("Ed_StationFrequencyList")->setText(QString::fromUtf8(UConfig.FrequencyListFile));
    show("Ed_InputWebstreamLog", UConfig.InputAudioLog);
    show("Ed_OutputWebstreamLog", UConfig.OutputAudioLog);
    show("Ed_OutputWebstreamConfigFile", UConfig.OutputStreamConfig);
    Child<QCheckBox>("Chk_LogInputStream")->setChecked((UConfig.StreamOptions & CFG_STREAM_RECORD_INPUT) != 0);
    Child<QCheckBox>("Chk_LogOutputStream")->setChecked((UConfig.StreamOptions & CFG_STREAM_RECORD_OUTPUT) != 0);
    // Likewise shown as stored: this is a command that may carry quotes, and an empty text has a
    // meaning of its own, the default browser.
    Child<QLineEdit>("Ed_HtmlBrowser")->setText(QString::fromUtf8(HELP_BrowserCommand));
    --updating_;
}

// Stores the names exactly as displayed, relative or full. The second recorder edit needs no line
// here because it mirrors the first one.
void TConfigDlg::StoreFilenamesPage()
{
    UConfig.UseRelativePaths = Child<QCheckBox>("Chk_UseRelativePaths")->isChecked() ? 1 : 0;
    auto store = [this](const char* control, char* field) { CfgCopyText(field, Child<QLineEdit>(control)->text(), 255); };
    store("Ed_SpecRefFilename", UConfig.SpectrumRef.FileName);
    store("Ed_FnameCaptureImage", UConfig.ScreenCapture.SequenceName);
    store("Ed_FnCommandFile", UConfig.Interpreter.CommandFileName);
    store("Ed_FnRecordedAudio", UConfig.TrigRecorderFile);
    // The list of several files and the browser command below have a limit of 511, the other names
    // 255.
    CfgCopyText(UConfig.FrequencyListFile, Child<QLineEdit>("Ed_StationFrequencyList")->text(), 511);
    store("Ed_InputWebstreamLog", UConfig.InputAudioLog);
    store("Ed_OutputWebstreamLog", UConfig.OutputAudioLog);
    store("Ed_OutputWebstreamConfigFile", UConfig.OutputStreamConfig);
    // The option word also carries state bits, such as those ShowRecorderStatus tests for a
    // running stream. Changing two bits in a copy leaves these as they are, where assigning a
    // fresh value would wipe them.
    auto bits = static_cast<uint32_t>(UConfig.StreamOptions);
    CFG_SetOrClearBits(Child<QCheckBox>("Chk_LogInputStream")->isChecked(), &bits, CFG_STREAM_RECORD_INPUT);
    CFG_SetOrClearBits(Child<QCheckBox>("Chk_LogOutputStream")->isChecked(), &bits, CFG_STREAM_RECORD_OUTPUT);
    UConfig.StreamOptions = static_cast<int32_t>(bits);
    CfgCopyText(HELP_BrowserCommand, Child<QLineEdit>("Ed_HtmlBrowser")->text(), 511);
}

// Called without a name, it serves the recorder. The result goes into the edit and not into the
// configuration; for the recorder, the mirror connection passes it on to the other page.
void TConfigDlg::SelectRecorderFile(const char* from)
{
    // The recorder's edits choose the recorder's name; a stream log's edit chooses its own name
    // with the same dialog.
    auto* edit = Child<QLineEdit>(from != nullptr ? from : "Ed_FnRecordedAudio");
    const std::string full = CFG_FullFileName(edit->text().toStdString(), DataDir());
    QFileDialog dialog(this, QStringLiteral("Audio Recorder filename or template"), QString::fromStdString(InstanceInfo.StartDirectory),
                       QStringLiteral("Wave files (*.wav *.WAV);;Ogg Vorbis audio files (*.ogg *.OGG)"));
    dialog.setObjectName(QStringLiteral("RecorderFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    AddHelpButton(&dialog, 1400);  // after the mode, which sets the dialog's buttons anew
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    const QStringList filters = dialog.nameFilters();
    // Index 1 is the Ogg entry of the filter string above, so the order of the two filters
    // matters. Any other type leaves the first filter, the wave files, selected.
    if (INET_GetFileTypeFromName(full.c_str(), 0) == AUDIO_FILE_TYPE_OGG && filters.size() > 1) dialog.selectNameFilter(filters[1]);
    dialog.selectFile(QString::fromStdString(full));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    edit->setText(dialog.selectedFiles().first());
}

// Lets the user pick one or more station lists, stores them in the configuration and loads them at
// once. Returns 1 if a selection was made and 0 if the dialog was cancelled, in which case nothing
// changes.
int CFGDLG_SelectFrequencyListFiles(QWidget* owner, const char* currentList)
{
    const QString list = QString::fromUtf8(currentList).left(511);
    // A file dialog can preselect a single name, so the first of the list is taken: "a.txt, b.csv"
    // gives "a.txt". The folder comes from the stored list, not from the argument.
    const QString first = list.section(QLatin1Char(','), 0, 0).trimmed();
    const QString folder = QString::fromStdString(GetDirectoryOrDataDir(UConfig.FrequencyListFile));
    QFileDialog dialog(owner, QStringLiteral("Select Station Frequency List(s)"), folder,
                       QStringLiteral("Text files (*.txt *.TXT);;CSV semicolon-separated lists (*.csv *.CSV)"));
    dialog.setObjectName(QStringLiteral("StationListDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    AddHelpButton(&dialog, 277);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(QStringLiteral("CSV"));
    if (!first.isEmpty()) dialog.selectFile(QString::fromStdString(CFG_FullFileName(first.toStdString(), DataDir())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
    // Several chosen files become one text joined by a comma and a space, the form that is split
    // again above when the dialog is next opened.
    CfgCopyText(UConfig.FrequencyListFile, dialog.selectedFiles().join(QStringLiteral(", ")), 510);
    FREQLIST_LoadFiles(UConfig.FrequencyListFile);
    // The list has just been reloaded, so the display is asked to start anew with the new
    // stations.
    SPECDISP_RequestWaterfallRestart(0);
    return 1;
}

namespace {

// A QPointer turns null by itself when the widget is destroyed. The dialog would then open without
// a parent instead of using a dangling pointer.
QPointer<QWidget> g_stationListOwner;

// The hook has no parameter for a parent window, so this function supplies the remembered one.
int SelectStationListsForMenus(const char* currentList)
{
    return CFGDLG_SelectFrequencyListFiles(g_stationListOwner.data(), currentList);
}

}  // namespace

// Makes the picker reachable through the configuration hooks, for callers that do not know the
// dialog code. Installing again replaces the owner. CFGDLG_RemoveStationListPicker undoes both
// assignments.
void CFGDLG_InstallStationListPicker(QWidget* owner)
{
    g_stationListOwner = owner;
    CFG_Hooks.SelectFrequencyListFiles = SelectStationListsForMenus;
}

void CFGDLG_RemoveStationListPicker()
{
    // The hook is cleared as well as the owner, so a caller that tests it for null finds no
    // picker.
    CFG_Hooks.SelectFrequencyListFiles = nullptr;
    g_stationListOwner = nullptr;
}

// ---- Audio Files ----

QWidget* TConfigDlg::BuildWaveFilePage()
{
    auto* downsampled = Check("Chk_SaveWaveDownsampled", "decimate saved audio samples...");
    auto* complex = Check("Chk_SaveWaveComplex", "use frequency conversion + I/Q output");
    // Both boxes decide which of the neighbouring controls can be used, so a click on either
    // recalculates the enabled states.
    for (QCheckBox* box : {downsampled, complex}) connect(box, &QCheckBox::clicked, this, [this] { UpdateWaveSaveControls(); });
    auto* fileNr = Edit("Ed_WS_FileNr", "increments with every new recorded file", 50);
    // The textEdited signal reports typing by the user and not setText, so refreshing the number
    // from the configuration does not come back here. The index is stored at once, with the
    // current one as the fallback, and its table entry therefore has no store function.
    connect(fileNr, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (updating_ == 0) UConfig.FileIndex = CfgReadInt(text, UConfig.FileIndex);
    });
    auto* mode = Combo("Cb_WSFileMode", {"Create a sequence of files", "Append data to existing file", "Overwrite old file with new data"});
    // Hands its text to the edit on the "Filenames" page and runs the shared dialog there. The
    // chosen name returns through the mirror connection.
    auto* name2 = new TDoubleClickEdit("Ed_FnRecordedAudio2", nullptr, [this] {
        Child<QLineEdit>("Ed_FnRecordedAudio")->setText(Child<QLineEdit>("Ed_FnRecordedAudio2")->text());
        SelectRecorderFile();
    });
    connect(name2, &QLineEdit::textChanged, this, [this](const QString& text) {
        auto* mirror = Child<QLineEdit>("Ed_FnRecordedAudio");
        if (mirror != nullptr && mirror->text() != text) mirror->setText(text);
    });
    name2->setMinimumWidth(220);
    auto* start = Button("Btn_TrigRecStart", "Start");
    connect(start, &QPushButton::clicked, this, [this] {
        // Starting by hand needs the triggered mode. If it is off, the box is ticked along with
        // the flag, because StoreWaveFileTab would otherwise read the unticked box and clear the
        // flag again. The output is prepared before the trigger below is released.
        if ((UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) == 0) {
            Child<QCheckBox>("Chk_TrigRecording")->setChecked(true);
            UConfig.RecorderFlags |= CFG_RECORDER_TRIGGERED;
            SOUND_PrepareWaveFileOutput(0);
        }
        // The name is taken from the edit right away, so the recording uses what the user sees
        // even if the page has not been applied. This has to precede the trigger.
        CfgCopyText(UConfig.TrigRecorderFile, Child<QLineEdit>("Ed_FnRecordedAudio2")->text(), 255);
        SOUND_TriggerRecorder(1);
    });
    auto* stop = Button("Btn_TrigRecStop", "Stop");
    connect(stop, &QPushButton::clicked, this, [] { SOUND_TriggerRecorder(0); });
    auto* help = Button("Btn_HelpTrigAudioRecorder", "Help");
    connect(help, &QPushButton::clicked, this, [] { HELP_ShowTopic(1410); });
    // Keeps Enter in an edit from starting or stopping a recording, as auto-default buttons in a
    // QDialog would allow.
    for (QPushButton* b : {start, stop, help}) b->setAutoDefault(false);

    auto* save = Group("Save Options", {
        Row({downsampled, Label("to roughly"), Edit("Ed_SaveWaveMinRate", nullptr, 60), Label("samples / second")}),
        Row({Label("(possible: fs/2, fs/3 .. fs/243)", "Lab_DecWaveSaveInfo")}),
        Row({complex, Label("internal frequency shift", "Lab_WaveSaveFshift"),
             Edit("Ed_WaveSaveFshift", "Audio center frequency of the SAVED audio file (only has an effect with I/Q conversion and decimation)", 70),
             Label("Hz", "Lab_WaveSaveFshiftHz")}),
        Row({Check("Chk_SaveWaveInvertQ", "invert Q channel ( \"I / -Q\" instead of \"I/Q\" )")}),
        Row({Label("Sample format"),
             Combo("CB_WaveSaveBitsPerSample", {"8 bit integer", "16 bit integer", "24 bit integer", "32 bit floating point"}),
             Check("Chk_SaveWaveAsRawFile", "Use RAW file instead of WAVE-format")}),
        Row({Check("Chk_SaveWaveInfosInHeader", "allow extra chunks in WAVE-headers"),
             Check("Chk_SaveWaveInfosInAuxFiles", "save extra data in auxiliary files (*.aux)")}),
        Row({Check("Chk_SaveWaveWithTimestamps", "don't save until timestamps are valid"), Label("stop saving if file exceeds", "Lab_SaveWaveMaxSize"),
             Edit("Ed_SaveWaveMaxSize", nullptr, 60), Label("kB", "Lab_SaveWaveMaxSizeKb")}),
        Row({Label("If file already exists, ..."), Radio("Rb_SaveWaveOverwrite", "overwrite old data (with a new empty file)")}),
        Row({Label(""), Radio("Rb_SaveWaveAppend", "re-open old file and append new data ")}),
    });
    auto* replay = Group("Replay Options", {
        Row({Check("Chk_EndlessPlayLoop", "play audio file in endless loop"), Check("Chk_PlayWaveUpsampled", "interpolate or decimate sample rate")}),
        Row({Check("Chk_StopAnalysisWhenWavEnds", "stop analyzer when audio file ends"), Label("Analysis speed w/o DSP"),
             Combo("CB_FileAnalysisSpeed", {"Slow", "Medium", "Fast"})}),
    });
    auto* recorder = Group("Audio Recorder Options", {
        Row({Check("Chk_TrigRecording", "Triggered"), Check("Chk_WSUseUniTrig", "use"),
             Link("Lab_WSTrigCfg", "universal trigger", OpenCircuitTriggerMenu), Label("PRE-Trigger"),
             Edit("Ed_WS_Pretrig", nullptr, 50), Label("Post-Trigger"), Edit("Ed_WS_Posttrig", nullptr, 50), Label("sec")}),
        Row({Label("File index"), fileNr, Label("Mode"), mode}),
        Row({Label("Name"), name2}),
        Row({Label("Source"), Combo("CB_AudioRecorderSource", {})}),
        Row({Label("Status:", "Lab_TARStatus"), start, stop, help}),
    });
    for (QLabel* label : save->findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("Lab_SaveWaveMaxSize") || label->objectName() == QLatin1String("Lab_SaveWaveMaxSizeKb")) {
            label->setEnabled(false);
        }
    }

    // Connects the controls with the configuration for ShowWaveFileTab and StoreWaveFileTab.
    // Entries with a null store function are written elsewhere: the file index while typing, the
    // file mode in StoreWaveFileTab. The recorder flags are missing because they are bits of one
    // shared word.
    waveFileTable_ = {
        CfgCheck("Chk_SaveWaveDownsampled", UField<&T_UConfig::Downsampled>),
        CfgEditDouble("Ed_SaveWaveMinRate", UField<&T_UConfig::WaveSaveSampleRate>, "####0.0#", T_CfgReader::Interpreter, 0, true),
        CfgCheck("Chk_SaveWaveComplex", UField<&T_UConfig::AsComplexPairs>),
        CfgEditDouble("Ed_WaveSaveFshift", UField<&T_UConfig::CenterFrequency>, "####0.0######", T_CfgReader::Interpreter6, 0, true),
        CfgCheck("Chk_SaveWaveInvertQ", UField<&T_UConfig::InvertQChannel>),
        {"CB_WaveSaveBitsPerSample",
         [this](QWidget*, const T_CfgDlgScope&) {
             const int b = UConfig.WaveSaveBitsPerSample;
             // Widths 8, 16, 24 and 32 select items 0 to 3. A different stored value selects
             // nothing, and the store function then leaves it unchanged.
             Child<QComboBox>("CB_WaveSaveBitsPerSample")->setCurrentIndex(b == 8 ? 0 : b == 16 ? 1 : b == 24 ? 2 : b == 32 ? 3 : -1);
         },
         [this](QWidget*, const T_CfgDlgScope&) {
             const int item = Child<QComboBox>("CB_WaveSaveBitsPerSample")->currentIndex();
             // The inverse of the mapping above: item 2 gives (2 + 1) * 8 = 24 bits. This ties the
             // order of the combo box entries to the formula.
             if (item >= 0 && item <= 3) UConfig.WaveSaveBitsPerSample = (item + 1) * 8;
         }},
        {"Chk_SaveWaveAsRawFile",
         [this](QWidget*, const T_CfgDlgScope&) { Child<QCheckBox>("Chk_SaveWaveAsRawFile")->setChecked(UConfig.WaveFileFormat == CFG_WAVE_FORMAT_RAW); },
         [this](QWidget*, const T_CfgDlgScope&) {
             UConfig.WaveFileFormat = Child<QCheckBox>("Chk_SaveWaveAsRawFile")->isChecked() ? CFG_WAVE_FORMAT_RAW : CFG_WAVE_FORMAT_WAVE;
         }},
        CfgCheck("Chk_SaveWaveInfosInHeader", UField<&T_UConfig::InfoInHeader>),
        CfgCheck("Chk_SaveWaveInfosInAuxFiles", UField<&T_UConfig::WriteAuxFile>),
        CfgCheck("Chk_SaveWaveWithTimestamps", UField<&T_UConfig::TimestampsMandatory>),
        {"Ed_SaveWaveMaxSize", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_SaveWaveMaxSize")->setText(QString::number(UConfig.MaxFileSize)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_SaveWaveMaxSize", &UConfig.MaxFileSize, UConfig.MaxFileSize, "Maximum file size"); }},
        {"Rb_SaveWaveOverwrite",
         [this](QWidget*, const T_CfgDlgScope&) {
             // This one entry stands for the pair of radio buttons. A mode other than overwrite is
             // shown as append.
             const bool overwrite = UConfig.WaveSaveFileMode == CFG_WAVE_SAVE_OVERWRITE;
             Child<QRadioButton>(overwrite ? "Rb_SaveWaveOverwrite" : "Rb_SaveWaveAppend")->setChecked(true);
         },
         [this](QWidget*, const T_CfgDlgScope&) {
             UConfig.WaveSaveFileMode = Child<QRadioButton>("Rb_SaveWaveOverwrite")->isChecked() ? CFG_WAVE_SAVE_OVERWRITE : CFG_WAVE_SAVE_APPEND;
         }},
        CfgCheck("Chk_EndlessPlayLoop", UField<&T_UConfig::PlayInLoops>),
        CfgCheck("Chk_PlayWaveUpsampled", UField<&T_UConfig::PlayUpsampled>),
        CfgCheck("Chk_StopAnalysisWhenWavEnds", UField<&T_UConfig::StopAnalyzerOnEOF>),
        {"CB_FileAnalysisSpeed",
         [this](QWidget*, const T_CfgDlgScope&) {
             // Showing the page also corrects the stored value, so that it is a legal index: -1
             // becomes 0 and 5 becomes 2.
             UConfig.WaveAnalysisSp = UConfig.WaveAnalysisSp < 0 ? 0 : (UConfig.WaveAnalysisSp > 2 ? 2 : UConfig.WaveAnalysisSp);
             Child<QComboBox>("CB_FileAnalysisSpeed")->setCurrentIndex(UConfig.WaveAnalysisSp);
         },
         [this](QWidget*, const T_CfgDlgScope&) {
             const int item = Child<QComboBox>("CB_FileAnalysisSpeed")->currentIndex();
             if (item >= 0) UConfig.WaveAnalysisSp = item;
         }},
        CfgEditDouble("Ed_WS_Pretrig", UField<&T_UConfig::PreTrigSeconds>, "##0.0#", T_CfgReader::Number, 0, true),
        CfgEditDouble("Ed_WS_Posttrig", UField<&T_UConfig::PostTrigSeconds>, "##0.0#", T_CfgReader::Number, 0, true),
        {"Ed_WS_FileNr", [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_WS_FileNr")->setText(QString::number(UConfig.FileIndex)); }, nullptr},
        {"Cb_WSFileMode",
         [this](QWidget*, const T_CfgDlgScope&) {
             // The double remainder brings negative values into the range 0 to 2 as well, since %
             // keeps the sign in C++: -1 gives -1, then 2, and stays 2. A stored 4 selects item 1.
             Child<QComboBox>("Cb_WSFileMode")->setCurrentIndex(((UConfig.TrigRecorderFileMode % 3) + 3) % 3);
         },
         nullptr},
        {"CB_AudioRecorderSource",
         [this](QWidget*, const T_CfgDlgScope&) {
             auto* box = Child<QComboBox>("CB_AudioRecorderSource");
             // Stereo pairs are offered when the input has at least two channels. The list is
             // built anew each time the page is shown, so it follows a changed channel count.
             const int options = CIRCUIT_LIST_WITH_RATE | (UConfig.ADC_Channels >= 2 ? CIRCUIT_LIST_STEREO_PAIRS : 0);
             const T_CircuitNodeList list = CIRCUIT_FillNodeComboBox(SOUND_GetRecorderSourceMask(), UConfig.RecorderSource, options);
             // The old items must go first, or each showing of the page would append the list once
             // more.
             box->clear();
             for (const std::string& item : list.Items) box->addItem(QString::fromStdString(item));
             box->setCurrentIndex(list.Selected);
         },
         [this](QWidget*, const T_CfgDlgScope&) {
             auto* box = Child<QComboBox>("CB_AudioRecorderSource");
             // With nothing selected the present source is kept. The same holds below for a text
             // that does not lead to a node, which is reported as a negative number.
             if (box->currentIndex() < 0) return;
             // The text is translated, not the position, because the position of a node depends on
             // which entries the list contained when it was filled.
             const int node = CIRCUIT_GetNodeIdFromName(box->currentText().toUtf8().constData());
             if (node >= 0) UConfig.RecorderSource = node;
         }},
    };

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(save);
    layout->addWidget(replay);
    layout->addWidget(recorder);
    layout->addStretch(1);
    return ScrollingPage("TS_WaveFile", content);
}

// The controls form a chain: I/Q output needs decimation, and the frequency shift needs both.
// Disabled boxes keep their ticks, so switching decimation on again restores the earlier choice.
void TConfigDlg::UpdateWaveSaveControls()
{
    const bool decimate = Child<QCheckBox>("Chk_SaveWaveDownsampled")->isChecked();
    Child<QWidget>("Chk_SaveWaveComplex")->setEnabled(decimate);
    const bool shift = decimate && Child<QCheckBox>("Chk_SaveWaveComplex")->isChecked();
    for (const char* name : {"Ed_WaveSaveFshift", "Lab_WaveSaveFshift", "Lab_WaveSaveFshiftHz"}) Child<QWidget>(name)->setEnabled(shift);
}

// Compares with the stored mode reduced to 0..2, the same way the combo box was filled. A stored
// value of 4 shown as item 1 therefore does not count as a change by the user.
bool TConfigDlg::RecorderFileModeChanged() const
{
    return Child<QComboBox>("Cb_WSFileMode")->currentIndex() != ((UConfig.TrigRecorderFileMode % 3) + 3) % 3;
}

void TConfigDlg::ShowWaveFileTab(const T_CfgDlgScope& s)
{
    CfgShowTable(this, waveFileTable_, s);
    Child<QCheckBox>("Chk_TrigRecording")->setChecked((UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) != 0);
    Child<QCheckBox>("Chk_WSUseUniTrig")->setChecked((UConfig.RecorderFlags & CFG_RECORDER_UNIVERSAL_TRIGGER) != 0);
    // Has to come after the table has set the boxes, since setChecked does not emit the clicked
    // signal that otherwise updates these controls.
    UpdateWaveSaveControls();
}

// Stores the page and tells the recorder when its flags or its file mode have changed. The flags
// are collected in a copy first, so that the old value remains available for the comparison.
void TConfigDlg::StoreWaveFileTab(const T_CfgDlgScope& s)
{
    CfgStoreTable(this, waveFileTable_, s);
    auto flags = static_cast<uint32_t>(UConfig.RecorderFlags);
    CFG_SetOrClearBits(Child<QCheckBox>("Chk_TrigRecording")->isChecked(), &flags, CFG_RECORDER_TRIGGERED);
    CFG_SetOrClearBits(Child<QCheckBox>("Chk_WSUseUniTrig")->isChecked(), &flags, CFG_RECORDER_UNIVERSAL_TRIGGER);
    // Must be evaluated before the mode is written. Afterwards the combo box and the configuration
    // agree and the change would go unnoticed.
    const bool modeChanged = RecorderFileModeChanged();
    if (modeChanged) UConfig.TrigRecorderFileMode = Child<QComboBox>("Cb_WSFileMode")->currentIndex();
    // An unchanged page does not disturb the recorder. When something did change, the call follows
    // after both new values are in the configuration.
    if (static_cast<int32_t>(flags) != UConfig.RecorderFlags || modeChanged) {
        UConfig.RecorderFlags = static_cast<int32_t>(flags);
        SOUND_OnRecorderOptionsChanged(UConfig.RecorderFlags);
    }
}

// Refreshes the status line and the file index. A running stream takes precedence over the
// recorder's own state, and if both stream bits are set, the server message is the one shown.
void TConfigDlg::ShowRecorderStatus()
{
    auto* status = Child<QLabel>("Lab_TARStatus");
    if ((UConfig.StreamOptions & CFG_STREAM_SERVER_RUNNING) != 0 || (UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING) != 0) {
        status->setText((UConfig.StreamOptions & CFG_STREAM_SERVER_RUNNING) != 0 ? QStringLiteral("buffer occupied by STREAM SERVER")
                                                               : QStringLiteral("buffer occupied by STREAM CLIENT"));
        CfgMarkBackground(status, CFGDLG_LIGHT_RED);
        shownRecorderState_ = 0;
    } else {
        const int state = SOUND_GetRecorderState();
        const double seconds = SOUND_GetRecorderBufferedSeconds();
        // The label is rewritten when the state or the buffered time differs from what was last
        // shown, which spares it needless updates.
        if (state != shownRecorderState_ || seconds != shownRecorderSeconds_) {
            shownRecorderState_ = state;
            shownRecorderSeconds_ = seconds;
            // This value means "no colour": if it is still there after the call, -1 is passed on
            // for the background. Otherwise the low 24 bits are used as the colour.
            uint32_t colour = 0xFFFFFFFFu;
            status->setText(QString::fromUtf8(SOUND_GetRecorderStatusText(state, &colour)));
            CfgMarkBackground(status, colour == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(colour & 0xFFFFFF));
        }
    }
    auto* fileNr = Child<QLineEdit>("Ed_WS_FileNr");
    // The index can change while the page is open. The edit is left alone while it has the focus,
    // so the user's typing is not overwritten, and equal text is not set again.
    if (!fileNr->hasFocus() && fileNr->text() != QString::number(UConfig.FileIndex)) fileNr->setText(QString::number(UConfig.FileIndex));
}
