// The user-menu definition dialog in Qt Widgets.
#include "script/ui/menu_def_form.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/help_menu.h"
#include "app/splash_screen.h"
#include "app/ui/file_dialog.h"
#include "config/user_config.h"
#include "platform/instance_info.h"

// Edits the user menu entries one at a time: the spin box picks an entry, the USERMENU functions
// supply and take its T_UserMenuFields, and the file buttons save or import a profile. The spin
// box counts from 1 while the entry functions count from 0, so the code adds or subtracts one
// between them. The updating_ lock stops the form's own changes of the spin box from reloading the
// fields; it is held from construction until FormShow has filled them. File dialogs run through
// this replaceable function.
std::function<bool(QWidget*, T_FileDialogRequest&, bool)> TMenuDefForm::FileDialog = APPUI_RunFileDialog;

TMenuDefForm::TMenuDefForm(T_MainWindow& mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      main_(mainWindow)
{
    setObjectName("MenuDefForm");
    SplashScreen_SetText(nullptr, "creating menu definition dialog");
    QString caption = "User defined entries in the 'Quick Settings' menu";
    // The first instance has number 0 and gets no suffix; instance 1 shows " [2]".
    if (InstanceInfo.InstanceNr > 0) caption += QString(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    Ed_MenuNr = new QSpinBox(this);
    Ed_MenuNr->setObjectName("Ed_MenuNr");
    Ed_MenuNr->setRange(1, CFG_NUM_USER_MENU_ENTRIES);
    Ed_MenuText = new QLineEdit(this);
    Ed_MenuText->setObjectName("Ed_MenuText");
    Ed_InfoText = new QLineEdit(this);
    Ed_InfoText->setObjectName("Ed_InfoText");
    Ed_InfoText->setMaxLength(255);
    Ed_Filename = new QLineEdit(this);
    Ed_Filename->setObjectName("Ed_Filename");
    Ed_Filename->setMaxLength(255);
    Ed_Filename->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Ed_Filename->setMinimumWidth(360);
    form->addRow("Menu Nr.", Ed_MenuNr);
    form->addRow("Menu text", Ed_MenuText);
    form->addRow("Info text", Ed_InfoText);
    form->addRow("Filename", Ed_Filename);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout();
    const auto button = [this, buttons](const char* name, const char* caption, void (TMenuDefForm::*handler)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Without this, Enter in a text field would press one of the buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, handler);
    };
    button("Btn_Save", "Save", &TMenuDefForm::Btn_SaveClick);
    button("Btn_Import", "Import", &TMenuDefForm::Btn_ImportClick);
    button("Btn_Done", "Done", &TMenuDefForm::Btn_DoneClick);
    button("Btn_Help", "Help", &TMenuDefForm::Btn_HelpClick);
    layout->addLayout(buttons);
    connect(Ed_MenuNr, &QSpinBox::valueChanged, this, &TMenuDefForm::Ed_MenuNrChange);
}

T_UserMenuFields TMenuDefForm::Fields() const
{
    return {Ed_MenuText->text().toStdString(), Ed_InfoText->text().toStdString(), Ed_Filename->text().toStdString()};
}

void TMenuDefForm::ShowFields(const T_UserMenuFields& fields)
{
    Ed_Filename->setText(QString::fromStdString(fields.Filename));
    Ed_MenuText->setText(QString::fromStdString(fields.MenuText));
    Ed_InfoText->setText(QString::fromStdString(fields.InfoText));
}

void TMenuDefForm::FormShow()
{
    ++updating_;
    // UserMenuCurrentEntry is shared with code outside the dialog, so it is forced into range
    // before it selects an entry.
    UserMenuCurrentEntry = std::clamp(UserMenuCurrentEntry, 0, CFG_NUM_USER_MENU_ENTRIES - 1);
    ShowFields(USERMENU_EntryFields(UserMenuCurrentEntry));
    SelectEntry(UserMenuCurrentEntry);
    // Set to zero rather than counted down: the first showing arrives with the lock at 1 from
    // construction and 2 after the increment, so a decrement would leave it held.
    updating_ = 0;
}

void TMenuDefForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Moves the spin box to a zero-based entry without loading that entry's fields, because the lock
// makes Ed_MenuNrChange return at once.
void TMenuDefForm::SelectEntry(int index)
{
    ++updating_;
    Ed_MenuNr->setRange(1, CFG_NUM_USER_MENU_ENTRIES);
    Ed_MenuNr->setValue(index + 1);
    // Also cuts a longer text that is already in the field.
    Ed_MenuText->setMaxLength(64);
    --updating_;
}

void TMenuDefForm::StoreEntry(int index)
{
    USERMENU_StoreEntry(index, Fields());
}

void TMenuDefForm::Ed_MenuNrChange()
{
    if (updating_ > 0) return;
    // Edits of the entry shown before that were not stored are dropped.
    ShowFields(USERMENU_EntryFields(Ed_MenuNr->value() - 1));
}

// The entry is stored before the file dialog opens, so cancelling that dialog skips the profile
// but keeps the edited entry.
void TMenuDefForm::Btn_SaveClick()
{
    const int index = Ed_MenuNr->value() - 1;
    UserMenuCurrentEntry = index;
    StoreEntry(index);
    T_FileDialogRequest request = USERMENU_SaveRequest(Ed_Filename->text().toStdString());
    if (!FileDialog(this, request, true)) return;
    T_UserMenuFields fields = Fields();
    USERMENU_SaveProfile(main_, index, request.FileName, &fields);
    // The file name is taken back from the fields passed by pointer, so the form shows the name as
    // the save left it.
    Ed_Filename->setText(QString::fromStdString(fields.Filename));
}

void TMenuDefForm::Btn_ImportClick()
{
    T_FileDialogRequest request = USERMENU_ImportRequest();
    if (!FileDialog(this, request, false)) return;
    T_UserMenuFields fields = Fields();
    USERMENU_ImportProfile(main_, request.FileName, &fields);
    // The form does not store the fields here; that is left to Save or Done.
    ShowFields(fields);
    SelectEntry(Ed_MenuNr->value() - 1);
    activateWindow();
}

void TMenuDefForm::Btn_DoneClick()
{
    // Hands over just the entry now shown. Closing with Escape goes through reject and skips this
    // step.
    USERMENU_Done(Ed_MenuNr->value() - 1, Fields());
    accept();
}

void TMenuDefForm::Btn_HelpClick()
{
    APP_ShowHelpTopic(1800);
}

void MENUDEF_ShowModal(T_MainWindow& mainWindow, QWidget* parent)
{
    TMenuDefForm dialog(mainWindow, parent);
    dialog.exec();
}
