// What the receivers' control panels share: two pages in tabs, the VFO edit stepped by the
// cursor keys and the mouse wheel, the Apply button that turns bold on an unapplied change, the
// "More..." popup, the stay-on-top style, the window position kept in the settings, a timer
// that refreshes a visible panel, and the unit functions that make, show, destroy and register
// one panel. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "app/window_registry.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

class TReceiverPanel : public QWidget {
public:
    explicit TReceiverPanel(QWidget* parent);

    // Shows the settings (under the update guard).
    virtual void UpdateDisplay() = 0;
    // Cursor up (+1) or down (-1) on the VFO edit; true when the key was for it.
    virtual bool Ed_NcoFreqKeyDown(int direction) = 0;

    // Handlers, named as the window's events.
    void FormShow() { UpdateDisplay(); }
    void MustApply();
    void Btn_MoreClick();
    void SelectPage(int page);

    QTabWidget* Tabs = nullptr;
    QLineEdit* Ed_NcoFreq = nullptr;
    QPushButton* Btn_More = nullptr;
    QPushButton* Btn_Apply = nullptr;
    QMenu* PM_Cfg = nullptr;

    // Set while the unit shows or destroys a panel: a close then is not the user's.
    static bool PanelBusy;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The VFO edit of the first page, with its hint; typing calls onChange.
    QLineEdit* MakeVfoEdit(QWidget* page, std::function<void()> onChange);
    // The "More..." and "Apply" buttons in one row; Apply calls onApply.
    QLayout* MakeButtonRow(QWidget* page, std::function<void()> onApply);
    void ApplyFormStyle();
    void ClearApplyMark();
    // The texts of a clock calibration.
    struct T_ClockCalibration {
        const char* FirstLabel;    // asks for the reference
        const char* SecondTitle;   // title of the question for the measured value
        const char* Question;      // first line(s) of the yes/no question
        const char* ClockPattern;  // how the clocks are shown in it
    };
    // Asks for a reference frequency (kept in *reference) and its measured value; a measurement
    // within 10 % of the reference gives a new clock, which the user is asked to take. True, with
    // the new clock in *clock, when taken.
    bool AskCalibratedClock(const T_ClockCalibration& texts, double* reference, double previous, double* clock);
    // The ripple menu items: checked from the option, the file's name in the caption.
    void ShowRippleMenu(QAction* use, QAction* select, const char* fileName);
    // The file dialog for a compensation file; true with the chosen name stored in fileName.
    bool SelectCompensationFile(char* fileName, size_t size, const char* filter);
    // Called by the refresh timer while the panel is visible.
    virtual void RefreshWhenAsked() = 0;

    int updating_ = 0;  // the update guard: change handlers do nothing while it is raised

private:
    QTimer* refreshTimer_ = nullptr;
};

// One panel of the unit: made on first use, placed from the stored position (moved onto the
// screen), shown on a page (0 the first, 1 "cfg", other: as it is); true when it is visible.
bool RXPANEL_Show(QPointer<TReceiverPanel>& form, TReceiverPanel* (*make)(QWidget* parent), int page);
void RXPANEL_Destroy(QPointer<TReceiverPanel>& form);
// Registers the panel's factory for its child-window kind; firstPage names page 0.
void RXPANEL_Register(T_ChildForm kind, bool (*show)(int page), QWidget* (*current)(), void (*destroy)(),
                      const char* firstPage);
