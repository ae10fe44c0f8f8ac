// The configuration dialog's frame: the window, its pages, the copy procedures in their order,
// the Apply, Close, Help and channel buttons, the refresh timer and the "Stay on top" item.
#include "config/ui/config_dialog.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>

#include "app/integrity_check.h"
#include "app/splash_screen.h"
#include "config/config_hooks.h"
#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/ui/config_page_builder.h"
#include "config/ui/config_trx_tab.h"
#include "display/display_layout.h"
#include "display/spectrum_frequencies.h"
#include "dsp/time_base.h"
#include "engine/frequency_mixers.h"
#include "engine/sound_module.h"
#include "platform/instance_info.h"
#include "util/debug_log.h"
#include "util/graphics_text.h"
#include "util/help_launcher.h"
#include "util/input_dialog.h"

using namespace cfgdlg;

namespace {

// A QPointer turns null by itself when the dialog is deleted, whether through CFGDLG_Destroy or by
// its owner, so the functions below test it instead of keeping a flag of their own.
QPointer<TConfigDlg> g_form;

// The main timer's requests, served only while the dialog shows.
void ServeFftInfoRequest()
{
    // The edited channel can be 4 (the correlator), so it goes through CLI_ClampAnalyserChannel
    // for the FFT info. ServeUpdateRequest hands it on as it is, because Scope accepts any channel
    // number.
    if (g_form != nullptr && g_form->isVisible()) {
        g_form->ShowFftInfo(g_form->EditedAnalyser(), CLI_ClampAnalyserChannel(g_form->EditedChannel()));
    }
}

void ServeUpdateRequest()
{
    if (g_form != nullptr && g_form->isVisible()) g_form->UpdateControls(g_form->EditedAnalyser(), g_form->EditedChannel());
}

// Help contexts of the pages; any other page has the dialog's own.
int HelpContextOfPage(const QString& page)
{
    // Matched against the object name of the page in front, exactly and with regard to case. The
    // three spectrum pages listed share topic 270; a page without a row, such as TS_Memory, ends
    // at 200.
    static const struct {
        const char* Page;
        int Context;
    } kContexts[] = {{"TS_AudioSettings", 220}, {"TS_AudioServer", 227}, {"TS_FFT_Settings", 260},
                     {"TS_Spectrum1", 270},     {"TS_Spectrum2", 270},   {"TS_Spectrum3", 270},
                     {"TS_CDF", 190},           {"TS_Markers", 276},     {"TS_FreqResp", 284},
                     {"TS_WaveFile", 1400},     {"TS_System", 280},      {"TS_TrxControl", 210}};
    for (const auto& entry : kContexts) {
        if (page == QLatin1String(entry.Page)) return entry.Context;
    }
    return 200;
}

// Wording for the question in OnModifyWhat. Channels 2 and 3 have no name of their own and read
// just "channel".
const char* ChannelName(int channel)
{
    switch (channel) {
    case 0:
        return "LEFT channel";
    case 1:
        return "RIGHT channel";
    case 4:
        return "Correlator";
    default:
        return "channel";
    }
}

}  // namespace

TConfigDlg* CFGDLG_Form() { return g_form.data(); }

// The owner counts only on the call that makes the dialog; later calls return the existing one and
// ignore the argument.
TConfigDlg* CFGDLG_Create(QWidget* owner)
{
    if (g_form == nullptr) g_form = new TConfigDlg(owner);
    return g_form.data();
}

// Deleting null does nothing, so this may be called before the dialog was made or twice in a row.
// A later CFGDLG_Create then builds a new one.
void CFGDLG_Destroy() { delete g_form.data(); }

TConfigDlg::TConfigDlg(QWidget* owner) : QDialog(owner)
{
    // Registered before the pages are built, so CFGDLG_Form already answers during construction,
    // and a dialog made without CFGDLG_Create is known too. An instance registered earlier keeps
    // its place.
    if (g_form == nullptr) g_form = this;
    // The constructor's part: the guard up, no device change, the first channel.
    updating_ = 1;
    audioDeviceModified_ = 0;
    editedChannel_ = 0;

    // What the form's creation handler does.
    SplashScreen_SetText(nullptr, "creating config dialog");
    setObjectName(QStringLiteral("ConfigDlg"));
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    QString caption = QString::fromLatin1(CFGDLG_CAPTION);
    // InstanceNr counts from 0: the first instance shows the plain caption, InstanceNr 1 shows "
    // [2]".
    if (InstanceInfo.InstanceNr > 0) caption += QStringLiteral(" [%1]").arg(InstanceInfo.InstanceNr + 1);
    setWindowTitle(caption);
    setMinimumSize(560, 470);
    resize(720, 600);

    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("PC_Config"));
    pages_->setUsesScrollButtons(true);
    pages_->setElideMode(Qt::ElideNone);
    struct PageDef {
        const char* Caption;
        QWidget* Page;
    };
    // The builders run in this order, which is also the tab order. trxPage_ is set by the ninth
    // entry and memo_ only after the whole list, so a builder must not use trxPage_ before that,
    // and the TRX page must not send a message line from its constructor.
    const PageDef pageDefs[] = {
        {"Spectrum (1)", BuildSpectrum1Page()},
        {".. (2)", BuildSpectrum2Page()},
        {".. (3)", BuildSpectrum3Page()},
        {".. (4)", BuildSpectrum4Page()},
        {"Radio DF", BuildRadioDfPage()},
        {"FFT", BuildFftPage()},
        {"Audio I/O", BuildAudioPage()},
        {"AD/DA Server", BuildAudioServerPage()},
        {"TRX Control", ScrollingPage("TS_TrxControl", trxPage_ = new TTrxControlPage([this](const QString& line) { AddMessage(line); }))},
        {"Memory", BuildMemoryPage()},
        {"Filenames", BuildFilenamesPage()},
        {"Audio Files", BuildWaveFilePage()},
        {"Markers", BuildMarkersPage()},
        {"System", BuildSystemPage()},
        {"Freq-Resp", BuildFreqRespPage()},
    };
    for (const PageDef& def : pageDefs) pages_->addTab(def.Page, QString::fromUtf8(def.Caption));

    memo_ = new QPlainTextEdit;
    memo_->setObjectName(QStringLiteral("Memo_Messages"));
    memo_->setMaximumHeight(70);
    modifyWhat_ = Button("Btn_ModifyWhat", "LEFT channel");
    auto* help = Button("Btn_Help", "&Help", "help about the current tab sheet");
    apply_ = Button("Btn_Apply", "Apply");
    // Enter triggers Apply. A dialog button with auto-default would take over that role while it
    // has the focus, hence it is switched off for the other three.
    apply_->setDefault(true);
    auto* close = Button("Btn_Close", "Close");
    help->setAutoDefault(false);
    close->setAutoDefault(false);
    modifyWhat_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, &TConfigDlg::OnApply);
    connect(close, &QPushButton::clicked, this, &TConfigDlg::OnClose);
    connect(help, &QPushButton::clicked, this, &TConfigDlg::OnHelp);
    connect(modifyWhat_, &QPushButton::clicked, this, &TConfigDlg::OnModifyWhat);

    auto* layout = new QVBoxLayout(this);
    // Until here the tab widget has no parent. The layout makes it a child of the dialog, and
    // Child(), which searches the dialog's children, can reach the pages' controls through it.
    layout->addWidget(pages_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(memo_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(modifyWhat_);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(help);
    buttonRow->addWidget(apply_);
    buttonRow->addWidget(close);
    buttons->addLayout(buttonRow);
    bottom->addLayout(buttons);
    layout->addLayout(bottom);

    timer_.setObjectName(QStringLiteral("Timer1"));
    // Only connected here; showEvent starts the timer and closeEvent stops it, so a hidden dialog
    // costs no refresh.
    connect(&timer_, &QTimer::timeout, this, &TConfigDlg::OnTimer);

    // Comes after resize, because the 720 x 600 set there is handed to the clamping as the current
    // rectangle.
    RestoreWindowPosition();
    selectedMarker_ = 0;
    askBeforeSwitchingChannel_ = true;
    editedAnalyser_ = 0;
    shownAudioFileError_ = -1;
    shownRecorderState_ = -1;
    shownFftOutputUnit_ = -1;

    // Installed last, when the controls exist that these requests fill. The destructor takes both
    // hooks back.
    CFG_Hooks.DialogShowFftInfo = ServeFftInfoRequest;
    CFG_Hooks.DialogUpdateControls = ServeUpdateRequest;
    UTL_WriteLog("created config dialog");
}

TConfigDlg::~TConfigDlg()
{
    CFG_Hooks.DialogShowFftInfo = nullptr;
    CFG_Hooks.DialogUpdateControls = nullptr;
    UTL_WriteLog("destroyed config dialog");
}

void TConfigDlg::SelectPage(const QString& page, const QString& subPage)
{
    // The page comes first, then the sub-page inside it. The search covers nested tab widgets as
    // well, so one loop serves both levels; an unknown name leaves the selection as it is.
    for (const QString& name : {page, subPage}) {
        if (name.isEmpty()) continue;
        for (QTabWidget* tabs : findChildren<QTabWidget*>()) {
            // Menus name the markers page "Ts_Markers": names compare without regard to case.
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i)->objectName().compare(name, Qt::CaseInsensitive) == 0) tabs->setCurrentIndex(i);
            }
        }
    }
}

// Turns analyser and channel into indices for the records. The analyser is held to 0..1 (5 becomes
// 1), and a channel without a display section uses section 0, but Channel itself keeps the number
// given. Example: channel 4 gets parameter set 0, channel 1 gets set 1, or 0 when sameForAll is
// true.
T_CfgDlgScope TConfigDlg::Scope(int analyser, int channel, bool sameForAll) const
{
    T_CfgDlgScope s;
    s.Analyser = analyser < 0 ? 0 : (analyser > 1 ? 1 : analyser);
    s.Channel = channel;
    // Channel 1 has a parameter set of its own unless all channels share set 0.
    s.ParamSet = sameForAll ? 0 : (channel == 1 ? 1 : 0);
    s.Section = channel >= 0 && channel < CFG_NUM_DISPLAY_SECTIONS ? channel : 0;
    return s;
}

bool TConfigDlg::IsPageInFront(const QWidget* page) const
{
    const QWidget* front = pages_->currentWidget();
    return front != nullptr && page != nullptr && (front == page || front->isAncestorOf(page));
}

// The first problem of an apply wins, as later ones are often its consequence for the user's
// reading; an empty first text still lets a later one fill in the words. The text must not be
// null.
void TConfigDlg::SetApplyError(const char* text)
{
    if (!applyError_) {
        applyError_ = true;
        applyErrorText_ = text;
    } else if (applyErrorText_.empty()) {
        applyErrorText_ = text;
    }
}

void TConfigDlg::AddMessage(const QString& line) { memo_->appendPlainText(line); }

// Bold means edits wait for Apply; ApplyControls sets the normal weight again at its end.
void TConfigDlg::MarkUnapplied()
{
    QFont font = apply_->font();
    font.setBold(true);
    apply_->setFont(font);
}

// The face takes the low 24 bits, the 0x00BBGGRR part, and the text colour is chosen to contrast
// with it. A null panel is ignored, so a failed Child() lookup may be passed.
void TConfigDlg::ShowPanelColour(TColorButton* panel, int32_t colour)
{
    if (panel == nullptr) return;
    panel->SetBackColor(colour & 0xFFFFFF);
    panel->SetForeColor(static_cast<int32_t>(GRAF_ContrastTextColor(static_cast<uint32_t>(colour))));
}

// The caller's colour is the dialog's starting value and is written only after OK; on cancel it
// stays untouched.
bool TConfigDlg::ChooseColour(QWidget* owner, const QString& title, int32_t* colour)
{
    auto value = static_cast<uint32_t>(*colour);
    if (WIN_ChooseColor(owner, title.toUtf8().constData(), &value) == 0) return false;
    *colour = static_cast<int32_t>(value);
    return true;
}

// Changes the caption and the number only. The controls still show the old channel until
// UpdateControls runs, and the caption uses editedAnalyser_, so the analyser has to be set before.
// Channels are shown counted from 1: channel 2 reads "channel 3".
void TConfigDlg::SetEditedChannel(int channel)
{
    QString caption = QStringLiteral("Shown: Settings for Analyser %1").arg(editedAnalyser_ + 1);
    switch (channel) {
    case 0:
        caption += QStringLiteral(", channel 1 (L)");
        break;
    case 1:
        caption += QStringLiteral(", channel 2 (R)");
        break;
    case 4:
        caption += QStringLiteral(", Correlator");
        break;
    default:
        caption += QStringLiteral(", channel %1").arg(channel + 1);
        break;
    }
    modifyWhat_->setText(caption);
    editedChannel_ = channel;
}

// updating_ stays 1 until the last control is filled, so change signals raised by the copying
// arrive with the guard up. A return added in between would leave it up for good.
void TConfigDlg::UpdateControls(int analyser, int channel)
{
    updating_ = 1;
    // Drops the oldest lines, one per pass: 503 lines take three passes. The selection is
    // stretched to the start of the next block so that the line break goes too; otherwise an empty
    // block would remain, the count would not fall and the loop would not end.
    while (memo_->document()->blockCount() > CFGDLG_MAX_MEMO_LINES) {
        QTextCursor cursor(memo_->document()->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const int a = analyser < 0 ? 0 : (analyser > 1 ? 1 : analyser);
    // The shared-parameters switch comes from the record here, since the record is what gets
    // shown; ApplyControls takes it from the check box.
    const T_CfgDlgScope s = Scope(a, channel, UConfig.Analyser[a].Same4AllChnls != 0);

    // The tabs in their order.
    Child<QCheckBox>("Chk_SameFftParams4AllChnls")->setChecked(s.Ana().Same4AllChnls != 0);
    trxPage_->ShowControls();
    ShowSystemTab(s);
    ShowDisplayTabs(s);
    ShowMemoryTab();
    ShowScrollAndFonts(s);
    ShowRadioDfTab(s);
    ShowAudioTab(s);
    ShowFftTab(s);
    ShowWaveFileTab(s);
    ShowFftInfo(a, channel);
    // 3 sets both bits, so the whole table is filled; the timer asks for the value column alone
    // with 1.
    ShowMarkerTable(3);
    ShowAdcInputTab();
    ShowFreqRespTab();
    // The box chooses the form the names show in, so it is set before they are.
    Child<QCheckBox>("Chk_UseRelativePaths")->setChecked(UConfig.UseRelativePaths != 0);
    FillFilenamesPage();

    // Clears the dialog's own bit and leaves the others for their consumers. After an apply this
    // takes the bit out of the CFG_CHANGE_ALL raised just before.
    ConfigChangeFlags &= ~CFG_CHANGE_DIALOG_CONTROLS;
    CfgDlgRefreshRequest = 0;
    updating_ = 0;
}

void TConfigDlg::ApplyControls(int analyser, int channel)
{
    // Read from the box before anything is stored, because it decides which parameter set the
    // store steps below write to.
    const bool sameForAll = Child<QCheckBox>("Chk_SameFftParams4AllChnls")->isChecked();
    applyError_ = false;
    applyErrorText_.clear();
    editedAnalyser_ = analyser < 0 ? 0 : (analyser > 1 ? 1 : analyser);
    const T_CfgDlgScope s = Scope(editedAnalyser_, channel, sameForAll);

    trxPage_->ApplyTrxSettings();
    StoreSystemTab(s);
    const bool ratesChanged = StoreAudioTab(s);
    StoreFftTab(s);
    StoreWaveFileTab(s);
    StoreDisplayTabs(s);
    ApplyMemorySettings();
    StoreScrollAndFonts(s);
    StoreRadioDfTab(s);
    StoreMarkerTable();
    StoreAdcInputTab();
    StoreFreqRespTab();
    StoreFilenamesPage();

    // Raised after the last store step, so whoever reacts to the flags finds the records complete.
    ConfigChangeFlags = CFG_CHANGE_ALL;
    trxPage_->ApplyNetworkParameters();
    SOUND_InitFrequencyMixers();
    SOUND_UpdateBigBufferFrequencies(0);
    SOUND_UpdateBigBufferFrequencies(1);
    // Shows the records again, so a corrected value replaces what the user typed. The warning
    // follows it and thus lands after the memo has been trimmed.
    UpdateControls(editedAnalyser_, channel);
    if (applyError_) {
        AddMessage(QStringLiteral("Warning: Some parameters were corrected !"));
        if (!applyErrorText_.empty()) AddMessage(QStringLiteral(" (%1)").arg(QString::fromStdString(applyErrorText_)));
    }
    // A changed calibrated rate alone requests new audio settings; a changed device requests these
    // and a new device start. The device flag is cleared afterwards so that the next Apply does
    // not restart the devices again.
    if (ratesChanged || audioDeviceModified_ != 0) SOUND_RequestUpdateAudioSettings();
    if (audioDeviceModified_ != 0) {
        SOUND_RequestInitAudioDevices();
        audioDeviceModified_ = 0;
    }
    QFont font = apply_->font();
    font.setBold(false);
    apply_->setFont(font);
}

void TConfigDlg::OnApply()
{
    ApplyControls(editedAnalyser_, editedChannel_);
    DisplayUpdateRequests[17] = 1;  // the circuit window redraws its diagram
    // This step and the redraw request belong to the Apply button; OnModifyWhat calls
    // ApplyControls directly and does without them.
    if (IsPageInFront(trxPage_)) trxPage_->OnApplyWhileShown();
}

void TConfigDlg::OnClose()
{
    // The System page's offset field changes the clock's display offset while it is typed;
    // closing without apply takes the stored one back.
    if (MConfig.GetTimeZoneFromOS == 0) TIM_LocalTimeOffset = MConfig.SecondsAddedToUTC_for_Display;
    close();
}

void TConfigDlg::OnHelp()
{
    const QWidget* page = pages_->currentWidget();
    HELP_ShowTopic(HelpContextOfPage(page != nullptr ? page->objectName() : QString()));
}

// Steps through the channels 0, 1, 2, 3 and back to 0; from the correlator (4) it also goes to 0.
// The number of inputs is taken from the edit, so a count not yet applied already matters, and
// text that is no integer counts as 2.
void TConfigDlg::OnModifyWhat()
{
    const int inputChannels = CfgReadInt(Child<QLineEdit>("Ed_NumInputChannels")->text(), 2);
    if (inputChannels > 1) {
        bool applyFirst = true;
        if (askBeforeSwitchingChannel_) {
            QMessageBox box(QMessageBox::Question, windowTitle(),
                            QStringLiteral("Apply the settings for the %1\r\nbefore switching to the new channel ?")
                                .arg(QString::fromLatin1(ChannelName(editedChannel_))),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::Cancel, this);
            box.setObjectName(QStringLiteral("ChannelQuestion"));
            const int answer = box.exec();
            // Cancel keeps both the channel and the unapplied edits. After No the switch goes on,
            // and UpdateControls overwrites the edits from the records.
            if (answer == QMessageBox::Cancel || answer == 0) return;
            // Yes to all applies now and silences the question as long as the dialog exists; later
            // switches then apply without asking, since applyFirst starts as true.
            if (answer == QMessageBox::YesToAll) askBeforeSwitchingChannel_ = false;
            applyFirst = answer != QMessageBox::No;
        }
        if (applyFirst) ApplyControls(editedAnalyser_, editedChannel_);
    }
    SetEditedChannel(editedChannel_ >= 3 ? 0 : editedChannel_ + 1);
    UpdateControls(editedAnalyser_, editedChannel_);
}

// Runs every 200 ms while the dialog is open and refreshes mainly what the page in front shows.
// The audio-file error and the refresh request are served whatever the page.
void TConfigDlg::OnTimer()
{
    APP_CheckIntegrity('c', __LINE__);
    const QWidget* page = pages_->currentWidget();
    const QString name = page != nullptr ? page->objectName() : QString();
    if (name == QLatin1String("TS_System")) ShowLiveSystemValues();
    if (IsPageInFront(trxPage_)) trxPage_->ShowPttPortInputs();
    if (name == QLatin1String("TS_Memory")) ShowSpectrumBufferUsage();
    if (name == QLatin1String("TS_Markers")) {
        auto* grid = Child<QTableWidget>("Sg_Markers");
        // A table with the keyboard focus is left alone. The shown values are not noted either, so
        // changes made meanwhile appear on the first tick after the focus leaves.
        if (grid != nullptr && !grid->hasFocus()) {
            bool changed = false;
            for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
                if (UConfig.FreqMarkers.Marker[i].Name[0] == '\0') continue;
                // The loop goes on after the first difference so that every named marker's shown
                // value is brought up to date and one redraw covers them all.
                if (FreqMarkerState[i].CurrValue != shownMarkerFreq_[i]) {
                    shownMarkerFreq_[i] = FreqMarkerState[i].CurrValue;
                    changed = true;
                }
            }
            if (changed) ShowMarkerTable(1);
        }
    }
    if (name == QLatin1String("TS_Spectrum1")) {
        const int count = CFG_CountAnalyserChannels(0);
        if (count != shownChannelCount_) {
            shownChannelCount_ = count;
            Child<QPushButton>("Btn_SpectrumChannels")->setText(QStringLiteral("Channels / Connections (%1) ...").arg(count));
        }
    }
    if (name == QLatin1String("TS_WaveFile")) ShowRecorderStatus();
    ShowLastAudioFileError();
    // Someone changed the records and wants them shown. Edits not yet applied are replaced.
    if (CfgDlgRefreshRequest != 0) {
        UpdateControls(editedAnalyser_, editedChannel_);
        CfgDlgRefreshRequest = 0;
    }
}

void TConfigDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Light-red marks from an earlier session are removed, as the fields are about to show stored
    // values.
    for (const char* name : {"Ed_SpectrumBufSize_RAM_MByte", "Ed_WaterfallScrollInterval", "Ed_AmplMin", "Ed_AmplMax", "Combo_FftRateDivisor", "Combo_InputFftSize"}) {
        CfgMarkBackground(Child<QWidget>(name), -1);
    }
    timer_.start(200);
    memo_->clear();
    // The channel stays the same, but SetEditedAnalyser does not touch the caption, so it is
    // rebuilt here before the controls are filled.
    SetEditedChannel(editedChannel_);
    UpdateControls(editedAnalyser_, editedChannel_);
}

// Closing hides the dialog without deleting it, so the edited channel and the answer to the
// channel question survive until it is shown again.
void TConfigDlg::closeEvent(QCloseEvent* event)
{
    SaveWindowPosition();
    timer_.stop();
    trxPage_->TestTrxLine(0);
    QDialog::closeEvent(event);
}

void TConfigDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window menu's "Stay on top" item, as a context menu of the dialog's frame.
    QMenu menu(this);
    QAction* onTop = menu.addAction(QStringLiteral("Stay on top"));
    onTop->setObjectName(QStringLiteral("Act_StayOnTop"));
    onTop->setCheckable(true);
    onTop->setChecked(stayOnTop_);
    connect(onTop, &QAction::triggered, this, &TConfigDlg::ToggleStayOnTop);
    menu.exec(event->globalPos());
}

void TConfigDlg::ToggleStayOnTop()
{
    // Changing the flag re-creates the window; it keeps its place and size.
    const QRect place = geometry();
    // Noted before the flag changes, because setWindowFlag hides the window; without show() a
    // visible dialog would vanish.
    const bool wasVisible = isVisible();
    stayOnTop_ = !stayOnTop_;
    setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop_);
    setGeometry(place);
    if (wasVisible) show();
    // Written to the record at once, without Apply.
    UConfig.ConfigWindow.FormStyle = stayOnTop_ ? 1 : 0;
}

void TConfigDlg::SaveWindowPosition()
{
    T_WindowPosition& p = UConfig.ConfigWindow;
    // A minimised or maximised window keeps the last normal rectangle in the record; only the
    // on-top style is saved then.
    if (!isMinimized() && !isMaximized()) {
        const QRect g = geometry();
        p.Left = g.left();
        p.Top = g.top();
        p.Width = g.width();
        p.Height = g.height();
    }
    p.FormStyle = stayOnTop_ ? 1 : 0;
}

void TConfigDlg::RestoreWindowPosition()
{
    // Works on a copy, so clamping to the screen does not alter the record. A negative FormStyle
    // leaves the on-top state alone, 1 turns it on, other values turn it off. The constructor
    // calls this while the window is hidden, so the flag change needs no show().
    T_WindowPosition p = UConfig.ConfigWindow;
    const QRect g = geometry();
    const T_WindowPosition current{g.left(), g.top(), g.width(), g.height(), 0, 0};
    CFG_ClampWindowRect(&p.Left, &p.Top, &p.Width, &p.Height, &current);
    setGeometry(p.Left, p.Top, p.Width, p.Height);
    if (p.FormStyle >= 0) {
        stayOnTop_ = p.FormStyle == 1;
        setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop_);
    }
}
