// The export window: its controls, settings to controls and back, the tests of the columns and
// the command fields, the status of the files and the deletion of export files.
#include "media/server/ui/export_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/splash_screen.h"
#include "app/ui/child_windows.h"
#include "config/config_store.h"
#include "config/user_config.h"
#include "media/server/export.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "util/crc16.h"
#include "util/date_time.h"
#include "util/help_launcher.h"

namespace {

// Edits the settings of the text-file and FFT exports kept in UConfig.Export and shows the
// progress that ExportState reports. A show event backs up the settings and fills the controls;
// ReadControls carries the controls back for Apply, OK and the line tests, while Cancel copies the
// backup over the settings. The active boxes and the next write time go straight into the
// configuration from their own handlers. The counter updating_ is raised while code rewrites
// controls, because the handlers would otherwise take the new contents for user input. Notices
// from the export engine arrive through EXPORT_WindowHooks, set by EXPORTUI_Install, and reach the
// single form through g_Form.
QPointer<TExportForm> g_Form;

// What the window shows last, so that a control is rewritten only when its value changed.
struct T_ShownStatus {
    // No file has size -1, so the first comparison differs and even a size of 0 gets written. The
    // list names two files; an element added by a larger EXPORT_NUM_FILES would start at 0
    // instead.
    int64_t Sizes[EXPORT_NUM_FILES] = {-1, -1};
    int64_t FftSize = -1;
    // NAN equals nothing, itself included, so the first UpdateStatus after a reset finds a
    // difference whatever the configured time is.
    double NextWriteTime = NAN;
    int FftStopped = -1;
};
// Describes the labels of the one form but lives outside it, so FormShow has to reset it; a newly
// made form would otherwise keep empty labels for values that have not changed.
T_ShownStatus g_shown;

constexpr int kGridColumns = 6;
// Counted from 0, the last of the six grid columns. It is output only: ReadControls takes cells 1
// to 4 and ignores this one.
constexpr int kColumnResults = 5;
constexpr char kSyncCaption[] = "Synchronize !";

QString Latin(const char* text)
{
    // Decodes UTF-8, the counterpart of CopyText, so a text that fits its field survives the way
    // to the configuration and back.
    return QString::fromUtf8(text);
}

void CopyText(char* destination, int size, const QString& text)
{
    // The size counts bytes including the terminator: a field of 41 takes at most 40 bytes, and
    // characters outside ASCII need two or more of them. Longer text is cut and still terminated.
    std::snprintf(destination, static_cast<size_t>(size), "%s", text.toUtf8().constData());
}

int IntOr(const QLineEdit* edit, int fallback)
{
    bool ok = false;
    // The whole trimmed text must be a decimal integer. An empty field, "12.5" or a number too
    // large for int clears ok and yields the fallback; " 59 " gives 59.
    const int v = edit->text().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

double DoubleOr(const QLineEdit* edit, double fallback)
{
    return CFG_StrToFloatDef(edit->text().toUtf8().constData(), fallback);
}

QString Formatted(const char* format, double x)
{
    char text[64];
    CLI_FormatNumber(format, x, text, sizeof text - 1);
    return Latin(text);
}

void SetBit(int32_t* word, int32_t bit, bool on)
{
    *word = on ? (*word | bit) : (*word & ~bit);
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int width = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Width 0 leaves the field free to grow with its grid cell.
    if (width > 0) e->setMaximumWidth(width);
    return e;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption)
{
    auto* c = new QCheckBox(Latin(caption), parent);
    c->setObjectName(name);
    return c;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(Latin(caption), parent);
    b->setObjectName(name);
    return b;
}

QLabel* NewLabel(QWidget* parent, const char* caption, const char* name = nullptr)
{
    auto* l = new QLabel(Latin(caption), parent);
    if (name != nullptr) l->setObjectName(name);
    return l;
}

// The text of a command run: "ok." or the error with the interpreter's own report.
QString RunAndDescribe(const QString& commands, const char* errorPrefix)
{
    // Emptied first, because a report left by an earlier run would otherwise be appended to this
    // error. The returned text is empty on success; it is the callers that show "ok." or go on to
    // the result line.
    CLI_ErrorText[0] = '\0';
    // A named array keeps the bytes behind constData() alive until the function returns, and thus
    // for as long as the context is in use.
    const QByteArray text = commands.toUtf8();
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_EXPORT, text.constData());
    // An empty command text counts as success and is not handed to the interpreter.
    const int error = text.isEmpty() ? 0 : CLI_ExecuteLine(context);
    QString result;
    if (error != 0) {
        result = Latin(errorPrefix) + Latin(CLI_ErrorCodeToString(context, error));
        if (CLI_ErrorText[0] != '\0') result += "(" + Latin(CLI_ErrorText) + ")";
    }
    // Released on both paths, and only after CLI_ErrorCodeToString has used the context for the
    // message.
    CLI_ReleaseContext(context);
    return result;
}

}  // namespace

TExportForm::TExportForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    SplashScreen_SetText(nullptr, "creating export window");
    setObjectName("ExportForm");
    QString caption = "Telvoro  -  File Export Format";
    // Instances count from 0 and the first has no suffix: InstanceNr 1 shows " [2]".
    if (InstanceInfo.InstanceNr > 0) caption += QStringLiteral(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);
    // The order of these calls fixes the tab numbers: File Contents is 0, Filename & Activation 1,
    // FFT 2. ShowExportChange tests for index 0, so a page put in front would break it.
    // CreateButtons relies on the vertical layout made above.
    CreateFileContentsPage();
    CreateFilesPage();
    CreateFftPage();
    CreateButtons();
    // Opens on the file names and active boxes. The controls hold no settings yet; FormShow fills
    // them when the window appears.
    PageControl1->setCurrentIndex(1);
    resize(780, 470);
    SplashScreen_SetText(nullptr, "created export window");
}

TExportForm::~TExportForm()
{
    // Destroying the form ends the exports: both text files are closed here, and the FFT export if
    // its handle is open (not negative).
    EXPORT_CloseFile(0);
    EXPORT_CloseFile(1);
    if (ExportState.FftHandle >= 0) EXPORT_CloseFftExport();
}

void TExportForm::CreateFileContentsPage()
{
    auto* page = new QWidget(PageControl1);
    page->setObjectName("TS_FileContents");
    auto* grid = new QGridLayout(page);
    grid->addWidget(NewLabel(page, "Column Separator (ASCII)"), 0, 0);
    Ed_SeparatorCode = NewEdit(page, "Ed_SeparatorCode", 60);
    Ed_SeparatorCode->setToolTip("9=TAB, 59=semicolon");
    grid->addWidget(Ed_SeparatorCode, 0, 1);
    grid->addWidget(NewLabel(page, "Number of columns:"), 0, 2);
    Ed_NrColumns = NewEdit(page, "Ed_NrColumns", 60);
    grid->addWidget(Ed_NrColumns, 0, 3);
    grid->setColumnStretch(4, 1);
    SG_FileFormat = new QTableWidget(page);
    SG_FileFormat->setObjectName("SG_FileFormat");
    SG_FileFormat->setColumnCount(kGridColumns);
    SG_FileFormat->setHorizontalHeaderLabels(
        {"Column", "Title", "Numeric Expression", "Format", "Flags", "Formatted Results"});
    SG_FileFormat->verticalHeader()->hide();
    SG_FileFormat->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    SG_FileFormat->setColumnWidth(0, 60);
    SG_FileFormat->setColumnWidth(1, 90);
    SG_FileFormat->setColumnWidth(3, 150);
    SG_FileFormat->setColumnWidth(4, 45);
    SG_FileFormat->setColumnWidth(kColumnResults, 150);
    SG_FileFormat->setWordWrap(false);
    grid->addWidget(SG_FileFormat, 1, 0, 1, 5);
    Btn_Test1 = NewButton(page, "Btn_Test1", "Test #1 ->");
    Btn_Test1->setToolTip("test for the 1st export file (see manual)");
    Btn_Test2 = NewButton(page, "Btn_Test2", "Test #2 ->");
    Btn_Test2->setToolTip("Test for the 2nd export file");
    Ed_TestResult = NewEdit(page, "Ed_TestResult");
    Ed_TestResult->setText("    <click TEST and watch the result here>");
    auto* tests = new QHBoxLayout;
    tests->addWidget(Btn_Test1);
    tests->addWidget(Btn_Test2);
    tests->addWidget(Ed_TestResult, 1);
    grid->addLayout(tests, 2, 0, 1, 5);
    PageControl1->addTab(page, "File Contents");
    // textChanged also fires on setText, so Ed_NrColumnsChange has to check updating_ to leave the
    // grid alone while UpdateControls writes the count.
    connect(Ed_NrColumns, &QLineEdit::textChanged, this, [this] { Ed_NrColumnsChange(); });
    connect(Btn_Test1, &QPushButton::clicked, this, [this] { TestExportLine(0); });
    connect(Btn_Test2, &QPushButton::clicked, this, [this] { TestExportLine(1); });
}

void TExportForm::CreateFilesPage()
{
    auto* page = new QWidget(PageControl1);
    page->setObjectName("TS_FilenameAndActivation");
    auto* grid = new QGridLayout(page);
    int row = 0;
    // Takes references to the member pointers and fills them in, so one layout serves both files.
    // The row counter is shared with commandRow and the rows below.
    auto fileRow = [&](const char* caption, QLineEdit*& name, const char* nameId, QCheckBox*& active,
                       const char* activeId, QLabel*& size, const char* sizeId) {
        grid->addWidget(NewLabel(page, caption), row, 0);
        name = NewEdit(page, nameId);
        name->setToolTip("double-click to select file");
        // QLineEdit has no double-click signal, so the form watches the field's events and opens
        // the file dialog from eventFilter.
        name->installEventFilter(this);
        grid->addWidget(name, row, 1, 1, 3);
        grid->addWidget(NewLabel(page, "Size:"), row, 4);
        size = NewLabel(page, "", sizeId);
        size->setMinimumWidth(80);
        grid->addWidget(size, row, 5);
        active = NewCheck(page, activeId, "Active");
        grid->addWidget(active, row, 6);
        ++row;
    };
    fileRow("Export File #1:", Ed_ExportFileName1, "Ed_ExportFileName1", Chk_Export1Active, "Chk_Export1Active",
            Lab_FileSize1, "Lab_FileSize1");
    fileRow("Export File #2:", Ed_ExportFileName2, "Ed_ExportFileName2", Chk_Export2Active, "Chk_Export2Active",
            Lab_FileSize2, "Lab_FileSize2");
    auto commandRow = [&](const char* caption, QLineEdit*& edit, const char* editId, QPushButton*& test,
                          const char* testId) {
        // The caption takes a line of its own; row++ moves on so that the field and its Test
        // button share the next one.
        grid->addWidget(NewLabel(page, caption), row++, 0, 1, 7);
        edit = NewEdit(page, editId);
        grid->addWidget(edit, row, 0, 1, 6);
        test = NewButton(page, testId, "Test");
        grid->addWidget(test, row++, 6);
        // edit is a reference to a member of the form, so the captured reference leads to that
        // member and stays valid after this function returns. The text is read at the click, which
        // tests what is typed now without storing it.
        connect(test, &QPushButton::clicked, this, [this, &edit] { RunTestCommands(edit->text()); });
    };
    commandRow("Whenever a spectrum has been calculated, execute these commands:", Ed_ExecAfterSpectrum,
               "Ed_ExecAfterSpectrum", Btn_TestOnSpectrum, "Btn_TestOnSpectrum");
    commandRow("Before writing a line to the export file, execute these commands:", Ed_ExecBeforeWrite,
               "Ed_ExecBeforeWrite", Btn_TestBeforeWrite, "Btn_TestBeforeWrite");
    commandRow("After writing a line to the export file, execute these commands:", Ed_ExecAfterWrite,
               "Ed_ExecAfterWrite", Btn_TestAfterWrite, "Btn_TestAfterWrite");
    Ed_TestResult2 = NewEdit(page, "Ed_TestResult2");
    Ed_TestResult2->setReadOnly(true);
    grid->addWidget(Ed_TestResult2, row++, 0, 1, 7);
    Chk_UsePreciseInterval = NewCheck(page, "Chk_UsePreciseInterval", "Use write interval :");
    Chk_UsePreciseInterval->setToolTip("if disabled, use waterfall scroll interval");
    grid->addWidget(Chk_UsePreciseInterval, row, 0);
    Ed_PreciseInterval = NewEdit(page, "Ed_PreciseInterval", 80);
    Ed_PreciseInterval->setToolTip("must be higher than the waterfall scroll interval");
    grid->addWidget(Ed_PreciseInterval, row, 1);
    grid->addWidget(NewLabel(page, "seconds, next write at:"), row, 2);
    Ed_NextWriteTime = NewEdit(page, "Ed_NextWriteTime", 100);
    grid->addWidget(Ed_NextWriteTime, row, 3);
    Btn_SyncWrite = NewButton(page, "Btn_SyncWrite", kSyncCaption);
    Btn_SyncWrite->setToolTip("Sets the next export write time to the current time (\"now\")");
    grid->addWidget(Btn_SyncWrite, row, 4, 1, 2);
    Chk_PowerFailSafe = NewCheck(page, "Chk_PowerFailSafe", "power-fail safe");
    grid->addWidget(Chk_PowerFailSafe, row++, 6);
    grid->setRowStretch(row, 1);
    // "&&" shows a single "&"; one alone would mark a shortcut letter.
    PageControl1->addTab(page, "Filename && Activation");
    // clicked comes only from the user, not from setChecked, so filling the controls does not set
    // off these handlers.
    connect(Chk_Export1Active, &QCheckBox::clicked, this, [this] { Chk_Export1ActiveClick(); });
    connect(Chk_Export2Active, &QCheckBox::clicked, this, [this] { Chk_Export2ActiveClick(); });
    // textEdited, unlike textChanged, is silent on setText. UpdateStatus rewrites this field as
    // the time moves on, and that must not count as an edit by the user.
    connect(Ed_NextWriteTime, &QLineEdit::textEdited, this, [this] { Ed_NextWriteTimeChange(); });
    connect(Btn_SyncWrite, &QPushButton::clicked, this, [this] { Btn_SyncWriteClick(); });
}

void TExportForm::CreateFftPage()
{
    auto* page = new QWidget(PageControl1);
    page->setObjectName("TS_FftExport");
    auto* grid = new QGridLayout(page);
    int row = 0;
    grid->addWidget(NewLabel(page, "Export file name:"), row, 0);
    Ed_FftExportFileName = NewEdit(page, "Ed_FftExportFileName");
    Ed_FftExportFileName->setToolTip("double-click to select file, or enter a filename or a STRING EXPRESSION here");
    Ed_FftExportFileName->installEventFilter(this);
    grid->addWidget(Ed_FftExportFileName, row, 1, 1, 2);
    auto* helpName = NewButton(page, "Btn_HelpFftExptName", "?");
    helpName->setMaximumWidth(28);
    grid->addWidget(helpName, row, 3);
    grid->addWidget(NewLabel(page, "Size:"), row, 4);
    Lab_FftExportFileSize = NewLabel(page, "", "Lab_FftExportFileSize");
    Lab_FftExportFileSize->setMinimumWidth(80);
    // Without this the label would not paint the Window colour of its palette, and the red that
    // UpdateStatus sets for a stopped export would not show.
    Lab_FftExportFileSize->setAutoFillBackground(true);
    // A QLabel has no click signal; eventFilter turns a mouse press on the size into a restart of
    // a stopped export.
    Lab_FftExportFileSize->installEventFilter(this);
    grid->addWidget(Lab_FftExportFileSize, row, 5);
    Chk_FftExportActive = NewCheck(page, "Chk_FftExportActive", "Active");
    grid->addWidget(Chk_FftExportActive, row++, 6);
    grid->addWidget(NewLabel(page, "Date+Time format\n(for textfiles)"), row, 0);
    Ed_FftExptTimeFormat = NewEdit(page, "Ed_FftExptTimeFormat");
    grid->addWidget(Ed_FftExptTimeFormat, row, 1, 1, 2);
    auto* helpTime = NewButton(page, "Button1", "?");
    helpTime->setMaximumWidth(28);
    grid->addWidget(helpTime, row++, 3);
    grid->addWidget(NewLabel(page, "File Format"), row, 0);
    CB_FftExptFileFormat = new QComboBox(page);
    CB_FftExptFileFormat->setObjectName("CB_FftExptFileFormat");
    // The list position is what gets stored in FftExportFormat, so new formats belong at the end.
    CB_FftExptFileFormat->addItem("Textfile with Date/Time, FFT bin width, Frequency of 1st bin in every line");
    grid->addWidget(CB_FftExptFileFormat, row++, 1, 1, 6);
    auto numberRow = [&](const char* caption, QLineEdit*& edit, const char* id, const char* note) {
        grid->addWidget(NewLabel(page, caption), row, 0);
        edit = NewEdit(page, id, 100);
        grid->addWidget(edit, row, 1);
        if (note != nullptr) grid->addWidget(NewLabel(page, note), row, 2, 1, 5);
        ++row;
    };
    numberRow("Column Separator (ASCII)", Ed_FftExptSeparator, "Ed_FftExptSeparator",
              "Examples: 9=tab, 32=space, 44=comma, 59=semicolon");
    numberRow("Number of exported FFT bins", Ed_FftExptMaxBins, "Ed_FftExptMaxBins", nullptr);
    numberRow("Frequency of first FFT bin [Hz]", Ed_FftExptStartFreqHz, "Ed_FftExptStartFreqHz", nullptr);
    grid->addWidget(NewLabel(page, "File Headers"), row, 0);
    CB_FftExptHeaders = new QComboBox(page);
    CB_FftExptHeaders->setObjectName("CB_FftExptHeaders");
    // Stored by position as well: 0 for no header, 1 for the line of column titles.
    CB_FftExptHeaders->addItems({"No header", "One line with column titles"});
    grid->addWidget(CB_FftExptHeaders, row++, 1, 1, 2);
    numberRow("Max file size in kB, 0=unlimited", Ed_FftExptMaxFileSize, "Ed_FftExptMaxFileSize", nullptr);
    auto option = [&](QCheckBox*& box, const char* id, const char* caption) {
        box = NewCheck(page, id, caption);
        grid->addWidget(box, row++, 0, 1, 7);
    };
    option(Chk_FftExpNewFileWhenFull, "Chk_FftExpNewFileWhenFull", "create new file when file size exceeded (otherwise stop)");
    option(Chk_FftExpNewFileOnRestart, "Chk_FftExpNewFileOnRestart",
           "create new file when restarting (name with serial number)");
    option(Chk_FftExpUseIntegersOnly, "Chk_FftExpUseIntegersOnly", "use INTEGER numbers only ( milli-Hertz, centiBel, etc)");
    option(Chk_FftExpOnCommandOnly, "Chk_FftExpOnCommandOnly", "export an FFT only by command (not automatically)");
    option(Chk_FftExportFirstChannelOnly, "Chk_FftExportFirstChannelOnly", "1st channel only");
    Chk_FftExportFirstChannelOnly->setToolTip(
        "export the FIRST channel only, ignore number of channels of the main frequency analyser");
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    PageControl1->addTab(page, "Export of FFT results");
    connect(helpName, &QPushButton::clicked, this, [] { HELP_ShowTopic(1501); });
    connect(helpTime, &QPushButton::clicked, this, [] { HELP_ShowTopic(1502); });
    connect(Chk_FftExportActive, &QCheckBox::clicked, this, [this] { Chk_FftExportActiveClick(); });
}

void TExportForm::CreateButtons()
{
    auto* row = new QHBoxLayout;
    Btn_Ok = NewButton(this, "Btn_Ok", "OK");
    Btn_Cancel = NewButton(this, "Btn_Cancel", "Cancel");
    Btn_Help = NewButton(this, "Btn_Help", "Help");
    Btn_Apply = NewButton(this, "Btn_Apply", "&Apply");
    Btn_Menu = NewButton(this, "Btn_Menu", "Menu...");
    for (QPushButton* b : {Btn_Ok, Btn_Cancel, Btn_Help, Btn_Apply, Btn_Menu}) row->addWidget(b);
    row->addStretch(1);
    // The cast holds because the constructor has already installed a QVBoxLayout; the button row
    // ends up below the tabs.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // These captions are placeholders; PopupMenu1Popup puts the current file names in before the
    // menu appears.
    Popup_DeleteExportFile = PopupMenu1->addAction("Delete file #1");
    Popup_DeleteFile2 = PopupMenu1->addAction("Delete file #2");
    Popup_DeleteFile3 = PopupMenu1->addAction("Delete file #3");
    Popup_ApplyButDontClose = PopupMenu1->addAction("Apply changes && validate");
    connect(Btn_Ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(); });
    connect(Btn_Help, &QPushButton::clicked, this, [] { HELP_ShowTopic(1500); });
    connect(Btn_Apply, &QPushButton::clicked, this, [this] { Btn_ApplyClick(); });
    connect(Btn_Menu, &QPushButton::clicked, this, [this] { Btn_MenuClick(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    connect(Popup_DeleteExportFile, &QAction::triggered, this, [this] { Popup_DeleteExportFileClick(); });
    connect(Popup_DeleteFile2, &QAction::triggered, this, [this] { Popup_DeleteFile2Click(); });
    connect(Popup_DeleteFile3, &QAction::triggered, this, [this] { Popup_DeleteFile3Click(); });
    connect(Popup_ApplyButDontClose, &QAction::triggered, this, [this] { Popup_ApplyButDontCloseClick(); });
}

void TExportForm::SetGridRows(int dataRows)
{
    // Only rows from the old count on need cells: going from 5 to 7 fills rows 5 and 6, labelled 6
    // and 7. Shrinking discards the cells of the rows cut off together with their text.
    const int old = SG_FileFormat->rowCount();
    SG_FileFormat->setRowCount(dataRows);
    for (int r = old; r < dataRows; ++r) {
        for (int c = 0; c < kGridColumns; ++c) {
            // Each cell gets an item at once, since UpdateControls uses item(r, c) without testing
            // for null.
            if (SG_FileFormat->item(r, c) == nullptr) SG_FileFormat->setItem(r, c, new QTableWidgetItem);
        }
        SG_FileFormat->item(r, 0)->setText(QString::number(r + 1));
    }
}

void TExportForm::UpdateControls()
{
    // A counter rather than a flag, because calls nest: FormShow holds it at 1 while this function
    // raises it to 2 and lowers it again.
    ++updating_;
    const T_ExportConfig& e = UConfig.Export;
    // Keeps a stored count within 1..CFG_MAX_EXPORT_COLUMNS, so the loop below stays inside
    // Columns and the grid has at least one row. A stored 0 is shown as 1; the configuration
    // itself is not changed here.
    const int count = e.NrOfColumns < 1 ? 1 : (e.NrOfColumns > CFG_MAX_EXPORT_COLUMNS ? CFG_MAX_EXPORT_COLUMNS : e.NrOfColumns);
    Ed_NrColumns->setText(QString::number(count));
    // Must come before the loop, which needs an item in every cell it writes.
    SetGridRows(count);
    for (int r = 0; r < count; ++r) {
        const T_ExportColumn& c = e.Columns[r];
        SG_FileFormat->item(r, 0)->setText(QString::number(r + 1));
        SG_FileFormat->item(r, 1)->setText(Latin(c.Title));
        SG_FileFormat->item(r, 2)->setText(Latin(c.Exprs));
        SG_FileFormat->item(r, 3)->setText(Latin(c.Format));
        SG_FileFormat->item(r, 4)->setText(QString::number(c.Flags));
        SG_FileFormat->item(r, kColumnResults)->setText(Latin(ExportState.ColumnTexts[r]));
    }
    Ed_SeparatorCode->setText(QString::number(e.SeparatorChr));
    Ed_ExportFileName1->setText(Latin(e.FileName));
    Ed_ExportFileName2->setText(Latin(e.FileName2));
    Ed_ExecAfterSpectrum->setText(Latin(e.CmdAfterSpectrum));
    Ed_ExecBeforeWrite->setText(Latin(e.CmdBeforeWrite));
    Ed_ExecAfterWrite->setText(Latin(e.CmdAfterWrite));
    Chk_Export1Active->setChecked((e.Active & CFG_EXPORT_FILE1_ACTIVE) != 0);
    Chk_Export2Active->setChecked((e.Active & CFG_EXPORT_FILE2_ACTIVE) != 0);
    Chk_PowerFailSafe->setChecked(e.PwrFailSafe != 0);
    Chk_UsePreciseInterval->setChecked(e.UsePreciseInterval != 0);
    Ed_PreciseInterval->setText(Formatted("##0.0##", e.WriteIntervalSec));
    Ed_FftExportFileName->setText(Latin(e.FftExportFileName));
    Ed_FftExptTimeFormat->setText(Latin(e.FftExportTimeFormat));
    Ed_FftExptSeparator->setText(QString::number(e.FftExportSeparator));
    Ed_FftExptMaxBins->setText(QString::number(e.FftExportMaxNrBins));
    Ed_FftExptStartFreqHz->setText(Formatted("####0.0#", e.FftExportStartFreqHz));
    Ed_FftExptMaxFileSize->setText(QString::number(e.FftExportMaxFileSize));
    const int32_t o = e.FftExportOptions;
    Chk_FftExportActive->setChecked((o & CFG_FFT_EXPORT_ACTIVE) != 0);
    Chk_FftExportFirstChannelOnly->setChecked((o & CFG_FFT_EXPORT_FIRST_CHANNEL) != 0);
    Chk_FftExpNewFileWhenFull->setChecked((o & CFG_FFT_EXPORT_NEW_FILE_WHEN_FULL) != 0);
    Chk_FftExpNewFileOnRestart->setChecked((o & CFG_FFT_EXPORT_SERIAL_NUMBER) != 0);
    Chk_FftExpUseIntegersOnly->setChecked((o & CFG_FFT_EXPORT_INTEGERS) != 0);
    Chk_FftExpOnCommandOnly->setChecked((o & CFG_FFT_EXPORT_BY_COMMAND) != 0);
    // A stored number outside the list leaves the selection as it was, where setCurrentIndex would
    // clear it.
    if (e.FftExportFormat >= 0 && e.FftExportFormat < CB_FftExptFileFormat->count()) {
        CB_FftExptFileFormat->setCurrentIndex(e.FftExportFormat);
    }
    if (e.FftExportHeaders >= 0 && e.FftExportHeaders < CB_FftExptHeaders->count()) {
        CB_FftExptHeaders->setCurrentIndex(e.FftExportHeaders);
    }
    --updating_;
}

void TExportForm::ReadControls()
{
    ++updating_;
    T_ExportConfig& e = UConfig.Export;
    // Checksum of the settings before the controls are read. Comparing it with a second one at the
    // end spares a separate test for each field.
    const int32_t crc = UTL_CRC16(&e, EXPORTUI_BACKUP_BYTES);
    // Both rows have the length of FileName, so FileName2 must not be made the longer of the two.
    // The copies are needed because the fields are overwritten below, before the names are
    // compared.
    char oldNames[EXPORT_NUM_FILES][sizeof e.FileName];
    std::memcpy(oldNames[0], e.FileName, sizeof e.FileName);
    std::memcpy(oldNames[1], e.FileName2, sizeof e.FileName2);

    // An unreadable count becomes 1. The count comes from the field and not from the grid, which
    // shows at least five rows while the user types: with "3" entered, rows 4 and 5 are visible
    // but not stored.
    int count = IntOr(Ed_NrColumns, 1);
    count = count < 1 ? 1 : (count > CFG_MAX_EXPORT_COLUMNS ? CFG_MAX_EXPORT_COLUMNS : count);
    e.NrOfColumns = count;
    for (int r = 0; r < count && r < SG_FileFormat->rowCount(); ++r) {
        T_ExportColumn& c = e.Columns[r];
        // Clears the whole entry, so that nothing of a longer earlier text remains behind the new
        // terminators.
        std::memset(&c, 0, sizeof c);
        auto cell = [this, r](int column) {
            const QTableWidgetItem* item = SG_FileFormat->item(r, column);
            return item != nullptr ? item->text() : QString();
        };
        CopyText(c.Title, sizeof c.Title, cell(1));
        CopyText(c.Exprs, sizeof c.Exprs, cell(2));
        CopyText(c.Format, sizeof c.Format, cell(3));
        bool ok = false;
        const int flags = cell(4).trimmed().toInt(&ok);
        // Text that is not an integer counts as no flags.
        c.Flags = ok ? flags : 0;
    }
    // Built anew from the two boxes, so other bits in Active do not survive. The FFT options are
    // handled differently: SetBit changes them one by one.
    e.Active = (Chk_Export1Active->isChecked() ? CFG_EXPORT_FILE1_ACTIVE : 0) |
               (Chk_Export2Active->isChecked() ? CFG_EXPORT_FILE2_ACTIVE : 0);
    e.PwrFailSafe = Chk_PowerFailSafe->isChecked() ? 1 : 0;
    e.SeparatorChr = IntOr(Ed_SeparatorCode, 9);
    CopyText(e.CmdAfterSpectrum, sizeof e.CmdAfterSpectrum, Ed_ExecAfterSpectrum->text());
    CopyText(e.CmdBeforeWrite, sizeof e.CmdBeforeWrite, Ed_ExecBeforeWrite->text());
    CopyText(e.CmdAfterWrite, sizeof e.CmdAfterWrite, Ed_ExecAfterWrite->text());
    CopyText(e.FileName, sizeof e.FileName, Ed_ExportFileName1->text());
    CopyText(e.FileName2, sizeof e.FileName2, Ed_ExportFileName2->text());
    e.UsePreciseInterval = Chk_UsePreciseInterval->isChecked() ? 1 : 0;
    // The value in force is passed as the fallback, not a fixed default.
    e.WriteIntervalSec = DoubleOr(Ed_PreciseInterval, e.WriteIntervalSec);

    for (int f = 0; f < EXPORT_NUM_FILES; ++f) {
        // File 0 is tested with bit 1 and file 1 with bit 2, so CFG_EXPORT_FILE1_ACTIVE and
        // CFG_EXPORT_FILE2_ACTIVE must keep the values 1 and 2.
        const bool active = (e.Active & (1 << f)) != 0;
        const char* name = f == 0 ? e.FileName : e.FileName2;
        // A file switched off or renamed is closed, so that no more lines go to the old one. An
        // active file under an unchanged name stays open, and Apply does not interrupt it.
        if (!active || std::strcmp(name, oldNames[f]) != 0) EXPORT_CloseFile(f);
    }
    if (UTL_CRC16(&e, EXPORTUI_BACKUP_BYTES) != crc) ConfigChangeFlags |= CFG_CHANGE_USER_CONFIG;
    ReadFftControls();
    --updating_;
}

void TExportForm::ReadFftControls()
{
    T_ExportConfig& e = UConfig.Export;
    CopyText(e.FftExportFileName, sizeof e.FftExportFileName, Ed_FftExportFileName->text());
    CopyText(e.FftExportTimeFormat, sizeof e.FftExportTimeFormat, Ed_FftExptTimeFormat->text());
    // Unreadable fields get fixed defaults: separator 9 (tab), 1024 bins, start at 0 Hz and size
    // limit 0, which means unlimited.
    e.FftExportSeparator = IntOr(Ed_FftExptSeparator, 9);
    e.FftExportMaxNrBins = IntOr(Ed_FftExptMaxBins, 1024);
    e.FftExportStartFreqHz = DoubleOr(Ed_FftExptStartFreqHz, 0.0);
    e.FftExportMaxFileSize = IntOr(Ed_FftExptMaxFileSize, 0);
    // Bits of FftExportOptions that have no box in this window keep their state.
    SetBit(&e.FftExportOptions, CFG_FFT_EXPORT_ACTIVE, Chk_FftExportActive->isChecked());
    SetBit(&e.FftExportOptions, CFG_FFT_EXPORT_FIRST_CHANNEL, Chk_FftExportFirstChannelOnly->isChecked());
    SetBit(&e.FftExportOptions, CFG_FFT_EXPORT_NEW_FILE_WHEN_FULL, Chk_FftExpNewFileWhenFull->isChecked());
    SetBit(&e.FftExportOptions, CFG_FFT_EXPORT_SERIAL_NUMBER, Chk_FftExpNewFileOnRestart->isChecked());
    SetBit(&e.FftExportOptions, CFG_FFT_EXPORT_INTEGERS, Chk_FftExpUseIntegersOnly->isChecked());
    SetBit(&e.FftExportOptions, CFG_FFT_EXPORT_BY_COMMAND, Chk_FftExpOnCommandOnly->isChecked());
    // An index of -1 means nothing is selected; the stored number is then kept.
    if (CB_FftExptFileFormat->currentIndex() >= 0) e.FftExportFormat = CB_FftExptFileFormat->currentIndex();
    if (CB_FftExptHeaders->currentIndex() >= 0) e.FftExportHeaders = CB_FftExptHeaders->currentIndex();
}

void TExportForm::UpdateStatus()
{
    ++updating_;
    QLabel* sizes[EXPORT_NUM_FILES] = {Lab_FileSize1, Lab_FileSize2};
    for (int f = 0; f < EXPORT_NUM_FILES; ++f) {
        // Skipping equal values saves needless repaints. It also lets the word "deleted" stand in
        // the label until the size differs from the one last shown or the window is shown again.
        if (ExportState.FileSizes[f] == g_shown.Sizes[f]) continue;
        g_shown.Sizes[f] = ExportState.FileSizes[f];
        sizes[f]->setText(QString::number(ExportState.FileSizes[f]));
    }
    if (ExportState.FftFileSize != g_shown.FftSize) {
        g_shown.FftSize = ExportState.FftFileSize;
        Lab_FftExportFileSize->setText(QString::number(ExportState.FftFileSize));
    }
    if (ExportState.FftStopped != g_shown.FftStopped) {
        g_shown.FftStopped = ExportState.FftStopped;
        QPalette p = Lab_FftExportFileSize->palette();
        // Red marks a stopped export. The normal colour is taken from the form's own palette,
        // because the label's palette may still hold the red.
        p.setColor(QPalette::Window, ExportState.FftStopped != 0 ? QColor(Qt::red) : palette().color(QPalette::Button));
        Lab_FftExportFileSize->setPalette(p);
    }
    const double next = UConfig.Export.NextWriteTime;
    // Written as "not equal" through == so that the NAN start value passes. While the user is
    // editing, the field is left alone; g_shown then keeps the old time, so the first call after
    // the edit catches up.
    if (!(next == g_shown.NextWriteTime) && nextTimeEdited_ == 0) {
        g_shown.NextWriteTime = next;
        char text[80];
        UTL_FormatDateTime("hh:mm:ss.s", next, text, sizeof text);
        Ed_NextWriteTime->setText(Latin(text));
    }
    --updating_;
}

bool TExportForm::ShowExportChange(T_ExportChange what)
{
    // The result tells the caller whether the change was shown. Status and Controls are dropped
    // while the window is hidden, because FormShow refreshes both on the next show.
    switch (what) {
        case T_ExportChange::Status:
            if (!isVisible()) return false;
            UpdateStatus();
            return true;
        case T_ExportChange::ColumnTexts:
            // Shown on the "File Contents" tab, even while the window is hidden.
            if (PageControl1->currentIndex() != 0) return false;
            ShowColumnTexts();
            return true;
        case T_ExportChange::Controls:
            if (!isVisible()) return false;
            UpdateControls();
            return true;
    }
    return false;
}

void TExportForm::ShowColumnTexts()
{
    const int rows = SG_FileFormat->rowCount();
    // Bounded by the grid as well as by ColumnTexts. Before the first show the grid has no rows
    // and nothing happens.
    for (int r = 0; r < rows && r < CFG_MAX_EXPORT_COLUMNS; ++r) {
        QTableWidgetItem* item = SG_FileFormat->item(r, kColumnResults);
        if (item != nullptr) item->setText(Latin(ExportState.ColumnTexts[r]));
    }
}

void TExportForm::TestExportLine(int f)
{
    // Only the upper end is limited; callers pass 0 or 1.
    f = f > 1 ? 1 : f;
    // Tests what is on screen by storing it first. A test therefore changes the configuration and
    // may close a renamed or inactive file, just as Apply does.
    ReadControls();
    // Runs the after-spectrum commands first, since the column expressions may use variables that
    // these set. On an error the columns are not evaluated and the message takes the place of the
    // line.
    const QString error = RunAndDescribe(Latin(UConfig.Export.CmdAfterSpectrum), "Error in command sequence: ");
    if (!error.isEmpty()) {
        Ed_TestResult->setText(error);
    } else {
        EXPORT_EvaluateColumns();
        // Limits the display to the first 1023 bytes; a shorter or empty line passes whole.
        QString line = Latin(EXPORT_BuildDataLine(f).substr(0, 1023).c_str());
        // Two spaces make the separation visible in the one-line field when the separator is a
        // tab. Only the display changes, not what is exported.
        line.replace('\t', "  ");
        Ed_TestResult->setText(line);
        ShowColumnTexts();
    }
    // Shows the settings as stored, with the column count limited and long texts cut to their
    // field sizes.
    UpdateControls();
}

void TExportForm::RunTestCommands(const QString& text)
{
    // Takes the field text directly, so trying out commands here leaves the configuration as it
    // is, unless the commands themselves change something.
    const QString error = RunAndDescribe(text, "Error: ");
    Ed_TestResult2->setText(error.isEmpty() ? QStringLiteral("ok.") : error);
}

void TExportForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TExportForm::FormShow()
{
    // Sets the counter instead of raising it, and the 0 at the end releases it, so each show
    // starts from a known state.
    updating_ = 1;
    // The state Cancel returns to. It is a plain byte copy, so the part of T_ExportConfig within
    // EXPORTUI_BACKUP_BYTES must stay free of members that own memory.
    std::memcpy(backup_, &UConfig.Export, EXPORTUI_BACKUP_BYTES);
    // An edit of the time left unfinished at the last close is dropped; otherwise UpdateStatus
    // would refuse to write the field.
    nextTimeEdited_ = 0;
    Btn_SyncWrite->setText(kSyncCaption);
    // Must precede UpdateStatus: with every remembered value invalid, all labels are written anew,
    // including one that still says "deleted".
    g_shown = T_ShownStatus{};
    UpdateControls();
    UpdateStatus();
    // A file that failed is tried again once the user has seen the window.
    ExportState.FailureFlags[0] = ExportState.FailureFlags[1] = 0;
    updating_ = 0;
}

void TExportForm::Btn_ApplyClick()
{
    ReadControls();
    // Follows ReadControls, so that the names just typed are already in UConfig.Export.
    EXPORT_CheckFileNames(1);
}

void TExportForm::Btn_OkClick()
{
    Btn_ApplyClick();
    close();
}

void TExportForm::Btn_CancelClick()
{
    // Also takes back what tests, active boxes and an earlier Apply changed within the saved
    // bytes, because only FormShow renews the backup. Files closed in the meantime are not
    // reopened here.
    std::memcpy(&UConfig.Export, backup_, EXPORTUI_BACKUP_BYTES);
    close();
}

void TExportForm::Popup_ApplyButDontCloseClick()
{
    ReadControls();
    EXPORT_CheckFileNames(1);
    // The window stays open, so it shows the accepted values: a column count of 0, for example,
    // turns into 1.
    UpdateControls();
}

void TExportForm::Btn_MenuClick()
{
    PopupMenu1->popup(QCursor::pos());
}

void TExportForm::PopupMenu1Popup()
{
    Popup_DeleteExportFile->setText(QString("Delete \"%1\"").arg(Latin(UConfig.Export.FileName)));
    Popup_DeleteFile2->setText(QString("Delete \"%1\"").arg(Latin(UConfig.Export.FileName2)));
    // Uses the name from ExportState, because the configured one may be a string expression and
    // not a file name. With no such name there is nothing to delete, and the entry is disabled.
    Popup_DeleteFile3->setText(QString("Delete \"%1\"").arg(Latin(ExportState.FftFileName)));
    Popup_DeleteFile3->setEnabled(ExportState.FftFileName[0] != '\0');
}

void TExportForm::DeleteExportFile(int f, QLabel* sizeLabel)
{
    // Closed before the removal, since some systems, Windows among them, refuse to delete a file
    // that is open.
    EXPORT_CloseFile(f);
    // Deletes by the stored name; a name typed but not yet applied has no effect.
    std::remove(EXPORT_ResolvePath(f == 0 ? UConfig.Export.FileName : UConfig.Export.FileName2).c_str());
    sizeLabel->setText("deleted");
}

void TExportForm::Popup_DeleteExportFileClick()
{
    DeleteExportFile(0, Lab_FileSize1);
}

void TExportForm::Popup_DeleteFile2Click()
{
    DeleteExportFile(1, Lab_FileSize2);
}

void TExportForm::Popup_DeleteFile3Click()
{
    EXPORT_CloseFftExport();
    ReadFftControls();
    if (ExportState.FftFileName[0] != '\0') std::remove(EXPORT_ResolvePath(ExportState.FftFileName).c_str());
    Lab_FftExportFileSize->setText("deleted");
}

void TExportForm::Ed_NrColumnsChange()
{
    if (updating_ > 0) return;
    // A field that is empty for a moment keeps the present number of rows.
    int rows = IntOr(Ed_NrColumns, SG_FileFormat->rowCount());
    // Typing "12" passes through "1"; the lower limit of 5 keeps the first five rows and their
    // texts during that step. Fewer columns are still possible: ReadControls stores the typed
    // count, and the next UpdateControls shrinks the grid to it.
    rows = rows < 5 ? 5 : (rows > CFG_MAX_EXPORT_COLUMNS ? CFG_MAX_EXPORT_COLUMNS : rows);
    SetGridRows(rows);
}

void TExportForm::Chk_Export1ActiveClick()
{
    // Takes effect at once, without Apply. Only the bit changes; this handler neither opens nor
    // closes the file.
    if (updating_ == 0) SetBit(&UConfig.Export.Active, CFG_EXPORT_FILE1_ACTIVE, Chk_Export1Active->isChecked());
}

void TExportForm::Chk_Export2ActiveClick()
{
    if (updating_ == 0) SetBit(&UConfig.Export.Active, CFG_EXPORT_FILE2_ACTIVE, Chk_Export2Active->isChecked());
}

void TExportForm::Chk_FftExportActiveClick()
{
    if (updating_ > 0) return;
    SetBit(&UConfig.Export.FftExportOptions, CFG_FFT_EXPORT_ACTIVE, Chk_FftExportActive->isChecked());
    // Ticking or unticking the box lifts a stop, and UpdateStatus then takes the red off the size
    // label.
    ExportState.FftStopped = 0;
    UpdateStatus();
}

void TExportForm::Lab_FftExportFileSizeClick()
{
    ExportState.FftStopped = 0;
    UpdateStatus();
}

void TExportForm::Ed_NextWriteTimeChange()
{
    // Only the first keystroke matters: it stops UpdateStatus from overwriting the text and gives
    // the button its second meaning, to apply the typed time.
    if (updating_ > 0 || nextTimeEdited_ != 0) return;
    nextTimeEdited_ = 1;
    Btn_SyncWrite->setText("Apply !");
}

void TExportForm::Btn_SyncWriteClick()
{
    if (updating_ > 0) return;
    if (nextTimeEdited_ != 0) {
        // Starts from the time in force, so the stored value is replaced only by what the parser
        // writes to parsed.
        double parsed = UConfig.Export.NextWriteTime;
        UTL_ParseDateTimeFields(Ed_NextWriteTime->text().toUtf8().constData(), 0.0, &parsed, '.', ':');
        UConfig.Export.NextWriteTime = parsed;
        // Cleared before UpdateStatus below, which would otherwise go on leaving the field alone.
        nextTimeEdited_ = 0;
        Btn_SyncWrite->setText(kSyncCaption);
    } else {
        UConfig.Export.NextWriteTime = CLI_GetCurrentUnixTime();  // the export's clock
    }
    UpdateStatus();
}

void TExportForm::ChooseFileName(QLineEdit* field, const char* title)
{
    QFileDialog dialog(this, Latin(title), QString(), "Text Files (*.txt *.TXT)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Appended when the user enters a name without an extension: "log" becomes "log.TXT".
    dialog.setDefaultSuffix("TXT");
    dialog.selectFile(field->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // Changes only the field; the name reaches the configuration with the next ReadControls.
        // Cancelling the dialog leaves the field as it was.
        field->setText(dialog.selectedFiles().first());
    }
}

bool TExportForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Ed_ExportFileName1) ChooseFileName(Ed_ExportFileName1, "Filename for 1st exported file");
        if (watched == Ed_ExportFileName2) ChooseFileName(Ed_ExportFileName2, "Filename for 2nd exported file");
        if (watched == Ed_FftExportFileName) ChooseFileName(Ed_FftExportFileName, "Filename for exported FFT results");
    }
    if (event->type() == QEvent::MouseButtonPress && watched == Lab_FftExportFileSize) Lab_FftExportFileSizeClick();
    // The base class returns false, so the watched widget still gets the event: a double-click
    // also acts in the line edit as usual.
    return QWidget::eventFilter(watched, event);
}

// ---- Registration ----

TExportForm* EXPORTUI_Form()
{
    // Null while no form exists. QPointer clears itself when the form is destroyed, even if the
    // main window deletes it as its child.
    return g_Form.data();
}

namespace {

bool ShowChangeInForm(T_ExportChange what)
{
    // Without a form the engine is told that nothing was shown.
    return !g_Form.isNull() && g_Form->ShowExportChange(what);
}

}  // namespace

void EXPORTUI_Install(QWidget* mainWindow)
{
    // Captured by value in the factory. Should the main window be gone when the form is made, the
    // pointer reads null and the form gets no parent, not a dangling one.
    QPointer<QWidget> main = mainWindow;
    T_ChildFormFactory factory;
    factory.Make = [main] {
        // At most one form exists; further calls return the one already there.
        if (g_Form.isNull()) g_Form = new TExportForm(main.data());
        return static_cast<QWidget*>(g_Form.data());
    };
    factory.Current = [] { return static_cast<QWidget*>(g_Form.data()); };
    // Deleting is harmless without a form, and g_Form reads null afterwards, so Make can build a
    // new one.
    factory.Destroy = [] { delete g_Form.data(); };
    APPUI_RegisterChildForm(CHILD_EXPORT, factory);
    EXPORT_WindowHooks = T_ExportWindowHooks{ShowChangeInForm};
}

void EXPORTUI_Remove()
{
    APPUI_UnregisterChildForm(CHILD_EXPORT);
    // Does nothing if the form is already gone. Otherwise its destructor closes the export files.
    delete g_Form.data();
    // Empties the hooks, so the engine no longer calls into this window.
    EXPORT_WindowHooks = T_ExportWindowHooks{};
}
