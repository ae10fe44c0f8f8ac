// Serial ports on termios: the list of the machine's ports, and one port opened exclusively
// for reading without blocking, with its bit rate and framing set and checked. Used by the
// serial-port audio input; the caller polls the port with PLAT_SerialPort::WaitReadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The serial ports that exist, as device paths ("/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"),
// read from /sys/class/tty: ttyS, ttyUSB and ttyACM entries with a device behind them (a ttyS
// entry whose port type is 0 is a placeholder of the kernel and left out). Sorted by name,
// numbers in numeric order (ttyS2 before ttyS10).
std::vector<std::string> PLAT_ListSerialPorts();

// The device path that "COM<number>" names: the number-th entry (from 1) of the sorted list;
// empty when there is no such entry.
std::string PLAT_SerialPortPathOfNumber(int number);

// Framing as the settings express it.
inline constexpr char PLAT_PARITY_KEEP = 0;  // leave the port's parity as it is
inline constexpr int PLAT_ONE_STOP_BIT = 0;
inline constexpr int PLAT_ONE5_STOP_BITS = 1;  // no such thing on termios: two are sent
inline constexpr int PLAT_TWO_STOP_BITS = 2;

// Modem lines, as the kernel numbers them.
inline constexpr int PLAT_LINE_DTR = 0x002;
inline constexpr int PLAT_LINE_RTS = 0x004;
inline constexpr int PLAT_LINE_CTS = 0x020;
inline constexpr int PLAT_LINE_DCD = 0x040;
inline constexpr int PLAT_LINE_RI = 0x080;
inline constexpr int PLAT_LINE_DSR = 0x100;

struct T_SerialPortSettings {
    int32_t BitRate;   // bit/s, > 0
    int32_t DataBits;  // 5..8
    char Parity;       // 'N', 'O', 'E', 'M' (mark), or PLAT_PARITY_KEEP
    int32_t StopBits;  // PLAT_ONE_STOP_BIT, PLAT_ONE5_STOP_BITS or PLAT_TWO_STOP_BITS
};

class PLAT_SerialPort {
public:
    PLAT_SerialPort();
    virtual ~PLAT_SerialPort();
    PLAT_SerialPort(const PLAT_SerialPort&) = delete;
    PLAT_SerialPort& operator=(const PLAT_SerialPort&) = delete;

    // Opens an existing port for reading and writing, exclusively (a second open, from this
    // or another process, is refused), without making it the controlling terminal. 0, or the
    // errno of the failure.
    int Open(const char* path);

    // Sets the port up for raw binary input: the bit rate and framing asked, no parity
    // checking, no flow control, no character translation, DTR on and RTS off. The settings
    // are read back: a setting the port did not take fails with EINVAL, as does a bit rate or
    // number of data bits it cannot express. Modem lines that the port has none of (a
    // pseudo-terminal) are no failure. 0, or the errno of the failure.
    int Configure(const T_SerialPortSettings& settings);

    // Reads what has arrived, at most size bytes, without waiting: the count (0 when nothing
    // has), or -1 with errno.
    ptrdiff_t ReadAvailable(uint8_t* buffer, size_t size);

    // Waits until bytes can be read, Wake is called, or timeoutMs passes. True when bytes
    // (or a hang-up) are waiting.
    bool WaitReadable(int timeoutMs);

    // Ends a wait of WaitReadable at once (and the next one too, until Close); any thread.
    void Wake();

    // Writes what the port takes now, at most size bytes, without waiting: the count (0 when
    // its output buffer is full), or -1 with errno.
    ptrdiff_t WriteAvailable(const uint8_t* data, size_t size);

    // Waits until the port takes bytes again, or timeoutMs passes. True when it does.
    bool WaitWritable(int timeoutMs);

    // Switches hardware flow control (RTS/CTS) on or off. 0, or the errno of the failure.
    int SetHardwareFlowControl(bool on);

    // Modem control lines: raises the lines of setMask and drops those of clearMask (PLAT_LINE_RTS,
    // PLAT_LINE_DTR); holds or ends the break state of the TXD line; reads the lines (PLAT_LINE_CTS,
    // PLAT_LINE_DSR, PLAT_LINE_RI, PLAT_LINE_DCD). 0, or the errno of the failure (a pseudo-terminal
    // has no modem lines and refuses them all).
    int SetModemLines(int setMask, int clearMask);
    int SetBreak(bool on);
    int GetModemLines(int* lines);

    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    int wakeFd_ = -1;  // an eventfd that Wake signals
};
