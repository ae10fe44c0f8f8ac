// The Perseus receiver's control panel TPerseusForm ("PERSEUS Control Panel"): VFO, preselector,
// attenuator and preamplifier on the page "VFO"; output rate, driver folder, A/D clock and its
// calibration, and the ripple-compensation file on the page "cfg". It works on the settings and
// on PerseusDev directly. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "devices/ui/receiver_panel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPerseusForm : public TReceiverPanel {
public:
    explicit TPerseusForm(QWidget* parent = nullptr);

    // Shows the settings and the receiver's state (under the update guard).
    void UpdateDisplay() override;
    // Takes over the "cfg" page's settings.
    void ApplySettings();
    // Stores the VFO frequency, tunes the receiver and tells the display.
    static void SetVfoFrequency(double hertz);
    void UpdatePreselectorInfo();
    void UpdateInfo();
    // The text the information label shows for a preselector band.
    static std::string PreselectorInfoText(int32_t band);

    // Handlers, named as the window's events.
    void Btn_ApplyClick();
    void CB_AttenuatorChange();
    void CB_PreselectorChange();
    void Chk_PreampClick();
    void PM_CfgPopup() override;
    void MI_TestToneClick();
    void Btn_SelFPGAPathClick();

    QComboBox* CB_Preselector = nullptr;
    QComboBox* CB_Attenuator = nullptr;
    QCheckBox* Chk_Preamp = nullptr;
    QLabel* Lab_PreselInfo = nullptr;
    QComboBox* CB_SampleRate = nullptr;
    QLineEdit* Ed_PathToDriver = nullptr;
    QPushButton* Btn_SelFPGAPath = nullptr;
    QAction* MI_TestTone = nullptr;

protected:
    void RefreshWhenAsked() override;

private:
    QWidget* BuildVfoPage();
    QWidget* BuildCfgPage();
};

// Makes the panel on first use (placed from the stored position, moved onto the screen), shows
// it and selects a page (0 "VFO", 1 "cfg", other: as it is); true when it is visible.
bool PerseusPanel_Show(int page);
void PerseusPanel_Destroy();
TPerseusForm* PerseusPanel_Form();
// The main window's VFO changed: the receiver follows, the panel shows it.
void PerseusPanel_OnVFOChanged();
// Loads the Perseus compensation table from a ".ref" or ".fcf" file.
void PerseusPanel_LoadCompensationFile(const char* fileName);
// Registers the panel's factory for CHILD_PERSEUS_PANEL with the child-window registry.
void PERSEUSUI_Install(QWidget* mainWindow);
void PERSEUSUI_Remove();
