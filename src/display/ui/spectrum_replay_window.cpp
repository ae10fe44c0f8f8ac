// The spectrum replay window.
#include "display/ui/spectrum_replay_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "config/config_store.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/spectrum_history.h"
#include "display/spectrum_player.h"
#include "display/spectrum_replay.h"
#include "engine/circuit_switching.h"
#include "engine/sound_thread.h"
#include "util/date_time.h"
#include "util/help_launcher.h"

namespace {

// Either pointer turns null when its window is deleted. The replay window is a child of the main
// window, so it also goes when the main window does.
QPointer<TSpecReplayF> g_Form;
QPointer<QWidget> g_MainWindow;

constexpr int kHelpContext = 295;
constexpr int kTimeSliderMaximum = 1000;

// Returns the widget with its own type, so a control can be created, named and stored in one
// expression.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLineEdit* Edit(const char* name, const char* hint, int width)
{
    auto* edit = Named(new QLineEdit, name);
    if (hint != nullptr) edit->setToolTip(QString::fromLatin1(hint));
    edit->setMaximumWidth(width);
    return edit;
}

QString TimeOfDay(double unixTime)
{
    char text[32];
    UTL_FormatTimeOfDay(unixTime, text, ':', sizeof text);
    return QString::fromLatin1(text);
}

// The pattern must take exactly one double. Blanks from a padded field width are cut off, and a
// result longer than 63 characters would be shortened by snprintf.
QString Formatted(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return QString::fromLatin1(text).trimmed();
}

// Makes the window on first use and reports whether it is really visible afterwards.
bool ShowWindow()
{
    if (g_Form.isNull()) g_Form = new TSpecReplayF(g_MainWindow.data());
    g_Form->show();
    g_Form->raise();
    return g_Form->isVisible();
}

void CloseWindow()
{
    if (g_Form.isNull()) return;
    // Deleting a widget sends no close event, so a visible window is closed first; closeEvent then
    // stops the player and the timer.
    if (g_Form->isVisible()) g_Form->close();
    delete g_Form.data();
}

}  // namespace

TSpecReplayF::TSpecReplayF(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName("SpecReplayF");
    setWindowTitle("Spectrum Replay function");
    BuildControls();
    // Done before the first show, so the window flag is already right and the window need not be
    // hidden and shown again.
    FollowStayOnTop();
}

TSpecReplayF::~TSpecReplayF() = default;

void TSpecReplayF::BuildControls()
{
    Lab_Info = Named(new QLabel("Stopped"), "Lab_Info");
    Lab_Info->setFrameShape(QFrame::Panel);
    Lab_Info->setFrameShadow(QFrame::Sunken);
    Lab_StartTime = Named(new QLabel("--:--:--"), "Lab_StartTime");
    Lab_EndTime = Named(new QLabel("--:--:--"), "Lab_EndTime");
    Ed_CurrPlayTime = Edit("Ed_CurrPlayTime", nullptr, 90);
    Ed_CurrPlayTime->setReadOnly(true);
    Ed_CurrPlayTime->setAlignment(Qt::AlignCenter);
    TB_Time = Named(new QSlider(Qt::Horizontal), "TB_Time");
    TB_Time->setRange(0, kTimeSliderMaximum);
    TB_Gain = Named(new QSlider(Qt::Horizontal), "TB_Gain");
    // These ends are also the limits for a typed gain in Ed_OutputGainChange.
    TB_Gain->setRange(-20, 60);
    Ed_OutputGain = Edit("Ed_OutputGain", nullptr, 70);
    Chk_FreqLimit = Named(new QCheckBox("freq limit (in)"), "Chk_FreqLimit");
    Ed_FinMin = Edit("Ed_FinMin", "lower edge frequency (input passband)", 90);
    Ed_FinMax = Edit("Ed_FinMax", "upper edge frequency (input passband)", 90);
    Chk_FreqShift = Named(new QCheckBox("shift fmin to "), "Chk_FreqShift");
    Ed_FoutMin = Edit("Ed_FoutMin", "shift fmin (from input) to this frequency (on output)", 90);
    CB_LoopMode = Named(new QComboBox, "CB_LoopMode");
    // The position in this list is the stored LoopMode, so the order must not change.
    CB_LoopMode->addItems({"play once, then stop", "endless loop", "extend to end of buffer"});
    Ed_Speed = Edit("Ed_Speed", "only powers of two !", 70);
    Chk_StayOnTop = Named(new QCheckBox("stay on top"), "Chk_StayOnTop");
    Chk_AddOutputs = Named(new QCheckBox("add outputs"), "Chk_AddOutputs");
    Chk_AddOutputs->setToolTip("add outputs during playback");
    Btn_Start = Named(new QPushButton("Start"), "Btn_Start");
    Btn_Stop = Named(new QPushButton("Stop"), "Btn_Stop");
    Btn_Help = Named(new QPushButton("&Help"), "Btn_Help");
    Btn_Exit = Named(new QPushButton("Exit"), "Btn_Exit");

    auto* times = new QHBoxLayout;
    times->addWidget(Lab_StartTime);
    times->addStretch();
    times->addWidget(Ed_CurrPlayTime);
    times->addStretch();
    times->addWidget(Lab_EndTime);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("gain"), 0, 0);
    grid->addWidget(TB_Gain, 0, 1, 1, 2);
    grid->addWidget(Ed_OutputGain, 0, 3);
    grid->addWidget(Chk_FreqLimit, 1, 0);
    grid->addWidget(Ed_FinMin, 1, 1);
    grid->addWidget(new QLabel("to"), 1, 2, Qt::AlignCenter);
    grid->addWidget(Ed_FinMax, 1, 3);
    grid->addWidget(Chk_FreqShift, 2, 0);
    grid->addWidget(Ed_FoutMin, 2, 1);
    grid->addWidget(new QLabel("Hz"), 2, 2);
    grid->addWidget(CB_LoopMode, 3, 0, 1, 2);
    grid->addWidget(new QLabel("speed"), 3, 2, Qt::AlignRight);
    grid->addWidget(Ed_Speed, 3, 3);
    grid->addWidget(Chk_StayOnTop, 4, 0);
    grid->addWidget(Chk_AddOutputs, 4, 1, 1, 3);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_Start, Btn_Stop, Btn_Help, Btn_Exit}) buttons->addWidget(b);

    // The controls were created without a parent; being laid out under this window makes it their
    // owner.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lab_Info);
    layout->addLayout(times);
    layout->addWidget(TB_Time);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // One handler serves all these controls: it reads every control again instead of only the
    // changed one.
    for (QCheckBox* c : {Chk_FreqLimit, Chk_FreqShift, Chk_StayOnTop, Chk_AddOutputs}) {
        connect(c, &QCheckBox::toggled, this, [this] { OnCtrlChange(); });
    }
    for (QLineEdit* e : {Ed_FinMin, Ed_FinMax, Ed_FoutMin, Ed_Speed}) {
        connect(e, &QLineEdit::textChanged, this, [this] { OnCtrlChange(); });
    }
    connect(CB_LoopMode, &QComboBox::currentIndexChanged, this, [this] { OnCtrlChange(); });
    connect(TB_Time, &QSlider::valueChanged, this, [this](int p) { TB_TimeChange(p); });
    connect(TB_Gain, &QSlider::valueChanged, this, [this](int p) { TB_GainChange(p); });
    // The gain has handlers of its own, because slider and edit show the same value and each has
    // to update the other.
    connect(Ed_OutputGain, &QLineEdit::textChanged, this, [this](const QString& t) { Ed_OutputGainChange(t); });
    connect(Btn_Start, &QPushButton::clicked, this, [this] { Btn_StartClick(); });
    connect(Btn_Stop, &QPushButton::clicked, this, [] { SpectrumPlayer.Stop(); });
    connect(Btn_Help, &QPushButton::clicked, this, [] { HELP_ShowTopic(kHelpContext); });
    connect(Btn_Exit, &QPushButton::clicked, this, [this] { close(); });

    // Only created here; showEvent starts it and closeEvent stops it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TSpecReplayF::showEvent(QShowEvent* event)
{
    // Comes first so that the controls already hold the stored settings when the timer starts.
    FormShow();
    Timer1->start();
    QWidget::showEvent(event);
}

void TSpecReplayF::closeEvent(QCloseEvent* event)
{
    SpectrumPlayer.Stop();
    Timer1->stop();
    QWidget::closeEvent(event);
}

void TSpecReplayF::FormShow()
{
    // While the counter is above zero, the handlers ignore the signals that the following calls
    // send. Without it the first changed control would run ApplyControls and store the others
    // before they are filled.
    ++updating_;
    const T_UConfig& u = UConfig;
    Chk_FreqLimit->setChecked((u.PlayerOptions & CFG_PLAYER_LIMIT_INPUT_BAND) != 0);
    Chk_FreqShift->setChecked((u.PlayerOptions & CFG_PLAYER_SHIFT_TO_FOUT) != 0);
    Chk_StayOnTop->setChecked((u.PlayerOptions & CFG_PLAYER_WINDOW_ON_TOP) != 0);
    Chk_AddOutputs->setChecked((u.PlayerOptions & CFG_PLAYER_ADD_TO_OUTPUTS) != 0);
    const int items = CB_LoopMode->count();
    // Wraps any stored number into the list. With three items 4 gives 1, while -1 keeps its sign
    // in the remainder and becomes 2 by the addition.
    int mode = u.LoopMode % items;
    if (mode < 0) mode += items;
    CB_LoopMode->setCurrentIndex(mode);
    Ed_FinMin->setText(Formatted("%5.4lf", u.FinMin));
    Ed_FinMax->setText(Formatted("%5.4lf", u.FinMax));
    Ed_FoutMin->setText(Formatted("%.1f", u.FoutMin));
    // A stored speed of zero or below is shown as 1.
    Ed_Speed->setText(QString::fromStdString(SPECREPLAY_SpeedText(u.PlayerSpeed > 0.0 ? u.PlayerSpeed : 1.0)));
    ShowGain();
    --updating_;
}

// Shows the stored gain in both controls. It also runs inside FormShow, hence the counter, which
// goes from 1 to 2 and back there.
void TSpecReplayF::ShowGain()
{
    ++updating_;
    Ed_OutputGain->setText(QString::number(UConfig.Gain_dB) + " dB");
    // QSlider would force a value outside its range to the nearest end, so the slider is then left
    // where it is and only the edit shows the value.
    if (UConfig.Gain_dB >= TB_Gain->minimum() && UConfig.Gain_dB <= TB_Gain->maximum()) {
        TB_Gain->setValue(UConfig.Gain_dB);
    }
    --updating_;
}

// Copies the controls into the configuration, then passes that to the player. It runs on every
// keystroke in the number fields, so half-typed text arrives here too.
void TSpecReplayF::ApplyControls()
{
    T_UConfig& u = UConfig;
    u.LoopMode = CB_LoopMode->currentIndex();
    // Starts from the stored bits, so that options without a check box in this window are kept.
    uint32_t options = static_cast<uint32_t>(u.PlayerOptions);
    CFG_SetOrClearBits(Chk_FreqLimit->isChecked(), &options, CFG_PLAYER_LIMIT_INPUT_BAND);
    CFG_SetOrClearBits(Chk_FreqShift->isChecked(), &options, CFG_PLAYER_SHIFT_TO_FOUT);
    CFG_SetOrClearBits(Chk_StayOnTop->isChecked(), &options, CFG_PLAYER_WINDOW_ON_TOP);
    CFG_SetOrClearBits(Chk_AddOutputs->isChecked(), &options, CFG_PLAYER_ADD_TO_OUTPUTS);
    u.PlayerOptions = static_cast<int32_t>(options);
    u.FinMin = CFG_StrToFloatDef(Ed_FinMin->text().toLatin1().constData(), u.FinMin);
    u.FinMax = CFG_StrToFloatDef(Ed_FinMax->text().toLatin1().constData(), u.FinMax);
    u.FoutMin = CFG_StrToFloatDef(Ed_FoutMin->text().toLatin1().constData(), u.FoutMin);
    // The gain is read from the slider, not from the edit with its unit.
    u.Gain_dB = TB_Gain->value();
    u.PlayerSpeed = CFG_StrToFloatDef(Ed_Speed->text().toLatin1().constData(), 1.0);
    SPECREPLAY_ConfigurePlayer(u, CFG_GetOutputSampleRate(), &SpectrumPlayer);
    // Has to come last: showing the window again runs FormShow, which reloads the controls from
    // the configuration, so the new values must be stored by then.
    FollowStayOnTop();
}

void TSpecReplayF::FollowStayOnTop()
{
    const bool onTop = (UConfig.PlayerOptions & CFG_PLAYER_WINDOW_ON_TOP) != 0;
    // Nothing is done when the flag already fits, which spares the window a hide and show at every
    // changed control.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // Must be read before the flag is changed, because afterwards the window is hidden in either
    // case.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the flags hides a shown window.
    if (wasVisible) show();
}

void TSpecReplayF::OnCtrlChange()
{
    if (updating_ > 0) return;
    ApplyControls();
}

void TSpecReplayF::Btn_StartClick()
{
    // The settings, the time range and the spectrum length are all handed to the player before the
    // replay is started in the last step.
    ApplyControls();
    SpectrumPlayer.ClearStatusText();
    SPECREPLAY_WholeBufferWhenNoRange(&SpectrumBuffer, &SpectrumPlayer);
    SpectrumPlayer.SetSpectrumLength(UConfig.Analyser[0].Channel[0].NrOfSamples);
    // As from a range marked on the waterfall: the output is switched on for the replay.
    SOUND_StartSpectrumReplay();
}

void TSpecReplayF::TB_TimeChange(int position)
{
    // Timer1Timer moves this slider as the replay goes on; without the test each such move would
    // set the play position again.
    if (updating_ > 0) return;
    const double start = SpectrumPlayer.GetStartTime();
    const double end = SpectrumPlayer.GetEndTime();
    // Linear between start and end: with start 1000, end 1600 and position 250 of 1000 the result
    // is 1150. The product is a double, so nothing is lost to integer division.
    SpectrumPlayer.SetPlayPosition(start + (end - start) * position / TB_Time->maximum());
}

void TSpecReplayF::TB_GainChange(int position)
{
    if (updating_ > 0) return;
    UConfig.Gain_dB = position;
    SpectrumPlayer.SetGain_dB(position);
    // Brings the edit in line with the slider; the counter inside keeps Ed_OutputGainChange from
    // answering.
    ShowGain();
}

void TSpecReplayF::Ed_OutputGainChange(const QString& text)
{
    if (updating_ > 0) return;
    // The edit shows its value followed by " dB": the unit is not part of the number.
    QString number = text.trimmed();
    // "12 dB" becomes "12 " and "7db" becomes "7", as case does not matter.
    if (number.endsWith("dB", Qt::CaseInsensitive)) number.chop(2);
    const double dB = CFG_StrToFloatDef(number.toLatin1().constData(), SpectrumPlayer.GetGain_dB());
    // A gain outside the slider's range, such as 75, is ignored and the last accepted one stays in
    // force.
    if (dB < TB_Gain->minimum() || dB > TB_Gain->maximum()) return;
    ++updating_;
    // The configuration and the slider hold whole decibels, while the player gets the fraction
    // too: 3.7 is stored as 3 and played as 3.7. The edit is not rewritten, so typing is not
    // disturbed.
    UConfig.Gain_dB = static_cast<int32_t>(dB);
    TB_Gain->setValue(UConfig.Gain_dB);
    SpectrumPlayer.SetGain_dB(dB);
    --updating_;
}

// Brings the display up to date ten times a second. The last shown values are kept, so most
// controls are touched only when something changed.
void TSpecReplayF::Timer1Timer()
{
    if (!isVisible()) return;
    ++updating_;
    ++tick_;
    const int startEnabled = SOUND_IsThreadRunning() ? 1 : 0;
    if (startEnabled != shownStartEnabled_) {
        Btn_Start->setEnabled(startEnabled != 0);
        shownStartEnabled_ = startEnabled;
    }
    const char* status = SpectrumPlayer.GetStatusText();
    // Status and player state share one label. The status is written when the tick count is a
    // multiple of 16, the state's turn comes 7 ticks later, so at 100 ms a tick one round takes
    // 1.6 seconds. Without a status the state is looked at on every tick.
    if (status[0] != '\0' && tick_ % 16 == 0) Lab_Info->setText(QString::fromLatin1(status));
    if (status[0] == '\0' || tick_ % 16 == 7) {
        const int state = SpectrumPlayer.GetState();
        // State 1 is written again even when unchanged, because the buffered seconds passed along
        // can differ each time.
        if (state != shownState_ || state == 1) {
            Lab_Info->setText(QString::fromStdString(SPECREPLAY_StateText(state, SpectrumPlayer.GetBufferedSeconds())));
            shownState_ = state;
        }
    }
    const double start = SpectrumPlayer.GetStartTime();
    const double end = SpectrumPlayer.GetEndTime();
    const double now = SpectrumPlayer.GetPlayTime();
    if (start != shownStart_) Lab_StartTime->setText(TimeOfDay(start));
    if (end != shownEnd_) Lab_EndTime->setText(TimeOfDay(end));
    shownStart_ = start;
    shownEnd_ = end;
    // The slider follows the play time here, and the raised counter keeps TB_TimeChange from
    // taking this for a move by the user.
    if (now != shownPlayTime_) {
        Ed_CurrPlayTime->setText(TimeOfDay(now));
        TB_Time->setValue(SPECREPLAY_TimeSliderPosition(start, end, now, TB_Time->maximum()));
        shownPlayTime_ = now;
    }
    --updating_;
}

void SPECREPLAYUI_Install(QWidget* mainWindow)
{
    g_MainWindow = mainWindow;
    // Only the two functions are handed over; the window itself is made when ShowWindow is first
    // called.
    SPECREPLAY_SetWindowEntries({ShowWindow, CloseWindow});
}

TSpecReplayF* SPECREPLAYUI_Form()
{
    // Null before the first ShowWindow and again after CloseWindow.
    return g_Form.data();
}
