// The memo editor TMemoForm: an info text, a multi-line text, OK, Cancel and two buttons whose
// captions the caller chooses. Made for each edit and freed after it.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TMemoForm : public QDialog {
    Q_OBJECT

public:
    explicit TMemoForm(QWidget* owner = nullptr);

    QLabel* Lab_InfoText = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK
    QPushButton* BitBtn2 = nullptr;  // Cancel
    QPushButton* UBtn1 = nullptr;
    QPushButton* UBtn2 = nullptr;
    int ResultCode = 0;  // 1 OK, 2 Cancel, 11 and 12 the user buttons, 0 closed

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceButtons();
};

// Memo flag bit 0: read-only.
constexpr int MEMOPAD_READ_ONLY = 1;

// Shows and edits the text (the destination holds maxLength + 1 bytes); returns the code of the
// button that ended the dialog (0 when it was closed). OK and both user buttons copy the text
// back (at most maxLength characters).
int MEMOPAD_EditText(const char* caption, const char* infoText, int flags, const char* userButton1,
                     const char* userButton2, char* text, int maxLength);
