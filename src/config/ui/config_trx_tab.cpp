// The configuration dialog's "TRX Control" page.
#include "config/ui/config_trx_tab.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/general_settings.h"
#include "config/machine_config.h"
#include "config/ui/config_page_builder.h"
#include "config/user_config.h"
#include "devices/rig_lan.h"
#include "devices/serial_ports.h"
#include "media/inet_client.h"
#include "media/stream_names.h"
#include "util/error_history.h"
#include "util/help_launcher.h"
#include "util/debug_window.h"
#include "util/text_cursor.h"

using namespace cfgdlg;

namespace {

// The row index in a line list is the number kept in PttLineNr, KeyerLineNr and AlertBellLineNr,
// so 0 means no line, 1 TXD, 2 RTS and 3 DTR. Reordering these entries would change the meaning of
// numbers already stored.
const char* const kLineItems[] = {"--none--", "TXD", "RTS", "DTR"};

// The three output lists of the interface group share this builder, so they offer the same rows in
// the same order. The name passed in must be the one ShowControls and ApplyTrxSettings look up.
QListWidget* LineList(const char* name, const char* hint)
{
    auto* list = Named(new QListWidget, name, hint);
    for (const char* item : kLineItems) list->addItem(QString::fromLatin1(item));
    list->setMaximumHeight(70);
    list->setMaximumWidth(90);
    return list;
}

QPushButton* HelpButton(const char* name, int topic)
{
    auto* button = Button(name, "Help");
    // Qt makes push buttons inside a dialog auto-default, so without this the Enter key could open
    // the help instead of accepting the dialog.
    button->setAutoDefault(false);
    // The topic is captured by value because the click comes long after this function has
    // returned. The button is also the context object, so the connection ends with it.
    QObject::connect(button, &QPushButton::clicked, button, [topic] { HELP_ShowTopic(topic); });
    return button;
}

// The 9-pin connector seen from its pins, as the pin legend beside it numbers them; a click
// opens the help page on the port's pins.
class TSerialPortImage : public QLabel {
  public:
    TSerialPortImage()
    {
        setObjectName(QStringLiteral("Img_SerialPort"));
        setToolTip(QStringLiteral("click on image for details"));
        QPixmap picture(96, 40);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::darkGray, 2));
        painter.setBrush(QColor(0xD8, 0xD8, 0xD8));
        // The outline narrows from 88 pixels at the top to 68 at the bottom, which leaves room for
        // five pins above and four below.
        const QPointF shell[4] = {{4, 4}, {92, 4}, {82, 36}, {14, 36}};
        painter.drawPolygon(shell, 4);
        painter.setBrush(Qt::black);
        // Pins are 16 pixels apart. The upper row has its centres at x = 16, 32, 48, 64 and 80;
        // the lower row starts 8 further right, at 24, so its pins sit in the gaps.
        for (int pin = 0; pin < 5; ++pin) painter.drawEllipse(QPointF(16 + pin * 16, 14), 3, 3);
        for (int pin = 0; pin < 4; ++pin) painter.drawEllipse(QPointF(24 + pin * 16, 27), 3, 3);
        // The painter must let go of the pixmap before the label takes it over.
        painter.end();
        setPixmap(picture);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts on release and only while the pointer is still over the picture, so
        // dragging off before letting go cancels it, as with a push button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) HELP_ShowTopic(212);
    }
};

// The entries have to stay plain decimal numbers, because SelectNumber finds them by their digits
// and StoredNumber converts the text back.
QComboBox* SpeedCombo(const char* name)
{
    return Combo(name, {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
}

// Selects the item whose number equals the value; none when no item does.
void SelectNumber(QComboBox* combo, int value)
{
    // A value that is not in the list gives index -1 and a blank combo. StoredNumber then sees an
    // empty text and returns its fallback, so a stored speed of 14400 survives showing and
    // applying the page unchanged.
    combo->setCurrentIndex(combo->findText(QString::number(value)));
}

// The number of the selected text, or the old value when it is no number.
int StoredNumber(const QComboBox* combo, int old)
{
    bool ok = false;
    const int n = combo->currentText().toInt(&ok);
    return ok ? n : old;
}

// Selects an item by index and wraps a number outside the list back into it, so a non-empty combo
// always shows something.
void SelectModulo(QComboBox* combo, int value)
{
    const int n = combo->count();
    // The remainder in C++ keeps the sign of the value, hence the second step: with 3 items, -1
    // gives -1, then 2, then 2, and 5 gives 2 directly. An empty combo gets -1, which also avoids
    // a division by zero.
    combo->setCurrentIndex(n > 0 ? ((value % n) + n) % n : -1);
}

// Stores the text as UTF-8. The size counts the terminating zero: longer text is cut to size - 1
// bytes, which for non-ASCII text can be fewer characters than were typed.
void CopyText(char* to, size_t size, const QString& text)
{
    std::snprintf(to, size, "%s", text.toUtf8().constData());
}

// Reads an address field and falls back to the old value when there is no number in it.
int ParseAddress(const QString& text, int old)
{
    const std::string s = text.toStdString();
    const char* cursor = s.c_str();
    const int value = UTL_ParseInt(&cursor, 4);
    // The parser moves the cursor past what it reads. If the cursor still stands at the start,
    // nothing was read, and the returned value cannot be told from a real 0, so the old address is
    // kept.
    return cursor == s.c_str() ? old : value;
}

QString PortText(const QComboBox* combo)
{
    return combo->currentText();
}

}  // namespace

// Refills a port combo and selects the configured port; true means that the selection counts as
// valid. A text that starts with neither COM nor NONE, such as a network address, goes first and
// wins over the number. Otherwise 0 selects NONE and a positive number is looked for among the
// ports present. With COM1 and COM3 present and 7 configured, the items become NONE, COM1, COM3
// and "COM7 *INVALID*", the last one is selected, and the result is false.
bool ComboDlg_FillComPortCombo(QComboBox* combo, int portNumber, const char* portText)
{
    combo->clear();
    int selected = -1;
    const std::string text = portText != nullptr ? portText : "";
    if (!text.empty() && text.compare(0, 3, "COM") != 0 && text.compare(0, 4, "NONE") != 0) {
        combo->addItem(QString::fromStdString(text));
        selected = 0;
    }
    combo->addItem(QStringLiteral("NONE"));
    // The check on the selection keeps a network address selected even when the port number beside
    // it is 0.
    if (portNumber == 0 && selected < 0) selected = combo->count() - 1;
    for (const std::string& name : SERIAL_ListComPortNames()) {
        combo->addItem(QString::fromStdString(name));
        if (selected < 0 && ComboDlg_ComPortNameToNumber(name.c_str()) == portNumber) selected = combo->count() - 1;
    }
    // This is taken before the placeholder entry is added below; afterwards an absent port would
    // look like a valid selection.
    bool valid = selected >= 0;
    if (selected < 0 && portNumber > 0) {
        // The absent port stays visible by its number, so the user sees what is configured rather
        // than a different port.
        combo->addItem(QStringLiteral("COM%1 *INVALID*").arg(portNumber));
        selected = combo->count() - 1;
    }
    // Qt selects the first item by itself when items are added to an empty combo, so the index is
    // set even when it is -1, as for a negative number without a text.
    combo->setCurrentIndex(selected);
    combo->setStyleSheet(valid ? QStringLiteral("QComboBox { background-color: rgb(255,255,255); }")
                               : QStringLiteral("QComboBox { background-color: rgb(255,191,191); }"));
    // Keeps the result on the widget itself, next to the white or reddish background that shows it
    // to the user.
    combo->setProperty("validSelection", valid);
    return valid;
}

// Only builds the widgets. The port combos stay empty until ShowControls fills them, so that has
// to run before ApplyTrxSettings reads them back. The message callback must be callable, as it is
// invoked without a check.
TTrxControlPage::TTrxControlPage(std::function<void(const QString&)> addMessage)
    : addMessage_(std::move(addMessage))
{
    setObjectName(QStringLiteral("Pnl_TrxControl"));  // inside the scrolling page "TS_TrxControl"
    auto* ports = new QTabWidget;
    ports->setObjectName(QStringLiteral("PC_ControlPorts"));
    ports->addTab(BuildRadioPage(), QStringLiteral("Radio Control"));
    // The client numbers are also indexes into MConfig.SerialPorts, where entry 0 is the radio's
    // own port.
    ports->addTab(BuildClientPage(1), QStringLiteral("Client #1"));
    ports->addTab(BuildClientPage(2), QStringLiteral("Client #2"));
    ports->addTab(BuildGpsPage(), QStringLiteral("GPS"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildInterfaceGroup());
    layout->addWidget(ports, 1);
}

// Builds the controls for the PTT port and its three output lines, each with a test button.
QWidget* TTrxControlPage::BuildInterfaceGroup()
{
    auto* testPtt = Button("Btn_TestPTT", "Test");
    auto* testKey = Button("Btn_TestCWKey", "Test");
    auto* testBell = Button("Btn_TestBell", "Test");
    // The numbers passed here choose both the output and its bit in testState_, and less 1 they
    // index the button names in TestTrxLine.
    connect(testPtt, &QPushButton::clicked, this, [this] { TestTrxLine(1); });
    connect(testKey, &QPushButton::clicked, this, [this] { TestTrxLine(2); });
    connect(testBell, &QPushButton::clicked, this, [this] { TestTrxLine(3); });
    auto column = [](const char* caption, QWidget* list, QWidget* button) {
        auto* box = new QVBoxLayout;
        box->addWidget(Label(caption));
        box->addWidget(list);
        box->addWidget(button);
        // The box needs a widget around it so that it can be passed on as one item of a row;
        // setLayout makes that widget the parent of the caption, the list and the button.
        auto* w = new QWidget;
        w->setLayout(box);
        return w;
    };
    auto* pilot = Edit("Ed_PilotFreqPTT", nullptr, 60);
    // Stands only until ShowControls puts in the configured frequency.
    pilot->setText(QStringLiteral("8000"));
    auto* group = Group("TRX Interface", {
        Row({Label("Port for PTT control etc:"), Combo("Combo_PttPort", {}),
             Label("<input states>", "Lab_PttPortInputs")}),
        Row({column("PTT Control", LineList("LBox_PTTLine", "Low=RX, High=TX"), testPtt),
             column("CW Keying", LineList("LBox_KeyerLine", "Low=Key Up, High=Key DOWN"), testKey),
             column("Alert-\"Bell\"", LineList("LBox_AlertLine", "Low=OFF, High=Ringing"), testBell)}),
        Row({Label("PTT pilot tone (0=no pilot)"), pilot, Label("Hz")}),
        Row({Label("1:DCD 2:TxD 3:RxD 4:DTR 5:GROUND", "Text_COM_Pins1"), new TSerialPortImage}),
        Row({Label("6:DSR 7:RTS 8:CTS 9:RI", "Text_COM_Pins2")}),
    }, "Grp_TrxIntf");
    return group;
}

// Builds the tab for the port that leads to the radio itself, kept in SerialPorts[0]. The combos
// for parity, stop bits, flow control and protocol are stored by index, so the order of their
// entries is part of the configuration format.
QWidget* TTrxControlPage::BuildRadioPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_RadioControlPort"));
    auto* port = Combo("CB_RadioPortNr", {}, "\"COM\" port number or network address", true);
    port->setMinimumWidth(200);
    // The handler looks up labels that are created further down. That works because nothing
    // changes the combo's text while the page is being built.
    connect(port, &QComboBox::currentTextChanged, this, [this] { ShowRadioLineLabels(); });
    auto* user = Edit("Ed_RadioUserID", nullptr, 120);
    // Matches the 17 bytes that ApplyTrxSettings passes for the user ID and password: 16
    // characters and the terminating zero, as long as the characters are ASCII.
    user->setMaxLength(16);
    auto* password = Edit("Ed_RadioPasswd", nullptr, 120);
    password->setMaxLength(16);
    password->setEchoMode(QLineEdit::Password);
    auto* read = Radio("Rbtn_ReadSettingsFromRadio", "read settings from radio");
    auto* send = Radio("Rbtn_SendSettingsToRadio", "send settings to radio");
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(Row({Label("Port/Address"), port}));
    // The captions of the line settings carry object names because ShowRadioLineLabels has to find
    // them again.
    layout->addLayout(Row({Label("Bits/second", "Lab_RadioPortSpeed"),
                           SpeedCombo("CB_RadioPortSpeed"),
                           Label("Data bits", "Lab_RadioPortBits"), Combo("CB_RadioPortBits", {"7", "8"})}));
    layout->addLayout(Row({Label("Parity", "Lab_RadioPortParity"),
                           Combo("CB_RadioPortParity", {"none", "Odd", "Even", "Mark", "Space"}),
                           Label("Stopbits", "Lab_RadioPortStopbits"), Combo("CB_RadioPortStopbits", {"1", "1.5", "2"})}));
    layout->addLayout(Row({Label("Flow control", "Lab_RadioPortFlowCtrl"),
                           Combo("CB_RadioPortFlowCtrl", {"none", "Software (XON/XOFF)", "Hardware (RTS/CTS)"})}));
    layout->addLayout(Row({Label("Protocol"), Combo("CB_RadioCtrlProtocol", {"none (ASCII text)", "ICOM CI-V",
                                                                              "Kenwood (n/a yet)", "AD9832 (DDS via I2C)"})}));
    layout->addLayout(Row({Label(" Address: Radio="), Edit("Ed_RadioAddr", nullptr, 60), Label("Master="),
                           Edit("Ed_MasterAddr", nullptr, 60)}));
    layout->addLayout(Row({Label("On startup,"), read, send}));
    layout->addLayout(Row({Label("User ID"), user, Label("Passwd"), password}));
    layout->addLayout(Row({Link("LinkToCatTrafficMonitor", "Open CAT traffic monitor (for troubleshooting)", [] {
        DEBUG_OpenWindowRequest.store(0);
        DEBUG_ShowWindow(4);
    })}));
    layout->addLayout(Row({HelpButton("Btn_HelpOnPortOrAddress", 214)}));
    layout->addStretch(1);
    return page;
}

// Builds the tab of one client port, 1 or 2. The number becomes part of the object names, as in
// "CB_COMdup2_Parity"; ShowControls and ApplyTrxSettings put together the same names in their
// loops, so a change of the pattern must be made in all three places.
QWidget* TTrxControlPage::BuildClientPage(int client)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Duplicator%1").arg(client));
    const std::string p = "CB_COMdup" + std::to_string(client) + "_";
    const std::string k = "Chk_COMdup" + std::to_string(client) + "_";
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(Row({Label("Port/Address"), Combo((p + "Port").c_str(), {})}));
    layout->addLayout(Row({Label("Bits/second"),
                           SpeedCombo((p + "PortSpeed").c_str()),
                           Label("Data bits"), Combo((p + "NumDataBits").c_str(), {"7", "8"})}));
    layout->addLayout(Row({Label("Parity"), Combo((p + "Parity").c_str(), {"none", "Odd", "Even", "Mark", "Space"}),
                           Label("Stopbits"), Combo((p + "Stopbits").c_str(), {"1", "1.5", "2"})}));
    layout->addLayout(Row({Label("Flow control"),
                           Combo((p + "FlowCtrl").c_str(), {"none", "Software (XON/XOFF)", "Hardware (RTS/CTS)"})}));
    layout->addLayout(Row({Check((k + "RejectUnsolicitedMsgs").c_str(), "reject unsolicited messages")}));
    layout->addLayout(Row({Check((k + "EmulateEcho").c_str(), "emulate CI-V 'echo' for this client")}));
    layout->addLayout(Row({Label("Radio's address and CAT protocol as set on")}));
    layout->addLayout(Row({Label("the 'Radio Control' tab (for the COM port")}));
    layout->addLayout(Row({Label("that is 'directly' connected to the radio) ")}));
    // The form names the second client's help button differently.
    layout->addLayout(Row({HelpButton(client == 1 ? "Btn_HelpOnPortDuplicators" : "BitBtn1", 211)}));
    layout->addStretch(1);
    return page;
}

// This tab shows the GPS port but does not edit it: ShowControls fills the label, and
// ApplyTrxSettings stores nothing from here.
QWidget* TTrxControlPage::BuildGpsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_GPS"));
    auto* open = Button("Btn_OpenGPSctrl", "Open GPS Control Panel");
    connect(open, &QPushButton::clicked, this, [] { ShowGPSReceiverForm(); });
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(Row({Label("", "Lab_GPS_info")}));
    layout->addLayout(Row({open}));
    layout->addStretch(1);
    return page;
}

// Greys the captions of the serial line settings while the radio's port is a URL, since speed,
// parity and the like apply to a serial line. The combos beside them stay enabled, and their
// values are still stored.
void TTrxControlPage::ShowRadioLineLabels()
{
    // The byte array is kept in a variable because the pointer handed to the URL test lives only
    // as long as the array does.
    const QByteArray name = Child<QComboBox>("CB_RadioPortNr")->currentText().toUtf8();
    const bool url = INET_IsURL(name.constData());
    for (const char* label : {"Lab_RadioPortSpeed", "Lab_RadioPortBits", "Lab_RadioPortParity", "Lab_RadioPortStopbits",
                              "Lab_RadioPortFlowCtrl"}) {
        Child<QLabel>(label)->setEnabled(!url);
    }
}

// Copies MConfig and UConfig into the widgets, the counterpart of ApplyTrxSettings. Numbers are
// matched by text, enumerated settings by index.
void TTrxControlPage::ShowControls()
{
    ComboDlg_FillComPortCombo(Child<QComboBox>("Combo_PttPort"), MConfig.PttPortNumber, MConfig.PttFullPortName);
    Child<QListWidget>("LBox_PTTLine")->setCurrentRow(MConfig.PttLineNr);
    Child<QListWidget>("LBox_KeyerLine")->setCurrentRow(MConfig.KeyerLineNr);
    Child<QListWidget>("LBox_AlertLine")->setCurrentRow(MConfig.AlertBellLineNr);
    Child<QLineEdit>("Ed_PilotFreqPTT")->setText(QString::number(MConfig.PTTPilotFreq));

    const T_SerialPortConfig& radio = MConfig.SerialPorts[0];
    ComboDlg_FillComPortCombo(Child<QComboBox>("CB_RadioPortNr"), radio.PortNumber, radio.FullPortName);
    SelectNumber(Child<QComboBox>("CB_RadioPortSpeed"), radio.Baudrate);
    SelectNumber(Child<QComboBox>("CB_RadioPortBits"), radio.SerialDataBits);
    SelectModulo(Child<QComboBox>("CB_RadioPortParity"), radio.SerialParity);
    SelectModulo(Child<QComboBox>("CB_RadioPortStopbits"), radio.SerialStopbits);
    SelectModulo(Child<QComboBox>("CB_RadioPortFlowCtrl"), radio.FlowControl);
    const int protocol = MConfig.CtrlProtocol;
    // An unknown protocol is shown as a blank rather than wrapped to another one. If the user
    // leaves it blank, ApplyTrxSettings stores 0: a 5 is shown as -1 and comes back as 0.
    Child<QComboBox>("CB_RadioCtrlProtocol")->setCurrentIndex(protocol >= 0 && protocol <= 3 ? protocol : -1);
    // Addresses are shown in hexadecimal with at least two digits, so 5 appears as 0x05;
    // ParseAddress reads the field back.
    Child<QLineEdit>("Ed_RadioAddr")->setText(QString::asprintf("0x%02X", MConfig.RadioAddress));
    Child<QLineEdit>("Ed_MasterAddr")->setText(QString::asprintf("0x%02X", MConfig.MasterAddress));
    const bool send = (UConfig.RigControlFlags & CFG_RIGCTRL_SEND_SETTINGS_TO_RADIO) != 0;
    Child<QRadioButton>("Rbtn_SendSettingsToRadio")->setChecked(send);
    Child<QRadioButton>("Rbtn_ReadSettingsFromRadio")->setChecked(!send);
    Child<QLineEdit>("Ed_RadioUserID")->setText(QString::fromUtf8(MConfig.RadioUserID));
    Child<QLineEdit>("Ed_RadioPasswd")->setText(QString::fromUtf8(MConfig.RadioPasswd));
    // Sets the captions from the final text, whatever change signals the refilling has raised on
    // the way.
    ShowRadioLineLabels();

    for (int c = 1; c <= 2; ++c) {
        const T_SerialPortConfig& p = MConfig.SerialPorts[c];
        const std::string n = "CB_COMdup" + std::to_string(c) + "_";
        const std::string k = "Chk_COMdup" + std::to_string(c) + "_";
        ComboDlg_FillComPortCombo(Child<QComboBox>((n + "Port").c_str()), p.PortNumber, p.FullPortName);
        SelectNumber(Child<QComboBox>((n + "PortSpeed").c_str()), p.Baudrate);
        SelectNumber(Child<QComboBox>((n + "NumDataBits").c_str()), p.SerialDataBits);
        SelectModulo(Child<QComboBox>((n + "Parity").c_str()), p.SerialParity);
        SelectModulo(Child<QComboBox>((n + "Stopbits").c_str()), p.SerialStopbits);
        SelectModulo(Child<QComboBox>((n + "FlowCtrl").c_str()), p.FlowControl);
        // The masks 1 and 2 have to be the same bits as the two RIGCTRL_CLIENT constants with
        // which ApplyTrxSettings writes these boxes.
        Child<QCheckBox>((k + "RejectUnsolicitedMsgs").c_str())->setChecked((p.ClientOptions & 1) != 0);
        Child<QCheckBox>((k + "EmulateEcho").c_str())->setChecked((p.ClientOptions & 2) != 0);
    }
    // A port number of -1 marks the sound card as the GPS source; other values are shown as a COM
    // number.
    Child<QLabel>("Lab_GPS_info")->setText(MConfig.GpsPortNumber == -1 ? QStringLiteral(".. uses Soundcard")
                                                                       : QStringLiteral(".. uses COM%1").arg(MConfig.GpsPortNumber));
}

// Reads the widgets back into the configuration and then passes the changes on: first the client
// options to the running rig control, then, if a port number differs, a restart of the serial
// module. The configuration is complete before that restart. TestTrxLine calls this too, so a test
// already stores what the page shows.
void TTrxControlPage::ApplyTrxSettings()
{
    bool portsChanged = false;
    // Stores one port and notes whether its number changed. The flag is only ever raised, so one
    // changed port among the four is enough: going from 3 to COM5 sets it, and later unchanged
    // ports do not reset it. The client ports pass no text buffer, so their FullPortName stays as
    // it was.
    auto storePort = [&portsChanged](const QComboBox* combo, int* number, char* text, size_t size) {
        const QString name = PortText(combo);
        const int n = ComboDlg_ComPortNameToNumber(name.toUtf8().constData());
        if (n != *number) portsChanged = true;
        *number = n;
        if (text != nullptr) CopyText(text, size, name);
    };
    storePort(Child<QComboBox>("Combo_PttPort"), &MConfig.PttPortNumber, MConfig.PttFullPortName, sizeof MConfig.PttFullPortName);
    // A list without a current row reports -1, which is stored as 0, the "--none--" entry. The
    // index combos below are treated the same way.
    MConfig.PttLineNr = std::max(0, Child<QListWidget>("LBox_PTTLine")->currentRow());
    MConfig.KeyerLineNr = std::max(0, Child<QListWidget>("LBox_KeyerLine")->currentRow());
    MConfig.AlertBellLineNr = std::max(0, Child<QListWidget>("LBox_AlertLine")->currentRow());
    bool ok = false;
    const int pilot = Child<QLineEdit>("Ed_PilotFreqPTT")->text().trimmed().toInt(&ok);
    // Anything that is not a whole number, such as "8 kHz" or an empty field, counts as 0, which
    // the caption defines as no pilot tone.
    MConfig.PTTPilotFreq = ok ? pilot : 0;

    T_SerialPortConfig& radio = MConfig.SerialPorts[0];
    storePort(Child<QComboBox>("CB_RadioPortNr"), &radio.PortNumber, radio.FullPortName, sizeof radio.FullPortName);
    radio.Baudrate = StoredNumber(Child<QComboBox>("CB_RadioPortSpeed"), radio.Baudrate);
    // A blank selection falls back to 8 data bits here, whereas the client ports below keep their
    // old value.
    radio.SerialDataBits = StoredNumber(Child<QComboBox>("CB_RadioPortBits"), 8);
    radio.SerialParity = std::max(0, Child<QComboBox>("CB_RadioPortParity")->currentIndex());
    radio.SerialStopbits = std::max(0, Child<QComboBox>("CB_RadioPortStopbits")->currentIndex());
    radio.FlowControl = std::max(0, Child<QComboBox>("CB_RadioPortFlowCtrl")->currentIndex());
    const int protocol = Child<QComboBox>("CB_RadioCtrlProtocol")->currentIndex();
    MConfig.CtrlProtocol = protocol >= 1 && protocol <= 3 ? protocol : 0;
    MConfig.RadioAddress = ParseAddress(Child<QLineEdit>("Ed_RadioAddr")->text(), MConfig.RadioAddress);
    MConfig.MasterAddress = ParseAddress(Child<QLineEdit>("Ed_MasterAddr")->text(), MConfig.MasterAddress);
    CopyText(MConfig.RadioUserID, 17, Child<QLineEdit>("Ed_RadioUserID")->text());
    CopyText(MConfig.RadioPasswd, 17, Child<QLineEdit>("Ed_RadioPasswd")->text());
    // The helper works on an unsigned word, so the signed flags are copied out, changed in the one
    // bit for the transfer direction, and copied back.
    auto flags = static_cast<uint32_t>(UConfig.RigControlFlags);
    CFG_SetOrClearBits(Child<QRadioButton>("Rbtn_SendSettingsToRadio")->isChecked(), &flags,
                       CFG_RIGCTRL_SEND_SETTINGS_TO_RADIO);
    UConfig.RigControlFlags = static_cast<int32_t>(flags);

    for (int c = 1; c <= 2; ++c) {
        T_SerialPortConfig& p = MConfig.SerialPorts[c];
        const std::string n = "CB_COMdup" + std::to_string(c) + "_";
        const std::string k = "Chk_COMdup" + std::to_string(c) + "_";
        storePort(Child<QComboBox>((n + "Port").c_str()), &p.PortNumber, nullptr, 0);
        p.Baudrate = StoredNumber(Child<QComboBox>((n + "PortSpeed").c_str()), p.Baudrate);
        p.SerialDataBits = StoredNumber(Child<QComboBox>((n + "NumDataBits").c_str()), p.SerialDataBits);
        p.SerialParity = std::max(0, Child<QComboBox>((n + "Parity").c_str())->currentIndex());
        p.SerialStopbits = std::max(0, Child<QComboBox>((n + "Stopbits").c_str())->currentIndex());
        p.FlowControl = std::max(0, Child<QComboBox>((n + "FlowCtrl").c_str())->currentIndex());
        // Each box sets or clears its own bit; the other bits of the word stay.
        auto options = static_cast<uint32_t>(p.ClientOptions);
        CFG_SetOrClearBits(Child<QCheckBox>((k + "RejectUnsolicitedMsgs").c_str())->isChecked(), &options, RIGCTRL_CLIENT_REJECT_UNSOLICITED);
        CFG_SetOrClearBits(Child<QCheckBox>((k + "EmulateEcho").c_str())->isChecked(), &options, RIGCTRL_CLIENT_EMULATE_ECHO);
        p.ClientOptions = static_cast<int32_t>(options);
    }
    {
        // RigControl is shared, so it is changed under its lock. The inner braces release the lock
        // before the port restart below.
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        // Covers port 0 as well, whose options this page leaves unchanged.
        for (int i = 0; i < RIGCTRL_NUM_PORTS; ++i) {
            RigCtrl_SetClientPortOptions(&RigControl, i, MConfig.SerialPorts[i].ClientOptions);
        }
    }
    if (portsChanged) {
        // Ports opened for a test are closed before the serial module shuts down and opened again
        // after it has started anew. The flag stays set throughout, so ending the test later still
        // closes them.
        if (portsOpenedForTest_) {
            SERIAL_ClosePorts();
            addMessage_(QStringLiteral("Closed COM port(s)"));
        }
        SERIAL_Exit();
        SERIAL_Init();
        if (portsOpenedForTest_) {
            addMessage_(QStringLiteral("Re-opening COM port(s)"));
            SERIAL_OpenPorts();
        }
    }
}

// Hands the stored network address and login to the rig control. It works from MConfig and
// UConfig, not from the widgets, so ApplyTrxSettings has to run first for new entries to count.
void TTrxControlPage::ApplyNetworkParameters()
{
    int protocol = 0;
    int port = 0;
    char host[80] = "";
    INET_SplitHostAndPort(MConfig.SerialPorts[0].FullPortName, &protocol, host, &port);
    std::lock_guard<std::mutex> lock(SERIAL_RigLock);
    // The protocol starts at 0 and is still 0 when the split finds no network address; the LAN
    // parameters then stay untouched.
    if (protocol != 0) {
        RigControl_SetLANParams(&RigControl, protocol, port, host, MConfig.RadioUserID, MConfig.RadioPasswd);
    }
    // Reading is started again only when the flags really differ, so applying an unchanged page
    // does not set it off.
    if (RigControl.RigControlFlags != UConfig.RigControlFlags) {
        RigControl.RigControlFlags = UConfig.RigControlFlags;
        RigCtrl_StartReading(&RigControl);
    }
}

// Does nothing for a COM port. For a network address it reconnects every time, even if no setting
// changed, whereas ApplyNetworkParameters acts on the flags only when they differ.
void TTrxControlPage::OnApplyWhileShown()
{
    if (!INET_IsURL(MConfig.SerialPorts[0].FullPortName)) return;
    addMessage_(QStringLiteral("'Port' is a network address;"));
    addMessage_(QStringLiteral("opening traffic monitor and re-connecting"));
    DEBUG_ShowWindow(4);
    // Taken only after the messages and the window, so the lock is not held during the work on the
    // user interface.
    std::lock_guard<std::mutex> lock(SERIAL_RigLock);
    // The flags are in place before the reconnect, so the new connection starts with the current
    // transfer direction.
    RigControl.RigControlFlags = UConfig.RigControlFlags;
    RigCtrl_Reconnect(&RigControl);
}

// Shows a snapshot of the input lines, so it has to be called repeatedly to follow them. With the
// port closed the text stays empty, which clears old states from the label.
void TTrxControlPage::ShowPttPortInputs()
{
    QString text;
    if (SERIAL_IsPttPortOpen() != 0) {
        text = QStringLiteral("COM inputs: CTS=%1 DCD=%2 DSR=%3 RI=%4")
                   .arg(SERIAL_GetPttPortCTS())
                   .arg(SERIAL_GetPttPortDCD())
                   .arg(SERIAL_GetPttPortDSR())
                   .arg(SERIAL_GetPttPortRI());
    }
    Child<QLabel>("Lab_PttPortInputs")->setText(text);
}

void TTrxControlPage::TestTrxLine(int line)
{
    static const char* const kButtons[3] = {"Btn_TestPTT", "Btn_TestCWKey", "Btn_TestBell"};
    if (line >= 1 && line <= 3) {
        // Stores the page first, so the test uses the port and lines now selected. On the first
        // test the flag below is not yet set, so this call does not open the ports itself.
        ApplyTrxSettings();
        if (!portsOpenedForTest_) {
            portsOpenedForTest_ = true;
            SERIAL_OpenPorts();
            addMessage_(QStringLiteral("Opened COM port(s)"));
        }
        testState_ ^= 1 << line;
        const int on = (testState_ >> line) & 1;
        if (line == 1) SERIAL_SetPTT(on);
        if (line == 2) SERIAL_SetKeyer(on);
        if (line == 3) SERIAL_SetAlertBell(on);
        Child<QPushButton>(kButtons[line - 1])->setText(on != 0 ? QStringLiteral("On") : QStringLiteral("Off"));
        return;
    }
    if (line != 0) return;
    // The outputs are switched off while the ports are still open; once they are closed, these
    // calls would have no open port to act on.
    SERIAL_SetPTT(0);
    SERIAL_SetKeyer(0);
    SERIAL_SetAlertBell(0);
    testState_ = 0;
    for (const char* button : kButtons) Child<QPushButton>(button)->setText(QStringLiteral("Test"));
    // Closes only ports that a test has opened, so ending a test that never began leaves the
    // others alone.
    if (portsOpenedForTest_) {
        SERIAL_ClosePorts();
        portsOpenedForTest_ = false;
        addMessage_(QStringLiteral("Closed COM port(s)"));
    }
}
