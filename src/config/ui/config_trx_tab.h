// The configuration dialog's "TRX Control" page: the PTT port and its three lines with their
// tests, the transceiver's CAT port or network address with its line parameters, protocol and
// addresses, the two client ports, and which port the GPS receiver uses.
#pragma once

#include <QWidget>

#include <functional>

class QComboBox;

// Fills a port list: a network address or device path first (selected), "NONE", the machine's
// "COM" ports, and "COM<n> *INVALID*" for a configured port that is not there. True when a
// valid entry is selected; the box turns light red otherwise.
bool ComboDlg_FillComPortCombo(QComboBox* combo, int portNumber, const char* portText);

class TTrxControlPage : public QWidget {
public:
    // addMessage writes a line into the dialog's message memo.
    explicit TTrxControlPage(std::function<void(const QString&)> addMessage);

    // Copies the settings into the controls.
    void ShowControls();
    // Stores the page's settings; reopens the serial module when a port changed.
    void ApplyTrxSettings();
    // The end of the dialog's apply: a network transceiver gets its parameters, and a changed
    // RigControlFlags restarts the polling.
    void ApplyNetworkParameters();
    // Apply while this page is shown: a network transceiver is reconnected.
    void OnApplyWhileShown();
    // The dialog's timer while this page is shown: the PTT port's inputs.
    void ShowPttPortInputs();
    // Switches a line (1 PTT, 2 CW key, 3 bell) on or off; 0 switches all off and closes the
    // ports the test opened.
    void TestTrxLine(int line);

private:
    template <typename T>
    T* Child(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* BuildInterfaceGroup();
    QWidget* BuildRadioPage();
    QWidget* BuildClientPage(int client);
    QWidget* BuildGpsPage();
    void ShowRadioLineLabels();

    std::function<void(const QString&)> addMessage_;
    bool portsOpenedForTest_ = false;
    int testState_ = 0;  // bits 1, 2, 3: the line is switched on by its Test button
};
