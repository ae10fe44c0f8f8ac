// The yes/no/cancel question TYesNoForm with its "remember this answer" box. The main window
// makes it at start and keeps it for every question; YESNO_Ask (util/small_dialogs.h) reaches it.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TYesNoForm : public QDialog {
    Q_OBJECT

public:
    explicit TYesNoForm(QWidget* owner = nullptr);

    QPlainTextEdit* Memo = nullptr;
    QCheckBox* CheckBox = nullptr;
    QPushButton* BtnYes = nullptr;
    QPushButton* BtnNo = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

// The modal results of the form's buttons (Yes and No are not QDialog's Accepted/Rejected).
constexpr int YESNO_RESULT_YES = 6;
constexpr int YESNO_RESULT_NO = 7;

// Makes the form (owned by the owner) and installs it for YESNO_Ask; RemoveForm takes it away.
TYesNoForm* YESNO_CreateForm(QWidget* owner);
void YESNO_RemoveForm();
TYesNoForm* YESNO_Form();
