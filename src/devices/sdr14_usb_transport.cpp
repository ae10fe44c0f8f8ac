#include "devices/sdr14_usb_transport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "devices/ascp_protocol.h"
#include "devices/receiver_source_lines.h"

namespace {

constexpr int kMaxPartialWrites = 100;
constexpr FT_STATUS kWriteTimeoutStatus = 10;
constexpr uint32_t kReadPiece = 4096;
constexpr int kWaitSliceMs = 10;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

CSdr14UsbTransport::CSdr14UsbTransport(ISdr14Link& link, CSdr14ByteFifo& fifo, DeviceFactory factory)
    : m_link(link), m_fifo(fifo), m_factory(std::move(factory)), m_rx(kReadPiece)
{
}

CSdr14UsbTransport::~CSdr14UsbTransport()
{
    Stop();
}

void CSdr14UsbTransport::Start()
{
    if (m_run.load()) return;
    m_run.store(true);
    m_worker = std::make_unique<CSdr14Worker>([this] { UsbThread(); });
    m_worker->Resume();
}

void CSdr14UsbTransport::Stop()
{
    m_run.store(false);
    if (m_worker) m_worker->WaitFor(3000);
    m_worker.reset();
    std::lock_guard<std::mutex> s(m_sendLock);
    std::lock_guard<std::mutex> d(m_driverLock);
    if (m_device && m_portOpen.load()) m_lastStatus.store(m_device->Close());
    m_portOpen.store(false);
}

bool CSdr14UsbTransport::UserArea(uint8_t* out) const
{
    std::lock_guard<std::mutex> d(m_driverLock);
    std::memcpy(out, m_userArea, sizeof m_userArea);
    return m_userAreaValid;
}

bool CSdr14UsbTransport::WriteUserArea(const uint8_t* bytes)
{
    std::lock_guard<std::mutex> d(m_driverLock);
    if (!m_portOpen.load() || !m_userAreaValid || m_lastStatus.load() != FT_OK) return false;
    if (m_device->WriteUserArea(bytes, FT_EEPROM_USER_AREA_SIZE) != FT_OK) return false;
    std::memcpy(m_userArea, bytes, sizeof m_userArea);
    return true;
}

// Called with the driver lock held.
void CSdr14UsbTransport::CloseDevice(FT_STATUS status)
{
    m_lastStatus.store(status);
    if (m_device) m_device->Close();
    m_portOpen.store(false);
}

bool CSdr14UsbTransport::Send(const uint8_t* bytes, int n)
{
    std::lock_guard<std::mutex> s(m_sendLock);
    if (!m_portOpen.load()) return false;
    int sent = 0;
    int partial = 0;
    FT_STATUS status = FT_OK;
    while (sent < n && status == FT_OK) {
        uint32_t written = 0;
        {
            m_writersWaiting.fetch_add(1);
            std::lock_guard<std::mutex> d(m_driverLock);
            m_writersWaiting.fetch_sub(1);
            status = m_device->Write(bytes + sent, static_cast<uint32_t>(n - sent), &written);
        }
        if (static_cast<int32_t>(written) < 0) {
            m_link.Log(20, true, "SDR : FTDI-driver claims to have send a negative count ?!");
            written = 0;
        }
        sent += static_cast<int>(written);
        if (status == FT_OK && sent < n) {
            SleepMs(PartialWriteStepMs);
            if (++partial > kMaxPartialWrites) {
                status = kWriteTimeoutStatus;
                m_link.Log(10, true, "SDR : 'Write' timeout in SendASCP ?!");
            }
        }
    }
    if (status == FT_OK) return true;
    char text[80];
    std::snprintf(text, sizeof text, "SDR : FTDI error status %u in SendASCP.", static_cast<unsigned>(status));
    m_link.Log(20, true, text);
    std::lock_guard<std::mutex> d(m_driverLock);
    CloseDevice(status);
    return false;
}

bool CSdr14UsbTransport::OpenAndConfigure()
{
    {
        std::lock_guard<std::mutex> d(m_driverLock);
        if (!m_device) m_device = m_factory();
        FT_STATUS st = m_device ? m_device->OpenByDescription("SDR-14") : FT_DEVICE_NOT_FOUND;
        int type = 0;
        if (st != FT_OK && m_device) {
            st = m_device->OpenByDescription("SDR-IQ");
            type = 1;
        }
        m_lastStatus.store(st);
        if (st != FT_OK) return false;
        m_receiverType.store(type);
        if (type == 1) {
            m_device->SetLatencyTimer(100);
            uint32_t got = 0;
            m_userAreaValid = m_device->ReadUserArea(m_userArea, sizeof m_userArea, &got) == FT_OK && got == sizeof m_userArea;
        }
        m_device->ResetDevice();
        m_device->Purge(FT_PURGE_RX | FT_PURGE_TX);
        m_device->SetTimeouts(1500, 1500);
        m_device->SetUSBParameters(8192, 8192);
    }
    m_portOpen.store(true);
    m_opens.fetch_add(1);
    m_link.OnConnected();
    m_waitMs = 1000;
    if (m_link.RadioRunning()) m_link.SendStop();
    // Whatever the receiver still had queued belongs to the time before.
    for (;;) {
        std::lock_guard<std::mutex> d(m_driverLock);
        uint32_t waiting = 0, got = 0;
        if (m_device->GetQueueStatus(&waiting) != FT_OK || waiting == 0) break;
        m_device->Read(m_rx.data(), kReadPiece, &got);
    }
    m_link.ClearRadioRunning();
    uint8_t msg[16];
    Send(msg, ASCP_RequestFirmwareVersion(msg));
    Send(msg, ASCP_RequestBootCodeVersion(msg));
    Send(msg, ASCP_RequestReceiverName(msg));
    Send(msg, ASCP_RequestSerialNumber(msg));
    Send(msg, ASCP_RequestInterfaceVersion(msg));
    m_fifo.Clear();
    return true;
}

void CSdr14UsbTransport::ReceiveOnce()
{
    uint32_t waiting = 0;
    FT_STATUS st = FT_OK;
    // The wait is cut into slices so that senders get the driver in between.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitMs);
    // Between slices a sender that waits for the driver goes first (a mutex is not fair).
    do {
        while (m_writersWaiting.load() > 0) std::this_thread::yield();
        RECEIVER_PASS(SDR14_LineUsb);
        std::lock_guard<std::mutex> d(m_driverLock);
        st = m_device->GetQueueStatus(&waiting);
        if (st == FT_OK && waiting == 0) {
            st = m_device->WaitForReceive(kWaitSliceMs);
            if (st == FT_OK) st = m_device->GetQueueStatus(&waiting);
        }
    } while (st == FT_OK && waiting == 0 && m_run.load() && std::chrono::steady_clock::now() < end);
    if (st != FT_OK) {
        char text[80];
        std::snprintf(text, sizeof text, "SDR : FTDI driver reports error status %u.", static_cast<unsigned>(st));
        m_link.Log(20, true, text);
        m_waitMs = 500;
        {
            std::lock_guard<std::mutex> d(m_driverLock);
            CloseDevice(st);
        }
        m_link.PostState(0);
        return;
    }
    if (waiting == 0) {
        if (m_waitMs == 500) {
            m_waitMs = 1000;
            return;
        }
        m_link.Log(10, true, "SDR : RX message timeout .");
        m_fifo.Clear();
        m_link.OnLinkReset();
        m_link.PostState(m_link.RadioRunning() ? 2 : 1);
        if (m_link.AcquisitionRequested()) m_link.SendRun();
        return;
    }
    while (waiting > 0) {
        uint32_t got = 0;
        {
            RECEIVER_PASS(SDR14_LineUsb);
            std::lock_guard<std::mutex> d(m_driverLock);
            st = m_device->Read(m_rx.data(), std::min(waiting, kReadPiece), &got);
        }
        if (st != FT_OK) {
            char text[80];
            std::snprintf(text, sizeof text, "SDR : FTDI-READ failed, status %u.", static_cast<unsigned>(st));
            m_link.Log(20, true, text);
            m_link.SetError(6, __LINE__);
            if (m_link.RadioRunning()) m_link.SendStop();
            m_waitMs = 1000;
            std::lock_guard<std::mutex> d(m_driverLock);
            CloseDevice(st);
            m_link.PostState(0);
            return;
        }
        if (got == 0) break;
        if (!m_fifo.Append(m_rx.data(), static_cast<int>(got))) m_link.SetError(5, __LINE__);
        waiting -= std::min(waiting, got);
    }
    m_waitMs = 500;
}

void CSdr14UsbTransport::UsbThread()
{
    m_fifo.Clear();
    m_link.Log(5, false, "SDR : USB thread function started.");
    while (m_run.load()) {
        if (!m_portOpen.load()) {
            RECEIVER_PASS(SDR14_LineUsb);
            if (!OpenAndConfigure()) {
                m_link.Log(20, true, "SDR : Couldn't open the USB port to the SDR.");
                m_link.SetError(6, __LINE__);
                m_link.ClearRadioRunning();
                m_link.PostState(0);
                for (int t = 0; t < ReopenDelayMs && m_run.load(); t += 10) SleepMs(10);
            }
            continue;
        }
        RECEIVER_PASS(SDR14_LineUsb);
        ReceiveOnce();
    }
    RECEIVER_PASS(SDR14_LineUsb);
    m_fifo.Signal();
    m_link.PostState(0);
    m_link.Log(5, false, "SDR : USB thread function ended.");
}
