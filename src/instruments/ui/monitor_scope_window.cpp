// Windows 11 and 12, the monitor scopes.
#include "instruments/ui/monitor_scope_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/monitor_scopes.h"
#include "app/splash_screen.h"
#include "app/ui/child_windows.h"
#include "config/ui/config_dialog.h"
#include "config/user_config.h"
#include "engine/ui/engine_forms.h"
#include "util/graphics.h"
#include "util/help_launcher.h"

namespace {

// Runs the two monitor scope windows, which show snapshots pushed to them and keep their settings
// in the user configuration. MONSCOPEUI_Install registers a factory and a snapshot sink per index;
// both find the live window through g_forms, which the constructor fills and the destructor
// clears. A snapshot travels from the sink to DrawSnapshot, which draws into Bitmap, and the image
// widget later copies that bitmap to the screen. Fields, menu and close handler write straight
// into the configuration. LoadSettings must run after construction, because until then resizes are
// not saved.
TMonitorScope* g_forms[2] = {nullptr, nullptr};
constexpr int kHelpContext = 400;

T_MonitorScopesConfig& Settings() { return UConfig.MonitorScopes; }

// Index is a template parameter, so the lambdas need no capture and still reach their own slot.
// They look the slot up at call time, which keeps an installed sink usable while its window is
// absent.
template <int Index>
void InstallSink()
{
    APP_MonitorScopeSinks[Index].IsVisible = [] { return g_forms[Index] != nullptr && g_forms[Index]->isVisible(); };
    APP_MonitorScopeSinks[Index].Draw = [](const float* samples, float rate, float range, int32_t count) {
        if (g_forms[Index] != nullptr) g_forms[Index]->DrawSnapshot(samples, rate, range, count);
    };
}

}  // namespace

TMonitorImage::TMonitorImage(TMonitorScope* scope) : scope_(scope)
{
    // Qt no longer erases the background for this widget, so paintEvent has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(40, 30);
}

void TMonitorImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Covers what the bitmap leaves open, for example while the image is null or after the widget
    // has grown past it.
    p.fillRect(rect(), Qt::black);
    if (!scope_->Bitmap.Image.isNull()) p.drawImage(0, 0, scope_->Bitmap.Image);
}

TMonitorScope::TMonitorScope(int index, QWidget* parent) : QWidget(parent, Qt::Window)
{
    SplashScreen_SetText(nullptr, "creating monitor scope");
    // Any index other than 1 becomes 0, so State.Index is a valid subscript for g_forms and the
    // settings arrays.
    State.Index = index == 1 ? 1 : 0;
    g_forms[State.Index] = this;
    setObjectName(State.Index == 0 ? "MonitorScope" : "OutputScope");
    setWindowTitle("Monitor Scope");
    setProperty("helpContext", kHelpContext);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    Img = new TMonitorImage(this);
    layout->addWidget(Img, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 2, 0);
    Ed_YAmpl = new QLineEdit("1.0");
    Ed_Timebase = new QLineEdit("1.0");
    Ed_YAmpl->setMaximumWidth(50);
    Ed_Timebase->setMaximumWidth(50);
    Lab_Info = new QLabel;
    Btn_Menu = new QPushButton("Menu");
    row->addWidget(new QLabel("Y:"));
    row->addWidget(Ed_YAmpl);
    row->addWidget(new QLabel("X:"));
    row->addWidget(Ed_Timebase);
    row->addWidget(Lab_Info, 1);
    row->addWidget(Btn_Menu);
    layout->addLayout(row);
    // textChanged also fires when setText changes the text, so LoadSettings passes through here
    // too and the one-decimal text is what gets stored: 1.26 is shown as 1.3 and parsed back from
    // that.
    connect(Ed_YAmpl, &QLineEdit::textChanged, this, [this](const QString& text) {
        State.YField = text.toStdString();
        Settings().YMagnify[State.Index] = static_cast<float>(MONSCOPE_FieldValue(State.YField));
    });
    connect(Ed_Timebase, &QLineEdit::textChanged, this, [this](const QString& text) {
        State.XField = text.toStdString();
        Settings().XMagnify[State.Index] = static_cast<float>(MONSCOPE_FieldValue(State.XField));
    });

    PopupMenu1 = new QMenu(this);
    Menu_StayOnTop = PopupMenu1->addAction("Stay on top", this, [this] {
        const bool onTop = (windowFlags() & Qt::WindowStaysOnTopHint) == 0;
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        Settings().Position[State.Index].FormStyle = onTop ? 1 : 0;
        // Qt hides a window when its flags change, so without this call the toggle would make the
        // scope vanish.
        show();
    });
    Menu_Trigger = PopupMenu1->addAction("Trigger", this, [this] {
        int32_t& t = Settings().Trigger[State.Index];
        t = t != 0 ? 0 : 1;
    });
    // The exclusive or flips this option's bit and leaves the coupling bit beside it alone.
    PM_GridVisible = PopupMenu1->addAction("Grid (graticule)", this, [this] { Settings().Options[State.Index] ^= MONSCOPE_OPTION_GRID; });
    MI_RemoveDC = PopupMenu1->addAction("Coupling: DC", this, [this] { Settings().Options[State.Index] ^= MONSCOPE_OPTION_AC; });
    Menu_StayOnTop->setCheckable(true);
    Menu_Trigger->setCheckable(true);
    PM_GridVisible->setCheckable(true);
    const char* titles[4] = {"Scope Background", "Scope Grid Lines", "Scope Curve", "Clipped Curve"};
    for (int c = 0; c < 4; ++c) {
        // titles is captured by value because the local array is gone by the time the action is
        // clicked.
        MI_Colors[c] = PopupMenu1->addAction(titles[c], this, [this, c, titles] {
            // The order must match titles here and both arrays in PopupMenu1Popup, since c indexes
            // them all.
            int32_t* colours[4] = {&Settings().BackgndColor[State.Index], &Settings().GridColor[State.Index],
                                   &Settings().CurveColor[State.Index], &Settings().ClippedCurveColor[State.Index]};
            TConfigDlg::ChooseColour(this, titles[c], colours[c]);
        });
    }
    Menu_Help = PopupMenu1->addAction("Help", this, [] { HELP_ShowTopic(kHelpContext); });
    Menu_Help->setObjectName("Menu_Help");
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TMonitorScope::PopupMenu1Popup);
    connect(Btn_Menu, &QPushButton::clicked, this, [this] { PopupMenu1->popup(QCursor::pos()); });
    resize(360, 200);
}

TMonitorScope::~TMonitorScope()
{
    // The slot is cleared only if it still points here, so a newer window with the same index
    // stays registered.
    if (g_forms[State.Index] == this) g_forms[State.Index] = nullptr;
}

void TMonitorScope::LoadSettings()
{
    // Keeps resizeEvent from saving the placement while setGeometry below is still applying the
    // stored one.
    State.Initialised = false;
    // A place stored on a screen that has since gone comes back onto the desktop.
    T_WindowPosition p = Settings().Position[State.Index];
    const T_WindowPosition current{geometry().left(), geometry().top(), width(), height(), 0, 0};
    // p is a copy, so clamping does not itself alter the stored placement.
    CFG_ClampWindowRect(&p.Left, &p.Top, &p.Width, &p.Height, &current);
    // The client area's place and size, as saved (move() would put the frame there: the window
    // crept at every close and show).
    setGeometry(p.Left, p.Top, p.Width, p.Height);
    Ed_YAmpl->setText(QString::number(Settings().YMagnify[State.Index], 'f', 1));
    Ed_Timebase->setText(QString::number(Settings().XMagnify[State.Index], 'f', 1));
    Menu_Trigger->setChecked(Settings().Trigger[State.Index] != 0);
    if (p.FormStyle > 0) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Menu_StayOnTop->setChecked(p.FormStyle > 0);
    State.Initialised = true;
}

void TMonitorScope::SaveWindowPosition()
{
    ENGINEUI_SavePlacement(this, &Settings().Position[State.Index]);
}

// Caption and info text are refreshed only when the drawing routine returns true. The repaint is
// requested either way and happens later, in paintEvent.
void TMonitorScope::DrawSnapshot(const float* samples, float sampleRate, float fullScale, int32_t count)
{
    if (MONSCOPE_DrawScope(&State, &Bitmap, Img->width(), Img->height(), samples, sampleRate, fullScale, count)) {
        if (!State.Caption.empty()) setWindowTitle(QString::fromStdString(State.Caption));
        Lab_Info->setText(QString::fromStdString(State.InfoText));
    }
    Img->update();
}

// Brings the menu in line with the settings just before it opens, as they may have changed since
// the last time. The coupling entry names the mode in force, not the one a click would select.
void TMonitorScope::PopupMenu1Popup()
{
    const int i = State.Index;
    PM_GridVisible->setChecked((Settings().Options[i] & MONSCOPE_OPTION_GRID) != 0);
    Menu_Trigger->setChecked(Settings().Trigger[i] != 0);
    MI_RemoveDC->setText((Settings().Options[i] & MONSCOPE_OPTION_AC) != 0 ? "Coupling: AC" : "Coupling: DC");
    const char* prefixes[4] = {"Background: ", "Grid Lines: ", "Curve (graph) : ", "Clipped Curve : "};
    const int32_t colours[4] = {Settings().BackgndColor[i], Settings().GridColor[i], Settings().CurveColor[i],
                                Settings().ClippedCurveColor[i]};
    for (int c = 0; c < 4; ++c) {
        MI_Colors[c]->setText(QString(prefixes[c]) + GRAF_ColorToName(static_cast<uint32_t>(colours[c])));
    }
}

void TMonitorScope::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (State.Initialised) SaveWindowPosition();
    // At 10 pixels or less in either direction the previous bitmap is kept. Otherwise a fresh one
    // is filled with the background colour and stays blank until the next snapshot.
    if (Img->width() > 10 && Img->height() > 10) {
        Bitmap = TBitmap(Img->width(), Img->height());
        Bitmap.BrushColor = static_cast<uint32_t>(Settings().BackgndColor[State.Index]);
        Bitmap.FillRect(0, 0, Bitmap.Width(), Bitmap.Height());
    }
}

void TMonitorScope::closeEvent(QCloseEvent* event)
{
    SaveWindowPosition();
    // Written after the placement is saved, so 0 is the value that remains in the record.
    Settings().Position[State.Index].Visible = 0;
    Settings().YMagnify[State.Index] = static_cast<float>(MONSCOPE_FieldValue(State.YField));
    Settings().XMagnify[State.Index] = static_cast<float>(MONSCOPE_FieldValue(State.XField));
    Settings().Trigger[State.Index] = Menu_Trigger->isChecked() ? 1 : 0;
    QWidget::closeEvent(event);
}

void TMonitorScope::keyPressEvent(QKeyEvent* event)
{
    // These keys end here and do not reach the default handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
    QWidget::keyPressEvent(event);
}

TMonitorScope* MONSCOPEUI_Form(int index)
{
    return index == 0 || index == 1 ? g_forms[index] : nullptr;
}

void MONSCOPEUI_Install(QWidget* mainWindow)
{
    // The guarded pointer turns null if the main window is destroyed, so the factory never passes
    // on a dangling parent.
    QPointer<QWidget> main = mainWindow;
    for (int i = 0; i < 2; ++i) {
        T_ChildFormFactory factory;
        factory.Make = [main, i] {
            // The constructor stores the new window in g_forms[i], which is why the result of new
            // is not kept.
            if (g_forms[i] == nullptr) new TMonitorScope(i, main.data());
            g_forms[i]->LoadSettings();
            return static_cast<QWidget*>(g_forms[i]);
        };
        factory.Current = [i] { return static_cast<QWidget*>(g_forms[i]); };
        factory.Destroy = [i] { delete g_forms[i]; };
        // The placement argument goes unused because the window reads and writes its own
        // configuration record. The cast requires that w was made by this factory.
        factory.SavePosition = [](QWidget* w, T_WindowPosition*) { static_cast<TMonitorScope*>(w)->SaveWindowPosition(); };
        factory.RestorePosition = [](QWidget* w, const T_WindowPosition*) { static_cast<TMonitorScope*>(w)->LoadSettings(); };
        APPUI_RegisterChildForm(i == 0 ? CHILD_INPUT_MONITOR : CHILD_OUTPUT_MONITOR, factory);
    }
    InstallSink<0>();
    InstallSink<1>();
}
