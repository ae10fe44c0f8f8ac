// The hum filter's control window.
#include "dsp/ui/hum_filter_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "app/ui/child_windows.h"
#include "util/debug_log.h"
#include "util/help_launcher.h"

// Lets the user edit one black box's hum filter settings and watch the filter's frequency and
// status texts. Two file-level pointers, set by ShowHumFilterControl, bind the window to a
// settings record and a filter. Data flows both ways: a 250 ms timer copies changed settings into
// the controls, and a click on the Apply panel or a released Enter key writes the controls back.
// Edits colour the Apply panel until they are applied, while UpdateLock keeps the timer's own
// writes from counting as edits. HumCtrlF holds the one window and returns to null in its
// destructor.
THumCtrlF* HumCtrlF = nullptr;

namespace {

constexpr int kHelpTopic = 910;
constexpr int kTimerIntervalMs = 250;
const QColor kUnappliedColour(0x00, 0xFF, 0xFF);  // aqua

// What the window is bound to, and the request to show the expression text once.
T_BlackboxConfig* g_Settings = nullptr;
// Both pointers are borrowed. Timer1Timer uses them at each tick while they are not null, so the
// objects must live as long as they are bound here.
CHumFilter* g_Filter = nullptr;
bool g_ShowExpression = false;

// A panel that reacts to a click, as the Apply panel does.
class TClickPanel : public QLabel {
  public:
    TClickPanel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), m_OnClick(std::move(onClick))
    {
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Reacts to the press, not the release. The callback is tested first because calling an
        // empty std::function throws.
        if (event->button() == Qt::LeftButton && m_OnClick) m_OnClick();
    }

  private:
    std::function<void()> m_OnClick;
};

// Sets Window and Base together because a label paints its background with the first and a line
// edit with the second, so one function serves both. Starting from the widget's own palette keeps
// its other colours.
void SetBackground(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Base, colour);
    // A plain label does not paint its background unless auto-fill is on; without this the Apply
    // panel would not show the colour.
    widget->setAutoFillBackground(true);
    widget->setPalette(p);
}

// The normal face colour of panels and inactive fields.
QColor FaceColour()
{
    // A default-constructed QPalette is the application's palette, so the result does not depend
    // on colours SetBackground has given to single widgets.
    return QPalette().color(QPalette::Button);
}

// "###0.0000": at least one digit before the point, four after.
QString FourDecimals(double value)
{
    char text[64];
    // snprintf cuts the text at the end of the buffer, so a huge value such as 1e300 is shortened
    // rather than written past it.
    std::snprintf(text, sizeof text, "%.4f", value);
    return QString::fromLatin1(text);
}

// "###0.00##": two to four decimals.
QString TwoToFourDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    // Zeros are dropped only beyond the second decimal: 0.5 becomes "0.5000" and then "0.50",
    // while 1.2345 stays whole. A text without a point, such as "inf", is left as it is.
    const size_t point = s.find('.');
    if (point != std::string::npos) {
        while (s.size() > point + 3 && s.back() == '0') s.pop_back();
    }
    return QString::fromStdString(s);
}

// The number of an edit field; false (the old value kept) for an empty or non-numeric text.
bool ParseNumber(const QLineEdit* edit, double* value)
{
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole trimmed text must be a number: "50.5" passes, "50 Hz" fails at the blank. isfinite
    // also turns away "inf", "nan" and an overflowing 1e999, which strtod itself accepts.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool ParseInteger(const QLineEdit* edit, int32_t* value)
{
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The range is tested on the long, before the cast, because narrowing a larger value would
    // store a different number. "2.5" is refused at its point.
    if (end == text.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// The indexes follow the order in which the constructor adds the combo box entries, and
// IndexToAlgorithm must mirror them. Any other setting selects entry 3, "<unknown>".
int AlgorithmToIndex(int32_t algorithm)
{
    switch (algorithm) {
        case CFG_BB_HUM_TRACKING_OFF: return 0;
        case CFG_BB_HUM_TRACKING_V11: return 1;
        case CFG_BB_HUM_TRACKING_V12: return 2;
        default: return 3;
    }
}

int32_t IndexToAlgorithm(int index)
{
    switch (index) {
        case 0: return CFG_BB_HUM_TRACKING_OFF;
        case 1: return CFG_BB_HUM_TRACKING_V11;
        case 2: return CFG_BB_HUM_TRACKING_V12;
        // Reached by entry 3 and by the combo box's own -1 for no selection.
        default: return -1;
    }
}

QLabel* Caption(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

}  // namespace

THumCtrlF::THumCtrlF(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("HumCtrlF");
    setWindowTitle("Hum Filter Control");
    setAttribute(Qt::WA_DeleteOnClose, true);

    Ed_NomHumFreq = new QLineEdit(this);
    Ed_NomHumFreq->setObjectName("Ed_NomHumFreq");
    CB_TrackingAlgo = new QComboBox(this);
    CB_TrackingAlgo->setObjectName("CB_TrackingAlgo");
    CB_TrackingAlgo->addItems({"Tracking OFF", "Version 1.1", "Version 1.2", "<unknown>"});
    UD_NrStages = new QSpinBox(this);
    UD_NrStages->setObjectName("UD_NrStages");
    UD_NrStages->setRange(0, 64);  // the settings' range of stages
    UD_NrStages->setValue(1);
    // The spin box creates and owns this line edit. It is only borrowed here, so that typed digits
    // can be watched and parsed like those of the other fields.
    Ed_NrStages = UD_NrStages->findChild<QLineEdit*>();
    Ed_NrStages->setObjectName("Ed_NrStages");
    Ed_SlewRate = new QLineEdit(this);
    Ed_SlewRate->setObjectName("Ed_SlewRate");
    Ed_EndStop = new QLineEdit(this);
    Ed_EndStop->setObjectName("Ed_EndStop");
    Ed_TrackingCycle = new QLineEdit(this);
    Ed_TrackingCycle->setObjectName("Ed_TrackingCycle");

    GB_Tracking = new QGroupBox("Tracking", this);
    GB_Tracking->setObjectName("GB_Tracking");
    Ed_CurrHumFreq = new QLineEdit(GB_Tracking);
    Ed_CurrHumFreq->setObjectName("Ed_CurrHumFreq");
    Ed_CurrHumFreq->setReadOnly(true);
    Lab_Indicator1 = new QLabel(GB_Tracking);
    Lab_Indicator1->setObjectName("Lab_Indicator1");
    Lab_Indicator2 = new QLabel(GB_Tracking);
    Lab_Indicator2->setObjectName("Lab_Indicator2");
    QGridLayout* tracking = new QGridLayout(GB_Tracking);
    tracking->addWidget(Caption("Current hum frequency :", GB_Tracking), 0, 0);
    tracking->addWidget(Ed_CurrHumFreq, 0, 1);
    tracking->addWidget(Caption("Hz", GB_Tracking), 0, 2);
    tracking->addWidget(Lab_Indicator1, 1, 0, 1, 3);
    tracking->addWidget(Lab_Indicator2, 2, 0, 1, 3);

    Chk_CalcHumFromExpr = new QCheckBox("Calculate current hum frequency from this expression :", this);
    Chk_CalcHumFromExpr->setObjectName("Chk_CalcHumFromExpr");
    Ed_ExprsForHumFrequency = new QLineEdit(this);
    Ed_ExprsForHumFrequency->setObjectName("Ed_ExprsForHumFrequency");
    Ed_ExprsForHumFrequency->setToolTip("example for numeric expression :   peak_f(#1,48,52)");
    // This limit counts UTF-16 units, whereas the setting holds UTF-8 bytes, so Pnl_ApplyClick
    // still has to cut the text to the buffer.
    Ed_ExprsForHumFrequency->setMaxLength(255);

    Pnl_Apply = new TClickPanel("Apply", this, [this] { Pnl_ApplyClick(); });
    Pnl_Apply->setObjectName("Pnl_Apply");
    Pnl_Apply->setAlignment(Qt::AlignCenter);
    Pnl_Apply->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Pnl_Apply->setMinimumSize(80, 24);
    Btn_Help = new QPushButton("Help", this);
    Btn_Help->setObjectName("Btn_Help");
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTimerIntervalMs);

    QGridLayout* grid = new QGridLayout;
    grid->addWidget(Caption("Nominal  hum freqcy", this), 0, 0);
    grid->addWidget(Ed_NomHumFreq, 0, 1);
    grid->addWidget(Caption("Hz", this), 0, 2);
    grid->addWidget(Caption("Tracking Algorithm", this), 1, 0);
    grid->addWidget(CB_TrackingAlgo, 1, 1, 1, 2);
    grid->addWidget(Caption("Number of stages", this), 2, 0);
    grid->addWidget(UD_NrStages, 2, 1);
    grid->addWidget(Caption("Slew Rate", this), 3, 0);
    grid->addWidget(Ed_SlewRate, 3, 1);
    grid->addWidget(Caption("End Stop (+/- %)", this), 4, 0);
    grid->addWidget(Ed_EndStop, 4, 1);
    grid->addWidget(Caption("Tracking Cycle", this), 5, 0);
    grid->addWidget(Ed_TrackingCycle, 5, 1);
    grid->addWidget(Caption("sec", this), 5, 2);
    QHBoxLayout* buttons = new QHBoxLayout;
    buttons->addWidget(Pnl_Apply);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Help);
    QVBoxLayout* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(GB_Tracking);
    column->addWidget(Chk_CalcHumFromExpr);
    column->addWidget(Ed_ExprsForHumFrequency);
    column->addLayout(buttons);

    // Connected only after the controls have their first entries and values, so building the
    // window does not reach SomethingChanged. Ed_CurrHumFreq is left out because it is read-only
    // and shows a measurement, not a setting.
    for (QLineEdit* edit : {Ed_NomHumFreq, Ed_NrStages, Ed_SlewRate, Ed_EndStop, Ed_TrackingCycle,
                            Ed_ExprsForHumFrequency}) {
        connect(edit, &QLineEdit::textChanged, this, &THumCtrlF::SomethingChanged);
    }
    connect(CB_TrackingAlgo, &QComboBox::currentIndexChanged, this, &THumCtrlF::SomethingChanged);
    connect(Chk_CalcHumFromExpr, &QCheckBox::toggled, this, &THumCtrlF::SomethingChanged);
    connect(Btn_Help, &QPushButton::clicked, this, &THumCtrlF::Btn_HelpClick);
    connect(Timer1, &QTimer::timeout, this, &THumCtrlF::Timer1Timer);
    // Key preview: the form sees the keys of its controls first.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    FormCreate();
    Timer1->start();
}

THumCtrlF::~THumCtrlF()
{
    FormDestroy();
}

void THumCtrlF::FormCreate()
{
    ShownNominalFrequency = ShownEndStop = ShownSlewRate = ShownTrackingCycle = ShownCurrentFrequency = -1.0;
    // -1 would not do as the "nothing shown yet" mark here, since IndexToAlgorithm can put -1 into
    // the settings.
    ShownAlgorithm = -2;
    ShownStages = -1;
    ShownFlags = -1;
    UTL_WriteLog("created hum filter ctrl window");
}

void THumCtrlF::FormDestroy()
{
    UTL_WriteLog("destroyed hum filter ctrl window");
    // Without this reset, the next ShowHumFilterControl after a close would use a deleted window,
    // because WA_DeleteOnClose frees it.
    if (HumCtrlF == this) HumCtrlF = nullptr;
}

bool THumCtrlF::eventFilter(QObject* watched, QEvent* event)
{
    // Only looks at the event: the base class returns false, so the control still receives the
    // key. The cast is valid because the type was tested first.
    if (event->type() == QEvent::KeyRelease) FormKeyUp(static_cast<QKeyEvent*>(event)->key());
    return QWidget::eventFilter(watched, event);
}

void THumCtrlF::FormKeyUp(int key)
{
    // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) Pnl_ApplyClick();
}

void THumCtrlF::SomethingChanged()
{
    // A raised lock means that Timer1Timer is writing the controls, so the change is not an edit
    // by the user.
    if (UpdateLock > 0) return;
    SetBackground(Pnl_Apply, kUnappliedColour);
}

void THumCtrlF::ColourExpressionField(bool active)
{
    SetBackground(Ed_ExprsForHumFrequency,
                  active ? QPalette().color(QPalette::Base) : FaceColour());
}

// Writes the controls straight into the bound settings record. The parsers leave their target
// alone when a text is not a number, so one bad field keeps its old setting while the others are
// still applied. The next timer tick then sees the changed settings and rewrites those fields in
// their standard format, for example "50" as "50.0000".
void THumCtrlF::Pnl_ApplyClick()
{
    if (g_Settings != nullptr) {
        T_BlackboxConfig& b = *g_Settings;
        b.HumFiltTrackAlgo = IndexToAlgorithm(CB_TrackingAlgo->currentIndex());
        ParseNumber(Ed_NomHumFreq, &b.HumFiltFC);
        ParseNumber(Ed_EndStop, &b.HumFiltEndStop);
        ParseNumber(Ed_SlewRate, &b.HumFiltSlewRate);
        ParseNumber(Ed_TrackingCycle, &b.HumFiltTrkCycle);
        ParseInteger(Ed_NrStages, &b.HumFiltStages);
        const QByteArray expression = Ed_ExprsForHumFrequency->text().toUtf8();
        // One byte is reserved for the terminating zero. If the cut falls inside a two-byte
        // character, expression[n] is its second byte, so n steps back once and the first byte is
        // left out too. When the whole text fits, n equals its size and the loop does not run.
        size_t n = std::min<size_t>(static_cast<size_t>(expression.size()), sizeof b.HumFreqExpr - 1);
        // Never half a character: back to the start of the one that did not fit.
        while (n > 0 && n < static_cast<size_t>(expression.size()) && (expression[n] & 0xC0) == 0x80) --n;
        std::memcpy(b.HumFreqExpr, expression.constData(), n);
        b.HumFreqExpr[n] = '\0';
        // Only this one bit is set or cleared; the other bits of HumFiltFlags keep their values.
        if (Chk_CalcHumFromExpr->isChecked()) {
            b.HumFiltFlags |= CFG_BB_HUM_FREQ_FROM_EXPR;
        } else {
            b.HumFiltFlags &= ~CFG_BB_HUM_FREQ_FROM_EXPR;
        }
        ColourExpressionField(Chk_CalcHumFromExpr->isChecked());
    }
    // Also done when no settings are bound, so the panel does not stay coloured.
    SetBackground(Pnl_Apply, FaceColour());
}

void THumCtrlF::Timer1Timer()
{
    // Setting a control's value emits its change signal at once, inside the call, so the lock must
    // be raised before the first write and lowered after the last.
    ++UpdateLock;
    if (g_Settings != nullptr) {
        const T_BlackboxConfig& b = *g_Settings;
        // Comparing with the last shown value, not with the field's text, lets the user type
        // undisturbed: a field is rewritten only when the setting itself has changed.
        if (b.HumFiltFC != ShownNominalFrequency) {
            Ed_NomHumFreq->setText(FourDecimals(b.HumFiltFC));
            ShownNominalFrequency = b.HumFiltFC;
        }
        if (b.HumFiltEndStop != ShownEndStop) {
            Ed_EndStop->setText(TwoToFourDecimals(b.HumFiltEndStop));
            ShownEndStop = b.HumFiltEndStop;
        }
        if (b.HumFiltSlewRate != ShownSlewRate) {
            Ed_SlewRate->setText(TwoToFourDecimals(b.HumFiltSlewRate));
            ShownSlewRate = b.HumFiltSlewRate;
        }
        if (b.HumFiltTrkCycle != ShownTrackingCycle) {
            Ed_TrackingCycle->setText(TwoToFourDecimals(b.HumFiltTrkCycle));
            ShownTrackingCycle = b.HumFiltTrkCycle;
        }
        // The spin box limits the value to 0..64, but the raw setting is remembered. A setting of
        // 70 is shown as 64 and is not written again at each tick.
        if (b.HumFiltStages != ShownStages) {
            UD_NrStages->setValue(b.HumFiltStages);
            ShownStages = b.HumFiltStages;
        }
        if (b.HumFiltTrackAlgo != ShownAlgorithm) {
            CB_TrackingAlgo->setCurrentIndex(AlgorithmToIndex(b.HumFiltTrackAlgo));
            ShownAlgorithm = b.HumFiltTrackAlgo;
        }
        if (b.HumFiltFlags != ShownFlags) {
            const bool fromExpression = (b.HumFiltFlags & CFG_BB_HUM_FREQ_FROM_EXPR) != 0;
            Chk_CalcHumFromExpr->setChecked(fromExpression);
            ColourExpressionField(fromExpression);
            ShownFlags = b.HumFiltFlags;
        }
        // The expression has no remembered copy to compare with, so it is shown once per request;
        // showing it at each tick would overwrite what the user types. Without bound settings the
        // request stays pending.
        if (g_ShowExpression) {
            // strnlen stops at the end of the array even if the stored text has no terminating
            // zero.
            Ed_ExprsForHumFrequency->setText(
                QString::fromUtf8(b.HumFreqExpr, static_cast<int>(strnlen(b.HumFreqExpr, sizeof b.HumFreqExpr))));
            g_ShowExpression = false;
        }
    }
    if (g_Filter != nullptr) {
        // Read once, so that the text shown and the value remembered are the same.
        const double frequency = g_Filter->GetCurrentFrequency();
        if (frequency != ShownCurrentFrequency) {
            Ed_CurrHumFreq->setText(FourDecimals(frequency));
            ShownCurrentFrequency = frequency;
        }
        Lab_Indicator1->setText(QString::fromUtf8(g_Filter->GetLevelText()));
        Lab_Indicator2->setText(QString::fromUtf8(g_Filter->GetTrackingText()));
    }
    --UpdateLock;
}

void THumCtrlF::Btn_HelpClick()
{
    HELP_ShowTopic(kHelpTopic);
}

void ShowHumFilterControl(T_BlackboxConfig* settings, CHumFilter* filter, const char* name)
{
    // A window made here has no parent, unlike one made by the factory in HUMCTRLUI_Install. An
    // existing window is reused and bound to the new box.
    if (HumCtrlF == nullptr) HumCtrlF = new THumCtrlF();
    g_Settings = settings;
    g_Filter = filter;
    HumCtrlF->setWindowTitle(QString::fromUtf8("Hum Filter Control - ") +
                             QString::fromUtf8(name != nullptr ? name : ""));
    HumCtrlF->show();
    HumCtrlF->raise();
    SetBackground(HumCtrlF->Pnl_Apply, FaceColour());
    g_ShowExpression = true;
}

void HUMCTRLUI_Install(QWidget* mainWindow)
{
    // The QPointer turns null when the main window is destroyed, so the factory then makes a
    // window without a parent instead of using a dangling pointer.
    QPointer<QWidget> main = mainWindow;
    T_ChildFormFactory factory;
    factory.Make = [main] {
        if (HumCtrlF == nullptr) HumCtrlF = new THumCtrlF(main.data());
        return static_cast<QWidget*>(HumCtrlF);
    };
    factory.Current = [] { return static_cast<QWidget*>(HumCtrlF); };
    // The destructor sets HumCtrlF to null, and deleting null does nothing, so this also works
    // when the window is already gone.
    factory.Destroy = [] { delete HumCtrlF; };
    APPUI_RegisterChildForm(CHILD_HUM_FILTER, factory);
}

void HUMCTRLUI_Remove()
{
    // Unregistered first, so that the window cannot be made again through the registry after it is
    // deleted.
    APPUI_UnregisterChildForm(CHILD_HUM_FILTER);
    delete HumCtrlF;
}
