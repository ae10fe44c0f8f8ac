// The stream server window.
#include "media/ui/stream_server_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

#include "app/help_menu.h"
#include "app/main_window_services.h"
#include "app/window_registry.h"
#include "config/audio_io_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "engine/recorder.h"
#include "media/audio_file_types.h"
#include "media/server/audio_stream_resource.h"
#include "media/server/audio_stream_server.h"
#include "media/ui/stream_form_parts.h"
#include "util/socket_module.h"

namespace {

// Edits the stream server's part of UConfig, starts and stops the server, and shows its state and
// log. Showing the window runs FormShow, which copies UConfig into the controls, and starts a 200
// ms timer; hiding it stops the timer. StoreSettings goes the opposite way, on Ok and before a
// start, while Cancel merely closes. The timer moves lines from two log rings into the event log
// and refreshes the status. Form holds the window that the functions at the end work on, and the
// destructor resets it.
TStreamServerForm* Form = nullptr;

constexpr int kMaxEventLines = 300;
constexpr int kMaxStatisticsLines = 500;
const char* const kHttpPortText = "-> HTTP";

// The three numbers after the text go to UConfig as a set, and the set identifies the entry: the
// five VT_BLOCK entries share the 8 and differ in flags and sample size.
struct T_FormatChoice {
    const char* Text;
    int FormatAndCompression;
    int DataTypeFlags;
    int SizeOfDataType;
    int FileType;  // of the log file dialog
};

// The position in this table is the item index in the format box. FormatItem also names item 4,
// the 16 bit integer VT_BLOCKs, by its number, so an entry inserted before it shifts that
// fallback.
constexpr T_FormatChoice kFormats[] = {
    {"Compressed Ogg/Vorbis", 3, 0, 2, AUDIO_FILE_TYPE_OGG},
    {"Uncompressed 'raw' 16 bit integer samples", 1, 0, 2, AUDIO_FILE_TYPE_RAW},
    {"Uncompressed, with stream info headers", 7, 0, 2, AUDIO_FILE_TYPE_STREAM_LOG},
    {"Uncompressed VT_BLOCKs without headers, 8 bit integer", 8, 0, 1, AUDIO_FILE_TYPE_VT_BLOCK},
    {"Uncompressed VT_BLOCKs without headers, 16 bit integer", 8, 0, 2, AUDIO_FILE_TYPE_VT_BLOCK},
    {"Uncompressed VT_BLOCKs without headers, 32 bit integer", 8, 0, 4, AUDIO_FILE_TYPE_VT_BLOCK},
    {"Uncompressed VT_BLOCKs without headers, 32 bit float", 8, 2, 4, AUDIO_FILE_TYPE_VT_BLOCK},
    {"Uncompressed VT_BLOCKs without headers, 64 bit float", 8, 2, 8, AUDIO_FILE_TYPE_VT_BLOCK},
};
constexpr int kNumFormats = static_cast<int>(sizeof kFormats / sizeof kFormats[0]);

struct T_ProtocolChoice {
    const char* Text;
    int Protocol;
};

// Box index and table index are the same here too. ChosenProtocol and FormShow use a literal 3 as
// the table's length, so a fourth protocol needs both changed.
constexpr T_ProtocolChoice kProtocols[] = {
    {"off (disabled)", CFG_STREAM_SERVER_OFF},
    {"HTTP", CFG_STREAM_SERVER_HTTP},
    {"raw TCP", CFG_STREAM_SERVER_RAW_TCP},
};

QString FirstLocalAddress()
{
    char address[64] = "";
    return GetOwnIPaddress(0, address) ? QString::fromLatin1(address) : QString();
}

}  // namespace

// The timer stays stopped until showEvent. The read index starts at the oldest line still in the
// ring, which is the write index minus the line count; the ring size is added so that the
// remainder is not taken of a negative number. In a ring of 100, write index 5 and 20 lines give
// (5 + 100 - 20) % 100 = 85.
TStreamServerForm::TStreamServerForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("StreamServerForm");
    setWindowTitle("Audio Stream Server (provider)");
    CreateControls();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TStreamServerForm::Timer1Timer);
    // The audio-stream log from its oldest line on.
    httpLogReadIndex_ = (STREAMSRV_LogWriteIndex + STREAMSRV_LOG_LINES - STREAMSRV_LogLineCount) % STREAMSRV_LOG_LINES;
}

// When the base class destructor runs, this class's hideEvent is no longer reached, so a window
// deleted while visible must clear its pointer here. The comparisons with this spare another
// window's entry.
TStreamServerForm::~TStreamServerForm()
{
    if (STREAMSRV_VisibleWindow == this) STREAMSRV_VisibleWindow = nullptr;
    if (Form == this) Form = nullptr;
}

void TStreamServerForm::CreateControls()
{
    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    outer->addWidget(PageControl1, 1);

    auto* settings = new QWidget(PageControl1);
    settings->setObjectName("TS_Settings");
    auto* grid = new QGridLayout(settings);
    int row = 0;
    grid->addWidget(new QLabel("My name:", settings), row, 0);
    Lab_MyName = new QLabel(settings);
    Lab_MyName->setObjectName("Lab_MyName");
    grid->addWidget(Lab_MyName, row++, 1, 1, 2);
    grid->addWidget(new QLabel("My IP address:", settings), row, 0);
    Lab_MyIpAddress = new QLabel(settings);
    Lab_MyIpAddress->setObjectName("Lab_MyIpAddress");
    grid->addWidget(Lab_MyIpAddress, row++, 1, 1, 2);
    grid->addWidget(new QLabel("Protocol", settings), row, 0);
    CB_Protocol = new QComboBox(settings);
    CB_Protocol->setObjectName("CB_Protocol");
    for (const T_ProtocolChoice& p : kProtocols) CB_Protocol->addItem(p.Text);
    grid->addWidget(CB_Protocol, row++, 1, 1, 2);
    grid->addWidget(new QLabel("Port number", settings), row, 0);
    Ed_PortNumber = STREAMUI_Edit(settings, "Ed_PortNumber");
    // A line edit has no clicked signal, so mouse presses are caught in eventFilter.
    Ed_PortNumber->installEventFilter(this);
    grid->addWidget(Ed_PortNumber, row++, 1, 1, 2);
    grid->addWidget(new QLabel("Format", settings), row, 0);
    CB_FormatAndCompression = new QComboBox(settings);
    CB_FormatAndCompression->setObjectName("CB_FormatAndCompression");
    for (const T_FormatChoice& f : kFormats) CB_FormatAndCompression->addItem(f.Text);
    grid->addWidget(CB_FormatAndCompression, row++, 1, 1, 2);
    Chk_SaveAudioLog = STREAMUI_CheckBox(settings, "Chk_SaveAudioLog", "Save audio log");
    grid->addWidget(Chk_SaveAudioLog, row, 0);
    Ed_StreamLog = STREAMUI_Edit(settings, "Ed_StreamLog");
    grid->addWidget(Ed_StreamLog, row, 1);
    QPushButton* selectLog = STREAMUI_Button(settings, "Btn_SelectLogfile", "...");
    grid->addWidget(selectLog, row++, 2);
    Chk_SendTimestamp = STREAMUI_CheckBox(settings, "Chk_SendTimestamp", "Send timestamps");
    grid->addWidget(Chk_SendTimestamp, row++, 0, 1, 3);
    Chk_AutoReconnect = STREAMUI_CheckBox(settings, "Chk_AutoReconnect", "Reconnect automatically, after");
    grid->addWidget(Chk_AutoReconnect, row, 0);
    QHBoxLayout* delayRow = STREAMUI_DelayRow(settings, &Ed_ReconnSeconds);
    grid->addLayout(delayRow, row++, 1, 1, 2);
    Chk_AutoStart = STREAMUI_CheckBox(settings, "Chk_AutoStart", "Start the server when the program starts");
    grid->addWidget(Chk_AutoStart, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    PageControl1->addTab(settings, "Settings");

    auto* log = new QWidget(PageControl1);
    log->setObjectName("TS_EventLog");
    auto* logLayout = new QVBoxLayout(log);
    EventLog = new QPlainTextEdit(log);
    EventLog->setObjectName("EventLog");
    EventLog->setReadOnly(true);
    logLayout->addWidget(EventLog, 1);
    auto* logButtons = new QHBoxLayout();
    QPushButton* clear = STREAMUI_Button(log, "Btn_ClearConnLog", "Clear");
    QPushButton* copy = STREAMUI_Button(log, "Btn_CopyConnLog", "Copy");
    Btn_PauseLog = STREAMUI_Button(log, "Btn_PauseLog", "Pause");
    logButtons->addWidget(clear);
    logButtons->addWidget(copy);
    logButtons->addWidget(Btn_PauseLog);
    logButtons->addStretch();
    logLayout->addLayout(logButtons);
    PageControl1->addTab(log, "Event log");

    auto* statistics = new QWidget(PageControl1);
    statistics->setObjectName("TS_Statistics");
    auto* statisticsLayout = new QVBoxLayout(statistics);
    Mem_Statistics = new QPlainTextEdit(statistics);
    Mem_Statistics->setObjectName("Mem_Statistics");
    Mem_Statistics->setReadOnly(true);
    statisticsLayout->addWidget(Mem_Statistics, 1);
    QPushButton* update = STREAMUI_Button(statistics, "Btn_UpdateStatistics", "Update");
    statisticsLayout->addWidget(update, 0, Qt::AlignLeft);
    PageControl1->addTab(statistics, "Statistics");

    Mem_Status = new QLabel("--passive--", this);
    Mem_Status->setObjectName("Mem_Status");
    Mem_Status->setMinimumWidth(360);
    outer->addWidget(Mem_Status);

    auto* buttons = new QHBoxLayout();
    Btn_Start = STREAMUI_Button(this, "Btn_Start", "Start");
    Btn_Stop = STREAMUI_Button(this, "Btn_Stop", "Stop");
    Btn_Test = STREAMUI_Button(this, "Btn_Test", "Test");
    QPushButton* ok = STREAMUI_Button(this, "Btn_Ok", "Ok");
    QPushButton* cancel = STREAMUI_Button(this, "Btn_Cancel", "Cancel");
    QPushButton* help = STREAMUI_Button(this, "Btn_Help", "Help");
    for (QPushButton* b : {Btn_Start, Btn_Stop, Btn_Test, ok, cancel, help}) buttons->addWidget(b);
    outer->addLayout(buttons);

    // The boxes and tabs are filled before these connections are made: adding a first entry
    // changes the current index, and the slots would run while some controls do not exist yet.
    // Later, updating_ keeps this slot quiet while FormShow sets the index.
    connect(CB_Protocol, &QComboBox::currentIndexChanged, this, [this] {
        if (updating_ == 0) UpdateProtocolDependentItems();
    });
    connect(selectLog, &QPushButton::clicked, this, &TStreamServerForm::Btn_SelectLogfileClick);
    connect(clear, &QPushButton::clicked, this, &TStreamServerForm::Btn_ClearConnLogClick);
    connect(copy, &QPushButton::clicked, this, &TStreamServerForm::Btn_CopyConnLogClick);
    connect(Btn_PauseLog, &QPushButton::clicked, this, &TStreamServerForm::Btn_PauseLogClick);
    connect(update, &QPushButton::clicked, this, &TStreamServerForm::Btn_UpdateStatisticsClick);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this, statistics] {
        if (PageControl1->currentWidget() == statistics) TS_StatisticsShow();
    });
    connect(Btn_Start, &QPushButton::clicked, this, &TStreamServerForm::Btn_StartClick);
    connect(Btn_Stop, &QPushButton::clicked, this, &TStreamServerForm::Btn_StopClick);
    connect(Btn_Test, &QPushButton::clicked, this, &TStreamServerForm::Btn_TestClick);
    connect(ok, &QPushButton::clicked, this, &TStreamServerForm::Btn_OkClick);
    connect(cancel, &QPushButton::clicked, this, &TStreamServerForm::Btn_CancelClick);
    connect(help, &QPushButton::clicked, this, &TStreamServerForm::Btn_HelpClick);
}

// Finds the entry whose three numbers all match; 8, 2, 8 gives item 7, the 64 bit float VT_BLOCKs.
// Settings that fit no entry still select something: VT_BLOCKs fall back to item 4, other formats
// to item 0, Ogg/Vorbis.
int TStreamServerForm::FormatItem(int formatAndCompression, int dataTypeFlags, int sizeOfDataType)
{
    for (int i = 0; i < kNumFormats; ++i) {
        const T_FormatChoice& f = kFormats[i];
        if (f.FormatAndCompression == formatAndCompression && f.DataTypeFlags == dataTypeFlags &&
            f.SizeOfDataType == sizeOfDataType) {
            return i;
        }
    }
    return formatAndCompression == CFG_STREAM_FORMAT_VT_BLOCKS ? 4 : 0;
}

// The reverse of FormatItem. An index outside the table, such as the -1 of a box without a
// selection, returns false and leaves the outputs untouched.
bool TStreamServerForm::FormatSettings(int item, int* formatAndCompression, int* dataTypeFlags, int* sizeOfDataType)
{
    if (item < 0 || item >= kNumFormats) return false;
    *formatAndCompression = kFormats[item].FormatAndCompression;
    *dataTypeFlags = kFormats[item].DataTypeFlags;
    *sizeOfDataType = kFormats[item].SizeOfDataType;
    return true;
}

// A port of 0 or less is left out, so the browser uses HTTP's default port; 8080 adds ":8080"
// after the local address.
QString TStreamServerForm::TestAddress(const QString& localAddress, int httpPort)
{
    if (localAddress.isEmpty()) return QString();
    QString address = "http://" + localAddress;
    if (httpPort > 0) address += QString(":%1").arg(httpPort);
    return address + "/audiostream.html";
}

int TStreamServerForm::ChosenProtocol() const
{
    const int item = CB_Protocol->currentIndex();
    return item >= 0 && item < 3 ? kProtocols[item].Protocol : CFG_STREAM_SERVER_OFF;
}

void TStreamServerForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    STREAMSRV_VisibleWindow = this;
    FormShow();
    Timer1->start();
}

// Without the timer the log rings are not read, so lines that arrive while the window is hidden
// have to wait there.
void TStreamServerForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (STREAMSRV_VisibleWindow == this) STREAMSRV_VisibleWindow = nullptr;
    Timer1->stop();
}

// Looks on without consuming the press: the base class gets the event as well, so the field still
// handles the click itself.
bool TStreamServerForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Ed_PortNumber && event->type() == QEvent::MouseButtonPress) Ed_PortNumberClick();
    return QWidget::eventFilter(watched, event);
}

// updating_ is raised throughout so that setting the protocol index does not run the update
// halfway. The explicit call near the end does it once, after the port number is in its field,
// where "-> HTTP" may have to replace it.
void TStreamServerForm::FormShow()
{
    ++updating_;
    char name[256] = "";
    Lab_MyName->setText(WSOCK_GetOwnHostName(name, sizeof name) ? QString::fromUtf8(name) : QString("<wsock error>"));
    QString addresses;
    char address[64];
    for (int i = 0; i < 10 && GetOwnIPaddress(i, address); ++i) {
        const QString more = (addresses.isEmpty() ? QString() : QString(" ")) + QString::fromLatin1(address);
        // Stops before the list reaches 200 characters, counting the separating space. With
        // addresses of 39 characters the length grows 39, 79, 119, 159, 199, and a sixth one is
        // left out.
        if (addresses.size() + more.size() >= 200) break;
        addresses += more;
    }
    Lab_MyIpAddress->setText(addresses);
    Ed_PortNumber->setText(QString::number(UConfig.AudioStreamServerPort));
    int protocolItem = 0;
    for (int i = 0; i < 3; ++i) {
        if (kProtocols[i].Protocol == UConfig.AudioStreamServerProtocol) protocolItem = i;
    }
    CB_Protocol->setCurrentIndex(protocolItem);
    // Kept so that Btn_OkClick can tell a fresh change to HTTP from a server that was already set
    // to it.
    shownProtocol_ = UConfig.AudioStreamServerProtocol;
    CB_FormatAndCompression->setCurrentIndex(
        FormatItem(UConfig.AudioStreamServerFormatAndCompression, UConfig.DataTypeFlags, UConfig.SizeOfDataType));
    Ed_StreamLog->setText(QString::fromUtf8(UConfig.OutputAudioLog));
    Chk_SendTimestamp->setChecked((UConfig.StreamOptions & CFG_STREAM_OUTPUT_TIMESTAMPS) != 0);
    Chk_AutoReconnect->setChecked((UConfig.StreamOptions & CFG_STREAM_RECONNECT_OUTPUT) != 0);
    Ed_ReconnSeconds->setText(QString::number(UConfig.OutputStreamReconnTime));
    Chk_AutoStart->setChecked((UConfig.StreamOptions & CFG_STREAM_START_SERVER_AT_START) != 0);
    Chk_SaveAudioLog->setChecked((UConfig.StreamOptions & CFG_STREAM_RECORD_OUTPUT) != 0);
    UpdateProtocolDependentItems();
    --updating_;
}

// Follows the selection in the box before anything is stored. With HTTP the port field holds a
// fixed text instead of a number, and Test becomes available; off disables Start.
void TStreamServerForm::UpdateProtocolDependentItems()
{
    const int protocol = ChosenProtocol();
    const bool http = protocol == CFG_STREAM_SERVER_HTTP;
    QPalette palette = Ed_PortNumber->palette();
    // The normal colour comes from the application's palette, because the field's own palette may
    // still hold the button colour from an earlier HTTP choice.
    palette.setColor(QPalette::Base, http ? palette.color(QPalette::Button) : QApplication::palette().color(QPalette::Base));
    Ed_PortNumber->setPalette(palette);
    Btn_Start->setEnabled(protocol != CFG_STREAM_SERVER_OFF);
    if (http) {
        Ed_PortNumber->setText(kHttpPortText);
        Btn_Test->setEnabled(true);
    } else {
        // Replaces the marker text alone, so a number typed by the user survives a change between
        // off and raw TCP.
        if (Ed_PortNumber->text() == kHttpPortText) Ed_PortNumber->setText(QString::number(UConfig.AudioStreamServerPort));
        Btn_Test->setEnabled(false);
    }
}

// The counterpart of FormShow. The flags are changed one by one, as StreamOptions also holds bits
// that have no box here, such as the running flag.
void TStreamServerForm::StoreSettings()
{
    STREAMUI_SetOption(CFG_STREAM_OUTPUT_TIMESTAMPS, Chk_SendTimestamp->isChecked());
    STREAMUI_SetOption(CFG_STREAM_RECONNECT_OUTPUT, Chk_AutoReconnect->isChecked());
    STREAMUI_SetOption(CFG_STREAM_START_SERVER_AT_START, Chk_AutoStart->isChecked());
    STREAMUI_SetOption(CFG_STREAM_RECORD_OUTPUT, Chk_SaveAudioLog->isChecked());
    UConfig.OutputStreamReconnTime = STREAMUI_ReconnectSeconds(Ed_ReconnSeconds);
    std::snprintf(UConfig.OutputAudioLog, sizeof UConfig.OutputAudioLog, "%s", Ed_StreamLog->text().toUtf8().constData());
    bool ok = false;
    const int port = Ed_PortNumber->text().trimmed().toInt(&ok);
    if (ok) UConfig.AudioStreamServerPort = port;  // "-> HTTP" or no number: the old port stays
    UConfig.AudioStreamServerProtocol = ChosenProtocol();
    int format = 0;
    int flags = 0;
    int size = 2;
    // The three values change together or not at all, since a mix of old and new ones could match
    // no entry in FormatItem.
    if (FormatSettings(CB_FormatAndCompression->currentIndex(), &format, &flags, &size)) {
        UConfig.AudioStreamServerFormatAndCompression = format;
        UConfig.DataTypeFlags = flags;
        UConfig.SizeOfDataType = size;
    }
}

// Storing comes first, as the test reads UConfig. The notice and the HTTP server's window appear
// when HTTP was chosen since the window was shown, not when it was set already.
void TStreamServerForm::Btn_OkClick()
{
    StoreSettings();
    if (UConfig.AudioStreamServerProtocol == CFG_STREAM_SERVER_HTTP && shownProtocol_ != CFG_STREAM_SERVER_HTTP) {
        APP_ShowMessageBox("For HTTP, Telvoro's integrated HTTP server\nmust be used (_audiostream.ogg on the HTTP port) .",
                           "Telvoro");
        ShowHttpServerForm();
    }
    close();
}

// Stores first, so that UConfig holds what the window shows when the server starts. Calling the
// timer's slot directly shows the new state at once instead of up to 200 ms later.
void TStreamServerForm::Btn_StartClick()
{
    StoreSettings();
    STREAMSRV_StartOrMarkLost();
    Timer1Timer();
}

// Besides the stop itself this sets the reconnect countdown to -1 and clears the running flag,
// which StoreSettings does not touch.
void TStreamServerForm::Btn_StopClick()
{
    STREAMSRV_Stop();
    SOUND_StreamOutputReconnectCountdown = -1;
    UConfig.StreamOptions &= ~CFG_STREAM_SERVER_RUNNING;
    Timer1Timer();
}

// Edits not yet stored are lost, as the next showEvent refills the controls from UConfig; what
// Start has stored stays.
void TStreamServerForm::Btn_CancelClick()
{
    close();
}

void TStreamServerForm::Btn_HelpClick()
{
    APP_ShowHelpTopic(241);
}

void TStreamServerForm::Ed_PortNumberClick()
{
    if (updating_ == 0 && ChosenProtocol() == CFG_STREAM_SERVER_HTTP) ShowHttpServerForm();
}

// Uses the HTTP server's port from MConfig, not the port field, as the button is enabled for HTTP
// alone. The tab is found by the object name given in CreateControls, so the two must match.
void TStreamServerForm::Btn_TestClick()
{
    const QString address = TestAddress(FirstLocalAddress(), MConfig.HttpPortNr);
    if (address.isEmpty()) return;
    PageControl1->setCurrentWidget(PageControl1->findChild<QWidget*>("TS_EventLog"));
    QDesktopServices::openUrl(QUrl(address));
}

void TStreamServerForm::Btn_SelectLogfileClick()
{
    const int item = CB_FormatAndCompression->currentIndex();
    STREAMUI_SelectLogfile(this, Ed_StreamLog, item >= 0 && item < kNumFormats ? kFormats[item].FileType : AUDIO_FILE_TYPE_OGG);
}

void TStreamServerForm::Btn_ClearConnLogClick()
{
    EventLog->clear();
}

void TStreamServerForm::Btn_CopyConnLogClick()
{
    STREAMUI_CopyToClipboard(EventLog);
}

// Pauses the display, not the server: Timer1Timer skips both rings while paused_ is set, but still
// refreshes the status.
void TStreamServerForm::Btn_PauseLogClick()
{
    paused_ = !paused_;
    Btn_PauseLog->setText(paused_ ? "Continue" : "Pause");
}

void TStreamServerForm::TS_StatisticsShow()
{
    Mem_Statistics->clear();
    const QStringList lines = QString::fromStdString(STREAMSRV_StatisticsText(TIM_GetCurrentUnixTime())).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) STREAMUI_AppendLine(Mem_Statistics, line, kMaxStatisticsLines);
}

void TStreamServerForm::Btn_UpdateStatisticsClick()
{
    TS_StatisticsShow();
}

void TStreamServerForm::Timer1Timer()
{
    if (!paused_) {
        char line[256];
        // Takes one line per tick, so at 200 ms this ring supplies up to five lines a second.
        if (STREAMOUT_ReadFromRing(&StreamSrvEventLog, line, sizeof line)) {
            STREAMUI_AppendLine(EventLog, QString::fromUtf8(line), kMaxEventLines);
        }
        // Catches up with all lines written since the last tick. Equal indexes mean nothing new;
        // after the last slot the remainder leads back to slot 0.
        while (httpLogReadIndex_ != STREAMSRV_LogWriteIndex) {
            STREAMUI_AppendLine(EventLog, QString::fromUtf8(STREAMSRV_LogRing[httpLogReadIndex_].Text), kMaxEventLines);
            httpLogReadIndex_ = (httpLogReadIndex_ + 1) % STREAMSRV_LOG_LINES;
        }
    }
    bool highlight = false;
    const std::string status = STREAMSRV_StatusText(&highlight);
    STREAMUI_SetStatus(Mem_Status, QString::fromStdString(status), highlight);
}

TStreamServerForm* STREAMSRV_ShowForm()
{
    return STREAMUI_ShowForm(Form);
}

// Null until the window has been created and again after its deletion, so callers must check.
TStreamServerForm* STREAMSRV_Form()
{
    return Form;
}

void STREAMSRV_CloseForm()
{
    STREAMUI_CloseForm(Form);
}
