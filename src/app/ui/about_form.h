// The about box TAbtForm "About...": the build date, the program file and the data-files
// directory, and what the program is. Modal; "Ok" closes it.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAbtForm : public QDialog {
    Q_OBJECT

  public:
    explicit TAbtForm(QWidget* owner = nullptr);

    void FormActivate();

    QLabel* Lab_Compiled = nullptr;
    QPlainTextEdit* MemoPaths = nullptr;
    QPlainTextEdit* Mem_Info = nullptr;
    QPushButton* Btn_Ok = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the about box owned by the window, modally, unless one is shown already; it is freed
// when it closes.
void ABOUT_ShowModal(QWidget* owner);
