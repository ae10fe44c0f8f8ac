// The editor of one macro button or user menu item ("Macro Button Editor" / "Menu Item
// Editor"): its caption expression, its commands, and for a button the periodic caption
// update, the hot key (captured by pressing it in the emptied field, with its key name) and
// whether the hot key acts while another program has the focus.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include "app/macro_buttons.h"

class TMacroButtonEditor : public QDialog {
    Q_OBJECT
public:
    explicit TMacroButtonEditor(QWidget* parent = nullptr);

    // Shows the editor modally for the definition; true after OK with it updated.
    bool EditMacro(const char* caption, int mode, T_MacroDef* definition);
    // Fills the fields for the mode (0 button, 1 menu item) without showing the editor.
    void Prepare(const char* caption, int mode, const T_MacroDef& definition);
    // The fields as they stand, taken into the definition (what OK does).
    void Take(T_MacroDef* definition) const;

    void Ed_HotkeyKeyUp(int virtualKey, Qt::KeyboardModifiers held);
    void Ed_HotkeyChange();
    void BitBtn1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* Lab_ExpressionInfo = nullptr;
    QLineEdit* Ed_CaptionStringExprs = nullptr;
    QCheckBox* Chk_UpdatePeriodically = nullptr;
    QLineEdit* Ed_CommandsOnClick = nullptr;
    QLabel* Lab_Hotkey = nullptr;
    QLineEdit* Ed_Hotkey = nullptr;
    QLabel* Lab_KeyName = nullptr;
    QCheckBox* Chk_HotkeyAlwaysActive = nullptr;
};

// The main window's editor: made for one edit and freed afterwards.
bool MACROEDIT_EditMacro(QWidget* owner, const char* caption, int mode, T_MacroDef* definition);
