// The macro button editor in Qt Widgets.
#include "script/ui/macro_button_editor.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/help_menu.h"
#include "app/hot_keys.h"
#include "app/splash_screen.h"
#include "app/ui/key_codes.h"

// Runs a modal dialog that edits one T_MacroDef by way of a T_MacroEditFields value of plain
// strings and flags. EditMacro drives an edit: Prepare fills the widgets from the definition, exec
// waits for the user, and Take writes the widgets back after OK, so a cancelled edit leaves the
// definition as it was. The hot key has its own path: the event filter sees key releases,
// Ed_HotkeyKeyUp turns one into a decimal code while the field is empty, and the text change that
// follows makes Ed_HotkeyChange show the key's name.
TMacroButtonEditor::TMacroButtonEditor(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("MacroButtonEditor");
    SplashScreen_SetText(nullptr, "creating Macro Button editor");
    setWindowTitle("Macro Button Editor");
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    Lab_ExpressionInfo = new QLabel("Variable String Expression for Button Text", this);
    Lab_ExpressionInfo->setObjectName("Lab_ExpressionInfo");
    Ed_CaptionStringExprs = new QLineEdit(this);
    Ed_CaptionStringExprs->setObjectName("Ed_CaptionStringExprs");
    Ed_CaptionStringExprs->setToolTip("enter an expression, or a fixed text in double quotes here");
    Ed_CaptionStringExprs->setMaxLength(255);
    Chk_UpdatePeriodically = new QCheckBox("evaluate and update caption periodically", this);
    Chk_UpdatePeriodically->setObjectName("Chk_UpdatePeriodically");
    auto* label1 = new QLabel("Interpreter Command(s) to be executed on click", this);
    label1->setObjectName("Label1");
    Ed_CommandsOnClick = new QLineEdit(this);
    Ed_CommandsOnClick->setObjectName("Ed_CommandsOnClick");
    Ed_CommandsOnClick->setToolTip("enter an interpreter command here (details in the help system)");
    Ed_CommandsOnClick->setMaxLength(255);
    auto* hotkeyRow = new QHBoxLayout();
    Lab_Hotkey = new QLabel("Hotkey (decimal keyboard code) : ", this);
    Lab_Hotkey->setObjectName("Lab_Hotkey");
    Ed_Hotkey = new QLineEdit(this);
    Ed_Hotkey->setObjectName("Ed_Hotkey");
    Ed_Hotkey->setToolTip("erase this fields and press the desired hotkey to detect the keyboard code");
    Ed_Hotkey->setMaximumWidth(80);
    Lab_KeyName = new QLabel("", this);
    Lab_KeyName->setObjectName("Lab_KeyName");
    hotkeyRow->addWidget(Lab_Hotkey);
    hotkeyRow->addWidget(Ed_Hotkey);
    hotkeyRow->addWidget(Lab_KeyName, 1);
    Chk_HotkeyAlwaysActive = new QCheckBox("hotkey always active, regardless of keyboard focus", this);
    Chk_HotkeyAlwaysActive->setObjectName("Chk_HotkeyAlwaysActive");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->setObjectName("Buttons");
    layout->addWidget(Lab_ExpressionInfo);
    layout->addWidget(Ed_CaptionStringExprs);
    layout->addWidget(Chk_UpdatePeriodically);
    layout->addWidget(label1);
    layout->addWidget(Ed_CommandsOnClick);
    layout->addLayout(hotkeyRow);
    layout->addWidget(Chk_HotkeyAlwaysActive);
    layout->addWidget(buttons);
    resize(460, sizeHint().height());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &TMacroButtonEditor::BitBtn1Click);
    connect(Ed_Hotkey, &QLineEdit::textChanged, this, &TMacroButtonEditor::Ed_HotkeyChange);
    // Key releases go to the widget that has the focus, so the dialog watches them on the field
    // itself, in eventFilter.
    Ed_Hotkey->installEventFilter(this);
    SplashScreen_SetText(nullptr, "created Macro Button editor");
}

// Fills each widget whatever the mode is, including the hidden ones. Take reads the hidden widgets
// too, so a menu item's hot key and update flag pass through an edit instead of being blanked.
void TMacroButtonEditor::Prepare(const char* caption, int mode, const T_MacroDef& definition)
{
    const bool button = mode == 0;
    setWindowTitle(button ? "Macro Button Editor" : "Menu Item Editor");
    Lab_ExpressionInfo->setText(button ? "Variable String Expression for Button Text"
                                       : "Variable String Expression for Menu Item");
    Chk_UpdatePeriodically->setVisible(button);
    Lab_Hotkey->setVisible(button);
    Ed_Hotkey->setVisible(button);
    // A caption from the caller replaces the title chosen by the mode; with null the mode's title
    // stays.
    if (caption != nullptr) setWindowTitle(QString::fromUtf8(caption));
    const T_MacroEditFields f = MACRO_EditFields(definition);
    Ed_CaptionStringExprs->setText(QString::fromStdString(f.Caption));
    Ed_CommandsOnClick->setText(QString::fromStdString(f.Commands));
    Chk_UpdatePeriodically->setChecked(f.UpdatePeriodically);
    Chk_HotkeyAlwaysActive->setChecked(f.HotkeyAlwaysActive);
    Ed_Hotkey->setText(QString::fromStdString(f.Hotkey));
    // QLineEdit reports textChanged only when the text differs, so the key name is refreshed here
    // in case the new hot key equals the old field text.
    Ed_HotkeyChange();
}

void TMacroButtonEditor::Take(T_MacroDef* definition) const
{
    T_MacroEditFields f;
    f.Caption = Ed_CaptionStringExprs->text().toStdString();
    f.Commands = Ed_CommandsOnClick->text().toStdString();
    // Blanks around the number are cut, so " 112 " is handed on as "112"; the caption and the
    // commands go on as typed.
    f.Hotkey = Ed_Hotkey->text().trimmed().toStdString();
    f.UpdatePeriodically = Chk_UpdatePeriodically->isChecked();
    f.HotkeyAlwaysActive = Chk_HotkeyAlwaysActive->isChecked();
    MACRO_TakeEditFields(f, definition);
}

// The definition must not be null, since it is read before the dialog opens. It is written only
// after OK.
bool TMacroButtonEditor::EditMacro(const char* caption, int mode, T_MacroDef* definition)
{
    Prepare(caption, mode, *definition);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the dialog: with an available area 1920 wide starting at 0 and a dialog 460
        // wide, the left edge becomes 959 - 229 = 730.
        move(screen->availableGeometry().center() - rect().center());
    }
    if (exec() != QDialog::Accepted) return false;
    Take(definition);
    return true;
}

void TMacroButtonEditor::Ed_HotkeyKeyUp(int virtualKey, Qt::KeyboardModifiers held)
{
    // A digit typed by hand is already in the field when its key is released, so the emptiness
    // test keeps the capture from replacing typed numbers.
    if (!Ed_Hotkey->text().isEmpty() || !Ed_Hotkey->hasFocus()) return;
    const int32_t code = HOTKEY_CapturedCode(virtualKey, (held & Qt::ShiftModifier) != 0,
                                             (held & Qt::ControlModifier) != 0, (held & Qt::AltModifier) != 0);
    if (code != 0) Ed_Hotkey->setText(QString::number(code));
}

// The whole trimmed text must be a decimal number to be looked up. Empty or other text, and a code
// without a name, clear the label.
void TMacroButtonEditor::Ed_HotkeyChange()
{
    bool ok = false;
    const int code = Ed_Hotkey->text().trimmed().toInt(&ok);
    const std::string name = ok ? HOTKEY_Name(code) : std::string();
    Lab_KeyName->setText(name.empty() ? QString() : QString::fromStdString(" = " + name));
}

void TMacroButtonEditor::BitBtn1Click()
{
    APP_ShowHelpTopic(162);
}

bool TMacroButtonEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Ed_Hotkey && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends repeated releases in Qt; skipping those leaves the real release to set
        // the code.
        if (!key->isAutoRepeat()) Ed_HotkeyKeyUp(APPUI_VirtualKeyOfQtKey(key->key()), key->modifiers());
    }
    // The event goes on to the base class, so the field still handles the key itself.
    return QDialog::eventFilter(watched, event);
}

bool MACROEDIT_EditMacro(QWidget* owner, const char* caption, int mode, T_MacroDef* definition)
{
    TMacroButtonEditor editor(owner);
    return editor.EditMacro(caption, mode, definition);
}
