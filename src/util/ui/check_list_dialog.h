// The check list TChkListF that edits a word of bit flags: one line per entry of a flag table,
// checked when its mask shares a bit with the word. The main window makes it at start.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QListWidget;
class QPushButton;

// One entry of a flag table; the table ends at the first entry whose mask is 0 or whose text is
// empty, and at most CHKLIST_MAX_ENTRIES are shown.
struct T_ChkListEntry {
    int32_t Mask;
    char Text[84];
};
constexpr int CHKLIST_MAX_ENTRIES = 33;

class TChkListF : public QDialog {
    Q_OBJECT

public:
    explicit TChkListF(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QListWidget* Clb = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Help = nullptr;
    QPushButton* Btn_Extra = nullptr;
    int HelpContext = 0;
    void (*ExtraCallback)(TChkListF* dialog) = nullptr;
};

TChkListF* CHKLIST_CreateForm(QWidget* owner);
void CHKLIST_RemoveForm();
TChkListF* CHKLIST_Form();

// Edits *flags with the table; true on OK (the entries' mask bits set or cleared, other bits
// kept). The extra button shows only with both a caption and a callback; a click calls it with
// the dialog, which stays open. False when the form does not exist.
bool CHKLIST_EditFlags(const char* caption, const char* label, int helpContext, const T_ChkListEntry* table,
                       int32_t* flags, const char* extraCaption, void (*extraCallback)(TChkListF* dialog));
