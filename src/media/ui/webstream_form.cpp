// The web stream window and its connection to the web stream module.
#include "media/ui/webstream_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cstdio>

#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "media/audio_file_io.h"
#include "media/ui/stream_form_parts.h"
#include "media/webstream.h"
#include "util/help_launcher.h"

namespace {

// Lets the user choose a web stream and its log file, and shows the stream's status and event log.
// Settings reach the web stream module through UConfig, start and stop through
// WEBSTREAM_ConnectRequest; lines, status and show requests come back through the hooks, so
// WEBSTREAMUI_Install must run before the module can reach a window. StoreSettings writes the
// controls to UConfig, and FormShow loads them again whenever the window is shown. Form turns null
// by itself when the window is deleted.
QPointer<TWebstreamForm> Form;

// The field must have at least 256 bytes, as the size is fixed here and not taken from the caller.
// Longer text is cut, with room kept for the closing zero.
void CopyText(char* field, const QString& text)
{
    std::snprintf(field, 256, "%s", text.left(255).toUtf8().constData());
}

void SetBit(int32_t* options, int32_t bit, bool on)
{
    *options = on ? (*options | bit) : (*options & ~bit);
}

}  // namespace

TWebstreamForm::TWebstreamForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle("Analyse / play audio stream");
    auto* layout = new QVBoxLayout(this);
    Lab_URL_Info = new QLabel(this);
    CB_URL = new QComboBox(this);
    CB_URL->setEditable(true);
    CB_URL->setMinimumWidth(420);
    CB_Format = new QComboBox(this);
    for (const char* text : WEBSTREAM_FormatTexts) CB_Format->addItem(QString::fromUtf8(text));
    Chk_RememberHistory = new QCheckBox("store history of visited URLs", this);
    Chk_SaveAudioLog = new QCheckBox("save audio logfiles (of this stream) in this file :", this);
    Ed_StreamLog = new QLineEdit(this);
    Ed_StreamLog->setToolTip("path and name of the logfile, may be a STRING EXPRESSION (see manual, click 'Help')");
    Btn_SelectLogfile = new QPushButton("...", this);
    Chk_AutoStart = new QCheckBox("connect when Telvoro starts", this);
    Chk_AutoStart->setToolTip("automatically connect this client to the remote server when Telvoro starts");
    Chk_AutoReconnect = new QCheckBox("automatically reconnect", this);
    Chk_AutoReconnect->setToolTip("automatically reconnect when connection broke down");
    Chk_KeepPanelOpen = new QCheckBox("keep this panel open", this);
    Btn_Start = new QPushButton("Start", this);
    Btn_Stop = new QPushButton("Stop", this);
    Btn_Help = new QPushButton("&Help", this);
    Mem_Status = new QPlainTextEdit(this);
    Mem_Status->setReadOnly(true);
    Mem_Status->setMaximumHeight(52);
    ConnectionLog = new QPlainTextEdit(this);
    ConnectionLog->setReadOnly(true);
    ConnectionLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    Btn_ClearConnLog = new QPushButton("clear", this);
    Btn_CopyConnLog = new QPushButton("copy", this);
    Btn_PauseConnLog = new QPushButton("pause", this);
    Btn_PauseConnLog->setToolTip("pause/unpause the event log below (not the stream itself)");
    Chk_Verbose = new QCheckBox("verbose display", this);

    layout->addWidget(Lab_URL_Info);
    layout->addWidget(CB_URL);
    layout->addWidget(CB_Format);
    layout->addWidget(Chk_RememberHistory);
    layout->addWidget(Chk_SaveAudioLog);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(Ed_StreamLog, 1);
    logRow->addWidget(Btn_SelectLogfile);
    layout->addLayout(logRow);
    auto* options = new QHBoxLayout;
    options->addWidget(Chk_AutoStart);
    options->addWidget(Chk_AutoReconnect);
    options->addWidget(Chk_KeepPanelOpen);
    options->addStretch(1);
    layout->addLayout(options);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Start);
    buttons->addWidget(Btn_Stop);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Help);
    layout->addLayout(buttons);
    layout->addWidget(Mem_Status);
    auto* logHeader = new QHBoxLayout;
    logHeader->addWidget(new QLabel("Event Log :", this));
    logHeader->addStretch(1);
    logHeader->addWidget(Chk_Verbose);
    logHeader->addWidget(Btn_ClearConnLog);
    logHeader->addWidget(Btn_CopyConnLog);
    logHeader->addWidget(Btn_PauseConnLog);
    layout->addLayout(logHeader);
    layout->addWidget(ConnectionLog, 1);
    resize(560, 480);

    connect(Btn_Start, &QPushButton::clicked, this, &TWebstreamForm::Btn_StartClick);
    connect(Btn_Stop, &QPushButton::clicked, this, &TWebstreamForm::Btn_StopClick);
    connect(Btn_Help, &QPushButton::clicked, this, &TWebstreamForm::Btn_HelpClick);
    connect(Btn_SelectLogfile, &QPushButton::clicked, this, &TWebstreamForm::Btn_SelectLogfileClick);
    connect(Btn_ClearConnLog, &QPushButton::clicked, this, &TWebstreamForm::Btn_ClearConnLogClick);
    connect(Btn_CopyConnLog, &QPushButton::clicked, this, &TWebstreamForm::Btn_CopyConnLogClick);
    connect(Btn_PauseConnLog, &QPushButton::clicked, this, &TWebstreamForm::Btn_PauseConnLogClick);
    // clicked comes from the user's action and not from setChecked, so filling the boxes in
    // FormShow does not trigger it. A click on one of these five stores all settings at once,
    // without waiting for Start.
    for (QCheckBox* box : {Chk_RememberHistory, Chk_SaveAudioLog, Chk_AutoStart, Chk_AutoReconnect, Chk_KeepPanelOpen}) {
        connect(box, &QCheckBox::clicked, this, &TWebstreamForm::CheckBoxClick);
    }
}

void TWebstreamForm::showEvent(QShowEvent* event)
{
    FormShow();
    QWidget::showEvent(event);
}

// Rebuilds the list from the non-empty history entries and selects the one that equals the current
// stream, ignoring case.
void TWebstreamForm::FillUrlList()
{
    CB_URL->clear();
    CB_URL->setCurrentIndex(-1);
    const QString current = QString::fromUtf8(UConfig.AnalysedStream);
    for (const auto& entry : UConfig.URLHistory) {
        if (entry[0] == '\0') continue;
        const QString url = QString::fromUtf8(entry);
        CB_URL->addItem(url);
        if (url.compare(current, Qt::CaseInsensitive) == 0) CB_URL->setCurrentIndex(CB_URL->count() - 1);
    }
    // Comes last, because adding the first item or selecting one changes the edit text too. It
    // also shows a stream that is not in the history.
    CB_URL->setEditText(current);
}

// filling_ is set meanwhile, so that CheckBoxClick cannot write half-loaded values back to
// UConfig.
void TWebstreamForm::FormShow()
{
    filling_ = true;
    FillUrlList();
    Lab_URL_Info->setText("URL of the remote audio server (source)");
    Chk_RememberHistory->setEnabled(true);
    Chk_RememberHistory->setChecked(UConfig.SaveURLHistory != 0);
    Chk_AutoStart->setChecked((UConfig.StreamOptions & CFG_STREAM_CONNECT_INPUT_AT_START) != 0);
    Chk_AutoReconnect->setChecked((UConfig.StreamOptions & CFG_STREAM_RECONNECT_INPUT) != 0);
    Chk_SaveAudioLog->setChecked((UConfig.StreamOptions & CFG_STREAM_RECORD_INPUT) != 0);
    Chk_KeepPanelOpen->setChecked((UConfig.StreamOptions & CFG_STREAM_KEEP_WINDOW_OPEN) != 0);
    Ed_StreamLog->setText(QString::fromUtf8(UConfig.InputAudioLog));
    CB_Format->setCurrentIndex(WEBSTREAM_ItemOfFileType(UConfig.StreamFormat, UConfig.WaveAnalysisRawDataType));
    filling_ = false;
}

void TWebstreamForm::StoreSettings()
{
    // Must come before FillUrlList, which puts UConfig.AnalysedStream into the edit field; in the
    // other order the old URL would overwrite the typed one.
    CopyText(UConfig.AnalysedStream, CB_URL->currentText());
    FillUrlList();
    UConfig.SaveURLHistory = Chk_RememberHistory->isChecked() ? 1 : 0;
    SetBit(&UConfig.StreamOptions, CFG_STREAM_CONNECT_INPUT_AT_START, Chk_AutoStart->isChecked());
    SetBit(&UConfig.StreamOptions, CFG_STREAM_RECONNECT_INPUT, Chk_AutoReconnect->isChecked());
    SetBit(&UConfig.StreamOptions, CFG_STREAM_RECORD_INPUT, Chk_SaveAudioLog->isChecked());
    SetBit(&UConfig.StreamOptions, CFG_STREAM_KEEP_WINDOW_OPEN, Chk_KeepPanelOpen->isChecked());
    CopyText(UConfig.InputAudioLog, Ed_StreamLog->text());
    SetLogNameAdapted(false);
    // Switching the history off also wipes it. A zero as first character is enough, since
    // FillUrlList takes such an entry as empty.
    if (UConfig.SaveURLHistory != 0) {
        CFG_AddToURLHistory(UConfig.AnalysedStream);
    } else {
        for (auto& entry : UConfig.URLHistory) entry[0] = '\0';
    }
    UConfig.StreamFormat = WEBSTREAM_FileTypeOfItem(CB_Format->currentIndex());
}

void TWebstreamForm::CheckBoxClick()
{
    if (!filling_) StoreSettings();
}

// Stores before raising the request, so that UConfig is up to date when the request is seen. The
// request is just a number, 1 here and 2 in Btn_StopClick; nothing here waits for the result.
void TWebstreamForm::Btn_StartClick()
{
    StoreSettings();
    WEBSTREAM_ConnectRequest = 1;
    if (Chk_KeepPanelOpen->isChecked()) {
        // The log name is adapted again once the stream reports its type.
        lastFileType_ = -1;
    } else {
        close();
    }
}

void TWebstreamForm::Btn_StopClick()
{
    WEBSTREAM_ConnectRequest = 2;
    if (!Chk_KeepPanelOpen->isChecked()) close();
}

void TWebstreamForm::Btn_HelpClick()
{
    HELP_ShowTopic(240);
}

void TWebstreamForm::Btn_SelectLogfileClick()
{
    STREAMUI_SelectLogfile(this, Ed_StreamLog, WEBSTREAM_FileTypeOfItem(CB_Format->currentIndex()), true);
}

void TWebstreamForm::Btn_ClearConnLogClick()
{
    ConnectionLog->clear();
}

// Copying needs a selection, so all text is selected first. Moving the cursor to the end then
// drops the selection and leaves the newest lines in view.
void TWebstreamForm::Btn_CopyConnLogClick()
{
    ConnectionLog->selectAll();
    ConnectionLog->copy();
    QTextCursor cursor = ConnectionLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    ConnectionLog->setTextCursor(cursor);
}

// The pause state lives in the web stream module, so the button's text is read back from there.
void TWebstreamForm::Btn_PauseConnLogClick()
{
    WEBSTREAM_SetLogPaused(!WEBSTREAM_IsLogPaused());
    Btn_PauseConnLog->setText(WEBSTREAM_IsLogPaused() ? "run" : "pause");
}

// Appends the lines in one go, joined by line breaks, so that each becomes a block of its own. The
// limit is applied before appending, so the log can exceed WEBSTREAM_LOG_MAX_LINES until the next
// limited call. A fixed font applies to the whole log and is not reset here.
void TWebstreamForm::AddLogLines(const std::vector<std::string>& lines, bool limit, bool fixedFont)
{
    if (fixedFont) {
        QFont font("Courier New");
        font.setStyleHint(QFont::Monospace);
        ConnectionLog->setFont(font);
    }
    if (limit) {
        // Delete the oldest lines while the log holds more than its limit.
        QTextDocument* document = ConnectionLog->document();
        const int excess = document->blockCount() - WEBSTREAM_LOG_MAX_LINES;
        if (excess > 0) {
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::Start);
            // Selects up to the start of the first line to keep, line breaks included: with a
            // limit of 1000 and 1003 blocks, excess is 3 and the three oldest lines go.
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
            cursor.removeSelectedText();
        }
    }
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += QString::fromUtf8(lines[i].c_str());
    }
    ConnectionLog->appendPlainText(text);
}

// The log name is adapted when the reported type is new, not on every update, so the user can edit
// the name while the stream runs. A negative type leaves it alone. Btn_StartClick can reset
// lastFileType_ to -1, after which the same type counts as new again.
void TWebstreamForm::ShowStatus(const std::string& text, int fileType)
{
    if (fileType >= 0 && fileType != lastFileType_) {
        lastFileType_ = fileType;
        std::string name = Ed_StreamLog->text().left(255).toStdString();
        if (WEBSTREAM_AdaptLogName(&name, fileType)) {
            Ed_StreamLog->setText(QString::fromStdString(name));
            SetLogNameAdapted(true);
            CopyText(UConfig.InputAudioLog, Ed_StreamLog->text());
        }
    }
    // The status field gives back "\n" for line breaks, so with "\r\n" left in, the comparison
    // below would find a difference each time. Skipping equal text keeps the user's selection and
    // scroll position.
    const QString status = QString::fromUtf8(text.c_str()).replace("\r\n", "\n");
    if (Mem_Status->toPlainText() != status) Mem_Status->setPlainText(status);
}

void TWebstreamForm::SetLogNameAdapted(bool adapted)
{
    Ed_StreamLog->setStyleSheet(adapted ? "QLineEdit { background-color: rgb(255, 191, 191); }" : QString());
}

TWebstreamForm* WEBSTREAMUI_Form()
{
    return Form.data();
}

// The window has no parent that would delete it, so it has to be done here. Deleting null does
// nothing, so a call without a window is harmless.
void WEBSTREAMUI_Destroy()
{
    delete Form.data();
    Form = nullptr;
}

// Closing hides the window but keeps it and its log, as delete on close is not set; the AddLines
// hook goes on filling it.
void WEBSTREAM_CloseForm()
{
    if (!Form.isNull()) Form->close();
}

// The lambdas capture nothing and look at Form on each call, so they can be set before a window
// exists and stay usable after its deletion. Show creates a missing window; the others do nothing
// or return false without one.
void WEBSTREAMUI_Install()
{
    WEBSTREAM_WindowHooks.Exists = [] { return !Form.isNull(); };
    WEBSTREAM_WindowHooks.IsVisible = [] { return !Form.isNull() && Form->isVisible(); };
    WEBSTREAM_WindowHooks.Show = [] {
        if (Form.isNull()) Form = new TWebstreamForm;
        Form->show();
        Form->raise();
        return true;
    };
    WEBSTREAM_WindowHooks.Close = [] { WEBSTREAM_CloseForm(); };
    WEBSTREAM_WindowHooks.AddLines = [](const std::vector<std::string>& lines, bool limit, bool fixedFont) {
        if (!Form.isNull()) Form->AddLogLines(lines, limit, fixedFont);
    };
    WEBSTREAM_WindowHooks.SetStatus = [](const std::string& text, int fileType) {
        if (!Form.isNull()) Form->ShowStatus(text, fileType);
    };
}
