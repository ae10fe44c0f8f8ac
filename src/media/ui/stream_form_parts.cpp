// Controls and helpers the stream output and stream server windows share.
#include "media/ui/stream_form_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <string>

#include "config/data_folders.h"
#include "config/user_config.h"
#include "media/audio_file_io.h"

// Builds the named controls that the stream windows have in common and does their shared work on
// status labels, log memos, the log file dialog and the option bits. The functions keep no state:
// they act on the widgets passed in, and STREAMUI_SetOption acts on UConfig.StreamOptions. New
// widgets belong to the given parent, which deletes them.
QPushButton* STREAMUI_Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    return button;
}

QLineEdit* STREAMUI_Edit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

void STREAMUI_SetStatus(QLabel* label, const QString& text, bool highlight)
{
    label->setText(text);
    // BGR 0xBFBFFF is red 0xFF, green 0xBF, blue 0xBF.
    label->setStyleSheet(highlight ? "background-color: #FFBFBF;" : "");
}

// " 15 " gives 15. An empty field, other text or a number too large for an int gives 30; zero and
// negative numbers pass unchanged.
int STREAMUI_ReconnectSeconds(const QLineEdit* field)
{
    bool ok = false;
    const int seconds = field->text().trimmed().toInt(&ok);
    return ok ? seconds : 30;
}

void STREAMUI_AppendLine(QPlainTextEdit* memo, const QString& line, int maxLines)
{
    memo->appendPlainText(line);
    QTextDocument* document = memo->document();
    // A document holds at least one block, so maxLines must be 1 or more for this loop to end.
    while (document->blockCount() > maxLines) {
        QTextCursor cursor(document->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        // Selecting the first block takes its text without the line end. One more character takes
        // the line end too; otherwise an empty line would remain and the block count would not
        // fall.
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void STREAMUI_SelectLogfile(QWidget* parent, QLineEdit* field, int fileType, bool emptyWithoutDot)
{
    std::string filter;
    std::string extension;
    AudioFileTypeFilter(fileType, &filter, &extension);
    // Only the part before the first bar is used; without a bar, substr takes the whole filter.
    const size_t bar = filter.find('|');
    const QString qtFilter = QString::fromStdString(filter.substr(0, bar));
    QString suggested = field->text();
    const int dot = suggested.lastIndexOf('.');
    if (dot >= 0) {
        // Cut so that the dialog's default suffix supplies the extension of this file type:
        // "log1.wav" is suggested as "log1".
        suggested = suggested.left(dot);
    } else if (emptyWithoutDot) {
        suggested.clear();
    }
    // Log names are kept relative to the data-files directory, so the dialog starts there.
    const QString dataFolder = QString::fromStdString(CFG_GetDataSubfolder(""));
    if (!suggested.isEmpty() && QFileInfo(suggested).isRelative() && !dataFolder.isEmpty()) {
        // Joined without a separator, so this relies on the folder name ending in one.
        suggested = dataFolder + suggested;
    }
    QFileDialog dialog(parent, "Select audio logfile", suggested.isEmpty() ? dataFolder : QString(), qtFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(extension));
    if (!suggested.isEmpty()) dialog.selectFile(suggested);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        field->setText(dialog.selectedFiles().first());
    }
}

void STREAMUI_CopyToClipboard(QPlainTextEdit* memo)
{
    QApplication::clipboard()->setText(memo->toPlainText());
    // textCursor() returns a copy, so the cleared cursor has to be set back to take effect.
    QTextCursor cursor = memo->textCursor();
    cursor.clearSelection();
    memo->setTextCursor(cursor);
}

QCheckBox* STREAMUI_CheckBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(name);
    return box;
}

// The new field goes back through the pointer, for the caller to fill and to read with
// STREAMUI_ReconnectSeconds.
QHBoxLayout* STREAMUI_DelayRow(QWidget* parent, QLineEdit** field)
{
    auto* row = new QHBoxLayout();
    *field = STREAMUI_Edit(parent, "Ed_ReconnSeconds");
    (*field)->setMaximumWidth(80);
    row->addWidget(*field);
    row->addWidget(new QLabel("seconds", parent));
    row->addStretch();
    return row;
}

// The bit is a mask, not a bit number: with options 5, switching 4 off leaves 1.
void STREAMUI_SetOption(int32_t bit, bool on)
{
    if (on) {
        UConfig.StreamOptions |= bit;
    } else {
        UConfig.StreamOptions &= ~bit;
    }
}
