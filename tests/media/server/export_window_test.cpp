// The export window under the offscreen platform: Cancel restoring the export as it was shown,
// the tests of the columns and command fields, the column-count edit, the next write time and
// the deletion of export files, with the export writing into a temporary data folder.
#include "media/server/ui/export_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "config/user_config.h"
#include "media/server/export.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"
#include "export_test_support.h"
#include "util/date_time.h"

namespace export_window_test {

namespace {

// Drives the real export form offscreen and checks that clicks and typed text reach the
// process-wide UConfig.Export and ExportState, and that changes there reach the widgets. The base
// fixture saves the configuration, clears the export part and redirects the data folder; this one
// then adds two columns and shows the form, so the form starts from known settings. The tests act
// on the form's widgets directly and read the globals back. Because those globals outlive a test,
// the form has to be gone before the base fixture restores them.
class ExportWindow : public export_test::ExportFixture {
  protected:
    void SetUp() override
    {
        // The base has to run first: it zeroes the whole UConfig.Export, so columns or an interval
        // set before it would be lost.
        ExportFixture::SetUp();
        T_ExportConfig& e = UConfig.Export;
        e.NrOfColumns = 2;
        export_test::SetColumn(0, "A", "1+1", "0", 0);
        // The two columns differ in their flags on purpose. A has 0 and appears in the tests of
        // both files, while B is tied to file one, which is what the test of file two relies on.
        export_test::SetColumn(1, "B", "7", "0", CFG_EXPORT_COLUMN_FILE1);
        e.WriteIntervalSec = 10.0;
        form_ = std::make_unique<TExportForm>();
        form_->show();
    }
    void TearDown() override
    {
        // One test installs a hook that calls the form through a plain pointer. Clearing the hooks
        // before the form is destroyed keeps an export change from reaching a deleted window.
        EXPORT_WindowHooks = T_ExportWindowHooks{};
        form_.reset();
        ExportFixture::TearDown();
    }

    std::unique_ptr<TExportForm> form_;
};

TEST_F(ExportWindow, ShowsTheSettingsAndClearsTheFailureFlags)
{
    // SetUp has already shown the form, and showing a visible widget again does nothing in Qt.
    // Hiding it first makes the later show a real one, and the flags raised in between prove that
    // showing is what clears them.
    form_->hide();
    ExportState.FailureFlags[0] = ExportState.FailureFlags[1] = 1;
    form_->show();
    EXPECT_EQ(ExportState.FailureFlags[0], 0);
    EXPECT_EQ(ExportState.FailureFlags[1], 0);
    EXPECT_EQ(form_->windowTitle(), "Telvoro  -  File Export Format");
    EXPECT_EQ(form_->Ed_NrColumns->text(), "2");
    EXPECT_EQ(form_->SG_FileFormat->rowCount(), 2);
    EXPECT_EQ(form_->SG_FileFormat->item(1, 2)->text(), "7");
    // Row 1 is column B. Its format is "0", so the 1 in this cell comes from the
    // CFG_EXPORT_COLUMN_FILE1 flag and not from a neighbouring field.
    EXPECT_EQ(form_->SG_FileFormat->item(1, 4)->text(), "1");
    EXPECT_EQ(form_->Ed_ExportFileName1->text(), "one.txt");
    EXPECT_EQ(form_->Ed_PreciseInterval->text(), "10.0");
    // The doubled ampersand is Qt's escape for a literal one in a tab text; a single one would
    // mark a shortcut key.
    EXPECT_EQ(form_->PageControl1->tabText(1), "Filename && Activation");
}

TEST_F(ExportWindow, CancelAfterAnActiveClickRestoresTheExportAsShown)
{
    // The base fixture zeroed Active, so the box starts unchecked and the click below switches the
    // export on, not off.
    ASSERT_FALSE(form_->Chk_Export1Active->isChecked());
    QTest::mouseClick(form_->Chk_Export1Active, Qt::LeftButton);
    // The box acts at once on the running export.
    EXPECT_EQ(UConfig.Export.Active, CFG_EXPORT_FILE1_ACTIVE);
    form_->SG_FileFormat->item(0, 1)->setText("Changed");
    QTest::mouseClick(form_->Btn_Apply, Qt::LeftButton);
    EXPECT_STREQ(UConfig.Export.Columns[0].Title, "Changed");
    // Cancel reaches back past Apply. The title was already stored as "Changed", yet it returns to
    // "A", so the state to restore is the one taken when the form was shown, not the last applied
    // one.
    QTest::mouseClick(form_->Btn_Cancel, Qt::LeftButton);
    EXPECT_EQ(UConfig.Export.Active, 0);
    EXPECT_STREQ(UConfig.Export.Columns[0].Title, "A");
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(ExportWindow, TestTwoLeavesOutAColumnOfFileOneOnly)
{
    // The page that holds the button is brought to the front first, so that the simulated click
    // goes to a visible widget.
    form_->PageControl1->setCurrentIndex(0);
    QTest::mouseClick(form_->Btn_Test2, Qt::LeftButton);
    // Column A evaluates 1+1 to 2. B is left out for file two but the two blanks before its place
    // remain, so the comparison depends on the trailing blanks; the test of file one fills that
    // place with 7.
    EXPECT_EQ(form_->Ed_TestResult->text(), "2  ");
    QTest::mouseClick(form_->Btn_Test1, Qt::LeftButton);
    EXPECT_EQ(form_->Ed_TestResult->text(), "2  7");
    EXPECT_EQ(form_->SG_FileFormat->item(1, 5)->text(), "7");
    // Nothing was written.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("one.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("two.txt")));
}

TEST_F(ExportWindow, TestsReportCommandErrors)
{
    // There are two export files, so number 3 is out of range. The text is not applied before the
    // test button is clicked, which shows that the test takes the command from the field.
    form_->Ed_ExecAfterSpectrum->setText("export.stop(#3)");
    form_->PageControl1->setCurrentIndex(0);
    QTest::mouseClick(form_->Btn_Test1, Qt::LeftButton);
    EXPECT_TRUE(form_->Ed_TestResult->text().startsWith("Error in command sequence: ")) << form_->Ed_TestResult->text().toStdString();
    EXPECT_TRUE(form_->Ed_TestResult->text().endsWith("(Error: illegal export-file-nr)"));
    form_->PageControl1->setCurrentIndex(1);
    form_->Ed_ExecBeforeWrite->setText("export.value[1]=3");
    QTest::mouseClick(form_->Btn_TestBeforeWrite, Qt::LeftButton);
    EXPECT_EQ(form_->Ed_TestResult2->text(), "ok.");
    // The script counts columns from 1 and the array from 0, so export.value[1] lands in element
    // 0. The stored 3 proves that the test button runs the command and does not merely check its
    // syntax.
    EXPECT_EQ(ExportState.ColumnValues[0], 3.0);
    form_->Ed_ExecAfterWrite->setText("export.nothing");
    QTest::mouseClick(form_->Btn_TestAfterWrite, Qt::LeftButton);
    EXPECT_TRUE(form_->Ed_TestResult2->text().startsWith("Error: "));
}

TEST_F(ExportWindow, TypedColumnCountShowsAtLeastFiveRowsAndApplyStoresIt)
{
    // The field still shows the 2 from SetUp; without the clear, the typed 3 would be added to it
    // instead of replacing it.
    form_->Ed_NrColumns->clear();
    QTest::keyClicks(form_->Ed_NrColumns, "3");
    // An edited count below five still gives five rows, although the form opened with two. The
    // stored count stays at 2 until Apply, so the extra rows are room for typing and not yet
    // columns.
    EXPECT_EQ(form_->SG_FileFormat->rowCount(), 5);
    EXPECT_EQ(UConfig.Export.NrOfColumns, 2);
    form_->SG_FileFormat->item(2, 1)->setText("Third");
    form_->SG_FileFormat->item(2, 2)->setText("3");
    QTest::mouseClick(form_->Btn_Apply, Qt::LeftButton);
    EXPECT_EQ(UConfig.Export.NrOfColumns, 3);
    EXPECT_STREQ(UConfig.Export.Columns[2].Title, "Third");
    form_->Ed_NrColumns->setText("99");
    // The table stops at 40 rows however large the number in the field is.
    EXPECT_EQ(form_->SG_FileFormat->rowCount(), 40);
}

TEST_F(ExportWindow, TypedNextTimeIsAppliedAndSynchronizeGivesNow)
{
    form_->PageControl1->setCurrentIndex(1);
    form_->Ed_NextWriteTime->clear();
    QTest::keyClicks(form_->Ed_NextWriteTime, "12:34:56");
    // The button has two roles, and its text tells which one is due: a typed time waits to be
    // applied, otherwise a click synchronizes to the current time.
    EXPECT_EQ(form_->Btn_SyncWrite->text(), "Apply !");
    QTest::mouseClick(form_->Btn_SyncWrite, Qt::LeftButton);
    // The typed time is stored as seconds of the day without a date: 43200 + 2040 + 56 = 45296.
    EXPECT_DOUBLE_EQ(UConfig.Export.NextWriteTime, 12 * 3600.0 + 34 * 60 + 56);
    EXPECT_EQ(form_->Btn_SyncWrite->text(), "Synchronize !");
    EXPECT_EQ(form_->Ed_NextWriteTime->text(), "12:34:56.0");
    // A fixed clock makes "now" predictable. The fraction 0.25 is exact in binary, so the stored
    // time can be compared for equality, and 1.7e9 seconds leave 80000 seconds of the last UTC
    // day, which is 22:13:20.
    CLI_SetClock([] { return 1.7e9 + 0.25; });
    QTest::mouseClick(form_->Btn_SyncWrite, Qt::LeftButton);
    CLI_SetClock(nullptr);
    EXPECT_EQ(UConfig.Export.NextWriteTime, 1.7e9 + 0.25);
    EXPECT_EQ(form_->Ed_NextWriteTime->text(), "22:13:20.2");
}

TEST_F(ExportWindow, DeletesTheExportFilesAndTheFftFile)
{
    ASSERT_EQ(EXPORT_WriteLine(0, "x"), 1);
    ASSERT_EQ(EXPORT_WriteLine(1, "y"), 1);
    test_support::WriteFile(dir_.file("fft.txt"), "z");
    // No FFT export has run here, so the file is written by hand and its name is put into the
    // state where the menu looks for it.
    std::snprintf(ExportState.FftFileName, sizeof ExportState.FftFileName, "fft.txt");
    // The menu button opens the menu, which names the files as it opens.
    QTest::mouseClick(form_->Btn_Menu, Qt::LeftButton);
    ASSERT_TRUE(form_->PopupMenu1->isVisible());
    EXPECT_EQ(form_->Popup_DeleteExportFile->text(), "Delete \"one.txt\"");
    // Triggering a disabled QAction does nothing, so this check explains a failure of the third
    // deletion below.
    EXPECT_TRUE(form_->Popup_DeleteFile3->isEnabled());
    form_->Popup_DeleteExportFile->trigger();
    form_->Popup_DeleteFile2->trigger();
    form_->Popup_DeleteFile3->trigger();
    // Triggering the actions from code does not close the popup as a click on an entry would, so
    // it is closed by hand.
    form_->PopupMenu1->close();
    EXPECT_FALSE(std::filesystem::exists(dir_.file("one.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("two.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("fft.txt")));
    EXPECT_EQ(form_->Lab_FileSize1->text(), "deleted");
    EXPECT_EQ(form_->Lab_FftExportFileSize->text(), "deleted");
    EXPECT_EQ(ExportState.FileHandles[0], -1);
}

// A double click on a file name field opens the save dialog of that file; the chosen name is
// shown in the field.
TEST_F(ExportWindow, DoubleClickOnAFileNameChoosesItInASaveDialog)
{
    // The page index says which tab holds the field. Two of the chosen names have no extension, so
    // that the default suffix of the dialog is tested as well.
    const struct {
        QLineEdit* field;
        int page;
        const char* title;
        const char* chosen;
    } cases[] = {
        {form_->Ed_ExportFileName1, 1, "Filename for 1st exported file", "first"},
        {form_->Ed_ExportFileName2, 1, "Filename for 2nd exported file", "second.txt"},
        {form_->Ed_FftExportFileName, 2, "Filename for exported FFT results", "spectra"},
    };
    for (const auto& c : cases) {
        form_->PageControl1->setCurrentIndex(c.page);
        c.field->setText(QString::fromStdString(dir_.file("old.txt")));
        QString suggested;
        bool asked = false;
        // The handler has to be registered before the double click, because the dialog runs
        // modally inside that click and returns once the handler has accepted it. This is also why
        // capturing the locals by reference works.
        test_support::WhenModal<QFileDialog>([&](QFileDialog* d) {
            asked = true;
            EXPECT_EQ(d->windowTitle(), c.title);
            EXPECT_EQ(d->defaultSuffix(), "TXT");
            EXPECT_TRUE(d->nameFilters().join(";").contains("*.txt"));
            suggested = d->selectedFiles().value(0);
            d->selectFile(QString::fromStdString(dir_.file(c.chosen)));
            // QFileDialog declares accept() as protected while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(d)->accept();
        });
        QTest::mouseDClick(c.field, Qt::LeftButton);
        ASSERT_TRUE(asked) << c.title;
        EXPECT_EQ(suggested.toStdString(), dir_.file("old.txt")) << c.title;
        // "first" has no dot and comes back as "first.TXT", while "second.txt" keeps the extension
        // it has.
        const std::string expected = dir_.file(c.chosen) + (std::strchr(c.chosen, '.') == nullptr ? ".TXT" : "");
        EXPECT_EQ(c.field->text().toStdString(), expected) << c.title;
    }
}

TEST_F(ExportWindow, ScriptChangesAndWritesShowInTheVisibleWindow)
{
    // The export calls back into the window through the hooks the window layer installs.
    static TExportForm* form = nullptr;
    // The hook is a lambda without captures, so it finds the form through this static pointer,
    // which has to be set anew for the form of the current test.
    form = form_.get();
    EXPORT_WindowHooks.Changed = [](T_ExportChange what) { return form->ShowExportChange(what); };
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "export.title[1]=\"Shown\"");
    EXPECT_EQ(CLI_ExecuteLine(c), 0);
    EXPECT_EQ(form_->SG_FileFormat->item(0, 1)->text(), "Shown");
    ASSERT_EQ(EXPORT_WriteLine(0, "x"), 1);
    EXPECT_EQ(form_->Lab_FileSize1->text(), QString::number(ExportState.FileSizes[0]));
}

TEST_F(ExportWindow, FftActiveBoxAndSizeLabelClearTheStoppedFlag)
{
    form_->PageControl1->setCurrentIndex(2);
    // The flag is set directly, so the label turns red once UpdateStatus has read it. A click on
    // the label and a click on the active box are then tried as two separate ways to clear it.
    ExportState.FftStopped = 1;
    form_->UpdateStatus();
    EXPECT_EQ(form_->Lab_FftExportFileSize->palette().color(QPalette::Window), QColor(Qt::red));
    QTest::mouseClick(form_->Lab_FftExportFileSize, Qt::LeftButton);
    EXPECT_EQ(ExportState.FftStopped, 0);
    EXPECT_NE(form_->Lab_FftExportFileSize->palette().color(QPalette::Window), QColor(Qt::red));
    ExportState.FftStopped = 1;
    QTest::mouseClick(form_->Chk_FftExportActive, Qt::LeftButton);
    EXPECT_EQ(ExportState.FftStopped, 0);
    EXPECT_EQ(UConfig.Export.FftExportOptions & CFG_FFT_EXPORT_ACTIVE, CFG_FFT_EXPORT_ACTIVE);
    form_->Chk_FftExpUseIntegersOnly->setChecked(true);
    form_->Ed_FftExptMaxBins->setText("not a number");
    QTest::mouseClick(form_->Btn_Apply, Qt::LeftButton);
    EXPECT_EQ(UConfig.Export.FftExportOptions & CFG_FFT_EXPORT_INTEGERS, CFG_FFT_EXPORT_INTEGERS);
    // Text that is no number leaves the 1024 from the fixture in place, and the same Apply still
    // stores the integer option.
    EXPECT_EQ(UConfig.Export.FftExportMaxNrBins, 1024);
}

}  // namespace

}  // namespace export_window_test
