// The SDR-IQ / SDR-14 receiver's control panel TSdrIqForm ("SDR-IQ / SDR-14 Control Panel"):
// VFO, RF and IF gain and the receiver's state on the page "main"; bandwidth, A/D clock and its
// calibration, the network address and the ripple-compensation file on the page "cfg". It works
// on the settings and on SDR14Dev directly. Main thread.
#pragma once

#include "devices/ui/receiver_panel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class TSdrIqForm : public TReceiverPanel {
public:
    explicit TSdrIqForm(QWidget* parent = nullptr);

    void UpdateDisplay() override;
    // Takes over the "cfg" page's settings.
    void ApplySettings();

    // Handlers, named as the window's events.
    void Btn_ApplyClick();
    void CB_RF_gainChange();
    void CB_IF_gainChange();

    QComboBox* CB_RF_gain = nullptr;
    QComboBox* CB_IF_gain = nullptr;
    QComboBox* CB_Bandwidth = nullptr;
    QCheckBox* Chk_Remote = nullptr;
    QLineEdit* Ed_NetAddr = nullptr;

protected:
    void RefreshWhenAsked() override;

private:
    QWidget* BuildMainPage();
    QWidget* BuildCfgPage();
    void UpdateInfo();
};

// Makes the panel on first use (placed from the stored position, moved onto the screen), shows
// it and selects a page (0 "main", 1 "cfg", other: as it is); true when it is visible.
bool SdrIqPanel_Show(int page);
void SdrIqPanel_Destroy();
TSdrIqForm* SdrIqPanel_Form();
// Stores the VFO frequency, tunes the receiver and tells the display.
void SdrIqPanel_SetVfoFrequency(double hertz);
// The main window's VFO changed: the receiver follows, the panel shows it.
void SdrIqPanel_OnVFOChanged();
// Loads the SDR-IQ compensation table from a ".fcf" file.
void SdrIqPanel_LoadCompensationFile(const char* fileName);
void SdrIqPanel_ApplyCompensation(float* bins, int count);
// Registers the panel's factory for CHILD_SDR_IQ_PANEL with the child-window registry.
void SDRIQUI_Install(QWidget* mainWindow);
void SDRIQUI_Remove();
