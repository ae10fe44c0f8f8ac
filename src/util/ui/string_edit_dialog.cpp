// The one-line text editor in Qt Widgets.
#include "util/ui/string_edit_dialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/splash_screen.h"
#include "util/help_launcher.h"
#include "util/ui/main_owner.h"

// Edits one line of text, an integer, or a text with a check box in a small modal form. The three
// STREDIT functions all go through RunEditor, which makes a TStringEditForm, loads it, runs it
// and, after OK, writes the results back. On Cancel it returns 0 and leaves text and option as
// they were. maxLength is the size of the caller's buffer with the terminator, unlike the limit
// that MEMOPAD_EditText takes.
TStringEditForm::TStringEditForm(QWidget* owner) : QDialog(owner)
{
    SplashScreen_SetText(nullptr, "creating string-edit dialog");
    setObjectName("StringEditForm");
    setWindowTitle("StringEditForm");
    Label = new QLabel(this);
    Label->setObjectName("Label");
    Edit = new QLineEdit(this);
    Edit->setObjectName("Edit");
    Edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // An ampersand in the label's text becomes a shortcut that moves the focus to Edit.
    Label->setBuddy(Edit);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->hide();
    Btn_Ok = new QPushButton("&Ok", this);
    Btn_Ok->setObjectName("Btn_Ok");
    Btn_Ok->setDefault(true);
    Btn_Cancel = new QPushButton("&Cancel", this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Help = new QPushButton("&Hilfe", this);
    Btn_Help->setObjectName("Btn_Help");
    Btn_Help->setEnabled(false);
    connect(Btn_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this, &TStringEditForm::Btn_HelpClick);

    QVBoxLayout* column = new QVBoxLayout(this);
    column->addWidget(Label);
    column->addWidget(Edit);
    column->addWidget(CheckBox1);
    QHBoxLayout* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_Ok);
    buttons->addWidget(Btn_Cancel);
    buttons->addWidget(Btn_Help);
    column->addLayout(buttons);
    setSizeGripEnabled(false);
}

void TStringEditForm::Btn_HelpClick()
{
    if (HelpContext > 0) HELP_ShowTopic(HelpContext);
}

namespace {

// One run of the editor. checkCaption null hides the box; widen grows the form for long texts.
int RunEditor(const char* caption, const char* label, const char* checkCaption, int* option, char* text,
              int maxLength, int helpContext, bool widen)
{
    QWidget* owner = UTLUI_MainOwner();
    TStringEditForm form(owner);
    form.setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : ""));
    form.Label->setText(QString::fromUtf8(label != nullptr ? label : ""));
    form.Edit->setText(text != nullptr ? QString::fromUtf8(text) : QString());
    // Limits characters, not bytes: seven "ä" pass a maxLength of 8 but need 14 bytes, so the copy
    // below has to shorten again.
    if (maxLength > 1) form.Edit->setMaxLength(maxLength - 1);
    form.HelpContext = helpContext;
    form.Btn_Help->setEnabled(helpContext > 0);
    if (checkCaption != nullptr) {
        form.CheckBox1->setText(QString::fromUtf8(checkCaption));
        form.CheckBox1->setChecked(option != nullptr && *option != 0);
        form.CheckBox1->show();
    }
    if (widen && maxLength > 20) {
        // About 8 pixels for each character, capped at 620: maxLength 40 gives 336, and from 76 on
        // the cap applies.
        form.resize(std::min(8 * maxLength + 16, 620), form.sizeHint().height());
    }
    if (form.exec() != QDialog::Accepted) return 0;
    if (text != nullptr && maxLength > 0) {
        const QByteArray edited = form.Edit->text().toUtf8();
        // With maxLength 8 and seven "ä", n starts at 7, in the middle of the fourth character,
        // and the loop takes it back to 6.
        size_t n = std::min(static_cast<size_t>(edited.size()), static_cast<size_t>(maxLength - 1));
        // Never half a character: back to the start of the one that did not fit.
        while (n > 0 && n < static_cast<size_t>(edited.size()) && (edited[n] & 0xC0) == 0x80) --n;
        std::memcpy(text, edited.constData(), n);
        text[n] = '\0';
    }
    if (option != nullptr) *option = form.CheckBox1->isChecked() ? 1 : 0;
    return 1;
}

}  // namespace

int STREDIT_ShowDialog(const char* caption, const char* label, char* text, int maxLength, int helpContext)
{
    return RunEditor(caption, label, nullptr, nullptr, text, maxLength, helpContext, true);
}

// value must not be null: it is read before the form opens. The number goes through RunEditor as
// text and is parsed again after OK.
int STREDIT_EditInt(const char* caption, const char* label, int* value, int helpContext)
{
    char text[11];
    std::snprintf(text, sizeof text, "%d", *value);
    if (RunEditor(caption, label, nullptr, nullptr, text, sizeof text, helpContext, false) == 0) return 0;
    // A text that is no integer keeps the old value; OK is still OK.
    bool ok = false;
    // Blanks around the number are dropped. Letters, an empty text or a number too large for an
    // int, such as 3000000000, leave ok false.
    const int edited = QString::fromLatin1(text).trimmed().toInt(&ok, 10);
    if (ok) *value = edited;
    return 1;
}

// With a checkCaption, option gives the box its initial state; after OK it is written back as 0 or
// 1. A null option is allowed and starts the box unchecked.
int STREDIT_EditStringWithOption(const char* caption, const char* label, const char* checkCaption, int* option,
                                 char* text, int maxLength, int helpContext)
{
    return RunEditor(caption, label, checkCaption, option, text, maxLength, helpContext, false);
}
