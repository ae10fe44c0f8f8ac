// The dialog "User defined entries in the 'Quick Settings' menu": edits the ten user-defined
// Quick Settings entries (menu text, info text, profile file), saves the current settings as
// an entry's profile and imports a profile. Modal, made for one showing.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>

#include <functional>

#include "app/main_window.h"
#include "app/user_menus.h"

class TMenuDefForm : public QDialog {
    Q_OBJECT
public:
    TMenuDefForm(T_MainWindow& mainWindow, QWidget* parent = nullptr);

    void FormShow();
    void Ed_MenuNrChange();
    void Btn_SaveClick();
    void Btn_ImportClick();
    void Btn_DoneClick();
    void Btn_HelpClick();
    void SelectEntry(int index);
    void StoreEntry(int index);

    // The file dialogs; tests answer them.
    static std::function<bool(QWidget* owner, T_FileDialogRequest& request, bool save)> FileDialog;

protected:
    void showEvent(QShowEvent* event) override;

private:
    T_UserMenuFields Fields() const;
    void ShowFields(const T_UserMenuFields& fields);

    T_MainWindow& main_;
    int updating_ = 1;  // the update lock, held from construction until the fields are filled
    QSpinBox* Ed_MenuNr = nullptr;
    QLineEdit* Ed_MenuText = nullptr;
    QLineEdit* Ed_InfoText = nullptr;
    QLineEdit* Ed_Filename = nullptr;
};

// Shows the dialog modally for the main window's core.
void MENUDEF_ShowModal(T_MainWindow& mainWindow, QWidget* parent);
