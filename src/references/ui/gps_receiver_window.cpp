// The GPS receiver window: widgets over the logic of references/gps_receiver_view.h.
#include "references/ui/gps_receiver_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/ui/child_windows.h"
#include "app/ui/file_dialog.h"
#include "app/window_registry.h"
#include "config/export_gps_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/gps_port.h"
#include "devices/ui/gps_port_combo.h"
#include "platform/instance_info.h"
#include "references/gps_position.h"
#include "util/help_launcher.h"

namespace {

// Becomes null by itself when the form is destroyed, no matter whether the factory, GPSUI_Remove
// or the parent window deletes it. The null test in Make and the plain deletes below rely on this.
QPointer<TGPSReceiverForm> g_Form;

// Returns the pointer with its own type, so creation, naming and assignment to a member fit in one
// expression. The names are not just decoration: Timer1Timer recognises the log page by its object
// name.
template <typename W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Colours the widget's given role; the button face is the style's own.
void Paint(QWidget* w, QPalette::ColorRole role, uint32_t rgb)
{
    // Starts from the application's palette for this kind of widget, not from the widget's current
    // one. A colour set by an earlier call therefore disappears when GPSWIN_BUTTON_FACE is passed.
    QPalette palette = QApplication::palette(w);
    // Splits 0xRRGGBB into its bytes: 0xFF8000 gives 255, 128, 0. The red part is not masked, so
    // the top byte of rgb has to be zero, otherwise the value exceeds 255 and QColor becomes
    // invalid.
    if (rgb != GPSWIN_BUTTON_FACE) {
        palette.setColor(role, QColor(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                                      static_cast<int>(rgb & 0xFF)));
    }
    // ShowDisplay runs on each timer tick, so an unchanged palette is not set again; that would
    // cause needless change events and repaints.
    if (w->palette() != palette) w->setPalette(palette);
    // A label does not paint its own background by default, so a colour in the Window role shows
    // only with auto-fill on. Fields and buttons draw their Base and Button colours themselves.
    w->setAutoFillBackground(role == QPalette::Window && rgb != GPSWIN_BUTTON_FACE);
}

// Leaves an unchanged field alone, because setText() would drop the user's selection and move the
// cursor ten times a second while someone tries to copy a sentence.
void SetTextIfChanged(QLineEdit* e, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (e->text() == t) return;
    e->setText(t);
    e->setCursorPosition(0);  // a long sentence is read from its start
}

// The label variant needs no cursor handling; the comparison merely saves layout and repaint work
// on ticks that bring nothing new.
void SetTextIfChanged(QLabel* l, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (l->text() != t) l->setText(t);
}

// Read-only instead of disabled, so the text can still be selected and copied.
QLineEdit* ReadOnlyEdit(const char* name)
{
    auto* e = Named(new QLineEdit, name);
    e->setReadOnly(true);
    return e;
}

}  // namespace

// Qt::Window makes this a separate top-level window although it has a parent, which still owns and
// deletes it. The tabs are built before the timer is started, since the tick handler uses their
// widgets unchecked. No settings are loaded here; that happens in FormShow when the window is
// shown.
TGPSReceiverForm::TGPSReceiverForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("GPSReceiverForm"));
    setWindowTitle(QStringLiteral("GPS Receiver"));
    // The order of the pages matters to FormShow, which returns to index 0, the position page.
    Tabs = Named(new QTabWidget, "PageControl1");
    Tabs->addTab(BuildPositionTab(), QStringLiteral("Position"));
    Tabs->addTab(BuildConfigTab(), QStringLiteral("Config"));
    Tabs->addTab(BuildTimeSyncTab(), QStringLiteral("Time Sync"));
    Tabs->addTab(BuildDiagnosticsTab(), QStringLiteral("Diagnostics"));
    Tabs->addTab(BuildTestTab(), QStringLiteral("Test"));
    Tabs->addTab(BuildLogTab(), QStringLiteral("Log"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs);
    Timer1 = Named(new QTimer(this), "Timer1");
    // Ten ticks a second. The timer is not stopped when the window is hidden, so Timer1Timer must
    // also work before the first show, while the port list is still empty.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TGPSReceiverForm::Timer1Timer);
    Timer1->start();
    resize(480, 300);
}

QWidget* TGPSReceiverForm::BuildPositionTab()
{
    auto* page = Named(new QWidget, "TS_Position");
    auto* grid = new QGridLayout(page);
    Ed_CurrPos = ReadOnlyEdit("Ed_CurrPos");
    Ed_DateTime = ReadOnlyEdit("Ed_DateTime");
    QFont big = Ed_CurrPos->font();
    big.setPointSize(big.pointSize() + 4);
    Ed_CurrPos->setFont(big);
    Ed_DateTime->setFont(big);
    grid->addWidget(new QLabel(QStringLiteral("Position")), 0, 0);
    grid->addWidget(Ed_CurrPos, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Date, Time")), 1, 0);
    grid->addWidget(Ed_DateTime, 1, 1, 1, 3);
    // The question marks are placeholders that stay until ShowDisplay finds a non-empty satellite
    // text; until then it leaves all four labels untouched.
    Lab_nSats = Named(new QLabel(QStringLiteral("? Satellites")), "Lab_nSats");
    Lab_HDOP = Named(new QLabel(QStringLiteral("HDOP=?")), "Lab_HDOP");
    Lab_mASL = Named(new QLabel(QStringLiteral("? m ASL")), "Lab_mASL");
    Lab_Speed = Named(new QLabel(QStringLiteral("? km/h")), "Lab_Speed");
    grid->addWidget(Lab_nSats, 2, 1);
    grid->addWidget(Lab_HDOP, 2, 2);
    grid->addWidget(Lab_mASL, 3, 1);
    grid->addWidget(Lab_Speed, 3, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(3, 1);
    return page;
}

// The widgets are created without a parent; adding them to the grid hands them to the page, which
// then owns them. The port list stays empty here and is filled in FormShow.
QWidget* TGPSReceiverForm::BuildConfigTab()
{
    auto* page = Named(new QWidget, "TS_Config");
    auto* grid = new QGridLayout(page);
    CB_SerialPort = Named(new QComboBox, "CB_SerialPort");
    CB_SerialPort->setEditable(true);  // a device path can be typed
    CB_Baudrate = Named(new QComboBox, "CB_Baudrate");
    // FormShow selects an entry by BaudRateIndex, so the list must keep the order of the shared
    // table.
    for (const char* item : GPSWIN_BaudRateItems) CB_Baudrate->addItem(QString::fromLatin1(item));
    Lab_Baudrate = Named(new QLabel(QStringLiteral("bit/s")), "Lab_Baudrate");
    Btn_Apply = Named(new QPushButton(QStringLiteral("Apply")), "Btn_Apply");
    Btn_Help = Named(new QPushButton(QStringLiteral("Help")), "Btn_Help");
    grid->addWidget(new QLabel(QStringLiteral("GPS receiver on")), 0, 0);
    grid->addWidget(CB_SerialPort, 0, 1);
    grid->addWidget(CB_Baudrate, 0, 2);
    grid->addWidget(Lab_Baudrate, 0, 3);
    grid->addWidget(Btn_Apply, 0, 4);
    grid->addWidget(Btn_Help, 0, 5);
    Ed_EmitInterval = Named(new QLineEdit, "Ed_EmitInterval");
    Ed_EmitInterval->setMaximumWidth(60);
    auto* emitRow = new QHBoxLayout;
    emitRow->addWidget(new QLabel(QStringLiteral("emit pos every ")));
    emitRow->addWidget(Ed_EmitInterval);
    emitRow->addWidget(new QLabel(QStringLiteral("sec")));
    emitRow->addStretch(1);
    grid->addLayout(emitRow, 1, 0, 1, 3);
    Chk_ShowPosInSpectrogram = Named(new QCheckBox(QStringLiteral("show pos in spectrogram")), "Chk_ShowPosInSpectrogram");
    Chk_UseGPSTime = Named(new QCheckBox(QStringLiteral("use GPS time, not local")), "Chk_UseGPSTime");
    Chk_AddToBearvaneTrack = Named(new QCheckBox(QStringLiteral("add to track in Bearvane")), "Chk_AddToBearvaneTrack");
    grid->addWidget(Chk_ShowPosInSpectrogram, 2, 0, 1, 2);
    grid->addWidget(Chk_UseGPSTime, 2, 2, 1, 3);
    grid->addWidget(Chk_AddToBearvaneTrack, 3, 0, 1, 2);
    CB_PosDispFormat = Named(new QComboBox, "CB_PosDispFormat");
    // The position in this list is the stored format number, from 0 for the first entry to 6 for
    // "Maidenhead", so entries must not be reordered or inserted in between. fromUtf8 is needed
    // for the degree sign, which fromLatin1 would turn into two characters.
    for (const char* item : {"dd°mm'ss.s\"", "dd°mm'ss\"", "dd°mm.mm", "dd°mm.m", "dd.ddd ", "dd.ddddd", "Maidenhead"}) {
        CB_PosDispFormat->addItem(QString::fromUtf8(item));
    }
    grid->addWidget(new QLabel(QStringLiteral("Position format")), 4, 0);
    grid->addWidget(CB_PosDispFormat, 4, 1);
    CB_ColumnSeparator = Named(new QComboBox, "CB_ColumnSeparator");
    for (const char* item : GPSWIN_ColumnSeparatorItems) CB_ColumnSeparator->addItem(QString::fromLatin1(item));
    grid->addWidget(new QLabel(QStringLiteral("Column separator")), 5, 0);
    grid->addWidget(CB_ColumnSeparator, 5, 1);
    Ed_GpsDateRolloverCorrection = Named(new QLineEdit, "Ed_GpsDateRolloverCorrection");
    grid->addWidget(new QLabel(QStringLiteral("Date rollover correction")), 6, 0);
    grid->addWidget(Ed_GpsDateRolloverCorrection, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("days")), 6, 2);
    Btn_SR_Det = Named(new QPushButton(QStringLiteral("SR Det")), "Btn_SR_Det");
    grid->addWidget(Btn_SR_Det, 4, 4, 1, 2);
    grid->setRowStretch(7, 1);

    // The port and bit rate lists have no change handler of their own: a new choice takes effect
    // only through Apply, as it means closing and reopening the port. The other settings on this
    // page are applied as they are edited.
    connect(Btn_Apply, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_ApplyClick);
    connect(Btn_Help, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_HelpClick);
    connect(Btn_SR_Det, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_SR_DetClick);
    // textChanged is also emitted when the program calls setText(), which is why ApplyConfig
    // checks filling_. The clicked and activated signals used for the boxes and lists below come
    // from user actions only.
    connect(Ed_EmitInterval, &QLineEdit::textChanged, this, &TGPSReceiverForm::ApplyConfig);
    for (QCheckBox* c : {Chk_ShowPosInSpectrogram, Chk_UseGPSTime, Chk_AddToBearvaneTrack}) {
        connect(c, &QCheckBox::clicked, this, &TGPSReceiverForm::ApplyConfig);
    }
    connect(CB_PosDispFormat, &QComboBox::activated, this, &TGPSReceiverForm::ApplyConfig);
    connect(CB_ColumnSeparator, &QComboBox::activated, this, &TGPSReceiverForm::ApplyConfig);
    connect(Ed_GpsDateRolloverCorrection, &QLineEdit::textChanged, this, &TGPSReceiverForm::ApplyConfig);
    return page;
}

QWidget* TGPSReceiverForm::BuildTimeSyncTab()
{
    auto* page = Named(new QWidget, "TS_TimeSync");
    auto* grid = new QGridLayout(page);
    Chk_SyncSystemTimeWithGPS = Named(
        new QCheckBox(QStringLiteral("periodically synchronize PC's system date/time with data from GPS")),
        "Chk_SyncSystemTimeWithGPS");
    grid->addWidget(Chk_SyncSystemTimeWithGPS, 0, 0, 1, 3);
    Ed_NumSecondsToAddForSystemTime = Named(new QLineEdit, "Ed_NumSecondsToAddForSystemTime");
    grid->addWidget(new QLabel(QStringLiteral("seconds to add")), 1, 0);
    grid->addWidget(Ed_NumSecondsToAddForSystemTime, 1, 1);
    Lab_DeltaT = Named(new QLabel, "Lab_DeltaT");
    grid->addWidget(new QLabel(QStringLiteral("system - GPS time")), 2, 0);
    grid->addWidget(Lab_DeltaT, 2, 1);
    Lab_TimeSyncInfo = Named(new QLabel, "Lab_TimeSyncInfo");
    grid->addWidget(Lab_TimeSyncInfo, 3, 0, 1, 3);
    Btn_SR_Det_2 = Named(new QPushButton(QStringLiteral("Sampling Rate Detector")), "Btn_SR_Det_2");
    Btn_ApplyTimeSync = Named(new QPushButton(QStringLiteral("Apply")), "Btn_ApplyTimeSync");
    Btn_HelpTimeSync = Named(new QPushButton(QStringLiteral("Help")), "Btn_HelpTimeSync");
    Btn_MoreTimeSettings = Named(new QPushButton(QStringLiteral("More 'time' settings ...")), "Btn_MoreTimeSettings");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_SR_Det_2, Btn_MoreTimeSettings, Btn_ApplyTimeSync, Btn_HelpTimeSync}) buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(2, 1);
    connect(Chk_SyncSystemTimeWithGPS, &QCheckBox::clicked, this, &TGPSReceiverForm::ApplyConfig);
    connect(Ed_NumSecondsToAddForSystemTime, &QLineEdit::textChanged, this, &TGPSReceiverForm::ApplyConfig);
    connect(Btn_SR_Det_2, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_SR_DetClick);
    // Same handler as on the config page, so Apply here also closes the GPS port and, if the
    // settings call for it, opens it again.
    connect(Btn_ApplyTimeSync, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_ApplyClick);
    connect(Btn_HelpTimeSync, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_HelpTimeSyncClick);
    connect(Btn_MoreTimeSettings, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_MoreTimeSettingsClick);
    return page;
}

QWidget* TGPSReceiverForm::BuildDiagnosticsTab()
{
    auto* page = Named(new QWidget, "TS_Diagnostics");
    auto* grid = new QGridLayout(page);
    // Holds the addresses of the member pointers, so the loop below can both create the widgets
    // and store them in the form. A further kind of sentence needs a row here and matching entries
    // in ShowDisplay.
    const struct {
        const char* caption;
        QLabel** count;
        const char* countName;
        QLineEdit** text;
        const char* textName;
    } rows[] = {
        {"RMC", &Lab_nRMC, "Lab_nRMC", &Ed_RMC, "Ed_RMC"},
        {"GGA", &Lab_nGGA, "Lab_nGGA", &Ed_GGA, "Ed_GGA"},
        {"other known", &Lab_nOtherKnownSentences, "Lab_nOtherKnownSentences", &Ed_OtherKnownSentence,
         "Ed_OtherKnownSentence"},
        {"unknown", &Lab_nUnknown, "Lab_nUnknown", &Ed_UnhandledMessage, "Ed_UnhandledMessage"},
    };
    int row = 0;
    for (const auto& r : rows) {
        *r.count = Named(new QLabel(QStringLiteral("0")), r.countName);
        *r.text = ReadOnlyEdit(r.textName);
        grid->addWidget(new QLabel(QString::fromLatin1(r.caption)), row, 0);
        grid->addWidget(*r.count, row, 1);
        grid->addWidget(*r.text, row, 2);
        ++row;
    }
    // After the loop row is 4, one past the last sentence row; the stretch on that empty row
    // pushes the sentences to the top.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    return page;
}

// One text box serves both directions: Btn_DecodeClick reads it as input, and Timer1Timer appends
// live sentences to it while "live NMEA" is checked.
QWidget* TGPSReceiverForm::BuildTestTab()
{
    auto* page = Named(new QWidget, "TS_Test");
    auto* layout = new QVBoxLayout(page);
    Mem_DecoderText = Named(new QPlainTextEdit, "Mem_DecoderText");
    // Without wrapping, a long sentence stays on one visible line.
    Mem_DecoderText->setLineWrapMode(QPlainTextEdit::NoWrap);
    Mem_DecoderText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Mem_DecoderText);
    auto* buttons = new QHBoxLayout;
    Btn_Decode = Named(new QPushButton(QStringLiteral("Decode !")), "Btn_Decode");
    Chk_ShowLiveNMEA = Named(new QCheckBox(QStringLiteral("live NMEA")), "Chk_ShowLiveNMEA");
    buttons->addWidget(Btn_Decode);
    buttons->addWidget(Chk_ShowLiveNMEA);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(Btn_Decode, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_DecodeClick);
    return page;
}

QWidget* TGPSReceiverForm::BuildLogTab()
{
    auto* page = Named(new QWidget, "TS_Log");
    auto* grid = new QGridLayout(page);
    Ed_Logfile = Named(new QLineEdit, "Ed_Logfile");
    Btn_SelectLogfile = Named(new QPushButton(QStringLiteral("..")), "Btn_SelectLogfile");
    Btn_SelectLogfile->setMaximumWidth(32);
    Chk_EnableGPSLog = Named(new QCheckBox(QStringLiteral("enabled (NMEA logging active)")), "Chk_EnableGPSLog");
    Lab_GPSLogfileInfo = Named(new QLabel, "Lab_GPSLogfileInfo");
    grid->addWidget(new QLabel(QStringLiteral("Logfile")), 0, 0);
    grid->addWidget(Ed_Logfile, 0, 1);
    grid->addWidget(Btn_SelectLogfile, 0, 2);
    grid->addWidget(Chk_EnableGPSLog, 1, 1);
    grid->addWidget(Lab_GPSLogfileInfo, 2, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    connect(Btn_SelectLogfile, &QPushButton::clicked, this, &TGPSReceiverForm::Btn_SelectLogfileClick);
    // Connected to clicked, which setChecked() does not emit. Filling the box in FormShow
    // therefore leaves the stored option alone, and Btn_SelectLogfileClick has to call the handler
    // itself.
    connect(Chk_EnableGPSLog, &QCheckBox::clicked, this, &TGPSReceiverForm::Chk_EnableGPSLogClick);
    return page;
}

// Qt can also send a show event when a minimised window is restored, so the reload in FormShow,
// including the return to the first page, may happen more than once in the window's life.
void TGPSReceiverForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

// The enabled state is more than looks: Btn_ApplyClick reads it to decide whether the displayed
// bit rate is a real port setting.
void TGPSReceiverForm::SetBaudRateEnabled(bool enabled)
{
    CB_Baudrate->setEnabled(enabled);
    Lab_Baudrate->setEnabled(enabled);
}

void TGPSReceiverForm::FormShow()
{
    // While filling_ is above zero, ApplyConfig returns at once. Without it, setting the emit
    // interval would fire textChanged, and ApplyConfig would store the old contents of the widgets
    // that are not filled yet. As a counter it can be nested, but each increment needs its
    // decrement.
    ++filling_;
    const T_GpsSettingsView v = GPSWIN_ShowSettings();
    SERIAL_FillComPortCombo(CB_SerialPort, MConfig.GpsPortNumber, MConfig.GpsFullPortName);
    // The sound card entry goes in after the serial ports, so it is found at count() - 1: with
    // three ports listed it has index 3. Adding anything behind it would break the selection in
    // the next line.
    CB_SerialPort->addItem(QString::fromLatin1(GPSWIN_SOUNDCARD_ITEM));
    if (v.SoundcardSource) CB_SerialPort->setCurrentIndex(CB_SerialPort->count() - 1);
    CB_Baudrate->setCurrentIndex(v.BaudRateIndex);
    SetBaudRateEnabled(!v.SoundcardSource);
    Ed_EmitInterval->setText(QString::fromStdString(v.EmitInterval));
    Ed_GpsDateRolloverCorrection->setText(QString::fromStdString(v.RolloverDays));
    CB_PosDispFormat->setCurrentIndex(v.PosFormatIndex);
    Chk_ShowPosInSpectrogram->setChecked(v.ShowPosInSpectrogram);
    Chk_AddToBearvaneTrack->setChecked(v.BearvaneTrack);
    Chk_UseGPSTime->setChecked(v.UseGpsTime);
    Chk_SyncSystemTimeWithGPS->setChecked(v.SyncSystemTime);
    Chk_EnableGPSLog->setChecked(v.EnableLog);
    Chk_ShowLiveNMEA->setChecked(v.ShowLiveNmea);
    Ed_NumSecondsToAddForSystemTime->setText(QString::fromStdString(v.SecondsToAdd));
    CB_ColumnSeparator->setCurrentIndex(v.ColumnSeparatorIndex);
    Ed_Logfile->setText(QString::fromStdString(v.Logfile));
    Tabs->setCurrentIndex(0);
    --filling_;
}

// Collects the settings that take effect while being edited, and runs on each keystroke in the
// connected text fields. Port, bit rate, log file and live display are not copied into the view;
// they go through Btn_ApplyClick, the log handlers and the timer tick.
void TGPSReceiverForm::ApplyConfig()
{
    if (filling_ != 0) return;
    T_GpsSettingsView v;
    // The texts are passed on as typed, so GPSWIN_ApplySettings also gets empty or half-typed
    // numbers, such as "1" on the way to "10".
    v.EmitInterval = Ed_EmitInterval->text().toStdString();
    v.RolloverDays = Ed_GpsDateRolloverCorrection->text().toStdString();
    v.PosFormatIndex = CB_PosDispFormat->currentIndex();
    v.ShowPosInSpectrogram = Chk_ShowPosInSpectrogram->isChecked();
    v.BearvaneTrack = Chk_AddToBearvaneTrack->isChecked();
    v.UseGpsTime = Chk_UseGPSTime->isChecked();
    v.SyncSystemTime = Chk_SyncSystemTimeWithGPS->isChecked();
    v.SecondsToAdd = Ed_NumSecondsToAddForSystemTime->text().toStdString();
    v.ColumnSeparatorIndex = CB_ColumnSeparator->currentIndex();
    GPSWIN_ApplySettings(v);
    // Showing a new format at once.
    state_.LastUpdateCount = -1;
}

void TGPSReceiverForm::Btn_ApplyClick()
{
    ApplyConfig();
    // The port is closed before the new choice is evaluated, so it stays closed when
    // GPSWIN_ApplyPort returns false.
    SERIAL_CloseGpsPort();
    // A disabled list shows the sound card's NMEA bit rate, which is no setting of the port.
    const std::string baud = CB_Baudrate->isEnabled() ? CB_Baudrate->currentText().toStdString() : std::string();
    bool soundcard = false;
    // Trimming removes blanks around a typed device path. The call reports two things: its result
    // says whether a serial port is to be opened now, and soundcard says whether the sound card
    // was chosen as the source.
    const bool openNow = GPSWIN_ApplyPort(CB_SerialPort->currentText().trimmed().toStdString(), baud, &soundcard);
    // Affects the next Apply too: after the sound card was chosen the list is disabled, so an
    // empty bit rate is passed until an Apply with a serial port enables it again.
    SetBaudRateEnabled(!soundcard);
    // Takes its arguments from MConfig, not from the widgets, so it has to come after
    // GPSWIN_ApplyPort.
    if (openNow) SERIAL_OpenGpsPort(MConfig.GpsPortNumber, MConfig.GpsFullPortName, MConfig.GpsBaudrate);
}

void TGPSReceiverForm::Btn_HelpClick()
{
    HELP_ShowTopic(1210);
}

void TGPSReceiverForm::Btn_HelpTimeSyncClick()
{
    HELP_ShowTopic(1212);
}

void TGPSReceiverForm::Btn_SR_DetClick()
{
    ShowSRCalibForm();
}

void TGPSReceiverForm::Btn_MoreTimeSettingsClick()
{
    ShowConfigDialogPage(0, 0, "TS_System", "TS2_Timezone");
}

// Decodes the text of the test page as if it were received. The results go into state_, not
// directly into the widgets, so they appear with the next timer tick, about 100 ms later.
void TGPSReceiverForm::Btn_DecodeClick()
{
    ++filling_;
    for (QLineEdit* e : {Ed_RMC, Ed_GGA, Ed_OtherKnownSentence, Ed_UnhandledMessage}) e->clear();
    // Without this reset the next ShowDisplay could write the previous sentences back into the
    // fields just cleared. The counters and satellite labels keep their old text meanwhile,
    // because ShowDisplay skips empty strings for them.
    view_ = T_GpsDisplayView{};
    GPSWIN_DecodeTestText(&state_, Mem_DecoderText->toPlainText().toStdString());
    --filling_;
}

void TGPSReceiverForm::Btn_SelectLogfileClick()
{
    T_FileDialogRequest request;
    request.Title = "Save NMEA as textfile";
    request.InitialDirectory = InstanceInfo.StartDirectory;  // the program's start folder
    request.DefaultExtension = "txt";
    request.Filter = "Plain Text Files (*.txt)|*.txt";
    request.HelpContext = 1210;
    // FileName works in both directions: it offers the current name to the dialog and holds the
    // chosen one afterwards.
    request.FileName = Ed_Logfile->text().toStdString();
    // When the dialog returns false, the stored name, the field and the check box all stay as they
    // were.
    if (!APPUI_RunFileDialog(this, request, true)) return;
    // Cut to the size of the configuration array less its terminating zero, so that the field
    // shows exactly what is stored. In an array of 8 bytes, "track.txt" would become "track.t".
    const std::string name = request.FileName.substr(0, sizeof UConfig.Gps.RawLogfile - 1);
    // The "%s" keeps a percent sign in a file name from being read as a format, and snprintf
    // terminates the array.
    std::snprintf(UConfig.Gps.RawLogfile, sizeof UConfig.Gps.RawLogfile, "%s", name.c_str());
    Ed_Logfile->setText(QString::fromStdString(name));
    Chk_EnableGPSLog->setChecked(true);
    // Called directly because setChecked() emits no clicked signal; without this line the box
    // would be checked but the option bit would stay unset.
    Chk_EnableGPSLogClick();
}

// Sets or clears a single bit, leaving the other GPS options in the same word untouched.
void TGPSReceiverForm::Chk_EnableGPSLogClick()
{
    if (Chk_EnableGPSLog->isChecked()) {
        UConfig.Gps.Options |= CFG_GPS_OPEN_RAW_LOG;
    } else {
        UConfig.Gps.Options &= ~CFG_GPS_OPEN_RAW_LOG;
    }
}

// One tick: GPSWIN_Tick brings state_ and view_ up to date from the latest fix, then ShowDisplay
// copies view_ to the widgets. Swapping the two would show the data one tick late.
void TGPSReceiverForm::Timer1Timer()
{
    // Compares the page's object name and not its index, so pages can be reordered, but the name
    // has to match the one given in BuildLogTab.
    const bool logInFront = Tabs->currentWidget() != nullptr && Tabs->currentWidget()->objectName() == QStringLiteral("TS_Log");
    GPSWIN_Tick(&state_, &view_, GPS_ReadFix(), logInFront, CB_SerialPort->currentText().toStdString());
    ShowDisplay();
    // Called on each tick even with the box unchecked, since the state of the box is an argument
    // and not a condition around the call.
    const std::vector<std::string> lines = GPSWIN_TakeLiveLines(Chk_ShowLiveNMEA->isChecked());
    if (!lines.empty()) {
        // The whole text is replaced, so this runs only when new lines have arrived; otherwise it
        // would disturb someone typing test input. setPlainText() puts the cursor back at the
        // start, hence the move to the end to keep the newest line in view.
        Mem_DecoderText->setPlainText(QString::fromStdString(
            GPSWIN_AppendLiveLines(Mem_DecoderText->toPlainText().toStdString(), lines)));
        Mem_DecoderText->moveCursor(QTextCursor::End);
    }
}

// Copies view_ to the widgets and decides nothing itself. Empty strings are treated in two ways:
// position, time and sentence fields are cleared by them, while the satellite group and the
// counters keep their last text.
void TGPSReceiverForm::ShowDisplay()
{
    SetTextIfChanged(Ed_CurrPos, view_.CurrPos);
    Paint(Ed_CurrPos, QPalette::Base, view_.CurrPosColour);
    SetTextIfChanged(Ed_DateTime, view_.DateTime);
    Paint(Ed_DateTime, QPalette::Base, view_.DateTimeColour);
    // The satellite text stands for the whole group: if it is empty, HDOP, altitude and speed are
    // not updated either, even if they hold text.
    if (!view_.Satellites.empty()) {
        SetTextIfChanged(Lab_nSats, view_.Satellites);
        SetTextIfChanged(Lab_HDOP, view_.Hdop);
        SetTextIfChanged(Lab_mASL, view_.Altitude);
        SetTextIfChanged(Lab_Speed, view_.Speed);
    }
    SetTextIfChanged(Lab_DeltaT, view_.DeltaT);
    SetTextIfChanged(Lab_TimeSyncInfo, view_.TimeSyncInfo);
    Paint(Lab_TimeSyncInfo, QPalette::Window, view_.TimeSyncInfoColour);
    // Stores pointers to the strings, which avoids copying four strings on each tick. They point
    // into view_, which is not changed during the loop.
    const std::pair<QLabel*, const std::string*> counts[] = {{Lab_nRMC, &view_.CountRmc},
                                                             {Lab_nGGA, &view_.CountGga},
                                                             {Lab_nOtherKnownSentences, &view_.CountOther},
                                                             {Lab_nUnknown, &view_.CountUnknown}};
    for (const auto& [label, text] : counts) {
        if (!text->empty()) SetTextIfChanged(label, *text);
    }
    SetTextIfChanged(Ed_RMC, view_.Rmc);
    SetTextIfChanged(Ed_GGA, view_.Gga);
    SetTextIfChanged(Ed_OtherKnownSentence, view_.Other);
    SetTextIfChanged(Ed_UnhandledMessage, view_.Unknown);
    SetTextIfChanged(Lab_GPSLogfileInfo, view_.LogfileInfo);
    // The config and time sync pages each have a button for the sampling rate detector, and both
    // get the same colour and hint.
    for (QPushButton* b : {Btn_SR_Det, Btn_SR_Det_2}) {
        Paint(b, QPalette::Button, view_.SrDetColour);
        b->setToolTip(QString::fromStdString(view_.SrDetHint));
    }
}

void GPSUI_Install(QWidget* mainWindow)
{
    // The factory can outlive the main window. If that is already gone, data() gives null and the
    // form is created without a parent, not with a dangling one.
    QPointer<QWidget> main = mainWindow;
    T_ChildFormFactory factory;
    // Creates the form at the first request and returns the same one afterwards; a new one is made
    // only after the old one was destroyed.
    factory.Make = [main] {
        if (g_Form.isNull()) g_Form = new TGPSReceiverForm(main.data());
        return static_cast<QWidget*>(g_Form.data());
    };
    // Never creates anything: the result is null while no form exists.
    factory.Current = [] { return static_cast<QWidget*>(g_Form.data()); };
    // Deleting null has no effect, so this may be called without a form, and g_Form clears itself
    // afterwards.
    factory.Destroy = [] { delete g_Form.data(); };
    APPUI_RegisterChildForm(CHILD_GPS_RECEIVER, factory);
}

void GPSUI_Remove()
{
    // Unregistered first, so the registry no longer holds the factory by the time the form is
    // deleted.
    APPUI_UnregisterChildForm(CHILD_GPS_RECEIVER);
    // Has no effect if the main window, as the parent, has already deleted the form, because
    // g_Form is null then.
    delete g_Form.data();
}
