// The configuration dialog's "AD/DA Server" page: an ADC file that another program writes and
// this one consumes as its input, a DAC file produced for another program, the commands that
// start and stop those programs, and audio exchanged through inter-program messages.
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>

#include <cmath>

#include "app/help_menu.h"
#include "config/config_page_rules.h"
#include "config/sample_rates.h"
#include "config/ui/config_dialog.h"
#include "config/ui/config_page_builder.h"
#include "dsp/audio_error_codes.h"
#include "engine/file_servers.h"

using namespace cfgdlg;

namespace {

// Builds the page, keeps its fields in step with the global UConfig through serverTable_, and
// judges the entries while the user types. Edits and clicks lead to CheckAudioServerNames(), which
// hands the widgets' current contents to CFG_CheckAudioServerNames() and turns the result into
// background colours, link labels and serverNamesValid_. Showing the page holds that check back
// with updating_ until the fields are filled; storing repeats it first. The file pickers only
// write into the line edits, so their results take the same path as typed text.
template <auto Member>
T_TextField UText()
{
    // The scope is ignored because UConfig exists once. The limit of 255 applies to whichever
    // member is named, so that member has to be a character array able to hold such a text.
    return {[](const T_CfgDlgScope&) -> char* { return UConfig.*Member; }, 255};
}

// The program part of a command: cut at its first "/" and the blank before it.
QString ProgramOf(const QString& command)
{
    // For "adserver /quit" the section is "adserver " and the result "adserver". A command without
    // a slash comes back whole, including a blank at its end.
    QString program = command.section(QLatin1Char('/'), 0, 0);
    if (command.contains(QLatin1Char('/')) && program.endsWith(QLatin1Char(' '))) program.chop(1);
    return program;
}

int32_t MarkColour(T_ServerMark mark)
{
    // The value -1 stands for no mark, as in CheckAudioServerNames(). Anything other than White or
    // Grey ends up light red.
    return mark == T_ServerMark::White ? -1 : (mark == T_ServerMark::Grey ? CFGDLG_SILVER : CFGDLG_LIGHT_RED);
}

}  // namespace

QWidget* TConfigDlg::BuildAudioServerPage()
{
    // Shared by the check boxes and line edits below. Without the test of updating_, filling the
    // page from code would run the check once for each changed field, against a half-filled page.
    auto check = [this] {
        if (updating_ == 0) CheckAudioServerNames();
    };
    auto* consume = Check("Chk_ConsADCfile", "consume ADC file", "get input samples from another application ?");
    auto* produce = Check("Chk_ProdDACfile", "produce DAC file", "send output samples to another application ?");
    auto* receive = Check("Chk_RcvCopydataMsg", "Receive audio data through local-socket messages (for example from a Winamp-style plugin)");
    auto* send = Check("Chk_SndCopydataMsg", "Send audio via local-socket messages to : ");
    // clicked() reports user actions only, so setChecked() while the page is being filled does not
    // get here.
    for (QCheckBox* box : {consume, produce, receive, send}) connect(box, &QCheckBox::clicked, this, check);
    auto edit = [this, check](const char* name, const char* hint) {
        auto* e = Edit(name, hint, 0);
        // Stays below the 255 that UText() gives as the limit for the stored text.
        e->setMaxLength(250);
        // textChanged() also follows setText(), which is how a name chosen in one of the file
        // dialogs gets checked without a further call.
        connect(e, &QLineEdit::textChanged, this, check);
        return e;
    };
    auto* adcFile = edit("Ed_ConsADCfname", "Name of the audio file to replace the A/D converter, may be a network path");
    auto* startAdc = edit("Ed_CmdToStartADserver", "command line to launch the ADC file server");
    auto* stopAdc = edit("Ed_CmdToStopADserver", "command line to stop the ADC file server");
    auto* dacFile = edit("Ed_ProdDACfname", "Name of the audio file to replace the D/A converter, may be a network path");
    auto* startDac = edit("Ed_CmdToStartDAserver", "command line to launch the DAC file server");
    auto* stopDac = edit("Ed_CmdToStopDAserver", "command line to stop the DAC file server");
    auto* pickAdc = Button("Btn_ConsADCfname", "...", "Click here to select a file");
    connect(pickAdc, &QPushButton::clicked, this, [this] { SelectAdcFile(); });
    auto* pickStart = Button("Btn_StartAdServer", "...", "Click here to select A/D file server, and append command line arguments to START it");
    connect(pickStart, &QPushButton::clicked, this, [this] { SelectServerCommand(true); });
    auto* pickStop = Button("Btn_StopAdServer", "...", "Click here to select A/D file server, and append command line arguments to STOP it");
    connect(pickStop, &QPushButton::clicked, this, [this] { SelectServerCommand(false); });
    // In a QDialog, push buttons are auto-default, so Enter in a line edit could press one of
    // these and open a file dialog.
    for (QPushButton* b : {pickAdc, pickStart, pickStop}) b->setAutoDefault(false);
    auto* lastError = Label("-", "ST_LastAFError");

    // Column 0 holds the check boxes and captions, columns 1 and 2 together the line edit, column
    // 3 the picker. The three DAC rows have no picker.
    auto* grid = new QGridLayout;
    grid->addWidget(consume, 0, 0);
    grid->addWidget(adcFile, 0, 1, 1, 2);
    grid->addWidget(pickAdc, 0, 3);
    grid->addWidget(Label("start: "), 1, 0, Qt::AlignRight);
    grid->addWidget(startAdc, 1, 1, 1, 2);
    grid->addWidget(pickStart, 1, 3);
    grid->addWidget(Label("stop: "), 2, 0, Qt::AlignRight);
    grid->addWidget(stopAdc, 2, 1, 1, 2);
    grid->addWidget(pickStop, 2, 3);
    grid->addWidget(produce, 3, 0);
    grid->addWidget(dacFile, 3, 1, 1, 2);
    grid->addWidget(Label("start:"), 4, 0, Qt::AlignRight);
    grid->addWidget(startDac, 4, 1, 1, 2);
    grid->addWidget(Label("stop:"), 5, 0, Qt::AlignRight);
    grid->addWidget(stopDac, 5, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* group = new QGroupBox(QStringLiteral("Other Audio sources and targets (audio file server, or message-based system)"));
    group->setObjectName(QStringLiteral("Grp_UseAudioSever"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(grid);
    groupLayout->addLayout(Row({Label("max"), Edit("Ed_MaxAudioServerFileSize", nullptr, 60), Label("K, start:"),
                                Label("Last error:"), lastError}));
    groupLayout->addLayout(Row({receive}));
    groupLayout->addLayout(Row({send, Edit("Ed_SndCopydataTo", nullptr, 200)}));

    // Used in both directions, by ShowAudioServerTab() and StoreAudioServerTab(), so it has to be
    // filled before either runs. The last-error label is missing on purpose from this list of
    // settings: ShowLastAudioFileError() alone updates it.
    serverTable_ = {
        CfgCheck("Chk_ConsADCfile", UField<&T_UConfig::ConsADCactive>),
        CfgEditText("Ed_ConsADCfname", UText<&T_UConfig::ConsADCfile>()),
        CfgEditText("Ed_CmdToStartADserver", UText<&T_UConfig::CmdToStartADCfile>()),
        CfgEditText("Ed_CmdToStopADserver", UText<&T_UConfig::CmdToStopADCfile>()),
        CfgCheck("Chk_ProdDACfile", UField<&T_UConfig::ProdDACactive>),
        CfgEditText("Ed_ProdDACfname", UText<&T_UConfig::ProdDACfile>()),
        CfgEditText("Ed_CmdToStartDAserver", UText<&T_UConfig::CmdToStartDACfile>()),
        CfgEditText("Ed_CmdToStopDAserver", UText<&T_UConfig::CmdToStopDACfile>()),
        {"Ed_MaxAudioServerFileSize",
         [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_MaxAudioServerFileSize")->setText(QString::number(UConfig.MaxServerFileSizeKb)); },
         [this](QWidget*, const T_CfgDlgScope&) { StoreClampedInt("Ed_MaxAudioServerFileSize", &UConfig.MaxServerFileSizeKb, 64, "Server file size"); }},
        CfgCheck("Chk_RcvCopydataMsg", UField<&T_UConfig::RcvAudioViaCopydata>),
        CfgCheck("Chk_SndCopydataMsg", UField<&T_UConfig::SendAudioViaCopydata>),
        CfgEditText("Ed_SndCopydataTo", UText<&T_UConfig::SendCopydataTo>()),
    };
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_AudioServer"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// Judges what stands in the widgets now, stored or not. It also colours the sound device combos
// and rewrites two link labels that BuildAudioServerPage() does not create, so the pages holding
// them must exist before this is called.
void TConfigDlg::CheckAudioServerNames()
{
    const T_ServerCheck c = CFG_CheckAudioServerNames(
        Child<QCheckBox>("Chk_ConsADCfile")->isChecked(), Child<QLineEdit>("Ed_ConsADCfname")->text().toStdString(),
        Child<QCheckBox>("Chk_ProdDACfile")->isChecked(), Child<QLineEdit>("Ed_ProdDACfname")->text().toStdString(),
        Child<QCheckBox>("Chk_RcvCopydataMsg")->isChecked(), Child<QCheckBox>("Chk_SndCopydataMsg")->isChecked());
    // Remembered for StoreAudioServerTab(), which reports the error.
    serverNamesValid_ = c.Valid;
    CfgMarkBackground(Child<QWidget>("Ed_ConsADCfname"), MarkColour(c.AdcFile));
    for (const char* name : {"Ed_CmdToStartADserver", "Ed_CmdToStopADserver"}) CfgMarkBackground(Child<QWidget>(name), MarkColour(c.AdcCommands));
    CfgMarkBackground(Child<QWidget>("Ed_ProdDACfname"), MarkColour(c.DacFile));
    for (const char* name : {"Ed_CmdToStartDAserver", "Ed_CmdToStopDAserver"}) CfgMarkBackground(Child<QWidget>(name), MarkColour(c.DacCommands));
    // The text goes into rich text and must be escaped, or a "<" or "&" in it would be read as
    // markup. The "caption" property keeps the plain wording, free of tags. The label stays a link
    // in both cases; when nothing is replaced it is only styled to look like normal text.
    auto label = [](QLabel* link, const char* text, bool replaced) {
        const QString escaped = QString::fromUtf8(text).toHtmlEscaped();
        link->setProperty("caption", QString::fromUtf8(text));
        link->setText(replaced ? QStringLiteral("<a href=\"#\" style=\"color:blue\">%1</a>").arg(escaped)
                               : QStringLiteral("<a href=\"#\" style=\"color:palette(window-text); text-decoration:none\">%1</a>").arg(escaped));
    };
    label(Child<QLabel>("Lab_AudioInReplaced"), c.InputLabel, c.InputReplaced);
    label(Child<QLabel>("Lab_AudioOutReplaced"), c.OutputLabel, c.OutputReplaced);
    // The order of the tests is the priority: a replaced input is silver whatever the device match
    // says. Only when the sound device is really in use does a missing match show red and a near
    // one yellow; any other match clears the mark.
    const int32_t inputMark = c.InputReplaced ? CFGDLG_SILVER
                              : inputMatch_ == T_DeviceMatch::None ? CFGDLG_LIGHT_RED
                              : inputMatch_ == T_DeviceMatch::Near ? CFGDLG_YELLOW
                                                                   : -1;
    CfgMarkBackground(Child<QWidget>("CB_SoundInputDevice"), inputMark);
    if (c.OutputReplaced) {
        // Only the silver set by this method is taken away. A mark of another colour on the output
        // device belongs to someone else and must survive.
        CfgMarkBackground(Child<QWidget>("CB_SoundOutputDevice"), CFGDLG_SILVER);
    } else if (CfgMarkOf(Child<QWidget>("CB_SoundOutputDevice")) == CFGDLG_SILVER) {
        CfgMarkBackground(Child<QWidget>("CB_SoundOutputDevice"), -1);
    }
}

void TConfigDlg::ShowAudioServerTab()
{
    // Each changed line edit emits textChanged while the table is shown. The counter silences
    // those checks, and one check follows after it has been lowered again, when all fields are
    // complete.
    ++updating_;
    CfgShowTable(this, serverTable_, T_CfgDlgScope{});
    --updating_;
    CheckAudioServerNames();
}

void TConfigDlg::StoreAudioServerTab()
{
    // Checked anew so that serverNamesValid_ matches the widgets at this moment. An invalid result
    // produces a message but does not stop the table from being stored.
    CheckAudioServerNames();
    if (!serverNamesValid_) AddMessage(QStringLiteral("Error in Audio Server Names !"));
    CfgStoreTable(this, serverTable_, T_CfgDlgScope{});
}

// Leaves the dialog's default file mode in place, so a name that does not exist yet can be
// entered; the other program may create the file later. The start directory comes from the stored
// name, the preselected file from the text in the field.
void TConfigDlg::SelectAdcFile()
{
    auto* edit = Child<QLineEdit>("Ed_ConsADCfname");
    const QString dir = QString::fromStdString(GetDirectoryOrDataDir(UConfig.ConsADCfile));
    QFileDialog dialog(this, QStringLiteral("Select ADC input stream name"), dir, QStringLiteral("Analog input data files (*.dat)"));
    dialog.setObjectName(QStringLiteral("AdcFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    AddHelpButton(&dialog, 227);
    // Added when the typed name has no suffix: "samples" becomes "samples.dat".
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    if (!edit->text().isEmpty()) dialog.selectFile(edit->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    edit->setText(dialog.selectedFiles().first());
}

// Serves both command pickers; the flag selects the title, the target field and the arguments
// offered. The result goes into the field only and reaches UConfig when the page is stored.
void TConfigDlg::SelectServerCommand(bool start)
{
    const QString title = start ? QStringLiteral("Select external ADC driver / file server")
                                : QStringLiteral("Command to stop external ADC driver / file server");
    auto* target = Child<QLineEdit>(start ? "Ed_CmdToStartADserver" : "Ed_CmdToStopADserver");
    QString preset = ProgramOf(target->text());
    // An empty stop command borrows the program from the start command, since the same program may
    // take both. The reverse is not done.
    if (!start && preset.isEmpty()) preset = ProgramOf(Child<QLineEdit>("Ed_CmdToStartADserver")->text());
    const QString dir = QString::fromStdString(GetDirectoryOrDataDir(UConfig.ConsADCfile));
    // Programs here are executables without an extension of their own (".exe" still listed).
    QFileDialog dialog(this, title, dir, QStringLiteral("Executable files (*)"));
    dialog.setObjectName(QStringLiteral("ServerProgramDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    AddHelpButton(&dialog, 227);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // AllDirs keeps folders visible whatever the name filter says, so the user can still move
    // through the tree.
    dialog.setFilter(QDir::Executable | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Files);
    if (!preset.isEmpty()) dialog.selectFile(preset);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString command = dialog.selectedFiles().first();
    const QString question = start ? QStringLiteral("Append command line arguments\r\nfor QZ0QZK's Eskarin tools ?")
                                   : QStringLiteral("Append command line argument\r\nfor QZ0QZK's Eskarin tools ?");
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("AppendArgumentsQuestion"));
    // Any other answer, closing the box included, leaves the bare program path as the command.
    if (box.exec() == QMessageBox::Yes) {
        if (start) {
            // Each argument begins with a blank, the one ProgramOf() cuts off again. At 48000 Hz,
            // two channels and the name "in.dat" the start command gains /sr=48000 /ch=2
            // /of="in.dat". The cast drops a fraction of the sample rate.
            command += QStringLiteral(" /sr=%1").arg(static_cast<long>(CFG_GetInputSampleRate()));
            command += QStringLiteral(" /ch=%1").arg(UConfig.ADC_Channels);
            // Quoted so that a file name with blanks remains one argument. It is read from the
            // field, so a name not yet stored is already used.
            command += QStringLiteral(" /of=\"%1\"").arg(Child<QLineEdit>("Ed_ConsADCfname")->text());
        } else {
            command += QStringLiteral(" /quit");
        }
    }
    target->setText(command);
}

void TConfigDlg::ShowLastAudioFileError()
{
    const int32_t code = SOUND_GetLastAudioFileError();
    // Does nothing until the code differs from the one last shown, which makes repeated calls
    // cheap.
    if (code == shownAudioFileError_) return;
    shownAudioFileError_ = code;
    Child<QLabel>("ST_LastAFError")->setText(QString::fromUtf8(SOUND_ErrorCodeToString(code)));
}
