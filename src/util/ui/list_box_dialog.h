// The pick-from-a-list dialog TListBoxForm: its callers make it, fill ListBox1, call
// LISTBOX_SelectItem and free it. The small-dialog hook for components below the windows
// (LISTBOX_SelectFromList, util/small_dialogs.h) does the same with a list of lines.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TListBoxForm : public QDialog {
    Q_OBJECT

public:
    explicit TListBoxForm(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Help = nullptr;
    int HelpContext = 0;
};

// The form the caller filled (null: 0). 1 and the selected item's text (at most 255
// characters, terminated) when OK was pressed with an item selected, else 0.
int LISTBOX_SelectItem(TListBoxForm* form, const char* caption, const char* label, int helpContext,
                       char* destination);

// Installs the list picker for LISTBOX_SelectFromList (and removes it with false).
void LISTBOX_InstallPicker(bool install);
