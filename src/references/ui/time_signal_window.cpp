// The time-signal decoder window: widgets over the logic of references/time_signal_view.h.
#include "references/ui/time_signal_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/splash_screen.h"
#include "app/ui/child_windows.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "platform/instance_info.h"
#include "references/time_signal_decoder.h"
#include "util/help_launcher.h"
#include "util/ui/color_button.h"

namespace {

// Builds the decoder window's widgets by hand and keeps them current from a 100 ms timer. While
// UConfig.DCF77Active is nonzero, a tick lets DCF77WIN_Tick update view_ from state_, and ShowView
// then copies view_ into the widgets. The button and menu handlers hand requests to the decoder
// logic and leave the visible result to a later tick. Showing the window opens the decoder
// session; closing it saves the position and ends the session. DCF77UI_Install registers the
// lambdas that create, find, place and delete the single form tracked by g_Form, a QPointer that
// turns null when the form is deleted.
QPointer<TDCF77Form> g_Form;

template <typename W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Called for most labels on each active tick, so it compares first and leaves a label with
// unchanged text alone.
void SetText(QLabel* label, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (label->text() != t) label->setText(t);
}

// Windows of a second program instance say which one they belong to.
QString WithInstance(const QString& caption)
{
    // InstanceNr counts from 0 and the caption from 1: instance 0 stays unmarked, instance 1 gets
    // " [2]".
    if (InstanceInfo.InstanceNr == 0) return caption;
    return caption + QStringLiteral(" [%1]").arg(InstanceInfo.InstanceNr + 1);
}

// Unpacks 0x00RRGGBB, for example 0xFF8000 to (255, 128, 0). Red is not masked, so the top byte
// must be zero or the component exceeds 255.
QColor ColourOf(uint32_t rgb)
{
    return QColor(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
}

}  // namespace

// ShowView reads widgets of all three tabs without null checks, so the tabs must be complete
// before the event loop can deliver the first tick. The timer runs for the form's whole life, even
// while the window is hidden.
TDCF77Form::TDCF77Form(QWidget* parent) : QWidget(parent, Qt::Window)
{
    SplashScreen_SetText(nullptr, "constructing DCF77 decoder");
    SplashScreen_SetText(nullptr, "creating DCF77 decoder");
    setObjectName(QStringLiteral("DCF77Form"));
    setWindowTitle(WithInstance(QStringLiteral("Time Signal Decoder")));
    setProperty("helpContext", 1200);  // F1
    Shp_AmplitudeIndicator = Named(new QFrame, "Shp_AmplitudeIndicator");
    Shp_AmplitudeIndicator->setFixedHeight(8);
    Shp_AmplitudeIndicator->setAutoFillBackground(true);
    Tabs = Named(new QTabWidget, "PageControl1");
    Tabs->addTab(BuildDisplayTab(), QStringLiteral("Display"));
    Tabs->addTab(BuildConfigTab(), QStringLiteral("Config"));
    Tabs->addTab(BuildCalibrationTab(), QStringLiteral("T.-Calib"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(Shp_AmplitudeIndicator);
    // The stretch takes the spare width, which keeps the indicator at the left with the fixed
    // width that ShowView gives it.
    bar->addStretch(1);
    // The bar has no parent until here; adding it to the form's layout also makes the form the
    // owner of the indicator.
    layout->addLayout(bar);
    layout->addWidget(Tabs);
    PMenu_TimeDecoder = Named(new QMenu(this), "PMenu_TimeDecoder");
    PMenu_TimeDecoder->addAction(QStringLiteral("Close"), this, &QWidget::close);
    PMenu_TimeDecoder->addAction(QStringLiteral("Help"), this, &TDCF77Form::Btn_HelpClick);
    PMenu_TimeDecoder->addAction(QStringLiteral("Restart decoder"), this, &TDCF77Form::Btn_ResetClick);
    PMenu_TimeDecoder->addAction(QStringLiteral("Set PC clock to decoded clock"), this, &TDCF77Form::Btn_SetPcClockClick);
    PMenu_TimeDecoder->addSeparator();
    // Created without text because PMenu_TimeDecoderPopup writes it each time the menu is about to
    // open.
    PopMe_PcTimezone = PMenu_TimeDecoder->addAction(QString());
    PopMe_PcTimezone->setObjectName(QStringLiteral("PopMe_PcTimezone"));
    connect(PMenu_TimeDecoder, &QMenu::aboutToShow, this, &TDCF77Form::PMenu_TimeDecoderPopup);
    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TDCF77Form::Timer1Timer);
    Timer1->start();
    // The size has to be set before the position is restored, since RestoreWindowPosition passes
    // the current width and height back to setGeometry.
    resize(330, 190);
    RestoreWindowPosition();
    SplashScreen_SetText(nullptr, "created DCF77 decoder");
    SplashScreen_SetText(nullptr, "constructed DCF77 decoder");
}

// The widgets are created without a parent; the grid gives them to the page, and addTab then gives
// the page to the tab widget.
QWidget* TDCF77Form::BuildDisplayTab()
{
    auto* page = Named(new QWidget, "TS_Display");
    auto* grid = new QGridLayout(page);
    Lab_Time = Named(new QLabel(QStringLiteral("--:--:--.-")), "Lab_Time");
    QFont big = Lab_Time->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    Lab_Time->setFont(big);
    Lab_Date = Named(new QLabel(QStringLiteral("????" "-??" "-??")), "Lab_Date");
    Lab_SignalAmplitude = Named(new QLabel, "Lab_SignalAmplitude");
    Lab_PhaseAccuracy = Named(new QLabel, "Lab_PhaseAccuracy");
    Lab_PcError = Named(new QLabel, "Lab_PcError");
    Lab_PC_Time = Named(new QLabel, "Lab_PC_Time");
    Lab_HRTime = Named(new QLabel, "Lab_HRTime");
    grid->addWidget(Lab_Time, 0, 0, 1, 2);
    grid->addWidget(Lab_Date, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Level")), 1, 0);
    grid->addWidget(Lab_SignalAmplitude, 1, 1);
    grid->addWidget(Lab_PhaseAccuracy, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("PC time")), 2, 0);
    grid->addWidget(Lab_PC_Time, 2, 1);
    grid->addWidget(Lab_PcError, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("internal")), 3, 0);
    grid->addWidget(Lab_HRTime, 3, 1);
    Btn_SetPcClock = Named(new TColorButton(QStringLiteral("Set Clock")), "Btn_SetPcClock");
    Btn_Reset = Named(new QPushButton(QStringLiteral("Reset")), "Btn_Reset");
    Btn_Menu = Named(new QPushButton(QStringLiteral("Menu")), "Btn_Menu");
    Btn_Help = Named(new QPushButton(QStringLiteral("Help")), "Btn_Help");
    auto* buttons = new QHBoxLayout;
    // The cast gives the braced list a single element type; with a TColorButton* beside
    // QPushButton* the list's type could not be deduced.
    for (QPushButton* b : {static_cast<QPushButton*>(Btn_SetPcClock), Btn_Reset, Btn_Menu, Btn_Help}) buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    connect(Btn_SetPcClock, &QPushButton::clicked, this, &TDCF77Form::Btn_SetPcClockClick);
    connect(Btn_Reset, &QPushButton::clicked, this, &TDCF77Form::Btn_ResetClick);
    connect(Btn_Menu, &QPushButton::clicked, this, &TDCF77Form::Btn_MenuClick);
    connect(Btn_Help, &QPushButton::clicked, this, &TDCF77Form::Btn_HelpClick);
    return page;
}

// The carrier field starts empty here and gets its text from FormShow.
QWidget* TDCF77Form::BuildConfigTab()
{
    auto* page = Named(new QWidget, "TS_Config");
    auto* grid = new QGridLayout(page);
    Ed_Fcenter = Named(new QLineEdit, "Ed_Fcenter");
    Btn_OK = Named(new QPushButton(QStringLiteral("Apply")), "Btn_OK");
    grid->addWidget(new QLabel(QStringLiteral("Carrier frequency")), 0, 0);
    grid->addWidget(Ed_Fcenter, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Hz")), 0, 2);
    grid->addWidget(Btn_OK, 1, 1);
    grid->setRowStretch(2, 1);
    connect(Btn_OK, &QPushButton::clicked, this, &TDCF77Form::Btn_OKClick);
    return page;
}

// The labels, the frequency field and the Start button's caption are refreshed by ShowView, so
// "Start" is just the text until the first active tick.
QWidget* TDCF77Form::BuildCalibrationTab()
{
    auto* page = Named(new QWidget, "TS_TimerCalib");
    auto* grid = new QGridLayout(page);
    Lab_CalRunSince = Named(new QLabel, "Lab_CalRunSince");
    Lab_CalTimeNow = Named(new QLabel, "Lab_CalTimeNow");
    Ed_TimerFreq = Named(new QLineEdit, "Ed_TimerFreq");
    Btn_CalStartStop = Named(new QPushButton(QStringLiteral("Start")), "Btn_CalStartStop");
    Btn_ApplyTimerCalib = Named(new QPushButton(QStringLiteral("Apply")), "Btn_ApplyTimerCalib");
    grid->addWidget(new QLabel(QStringLiteral("running since")), 0, 0);
    grid->addWidget(Lab_CalRunSince, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("time now")), 1, 0);
    grid->addWidget(Lab_CalTimeNow, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("timer frequency")), 2, 0);
    grid->addWidget(Ed_TimerFreq, 2, 1);
    grid->addWidget(Btn_CalStartStop, 3, 0);
    grid->addWidget(Btn_ApplyTimerCalib, 3, 1);
    grid->setRowStretch(4, 1);
    connect(Btn_CalStartStop, &QPushButton::clicked, this, &TDCF77Form::Btn_CalStartStopClick);
    return page;
}

// Qt also sends show events when a minimised window is restored, so FormShow can run more than
// once between two closings.
void TDCF77Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

// The position is saved while the window still has its on-screen geometry. Accepting the event
// hides the window; WA_DeleteOnClose is not set here, so the form and its timer remain and a later
// show reuses them.
void TDCF77Form::closeEvent(QCloseEvent* event)
{
    SaveWindowPosition();
    DCF77WIN_Close();
    event->accept();
}

// The text returned by DCF77WIN_Open replaces whatever is in the carrier field, including an entry
// that was typed but not applied.
void TDCF77Form::FormShow()
{
    Ed_Fcenter->setText(QString::fromStdString(DCF77WIN_Open(&state_)));
}

// The timer is not stopped on closing; this test is what makes ticks idle while the decoder is
// inactive, leaving the last shown values in place.
void TDCF77Form::Timer1Timer()
{
    if (UConfig.DCF77Active == 0) return;
    DCF77WIN_Tick(&state_, &view_, width());
    ShowView();
}

// Runs up to ten times a second, so captions, fields and the palette are compared before they are
// set, which spares needless updates.
void TDCF77Form::ShowView()
{
    const QString caption = WithInstance(QString::fromStdString(view_.Caption));
    if (windowTitle() != caption) setWindowTitle(caption);
    if (Btn_CalStartStop->text() != QString::fromStdString(view_.CalibrationButton)) {
        Btn_CalStartStop->setText(QString::fromStdString(view_.CalibrationButton));
    }
    SetText(Lab_CalRunSince, view_.CalibrationRunSince);
    SetText(Lab_CalTimeNow, view_.CalibrationTimeNow);
    // An empty frequency leaves the field as it is. A non-empty one that differs replaces the
    // field's content, including what the user is typing.
    if (!view_.TimerFrequency.empty() && Ed_TimerFreq->text() != QString::fromStdString(view_.TimerFrequency)) {
        Ed_TimerFreq->setText(QString::fromStdString(view_.TimerFrequency));
    }
    SetText(Lab_PC_Time, view_.PcTime);
    SetText(Lab_HRTime, view_.ProgramTime);
    // An empty time keeps the previous text, at first the "--:--:--.-" placeholder.
    if (!view_.Time.empty()) SetText(Lab_Time, view_.Time);
    SetText(Lab_PcError, view_.PcError);
    if (Btn_SetPcClock->text() != QString::fromStdString(view_.SetClockCaption)) {
        Btn_SetPcClock->setText(QString::fromStdString(view_.SetClockCaption));
    }
    // The button takes 0x00BBGGRR.
    const uint32_t c = view_.SetClockColour;
    // DCF77WIN_BUTTON_FACE is a marker, not a colour, so it is tested before the conversion.
    // Otherwise red and blue change places: 0xFF8000 becomes 0x0080FF, with green left in the
    // middle.
    Btn_SetPcClock->SetBackColor(c == DCF77WIN_BUTTON_FACE ? TColorButton::kSystemColour
                                                           : static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16)));
    // A level width of zero or less still gives one pixel, so the indicator does not vanish.
    Shp_AmplitudeIndicator->setFixedWidth(std::max(1, view_.LevelWidth));
    QPalette palette = Shp_AmplitudeIndicator->palette();
    if (palette.color(QPalette::Window) != ColourOf(view_.LevelColour)) {
        palette.setColor(QPalette::Window, ColourOf(view_.LevelColour));
        Shp_AmplitudeIndicator->setPalette(palette);
    }
    SetText(Lab_SignalAmplitude, view_.SignalAmplitude);
    SetText(Lab_Date, view_.Date);
    SetText(Lab_PhaseAccuracy, view_.PhaseAccuracy);
}

// Acts on the shared DCF77_Decoder directly and leaves state_ alone. The Reset button and the
// menu's "Restart decoder" both end here.
void TDCF77Form::Btn_ResetClick()
{
    DCF77_ResetDecoder(&DCF77_Decoder);
}

// Changes just the request in state_; the button's caption and colour follow from view_ at the
// next active tick.
void TDCF77Form::Btn_SetPcClockClick()
{
    DCF77WIN_ToggleSetClock(&state_);
}

void TDCF77Form::Btn_CalStartStopClick()
{
    DCF77WIN_ToggleCalibration();
}

// The text goes on unparsed, and the Display tab comes to the front whatever became of the value.
void TDCF77Form::Btn_OKClick()
{
    DCF77WIN_ApplyCarrier(Ed_Fcenter->text().toStdString());
    Tabs->setCurrentIndex(0);
}

// popup() returns at once, so the timer keeps updating the window while the menu is open at the
// button's lower left corner.
void TDCF77Form::Btn_MenuClick()
{
    PMenu_TimeDecoder->popup(Btn_Menu->mapToGlobal(QPoint(0, Btn_Menu->height())));
}

void TDCF77Form::Btn_HelpClick()
{
    HELP_ShowTopic(1200);
}

void TDCF77Form::PMenu_TimeDecoderPopup()
{
    // The offset is negated to give UTC minus local, and the cast drops the fraction toward zero:
    // an offset of 7200 s shows -2, one of 19800 s shows -5.
    const int hours = static_cast<int>(-TIM_GetLocalTimeZoneOffset() / 3600.0);
    PopMe_PcTimezone->setText(QStringLiteral("Info: Timezone (UTC-local) = %1 hour(s)").arg(hours));
}

void TDCF77Form::RestoreWindowPosition()
{
    // A coordinate below -19 counts as not stored and is replaced by the current one, separately
    // for left and top: -20 is replaced, -19 is used. The clamp then adjusts both in place.
    T_WindowPosition& p = UConfig.DCF77Form;
    int32_t left = p.Left < -19 ? geometry().left() : p.Left;
    int32_t top = p.Top < -19 ? geometry().top() : p.Top;
    CFG_ClampPointToScreen(&left, &top);
    // The client area's place, as saved (move() would put the frame there: the window crept).
    setGeometry(left, top, width(), height());
}

// A minimised or maximised window keeps the last normal placement in the configuration. geometry()
// excludes the frame and so matches the setGeometry call used for restoring; the on-top style is
// stored in either case.
void TDCF77Form::SaveWindowPosition()
{
    T_WindowPosition& p = UConfig.DCF77Form;
    if (!isMinimized() && !isMaximized()) {
        p.Left = geometry().left();
        p.Top = geometry().top();
        p.Width = geometry().width();
        p.Height = geometry().height();
    }
    p.FormStyle = (windowFlags() & Qt::WindowStaysOnTopHint) != 0 ? 1 : 0;
}

void DCF77UI_Install(QWidget* mainWindow)
{
    // The factory may run long after this call, so the main window is held weakly; if it is gone
    // by then, the form gets a null parent.
    QPointer<QWidget> main = mainWindow;
    T_ChildFormFactory factory;
    factory.Make = [main] {
        // Repeated requests return the existing form; a new one is made only after the old one was
        // deleted.
        if (g_Form.isNull()) g_Form = new TDCF77Form(main.data());
        return static_cast<QWidget*>(g_Form.data());
    };
    factory.Current = [] { return static_cast<QWidget*>(g_Form.data()); };
    factory.Destroy = [] { delete g_Form.data(); };
    // The position argument is ignored because the form works on UConfig.DCF77Form itself. The
    // cast requires that the widget is the one this factory made.
    factory.SavePosition = [](QWidget* w, T_WindowPosition*) { static_cast<TDCF77Form*>(w)->SaveWindowPosition(); };
    factory.RestorePosition = [](QWidget* w, const T_WindowPosition*) { static_cast<TDCF77Form*>(w)->RestoreWindowPosition(); };
    APPUI_RegisterChildForm(CHILD_TIME_SIGNAL_DECODER, factory);
}

// Unregisters the factory before deleting the form, so the registry no longer offers a form that
// is being destroyed. Without a form the delete acts on null and does nothing.
void DCF77UI_Remove()
{
    APPUI_UnregisterChildForm(CHILD_TIME_SIGNAL_DECODER);
    delete g_Form.data();
}
