// The pick-from-a-list dialog.
#include "util/ui/list_box_dialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "util/help_launcher.h"
#include "util/ui/main_owner.h"
#include "util/small_dialogs.h"

// Lets the user pick one line from a list and reports the choice as text or as a row number. A
// caller fills ListBox1 of a TListBoxForm and passes it to LISTBOX_SelectItem, which sets the
// captions, runs the form modally and copies out the selected text. SelectFromList wraps that path
// for callers that have just a vector of lines: it makes the form, fills it and returns the row.
// LISTBOX_InstallPicker puts it into SMALLDLG_Hooks.
TListBoxForm::TListBoxForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("ListBoxForm");
    setWindowTitle("Select XXX");
    setWindowFlag(Qt::Tool, true);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    QFont font("Consolas");
    // Asks for another fixed-width font where Consolas is not installed.
    font.setStyleHint(QFont::Monospace);
    ListBox1->setFont(font);
    ListBox1->setStyleSheet("QListWidget::item { height: 18px; }");
    Btn_OK = new QPushButton("OK", this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setDefault(true);
    Btn_Cancel = new QPushButton("Cancel", this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Help = new QPushButton("Help", this);
    Btn_Help->setObjectName("Btn_Help");
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this, [this] {
        // Read at the click, since LISTBOX_SelectItem sets HelpContext after the constructor has
        // run.
        if (HelpContext > 0) HELP_ShowTopic(HelpContext);
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Label1);
    column->addWidget(ListBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {Btn_OK, Btn_Cancel, Btn_Help}) buttons->addWidget(b);
    column->addLayout(buttons);
    resize(320, 300);
}

int LISTBOX_SelectItem(TListBoxForm* form, const char* caption, const char* label, int helpContext, char* destination)
{
    if (form == nullptr) return 0;
    form->setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : ""));
    form->Label1->setText(QString::fromUtf8(label != nullptr ? label : ""));
    form->HelpContext = helpContext;
    form->Btn_Help->setEnabled(helpContext > 0);
    if (QWidget* owner = form->parentWidget()) {
        // Centred on the owner form.
        const QRect area = owner->frameGeometry();
        form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
    }
    if (form->exec() != QDialog::Accepted) return 0;
    const QListWidgetItem* item = form->ListBox1->currentItem();
    // An item can be current without being selected; OK then counts as no choice.
    if (item == nullptr || !item->isSelected()) return 0;
    if (destination != nullptr) {
        QByteArray text = item->text().toUtf8();
        // The destination must hold 256 bytes: up to 255 of text and the terminator.
        if (text.size() > 255) text.truncate(255);
        std::memcpy(destination, text.constData(), static_cast<size_t>(text.size()));
        destination[text.size()] = '\0';
    }
    return 1;
}

namespace {

int SelectFromList(const char* caption, const char* label, int helpContext, const std::vector<std::string>& lines,
                   int preselected)
{
    QWidget* owner = UTLUI_MainOwner();
    TListBoxForm form(owner);
    for (const std::string& line : lines) form.ListBox1->addItem(QString::fromStdString(line));
    // An index outside the list, such as -1, preselects nothing.
    if (preselected >= 0 && preselected < form.ListBox1->count()) form.ListBox1->setCurrentRow(preselected);
    char chosen[256] = "";
    if (LISTBOX_SelectItem(&form, caption, label, helpContext, chosen) == 0) return -1;
    // The row, not the text, is returned, so equal lines stay distinct. Cancel and an empty choice
    // gave -1 above.
    return form.ListBox1->currentRow();
}

}  // namespace

void LISTBOX_InstallPicker(bool install) { SMALLDLG_Hooks.SelectFromList = install ? SelectFromList : nullptr; }
