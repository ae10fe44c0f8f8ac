// The command window "Telvoro Command Window": an editor of a command script that runs line
// by line on a 50-ms timer, steps and stops, and a message pane that receives the
// interpreter's messages; its Options menu toggles the message display bits, its File menu
// loads and saves command files. One instance lives as long as the main window.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/main_window.h"
#include "config/config_store.h"
#include "script/command_window.h"

class TCommandForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TCommandForm(QWidget* parent = nullptr);
    ~TCommandForm() override;

    // Event handlers with their designed names.
    void FormShow();
    void Timer1Timer();
    void Btn_RunClick();
    void Btn_StopClick();
    void Btn_StepClick();
    void MI_RunClick();
    void MI_StopClick();
    void MI_ContinueClick();
    void MI_SingleStepClick();
    void Btn_ClearMessagesClick();
    void Menu_LoadCommandsClick();
    void Menu_SaveCommandsClick();
    void Menu_ExitClick();
    void Menu_OptionsClick();
    void MI_FindClick();
    void FindDialog1Find();
    void MI_CopyClick();
    void MI_PasteClick();
    void Ed_CommandsChange();
    void Ed_CommandsSelectionChange();
    void Ed_MessagesSelectionChange();

    bool ExecuteNextLine();
    void ShowLine(int line);
    void SingleStep();
    void ShowCaretPosition();
    void SaveWindowPosition();
    void RestoreWindowPosition();

    T_CommandRunState& RunState() { return state_; }
    // The file dialogs and the find dialog's question; tests answer them.
    static std::function<bool(QWidget* owner, T_FileDialogRequest& request, bool save)> FileDialog;
    static std::function<bool(QWidget* owner, QString* text)> AskFindText;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    std::vector<std::string> EditorLines() const;
    int CaretLine() const;
    void LoadCommandFile();
    void AppendMessage(const char* line);
    static void MessageSink(void* user, const char* line);

    T_CommandRunState state_;
    int creating_ = 0;  // the creation lock: text set meanwhile does not count as an edit
    QTimer* Timer1 = nullptr;
    QLabel* Lab_Commands = nullptr;
    QLabel* Lab_CmdCaretPos = nullptr;
    QLabel* Lab_MsgCaretPos = nullptr;
    QPlainTextEdit* Ed_Commands = nullptr;
    QPlainTextEdit* Ed_Messages = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Pnl_Commands = nullptr;
    QMenu* Menu_Options = nullptr;
};

// The one command window: made with the main window, null when it is gone.
TCommandForm* CMDWIN_Form();
// Makes it (hidden) unless it exists.
TCommandForm* CMDWIN_CreateForm(QWidget* mainWindow);
