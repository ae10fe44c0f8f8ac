// An SDR-IQ behind the FTDI interface, for tests without the receiver: it opens only under the
// descriptions it is given, answers the identity queries and the run/stop item, records every
// message and every configuration call, and can take writes only in part, report an error
// status, or be unplugged. Its message cutting is its own, not the program's.
#pragma once

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftdi_d2xx.h"

namespace test_support {

// What the test sees and steers; shared by every device the factory makes.
struct FakeFtdiState {
    std::mutex lock;
    std::string description = "SDR-IQ";  // the one description that opens
    bool unplugged = false;               // open fails, an open device reports an error
    bool userAreaReadable = true;
    int maxWritePerCall = 1 << 30;        // bytes a write takes at most
    std::vector<std::string> calls;       // "open SDR-14", "latency 100", "purge 3", ...
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::vector<uint8_t>> userAreaWrites;
    uint8_t userArea[FT_EEPROM_USER_AREA_SIZE] = {};
    std::deque<uint8_t> rx;
    std::vector<uint8_t> partial;
    int opens = 0;

    int CountCalls(const std::string& prefix)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::vector<uint8_t>> Messages()
    {
        std::lock_guard<std::mutex> g(lock);
        return messages;
    }
};

class FakeFtdiDevice : public IFtdiDevice {
public:
    explicit FakeFtdiDevice(std::shared_ptr<FakeFtdiState> s) : m_s(std::move(s)) {}

    FT_STATUS OpenByDescription(const char* description) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        m_s->calls.push_back(std::string("open ") + description);
        if (m_s->unplugged || m_s->description != description) return FT_DEVICE_NOT_FOUND;
        m_open = true;
        m_s->opens++;
        m_s->partial.clear();
        return FT_OK;
    }
    FT_STATUS Close() override { return Call("close", m_open ? (m_open = false, FT_OK) : FT_INVALID_HANDLE); }
    FT_STATUS ResetDevice() override { return Call("reset", Status()); }
    FT_STATUS Purge(uint32_t mask) override { return Call("purge " + std::to_string(mask), Status()); }
    FT_STATUS SetTimeouts(uint32_t r, uint32_t w) override
    {
        return Call("timeouts " + std::to_string(r) + " " + std::to_string(w), Status());
    }
    FT_STATUS SetUSBParameters(uint32_t in, uint32_t out) override
    {
        return Call("usb " + std::to_string(in) + " " + std::to_string(out), Status());
    }
    FT_STATUS SetLatencyTimer(uint8_t ms) override { return Call("latency " + std::to_string(ms), Status()); }
    FT_STATUS GetQueueStatus(uint32_t* waiting) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        *waiting = static_cast<uint32_t>(m_s->rx.size());
        return Status();
    }
    FT_STATUS WaitForReceive(int timeoutMs) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard<std::mutex> g(m_s->lock);
                if (!m_s->rx.empty() || Status() != FT_OK) return Status();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return FT_OK;
    }
    FT_STATUS Read(uint8_t* buffer, uint32_t size, uint32_t* got) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        *got = 0;
        while (*got < size && !m_s->rx.empty()) {
            buffer[(*got)++] = m_s->rx.front();
            m_s->rx.pop_front();
        }
        return Status();
    }
    FT_STATUS Write(const uint8_t* bytes, uint32_t size, uint32_t* written) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        *written = 0;
        if (Status() != FT_OK) return Status();
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(m_s->maxWritePerCall));
        m_s->partial.insert(m_s->partial.end(), bytes, bytes + n);
        *written = n;
        Cut();
        return FT_OK;
    }
    FT_STATUS ReadUserArea(uint8_t* buffer, uint32_t size, uint32_t* got) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        *got = 0;
        if (!m_s->userAreaReadable) return FT_EEPROM_READ_FAILED;
        std::memcpy(buffer, m_s->userArea, size);
        *got = size;
        return Status();
    }
    FT_STATUS WriteUserArea(const uint8_t* bytes, uint32_t size) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        std::memcpy(m_s->userArea, bytes, size);
        m_s->userAreaWrites.emplace_back(bytes, bytes + size);
        return Status();
    }

private:
    FT_STATUS Status() const { return !m_open ? FT_INVALID_HANDLE : m_s->unplugged ? FT_IO_ERROR : FT_OK; }
    FT_STATUS Call(const std::string& what, FT_STATUS result)
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        m_s->calls.push_back(what);
        return result;
    }
    void Queue(std::vector<uint8_t> m) { m_s->rx.insert(m_s->rx.end(), m.begin(), m.end()); }
    // Whole messages out of what was written, each answered as the receiver would.
    void Cut()
    {
        std::vector<uint8_t>& p = m_s->partial;
        while (p.size() >= 2) {
            size_t len = (p[0] | (p[1] << 8)) & 0x1FFF;
            if (len < 2) len = 2;
            if (p.size() < len) return;
            std::vector<uint8_t> m(p.begin(), p.begin() + static_cast<long>(len));
            p.erase(p.begin(), p.begin() + static_cast<long>(len));
            m_s->messages.push_back(m);
            if (m.size() < 4) continue;
            const int type = m[1] >> 5;
            const int item = m[2] | (m[3] << 8);
            if (type == 1 && item == 4 && m.size() >= 5) Queue({6, 0, 4, 0, m[4], uint8_t(m[4] == 1 ? 207 : 101)});
            if (type == 1 && item == 1) Queue({11, 0, 1, 0, 'S', 'D', 'R', '-', 'I', 'Q', 0});
            if (type == 1 && item == 2) Queue({8, 0, 2, 0, 'F', 'K', '1', 0});
            if (type == 1 && item == 3) Queue({6, 0, 3, 0, 7, 0});
            if (type == 0 && item == 0x18 && m.size() >= 8) Queue({8, 0, 0x18, 0, m[4], uint8_t(m[5] == 2 ? 2 : 1), m[6], m[7]});
        }
    }

    std::shared_ptr<FakeFtdiState> m_s;
    bool m_open = false;
};

}  // namespace test_support
