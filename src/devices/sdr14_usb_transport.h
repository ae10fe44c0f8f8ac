// The SDR-IQ / SDR-14 on USB: the worker that opens the FTDI device (as "SDR-14", else
// "SDR-IQ"), configures it, asks the receiver's identity, moves the received bytes into the
// byte FIFO and closes and reopens the device on errors; and sending a whole message in
// partial writes. Every device call is made under the driver lock, taken after the send lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/sdr14_transport.h"
#include "platform/ftdi_d2xx.h"

class CSdr14UsbTransport {
public:
    using DeviceFactory = std::function<std::unique_ptr<IFtdiDevice>()>;

    CSdr14UsbTransport(ISdr14Link& link, CSdr14ByteFifo& fifo, DeviceFactory factory);
    ~CSdr14UsbTransport();
    CSdr14UsbTransport(const CSdr14UsbTransport&) = delete;
    CSdr14UsbTransport& operator=(const CSdr14UsbTransport&) = delete;

    void Start();
    void Stop();
    // Sends one whole message; false when it was not sent (the device is closed on errors).
    bool Send(const uint8_t* bytes, int n);

    bool PortOpen() const { return m_portOpen.load(); }
    // 0 SDR-14, 1 SDR-IQ (known once the device was opened).
    int ReceiverType() const { return m_receiverType.load(); }
    FT_STATUS LastDriverStatus() const { return m_lastStatus.load(); }
    int Opens() const { return m_opens.load(); }
    // The EEPROM user area as read at the last open; false when it could not be read.
    bool UserArea(uint8_t* out) const;
    // Writes the user area (only while the driver reports no error).
    bool WriteUserArea(const uint8_t* bytes);

    // Timings, shortened by tests.
    std::atomic<int> PartialWriteStepMs{10};
    std::atomic<int> ReopenDelayMs{1000};

private:
    void UsbThread();
    bool OpenAndConfigure();
    void CloseDevice(FT_STATUS status);
    void ReceiveOnce();

    ISdr14Link& m_link;
    CSdr14ByteFifo& m_fifo;
    DeviceFactory m_factory;
    std::unique_ptr<IFtdiDevice> m_device;
    std::unique_ptr<CSdr14Worker> m_worker;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_portOpen{false};
    std::atomic<int> m_receiverType{1};
    std::atomic<FT_STATUS> m_lastStatus{FT_OK};
    std::atomic<int> m_opens{0};
    std::atomic<int> m_writersWaiting{0};
    int m_waitMs = 1000;
    std::mutex m_sendLock;
    mutable std::mutex m_driverLock;
    uint8_t m_userArea[FT_EEPROM_USER_AREA_SIZE] = {};
    bool m_userAreaValid = false;
    std::vector<uint8_t> m_rx;
};
