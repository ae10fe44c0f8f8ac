// The watch window's file side: the plot file's name, size and erasing, the text import and
// export through the File menu, the image capture, and the "Export" page's settings.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdio>
#include <string>

#include "app/ui/file_dialog.h"
#include "config/data_folders.h"
#include "config/user_config.h"
#include "config/watch_settings.h"
#include "dsp/time_base.h"
#include "instruments/plot_buffer.h"
#include "instruments/plotter_display.h"
#include "instruments/ui/watch_window.h"
#include "instruments/watch_files.h"
#include "instruments/watch_list.h"
#include "script/formatting.h"
#include "util/ui/check_list_dialog.h"

namespace {

// Guard for the time code fills controls: the count rises on construction and falls on every way
// out of the scope, early returns included. Being a counter, it nests. ApplyExportSettings does
// nothing while it is above zero, so a field changed by code isn't written back to the settings.
struct FilesUpdating {
    FilesUpdating() { ++WatchFormState.iUpdating; }
    ~FilesUpdating() { --WatchFormState.iUpdating; }
};

// Light red: a field asks for more than the buffer can take.
const QString kTooLarge = QStringLiteral("background-color: #FFBFBF");

// N is deduced from the array itself, so this takes real char arrays only, not pointers, and the
// bound can't disagree with the destination.
template <size_t N>
void StoreName(char (&destination)[N], const std::string& name)
{
    // Longer names are cut to N - 1 bytes and the result is zero-terminated: with N = 8,
    // "plotdata.txt" is stored as "plotdat".
    std::snprintf(destination, N, "%.*s", static_cast<int>(N - 1), name.c_str());
}

// The name with its date-time tags expanded for now.
std::string Expanded(const std::string& name)
{
    char expanded[512] = {};
    CLI_ExpandDateTimeTags(name.c_str(), expanded, sizeof expanded, TIM_GetSystemUnixTime());
    return expanded;
}

// The import's and the export's dialog: text files in the data folder, the export field's name.
T_FileDialogRequest TextFileRequest(const char* title, const QLineEdit* field)
{
    T_FileDialogRequest request;
    request.Title = title;
    request.InitialDirectory = CFG_GetDataSubfolder("");
    request.DefaultExtension = "txt";
    // Import and export share this one field, so the name picked for one is proposed for the
    // other.
    request.FileName = field->text().toStdString();
    request.Filter = "Text files (*.txt)|*.txt";
    return request;
}

// The table is handed over without a count; the entry with flag 0 ends it and must stay last.
const T_ChkListEntry kExportOptions[] = {
    {WATCH_EXPORT_VISIBLE_ONLY, "only save the VISIBLE range, not the whole buffer"},
    {WATCH_EXPORT_MINIMUM, "save MINUMUM values"},
    {WATCH_EXPORT_MAXIMUM, "save MAXMUM values"},
    {WATCH_EXPORT_AVERAGE, "save AVERAGE values"},
    {0, ""},
};

}  // namespace

// Opens the named file at the size the sample and channel fields ask for, then brings everything
// that depends on the buffer up to date. Renaming and erasing both end here.
void TWatchForm::OpenPlotFile(const QString& name)
{
    const T_WatchPlotSize size = WATCH_PlotSizeFromFields(opt_.Ed_Samples->text().toStdString(),
                                                          opt_.Ed_Channels->text().toStdString(), WatchDiagram.iChannelCount);
    // Must come before the label below, which reports the channel count from the buffer's header
    // and not the number typed in the field.
    WATCH_ReopenPlotFile(name.toStdString().c_str(), size);
    opt_.Lab_ChannelsInUse->setText(QStringLiteral("( %1 used in file)").arg(WatchPlotBuffer.Header.dwChannels));
    UpdateOptionControls();
    WATCH_EvaluateMarkerIntervals();
    DrawPlot(false);
    UpdateTimeScrollBar();
}

void TWatchForm::UpdateMaxFileSizeIndication()
{
    const T_WatchPlotSize size = WATCH_PlotSizeFromFields(opt_.Ed_Samples->text().toStdString(),
                                                          opt_.Ed_Channels->text().toStdString(), WatchDiagram.iChannelCount);
    // Rows and channels are judged separately, so either field can turn red alone; an empty style
    // sheet takes the colour away again.
    opt_.Ed_Samples->setStyleSheet(size.bRowsTooLarge ? kTooLarge : QString());
    opt_.Ed_Channels->setStyleSheet(size.bChannelsTooLarge ? kTooLarge : QString());
    opt_.Lab_FileSize->setText(QString::fromStdString(WATCH_FileSizeIndication(size)));
}

void TWatchForm::ApplyExportSettings()
{
    // Leaves WatchExportSettingsChanged as it is, so a pending change is not lost by a call during
    // filling.
    if (WatchFormState.iUpdating > 0) return;
    T_WatchWindowConfig& w = UConfig.Watch;
    StoreName(w.PlotExportName, opt_.Ed_ExportFile->text().toStdString());
    // With no button checked the previous separator stays.
    for (int i = 0; i < 4; ++i)
        if (opt_.Rb_Separator[i]->isChecked()) w.ColumnSeparator = WATCH_SeparatorOfButton(i);
    w.PlotExportPeriodic = opt_.Chk_PeriodicExport->isChecked() ? 1 : 0;
    WatchExportSettingsChanged = false;
}

void TWatchForm::ExportSettingsToControls()
{
    // Held to the end of the function, so it covers all the controls set below.
    FilesUpdating updating;
    const T_WatchWindowConfig& w = UConfig.Watch;
    opt_.Ed_ExportFile->setText(QString::fromLocal8Bit(w.PlotExportName));
    // The index has to be 0 to 3, the range ApplyExportSettings reads back.
    opt_.Rb_Separator[WATCH_ButtonOfSeparator(w.ColumnSeparator)]->setChecked(true);
    opt_.Chk_PeriodicExport->setChecked(w.PlotExportPeriodic != 0);
    WatchExportSettingsChanged = false;
}

void TWatchForm::Menu_ChangePlotFileNameClick()
{
    // Remembered because ShowPage switches tabs; the last line returns to it, after a cancelled
    // dialog too.
    const int previous = pages_->currentIndex();
    ShowPage("TS_OtherOptions");
    T_FileDialogRequest request;
    request.Title = "Change plot data file";
    request.InitialDirectory = CFG_GetDataSubfolder("");
    request.DefaultExtension = "plt";
    request.FileName = opt_.Ed_PlotFileName->text().toStdString();
    request.Filter = "All plot files (*.plt;*.tmp)|*.plt;*.tmp|Temporary plot files (*.tmp)|*.tmp|Archive plot file (*.plt)|*.plt";
    request.HelpContext = 1810;
    if (APPUI_RunFileDialog(this, request, false)) {
        opt_.Ed_PlotFileName->setText(QString::fromStdString(request.FileName));
        OpenPlotFile(opt_.Ed_PlotFileName->text());
    }
    pages_->setCurrentIndex(previous);
}

void TWatchForm::Menu_EraseDataClick()
{
    const QString name = opt_.Ed_PlotFileName->text();
    WATCH_DeletePlotFile(name.toStdString().c_str());
    // Same name, but the size is taken from the fields again, so values edited there since the
    // last opening take effect now.
    OpenPlotFile(name);
    DrawPlot(false);
}

void TWatchForm::Menu_ImportTextFileClick()
{
    T_FileDialogRequest request = TextFileRequest("Import plot data from text file", opt_.Ed_ExportFile);
    request.MustExist = true;
    if (!APPUI_RunFileDialog(this, request, false)) return;
    {
        FilesUpdating updating;
        opt_.Ed_ExportFile->setText(QString::fromStdString(request.FileName));
    }
    // Unlike the export, the import opens the name exactly as chosen, without expanding tags.
    StoreName(UConfig.Watch.PlotExportName, request.FileName);
    const std::string message = WATCH_ImportTextFile(request.FileName.c_str(), opt_.Ed_TimeColumn->text().toStdString(),
                                                     opt_.Ed_TimeFormat->text().toStdString().c_str());
    // The box blocks until it is closed, so the plot is refreshed only afterwards. The refresh
    // runs whatever the message says.
    QMessageBox::information(this, caption_, QString::fromStdString(message));
    UpdateOptionControls();
    WATCH_EvaluateMarkerIntervals();
    DrawPlot(false);
    UpdateTimeScrollBar();
}

void TWatchForm::Menu_ExportToTextFileClick()
{
    T_FileDialogRequest request = TextFileRequest("Export plot data as text file", opt_.Ed_ExportFile);
    if (!APPUI_RunFileDialog(this, request, true)) return;
    {
        FilesUpdating updating;
        opt_.Ed_ExportFile->setText(QString::fromStdString(request.FileName));
    }
    // The setting keeps the tags; the file written is named for this moment.
    StoreName(UConfig.Watch.PlotExportName, request.FileName);
    // Expanded before the options dialog opens, so the time in the name is when the file was
    // chosen, not when the options were confirmed.
    const std::string file = Expanded(request.FileName);
    int32_t flags = UConfig.WatchListAndPlotter.TextExportFlags;
    // A stored zero would open the dialog with nothing selected, so 15 is the starting choice
    // instead.
    if (flags == 0) flags = 15;
    // Created on first use and reused by later exports.
    if (CHKLIST_Form() == nullptr) CHKLIST_CreateForm(this);
    // Cancelling here writes no file and keeps the old flags, but the new file name has already
    // been stored.
    if (!CHKLIST_EditFlags("Export plot data as text file", "Select export options :", 1810, kExportOptions, &flags, nullptr, nullptr))
        return;
    WATCH_ExportTextFile(file.c_str(), &flags, opt_.Ed_TimeFormat->text().toStdString().c_str());
    // Stored after the export, which gets the flags by address, so what is kept is the value it
    // leaves behind.
    UConfig.WatchListAndPlotter.TextExportFlags = flags;
}

void TWatchForm::MI_CapturePlotScreenClick()
{
    // Switched before the dialog and not switched back, even on cancel.
    pages_->setCurrentIndex(1);
    T_FileDialogRequest request;
    request.Title = "Capture plot screen as image file";
    request.InitialDirectory = CFG_GetDataSubfolder("screenshots");
    request.DefaultExtension = "jpg";
    request.FileName = UConfig.Watch.CaptureFileName;
    request.Filter = "JPEG files (*.jpg)|*.jpg|Bitmap files (*.bmp)|*.bmp";
    if (!APPUI_RunFileDialog(this, request, true)) return;
    // Stored with its tags unexpanded, so each later capture can expand them for its own moment.
    StoreName(UConfig.Watch.CaptureFileName, request.FileName);
    WATCH_CaptureToFile(Expanded(request.FileName).c_str(), UConfig.ScreenCapture.JpegQuality);
}
