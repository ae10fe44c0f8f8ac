// The serial module: the PTT port whose modem lines switch the transmitter, the CW key and an
// alert bell (also at scheduled times, from a 100-Hz timer thread), and the three CI-V ports
// (the transceiver and two client ports) with one worker thread each, feeding RigControl.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devices/rig_control.h"

constexpr int SERIAL_NUM_SCHEDULED_ACTIONS = 20;
// Action codes of SERIAL_ScheduleAction.
constexpr int SERIAL_ACTION_PTT_ON = 1;
constexpr int SERIAL_ACTION_PTT_OFF = 2;
constexpr int SERIAL_ACTION_KEY_DOWN = 3;
constexpr int SERIAL_ACTION_KEY_UP = 4;
// Line choices of PttLineNr, KeyerLineNr and AlertBellLineNr.
constexpr int SERIAL_LINE_NONE = 0;
constexpr int SERIAL_LINE_TXD = 1;
constexpr int SERIAL_LINE_RTS = 2;
constexpr int SERIAL_LINE_DTR = 3;

// Windows error codes that the transceiver control's messages name.
constexpr int SERIAL_ERROR_INVALID_HANDLE = 6;
constexpr int SERIAL_ERROR_IO_INCOMPLETE = 996;

// Serialises everything that touches RigControl from the worker threads and the main thread.
extern std::mutex SERIAL_RigLock;
// The on/off value of the last SERIAL_SetPTT (the chain adds the PTT pilot tone).
extern std::atomic<int32_t> SERIAL_PttState;

void SERIAL_Init();
void SERIAL_Exit();
int SERIAL_OpenPorts();
int SERIAL_ClosePorts();
int SERIAL_TerminateWorkerThreads();

int SERIAL_WriteRadioPort(T_RigControl* rig, int port, const uint8_t* bytes, int count, int wait, int* errorCode,
                          int* milliseconds);
// The script's "rct.send": the text's bytes to the transceiver port; negative on failure.
int SERIAL_WriteRadioPortText(const char* text);
// Reaches RigControl also while no serial worker runs (a network transceiver, or none).
int SERIAL_SetRadioFrequency(double hertz);
double SERIAL_GetRadioFrequency();
int SERIAL_RequestRadioParameter(int id);
const char* SERIAL_RadioModeName();

int SERIAL_SetPTT(int on);
int SERIAL_SetKeyer(int on);
int SERIAL_SetAlertBell(int on);
// The alert bell's remaining ring time in milliseconds; 0 or below: not counting.
extern std::atomic<int32_t> SERIAL_AlertBellCountdown_ms;
// Counts the ring time down by the elapsed milliseconds (main loop); the bell line is switched
// off once, when the count runs out, so that a bell switched on by hand is left alone.
void SERIAL_CountDownAlertBell(int elapsedMs);
int SERIAL_SetPttPortRTS(int on);
int SERIAL_SetPttPortDTR(int on);
int SERIAL_SetPttPortTXD(int on);
int SERIAL_GetPttPortCTS();
int SERIAL_GetPttPortDSR();
int SERIAL_GetPttPortRI();
int SERIAL_GetPttPortDCD();
int SERIAL_IsPttPortOpen();
// The values last written to RTS, DTR and TXD.
int SERIAL_GetPttPortOutput(int line);
// The script's "ptt_port" lines: 0 CTS, 1 DCD, 2 DSR, 3 RI read; 4 DTR, 5 RTS, 6 TXD set.
int SERIAL_GetPttPortLine(int line);
void SERIAL_SetPttPortLine(int line, int state);

// Switches one of the PTT port's lines (SERIAL_LINE_TXD/RTS/DTR); the result of the port
// operation. Tests put a recorder in its place.
using T_SerialLineDriver = int (*)(int line, int on);
void SERIAL_SetLineDriver(T_SerialLineDriver driver);  // null: the PTT port itself

int SERIAL_ScheduleAction(int action, double unixTime);
// True while a scheduled action waits for the timer to be started by the main loop.
bool SERIAL_IsActionPending();
int SERIAL_StartActionTimer();
// The main timer's step: starts the timer a scheduled action waits for.
void SERIAL_ServeActionRequests();
int SERIAL_StartTimer(int ticksPerSecond);
void SERIAL_StopTimer();
// One tick of the timer (public so that tests can run one at a chosen moment).
void SERIAL_TimerCallback();
int SERIAL_CountWaitingActions();
// Frees every slot without running its action.
void SERIAL_ClearScheduledActions();

// "COM1", "COM2", ... for the ports the machine has, in order.
std::vector<std::string> SERIAL_ListComPortNames();
// The number of "COM<n>"; 0 for "NONE", "-- none --", empty texts and network addresses.
int ComboDlg_ComPortNameToNumber(const char* text);
// Whether a port text is a network address ("udp://host:port" and the like).
bool SERIAL_IsNetworkAddress(const char* text);
// The device path for a port number and text: a path as given, else the number-th port.
std::string SERIAL_PortPath(int number, const char* text);

// Diagnostics of a CI-V port: loops, received bytes, errors.
struct T_SerialPortCounters {
    int32_t Loops, BytesReceived, Errors;
};
T_SerialPortCounters SERIAL_GetPortCounters(int port);
