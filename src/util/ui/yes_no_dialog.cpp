// The yes/no/cancel question.
#include "util/ui/yes_no_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "util/small_dialogs.h"

namespace {

QPointer<TYesNoForm> g_form;

int Ask(const char* caption, const char* question, const char* optionCaption, int32_t* optionWord, int32_t mask)
{
    TYesNoForm* form = g_form.data();
    if (form == nullptr) return YESNO_CANCEL;
    form->setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : ""));
    if (optionWord != nullptr) {
        form->CheckBox->setVisible(true);
        form->CheckBox->setChecked(mask != 0 ? (*optionWord & mask) != 0 : *optionWord != 0);
        form->CheckBox->setText(QString::fromUtf8(optionCaption != nullptr ? optionCaption : "remember this answer"));
    } else {
        form->CheckBox->setVisible(false);
    }
    form->Memo->setPlainText(QString::fromUtf8(question != nullptr ? question : ""));
    const int result = form->exec();
    const int answer = result == YESNO_RESULT_YES ? YESNO_YES : (result == YESNO_RESULT_NO ? YESNO_NO : YESNO_CANCEL);
    if (optionWord != nullptr) {
        if (mask != 0) {
            *optionWord = form->CheckBox->isChecked() ? (*optionWord | mask) : (*optionWord & ~mask);
        } else {
            *optionWord = form->CheckBox->isChecked() ? 1 : 0;
        }
    }
    return answer;
}

}  // namespace

TYesNoForm::TYesNoForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("YesNoForm");
    setWindowTitle("<important question>");
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setFrameStyle(QFrame::NoFrame);
    Memo->setStyleSheet("background: transparent;");
    Memo->setFont(QFont("Arial"));
    CheckBox = new QCheckBox("stop bugging me", this);
    CheckBox->setObjectName("CheckBox");
    BtnYes = new QPushButton("&Yes", this);
    BtnYes->setObjectName("BtnYes");
    BtnYes->setDefault(true);
    BtnNo = new QPushButton("&No", this);
    BtnNo->setObjectName("BtnNo");
    BitBtn1 = new QPushButton("&Cancel", this);
    BitBtn1->setObjectName("BitBtn1");
    connect(BtnYes, &QPushButton::clicked, this, [this] { done(YESNO_RESULT_YES); });
    connect(BtnNo, &QPushButton::clicked, this, [this] { done(YESNO_RESULT_NO); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Memo, 1);
    column->addWidget(CheckBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnYes);
    buttons->addWidget(BtnNo);
    buttons->addWidget(BitBtn1);
    column->addLayout(buttons);
    resize(420, 200);
}

TYesNoForm* YESNO_CreateForm(QWidget* owner)
{
    if (g_form == nullptr) g_form = new TYesNoForm(owner);
    SMALLDLG_Hooks.YesNoAsk = Ask;
    return g_form.data();
}

void YESNO_RemoveForm()
{
    SMALLDLG_Hooks.YesNoAsk = nullptr;
    delete g_form.data();
}

TYesNoForm* YESNO_Form() { return g_form.data(); }
