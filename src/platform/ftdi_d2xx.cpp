#include "platform/ftdi_d2xx.h"

#include <ftdi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kFtdiVendor = 0x0403;
constexpr int kFtdiProduct = 0x6001;
constexpr int kPollTimeoutMs = 10;
constexpr int kPollChunk = 4096;

// libftdi1 has neither a receive queue to ask nor a receive event: bytes are fetched into our
// own queue with short reads, which the queue status and the wait look at.
class LibFtdiDevice : public IFtdiDevice {
public:
    LibFtdiDevice() : m_ctx(ftdi_new()) {}
    ~LibFtdiDevice() override
    {
        Close();
        if (m_ctx != nullptr) ftdi_free(m_ctx);
    }
    LibFtdiDevice(const LibFtdiDevice&) = delete;
    LibFtdiDevice& operator=(const LibFtdiDevice&) = delete;

    FT_STATUS OpenByDescription(const char* description) override
    {
        if (m_ctx == nullptr) return FT_OTHER_ERROR;
        if (m_open) return FT_OK;
        const int r = ftdi_usb_open_desc(m_ctx, kFtdiVendor, kFtdiProduct, description, nullptr);
        if (r == -3) return FT_DEVICE_NOT_FOUND;
        if (r < 0) return FT_DEVICE_NOT_OPENED;
        m_open = true;
        m_queue.clear();
        return FT_OK;
    }
    FT_STATUS Close() override
    {
        if (!m_open) return FT_INVALID_HANDLE;
        m_open = false;
        m_queue.clear();
        return ftdi_usb_close(m_ctx) == 0 ? FT_OK : FT_IO_ERROR;
    }
    FT_STATUS ResetDevice() override { return Status(m_open ? ftdi_usb_reset(m_ctx) : -1); }
    FT_STATUS Purge(uint32_t mask) override
    {
        if (!m_open) return FT_INVALID_HANDLE;
        int r = 0;
        if ((mask & FT_PURGE_RX) != 0) {
            r = ftdi_tciflush(m_ctx);
            m_queue.clear();
        }
        if (r == 0 && (mask & FT_PURGE_TX) != 0) r = ftdi_tcoflush(m_ctx);
        return Status(r);
    }
    FT_STATUS SetTimeouts(uint32_t readMs, uint32_t writeMs) override
    {
        if (!m_open) return FT_INVALID_HANDLE;
        m_readTimeoutMs = static_cast<int>(readMs);
        m_ctx->usb_write_timeout = static_cast<int>(writeMs);
        return FT_OK;
    }
    FT_STATUS SetUSBParameters(uint32_t inSize, uint32_t outSize) override
    {
        if (!m_open) return FT_INVALID_HANDLE;
        const int r = ftdi_read_data_set_chunksize(m_ctx, inSize);
        return Status(r == 0 ? ftdi_write_data_set_chunksize(m_ctx, outSize) : r);
    }
    FT_STATUS SetLatencyTimer(uint8_t ms) override { return Status(m_open ? ftdi_set_latency_timer(m_ctx, ms) : -1); }
    FT_STATUS GetQueueStatus(uint32_t* waiting) override
    {
        *waiting = 0;
        if (!m_open) return FT_INVALID_HANDLE;
        const FT_STATUS s = Fetch();
        *waiting = static_cast<uint32_t>(m_queue.size());
        return s;
    }
    FT_STATUS WaitForReceive(int timeoutMs) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            uint32_t waiting = 0;
            const FT_STATUS s = GetQueueStatus(&waiting);
            if (s != FT_OK || waiting > 0 || std::chrono::steady_clock::now() >= end) return s;
        }
    }
    FT_STATUS Read(uint8_t* buffer, uint32_t size, uint32_t* got) override
    {
        *got = 0;
        if (!m_open) return FT_INVALID_HANDLE;
        if (m_queue.empty()) {
            const FT_STATUS s = Fetch();
            if (s != FT_OK) return s;
        }
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(m_queue.size()));
        std::memcpy(buffer, m_queue.data(), n);
        m_queue.erase(m_queue.begin(), m_queue.begin() + n);
        *got = n;
        return FT_OK;
    }
    FT_STATUS Write(const uint8_t* bytes, uint32_t size, uint32_t* written) override
    {
        *written = 0;
        if (!m_open) return FT_INVALID_HANDLE;
        const int r = ftdi_write_data(m_ctx, bytes, static_cast<int>(size));
        if (r < 0) return FT_IO_ERROR;
        *written = static_cast<uint32_t>(r);
        return FT_OK;
    }
    // Where the user area lies depends on the chip's EEPROM layout, which libftdi1 does not
    // expose as such: not offered, so the stored clock is neither read nor written.
    FT_STATUS ReadUserArea(uint8_t* /*buffer*/, uint32_t /*size*/, uint32_t* got) override
    {
        *got = 0;
        return FT_NOT_SUPPORTED;
    }
    FT_STATUS WriteUserArea(const uint8_t* /*bytes*/, uint32_t /*size*/) override { return FT_NOT_SUPPORTED; }

private:
    static FT_STATUS Status(int r) { return r == 0 ? FT_OK : FT_IO_ERROR; }

    // One short read into the queue.
    FT_STATUS Fetch()
    {
        uint8_t chunk[kPollChunk];
        m_ctx->usb_read_timeout = kPollTimeoutMs;
        const int r = ftdi_read_data(m_ctx, chunk, sizeof chunk);
        m_ctx->usb_read_timeout = m_readTimeoutMs;
        if (r < 0) return FT_IO_ERROR;
        m_queue.insert(m_queue.end(), chunk, chunk + r);
        return FT_OK;
    }

    ftdi_context* m_ctx;
    bool m_open = false;
    int m_readTimeoutMs = 1500;
    std::vector<uint8_t> m_queue;
};

}  // namespace

std::unique_ptr<IFtdiDevice> FTDI_CreateDevice()
{
    return std::make_unique<LibFtdiDevice>();
}
