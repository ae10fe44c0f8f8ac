// The check list that edits a word of bit flags.
#include "util/ui/check_list_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/splash_screen.h"
#include "util/help_launcher.h"

namespace {

// The one dialog that the functions below share. Being a QPointer, it turns null by itself when
// the owner widget deletes the dialog as its child, so a stale address is not used later.
QPointer<TChkListF> g_form;

// Counts the entries up to the first with a zero mask or an empty text. The limit is tested before
// the entry is read, so a table with all 33 entries in use needs no end mark. A null table gives 0
// and the list stays empty.
int EntryCount(const T_ChkListEntry* table)
{
    int n = 0;
    while (table != nullptr && n < CHKLIST_MAX_ENTRIES && table[n].Mask != 0 && table[n].Text[0] != '\0') ++n;
    return n;
}

}  // namespace

TChkListF::TChkListF(QWidget* owner) : QDialog(owner)
{
    SplashScreen_SetText(nullptr, "created checklist dialog");
    setObjectName("ChkListF");
    setWindowTitle("Select..");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Clb = new QListWidget(this);
    Clb->setObjectName("Clb");
    Btn_OK = new QPushButton("OK", this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setDefault(true);
    Btn_Cancel = new QPushButton("Cancel", this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Help = new QPushButton("Help", this);
    Btn_Help->setObjectName("Btn_Help");
    Btn_Extra = new QPushButton(this);
    Btn_Extra->setObjectName("Btn_Extra");
    Btn_Extra->hide();
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambdas read HelpContext and ExtraCallback at the time of the click, so
    // CHKLIST_EditFlags can change both for each use without connecting again.
    connect(Btn_Help, &QPushButton::clicked, this, [this] {
        if (HelpContext > 0) HELP_ShowTopic(HelpContext);
    });
    connect(Btn_Extra, &QPushButton::clicked, this, [this] {
        if (ExtraCallback != nullptr) ExtraCallback(this);
    });
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(Clb, 1);
    row->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {Btn_OK, Btn_Cancel, Btn_Help, Btn_Extra}) buttons->addWidget(b);
    buttons->addStretch(1);
    row->addLayout(buttons);
    resize(400, 360);
}

// Creates the dialog once; a later call returns the existing one and ignores its owner argument.
TChkListF* CHKLIST_CreateForm(QWidget* owner)
{
    if (g_form == nullptr) g_form = new TChkListF(owner);
    return g_form.data();
}

// Deleting a null pointer does nothing, and the QPointer clears itself, so a repeated call is
// harmless and CHKLIST_CreateForm can make a new dialog afterwards.
void CHKLIST_RemoveForm() { delete g_form.data(); }

TChkListF* CHKLIST_Form() { return g_form.data(); }

bool CHKLIST_EditFlags(const char* caption, const char* label, int helpContext, const T_ChkListEntry* table,
                       int32_t* flags, const char* extraCaption, void (*extraCallback)(TChkListF* dialog))
{
    TChkListF* form = g_form.data();
    if (form == nullptr) return false;
    form->setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : ""));
    form->Label1->setText(QString::fromUtf8(label != nullptr ? label : ""));
    form->HelpContext = helpContext;
    form->Btn_Help->setEnabled(helpContext > 0);
    // Both extras are set anew on each call, because the shared dialog would otherwise keep the
    // button of the previous caller.
    const bool extra = extraCaption != nullptr && extraCallback != nullptr;
    form->Btn_Extra->setVisible(extra);
    form->Btn_Extra->setText(extra ? QString::fromUtf8(extraCaption) : QString());
    form->ExtraCallback = extra ? extraCallback : nullptr;

    const int n = EntryCount(table);
    // With null flags the list starts from 0 and the result is dropped, but the return value still
    // tells OK from Cancel.
    const int32_t word = flags != nullptr ? *flags : 0;
    form->Clb->clear();
    for (int i = 0; i < n; ++i) {
        auto* item = new QListWidgetItem(QString::fromUtf8(table[i].Text), form->Clb);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState((table[i].Mask & word) != 0 ? Qt::Checked : Qt::Unchecked);
    }
    // exec() blocks in its own event loop until the dialog closes. Cancel leaves *flags untouched,
    // since the result is built in a local word.
    if (form->exec() != QDialog::Accepted) return false;
    // Starting from the old word keeps the bits that no entry covers. With word 0x11 and one
    // unchecked entry of mask 0x01, the result is 0x10. Where masks overlap, the later entry
    // decides the shared bits.
    int32_t result = word;
    for (int i = 0; i < n && i < form->Clb->count(); ++i) {
        if (form->Clb->item(i)->checkState() == Qt::Checked) {
            result |= table[i].Mask;
        } else {
            result &= ~table[i].Mask;
        }
    }
    if (flags != nullptr) *flags = result;
    return true;
}
