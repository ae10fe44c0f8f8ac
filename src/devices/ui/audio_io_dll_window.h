// The window TAudioIODLLControlForm ("Audio-I/O-DLL Selection for Telvoro"): the input and
// output library of the sound device and their stream IDs, a test that loads a library into a
// host of the window's own and lists which entry points it offers, and the library's control
// panel or about box (through the sound device's host when the library is the one in use).
// Made on demand by the window registry and shown non-modally. Main thread.
#pragma once

#include <QWidget>

#include "devices/aio_host.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TAudioIODLLControlForm : public QWidget {
public:
    explicit TAudioIODLLControlForm(QWidget* parent = nullptr);
    ~TAudioIODLLControlForm() override;
    TAudioIODLLControlForm(const TAudioIODLLControlForm&) = delete;
    TAudioIODLLControlForm& operator=(const TAudioIODLLControlForm&) = delete;

    void SettingsToControls();
    void ControlsToSettings();
    // Loads the library into the test host (unless the sound device uses it) and lists the
    // result; with infoRequest also its control panel or about box. 1 when the test host
    // loaded it in this call.
    int TestDLL(const QString& name, bool infoRequest);
    // The file dialog for the input (true) or output library; a name that loads goes into the
    // field.
    void SelectDLL(bool input);

    // Handlers, named as the window's events.
    void FormShow();
    void Btn_OkClick();
    void Btn_CancelClick();
    void Btn_HelpClick();
    void ShowInfoOnInputDLL();
    void ShowInfoOnOutputDLL();

    // The host the last test used: the window's own, or one of the sound device's.
    T_AIO_Host* CurrentHost() const { return m_currentHost; }
    T_AIO_Host* TestHost() { return &m_testHost; }

    QLineEdit* Ed_InputDLLName = nullptr;
    QLineEdit* Ed_InputStreamID = nullptr;
    QLineEdit* Ed_OutputDLLName = nullptr;
    QLineEdit* Ed_OutputStreamID = nullptr;
    QPushButton* Btn_SelectInputDLL = nullptr;
    QPushButton* Btn_SelectOutputDLL = nullptr;
    QPushButton* Btn_ShowInfoOnInputDLL = nullptr;
    QPushButton* Btn_ShowInfoOnOutputDLL = nullptr;
    QPlainTextEdit* Mem_TestResult = nullptr;
    QPushButton* Btn_Ok = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Help = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void AddLine(const std::string& line);
    // Control panel, else about box, of a host, listed; the control panel's result.
    int ShowPanelOrAbout(T_AIO_Host* host);

    T_AIO_Host m_testHost;
    T_AIO_Host* m_currentHost = nullptr;
};

// Registers the window with the window registry (CHILD_AUDIO_IO_DLL), and removes it.
void AIODLLUI_Install(QWidget* mainWindow);
void AIODLLUI_Remove();
