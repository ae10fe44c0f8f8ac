// What the two stream windows share: their rows of controls, the light-red status colour, the
// reconnect-delay field, the log file dialog and the memo that keeps a number of lines.
#pragma once

#include <QString>

#include <cstdint>

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// A push button with its object name and caption.
QPushButton* STREAMUI_Button(QWidget* parent, const char* name, const char* caption);
// A line edit with its object name.
QLineEdit* STREAMUI_Edit(QWidget* parent, const char* name);
// Shows the text in the label, in light red (BGR 0xBFBFFF) when highlighted.
void STREAMUI_SetStatus(QLabel* label, const QString& text, bool highlight);
// The delay field as seconds: 30 when it holds no number.
int STREAMUI_ReconnectSeconds(const QLineEdit* field);
// Adds a line to a memo, deleting the oldest lines while it holds more than maxLines, and
// scrolls to the end.
void STREAMUI_AppendLine(QPlainTextEdit* memo, const QString& line, int maxLines);
// The save dialog "Select audio logfile" for a file type's filter and extension, suggesting
// the field's text up to its last "." (nothing when emptyWithoutDot and the text has none), a
// relative name taken in the data-files directory; the chosen name goes into the field.
void STREAMUI_SelectLogfile(QWidget* parent, QLineEdit* field, int fileType, bool emptyWithoutDot = false);
// The memo's text to the clipboard, nothing left selected.
void STREAMUI_CopyToClipboard(QPlainTextEdit* memo);
// A check box with its object name and caption.
QCheckBox* STREAMUI_CheckBox(QWidget* parent, const char* name, const char* caption);
// The row of the reconnect delay: its field (named "Ed_ReconnSeconds") and "seconds".
QHBoxLayout* STREAMUI_DelayRow(QWidget* parent, QLineEdit** field);
// Sets or clears a bit of the stream options.
void STREAMUI_SetOption(int32_t bit, bool on);

// The window kept in slot: made when needed, shown and raised.
template <class TForm>
TForm* STREAMUI_ShowForm(TForm*& slot)
{
    if (slot == nullptr) slot = new TForm();
    slot->show();
    slot->raise();
    return slot;
}

// Closes and deletes the window kept in slot.
template <class TForm>
void STREAMUI_CloseForm(TForm*& slot)
{
    if (slot == nullptr) return;
    TForm* form = slot;
    slot = nullptr;
    form->close();
    delete form;
}
