// The memo editor with two buttons of the caller's choosing.
#include "util/ui/memo_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <cstring>

#include "util/ui/main_owner.h"

namespace {

// Runs a modal editor for multi-line text and tells the caller which button ended it.
// MEMOPAD_EditText builds a TMemoForm on the stack, sets its texts and buttons, and runs it; the
// button handlers store ResultCode before they end exec(), and accepting copies the text back. The
// form has no layout object: PlaceButtons sets the positions on each resize and show.
constexpr int kButtonHeight = 25;

}  // namespace

TMemoForm::TMemoForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("MemoForm");
    setWindowTitle("MemoForm");
    setMinimumSize(270, 200);
    Lab_InfoText = new QLabel(this);
    Lab_InfoText->setObjectName("Lab_InfoText");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    Memo1->setFont(font);
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    UBtn1 = new QPushButton("#1", this);
    UBtn1->setObjectName("UBtn1");
    UBtn2 = new QPushButton("#2", this);
    UBtn2->setObjectName("UBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        ResultCode = 1;
        accept();
    });
    // Cancel alone uses reject(); the other three buttons accept and so lead to the copy in
    // MEMOPAD_EditText.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        ResultCode = 2;
        reject();
    });
    connect(UBtn1, &QPushButton::clicked, this, [this] {
        ResultCode = 11;
        accept();
    });
    connect(UBtn2, &QPushButton::clicked, this, [this] {
        ResultCode = 12;
        accept();
    });
    resize(480, 320);
}

void TMemoForm::PlaceButtons()
{
    // The visible buttons share the width in a row at the bottom, 4 pixels apart.
    QList<QPushButton*> visible;
    for (QPushButton* b : {BitBtn1, BitBtn2, UBtn1, UBtn2}) {
        // isVisible() would not do here: it is false for every child while the form itself is not
        // shown.
        if (!b->isHidden()) visible.append(b);
    }
    // Keeps the line below from dividing by zero when all buttons are hidden.
    const int n = visible.isEmpty() ? 1 : static_cast<int>(visible.size());
    // At width 480 with two buttons, w = (480 - 12) / 2 = 234 and they start at x = 2 and 240.
    const int w = (width() - 4 * (n + 1)) / n;
    const int y = height() - kButtonHeight - 4;
    int x = 2;
    for (QPushButton* b : visible) {
        b->setGeometry(x, y, w, kButtonHeight);
        x += w + 4;
    }
    const int infoHeight = Lab_InfoText->text().isEmpty() ? 0 : Lab_InfoText->sizeHint().height();
    Lab_InfoText->setGeometry(4, 4, width() - 8, infoHeight);
    // At height 320 the buttons start at y = 291; with no info text the memo runs from 6 to 287,
    // leaving 4 pixels above them.
    Memo1->setGeometry(2, infoHeight + 6, width() - 4, y - infoHeight - 10);
}

void TMemoForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceButtons();
}

void TMemoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Hidden buttons and the info text may have changed since the last resize, so everything is
    // placed again.
    PlaceButtons();
}

int MEMOPAD_EditText(const char* caption, const char* infoText, int flags, const char* userButton1,
                     const char* userButton2, char* text, int maxLength)
{
    QWidget* owner = UTLUI_MainOwner();
    TMemoForm form(owner);
    form.setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : ""));
    form.Lab_InfoText->setText(QString::fromUtf8(infoText != nullptr ? infoText : ""));
    form.Memo1->setPlainText(QString::fromUtf8(text != nullptr ? text : ""));
    form.UBtn1->setVisible(userButton1 != nullptr);
    if (userButton1 != nullptr) form.UBtn1->setText(QString::fromUtf8(userButton1));
    form.UBtn2->setVisible(userButton2 != nullptr);
    if (userButton2 != nullptr) form.UBtn2->setText(QString::fromUtf8(userButton2));
    form.Memo1->setReadOnly((flags & MEMOPAD_READ_ONLY) != 0);
    // Stays 0 when the window is closed without a button.
    form.ResultCode = 0;
    if (form.exec() == QDialog::Accepted && text != nullptr && maxLength >= 0) {
        QByteArray edited = form.Memo1->toPlainText().toUtf8();
        if (edited.size() > maxLength) edited.truncate(maxLength);
        std::memcpy(text, edited.constData(), static_cast<size_t>(edited.size()));
        text[edited.size()] = '\0';
    }
    return form.ResultCode;
}
