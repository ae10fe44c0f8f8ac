// The main window's control-panel buttons, the bottom control bar with the buffer overview, the
// panel and lock commands, the Options menu's device items, the Components and View menus and
// the Help menu's update check: the widgets, and their events handed to the core.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/components_view_menus.h"
#include "app/control_panel.h"
#include "app/main_window_services.h"
#include "app/colour_controls.h"
#include "app/marker_frame_zoom.h"
#include "app/options_menu_states.h"
#include "app/popup_menus.h"
#include "app/range_fields.h"
#include "app/ui/child_windows.h"
#include "app/ui/telvoro_form.h"
#include "app/update_check.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "dsp/ui/hum_filter_window.h"
#include "engine/blackboxes.h"
#include "engine/circuit_components.h"

namespace {

// Shown as both status tip and tool tip of the update item when APP_UpdatePageAddress() is empty.
constexpr const char* kNoUpdatePageTip = "no update page configured in this build";

// Hands the events of one widget to a function; the event goes on unless it returns true.
class TEventWatcher : public QObject {
public:
    // The parent owns the watcher. The callers here pass the watched widget itself, so watcher and
    // widget go together. The constructor does not install the filter; the caller does that with
    // installEventFilter.
    TEventWatcher(QObject* parent, std::function<bool(QEvent*)> onEvent) : QObject(parent), onEvent_(std::move(onEvent))
    {
    }

protected:
    // The filter runs before the widget's own handlers, so returning true keeps the event from
    // them. The watched object is not passed on: the function must know its widget, so use one
    // watcher per widget.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override { return onEvent_(event); }

private:
    std::function<bool(QEvent*)> onEvent_;
};

// The object name is the item's identifier for later look-up. The parent owns the button, and the
// click is left for the caller to connect.
QPushButton* SmallButton(QWidget* parent, const char* name, const char* caption, const char* hint)
{
    QPushButton* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setFixedWidth(24);
    return button;
}

}  // namespace

// Fills one row of the page's grid across both of its columns. The arrow and zoom buttons go
// straight to the core. Btn_FreqOptions is only created here; InstallRangeFieldEvents connects it
// once its popup menu exists, so this method must run first.
void TTelvoro::CreateFreqButtons(QGridLayout* grid, int row)
{
    QWidget* row1 = new QWidget(TS_Freq);
    QHBoxLayout* buttons = new QHBoxLayout(row1);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        void (*handler)(T_MainWindow&);
    } items[] = {
        {"Btn_ScrollLeft", "<", "Scroll to lower frequencies", Btn_ScrollLeftClick},
        {"Btn_ScrollRight", ">", "Scroll to higher frequencies", Btn_ScrollRightClick},
        {"Btn_ZoomInFreq", "+", "Zoom in (frequency)", Btn_ZoomInFreqClick},
        {"Btn_ZoomOutFreq", "-", "Zoom out (frequency)", Btn_ZoomOutFreqClick},
        {"Btn_MoveUp", "^", "Move amplitude range up", Btn_MoveUpClick},
        {"Btn_MoveDown", "v", "Move amplitude range down", Btn_MoveDownClick},
    };
    for (const auto& item : items) {
        QPushButton* button = SmallButton(row1, item.name, item.caption, item.hint);
        // The table is a local array that is gone when this method returns. The click handler
        // therefore captures a copy of the function pointer, not the table entry.
        const auto handler = item.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { handler(core_); });
        buttons->addWidget(button);
    }
    Btn_FreqOptions = new QPushButton("opt", row1);
    Btn_FreqOptions->setObjectName("Btn_FreqOptions");
    Btn_FreqOptions->setFixedWidth(32);
    buttons->addWidget(Btn_FreqOptions);
    buttons->addStretch(1);
    grid->addWidget(row1, row, 0, 1, 2);
}

// Builds the bar and its popup menu and returns the bar for the caller to place. Img_Timescale
// must already exist, because it is moved into the bar here and gets its mouse handling at the
// end.
QWidget* TTelvoro::CreateBottomControls(QWidget* parent)
{
    BottomControls = new QWidget(parent);
    BottomControls->setObjectName("BottomControls");
    QHBoxLayout* bar = new QHBoxLayout(BottomControls);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    Btn_ZoomIn = SmallButton(BottomControls, "Btn_ZoomIn", "+", "Zoom in (for buffer overwiew)");
    Btn_ZoomOut = SmallButton(BottomControls, "Btn_ZoomOut", "-", "Zoom out");
    QPushButton* rewind = SmallButton(BottomControls, "Btn_FastRewnd", "<<", "One screen back");
    QPushButton* forward = SmallButton(BottomControls, "Btn_FastFwd", ">>", "One screen forward");
    QPushButton* menu = SmallButton(BottomControls, "Btn_BufferMenu", "=", "Buffer menu");
    QPushButton* close = SmallButton(BottomControls, "Btn_CloseCtrlBar", "x", "Close bottom control bar");
    Img_Timescale->setParent(BottomControls);
    // This list sets the order from left to right, which differs from the order of creation: the
    // two screen steps, then zoom in and zoom out. The casts give the list one element type.
    for (QWidget* w : {static_cast<QWidget*>(rewind), static_cast<QWidget*>(forward),
                       static_cast<QWidget*>(Btn_ZoomIn), static_cast<QWidget*>(Btn_ZoomOut)}) {
        bar->addWidget(w);
    }
    // The stretch factor of 1 gives the overview all the width that the fixed-size buttons leave.
    bar->addWidget(Img_Timescale, 1);
    bar->addWidget(menu);
    bar->addWidget(close);
    connect(Btn_ZoomIn, &QPushButton::clicked, this, [this] { Btn_ZoomInClick(core_); });
    connect(Btn_ZoomOut, &QPushButton::clicked, this, [this] { Btn_ZoomOutClick(core_); });
    connect(rewind, &QPushButton::clicked, this, [this] { Btn_FastRewndClick(core_); });
    connect(forward, &QPushButton::clicked, this, [this] { Btn_FastFwdClick(core_); });
    connect(close, &QPushButton::clicked, this, [this] { Btn_CloseCtrlBarClick(core_); });

    Pop_BufferPreview = new QMenu(this);
    Pop_BufferPreview->setObjectName("Pop_BufferPreview");
    AddItem(Pop_BufferPreview, "Pop_BufferUpdate", "Update buffer overview", [this] { Pop_BufferUpdateClick(core_); });
    AddItem(Pop_BufferPreview, "Pop_BufferSettings", "Buffer settings...", [this] { Pop_BufferSettingsClick(core_); },
            CHILD_CONFIG_DIALOG);
    AddItem(Pop_BufferPreview, "Pop_BufferClear", "Clear spectrum buffer", [this] { Pop_BufferClearClick(core_); });
    AddItem(Pop_BufferPreview, "Pop_CloseBottomControls", "Close bottom control bar",
            [this] { Pop_CloseBottomControlsClick(core_); });
    // The menu opens in two ways, by the "=" button and by a right click on the overview.
    // aboutToShow comes before either, so one connection keeps the items' availability current for
    // both.
    connect(Pop_BufferPreview, &QMenu::aboutToShow, this, [this] { RefreshAvailability(Pop_BufferPreview); });
    connect(menu, &QPushButton::clicked, this, [this] { Pop_BufferPreview->popup(QCursor::pos()); });

    // The press, move and release events are swallowed here, so Img_Timescale's own mouse handlers
    // do not see them. Everything else, painting and resizing included, passes through.
    Img_Timescale->installEventFilter(new TEventWatcher(Img_Timescale, [this](QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                // A popup needs screen coordinates, whereas the core's mouse functions below take
                // x relative to the overview image. The cast there cuts off the fraction, so 12.7
                // becomes 12.
                Pop_BufferPreview->popup(mouse->globalPosition().toPoint());
            } else {
                Img_TimescaleMouseDown(core_, static_cast<int>(mouse->position().x()));
            }
            return true;
        }
        case QEvent::MouseMove:
            Img_TimescaleMouseMove(core_, static_cast<int>(static_cast<QMouseEvent*>(event)->position().x()));
            return true;
        case QEvent::MouseButtonRelease:
            // Unlike the press, the release is passed on whichever button it was, so the core can
            // get one without a preceding Img_TimescaleMouseDown.
            Img_TimescaleMouseUp(core_);
            return true;
        default:
            return false;
        }
    }));
    return BottomControls;
}

// Connects the core's calls for the panels and the window size to the widgets. Pnl_Controls, the
// bottom bar and the two frequency fields must exist by now. It should run once, after the basic
// SetWindowRect hook is in place, since that hook is wrapped below and a second run would wrap the
// wrapper.
void TTelvoro::InstallControlPanelHooks()
{
    T_MainWindowHooks& h = core_.Hooks;
    h.ShowLeftControls = [this](bool show) { Pnl_Controls->setVisible(show); };
    // isHidden() tells whether the panel itself was hidden. isVisible() would also be false while
    // the main window is not yet shown, and the core would take the panel for switched off.
    h.IsLeftControlsVisible = [this] { return !Pnl_Controls->isHidden(); };
    h.ShowBottomPanel = [this](bool show) { BottomControls->setVisible(show); };
    h.IsBottomPanelVisible = [this] { return !BottomControls->isHidden(); };
    h.HideBottomPanel = [this] { BottomControls->hide(); };
    h.EnableOverviewZoomButtons = [this](bool zoomIn, bool zoomOut) {
        Btn_ZoomIn->setEnabled(zoomIn);
        Btn_ZoomOut->setEnabled(zoomOut);
    };
    // The program's own layout changes resize a locked window too.
    const auto setRect = h.SetWindowRect;
    h.SetWindowRect = [this, setRect](int32_t left, int32_t top, int32_t width, int32_t height) {
        // The order matters. A window fixed at 800 by 600 has equal minimum and maximum sizes, and
        // Qt would not let it grow to 1000 by 700. So the busy state is raised first and the lock
        // evaluated under it, then the window is moved. Once the busy state is lowered, the second
        // ApplyWindowLock fixes the new size if the lock is on.
        APP_RaiseGuiBusy();
        ApplyWindowLock();
        // Calling an empty std::function throws, so a missing earlier hook is skipped. The busy
        // state is then still lowered and the lock still applied.
        if (setRect) setRect(left, top, width, height);
        APP_LowerGuiBusy();
        ApplyWindowLock();
    };
    Pnl_Controls->installEventFilter(new TEventWatcher(Pnl_Controls, [this](QEvent* event) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            Pnl_ControlsDblClick(core_);
            return true;
        }
        // The panel already has its new geometry when the Resize event arrives, so width() is the
        // new width. The event goes on, as the panel needs it for its own layout.
        if (event->type() == QEvent::Resize) Pnl_ControlsResize(core_, Pnl_Controls->width());
        return false;
    }));
    // Sets the first state of the zoom buttons. It follows the assignment of
    // EnableOverviewZoomButtons, so the hook is there if the core reports through it.
    UpdateOverviewZoomButtons(core_);
    InstallRangeFieldEvents();
}

// Each frequency field exists twice: as the QLineEdit on screen and as a T_FreqEdit in the core
// with text and caret. The widget is copied to the core's field before any handler runs, so the
// handlers work on what the user sees. The method also builds the popup menu with the options for
// these fields.
void TTelvoro::InstallRangeFieldEvents()
{
    const struct {
        QLineEdit* edit;
        T_FreqEdit* field;
        void (*change)(T_MainWindow&);
        bool (*keyDown)(T_MainWindow&, int);
    } fields[] = {{Ed_DispFc, &core_.Ed_DispFc, Ed_DispFcChange, Ed_DispFcKeyDown},
                  {Ed_DispSpan, &core_.Ed_DispSpan, Ed_DispSpanChange, Ed_DispSpanKeyDown}};
    for (const auto& f : fields) {
        QLineEdit* edit = f.edit;
        T_FreqEdit* field = f.field;
        // Captures both pointers by value, because the table entry they come from is a local of
        // this method.
        const auto take = [edit, field] {
            field->Text = edit->text().toStdString();
            field->Caret = edit->cursorPosition();
        };
        const auto change = f.change;
        const auto keyDown = f.keyDown;
        // textEdited is sent for the user's typing only, not for setText(). Text that the program
        // puts into the field therefore does not come back as a change.
        connect(edit, &QLineEdit::textEdited, this, [this, take, change] {
            take();
            change(core_);
        });
        edit->installEventFilter(new TEventWatcher(edit, [this, take, keyDown](QEvent* event) {
            if (event->type() != QEvent::KeyPress) return false;
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Translates Qt keys to the key codes the core's handlers take. Return and the
            // keypad's Enter both give 13, Up gives 38 and Down 40. Any other key gives 0 and goes
            // on to the field, so normal typing is untouched.
            const int code = key == Qt::Key_Return || key == Qt::Key_Enter ? 13 : key == Qt::Key_Up ? 38
                                                                            : key == Qt::Key_Down ? 40 : 0;
            if (code == 0) return false;
            // Needed although textEdited copies the field too: moving the caret with the arrow
            // keys or the mouse changes no text, so the core's caret could be out of date.
            take();
            return keyDown(core_, code);  // a swallowed Return never reaches the field
        }));
    }
    Popup_VFO_Options = new QMenu(this);
    Popup_VFO_Options->setObjectName("Popup_VFO_Options");
    QMenu* p = Popup_VFO_Options;
    // Every item runs through RunFreqOptionsItem, which gets the item's object name to tell which
    // was chosen. Renaming an item here therefore needs the same change there. The name is
    // captured as a std::string, so the handler holds its own copy.
    const auto item = [this, p](const char* name, const char* caption, bool check) {
        const std::string n = name;
        QAction* action = AddItem(p, name, caption, [this, n] { RunFreqOptionsItem(core_, n.c_str()); });
        action->setCheckable(check);
        return action;
    };
    QMenu* style = p->addMenu("Frequency controls");
    style->menuAction()->setObjectName("MI_FreqControlStyle");
    for (const auto& [name, caption] :
         {std::pair{"MI_FCS_SDR", "SDR style: Center frequency ('fc') and frequency span ('sp')"},
          std::pair{"MI_FCS_MinMax", "Min,Max: Show start frequency ('f1') and end frequeny ('f2')"}}) {
        const std::string n = name;
        AddItem(style, name, caption, [this, n] { RunFreqOptionsItem(core_, n.c_str()); })->setCheckable(true);
    }
    item("MI_IncludeVFOoffs", "Include VFO offset on frequency scale (and other places, incl. recorded files)", true);
    item("MI_VFO_SyncViaCAT", "Synchonize 'VFO' frequency with the remotely controlled rig (CAT, CI-V), both ways",
         true);
    item("MI_VFO_OnePixelPerBin", "fix display span at 1 pixel per FFT frequency bin", true);
    item("MI_VFO_PlainInputFields", "disable auto-apply and increment/decrement for frequency input fields", true);
    QMenu* places = p->addMenu("Resolution for frequency input fields");
    places->menuAction()->setObjectName("MI_VFO_NumDecimalPlaces");
    const char* resolutions[3] = {"1 Hz", "0.1 Hz", "0.01 Hz"};
    for (int i = 0; i < 3; ++i) {
        // The index in the name equals the number of decimal places: MI_VFO_DecimalPlaces_0 is 1
        // Hz, _2 is 0.01 Hz. The string is local to the loop pass, which is why the handler must
        // capture it by value.
        const std::string n = "MI_VFO_DecimalPlaces_" + std::to_string(i);
        AddItem(places, n.c_str(), resolutions[i], [this, n] { RunFreqOptionsItem(core_, n.c_str()); })
            ->setCheckable(true);
    }
    item("PM_VFO_MoreFreqSettings", "", false);
    item("MI_VFO_Help", "Help", false);
    connect(p, &QMenu::aboutToShow, this, [this, p] {
        // The submenus' own actions are found among the popup's descendants too.
        ApplyPopupState(p, Popup_VFO_OptionsPopup(core_));
    });
    // The button comes from CreateFreqButtons, which must have run before.
    connect(Btn_FreqOptions, &QPushButton::clicked, this, [this] { Popup_VFO_Options->popup(QCursor::pos()); });
}

// Brings the window's size limits in line with what FormCanResize says at this moment. It keeps no
// state of its own, so it can be called repeatedly and must be called again after whatever changes
// that answer.
void TTelvoro::ApplyWindowLock()
{
    if (FormCanResize(core_)) {
        // setFixedSize() sets both minimum and maximum, so both must be released. QWIDGETSIZE_MAX
        // is Qt's value for no upper limit.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // Fixes the size the window has now, so a wanted resize must be finished before this call.
        setFixedSize(size());
    }
}

// Appends to MI_Options, which must already exist. Check marks are not set here but on each
// opening of the menu, from the state that MI_OptionsClick returns.
void TTelvoro::CreateOptionsDeviceItems()
{
    QMenu* m = MI_Options;
    m->addSeparator();
    AddItem(m, "MI_SDR_Config", "&SDR settings (software-defined radio)", [this] { MI_SDR_ConfigClick(core_); })
        ->setCheckable(true);
    AddItem(m, "Menu_SRcalib", "SR calibration and  drift compensation", [this] { Menu_SRcalibClick(core_); },
            CHILD_SR_CALIBRATOR)
        ->setCheckable(true);
    // The doubled ampersand shows as a single "&"; a lone one would mark the next character as the
    // shortcut key.
    AddItem(m, "MI_HTTP_Server", "Configure && supervise HTTP server ...", [this] { MI_HTTP_ServerClick(core_); },
            CHILD_HTTP_SERVER);
    AddItem(m, "MI_GPS_Rx", "GPS receiver ...", [this] { MI_GPS_RxClick(core_); }, CHILD_GPS_RECEIVER)
        ->setCheckable(true);
    AddItem(m, "Menu_AudioInputControl", "&Volume control for \"Record \" (audio in)",
            [this] { Menu_AudioInputControlClick(core_); });
    AddItem(m, "Menu_AudioOutputControl", "Volume control for \"&Play\" (audio out)",
            [this] { Menu_AudioOutputControlClick(core_); });
    // Opens the settings dialog directly on the page named TS_Directories. The selected display
    // section is read when the item is clicked, not when the menu is built.
    AddItem(m, "Menu_OptionsDirectories", "Filenames, Directories, and Stream I/O",
            [this] { ShowConfigDialogPage(0, core_.SelectedDisplaySection, "TS_Directories"); }, CHILD_CONFIG_DIALOG);
    AddItem(m, "EditWaterfallColorPalette1", "Edit Waterfall Color &Palette", [this] { EditColorPalette1Click(core_); });
    // A checkable action flips its own mark when clicked, whether or not its window really opened
    // or closed. Refreshing from the core before each showing replaces that with the actual state.
    connect(m, &QMenu::aboutToShow, this, [this] { ApplyPopupState(MI_Options, MI_OptionsClick(core_)); });
}

// Fills two menus that share one source of check marks. MI_Components and MI_View must already
// exist. Where an item belongs to a child form, the last argument of AddItem names that form.
void TTelvoro::CreateComponentsAndViewMenus()
{
    QMenu* c = MI_Components;
    const auto checkable = [](QAction* action) { action->setCheckable(true); };
    checkable(AddItem(c, "Menu_ViewCircuit", "Show &Components (circuit window)", [this] { Menu_ViewCircuitClick(core_); },
                      CHILD_CIRCUIT));
    // The two monitors and the playlist are opened by window number through the registry, so their
    // handlers need nothing from this object. The number must match the form given in the same
    // call.
    checkable(AddItem(c, "ViewInputMonitor", "Input Monitor", [] { ShowWindowByNumber(11, APP_SHOW_RESTORE); },
                      CHILD_INPUT_MONITOR));
    checkable(AddItem(c, "ViewOutputMonitor", "Output Monitor", [] { ShowWindowByNumber(12, APP_SHOW_RESTORE); },
                      CHILD_OUTPUT_MONITOR));
    checkable(AddItem(c, "FilterControlWindow1", "&Filter Control Window", [this] { FilterControlWindow1Click(core_); },
                      CHILD_FILTER_CONTROL));
    checkable(AddItem(c, "Menu_ShowHumFilterControlPanel", "Hum Filter Control Panel",
                      [this] {
                          const int i = Menu_ShowHumFilterControlPanelClick(core_);
                          // A negative index means there is no panel to open. Otherwise the same
                          // index picks the settings, the running filter and the title: for 2
                          // these are UConfig.Blackbox[2], SOUND_Blackboxes[2].HumFilter and the
                          // name of component 57.
                          if (i >= 0) {
                              ShowHumFilterControl(&UConfig.Blackbox[i], &SOUND_Blackboxes[i].HumFilter,
                                                   CIRCUIT_GetComponentName(55 + i));
                          }
                      },
                      CHILD_HUM_FILTER));
    checkable(AddItem(c, "MI_SDR_Control", "SDR Control Panel (for SDR-IQ, SDR14, PERSEUS, or ExtIO)",
                      [this] { MI_SDR_ControlClick(core_); }));
    checkable(AddItem(c, "MI_SpectrumReplay", "&Spectrum Replay function", [this] { MI_SpectrumReplayClick(core_); }));
    checkable(AddItem(c, "Menu_SecondSpectrogram", "Second Spectrogram", [this] { Menu_SecondSpectrogramClick(core_); },
                      CHILD_SECOND_SPECTROGRAM));
    checkable(AddItem(c, "Menu_TimeDomainScope", "&Time domain scope", [this] { Menu_TimeDomainScopeClick(core_); },
                      CHILD_TD_SCOPE));
    checkable(AddItem(c, "Menu_SRCalibrator", "Sampling Rate Detector (to compensate ADC clock drift)",
                      [this] { Menu_SRCalibratorClick(core_); }, CHILD_SR_CALIBRATOR));
    // Shares the form CHILD_SR_CALIBRATOR with the item above and with Menu_SRcalib in the Options
    // menu. Only the click handler differs.
    checkable(AddItem(c, "Menu_FOCalibrator", "Frequency Offset Detector (to compensate  receiver drift)",
                      [this] { Menu_FOCalibratorClick(core_); }, CHILD_SR_CALIBRATOR));
    checkable(AddItem(c, "DCF77decoder", "DCF77 time signal decoder", [this] { DCF77decoderClick(core_); },
                      CHILD_TIME_SIGNAL_DECODER));
    const char* terminals[4] = {"Digimode &Terminal #1", "Digimode Terminal #&2", "Digimode Terminal #&3",
                                "Digimode Terminal #4"};
    // Names count from 1, while the core and the forms count from 0: i = 0 gives
    // Menu_DigimodeTerminal1 and CHILD_TERMINAL1, i = 3 gives Menu_DigimodeTerminal4 and
    // CHILD_TERMINAL1 + 3. The four terminal forms must therefore have consecutive values.
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = QString("Menu_DigimodeTerminal%1").arg(i + 1).toLatin1();
        checkable(AddItem(c, name.constData(), terminals[i], [this, i] { Menu_DigimodeTerminalClick(core_, i); },
                          CHILD_TERMINAL1 + i));
    }

    QMenu* v = MI_View;
    checkable(AddItem(v, "Menu_ViewLeftControls", "Controls on &left side", [this] { Menu_ViewLeftControlsClick(core_); }));
    checkable(AddItem(v, "Menu_ViewBottomControls", "Control bar on &bottom",
                      [this] { Menu_ViewBottomControlsClick(core_); }));
    AddItem(v, "MI_BorderAndMenusVisible", "&Hide menu and title (press ESC to restore)",
            [this] { MI_BorderAndMenusVisibleClick(core_); });
    checkable(AddItem(v, "MI_LockWindows", "Lock window sizes", [this] {
        // The core handles the click first, and only then are the size limits set. The other way
        // round, the window would get the limits of the setting before the click.
        MI_LockWindowsClick(core_);
        ApplyWindowLock();
    }));
    v->addSeparator();
    checkable(AddItem(v, "Menu_ViewWatchList", "&Watch list", [this] { Menu_ViewWatchListClick(core_); }, CHILD_WATCH));
    // The plot and the watch list are both tied to the form CHILD_WATCH, each with its own click
    // handler.
    checkable(AddItem(v, "Menu_ViewPlotWindow", "&Plot window", [this] { Menu_ViewPlotWindowClick(core_); }, CHILD_WATCH));
    checkable(AddItem(v, "Menu_ViewCmdInterpreter", "Command Interpreter window",
                      [this] { Menu_ViewCmdInterpreterClick(core_); }, CHILD_COMMAND));
    AddItem(v, "MI_Window_Playlist", "&Audio file playlist", [] { ShowWindowByNumber(10, APP_SHOW_FOCUS); },
            CHILD_PLAYLIST);
    AddItem(v, "MI_ToggleWindows", "Switch between Telvoro's windows", [this] { MI_ToggleWindowsClick(core_); });
    AddItem(v, "MI_ShowCmdLine", "Show command line", [this] { MI_ShowCmdLineClick(core_); });

    // Opening either menu refreshes the marks of both.
    for (QMenu* menu : {c, v}) {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            // One call returns the state for the items of both menus, so it is made once per
            // opening and the result applied to each menu in turn.
            const T_PopupState state = MI_ViewClick(core_);
            ApplyPopupState(MI_Components, state);
            ApplyPopupState(MI_View, state);
        });
    }
}

void TTelvoro::CreateUpdateCheckItem()
{
    // The page address and build date are fetched again at each click; the check below looks at
    // the address only once, when the menu is built.
    QAction* update = AddItem(MI_Help, "MI_CheckforUpdate", "Check for &Update (via browser)",
                              [this] { MI_CheckforUpdateClick(core_, APP_UpdatePageAddress(), APP_BuildDate()); });
    // With an empty address the item stays in the menu, greyed out and with a tip that tells why.
    // A disabled action does not trigger, so MI_CheckforUpdateClick is not called from here
    // without an address.
    if (APP_UpdatePageAddress()[0] == '\0') {
        update->setEnabled(false);
        update->setStatusTip(kNoUpdatePageTip);
        update->setToolTip(kNoUpdatePageTip);
    }
}
