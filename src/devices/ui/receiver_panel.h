// What the receivers' control panels share: two pages in tabs, the VFO edit typed into or
// stepped by the cursor keys and the mouse wheel, the display options and the A/D clock with its
// calibration on the "cfg" page, the Apply button that turns bold on an unapplied change, the
// "More..." popup with the ripple-compensation items, the stay-on-top style, the window position
// kept in the settings, a timer that refreshes a visible panel, and the unit functions that
// make, show, destroy and register one panel. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/window_registry.h"

class QAction;
class QCheckBox;
class QFormLayout;
class QLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

// What differs between the receivers where their panels agree: the VFO edit's limits, the
// A/D clock and its calibration texts, the compensation file, and how the receiver is tuned and
// told a calibrated clock.
struct T_ReceiverPanelKind {
    double MaxVfoMHz;        // what the VFO edit takes as typed text
    double MaxStepHz;        // how far the cursor keys and the wheel may tune
    double NominalClockHz;   // the clock while none is stored
    double* AdcClock;        // the stored A/D clock (machine settings)
    double* RefFrequency;    // the last calibration reference (user settings)
    const char* ShownClockPattern;  // how the clock edit shows the stored clock
    // The texts of a clock calibration.
    const char* FirstLabel;    // asks for the reference
    const char* SecondTitle;   // title of the question for the measured value
    const char* Question;      // first line(s) of the yes/no question
    const char* ClockPattern;  // how the clocks are shown in it
    char* CompensationFile;    // the ripple-compensation file (user settings)
    size_t CompensationFileSize;
    const char* CompensationFilter;
    void (*LoadCompensation)(const char* fileName);
    void (*SetAdClock)(double hertz);      // the receiver, when there is one, takes a new clock
    void (*SetVfoFrequency)(double hertz); // stores the VFO, tunes the receiver, tells the display
};

class TReceiverPanel : public QWidget {
public:
    TReceiverPanel(QWidget* parent, const T_ReceiverPanelKind& kind);

    // Shows the settings (under the update guard).
    virtual void UpdateDisplay() = 0;

    // Handlers, named as the window's events.
    void FormShow() { UpdateDisplay(); }
    void MustApply();
    void Btn_MoreClick();
    void SelectPage(int page);
    void Ed_NcoFreqChange();
    // Cursor up (+1) or down (-1) on the VFO edit; true when the key was for it.
    bool Ed_NcoFreqKeyDown(int direction);
    void Btn_CalibClockFreqClick();
    virtual void PM_CfgPopup();
    void MI_UseRippleCompensationClick();
    void MI_SelectCompensationFileClick();

    QTabWidget* Tabs = nullptr;
    QLineEdit* Ed_NcoFreq = nullptr;
    QPlainTextEdit* Mem_Info = nullptr;
    QCheckBox* CB_StayOnTop = nullptr;
    QCheckBox* CB_AddVfoInDisp = nullptr;
    QLineEdit* Ed_SdrIqFrequency = nullptr;
    QPushButton* Btn_CalibClockFreq = nullptr;
    QPushButton* Btn_More = nullptr;
    QPushButton* Btn_Apply = nullptr;
    QMenu* PM_Cfg = nullptr;
    QAction* MI_UseRippleCompensation = nullptr;
    QAction* MI_SelectCompensationFile = nullptr;

    // Set while the unit shows or destroys a panel: a close then is not the user's.
    static bool PanelBusy;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The tabs of the two pages and the "More..." popup with the ripple-compensation items.
    void MakePages(QWidget* first, const char* firstName, QWidget* cfg);
    // The VFO edit of the first page, with its hint.
    QLineEdit* MakeVfoEdit(QWidget* page);
    // The read-only box with the receiver's state.
    QPlainTextEdit* MakeInfoBox(QWidget* page);
    // The "cfg" page's stay-on-top and add-VFO boxes, and the clock edit with its "Calibrate !".
    void AddDisplayOptionRows(QFormLayout* form, QWidget* page, const char* stayOnTopCaption);
    void AddClockRow(QFormLayout* form, QWidget* page);
    // The "More..." and "Apply" buttons in one row; Apply calls onApply.
    QLayout* MakeButtonRow(QWidget* page, std::function<void()> onApply);
    // The VFO edit shows the VFO; the caret goes to the end, or stays where it was.
    void ShowVfo(bool keepCaret);
    // The stay-on-top and add-VFO boxes and the form style from the options, the clock edit
    // from the stored clock.
    void ShowDisplayOptions();
    // The stay-on-top and add-VFO options and the clock from the "cfg" page.
    void TakeDisplayOptions();
    void ApplyFormStyle();
    void ClearApplyMark();
    double AdClock() const;
    // Called by the refresh timer while the panel is visible.
    virtual void RefreshWhenAsked() = 0;

    int updating_ = 0;  // the update guard: change handlers do nothing while it is raised

private:
    const T_ReceiverPanelKind& kind_;
    QTimer* refreshTimer_ = nullptr;
};

// Sets or clears bits of the receivers' options ([SDR] "Options").
void RXPANEL_SetOption(bool on, int32_t mask);

// One panel of the unit: made on first use, placed from the stored position (moved onto the
// screen), shown on a page (0 the first, 1 "cfg", other: as it is); true when it is visible.
bool RXPANEL_Show(QPointer<TReceiverPanel>& form, TReceiverPanel* (*make)(QWidget* parent), int page);
void RXPANEL_Destroy(QPointer<TReceiverPanel>& form);
// Registers the panel's factory for its child-window kind; firstPage names page 0.
void RXPANEL_Register(T_ChildForm kind, bool (*show)(int page), QWidget* (*current)(), void (*destroy)(),
                      const char* firstPage);
