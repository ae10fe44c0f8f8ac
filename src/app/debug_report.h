// What the debug window shows, gathered from every part of the program: the sound device's
// status with its entries in the error history, the CPU load of the processing jobs, the
// labels of the "Debug" page and the "Misc" report on the rings that feed the analysers.
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

constexpr int APP_DEBUG_JOBS = 21;

// What the window shows of the sound device, so that only changes are written and entered.
struct T_DebugDeviceShown {
    int OutPercent = -1;
    int OutCode = -1;
    int InPercent = -1;
    int InCode = -1;
};

// Checks the sound device (none: nothing happens). A changed buffer usage or error code gives the
// new label text ("OutBuff=..", "InBuff=.."), a changed error code also an error-history entry.
// The texts stay empty when nothing changed.
void APP_DebugCheckDeviceStatus(T_DebugDeviceShown* shown, std::string* outText, std::string* inText);
// Clears the sound device's input error code (a click on its label).
void APP_DebugClearInputError();

// The job loads in percent of the elapsed time since the last call; each job's accumulated time is
// taken and zeroed in one step, so time that the sound thread adds meanwhile is not lost.
void APP_DebugTakeCpuLoads(double elapsedSeconds, double loads[APP_DEBUG_JOBS]);
// The spectrum calculation and display update loads (rows 21 and 22), when the waterfall scrolls.
bool APP_DebugDisplayLoads(double* spectrumLoad, double* displayLoad);

// The labels of the "Debug" page: control name and text.
std::vector<std::pair<std::string, std::string>> APP_DebugLabelTexts();

// The "Misc" report, lines ended by CR LF.
std::string APP_DebugMiscReport();

// The "Get a report" lines of the "Comms" page: the transceiver's network and port counters,
// the inter-program audio, the transceiver's spectra and its parameters; `now` in Unix seconds.
std::vector<std::string> APP_DebugCommsReport(double now);

// The "Test" button: 0 and 1 switch the SDR-IQ's test tone off and on, 2 lets the sound thread
// sleep once for 5 s, 3 blocks the user interface for 5 s, 5..100 emulate a freeze of that many
// seconds of both under the splash window; others do nothing. `blockUi` blocks the calling
// thread for the milliseconds given (empty: it sleeps).
void APP_DebugRunTest(int mode, const std::function<void(int milliseconds)>& blockUi = {});
