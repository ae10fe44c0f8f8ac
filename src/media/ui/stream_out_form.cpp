// The stream output window.
#include "media/ui/stream_out_form.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "app/help_menu.h"
#include "app/recorder_menu.h"
#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "engine/recorder.h"
#include "media/audio_file_types.h"
#include "media/server/audio_stream_output.h"
#include "media/ui/stream_form_parts.h"
#include "media/vorbis_file_io.h"
#include "platform/instance_info.h"
#include "util/date_time.h"

namespace {

// Edits the stream output settings held in UConfig, starts and stops the stream, and shows its
// state and log. Showing the window fills the controls through FormShow and starts a timer; each
// tick, Timer1Timer polls SOUND_StreamOutputFile and the log, until hiding stops the timer. The
// controls go back to UConfig only through StoreSettings, which Ok and Start call, so Cancel
// leaves the settings as they were. The window is kept in Form, while STREAMOUT_VisibleWindow
// points to it only from showing to hiding.
TStreamOutForm* Form = nullptr;

// Beyond this number STREAMUI_AppendLine drops the oldest lines, so a long session does not let
// the memo grow without end.
constexpr int kMaxLogLines = 500;

}  // namespace

TStreamOutForm::TStreamOutForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("StreamOutForm");
    setWindowTitle("Audio Stream Output (client)");
    // The controls must exist before the timer can tick, as Timer1Timer writes to the labels and
    // the memo without checking them.
    CreateControls();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Five polls a second. The timer is only prepared here; showEvent starts it.
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TStreamOutForm::Timer1Timer);
}

// Clears both global pointers if they still name this window, so neither is left dangling however
// it is deleted. STREAMUI_CloseForm has already emptied Form by then, and the comparison keeps a
// newer window's pointer intact.
TStreamOutForm::~TStreamOutForm()
{
    if (STREAMOUT_VisibleWindow == this) STREAMOUT_VisibleWindow = nullptr;
    if (Form == this) Form = nullptr;
}

// Creates the controls group by group and connects them at the end, once they all exist. Controls
// that later methods use are kept in members; buttons needed only for their connection stay local
// and belong to their parent widget.
void TStreamOutForm::CreateControls()
{
    auto* outer = new QVBoxLayout(this);

    auto* settings = new QGroupBox("Settings", this);
    auto* grid = new QGridLayout(settings);
    grid->addWidget(new QLabel("Stream configuration file", settings), 0, 0);
    Ed_StreamConfigFile = STREAMUI_Edit(settings, "Ed_StreamConfigFile");
    grid->addWidget(Ed_StreamConfigFile, 0, 1);
    QPushButton* selectConfig = STREAMUI_Button(settings, "Btn_SelectConfigFile", "...");
    grid->addWidget(selectConfig, 0, 2);
    Chk_SaveAudioLog = STREAMUI_CheckBox(settings, "Chk_SaveAudioLog", "Save audio log");
    grid->addWidget(Chk_SaveAudioLog, 1, 0);
    Ed_StreamLog = STREAMUI_Edit(settings, "Ed_StreamLog");
    grid->addWidget(Ed_StreamLog, 1, 1);
    QPushButton* selectLog = STREAMUI_Button(settings, "Btn_SelectLogfile", "...");
    grid->addWidget(selectLog, 1, 2);
    Chk_SendTimestamp = STREAMUI_CheckBox(settings, "Chk_SendTimestamp", "Send timestamps");
    grid->addWidget(Chk_SendTimestamp, 2, 0);
    Chk_AutoStart = STREAMUI_CheckBox(settings, "Chk_AutoStart", "Start stream output when the program starts");
    grid->addWidget(Chk_AutoStart, 2, 1, 1, 2);
    Chk_AutoReconnect = STREAMUI_CheckBox(settings, "Chk_AutoReconnect", "Reconnect automatically, after");
    grid->addWidget(Chk_AutoReconnect, 3, 0);
    QHBoxLayout* delayRow = STREAMUI_DelayRow(settings, &Ed_ReconnSeconds);
    grid->addLayout(delayRow, 3, 1, 1, 2);
    // The "#" target leads nowhere: the label only emits linkActivated, which opens the recorder
    // settings.
    auto* link = new QLabel("<a href=\"#\">Audio recorder / source options ...</a>", settings);
    link->setObjectName("Link_to_AudioRecOptions");
    grid->addWidget(link, 4, 0, 1, 3);
    outer->addWidget(settings);

    auto* state = new QHBoxLayout();
    Lab_Status = new QLabel("--passive--", this);
    Lab_Status->setObjectName("Lab_Status");
    Lab_Status->setMinimumWidth(320);
    Lab_TxBuffer = new QLabel("TxBuffer: 0 kByte", this);
    Lab_TxBuffer->setObjectName("Lab_TxBuffer");
    state->addWidget(Lab_Status, 1);
    state->addWidget(Lab_TxBuffer);
    outer->addLayout(state);

    auto* logHead = new QHBoxLayout();
    logHead->addWidget(new QLabel("Connection log", this));
    logHead->addStretch();
    QPushButton* clear = STREAMUI_Button(this, "Btn_ClearConnLog", "clear");
    QPushButton* copy = STREAMUI_Button(this, "Btn_CopyConnLog", "copy");
    Btn_PauseConnLog = STREAMUI_Button(this, "Btn_PauseConnLog", "pause");
    logHead->addWidget(clear);
    logHead->addWidget(copy);
    logHead->addWidget(Btn_PauseConnLog);
    outer->addLayout(logHead);
    ConnectionLog = new QPlainTextEdit(this);
    ConnectionLog->setObjectName("ConnectionLog");
    ConnectionLog->setReadOnly(true);
    outer->addWidget(ConnectionLog, 1);

    auto* buttons = new QHBoxLayout();
    Btn_Start = STREAMUI_Button(this, "Btn_Start", "Start");
    Btn_Stop = STREAMUI_Button(this, "Btn_Stop", "Stop");
    QPushButton* ok = STREAMUI_Button(this, "Btn_Ok", "Ok");
    QPushButton* cancel = STREAMUI_Button(this, "Btn_Cancel", "Cancel");
    QPushButton* help = STREAMUI_Button(this, "Btn_Help", "Help");
    for (QPushButton* b : {Btn_Start, Btn_Stop, ok, cancel, help}) buttons->addWidget(b);
    outer->addLayout(buttons);

    connect(selectConfig, &QPushButton::clicked, this, &TStreamOutForm::Btn_SelectConfigFileClick);
    connect(selectLog, &QPushButton::clicked, this, &TStreamOutForm::Btn_SelectLogfileClick);
    connect(link, &QLabel::linkActivated, this, [this] { Link_to_AudioRecOptionsClick(); });
    connect(clear, &QPushButton::clicked, this, &TStreamOutForm::Btn_ClearConnLogClick);
    connect(copy, &QPushButton::clicked, this, &TStreamOutForm::Btn_CopyConnLogClick);
    connect(Btn_PauseConnLog, &QPushButton::clicked, this, &TStreamOutForm::Btn_PauseConnLogClick);
    connect(Btn_Start, &QPushButton::clicked, this, &TStreamOutForm::Btn_StartClick);
    connect(Btn_Stop, &QPushButton::clicked, this, &TStreamOutForm::Btn_StopClick);
    connect(ok, &QPushButton::clicked, this, &TStreamOutForm::Btn_OkClick);
    connect(cancel, &QPushButton::clicked, this, &TStreamOutForm::Btn_CancelClick);
    connect(help, &QPushButton::clicked, this, &TStreamOutForm::Btn_HelpClick);
}

// Reloads the controls from UConfig before the timer starts, so edits dropped by Cancel do not
// reappear the next time the window is shown.
void TStreamOutForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    STREAMOUT_VisibleWindow = this;
    FormShow();
    Timer1->start();
}

// With the timer stopped, a hidden window neither polls the stream nor takes lines from the log.
void TStreamOutForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (STREAMOUT_VisibleWindow == this) STREAMOUT_VisibleWindow = nullptr;
    Timer1->stop();
}

// The counterpart of StoreSettings: a setting added to one must be added to the other, or it is
// not shown or not kept.
void TStreamOutForm::FormShow()
{
    Ed_StreamConfigFile->setText(QString::fromUtf8(UConfig.OutputStreamConfig));
    Ed_StreamLog->setText(QString::fromUtf8(UConfig.OutputAudioLog));
    Chk_SendTimestamp->setChecked((UConfig.StreamOptions & CFG_STREAM_OUTPUT_TIMESTAMPS) != 0);
    Chk_AutoReconnect->setChecked((UConfig.StreamOptions & CFG_STREAM_RECONNECT_OUTPUT) != 0);
    Ed_ReconnSeconds->setText(QString::number(UConfig.OutputStreamReconnTime));
    Chk_AutoStart->setChecked((UConfig.StreamOptions & CFG_STREAM_START_OUTPUT_AT_START) != 0);
    Chk_SaveAudioLog->setChecked((UConfig.StreamOptions & CFG_STREAM_RECORD_OUTPUT) != 0);
}

// Text longer than its configuration field is cut to fit, with the terminator kept. The options
// are changed bit by bit, so bits without a check box here keep their value.
void TStreamOutForm::StoreSettings()
{
    std::snprintf(UConfig.OutputStreamConfig, sizeof UConfig.OutputStreamConfig, "%s",
                  Ed_StreamConfigFile->text().toUtf8().constData());
    std::snprintf(UConfig.OutputAudioLog, sizeof UConfig.OutputAudioLog, "%s", Ed_StreamLog->text().toUtf8().constData());
    STREAMUI_SetOption(CFG_STREAM_OUTPUT_TIMESTAMPS, Chk_SendTimestamp->isChecked());
    STREAMUI_SetOption(CFG_STREAM_RECONNECT_OUTPUT, Chk_AutoReconnect->isChecked());
    STREAMUI_SetOption(CFG_STREAM_START_OUTPUT_AT_START, Chk_AutoStart->isChecked());
    STREAMUI_SetOption(CFG_STREAM_RECORD_OUTPUT, Chk_SaveAudioLog->isChecked());
    // A field without a valid number is stored as 30, and the next show displays that.
    UConfig.OutputStreamReconnTime = STREAMUI_ReconnectSeconds(Ed_ReconnSeconds);
}

// Stores the settings without starting or stopping the stream.
void TStreamOutForm::Btn_OkClick()
{
    StoreSettings();
    close();
}

void TStreamOutForm::Btn_StartClick()
{
    // The settings must be in UConfig before the start call, so that it finds what the controls
    // show.
    StoreSettings();
    STREAMOUT_StartOrWaitToReconnect();
    // Polls at once, so the status does not wait up to 200 ms for the next tick.
    Timer1Timer();
}

// Unlike Start, this does not store the controls, so unsaved edits stay in the window only.
void TStreamOutForm::Btn_StopClick()
{
    STREAMOUT_Stop();
    Timer1Timer();
}

void TStreamOutForm::Btn_CancelClick()
{
    // Closing only hides the window; the object stays in Form for the next show.
    close();
}

void TStreamOutForm::Btn_HelpClick()
{
    APP_ShowHelpTopic(240);
}

void TStreamOutForm::Link_to_AudioRecOptionsClick()
{
    // The recorder's settings, with its source to choose.
    ShowRecorderSourceOptions();
}

void TStreamOutForm::Btn_SelectConfigFileClick()
{
    QFileDialog dialog(this, "Select stream configuration file", QString::fromStdString(APP_DataFilesDirectory()),
                       "Output stream configurations (*.txt)");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix("txt");
    // Preselects the file now in the field. If the dialog is cancelled, the field keeps its text.
    dialog.selectFile(Ed_StreamConfigFile->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        Ed_StreamConfigFile->setText(dialog.selectedFiles().first());
    }
}

void TStreamOutForm::Btn_SelectLogfileClick()
{
    // The last argument is left at its default, so a name without a dot is still suggested.
    STREAMUI_SelectLogfile(this, Ed_StreamLog, AUDIO_FILE_TYPE_OGG);
}

void TStreamOutForm::Btn_ClearConnLogClick()
{
    ConnectionLog->clear();
}

void TStreamOutForm::Btn_CopyConnLogClick()
{
    STREAMUI_CopyToClipboard(ConnectionLog);
}

// Pauses only the reading of log lines; the status and the buffer display go on. The caption names
// what the next click does.
void TStreamOutForm::Btn_PauseConnLogClick()
{
    paused_ = !paused_;
    Btn_PauseConnLog->setText(paused_ ? "cont" : "pause");
}

// One poll: buffer size, longest send wait, status text and at most one log line. Start and Stop
// also call it directly, so it must not rely on running at fixed intervals.
void TStreamOutForm::Timer1Timer()
{
    C_VorbisFileIO& out = SOUND_StreamOutputFile;
    Lab_TxBuffer->setText(QString("TxBuffer: %1 kByte").arg(out.GetPendingOutputKB()));
    const int peak = out.GetPeakSendWait(true);
    // A wait is logged even while the display is paused, because paused_ guards only the reading
    // below.
    if (peak > 0) {
        char stamp[40];
        UTL_FormatDateTime("hh:mm:ss.s ", TIM_GetCurrentUnixTime(), stamp, sizeof stamp);
        char line[120];
        std::snprintf(line, sizeof line, "%sTCP-output blocked %d  ms.", stamp, peak);
        STREAMOUT_Log(line);
    }
    sendWaitMs_ = out.GetSendWait();
    bool highlight = false;
    // Chooses the text and sets the flag for the light-red background; the flag starts as false on
    // each poll.
    const std::string status = STREAMOUT_StatusText(sendWaitMs_, &highlight);
    STREAMUI_SetStatus(Lab_Status, QString::fromStdString(status), highlight);
    char line[256];
    // paused_ is tested first, so that no line is taken from the log while paused. With one line
    // per tick, 20 waiting lines need about 4 seconds to appear.
    if (!paused_ && STREAMOUT_ReadLogLine(line, sizeof line)) {
        STREAMUI_AppendLine(ConnectionLog, QString::fromUtf8(line), kMaxLogLines);
    }
}

// Form is passed by reference, so the shared template can store a newly made window in it.
TStreamOutForm* STREAMOUT_ShowForm()
{
    return STREAMUI_ShowForm(Form);
}

TStreamOutForm* STREAMOUT_Form()
{
    return Form;
}

// The template empties Form before it closes and deletes the window, so STREAMOUT_Form() returns
// null during the teardown. Without a window, nothing happens.
void STREAMOUT_CloseForm()
{
    STREAMUI_CloseForm(Form);
}
