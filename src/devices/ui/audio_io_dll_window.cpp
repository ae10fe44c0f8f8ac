// The audio-I/O library window: settings of the library devices, the library test and the
// way to a library's control panel.
#include "devices/ui/audio_io_dll_window.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <strings.h>

#include <cstdio>
#include <string>

#include "app/help_menu.h"
#include "app/ui/child_windows.h"
#include "app/ui/file_dialog.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "platform/program_folders.h"

namespace {

constexpr int kHelpContext = 235;
constexpr int kPanelShow = 1;

QPointer<TAudioIODLLControlForm> g_form;

// The settings' texts hold at most 255 characters.
void StoreText(char (&destination)[256], const QLineEdit* edit)
{
    // The cut to 255 counts bytes after the conversion to the local 8-bit encoding, not the
    // characters that the field's setMaxLength counts. With the terminating zero this fills the
    // 256 bytes exactly.
    std::snprintf(destination, sizeof destination, "%s", edit->text().toLocal8Bit().left(255).constData());
}

// Compares whole paths and ignores case: "/opt/a/Dev.so" matches "/opt/a/dev.SO", but a bare
// "dev.so" matches neither. An empty string on either side is no match, so an empty field is not
// taken for a host that has no library loaded.
bool SameLibrary(const std::string& name, const char* hostPath)
{
    return !name.empty() && hostPath[0] != '\0' && strcasecmp(name.c_str(), hostPath) == 0;
}

intptr_t WindowToken(const QWidget* window)
{
    return reinterpret_cast<intptr_t>(window);
}

}  // namespace

// The test host is initialised before anything can load into it, and m_currentHost points to it
// from the start, so CurrentHost() is not null even before the first test.
TAudioIODLLControlForm::TAudioIODLLControlForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("AudioIODLLControlForm");
    setWindowTitle("Audio-I/O-DLL Selection for Telvoro");
    AIO_Host_Init(&m_testHost);
    m_currentHost = &m_testHost;
    BuildControls();
}

TAudioIODLLControlForm::~TAudioIODLLControlForm()
{
    // The host is a plain member, so it has to be shut down here, before its storage goes. This
    // also ends a library that TestDLL left loaded because its control panel was open.
    AIO_Host_Exit(&m_testHost);
}

void TAudioIODLLControlForm::BuildControls()
{
    auto* grid = new QGridLayout;
    // Builds one library's block of two grid rows: name, selector and info button in the given
    // row, the stream ID in the row below. Calls with row 0 and row 2 therefore fill rows 0 to 3
    // without overlap. The widgets go back through pointers to the members, which must be set
    // before the connect calls further down use the buttons.
    const auto addRow = [this, grid](int row, const char* caption, const char* editName, QLineEdit** edit,
                                     QPushButton** select, QPushButton** info, const char* selectName,
                                     const char* infoName, const char* idName, QLineEdit** idEdit) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        *edit = new QLineEdit(this);
        (*edit)->setObjectName(editName);
        (*edit)->setMaxLength(255);
        grid->addWidget(*edit, row, 1);
        *select = new QPushButton("..", this);
        (*select)->setObjectName(selectName);
        (*select)->setToolTip("file selector");
        (*select)->setFixedWidth(32);
        grid->addWidget(*select, row, 2);
        *info = new QPushButton("?", this);
        (*info)->setObjectName(infoName);
        (*info)->setToolTip("show info or open Control Panel");
        (*info)->setFixedWidth(32);
        grid->addWidget(*info, row, 3);
        grid->addWidget(new QLabel("Stream ID", this), row + 1, 0);
        *idEdit = new QLineEdit(this);
        (*idEdit)->setObjectName(idName);
        (*idEdit)->setMaxLength(255);
        grid->addWidget(*idEdit, row + 1, 1);
    };
    addRow(0, "Input DLL", "Ed_InputDLLName", &Ed_InputDLLName, &Btn_SelectInputDLL, &Btn_ShowInfoOnInputDLL,
           "Btn_SelectInputDLL", "Btn_ShowInfoOnInputDLL", "Ed_InputStreamID", &Ed_InputStreamID);
    addRow(2, "Output DLL", "Ed_OutputDLLName", &Ed_OutputDLLName, &Btn_SelectOutputDLL,
           &Btn_ShowInfoOnOutputDLL, "Btn_SelectOutputDLL", "Btn_ShowInfoOnOutputDLL", "Ed_OutputStreamID",
           &Ed_OutputStreamID);
    // Extra width goes to the edit fields, which hold long paths; captions and buttons keep their
    // size.
    grid->setColumnStretch(1, 1);

    Mem_TestResult = new QPlainTextEdit(this);
    Mem_TestResult->setObjectName("Mem_TestResult");
    Mem_TestResult->setReadOnly(true);
    Mem_TestResult->setMinimumHeight(120);

    Btn_Ok = new QPushButton("OK", this);
    Btn_Ok->setObjectName("Btn_Ok");
    Btn_Cancel = new QPushButton("Cancel", this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Help = new QPushButton("&Help", this);
    Btn_Help->setObjectName("Btn_Help");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_Ok);
    buttons->addWidget(Btn_Cancel);
    buttons->addWidget(Btn_Help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Mem_TestResult, 1);
    layout->addLayout(buttons);
    resize(520, 300);

    connect(Btn_SelectInputDLL, &QPushButton::clicked, this, [this] { SelectDLL(true); });
    connect(Btn_SelectOutputDLL, &QPushButton::clicked, this, [this] { SelectDLL(false); });
    connect(Btn_ShowInfoOnInputDLL, &QPushButton::clicked, this, [this] { ShowInfoOnInputDLL(); });
    connect(Btn_ShowInfoOnOutputDLL, &QPushButton::clicked, this, [this] { ShowInfoOnOutputDLL(); });
    connect(Btn_Ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(); });
    connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

void TAudioIODLLControlForm::showEvent(QShowEvent* event)
{
    // The fields are filled from the settings before the window appears. Text left behind by
    // Cancel, or by closing the window, is thus replaced at the next show.
    FormShow();
    QWidget::showEvent(event);
}

void TAudioIODLLControlForm::FormShow()
{
    SettingsToControls();
}

void TAudioIODLLControlForm::SettingsToControls()
{
    Ed_InputDLLName->setText(QString::fromLocal8Bit(MConfig.AudioInputDeviceOrDriver));
    Ed_InputStreamID->setText(QString::fromLocal8Bit(UConfig.AudioInputStreamID));
    Ed_OutputDLLName->setText(QString::fromLocal8Bit(MConfig.AudioOutputDeviceOrDriver));
    Ed_OutputStreamID->setText(QString::fromLocal8Bit(UConfig.AudioOutputStreamID));
}

void TAudioIODLLControlForm::ControlsToSettings()
{
    // All four fields are copied together: the library names go to the machine configuration, the
    // stream IDs to the user configuration. Nothing is tested or reopened here, so a name typed by
    // hand is stored even if no such library loads.
    StoreText(MConfig.AudioInputDeviceOrDriver, Ed_InputDLLName);
    StoreText(UConfig.AudioInputStreamID, Ed_InputStreamID);
    StoreText(MConfig.AudioOutputDeviceOrDriver, Ed_OutputDLLName);
    StoreText(UConfig.AudioOutputStreamID, Ed_OutputStreamID);
}

void TAudioIODLLControlForm::Btn_OkClick()
{
    ControlsToSettings();
    close();
}

void TAudioIODLLControlForm::Btn_CancelClick()
{
    close();
}

void TAudioIODLLControlForm::Btn_HelpClick()
{
    APP_ShowHelpTopic(kHelpContext);
}

void TAudioIODLLControlForm::ShowInfoOnInputDLL()
{
    // Tests the text in the field as it stands, which need not be stored yet.
    TestDLL(Ed_InputDLLName->text(), true);
}

void TAudioIODLLControlForm::ShowInfoOnOutputDLL()
{
    TestDLL(Ed_OutputDLLName->text(), true);
}

void TAudioIODLLControlForm::AddLine(const std::string& line)
{
    Mem_TestResult->appendPlainText(QString::fromLocal8Bit(line.c_str()));
}

// Tries the control panel first and falls back to the about box only when the library reports that
// it has no panel; other errors are just listed. The return value remains the panel's code even if
// the about box succeeded, so TestDLL does not count an about box as an open panel and unloads the
// library afterwards.
int TAudioIODLLControlForm::ShowPanelOrAbout(T_AIO_Host* host)
{
    const int r = AIO_Host_ShowControlPanel(host, WindowToken(this), 0, kPanelShow, 0, 0);
    AddLine(std::string("ControlPanel: ") + AIO_Host_ErrorCodeToString(host, r));
    if (r == AIO_ERROR_NOT_IMPLEMENTED) {
        const int about = AIO_Host_ShowAboutBox(host, WindowToken(this));
        AddLine(std::string("AboutBox: ") + AIO_Host_ErrorCodeToString(host, about));
    }
    return r;
}

// Picks the host first: a library already open in the sound device is answered by that device's
// host, any other one is loaded into the window's own test host. Callers must read 0 as "not
// loaded by this call", which covers both a failed load and a library in use.
int TAudioIODLLControlForm::TestDLL(const QString& name, bool infoRequest)
{
    Mem_TestResult->clear();
    const std::string path = name.toLocal8Bit().toStdString();
    const std::string prefix = "Test " + path + " : ";

    T_AIO_Host* inUse = nullptr;
    if (SoundDev != nullptr) {
        // The input host is asked first, so when both directions run the same library, the input
        // host's panel is the one shown.
        if (SameLibrary(path, SoundDev->InputHost.DllPath)) inUse = &SoundDev->InputHost;
        else if (SameLibrary(path, SoundDev->OutputHost.DllPath)) inUse = &SoundDev->OutputHost;
    }
    if (inUse != nullptr) {
        // The sound device's own host answers; loading the library a second time is not tried.
        m_currentHost = inUse;
        if (infoRequest) ShowPanelOrAbout(inUse);
        return 0;
    }

    m_currentHost = &m_testHost;
    int result = 0;
    bool panelShown = false;
    // The text is handed over as typed; an empty or wrong name has no check of its own and shows
    // up as a load error.
    const int loaded = AIO_Host_LoadDLL(&m_testHost, path.c_str());
    if (loaded != 0) {
        AddLine(prefix + "ERROR");
        AddLine(AIO_Host_ErrorCodeToString(&m_testHost, loaded));
    } else {
        // From here the test counts as passed. The missing entry points below give warnings
        // without changing the result, because a library may serve one direction only.
        result = 1;
        AddLine(prefix + "OK");
        if (m_testHost.WriteOutputSamplePoints == nullptr)
            AddLine("Warning: 'WriteOutputSamplePoints' not supported by this DLL !");
        if (m_testHost.ReadInputSamplePoints == nullptr)
            AddLine("Warning: 'ReadInputSamplePoints' not supported by this DLL !");
        // Only a panel code of 0 keeps the library loaded: the panel's code lives in the library,
        // and unloading it under an open panel would pull that code away.
        if (infoRequest) panelShown = ShowPanelOrAbout(&m_testHost) == 0;
    }
    // A library whose panel is open stays loaded until the next test or the window's end.
    if (!panelShown) AIO_Host_FreeDLL(&m_testHost);
    return result;
}

void TAudioIODLLControlForm::SelectDLL(bool input)
{
    QLineEdit* field = input ? Ed_InputDLLName : Ed_OutputDLLName;
    T_FileDialogRequest request;
    request.Title = std::string("Load an Audio-I/O-DLL for ") + (input ? "Input" : "Output");
    request.InitialDirectory = PLAT_GetProgramDirectory();
    request.DefaultExtension = "so";
    request.FileName = field->text().toLocal8Bit().toStdString();
    request.Filter = "Audio-I/O-DLLs (*.so)|*.SO";
    request.MustExist = true;
    request.HelpContext = kHelpContext;
    if (!APPUI_RunFileDialog(this, request, false)) return;
    // Converted with the same local encoding that TestDLL uses on the way back, so the path tested
    // is the path chosen.
    const QString chosen = QString::fromLocal8Bit(request.FileName.c_str());
    // The field changes only if the library was loaded by this test; otherwise the former name
    // remains. The settings are not touched before OK.
    if (TestDLL(chosen, false) == 1) field->setText(chosen);
}

void AIODLLUI_Install(QWidget* mainWindow)
{
    // A guarded pointer, because the factory can run long after this call. If the main window is
    // gone by then, main.data() is null and the form is made without a parent.
    QPointer<QWidget> main(mainWindow);
    T_ChildFormFactory factory;
    factory.Make = [main] {
        // At most one form exists. As a child of the main window it may also be deleted by Qt,
        // which resets g_form, so a later call makes a new one.
        if (g_form.isNull()) g_form = new TAudioIODLLControlForm(main.data());
        return static_cast<QWidget*>(g_form.data());
    };
    factory.Current = [] { return static_cast<QWidget*>(g_form.data()); };
    // Deleting a null pointer does nothing, so this also holds when the form was never made or has
    // already gone with its parent.
    factory.Destroy = [] { delete g_form.data(); };
    APPUI_RegisterChildForm(CHILD_AUDIO_IO_DLL, factory);
}

void AIODLLUI_Remove()
{
    // Unregistered first, so that the registry cannot make or ask for the form while it is being
    // deleted.
    APPUI_UnregisterChildForm(CHILD_AUDIO_IO_DLL);
    delete g_form.data();
}
