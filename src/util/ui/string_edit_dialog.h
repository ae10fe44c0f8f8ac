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

// The integer as decimal text of at most 10 characters; on OK a text that is no integer keeps
// the old value. 1 on OK, else 0.
int STREDIT_EditInt(const char* caption, const char* label, int* value, int helpContext);
// As STREDIT_ShowDialog with a check box under the edit (hidden when checkCaption is null),
// checked from *option (unchecked without one); on OK *option becomes 1 or 0. The form keeps
// its width.
int STREDIT_EditStringWithOption(const char* caption, const char* label, const char* checkCaption, int* option,
                                 char* text, int maxLength, int helpContext);
