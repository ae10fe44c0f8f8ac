// The GPS port: one reader thread that feeds the NMEA decoder and the raw log.
#include "devices/gps_port.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "config/machine_config.h"
#include "dsp/time_base.h"
#include "platform/serial_port.h"
#include "references/gps_fix.h"
#include "util/error_history.h"

namespace {

constexpr int kReadBlock = 1024;
constexpr int kWaitMs = 50;
// Nothing is due until bytes come or the port is closed (which wakes the wait), so the reader
// waits long: each wake-up costs the machine more than the loop's work.
constexpr int kIdleWaitMs = 1000;

struct T_GpsPortState {
    std::mutex OpenLock;  // opening and closing (main thread, and SERIAL_Exit)
    PLAT_SerialPort Port;
    std::thread Worker;
    std::atomic<bool> Stop{false};
    std::atomic<int32_t> Loops{0}, BytesReceived{0}, Errors{0};
};

T_GpsPortState& Gps()
{
    static T_GpsPortState state;
    return state;
}

void GpsReader()
{
    T_GpsPortState& s = Gps();
    uint8_t buffer[kReadBlock];
    while (!s.Stop.load()) {
        s.Loops.fetch_add(1, std::memory_order_relaxed);
        if (!s.Port.WaitReadable(kIdleWaitMs)) continue;
        const ptrdiff_t n = s.Port.ReadAvailable(buffer, sizeof buffer);
        if (n > 0) {
            s.BytesReceived.fetch_add(static_cast<int32_t>(n), std::memory_order_relaxed);
            const double arrival = TIM_GetPerformanceCounterTime();
            GPS_ProcessReceivedBytes(reinterpret_cast<const char*>(buffer), static_cast<int>(n), arrival, nullptr);
            GPS_WriteLogFile(buffer, static_cast<int>(n));
        } else if (n < 0 || !s.Stop.load()) {
            // Readable without bytes: a hang-up or an error; counted, and no spinning.
            s.Errors.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
        }
    }
}

bool SamePath(const std::string& a, int number, const char* text)
{
    return !a.empty() && a == SERIAL_PortPath(number, text);
}

void CloseLocked(T_GpsPortState& s)
{
    if (s.Worker.joinable()) {
        s.Stop.store(true);
        s.Port.Wake();
        s.Worker.join();
    }
    if (s.Port.IsOpen()) {
        s.Port.Close();
        DEBUG_EnterErrorHistory(5, 0, -1.0, "Closed the 'GPS port'.");
    }
}

}  // namespace

int SERIAL_OpenGpsPort(int portNumber, const char* portText, int baudRate)
{
    T_GpsPortState& s = Gps();
    const std::lock_guard<std::mutex> lock(s.OpenLock);
    CloseLocked(s);
    s.BytesReceived.store(0);
    s.Loops.store(0);
    s.Errors.store(0);
    s.Stop.store(false);
    const char* text = portText != nullptr ? portText : "";
    const bool byPath = text[0] == '/';
    if (portNumber == -1 || SERIAL_IsNetworkAddress(text)) return 0;
    if (!byPath && (portNumber < 1 || portNumber > 99)) return 0;
    const std::string path = SERIAL_PortPath(portNumber, text);
    if (SamePath(path, MConfig.PttPortNumber, MConfig.PttFullPortName) ||
        SamePath(path, MConfig.SerialPorts[0].PortNumber, MConfig.SerialPorts[0].FullPortName)) {
        return 0;
    }
    // A rate of 0 or below is no rate a port can run at.
    int error = path.empty() || baudRate <= 0 ? ENODEV : s.Port.Open(path.c_str());
    if (error == 0) {
        error = s.Port.Configure(T_SerialPortSettings{baudRate, 8, 'N', PLAT_ONE_STOP_BIT});
        if (error != 0) s.Port.Close();
    }
    if (error != 0) {
        DEBUG_EnterErrorHistory(20, 0, -1.0, "Could not open the 'GPS COM port' (%s) ", path.empty() ? text : path.c_str());
        return 0;
    }
    DEBUG_EnterErrorHistory(5, 0, -1.0, "Successfully opened %s ", path.c_str());
    s.Worker = std::thread(GpsReader);
    return 1;
}

void SERIAL_CloseGpsPort()
{
    T_GpsPortState& s = Gps();
    const std::lock_guard<std::mutex> lock(s.OpenLock);
    CloseLocked(s);
}

bool SERIAL_IsGpsPortOpen()
{
    T_GpsPortState& s = Gps();
    const std::lock_guard<std::mutex> lock(s.OpenLock);
    return s.Port.IsOpen();
}

T_SerialPortCounters SERIAL_GetGpsPortCounters()
{
    const T_GpsPortState& s = Gps();
    return {s.Loops.load(), s.BytesReceived.load(), s.Errors.load()};
}

std::vector<std::string> SERIAL_GpsPortListItems(int portNumber, const char* portText, int* selected)
{
    std::vector<std::string> items;
    int chosen = -1;
    const std::string text = portText != nullptr ? portText : "";
    const std::vector<std::string> paths = PLAT_ListSerialPorts();
    for (size_t i = 0; i < paths.size() && i < 9998; ++i) {
        items.push_back("COM" + std::to_string(i + 1));
        const bool isConfigured = text.empty() || text[0] != '/' ? static_cast<int>(i + 1) == portNumber : paths[i] == text;
        if (isConfigured && chosen < 0) chosen = static_cast<int>(i);
    }
    if (chosen < 0 && !text.empty() && text[0] == '/') {
        // A typed device path the machine does not list (a pseudo-terminal): shown as typed.
        items.push_back(text);
        chosen = static_cast<int>(items.size()) - 1;
    } else if (chosen < 0 && portNumber > 0) {
        items.push_back("COM" + std::to_string(portNumber) + " *INVALID*");
        chosen = static_cast<int>(items.size()) - 1;
    }
    items.push_back("<None>");
    if (chosen < 0 && portNumber == 0) chosen = static_cast<int>(items.size()) - 1;
    if (selected != nullptr) *selected = chosen;
    return items;
}
