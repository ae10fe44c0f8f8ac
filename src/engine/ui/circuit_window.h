// The circuit window TCircuitForm ("Telvoro  Components", window 5): the processing chain as a
// block diagram coloured by the blocks' states, refreshed twice a second, with the value slider
// that drives any adjustable parameter of the component table. What each block shows and the
// slider's arithmetic live in the engine (circuit_diagram.h, circuit_slider.h); this form only
// mirrors them in its controls.
#pragma once

#include <QRect>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "config/blackbox_settings.h"
#include "engine/circuit_diagram.h"
#include "engine/circuit_popups.h"
#include "engine/circuit_slider.h"
#include "engine/circuit_source_selectors.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSlider;
class QTimer;

class TCircuitForm : public QWidget {
  public:
    explicit TCircuitForm(QWidget* parent = nullptr);
    ~TCircuitForm() override;

    void Timer1Timer();
    void UpdateDiagram();
    // The source selectors' node names and colours.
    void UpdateSourceSelectors();
    void ResetShownStates();
    bool ConnectSlider(int code);
    void TrackBar1Change();
    void Ed_Slider1ValueEnter();
    void Combo_ConnSlider1Change(int index);
    // Opens a popup of the table at the mouse, for mixer 0 or 1 where it matters.
    void ShowPopup(const char* menu, int mixer);
    // The right-click menu of a control at the screen position; false when it has none.
    bool ShowRightClickMenu(const std::string& control, const QPoint& at);
    // The black-box popup for component 55..58, the On/Off popup for 50..53.
    void ShowBlackBoxPopup(int component);
    void ShowOnOffPopup(int component);
    // Runs a row of the popup table, then shows what it changed.
    void RunItem(const char* name);
    void ConnectInfoBox(int slot);
    void UpdateInfoBox();
    void SaveWindowPosition();
    void RestoreWindowPosition();
    void Menu_StayOnTopClick();
    // Lets the user narrow the track bar's range: 1 its minimum, else its maximum.
    void EditSliderRange(int which);

    // The decimated input rate the slider's generator ranges follow.
    static double DecimatedInputRate();

    QSlider* TrackBar1 = nullptr;
    QComboBox* Combo_ConnSlider1 = nullptr;
    QLineEdit* Ed_Slider1Value = nullptr;
    QLabel* Lab_Slider1Value = nullptr;
    QPlainTextEdit* Mem_CircuitNodeInfo = nullptr;
    QLineEdit* Ed_LeftLoFreq = nullptr;
    QLineEdit* Ed_RightLoFreq = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* PopupMenu1 = nullptr;          // the window's own menu
    QMenu* Popup_ValueSlider1 = nullptr;  // the track bar's range menu
    // The diagram's blocks by their T_DiagramBlock, and every panel by its name.
    QFrame* Blocks[DIAG_NUM_BLOCKS] = {};
    std::map<std::string, QFrame*> Panels;
    // The popups built from the table, by name.
    std::map<std::string, QMenu*> Menus;
    T_CircuitPopupContext PopupContext;
    // The switch pictures: output switches and generator switches, left then right.
    QLabel* DacSwitches[2] = {};
    // The wires that show or hide with the routing, by their T_DiagramWire.
    QFrame* Wires[DIAG_NUM_WIRES] = {};
    QLabel* GeneratorSwitches[2] = {};

    T_CircuitSlider Slider;
    T_DiagramValues Shown;
    T_DiagramWiring ShownWiring;
    T_SettingsWatch SettingsWatch;
    int32_t BusyCount = 0;
    double LastSampleRate = -1.0;
    int32_t LoEditCountdown = 0;     // ticks until typed LO frequencies are taken over
    double ShownLoFrequency[2] = {-1.0, -1.0};
    double LastHumFrequency[CFG_NUM_BLACKBOXES] = {};  // last value of each box's hum expression

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(class QShowEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;
    // An Enter key that reaches the window ends here; every other key passes on unchanged.
    static bool EditSuppressEnterKey(QKeyEvent* event);
    void contextMenuEvent(class QContextMenuEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

  private:
    // A control that keeps its distance to the window's right and/or bottom edge, with its
    // place in the designed 562 x 353 client area.
    struct T_Anchored {
        QWidget* Control;
        QRect Designed;
        bool Right;
        bool Bottom;
    };
    std::vector<T_Anchored> Anchored;
    void Anchor(QWidget* control, bool right, bool bottom);
    void FollowEdges();

    QFrame* AddPanel(const char* name, int x, int y, int w, int h, const QString& caption, const QString& hint);
    void BuildDiagram();
    void BuildLegend();
    void BuildSlider();
    bool FillParameterList();
    void BuildMenus();
    void BuildWindowMenu();
    QMenu* MenuOf(const char* path);
    void ShowPopupState(const char* menu);
    void ShowBlock(int block);
    void ShowWiring(const T_DiagramWiring& fresh);
    void MirrorTrackBar();
    void ShowSliderValue();
    void ShowSliderControls(bool slider);
    void LoEditChanged();
    void ServeLoEdits();
    void ShowLoFrequencyState(int mixer);
};

// The window while it exists, else null.
extern TCircuitForm* CircuitForm;

// Registers window 5 with the child-window registry; the window is made a child of the main
// window.
void CIRCUITUI_Install(QWidget* mainWindow);
// Pops the A/D converter's popup (with the I/Q input adjustment) up at the mouse when the
// window exists; false when it does not.
bool CIRCUITUI_ShowAdcPopup();
// The same for the trigger's popup (source, level, slope, mode).
bool CIRCUITUI_ShowTriggerPopup();
