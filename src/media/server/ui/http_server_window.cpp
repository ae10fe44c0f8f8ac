// The HTTP server window.
#include "media/server/ui/http_server_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "media/server/http_connections.h"
#include "media/server/http_server.h"
#include "media/server/ip_block_lists.h"
#include "media/server/owrx_templates.h"
#include "media/server/web_receiver.h"
#include "media/ui/stream_server_form.h"
#include "util/help_launcher.h"
#include "util/socket_module.h"

namespace {

// Holds the one server window, made by HTTPSRVUI_ShowForm and deleted only by HTTPSRVUI_CloseForm;
// closing the window by its frame merely hides it. The window copies MConfig into its fields on
// each show and writes them back on Apply, while the log and remote-control check boxes act at
// once. A 200 ms timer, running from show to close, copies new entries of the server's log ring
// into the view and refreshes the statistics and client pages.
THttpSrvForm* Form = nullptr;

// These two numbers are tab positions, so they depend on the order of the page() calls in
// CreateControls: Config is 0, Event Log 3, Statistics 4, Clients 5. A page inserted before them
// shifts both, and the upper limit in HTTPSRVUI_ApplyWindowSettings too.
constexpr int TAB_STATISTICS = 4;
constexpr int TAB_CLIENTS = 5;
// Counts lines in the view, not log entries: an entry whose text holds line feeds takes several.
constexpr int MAX_DISPLAYED_LINES = 1000;
constexpr int KEYWORD_ROWS = 101;

// Formats a Unix time in UTC, either as time of day with milliseconds and a trailing blank or as
// date and time without fraction. 3661.25 with milliseconds gives "01:01:01.250 ": the whole
// seconds go through gmtime_r, and the remaining 0.25 times 1000 gives 250.
QString UtcText(double unixTime, bool milliseconds)
{
    const auto seconds = static_cast<time_t>(unixTime);
    tm t{};
    gmtime_r(&seconds, &t);
    char text[40];
    if (milliseconds) {
        const int ms = static_cast<int>((unixTime - static_cast<double>(seconds)) * 1000.0);
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d ", t.tm_hour, t.tm_min, t.tm_sec, ms);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                      t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
    return QString::fromLatin1(text);
}

// Only the low four bits choose the colour; the bits above them are for the filter in Timer1Timer.
// Category 0x23 therefore gets the colour of 3, and 0 or anything above 4 stays white.
QColor CategoryColour(uint32_t category)
{
    switch (category & 0x0F) {
    case 1: return QColor(0xC0, 0xFF, 0xC0);
    case 2: return QColor(0xFF, 0xFF, 0xA0);
    case 3: return QColor(0xFF, 0xB0, 0xB0);
    case 4: return QColor(0xFF, 0xB0, 0xFF);
    default: return QColor(Qt::white);
    }
}

// The result has exactly column characters and ends with a blank, so neighbouring columns never
// touch. For column 16, a text of 16 characters is cut to 15 plus the blank, while one of 15 is
// just padded.
QString PadTo(const QString& text, int column)
{
    if (text.size() >= column) return text.left(column - 1) + ' ';
    return text.leftJustified(column, ' ');
}

// Changes one bit in the configuration and then copies the whole word to the server's
// HTTPSRV_Options, so the two agree after each call. Setting a bit in only one of them would be
// undone, or left without effect, at the next call.
void SetOption(int32_t bit, bool on)
{
    if (on) {
        MConfig.HttpOptions |= bit;
    } else {
        MConfig.HttpOptions &= ~bit;
    }
    HTTPSRV_Options = MConfig.HttpOptions;
}

QFont CourierNew()
{
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

}  // namespace

THttpSrvForm::THttpSrvForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("HttpSrvForm");
    setWindowTitle("Telvoro HTTP Server");
    CreateControls();
    // The timer is only prepared here; showEvent starts it and FormClose stops it, so a window
    // that was never shown does no periodic work.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &THttpSrvForm::Timer1Timer);
}

// Builds the pages and connects the signals last, because the handlers reach into controls of
// several pages and need them all to exist. Labels made without a parent are adopted by the page
// when its layout takes them.
void THttpSrvForm::CreateControls()
{
    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    outer->addWidget(PageControl1);
    StatusBar = new QLabel(this);
    StatusBar->setObjectName("StatusBar");
    outer->addWidget(StatusBar);

    const auto edit = [](QWidget* parent, const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        return e;
    };
    const auto button = [this](QWidget* parent, const char* name, const char* caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(name);
        (void)this;
        return b;
    };
    const auto memo = [](QWidget* parent, const char* name) {
        auto* m = new QPlainTextEdit(parent);
        m->setObjectName(name);
        m->setReadOnly(true);
        m->setFont(CourierNew());
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        return m;
    };
    // addTab takes ownership of the page and gives it the next tab index, so the order of these
    // calls fixes the TAB_ constants and the page number kept in UConfig.
    const auto page = [this](const char* name, const char* caption) {
        auto* w = new QWidget;
        w->setObjectName(name);
        PageControl1->addTab(w, caption);
        return w;
    };
    const auto check = [](QWidget* parent, const char* name, const char* caption) {
        auto* c = new QCheckBox(caption, parent);
        c->setObjectName(name);
        return c;
    };

    // Config
    auto* config = page("TS_Config", "Config");
    auto* grid = new QGridLayout(config);
    grid->addWidget(new QLabel("Local IP Addresses  :"), 0, 0);
    Lab_MyIpAddress = new QLabel(config);
    Lab_MyIpAddress->setObjectName("Lab_MyIpAddress");
    grid->addWidget(Lab_MyIpAddress, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Network name of this machine :"), 1, 0);
    Lab_MyName = new QLabel(config);
    Lab_MyName->setObjectName("Lab_MyName");
    grid->addWidget(Lab_MyName, 1, 1, 1, 2);
    grid->addWidget(new QLabel("HTTP Server Port (default=80) : "), 2, 0);
    Ed_ServerPort = edit(config, "Ed_ServerPort");
    grid->addWidget(Ed_ServerPort, 2, 1);
    grid->addWidget(new QLabel("Root directory for HTTP Server \"pages\"  :"), 3, 0);
    Ed_RootDir = edit(config, "Ed_RootDir");
    grid->addWidget(Ed_RootDir, 3, 1);
    auto* selDir = button(config, "Btn_SelDirectory", "...");
    grid->addWidget(selDir, 3, 2);
    grid->addWidget(new QLabel("Bandwidth Limit for each client "), 4, 0);
    Ed_BandwidthLimit = edit(config, "Ed_BandwidthLimit");
    Ed_BandwidthLimit->setToolTip("0 = no bandwidth limit");
    grid->addWidget(Ed_BandwidthLimit, 4, 1);
    grid->addWidget(new QLabel("KByte/sec"), 4, 2);
    grid->addWidget(new QLabel("Update images when older than"), 5, 0);
    Ed_MaxFileAge = edit(config, "Ed_MaxFileAge");
    grid->addWidget(Ed_MaxFileAge, 5, 1);
    grid->addWidget(new QLabel("milliseconds"), 5, 2);
    grid->addWidget(new QLabel("Max number of connections"), 6, 0);
    Ed_MaxNumClients = edit(config, "Ed_MaxNumClients");
    Ed_MaxNumClients->setText("10");
    // The server's limit is fixed; the field is shown for what it tells, not edited.
    Ed_MaxNumClients->setEnabled(false);
    grid->addWidget(Ed_MaxNumClients, 6, 1);
    grid->addWidget(new QLabel("clients"), 6, 2);
    Chk_EnableHttpServer = check(config, "Chk_EnableHttpServer", "enable HTTP Server");
    Chk_EnableRemoteCtrl = check(config, "Chk_EnableRemoteCtrl", "allow remote clients to control my radio");
    Chk_EnableIProcCalls = check(config, "Chk_EnableIProcCalls", "allow  _iproc.html and  _ifunc.html");
    grid->addWidget(Chk_EnableHttpServer, 7, 0, 1, 3);
    grid->addWidget(Chk_EnableRemoteCtrl, 8, 0, 1, 3);
    grid->addWidget(Chk_EnableIProcCalls, 9, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    auto* apply = button(config, "Btn_Apply", "Apply");
    auto* test = button(config, "Btn_Test", "Test (browser)");
    auto* audio = button(config, "Btn_AudioStream", "Audio stream..");
    auto* help = button(config, "Btn_Help", "&Help");
    // "(see manual)" is a link into the manual's page on the server.
    auto* manual = new QLabel("<a href=\"manual\">(see manual)</a>", config);
    manual->setObjectName("Lab_SeeManual");
    manual->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel does not open links by itself unless told to, so the href text is never followed; the
    // click only opens the help topic.
    connect(manual, &QLabel::linkActivated, this, [] { HELP_ShowTopic(230); });
    for (QWidget* w : {static_cast<QWidget*>(apply), static_cast<QWidget*>(test), static_cast<QWidget*>(audio),
                       static_cast<QWidget*>(help), static_cast<QWidget*>(manual)}) {
        buttons->addWidget(w);
    }
    grid->addLayout(buttons, 10, 0, 1, 3);
    // The folder actually served: the pages shipped with the program stand in for a default
    // folder that a fresh data folder lacks.
    Lab_ServedFolder = new QLabel(config);
    Lab_ServedFolder->setObjectName("Lab_ServedFolder");
    Lab_ServedFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(Lab_ServedFolder, 11, 0, 1, 3);
    grid->setRowStretch(12, 1);

    // Config (2)
    auto* config2 = page("TS_Config2", "Config (2)");
    auto* v2 = new QVBoxLayout(config2);
    v2->addWidget(new QLabel("Server hostname or public IP + port to access the server from the internet  (not just LAN)"));
    Ed_Server_Hostname = edit(config2, "Ed_Server_Hostname");
    v2->addWidget(Ed_Server_Hostname);
    v2->addStretch(1);

    // Web RX Config
    auto* webrx = page("TS_WebRxConfig", "Web RX Config");
    auto* v3 = new QVBoxLayout(webrx);
    v3->addWidget(new QLabel("Keywords for the HTML template file and custom WebSocket  frames"));
    SG_WebTemplateKeywords = new QTableWidget(KEYWORD_ROWS, 4, webrx);
    SG_WebTemplateKeywords->setObjectName("SG_WebTemplateKeywords");
    SG_WebTemplateKeywords->setHorizontalHeaderLabels(
        {"Nr.", "Keyword", "Access", "Replacement Text (@ begins an expression)"});
    SG_WebTemplateKeywords->horizontalHeader()->setStretchLastSection(true);
    v3->addWidget(SG_WebTemplateKeywords);
    auto* applyOwrx = button(webrx, "Btn_TestAndApplOWRXConfig", "Apply and Test (open a client in web browser)");
    auto* helpWebRx = button(webrx, "Btn_HelpWebRxConfig", "Help");
    auto* webrxButtons = new QHBoxLayout;
    webrxButtons->addWidget(applyOwrx);
    webrxButtons->addWidget(helpWebRx);
    webrxButtons->addStretch(1);
    v3->addLayout(webrxButtons);
    connect(helpWebRx, &QPushButton::clicked, this, [] { HELP_ShowTopic(229); });

    // Event Log
    auto* log = page("TS_EventLog", "Event Log");
    auto* v4 = new QVBoxLayout(log);
    auto* checks = new QHBoxLayout;
    Chk_ShowFileRequests = check(log, "Chk_ShowFileRequests", "requests");
    Chk_ShowHttpConnects = check(log, "Chk_ShowHttpConnects", "conn's");
    Chk_ShowOWRX = check(log, "Chk_ShowOWRX", "msgs");
    Chk_ShowTimestamps = check(log, "Chk_ShowTimestamps", "time");
    Chk_VerboseLog = check(log, "Chk_VerboseLog", "verbose");
    for (QCheckBox* c : {Chk_ShowFileRequests, Chk_ShowHttpConnects, Chk_ShowOWRX, Chk_ShowTimestamps, Chk_VerboseLog}) {
        checks->addWidget(c);
        // clicked comes from user action and not from setChecked, so filling the boxes in FormShow
        // does not run the handler. One handler serves the five boxes because it stores all five
        // bits each time.
        connect(c, &QCheckBox::clicked, this, &THttpSrvForm::LogCheckBoxClick);
    }
    auto* clear = button(log, "Btn_Clear", "Clear");
    Btn_PauseLog = button(log, "Btn_PauseLog", "Pause");
    auto* helpLog = button(log, "Btn_HelpEventLog", "Help");
    checks->addWidget(clear);
    checks->addWidget(Btn_PauseLog);
    checks->addWidget(helpLog);
    v4->addLayout(checks);
    Mem_EventLog = new QTextEdit(log);
    Mem_EventLog->setObjectName("Mem_EventLog");
    Mem_EventLog->setReadOnly(true);
    Mem_EventLog->setAcceptRichText(false);
    Mem_EventLog->setFont(CourierNew());
    Mem_EventLog->setLineWrapMode(QTextEdit::NoWrap);
    Mem_EventLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Mem_EventLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* copy = menu.addAction("&Copy");
        copy->setObjectName("MI_EventLog_CopyToClipboard");
        connect(copy, &QAction::triggered, Mem_EventLog, &QTextEdit::copy);
        // exec returns only after the menu has closed, so the menu can live on the stack and takes
        // its action and connection with it.
        menu.exec(Mem_EventLog->mapToGlobal(at));
    });
    v4->addWidget(Mem_EventLog);

    // Statistics
    auto* stats = page("TS_Statistics", "Statistics");
    auto* v5 = new QVBoxLayout(stats);
    Btn_PauseStatistics = button(stats, "Btn_PauseStatistics", "Pause");
    v5->addWidget(Btn_PauseStatistics, 0, Qt::AlignLeft);
    Mem_Statistics = memo(stats, "Mem_Statistics");
    v5->addWidget(Mem_Statistics);

    // Clients
    auto* clients = page("TS_Clients", "Clients");
    auto* v6 = new QVBoxLayout(clients);
    auto* row = new QHBoxLayout;
    Btn_PauseClientList = button(clients, "Btn_PauseClientList", "Pause");
    Ed_MsgToClient = edit(clients, "Ed_MsgToClient");
    Ed_MsgToClient->setMaxLength(255);
    // Messages to web clients are not sent by this program; the buttons are shown disabled.
    auto* sendAll = button(clients, "Btn_SendMsgToAllClients", "Send msg to all clients");
    auto* sendOne = button(clients, "Btn_SendMsgToClient", "Send to selected client");
    sendAll->setEnabled(false);
    sendOne->setEnabled(false);
    auto* helpClients = button(clients, "Btn_HelpOnWebSDRClients", "Help");
    for (QWidget* w : {static_cast<QWidget*>(Btn_PauseClientList), static_cast<QWidget*>(Ed_MsgToClient),
                       static_cast<QWidget*>(sendAll), static_cast<QWidget*>(sendOne),
                       static_cast<QWidget*>(helpClients)}) {
        row->addWidget(w);
    }
    v6->addLayout(row);
    Mem_Clients = memo(clients, "Mem_Clients");
    v6->addWidget(Mem_Clients);

    connect(apply, &QPushButton::clicked, this, &THttpSrvForm::Btn_ApplyClick);
    connect(test, &QPushButton::clicked, this, &THttpSrvForm::Btn_TestClick);
    connect(audio, &QPushButton::clicked, this, &THttpSrvForm::Btn_AudioStreamClick);
    connect(selDir, &QPushButton::clicked, this, &THttpSrvForm::Btn_SelDirectoryClick);
    connect(applyOwrx, &QPushButton::clicked, this, &THttpSrvForm::Btn_TestAndApplOWRXConfigClick);
    connect(clear, &QPushButton::clicked, this, &THttpSrvForm::Btn_ClearClick);
    connect(Btn_PauseLog, &QPushButton::clicked, this, &THttpSrvForm::Btn_PauseLogClick);
    connect(Btn_PauseStatistics, &QPushButton::clicked, this, &THttpSrvForm::Btn_PauseStatisticsClick);
    connect(Btn_PauseClientList, &QPushButton::clicked, this, &THttpSrvForm::Btn_PauseClientListClick);
    connect(Chk_EnableRemoteCtrl, &QCheckBox::clicked, this, &THttpSrvForm::Chk_EnableRemoteCtrlClick);
    connect(help, &QPushButton::clicked, this, [] { HELP_ShowTopic(228); });
    connect(helpLog, &QPushButton::clicked, this, [] { HELP_ShowTopic(231); });
    connect(helpClients, &QPushButton::clicked, this, [] { HELP_ShowTopic(232); });
    // Fills a page as soon as it is opened instead of waiting up to a second for the timer. This
    // ignores the pause flags, so a paused page is still refreshed once on each switch to it.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == TAB_STATISTICS) TS_StatisticsShow();
        if (index == TAB_CLIENTS) TS_ClientsShow();
    });
}

// Each show event reloads the fields from the configuration, so text that was typed but not
// applied is replaced.
void THttpSrvForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
    Timer1->start();
}

// The position is read before the base class handles the event, while the window still has its
// shown geometry. The event is not refused, and the object stays alive for the next show.
void THttpSrvForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void THttpSrvForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    StatusBar->setText(QString("Resizing: %1 * %2 pixels.").arg(width()).arg(height()));
}

// Copies the configuration into the controls. updating_ stays above 0 meanwhile, so check box
// handlers that run during the fill return without writing half-loaded states back into MConfig;
// the increment and decrement must stay paired.
void THttpSrvForm::FormShow()
{
    ++updating_;
    char name[256];
    Lab_MyName->setText(WSOCK_GetOwnHostName(name, sizeof name) ? QString::fromUtf8(name) : "<wsock error>");
    QString addresses;
    char address[16];
    // Asks for addresses by rising index until the call reports none. The length test is made
    // before appending, so the last address can carry the text past 200 characters, and left(200)
    // then cuts it. The 16 bytes hold a dotted IPv4 address of 15 characters and its terminator.
    for (int i = 0; GetOwnIPaddress(i, address) && addresses.size() < 200; ++i) {
        if (!addresses.isEmpty()) addresses += ' ';
        addresses += QString::fromLatin1(address);
    }
    Lab_MyIpAddress->setText(addresses.left(200));
    Ed_ServerPort->setText(QString::number(MConfig.HttpPortNr));
    Ed_RootDir->setText(QString::fromUtf8(MConfig.WebPageDir));
    ShowServedFolder();
    Ed_Server_Hostname->setText(QString::fromUtf8(MConfig.ServerHostnameOrPublicIP));
    Ed_MaxFileAge->setText(QString::number(MConfig.MaxFileAge_ms));
    Ed_BandwidthLimit->setText(QString::number(MConfig.BandwidthLimit));
    const int32_t o = MConfig.HttpOptions;
    Chk_EnableHttpServer->setChecked((o & CFG_HTTP_SERVER_ON) != 0);
    Chk_EnableRemoteCtrl->setChecked((o & HTTPSRV_OPT_REMOTE_CONTROL) != 0);
    Chk_EnableIProcCalls->setChecked((o & HTTPSRV_OPT_INTERPRETER_CALLS) != 0);
    Chk_ShowFileRequests->setChecked((o & HTTPSRV_OPT_SHOW_REQUESTS) != 0);
    Chk_ShowHttpConnects->setChecked((o & HTTPSRV_OPT_SHOW_CONNECTIONS) != 0);
    Chk_ShowOWRX->setChecked((o & HTTPSRV_OPT_SHOW_OWRX) != 0);
    Chk_ShowTimestamps->setChecked((o & HTTPSRV_OPT_TIMESTAMPS) != 0);
    Chk_VerboseLog->setChecked((o & HTTPSRV_OPT_VERBOSE) != 0);
    FillKeywordGrid();
    // The statistics are filled whichever page is open, so the text is present before the first
    // timer refresh.
    TS_StatisticsShow();
    --updating_;
}

// Stops the refresh and keeps position and page in UConfig. The Visible flag is left alone here;
// only HTTPSRVUI_SaveWindowSettings writes it.
void THttpSrvForm::FormClose()
{
    Timer1->stop();
    HTTPSRVUI_GetWindowSettings(this);
}

// Takes the fields over into MConfig with the server stopped, then starts it again only if its
// enable box is checked. The stop comes first so that port, folder, options and keyword table do
// not change under a running server; it happens even if no field was changed.
void THttpSrvForm::Btn_ApplyClick()
{
    HTTPSRV_Stop();
    bool ok = false;
    // toInt returns 0 for text that is no number, so ok is needed to tell a typed 0 from a
    // failure. An empty port field gives 80, and "abc" as file age gives 1000 below.
    int value = Ed_ServerPort->text().trimmed().toInt(&ok);
    MConfig.HttpPortNr = ok ? value : 80;
    // The text is cut to 255 bytes after the conversion to UTF-8, since the limit is one of bytes
    // and not of characters; snprintf also bounds the copy by the size of the field and terminates
    // it.
    std::snprintf(MConfig.WebPageDir, sizeof MConfig.WebPageDir, "%s", Ed_RootDir->text().toUtf8().left(255).constData());
    std::snprintf(MConfig.ServerHostnameOrPublicIP, sizeof MConfig.ServerHostnameOrPublicIP, "%s",
                  Ed_Server_Hostname->text().toUtf8().left(255).constData());
    value = Ed_MaxFileAge->text().trimmed().toInt(&ok);
    MConfig.MaxFileAge_ms = ok ? value : 1000;
    value = Ed_BandwidthLimit->text().trimmed().toInt(&ok);
    // 0 means no limit, so unreadable text here lifts the limit. The server reads its own
    // variable, which is why the value is copied on the next line.
    MConfig.BandwidthLimit = ok ? value : 0;
    HTTPSRV_BandwidthLimit = MConfig.BandwidthLimit;
    SetOption(CFG_HTTP_SERVER_ON, Chk_EnableHttpServer->isChecked());
    SetOption(HTTPSRV_OPT_REMOTE_CONTROL, Chk_EnableRemoteCtrl->isChecked());
    SetOption(HTTPSRV_OPT_INTERPRETER_CALLS, Chk_EnableIProcCalls->isChecked());
    StoreKeywordGrid();
    if ((MConfig.HttpOptions & CFG_HTTP_SERVER_ON) != 0) {
        // 512 is 0x200, one of the bits in the fixed 0x300 part of the filter in Timer1Timer,
        // which no check box can switch off.
        HTTPSRV_Log(512, "Restarting server with new configuration");
        // The server gets this window and a message number along with port and folder. The block
        // lists are loaded only after a start that returned nonzero.
        if (HTTPSRV_Start(MConfig.HttpPortNr, this, MConfig.WebPageDir, HTTPSRV_WINDOW_MESSAGE) != 0) {
            HTTPAPP_LoadIPBlockLists();
        }
    }
    // Must come after the start or stop, because the text depends on whether the server is running
    // now.
    ShowServedFolder();
}

// Shows the folder the running server reports, or, with the server stopped, the one that would be
// chosen for the configured folder. Converting the first choice to std::string gives both branches
// one type and an owned copy.
void THttpSrvForm::ShowServedFolder()
{
    const std::string folder =
        HTTPSRV_IsRunning() ? std::string(HTTPSRV_GetRootDir()) : HTTPSRV_PageFolderToServe(MConfig.WebPageDir);
    Lab_ServedFolder->setText(QString("Pages served from : %1").arg(QString::fromUtf8(folder.c_str())));
}

// Opens the first own address of this machine with the port from MConfig, not from the field, so a
// newly typed port counts only after Apply. Port 8080 adds ":8080"; a port of 0 or less adds
// nothing, leaving the browser to its default. Without an own address nothing happens.
void THttpSrvForm::Btn_TestClick()
{
    char address[16];
    if (!GetOwnIPaddress(0, address)) return;
    QString url = QString("http://") + address;
    if (MConfig.HttpPortNr > 0) url += QString(":%1").arg(MConfig.HttpPortNr);
    // The help's browser first (the one the user chose for help pages), the desktop's handler
    // when that does not start.
    if (HELP_OpenInBrowser(url.toUtf8().constData(), "", false) == 0) QDesktopServices::openUrl(QUrl(url));
}

// Stores the grid, writes it to the configuration file and then opens the browser; the order lets
// the file hold the grid as now shown. The other pages' fields are not read and the server is not
// restarted here.
void THttpSrvForm::Btn_TestAndApplOWRXConfigClick()
{
    StoreKeywordGrid();
    std::string path = HTTPSRV_PageFolderToServe(MConfig.WebPageDir);
    // Adds the separator only if it is lacking: "/srv/pages" and "/srv/pages/" both lead to
    // "/srv/pages/xq_webrx_config.txt". An empty path stays empty, so the bare file name is then
    // relative to the working directory.
    if (!path.empty() && path.back() != '/') path += '/';
    OWRX_SaveConfig((path + "xq_webrx_config.txt").c_str());
    Btn_TestClick();
}

// The user picks a file, but only its folder is used. The folder goes into MConfig at once,
// without Apply; a cancelled dialog returns an empty name and changes nothing.
void THttpSrvForm::Btn_SelDirectoryClick()
{
    const QString file = QFileDialog::getOpenFileName(
        this, "Select HTTP server web pages", Ed_RootDir->text() + "/index.html",
        "HTML documents (*.html);;OpenWebRX template (*.wrx)");
    if (file.isEmpty()) return;
    const QString folder = QFileInfo(file).absolutePath();
    std::snprintf(MConfig.WebPageDir, sizeof MConfig.WebPageDir, "%s", folder.toUtf8().left(255).constData());
    Ed_RootDir->setText(folder);
}

void THttpSrvForm::Btn_ClearClick()
{
    Mem_EventLog->clear();
    displayedLines_ = 0;
    // Skips everything logged so far, or the next tick would go on with unread entries. The ring
    // itself is not emptied, so a later click on a log check box brings its entries back.
    logReadIndex_ = HTTPSRV_LogWriteIndex;
    // A redraw still pending would refill the view just cleared.
    redrawLog_ = false;
}

namespace {

// The caption names what the next click will do, so it is "Continue" while the flag is set. The
// flag only stops the display; the server keeps logging and counting.
void TogglePause(bool* flag, QPushButton* button)
{
    *flag = !*flag;
    button->setText(*flag ? "Continue" : "Pause");
}

}  // namespace

void THttpSrvForm::Btn_PauseLogClick()
{
    TogglePause(&logPaused_, Btn_PauseLog);
}

void THttpSrvForm::Btn_PauseStatisticsClick()
{
    TogglePause(&statisticsPaused_, Btn_PauseStatistics);
}

void THttpSrvForm::Btn_PauseClientListClick()
{
    TogglePause(&clientsPaused_, Btn_PauseClientList);
}

// Takes effect at once, unlike the boxes for the server itself and the interpreter calls, which
// wait for Apply.
void THttpSrvForm::Chk_EnableRemoteCtrlClick()
{
    if (updating_ > 0) return;
    SetOption(HTTPSRV_OPT_REMOTE_CONTROL, Chk_EnableRemoteCtrl->isChecked());
}

// Stores the five log options at once and asks for a redraw, so that entries already in the ring
// are filtered and stamped anew. The redraw itself happens in the next timer tick.
void THttpSrvForm::LogCheckBoxClick()
{
    if (updating_ > 0) return;
    SetOption(HTTPSRV_OPT_SHOW_REQUESTS, Chk_ShowFileRequests->isChecked());
    SetOption(HTTPSRV_OPT_SHOW_CONNECTIONS, Chk_ShowHttpConnects->isChecked());
    SetOption(HTTPSRV_OPT_SHOW_OWRX, Chk_ShowOWRX->isChecked());
    SetOption(HTTPSRV_OPT_TIMESTAMPS, Chk_ShowTimestamps->isChecked());
    SetOption(HTTPSRV_OPT_VERBOSE, Chk_VerboseLog->isChecked());
    redrawLog_ = true;
}

void THttpSrvForm::TS_StatisticsShow()
{
    // A refresh every second must not take away what the user has selected to copy.
    QTextCursor cursor = Mem_Statistics->textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    Mem_Statistics->setPlainText(StatisticsText());
    // characterCount includes the final paragraph mark, so the last valid cursor position is one
    // less: 300 characters of text give a count of 301 and an end of 300.
    const int end = Mem_Statistics->document()->characterCount() - 1;
    cursor = Mem_Statistics->textCursor();
    // The anchor is set first and the position then moved with KeepAnchor, which restores the
    // selection together with its direction. Both are limited to end because the new text can be
    // shorter than the old one.
    cursor.setPosition(std::min(anchor, end));
    cursor.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    Mem_Statistics->setTextCursor(cursor);
}

void THttpSrvForm::TS_ClientsShow()
{
    Mem_Clients->setPlainText(ClientsText());
}

void THttpSrvForm::Btn_AudioStreamClick()
{
    STREAMSRV_ShowForm();
}

// Appends one ring entry at the end of the view, one text block for each line of its text. The
// filter has been applied by Timer1Timer before the call.
void THttpSrvForm::AppendLogLine(int index)
{
    const HTTPSRV_LOG_LINE& line = HTTPSRV_LogRing[index];
    const bool timestamps = (MConfig.HttpOptions & HTTPSRV_OPT_TIMESTAMPS) != 0;
    // Log texts come from the network: they enter the view as plain text, never as markup.
    const QStringList parts = QString::fromUtf8(line.Text).remove('\r').split('\n');
    QTextCursor cursor(Mem_EventLog->document());
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    block.setBackground(CategoryColour(line.Category));
    for (int i = 0; i < parts.size(); ++i) {
        QString text;
        if (i == 0) {
            text = timestamps ? UtcText(line.Time, true) + parts[i] : parts[i];
        } else {
            // Later lines of an entry are indented instead of stamped again, so they can be told
            // from new entries.
            text = (timestamps ? QString(7, ' ') : QString(2, ' ')) + parts[i];
        }
        // An empty document already has one block, so the very first line goes into it without a
        // new one. displayedLines_ thereby equals the number of blocks, which the trimming in
        // Timer1Timer relies on; whoever clears the view must set it to 0.
        if (displayedLines_ > 0 || i > 0) cursor.insertBlock();
        // The background belongs to the block, so it colours the whole row; it is set each time
        // because a new block takes over the format of the one before.
        cursor.setBlockFormat(block);
        cursor.insertText(text);
        ++displayedLines_;
    }
}

void THttpSrvForm::Timer1Timer()
{
    // Counts 200 ms ticks for the division by 5 below. The wrap at 32768 keeps the number small;
    // as 32768 is no multiple of 5, one interval per wrap is only 3 ticks long.
    tickCounter_ = (tickCounter_ + 1) % 32768;
    // A requested redraw passes even while the log is paused, so a click on a filter box shows its
    // result at once. That single pass also shows entries that arrived during the pause.
    if (!logPaused_ || redrawLog_) {
        const auto started = std::chrono::steady_clock::now();
        int shown = 0;
        if (redrawLog_) {
            // Equal read and write indexes mean "nothing to show", so in a full ring the redraw
            // cannot begin at the write index and begins one slot after it. Before the ring has
            // filled, the entries start at 0.
            logReadIndex_ = HTTPSRV_LogLineCount >= HTTPSRV_LOG_LINES ? (HTTPSRV_LogWriteIndex + 1) % HTTPSRV_LOG_LINES : 0;
            Mem_EventLog->clear();
            displayedLines_ = 0;
            redrawLog_ = false;
        }
        if (logReadIndex_ != HTTPSRV_LogWriteIndex) {
            // The bits of 0x300 are always let through; the four options add 0x10 to 0x80.
            uint32_t filter = 0x300;
            const int32_t o = MConfig.HttpOptions;
            if ((o & HTTPSRV_OPT_SHOW_CONNECTIONS) != 0) filter |= 0x10;
            if ((o & HTTPSRV_OPT_SHOW_REQUESTS) != 0) filter |= 0x20;
            if ((o & HTTPSRV_OPT_SHOW_OWRX) != 0) filter |= 0x40;
            if ((o & HTTPSRV_OPT_VERBOSE) != 0) filter |= 0x80;
            while (logReadIndex_ != HTTPSRV_LogWriteIndex) {
                const uint32_t category = HTTPSRV_LogRing[logReadIndex_].Category;
                // An entry is hidden if it has bits within 0xFF0 but none of them is in the
                // filter. With requests switched off, 0x21 is hidden, since 0x20 is not in the
                // filter; 0x04 has no such bits and is always shown.
                const bool hidden = (category & filter) == 0 && (category & 0xFF0) != 0;
                if (!hidden) {
                    AppendLogLine(logReadIndex_);
                    ++shown;
                }
                // The index advances for hidden entries too; otherwise the loop would never end at
                // the first one.
                logReadIndex_ = (logReadIndex_ + 1) % HTTPSRV_LOG_LINES;
            }
            // Keep the view from growing without end: drop the oldest lines.
            while (displayedLines_ > MAX_DISPLAYED_LINES) {
                QTextCursor first(Mem_EventLog->document()->firstBlock());
                first.select(QTextCursor::BlockUnderCursor);
                // Selecting the block covers its text; moving on to the next block with the anchor
                // kept adds the line break. Without it an empty line would remain and
                // displayedLines_ would no longer match the document. 1003 lines lead to three
                // passes.
                first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
                first.removeSelectedText();
                --displayedLines_;
            }
            Mem_EventLog->moveCursor(QTextCursor::End);
        }
        if (shown > 0) {
            // The time covers appending and trimming and is divided by the entries shown, not by
            // their lines. The test for shown above 0 prevents a division by zero.
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
            StatusBar->setText(QString("Event Log : %1 us/line").arg(us / shown, 0, 'f', 1));
        }
    }
    // Five ticks of 200 ms make one second. Only the page in front is rebuilt, as each refresh
    // composes its whole text anew.
    if (tickCounter_ % 5 == 0) {
        if (PageControl1->currentIndex() == TAB_STATISTICS && !statisticsPaused_) TS_StatisticsShow();
        if (PageControl1->currentIndex() == TAB_CLIENTS && !clientsPaused_) TS_ClientsShow();
    }
}

QString THttpSrvForm::StatisticsText()
{
    QString text;
    text += "Date and Time (in UTC) : " + UtcText(HTTPSRV_Now(), false) + "\n";
    text += QString("Number of connections  : current=%1, peak=%2, %3 for OWRX, %4 blocked, %5 total since launch\n")
                .arg(HTTPSRV_GetConnectionCount())
                .arg(HTTPSRV_GetPeakConnectionCount())
                .arg(static_cast<int>(OWRX_ConnectedClients))
                .arg(static_cast<long>(HTTPSRV_Stats.ConnectionsBlocked))
                .arg(static_cast<long>(HTTPSRV_Stats.ConnectionsAccepted));
    text += QString("Total bytes transferred: sent=%1, received=%2\n")
                .arg(static_cast<qulonglong>(HTTPSRV_Stats.BytesSent))
                .arg(static_cast<qulonglong>(HTTPSRV_Stats.BytesReceived));
    bool header = false;
    for (const T_HTTP_BLACKLIST_ENTRY& entry : HTTPSRV_AutoBlacklist) {
        // Address 0 marks an unused slot. The heading waits for the first used one, so an empty
        // list leaves no heading behind.
        if (entry.dwAddress == 0) continue;
        if (!header) {
            text += "\nBlacklist:IP     Date,Time last seen  Visits  Reason for blacklisting \n";
            header = true;
        }
        char line[128];
        HTTPSRV_FormatBlacklistEntry(&entry, line, sizeof line);
        text += QString::fromLatin1(line).leftJustified(69, ' ') + "\n";
    }
    return text;
}

// Goes through the client records twice: the first pass lists states 1 to 4 as connected, the
// second all others under their own heading, which appears only if there is such a client. Record
// numbers without data are skipped and do not end the search.
QString THttpSrvForm::ClientsText()
{
    QString text = "IP address      State    Date of first visit  Date+time last seen  User name\n";
    const char* stateNames[] = {"passive", "loading", "thinking", "waiting", "active", "closed"};
    bool othersHeading = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < 100; ++n) {
            uint32_t address = 0;
            int state = 0;
            double first = 0.0;
            double last = 0.0;
            const char* user = "";
            if (!OWRX_GetClientRecord(n, &address, &state, &first, &last, &user)) continue;
            const bool connected = state >= 1 && state <= 4;
            if (connected != (pass == 0)) continue;
            if (pass == 1 && !othersHeading) {
                text += "\nCurrently __not__ connected :\n";
                othersHeading = true;
            }
            QString stateText;
            if (HTTPSRV_IsAddressAllowed(address) == 0) {
                stateText = "blocked";
            } else if (state >= 0 && state <= 5) {
                stateText = stateNames[state];
            } else {
                stateText = QString("%1 ??").arg(state);
            }
            text += PadTo(QString::fromLatin1(HTTPSRV_IPToText(address)), 16) + PadTo(stateText, 25) +
                    UtcText(first, false) + "  " + UtcText(last, false) + "  " +
                    QString::fromUtf8(user).left(20) + "\n";
        }
    }
    return text;
}

// Lists the user's keywords first and then those built-in ones that no user keyword replaces, so
// each built-in name appears with the text the user gave it, if any.
void THttpSrvForm::FillKeywordGrid()
{
    QTableWidget* g = SG_WebTemplateKeywords;
    // An earlier fill may have shortened the table, and setItem needs a row that exists.
    // clearContents then deletes the old items, which the table owns.
    g->setRowCount(KEYWORD_ROWS);
    g->clearContents();
    int row = 0;
    const auto put = [&](const QString& keyword, const QString& replacement) {
        g->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        g->setItem(row, 1, new QTableWidgetItem(keyword));
        g->setItem(row, 2, new QTableWidgetItem("R"));
        g->setItem(row, 3, new QTableWidgetItem(replacement));
        ++row;
    };
    for (int i = 0; i < OWRX_NumUserKeywords && i < OWRX_MAX_USER_KEYWORDS && row < KEYWORD_ROWS; ++i) {
        put(QString::fromUtf8(OWRX_UserKeywords[i].sz40Keyword), QString::fromUtf8(OWRX_UserKeywords[i].sz255Replacement));
    }
    for (int i = 0; i < OWRX_NumBuiltInKeywords() && row < KEYWORD_ROWS; ++i) {
        const char* replacement = "";
        const char* keyword = OWRX_BuiltInKeyword(i, &replacement);
        bool overridden = false;
        for (int k = 0; k < OWRX_NumUserKeywords; ++k) {
            overridden = overridden || std::strcmp(OWRX_UserKeywords[k].sz40Keyword, keyword) == 0;
        }
        if (!overridden) put(QString::fromUtf8(keyword), QString::fromUtf8(replacement));
    }
    // Leaves ten empty rows for new keywords, within the limit: 20 keywords give 30 rows, but 95
    // give 101 and so only six empty ones.
    g->setRowCount(std::min(KEYWORD_ROWS, row + 10));
}

// Rebuilds the user keyword table from the grid. Every row with a keyword is taken, whether it was
// typed or filled in from the built-in list, until the table is full. Blank rows are skipped, so
// the entries lie without gaps.
void THttpSrvForm::StoreKeywordGrid()
{
    QTableWidget* g = SG_WebTemplateKeywords;
    OWRX_NumUserKeywords = 0;
    for (int r = 0; r < g->rowCount() && OWRX_NumUserKeywords < OWRX_MAX_USER_KEYWORDS; ++r) {
        const QTableWidgetItem* k = g->item(r, 1);
        if (k == nullptr || k->text().trimmed().isEmpty()) continue;
        const QTableWidgetItem* t = g->item(r, 3);
        T_OWRX_KEYWORD& entry = OWRX_UserKeywords[OWRX_NumUserKeywords++];
        std::snprintf(entry.sz40Keyword, sizeof entry.sz40Keyword, "%s",
                      k->text().left(40).trimmed().toUtf8().constData());
        // A cell never filled has no item, so the null test gives it an empty replacement. The
        // temporary byte array lives until the end of the full statement, long enough for snprintf
        // to copy from it.
        std::snprintf(entry.sz255Replacement, sizeof entry.sz255Replacement, "%s",
                      t != nullptr ? t->text().left(255).toUtf8().constData() : "");
    }
}

// Null before the first HTTPSRVUI_ShowForm and again after HTTPSRVUI_CloseForm; callers must test
// it.
THttpSrvForm* HTTPSRVUI_Form()
{
    return Form;
}

THttpSrvForm* HTTPSRVUI_ShowForm()
{
    if (Form == nullptr) {
        Form = new THttpSrvForm(nullptr);
        // Done only for a new window and before it is shown, so it opens in its saved place; a
        // window that was just hidden keeps its present one.
        HTTPSRVUI_ApplyWindowSettings(Form);
    }
    Form->show();
    Form->raise();
    return Form;
}

// Saves before closing, because isVisible is false afterwards and the window would be recorded as
// hidden. The form is deleted at once, so this must not be called from one of its own handlers.
void HTTPSRVUI_CloseForm()
{
    if (Form == nullptr) return;
    HTTPSRVUI_SaveWindowSettings(Form);
    Form->close();
    delete Form;
    Form = nullptr;
}

void HTTPSRVUI_ApplyWindowSettings(THttpSrvForm* form)
{
    const T_WindowPosition& saved = UConfig.HttpServerWindow;
    int32_t left = saved.Left;
    int32_t top = saved.Top;
    // Brings the size into a usable range before the rectangle is checked as a whole: a stored
    // width of 0 becomes 320, one of 5000 becomes 2048. The window's present geometry is handed
    // over along with it.
    int32_t width = std::clamp<int32_t>(saved.Width, 320, 2048);
    int32_t height = std::clamp<int32_t>(saved.Height, 240, 2048);
    const T_WindowPosition current{form->x(), form->y(), form->width(), form->height(), 0, 0};
    CFG_ClampWindowRect(&left, &top, &width, &height, &current);
    form->setGeometry(left, top, width, height);
    // The limits match the six tabs, 0 to 5. A change to the Statistics or Clients tab also fills
    // that page through the currentChanged handler.
    form->PageControl1->setCurrentIndex(std::clamp(UConfig.HttpServerWindowActivePage, 0, 5));
}

void HTTPSRVUI_GetWindowSettings(THttpSrvForm* form)
{
    T_WindowPosition& saved = UConfig.HttpServerWindow;
    saved.Left = form->x();
    saved.Top = form->y();
    saved.Width = form->width();
    saved.Height = form->height();
    UConfig.HttpServerWindowActivePage = form->PageControl1->currentIndex();
}

// Adds visibility and window state to what HTTPSRVUI_GetWindowSettings keeps, so it has to run
// while the window is still in the state to be remembered.
void HTTPSRVUI_SaveWindowSettings(THttpSrvForm* form)
{
    HTTPSRVUI_GetWindowSettings(form);
    UConfig.HttpServerWindow.Visible = form->isVisible() ? 1 : 0;
    UConfig.HttpServerWindow.FormStyle = static_cast<int32_t>(form->windowState());
}
