// The one-line text editor TStringEditForm: a label, the edit field, an optional check box and
// the OK, Cancel and Help buttons. Created for each edit and freed after it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TStringEditForm : public QDialog {
    Q_OBJECT

  public:
    explicit TStringEditForm(QWidget* owner = nullptr);

    void Btn_HelpClick();

    QLabel* Label = nullptr;
    QLineEdit* Edit = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Btn_Ok = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Help = nullptr;
    int HelpContext = 0;
};

// The dialog behind STREDIT_EditString (app/string_edit.h): modal, owned by the main window
// when it exists. As wide as a long text needs: 8 pixels per character and 16 more beyond 20
// characters, at most 620.
int STREDIT_ShowDialog(const char* caption, const char* label, char* text, int maxLength, int helpContext);
