// The serial module: ports, worker threads, writes, line switching and timed line actions.
#include "devices/serial_ports.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/civ_frames.h"
#include "devices/gps_port.h"
#include "devices/rig_lan.h"
#include "dsp/time_base.h"
#include "media/inet_client.h"
#include "platform/edge_notice.h"
#include "platform/serial_port.h"
#include "references/gps_fix.h"
#include "util/debug_log.h"
#include "util/error_history.h"

std::mutex SERIAL_RigLock;
std::atomic<int32_t> SERIAL_PttState{0};
std::atomic<int32_t> SERIAL_AlertBellCountdown_ms{0};

namespace {

constexpr int kReadBlock = 1024;
constexpr int kWaitMs = 50;
// A client port's worker has nothing to do until bytes come or it is woken to stop, so it
// waits long: each wake-up costs the machine more than the loop's work.
constexpr int kClientWaitMs = 1000;

struct T_SerialPortState {
    PLAT_SerialPort Port;
    std::thread Worker;
    std::mutex WriteLock;              // one frame at a time goes out, whole
    std::vector<uint8_t> Pending;      // the rest of a frame the port has not taken yet
    int PerByteTimeoutMs = 2;
    std::atomic<int32_t> Loops{0}, BytesReceived{0}, Errors{0};
};

T_SerialPortState SerialPorts[RIGCTRL_NUM_PORTS];
std::atomic<bool> WorkersStop{false};
std::atomic<bool> LocksExist{false};
bool Initialised = false;

// The PTT port.
std::mutex PttLock;
PLAT_SerialPort PttPort;
std::atomic<int32_t> PttRTS{0}, PttDTR{0}, PttTXD{0};
std::atomic<T_SerialLineDriver> LineDriver{nullptr};

// Scheduled line actions. A slot's Active is 0 free, 2 being filled by the thread that
// claimed it, 1 waiting for the timer.
struct T_ScheduledLineAction {
    std::atomic<int32_t> Active{0};
    std::atomic<double> DueTime{0.0};
    std::atomic<int32_t> Action{0};
};
T_ScheduledLineAction ScheduledActions[SERIAL_NUM_SCHEDULED_ACTIONS];

// The timer thread.
std::mutex TimerLock;  // start and stop
std::thread TimerThread;
std::atomic<bool> TimerStop{false};
std::atomic<bool> TimerNeeded{false};
std::atomic<bool> TimerStartRequest{false};
std::atomic<int32_t> TimerIdle{1};
std::atomic<int32_t> TimerTicks{0}, TimerSkipped{0};
// Wakes the timer thread when an action is scheduled or the timer is to stop.
C_EdgeNotice TimerWake;

int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int SwitchPttPortLine(int line, int on)
{
    std::lock_guard<std::mutex> lock(PttLock);
    if (!PttPort.IsOpen()) return 0;
    int error = 0;
    switch (line) {
        case SERIAL_LINE_TXD: error = PttPort.SetBreak(on != 0); break;
        case SERIAL_LINE_RTS: error = PttPort.SetModemLines(on != 0 ? PLAT_LINE_RTS : 0, on != 0 ? 0 : PLAT_LINE_RTS); break;
        case SERIAL_LINE_DTR: error = PttPort.SetModemLines(on != 0 ? PLAT_LINE_DTR : 0, on != 0 ? 0 : PLAT_LINE_DTR); break;
        default: return 0;
    }
    return error == 0 ? 1 : 0;
}

int SwitchLine(int line, int on)
{
    switch (line) {
        case SERIAL_LINE_TXD: PttTXD.store(on != 0 ? 1 : 0); break;
        case SERIAL_LINE_RTS: PttRTS.store(on != 0 ? 1 : 0); break;
        case SERIAL_LINE_DTR: PttDTR.store(on != 0 ? 1 : 0); break;
        default: return 0;
    }
    const T_SerialLineDriver driver = LineDriver.load();
    return driver != nullptr ? driver(line, on) : SwitchPttPortLine(line, on);
}

int ReadPttInput(int mask)
{
    std::lock_guard<std::mutex> lock(PttLock);
    int lines = 0;
    if (!PttPort.IsOpen() || PttPort.GetModemLines(&lines) != 0) return 0;
    return (lines & mask) != 0 ? 1 : 0;
}

// Copies the addressing and flags of the configuration into the context.
void CopyConfigIntoRig()
{
    RigControl.RadioAddress = MConfig.RadioAddress;
    RigControl.MasterAddress = MConfig.MasterAddress;
    RigControl.Protocol = MConfig.CtrlProtocol;
    RigControl.RigControlFlags = UConfig.RigControlFlags;
    std::atomic_ref<int32_t>(RigControl.CATMonitorFlags).store(UConfig.CATMonitorFlags);
}

void WorkerLoop(int index)
{
    T_SerialPortState& s = SerialPorts[index];
    uint8_t buffer[kReadBlock];
    int64_t lastPeriodic = NowNs();
    while (!WorkersStop.load() && LocksExist.load()) {
        s.Loops.fetch_add(1, std::memory_order_relaxed);
        if (s.Port.WaitReadable(index == 0 ? kWaitMs : kClientWaitMs)) {
            const ptrdiff_t n = s.Port.ReadAvailable(buffer, sizeof buffer);
            if (n > 0) {
                s.BytesReceived.fetch_add(static_cast<int32_t>(n), std::memory_order_relaxed);
                std::lock_guard<std::mutex> lock(SERIAL_RigLock);
                RigCtrl_OnReceivedBytes(&RigControl, index, buffer, static_cast<int>(n));
            } else {
                // Readable without bytes: the far end hung up, or an error; no spinning.
                s.Errors.fetch_add(1, std::memory_order_relaxed);
                std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
            }
        }
        if (index == 0 && NowNs() - lastPeriodic >= kWaitMs * 1000000LL) {
            lastPeriodic = NowNs();
            std::lock_guard<std::mutex> lock(SERIAL_RigLock);
            RigControl.RadioAddress = MConfig.RadioAddress;
            RigControl.MasterAddress = MConfig.MasterAddress;
            RigControl.Protocol = MConfig.CtrlProtocol;
            RigCtrl_PeriodicHandler(&RigControl, 0);
        }
    }
}

void StartWorker(int index)
{
    LocksExist.store(true);
    WorkersStop.store(false);
    T_SerialPortState& s = SerialPorts[index];
    s.BytesReceived.store(0);
    {
        std::lock_guard<std::mutex> lock(s.WriteLock);
        s.Pending.clear();
    }
    if (!s.Worker.joinable()) s.Worker = std::thread(WorkerLoop, index);
}

// Opens one CI-V port; false (reported) when it cannot be opened.
bool OpenCivPort(int index, const T_SerialPortConfig& c, const char* label)
{
    const std::string path = SERIAL_PortPath(c.PortNumber, c.FullPortName);
    const char* name = path.empty() ? c.FullPortName : path.c_str();
    T_SerialPortState& s = SerialPorts[index];
    // A bit rate of 0 or below would divide by zero in the write time-out: no such port.
    int error = path.empty() || c.Baudrate <= 0 ? ENODEV : s.Port.Open(path.c_str());
    if (error == 0) {
        const char parities[] = {'N', 'O', 'E', 'M', 'N'};
        T_SerialPortSettings settings{c.Baudrate, c.SerialDataBits == 7 ? 7 : 8,
                                      parities[std::clamp(c.SerialParity, 0, 4)], std::clamp(c.SerialStopbits, 0, 2)};
        error = s.Port.Configure(settings);
        // A pseudo-terminal has no parity or 7-bit framing: its fixed framing is no reason to
        // refuse it, the bit rate is.
        if (error == EINVAL && c.Baudrate > 0) error = 0;
        if (error == 0 && c.FlowControl == 2) s.Port.SetHardwareFlowControl(true);
        if (error != 0) s.Port.Close();
    }
    if (error != 0) {
        DEBUG_EnterErrorHistory(20, 0, -1.0, "Could not open 'COM port' (%s) for %s", name, label);
        return false;
    }
    s.PerByteTimeoutMs = (c.Baudrate + 10999) / c.Baudrate;
    DEBUG_EnterErrorHistory(5, 0, -1.0, "Successfully opened %s ", name);
    return true;
}

bool SamePort(int numberA, const char* textA, int numberB, const char* textB)
{
    const std::string a = SERIAL_PortPath(numberA, textA);
    return !a.empty() && a == SERIAL_PortPath(numberB, textB);
}

// Writes what an earlier call left of its frame; false when the port did not take it all
// within the time.
bool FlushPending(T_SerialPortState& s, int timeoutMs)
{
    const int64_t deadline = NowNs() + static_cast<int64_t>(timeoutMs) * 1000000LL;
    while (!s.Pending.empty()) {
        const ptrdiff_t n = s.Port.WriteAvailable(s.Pending.data(), s.Pending.size());
        if (n < 0) return false;
        s.Pending.erase(s.Pending.begin(), s.Pending.begin() + n);
        if (s.Pending.empty()) break;
        const int64_t left = deadline - NowNs();
        if (left <= 0 || !s.Port.WaitWritable(static_cast<int>((left + 999999) / 1000000))) return false;
    }
    return true;
}

}  // namespace

// ---- set-up and shut-down ----

void SERIAL_Init()
{
    if (!Initialised) {
        TimerNeeded.store(false);
        TimerStartRequest.store(false);
    }
    const int options[2] = {MConfig.SerialPorts[1].ClientOptions, MConfig.SerialPorts[2].ClientOptions};
    {
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        RigCtrl_Init(&RigControl, SERIAL_WriteRadioPort, 2, options);
        CopyConfigIntoRig();
    }
    Initialised = true;
}

void SERIAL_Exit()
{
    RigCtrl_Close(&RigControl);
    SERIAL_StopTimer();
    SERIAL_TerminateWorkerThreads();
    SERIAL_ClosePorts();
    Initialised = false;
}

int SERIAL_OpenPorts()
{
    SERIAL_ClosePorts();
    int opened = 0;
    const char* pttText = MConfig.PttFullPortName;
    if (!SERIAL_IsNetworkAddress(pttText) && ((MConfig.PttPortNumber >= 1 && MConfig.PttPortNumber <= 20) || pttText[0] == '/')) {
        const std::string path = SERIAL_PortPath(MConfig.PttPortNumber, pttText);
        std::lock_guard<std::mutex> lock(PttLock);
        if (!path.empty() && PttPort.Open(path.c_str()) == 0) {
            DEBUG_EnterErrorHistory(5, 0, -1.0, "Successfully opened the 'PTT port' (%s) ", path.c_str());
            opened = 1;
        } else {
            DEBUG_EnterErrorHistory(20, 0, -1.0, "Could not open the 'PTT port' (%s) ", path.empty() ? pttText : path.c_str());
        }
        PttRTS.store(0);
        PttDTR.store(0);
        PttTXD.store(0);
    }
    for (int i = 0; i < RIGCTRL_NUM_PORTS; ++i) {
        const T_SerialPortConfig& c = MConfig.SerialPorts[i];
        char label[40];
        std::snprintf(label, sizeof label, i == 0 ? "Rig Control, RADIO" : "Rig Control Client[%d]", i);
        if (SERIAL_IsNetworkAddress(c.FullPortName)) {
            if (i == 0) {
                int protocol = 0;
                int port = 0;
                char host[80];
                INET_SplitHostAndPort(c.FullPortName, &protocol, host, &port);
                std::lock_guard<std::mutex> lock(SERIAL_RigLock);
                RigControl_SetLANParams(&RigControl, protocol, port, host, MConfig.RadioUserID, MConfig.RadioPasswd);
            }
            continue;
        }
        const bool byPath = c.FullPortName[0] == '/';
        if (!byPath && (c.PortNumber < 1 || c.PortNumber > 99)) continue;
        if (SamePort(c.PortNumber, c.FullPortName, MConfig.PttPortNumber, pttText)) continue;
        if (i > 0 && (SamePort(c.PortNumber, c.FullPortName, MConfig.SerialPorts[0].PortNumber, MConfig.SerialPorts[0].FullPortName) ||
                      SamePort(c.PortNumber, c.FullPortName, MConfig.GpsPortNumber, MConfig.GpsFullPortName))) {
            continue;
        }
        if (OpenCivPort(i, c, label)) opened = 1;
    }
    const bool gpsByPath = MConfig.GpsFullPortName[0] == '/';
    if ((MConfig.GpsPortNumber >= 1 && MConfig.GpsPortNumber <= 99) || (gpsByPath && MConfig.GpsPortNumber != -1)) {
        if (SERIAL_OpenGpsPort(MConfig.GpsPortNumber, MConfig.GpsFullPortName, MConfig.GpsBaudrate) != 0) opened = 1;
    }
    {
        std::lock_guard<std::mutex> lock(SERIAL_RigLock);
        RigCtrl_StartReading(&RigControl);
    }
    for (int i = 0; i < RIGCTRL_NUM_PORTS; ++i) {
        if (SerialPorts[i].Port.IsOpen()) StartWorker(i);
    }
    return opened;
}

int SERIAL_ClosePorts()
{
    int closed = 0;
    {
        std::lock_guard<std::mutex> lock(PttLock);
        if (PttPort.IsOpen()) {
            PttPort.SetModemLines(0, PLAT_LINE_DTR | PLAT_LINE_RTS);
            PttPort.Close();
            DEBUG_EnterErrorHistory(5, 0, -1.0, "Closed the 'PTT port'.");
            closed = 1;
        }
    }
    for (int i = 0; i < RIGCTRL_NUM_PORTS; ++i) {
        T_SerialPortState& s = SerialPorts[i];
        if (!s.Port.IsOpen()) continue;
        // The worker waits in poll on this port: it ends before the descriptor goes.
        s.Port.Wake();
        if (s.Worker.joinable()) {
            WorkersStop.store(true);
            s.Worker.join();
        }
        std::lock_guard<std::mutex> lock(s.WriteLock);
        s.Port.Close();
        s.Pending.clear();
        DEBUG_EnterErrorHistory(5, 0, -1.0, "Closed 'RADIO COM' port[%d]'.", i);
        closed = 1;
    }
    if (SERIAL_IsGpsPortOpen()) {
        SERIAL_CloseGpsPort();
        closed = 1;
    }
    return closed;
}

int SERIAL_TerminateWorkerThreads()
{
    const bool any = std::any_of(std::begin(SerialPorts), std::end(SerialPorts),
                                 [](const T_SerialPortState& s) { return s.Worker.joinable(); });
    SERIAL_CloseGpsPort();
    GPS_CloseLogFile();
    if (!any) return 1;
    UTL_WriteLog("Terminating serial port worker threads");
    WorkersStop.store(true);
    for (T_SerialPortState& s : SerialPorts) {
        s.Port.Wake();
        if (s.Worker.joinable()) s.Worker.join();
    }
    LocksExist.store(false);
    UTL_WriteLog("Serial port worker threads terminated politely");
    return 1;
}

// ---- writing ----

int SERIAL_WriteRadioPort(T_RigControl* /*rig*/, int port, const uint8_t* bytes, int count, int wait, int* errorCode,
                          int* milliseconds)
{
    int dummyError = 0;
    int dummyMs = 0;
    if (errorCode == nullptr) errorCode = &dummyError;
    if (milliseconds == nullptr) milliseconds = &dummyMs;
    *errorCode = 1;
    *milliseconds = 0;
    const int64_t start = NowNs();
    if (!LocksExist.load()) {
        DEBUG_BreakHook();
        return -1;
    }
    if (port < 0 || port >= RIGCTRL_NUM_PORTS) return 0;
    T_SerialPortState& s = SerialPorts[port];
    std::lock_guard<std::mutex> lock(s.WriteLock);
    auto elapsed = [&] { *milliseconds = static_cast<int>((NowNs() - start) / 1000000); };
    if (!s.Port.IsOpen()) {
        *errorCode = SERIAL_ERROR_INVALID_HANDLE;
        return -1;
    }
    if (!s.Pending.empty() && !FlushPending(s, wait != 0 ? 500 : 20)) {
        *errorCode = SERIAL_ERROR_IO_INCOMPLETE;
        elapsed();
        return -2;
    }
    if (bytes == nullptr || count <= 0) {
        *errorCode = 0;
        elapsed();
        return 0;
    }
    const ptrdiff_t n = s.Port.WriteAvailable(bytes, static_cast<size_t>(count));
    if (n < 0) {
        *errorCode = errno;
        elapsed();
        return -1;
    }
    if (n < count) {
        // The rest goes out before anything else on this port, so frames never interleave.
        s.Pending.assign(bytes + n, bytes + count);
        if (wait != 0) FlushPending(s, s.PerByteTimeoutMs * static_cast<int>(s.Pending.size()));
    }
    *errorCode = 0;
    elapsed();
    return count;
}

int SERIAL_WriteRadioPortText(const char* text)
{
    int error = 0;
    int ms = 0;
    const int n = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    return SERIAL_WriteRadioPort(&RigControl, 0, reinterpret_cast<const uint8_t*>(text), n, 1, &error, &ms);
}

int SERIAL_SetRadioFrequency(double hertz)
{
    std::lock_guard<std::mutex> lock(SERIAL_RigLock);
    CopyConfigIntoRig();
    return RigCtrl_SetFrequency(&RigControl, hertz);
}

double SERIAL_GetRadioFrequency()
{
    return RigCtrl_GetVfoFrequency(&RigControl);
}

int SERIAL_RequestRadioParameter(int id)
{
    if (!LocksExist.load()) return 0;
    std::lock_guard<std::mutex> lock(SERIAL_RigLock);
    return RigCtrl_RequestParameter(&RigControl, id);
}

const char* SERIAL_RadioModeName()
{
    return RigCtrl_ModeName(std::atomic_ref<int32_t>(RigControl.OpMode).load(std::memory_order_relaxed));
}

// ---- lines ----

int SERIAL_SetPTT(int on)
{
    SERIAL_PttState.store(on != 0 ? 1 : 0);
    const int line = MConfig.PttLineNr;
    if (line < SERIAL_LINE_TXD || line > SERIAL_LINE_DTR) return on;
    return SwitchLine(line, on);
}

int SERIAL_SetKeyer(int on)
{
    return SwitchLine(MConfig.KeyerLineNr, on);
}

int SERIAL_SetAlertBell(int on)
{
    return SwitchLine(MConfig.AlertBellLineNr, on);
}

void SERIAL_CountDownAlertBell(int elapsedMs)
{
    int32_t left = SERIAL_AlertBellCountdown_ms.load();
    if (left <= 0) return;
    // Another thread may restart the count meanwhile; its value wins.
    const int32_t next = left - elapsedMs;
    if (!SERIAL_AlertBellCountdown_ms.compare_exchange_strong(left, next)) return;
    if (next <= 0) SERIAL_SetAlertBell(0);
}

int SERIAL_SetPttPortRTS(int on) { return SwitchLine(SERIAL_LINE_RTS, on); }
int SERIAL_SetPttPortDTR(int on) { return SwitchLine(SERIAL_LINE_DTR, on); }
int SERIAL_SetPttPortTXD(int on) { return SwitchLine(SERIAL_LINE_TXD, on); }
int SERIAL_GetPttPortCTS() { return ReadPttInput(PLAT_LINE_CTS); }
int SERIAL_GetPttPortDSR() { return ReadPttInput(PLAT_LINE_DSR); }
int SERIAL_GetPttPortRI() { return ReadPttInput(PLAT_LINE_RI); }
int SERIAL_GetPttPortDCD() { return ReadPttInput(PLAT_LINE_DCD); }

int SERIAL_IsPttPortOpen()
{
    std::lock_guard<std::mutex> lock(PttLock);
    return PttPort.IsOpen() ? 1 : 0;
}

int SERIAL_GetPttPortOutput(int line)
{
    switch (line) {
        case SERIAL_LINE_TXD: return PttTXD.load();
        case SERIAL_LINE_RTS: return PttRTS.load();
        case SERIAL_LINE_DTR: return PttDTR.load();
        default: return 0;
    }
}

int SERIAL_GetPttPortLine(int line)
{
    switch (line) {
        case 0: return SERIAL_GetPttPortCTS();
        case 1: return SERIAL_GetPttPortDCD();
        case 2: return SERIAL_GetPttPortDSR();
        case 3: return SERIAL_GetPttPortRI();
        case 4: return PttDTR.load();
        case 5: return PttRTS.load();
        case 6: return PttTXD.load();
        default: return 0;
    }
}

void SERIAL_SetPttPortLine(int line, int state)
{
    if (line == 4) SERIAL_SetPttPortDTR(state);
    if (line == 5) SERIAL_SetPttPortRTS(state);
    if (line == 6) SERIAL_SetPttPortTXD(state);
}

void SERIAL_SetLineDriver(T_SerialLineDriver driver)
{
    LineDriver.store(driver);
}

// ---- timed line actions ----

int SERIAL_ScheduleAction(int action, double unixTime)
{
    for (T_ScheduledLineAction& slot : ScheduledActions) {
        int32_t expected = 0;
        // Claimed atomically: two threads scheduling at once never share a slot.
        if (!slot.Active.compare_exchange_strong(expected, 2, std::memory_order_acq_rel)) continue;
        slot.DueTime.store(unixTime, std::memory_order_relaxed);
        slot.Action.store(action, std::memory_order_relaxed);
        slot.Active.store(1, std::memory_order_release);
        if (!TimerNeeded.exchange(true)) TimerStartRequest.store(true);
        TimerWake.Raise();
        return 1;
    }
    return 0;
}

bool SERIAL_IsActionPending()
{
    return TimerStartRequest.load();
}

int SERIAL_CountWaitingActions()
{
    return static_cast<int>(std::count_if(std::begin(ScheduledActions), std::end(ScheduledActions),
                                          [](const T_ScheduledLineAction& s) { return s.Active.load() != 0; }));
}

void SERIAL_ClearScheduledActions()
{
    for (T_ScheduledLineAction& slot : ScheduledActions) {
        int32_t expected = 1;
        slot.Active.compare_exchange_strong(expected, 0);
    }
}

namespace {

// Runs the actions that are due and frees the slots that are done with; false when another
// scan is still running.
bool ScanScheduledActions()
{
    if (TimerIdle.exchange(0) == 0) return false;
    const double now = TIM_GetCurrentUnixTime();
    for (T_ScheduledLineAction& slot : ScheduledActions) {
        if (slot.Active.load(std::memory_order_acquire) != 1) continue;
        const double due = slot.DueTime.load(std::memory_order_relaxed);
        if (due < 0.0) {
            slot.Active.store(0, std::memory_order_release);
            continue;
        }
        const double dt = now - due;
        if (dt >= 0.0) {
            switch (slot.Action.load(std::memory_order_relaxed)) {
                case SERIAL_ACTION_PTT_ON: SERIAL_SetPTT(1); break;
                case SERIAL_ACTION_PTT_OFF: SERIAL_SetPTT(0); break;
                case SERIAL_ACTION_KEY_DOWN: SERIAL_SetKeyer(1); break;
                case SERIAL_ACTION_KEY_UP: SERIAL_SetKeyer(0); break;
                default: break;
            }
            slot.Active.store(0, std::memory_order_release);
        } else if (dt <= -60.0) {
            slot.Active.store(0, std::memory_order_release);
        }
    }
    TimerIdle.store(1);
    return true;
}

// Whether any slot is taken, and the earliest due time among the waiting actions (infinite
// when none has one).
bool FindEarliestDueTime(double* earliest)
{
    bool taken = false;
    *earliest = std::numeric_limits<double>::infinity();
    for (const T_ScheduledLineAction& slot : ScheduledActions) {
        const int32_t active = slot.Active.load(std::memory_order_acquire);
        if (active == 0) continue;
        taken = true;
        const double due = slot.DueTime.load(std::memory_order_relaxed);
        if (active == 1 && due >= 0.0) *earliest = std::min(*earliest, due);
    }
    return taken;
}

// Sleeps until the monotonic time untilNs (until woken when negative), or until an action is
// scheduled or the timer is told to stop.
void WaitForTimerWork(int64_t untilNs)
{
    const int64_t left = untilNs < 0 ? 0 : untilNs - NowNs();
    if (untilNs >= 0 && left <= 0) return;
    const timespec t{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    if (TimerWake.Fd() < 0) {
        // No wake-up descriptor (the loop then never waits without an end).
        nanosleep(&t, nullptr);
        return;
    }
    pollfd p{TimerWake.Fd(), POLLIN, 0};
    ppoll(&p, 1, untilNs < 0 ? nullptr : &t, nullptr);
}

// The timer thread: a tick every period while actions wait, and a scan at the earliest due
// time in between, so that an action runs at its time instead of up to a tick later. With
// no action waiting it sleeps until one is scheduled.
void TimerLoop(int64_t period)
{
    int64_t nextTick = NowNs() + period;
    while (!TimerStop.load()) {
        TimerWake.Clear();
        double earliest = 0.0;
        int64_t until = -1;
        if (FindEarliestDueTime(&earliest) || TimerWake.Fd() < 0) {
            until = nextTick;
            const double aheadNs = (earliest - TIM_GetCurrentUnixTime()) * 1e9;
            const int64_t now = NowNs();
            if (aheadNs <= 0.0) {
                until = now;
            } else if (aheadNs < static_cast<double>(until - now)) {
                // One microsecond late rather than early: the scan then finds the action due.
                until = now + static_cast<int64_t>(aheadNs) + 1000;
            }
        }
        WaitForTimerWork(until);
        if (TimerStop.load()) break;
        const int64_t now = NowNs();
        if (now < nextTick) {
            ScanScheduledActions();
            continue;
        }
        // After an idle time the ticks start afresh instead of catching up.
        nextTick += period;
        if (nextTick <= now) nextTick = now + period;
        SERIAL_TimerCallback();
    }
}

}  // namespace

void SERIAL_TimerCallback()
{
    TimerTicks.fetch_add(1, std::memory_order_relaxed);
    if (!ScanScheduledActions()) {
        TimerSkipped.fetch_add(1, std::memory_order_relaxed);
        DEBUG_BreakHook();
    }
}

int SERIAL_StartTimer(int ticksPerSecond)
{
    if (ticksPerSecond <= 0 || ticksPerSecond > 1000) return 0;
    std::lock_guard<std::mutex> lock(TimerLock);
    if (TimerThread.joinable()) {
        TimerStop.store(true);
        TimerWake.Raise();
        TimerThread.join();
    }
    TimerStop.store(false);
    TimerThread = std::thread(TimerLoop, 1000000000LL / ticksPerSecond);
    return 1;
}

int SERIAL_StartActionTimer()
{
    TimerStartRequest.store(false);
    for (const int rate : {100, 50, 20}) {
        if (SERIAL_StartTimer(rate) != 0) return 1;
    }
    return 0;
}

void SERIAL_ServeActionRequests()
{
    if (SERIAL_IsActionPending()) SERIAL_StartActionTimer();
}

void SERIAL_StopTimer()
{
    TimerNeeded.store(false);
    std::lock_guard<std::mutex> lock(TimerLock);
    if (TimerThread.joinable()) {
        TimerStop.store(true);
        TimerWake.Raise();
        TimerThread.join();
    }
}

// ---- port names ----

std::vector<std::string> SERIAL_ListComPortNames()
{
    std::vector<std::string> names;
    const size_t n = PLAT_ListSerialPorts().size();
    for (size_t i = 1; i <= n; ++i) names.push_back("COM" + std::to_string(i));
    return names;
}

int ComboDlg_ComPortNameToNumber(const char* text)
{
    if (text == nullptr || std::strncmp(text, "COM", 3) != 0) return 0;
    return std::atoi(text + 3);
}

bool SERIAL_IsNetworkAddress(const char* text)
{
    if (text == nullptr || text[0] == '\0') return false;
    int protocol = 0;
    INET_SplitHostAndPort(text, &protocol, nullptr, nullptr);
    return protocol != 0;
}

std::string SERIAL_PortPath(int number, const char* text)
{
    if (text != nullptr && text[0] == '/') return text;
    if (text != nullptr && std::strncmp(text, "COM", 3) == 0 && std::atoi(text + 3) > 0) number = std::atoi(text + 3);
    return number > 0 ? PLAT_SerialPortPathOfNumber(number) : std::string();
}

T_SerialPortCounters SERIAL_GetPortCounters(int port)
{
    if (port < 0 || port >= RIGCTRL_NUM_PORTS) return {0, 0, 0};
    const T_SerialPortState& s = SerialPorts[port];
    return {s.Loops.load(), s.BytesReceived.load(), s.Errors.load()};
}
