// The watch window's File and Plotter menus on real files in a temporary data folder: a new
// plot file of the typed size (read back by an independent reader), the size limits and their
// light-red fields, erasing with a failed delete reported, the text export with its options and
// a date tag in the name, the import of that file and its message, the capture, and the
// "Export" page's settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "dsp/time_base.h"
#include "instruments/plot_buffer.h"
#include "instruments/watch_files.h"
#include "instruments/watch_list.h"
#include "run_python.h"
#include "script/formatting.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "util/error_history.h"
#include "util/ui/check_list_dialog.h"
#include "watch_window_fixture.h"

namespace watch_file_menu_test {

namespace {

using test_support::WatchWindowFixture;
using test_support::WhenModal;

// Handed to the fixture's constructor to adjust the settings before the window is used. One
// channel gives exports a single value column, as ExpectedTable builds it, and the comma is the
// separator the tests pass on to read_plot_csv.py.
void OneChannel(T_WatchWindowConfig& w)
{
    w.PlotMaxChannels = 1;
    w.ColumnSeparator = ',';
}

// Answers the next file dialog with the path.
void ChooseFile(const std::string& path)
{
    // Call this before the menu action: the dialog runs modally inside that action, so the answer
    // has to be waiting for it. The cast is needed because QFileDialog declares accept() protected
    // while QDialog has it public; the call is virtual, so the file dialog's own version still
    // runs.
    WhenModal<QFileDialog>([path](QFileDialog* d) {
        d->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(d)->accept();
    });
}

// Reads on after a match until the history has no more entries, so a call also empties it and a
// later call sees only newer messages.
bool ErrorHistoryHas(const char* text)
{
    T_ErrorHistoryEntry e{};
    bool found = false;
    while (DEBUG_ReadErrorHistory(&e) != 0) found = found || std::strstr(e.sz511Text, text) != nullptr;
    return found;
}

// What an independent reader should find in an export of channel 0: the buffer's rows from the
// oldest, each its time and the chosen value.
std::string ExpectedTable(double T_PlotChannelSample::*value)
{
    // The title line is spelled out here, so an export with another time format or channel title
    // fails the comparison.
    std::string text = "titles=YYYY-MM-DD hh:mm:ss|Level\n";
    // Age 1 is the newest row and dwValidRows the oldest, so counting down gives the order of the
    // file. With five valid rows the ages run 5, 4, 3, 2, 1.
    for (int age = static_cast<int>(WatchPlotBuffer.Header.dwValidRows); age >= 1; --age) {
        T_PlotSample row;
        EXPECT_TRUE(PLOT_ReadSample(&WatchPlotBuffer, PLOT_RowIndex(&WatchPlotBuffer, age), &row));
        char line[64];
        std::snprintf(line, sizeof line, "%.0f %g\n", row.dblTime, row.Channels[0].*value);
        text += line;
    }
    return text;
}

// Gives the name a tagged pattern has on disk, such as level_ followed by the current year for
// level_<YYYY>.txt. The settings keep the pattern itself, so the tests compare the two separately.
std::string ThisYear(const std::string& pattern)
{
    char buffer[256];
    CLI_ExpandDateTimeTags(pattern.c_str(), buffer, sizeof buffer, TIM_GetSystemUnixTime());
    return buffer;
}

// The typed 50 lies under the lower limit and is raised to 100 rows, which both the open buffer
// and the file read back must show.
TEST(WatchFileMenu, NewPlotFileTakesTheTypedSizeWithinItsLimits)
{
    WatchWindowFixture f;
    auto& o = f.form->Options();
    o.Ed_Samples->setText("50");
    const std::string path = f.dir.file("archive.plt");
    ChooseFile(path);
    f.Choose("Change plot file &name");
    EXPECT_EQ(o.Ed_PlotFileName->text().toStdString(), path);
    EXPECT_EQ(WatchPlotBuffer.iState, PLOT_BUFFER_FILE);
    EXPECT_EQ(WatchPlotBuffer.Header.dwCapacity, 100u);
    EXPECT_EQ(o.Lab_ChannelsInUse->text(), "( 2 used in file)");
    f.Steps(3);
    // Closed before the other process reads it, so the reader meets a finished file. The three
    // steps account for the two 3s expected below, the raised size for the 100.
    WATCH_ClosePlotFile();
    std::string text;
    // Without Python the test is skipped from here on; the checks made above still count.
    if (!RunInstrumentsPython("read_plot_file.py", {path}, f.dir.file("out.txt"), &text)) GTEST_SKIP() << "no python3";
    EXPECT_NE(text.find("name=T_PlotFileHeader"), std::string::npos) << text;
    EXPECT_NE(text.find("C=100 K=2 v=3 w=3"), std::string::npos) << text;
    EXPECT_NE(text.find("length_ok=1"), std::string::npos) << text;
}

// Typed channels matter only when a file is created. Opening the existing two-channel file ignores
// the typed 5, while a fresh file takes it.
TEST(WatchFileMenu, AnExistingFileKeepsItsChannelCount)
{
    WatchWindowFixture f;
    auto& o = f.form->Options();
    o.Ed_Channels->setText("5");
    ChooseFile(o.Ed_PlotFileName->text().toStdString());
    f.Choose("Change plot file &name");
    EXPECT_EQ(WatchPlotBuffer.Header.dwChannels, 2u);
    EXPECT_EQ(o.Lab_ChannelsInUse->text(), "( 2 used in file)");
    // Typed again so that this half does not depend on what the first open left in the field.
    o.Ed_Channels->setText("5");
    ChooseFile(f.dir.file("fresh.plt"));
    f.Choose("Change plot file &name");
    EXPECT_EQ(WatchPlotBuffer.Header.dwChannels, 5u);
    EXPECT_EQ(o.Lab_ChannelsInUse->text(), "( 5 used in file)");
}

// A value above its limit is cut and its field turns red. One that is too small or not a number is
// replaced without a colour: 50 counts as 100 rows, and "many" gives the size of 2000 rows.
TEST(WatchFileMenu, TooManySamplesTurnTheFieldLightRedAndAreLimited)
{
    WatchWindowFixture f;
    auto& o = f.form->Options();
    // The labels can be checked by hand: 100 rows of 3208 bytes are 320800 bytes, about 313 KB
    // before the rest of the file, and 1000000 rows are 3132812.5 KB. The record stays at 3208
    // bytes when the channel count changes; only the file size moves, from 314 to 333 KB.
    const struct {
        const char* samples;
        const char* channels;
        bool samplesRed;
        bool channelsRed;
        const char* label;
    } cases[] = {
        {"50", "2", false, false, "-> filesize=314 KB ,     3208 bytes per sample record"},
        {"2000000", "2", true, false, "-> filesize=3132813 KB ,     3208 bytes per sample record"},
        {"100", "250", false, true, "-> filesize=333 KB ,     3208 bytes per sample record"},
        {"many", "2", false, false, "-> filesize=6267 KB ,     3208 bytes per sample record"},
    };
    f.form->Pages()->setCurrentIndex(f.form->Pages()->count() - 2);  // "Memory, Misc."
    for (const auto& c : cases) {
        o.Ed_Samples->setText(c.samples);
        o.Ed_Channels->setText(c.channels);
        EXPECT_EQ(o.Ed_Samples->styleSheet().contains("FFBFBF"), c.samplesRed) << c.samples;
        EXPECT_EQ(o.Ed_Channels->styleSheet().contains("FFBFBF"), c.channelsRed) << c.channels;
        EXPECT_EQ(o.Lab_FileSize->text().toStdString(), c.label) << c.samples;
    }
    // A million rows in memory: the file's folder does not exist.
    o.Ed_Samples->setText("2000000");
    o.Ed_Channels->setText("2");
    // Opened directly, without the menu and its dialog. The RAM ring must obey the same upper
    // limit as a file, so the typed two million become one million.
    f.form->OpenPlotFile(QString::fromStdString(f.dir.file("missing/big.plt")));
    EXPECT_EQ(WatchPlotBuffer.iState, PLOT_BUFFER_RAM);
    EXPECT_EQ(WatchPlotBuffer.Header.dwCapacity, 1000000u);
}

// Erasing replaces the file instead of leaving none: the state stays PLOT_BUFFER_FILE with no
// valid rows, and the file exists again.
TEST(WatchFileMenu, EraseStartsAnEmptyFileAndReportsAFailedDelete)
{
    WatchWindowFixture f;
    f.Steps(20);
    EXPECT_EQ(WatchPlotBuffer.Header.dwValidRows, 20u);
    f.Choose("&Erase data memory");
    EXPECT_EQ(WatchPlotBuffer.iState, PLOT_BUFFER_FILE);
    EXPECT_EQ(WatchPlotBuffer.Header.dwValidRows, 0u);
    EXPECT_TRUE(std::filesystem::exists(f.dir.file("plotter_window.tmp")));

    // Without this, a message left from earlier could satisfy the search below.
    ErrorHistoryHas("");  // drain
    // Erase takes its path from this field, so changing the text is enough to point it at a folder
    // that does not exist. The plotter then carries on in RAM.
    f.form->Options().Ed_PlotFileName->setText(QString::fromStdString(f.dir.file("gone/plot.plt")));
    f.Choose("&Erase data memory");
    EXPECT_TRUE(ErrorHistoryHas("No such file or directory"));
    EXPECT_EQ(WatchPlotBuffer.iState, PLOT_BUFFER_RAM);
}

// Imports through the File menu and returns the message box's text.
QString ImportThroughTheMenu(WatchWindowFixture& f, const std::string& file)
{
    // Both answers are prepared before the menu action, because the file dialog and then the
    // message box open while Choose is still running. That is also why the box's text can be
    // stored through a reference to a local.
    ChooseFile(file);
    QString message;
    WhenModal<QMessageBox>([&message](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    f.Choose("&Import from text file");
    return message;
}

// Follows one file through both directions: five rows are exported as averages, checked by the
// Python reader, erased and imported again.
TEST(WatchFileMenu, ExportWithADateTagThenImportItBack)
{
    WatchWindowFixture f(OneChannel);
    f.Steps(5);
    const std::string pattern = f.dir.file("level_<YYYY>.txt");
    ChooseFile(pattern);
    WhenModal<TChkListF>([](TChkListF* d) {
        // Every option is offered at first; only the averages are kept.
        EXPECT_EQ(d->Clb->count(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(d->Clb->item(i)->checkState(), Qt::Checked);
            // Item 3 alone stays checked, which is the 8 expected in TextExportFlags below.
            d->Clb->item(i)->setCheckState(i == 3 ? Qt::Checked : Qt::Unchecked);
        }
        d->Btn_OK->click();
    });
    f.Choose("&Export to text file");
    EXPECT_EQ(std::string(UConfig.Watch.PlotExportName), pattern);
    EXPECT_EQ(UConfig.WatchListAndPlotter.TextExportFlags, 8);
    const std::string file = ThisYear(pattern);
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::string text;
    if (!RunInstrumentsPython("read_plot_csv.py", {file, ","}, f.dir.file("out.txt"), &text)) GTEST_SKIP() << "no python3";
    EXPECT_EQ(text, ExpectedTable(&T_PlotChannelSample::dblAvg));
    // ExpectedTable takes its times from the same buffer as the export, so a wrong clock would
    // pass the comparison. This fixed time of the fifth row, four seconds after 1700000000, ties
    // both to a known value.
    EXPECT_NE(text.find("\n1700000004 "), std::string::npos) << text;

    f.Choose("&Erase data memory");
    // The buffer has to be empty here, or the five rows counted after the import could be the old
    // ones.
    ASSERT_EQ(WatchPlotBuffer.Header.dwValidRows, 0u);
    EXPECT_EQ(ImportThroughTheMenu(f, file), "1 columns could be decoded from the import file.");
    EXPECT_EQ(WatchPlotBuffer.Header.dwValidRows, 5u);
    // The import stores the name it was given, so the expanded name replaces the tagged pattern in
    // the settings.
    EXPECT_EQ(std::string(UConfig.Watch.PlotExportName), file);
}

// The message counts recognized data columns only: the time column is not among them, so a file
// with Level, Bogus and Other reports one.
TEST(WatchFileMenu, ImportMessagesNameIgnoredColumnsAndFailures)
{
    WatchWindowFixture f(OneChannel);
    const std::string good = f.dir.file("mixed.txt");
    test_support::WriteFile(good, "YYYY-MM-DD hh:mm:ss,Level,Bogus,Other\n2023-11-14 22:13:20,5,6,7\n");
    // Column numbers start at 0, so this names the first column as the time.
    f.form->Options().Ed_TimeColumn->setText("0");
    EXPECT_EQ(ImportThroughTheMenu(f, good),
              "1 columns could be decoded from the import file.\nIgnored data columns:\n  Bogus\n  Other");
    EXPECT_EQ(WatchPlotBuffer.Header.dwValidRows, 1u);
    const std::string none = f.dir.file("none.txt");
    test_support::WriteFile(none, "YYYY-MM-DD hh:mm:ss,Bogus\n2023-11-14 22:13:20,6\n");
    f.form->Options().Ed_TimeColumn->setText("x");  // not a number: no time column given
    const std::string message = ImportThroughTheMenu(f, none).toStdString();
    // rfind with start position 0 can match only at the beginning, so this checks how the message
    // starts.
    EXPECT_EQ(message.rfind("No data imported: No column titles recognized.", 0), 0u) << message;
    EXPECT_NE(message.find("\nIgnored data columns:\n  Bogus"), std::string::npos) << message;
    // Still the one row of the first import: a failed import leaves the buffer as it was.
    EXPECT_EQ(WatchPlotBuffer.Header.dwValidRows, 1u);
}

// Leaving out the value kind does not give an empty table: the export adds the maximum flag itself
// and stores it with the visible-only choice. The three rows all lie in the visible range, so the
// full ExpectedTable still applies.
TEST(WatchFileMenu, ExportWithoutAValueKindWritesMaxima)
{
    WatchWindowFixture f(OneChannel);
    f.Steps(3);
    const std::string file = f.dir.file("visible.txt");
    ChooseFile(file);
    WhenModal<TChkListF>([](TChkListF* d) {
        // The visible range only, no value kind.
        for (int i = 0; i < 4; ++i) d->Clb->item(i)->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
        d->Btn_OK->click();
    });
    f.Choose("&Export to text file");
    EXPECT_EQ(UConfig.WatchListAndPlotter.TextExportFlags, WATCH_EXPORT_VISIBLE_ONLY | WATCH_EXPORT_MAXIMUM);
    std::string text;
    if (!RunInstrumentsPython("read_plot_csv.py", {file, ","}, f.dir.file("out.txt"), &text)) GTEST_SKIP() << "no python3";
    EXPECT_EQ(text, ExpectedTable(&T_PlotChannelSample::dblMax));
    EXPECT_NE(text.find("\n1700000002 "), std::string::npos) << text;
}

// The setting keeps the tag while the file gets the expanded name. The saved image is compared
// with the window's bitmap by size, not pixel by pixel.
TEST(WatchFileMenu, CaptureKeepsTheTagAndLoadsBack)
{
    WatchWindowFixture f;
    f.Steps(50);
    const std::string pattern = f.dir.file("plot_<YYYY>.bmp");
    ChooseFile(pattern);
    f.Choose("&Capture plot screen");
    // The capture brings page 1 to the front, whichever page was open before.
    EXPECT_EQ(f.form->Pages()->currentIndex(), 1);
    EXPECT_EQ(std::string(UConfig.Watch.CaptureFileName), pattern);
    const QImage loaded(QString::fromStdString(ThisYear(pattern)));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), f.form->PlotBitmap().Image.size());
}

// The button index selects the separator: 1 is the semicolon, 2 the tab and 3 the space. Clicks
// must reach the settings at once, without a plot step.
TEST(WatchFileMenu, ExportPageSettingsGoBothWays)
{
    WatchWindowFixture f;
    auto& o = f.form->Options();
    f.form->Pages()->setCurrentIndex(f.form->Pages()->count() - 1);
    o.Rb_Separator[3]->click();
    EXPECT_EQ(UConfig.Watch.ColumnSeparator, ' ');
    o.Rb_Separator[2]->click();
    EXPECT_EQ(UConfig.Watch.ColumnSeparator, '\t');
    o.Ed_ExportFile->setText("periodic.txt");
    o.Chk_PeriodicExport->click();
    EXPECT_STREQ(UConfig.Watch.PlotExportName, "periodic.txt");
    EXPECT_EQ(UConfig.Watch.PlotExportPeriodic, 1);
    // A script changed them: the page follows at the next plot step.
    std::strcpy(UConfig.Watch.PlotExportName, "script.txt");
    UConfig.Watch.ColumnSeparator = ';';
    // Marks the settings as changed from outside the page. The next step takes them over and
    // clears the flag, as the last check requires.
    WatchExportSettingsChanged = true;
    f.Steps(1);
    EXPECT_EQ(o.Ed_ExportFile->text(), "script.txt");
    EXPECT_TRUE(o.Rb_Separator[1]->isChecked());
    EXPECT_FALSE(WatchExportSettingsChanged);
}

}  // namespace

}  // namespace watch_file_menu_test
