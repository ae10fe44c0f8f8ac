// The FTDI USB calls the SDR-IQ / SDR-14 receiver code makes, as one small interface with the
// driver's status codes: open by description, read, write, the receive queue and a wait for
// received bytes, purge, latency and transfer settings, and the EEPROM user area. The one
// implementation runs over libftdi1; tests put their own device behind the interface.
#pragma once

#include <cstdint>
#include <memory>

using FT_STATUS = uint32_t;
inline constexpr FT_STATUS FT_OK = 0;
inline constexpr FT_STATUS FT_INVALID_HANDLE = 1;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
inline constexpr FT_STATUS FT_IO_ERROR = 4;
inline constexpr FT_STATUS FT_EEPROM_READ_FAILED = 11;
inline constexpr FT_STATUS FT_EEPROM_WRITE_FAILED = 12;
inline constexpr FT_STATUS FT_NOT_SUPPORTED = 17;
inline constexpr FT_STATUS FT_OTHER_ERROR = 18;

inline constexpr uint32_t FT_PURGE_RX = 1;
inline constexpr uint32_t FT_PURGE_TX = 2;
inline constexpr int FT_EEPROM_USER_AREA_SIZE = 32;

class IFtdiDevice {
public:
    virtual ~IFtdiDevice() = default;
    // Opens the first device whose USB product description is `description`.
    virtual FT_STATUS OpenByDescription(const char* description) = 0;
    virtual FT_STATUS Close() = 0;
    virtual FT_STATUS ResetDevice() = 0;
    virtual FT_STATUS Purge(uint32_t mask) = 0;
    virtual FT_STATUS SetTimeouts(uint32_t readMs, uint32_t writeMs) = 0;
    virtual FT_STATUS SetUSBParameters(uint32_t inSize, uint32_t outSize) = 0;
    virtual FT_STATUS SetLatencyTimer(uint8_t ms) = 0;
    // Bytes received and not read yet.
    virtual FT_STATUS GetQueueStatus(uint32_t* waiting) = 0;
    // Waits until bytes were received or the time is up (the driver's receive event).
    virtual FT_STATUS WaitForReceive(int timeoutMs) = 0;
    virtual FT_STATUS Read(uint8_t* buffer, uint32_t size, uint32_t* got) = 0;
    virtual FT_STATUS Write(const uint8_t* bytes, uint32_t size, uint32_t* written) = 0;
    virtual FT_STATUS ReadUserArea(uint8_t* buffer, uint32_t size, uint32_t* got) = 0;
    virtual FT_STATUS WriteUserArea(const uint8_t* bytes, uint32_t size) = 0;
};

// A device over libftdi1 (not open yet).
std::unique_ptr<IFtdiDevice> FTDI_CreateDevice();
