// A simulated SDR-IQ on the network, on 127.0.0.1 only: it answers the identity queries,
// switches between run and stop on the run/stop item, and while running sends sample blocks
// (8194 bytes: 2048 I/Q pairs of a complex tone) over TCP and 1027-byte datagrams to the TCP
// port + 1. It can misbehave on request: stop reading, close the connection, fall silent,
// flood, or send rejected messages. Its message cutting is its own, not the program's.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class SdrIqSimulator {
public:
    // The tone: cycles per 2048-sample block (the bin of a 2048-point FFT; a fraction makes a
    // lost block show as a jump of the phase), amplitude of full scale.
    explicit SdrIqSimulator(double toneBin = 100, double amplitude = 0.5) : m_bin(toneBin), m_amplitude(amplitude)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 4);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_udp = socket(AF_INET, SOCK_DGRAM, 0);
        m_thread = std::thread([this] { Run(); });
    }
    ~SdrIqSimulator()
    {
        m_stop.store(true);
        m_thread.join();
        CloseClient();
        close(m_listen);
        close(m_udp);
    }
    SdrIqSimulator(const SdrIqSimulator&) = delete;
    SdrIqSimulator& operator=(const SdrIqSimulator&) = delete;

    int Port() const { return m_port; }
    std::string HostText() const { return "127.0.0.1:" + std::to_string(m_port); }

    bool Running() const { return m_running.load(); }
    int Connections() const { return m_connections.load(); }
    int BlocksSent() const { return m_blocks.load(); }
    int AcksReceived() const { return m_acks.load(); }
    // Every message received, in order.
    std::vector<std::vector<uint8_t>> Received()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_received;
    }

    std::atomic<bool> StopReading{false};  // takes nothing more from the socket
    std::atomic<bool> Silent{false};       // answers nothing and sends no samples
    std::atomic<int> GarbageToSend{0};     // rejected responses (item 0x0019) to send, one per block
    // After the rejected responses, no more blocks until the receiver starts acquisition again:
    // otherwise a worker that wakes late finds the garbage and the next good blocks in one read,
    // and the good blocks pay the errors off before it counts them.
    std::atomic<bool> HoldBlocksAfterGarbage{false};
    std::atomic<bool> Flood{false};        // blocks as fast as the socket takes them
    // Time from one block to the next: 10 ms (204,800 samples per second) unless set.
    std::atomic<int> BlockPeriodUs{10000};
    void CloseConnection() { m_closeRequest.store(true); }

private:
    void CloseClient()
    {
        if (m_client >= 0) close(m_client);
        m_client = -1;
        m_rx.clear();
        m_running.store(false);
    }

    void SendBytes(const std::vector<uint8_t>& b)
    {
        size_t sent = 0;
        while (m_client >= 0 && sent < b.size() && !m_stop.load()) {
            const ssize_t k = send(m_client, b.data() + sent, b.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k > 0) {
                sent += static_cast<size_t>(k);
            } else if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                CloseClient();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    static std::vector<uint8_t> Item(uint16_t header, uint16_t item, std::vector<uint8_t> params)
    {
        std::vector<uint8_t> m = {uint8_t(header), uint8_t(header >> 8), uint8_t(item), uint8_t(item >> 8)};
        m.insert(m.end(), params.begin(), params.end());
        return m;
    }
    static std::vector<uint8_t> Text(uint16_t item, const char* text)
    {
        std::vector<uint8_t> p(text, text + std::strlen(text) + 1);
        return Item(static_cast<uint16_t>(4 + p.size()), item, p);
    }

    void Answer(const std::vector<uint8_t>& m)
    {
        if (m.size() >= 3 && m[0] == 0x03 && m[1] == 0x60) m_acks.fetch_add(1);
        if (m.size() < 4 || Silent.load()) return;
        const int type = m[1] >> 5;
        const int item = m[2] | (m[3] << 8);
        if (type == 1 && item == 4 && m.size() >= 5) SendBytes(Item(6, 4, {m[4], uint8_t(m[4] == 1 ? 207 : 101)}));
        if (type == 1 && item == 1) SendBytes(Text(1, "SDR-IQ"));
        if (type == 1 && item == 2) SendBytes(Text(2, "SIM0001"));
        if (type == 1 && item == 3) SendBytes(Item(6, 3, {0x07, 0x00}));
        if (type == 0 && item == 0x18 && m.size() >= 8) {
            m_running.store(m[5] == 2);
            SendBytes(Item(8, 0x18, {m[4], uint8_t(m[5] == 2 ? 2 : 1), m[6], m[7]}));
        }
        if (type == 0 && item != 0x18 && m.size() >= 4) SendBytes(m);  // a set item is echoed
    }

    void Receive()
    {
        if (StopReading.load()) return;
        uint8_t buf[4096];
        const ssize_t n = recv(m_client, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            CloseClient();
            return;
        }
        if (n < 0) return;
        m_rx.insert(m_rx.end(), buf, buf + n);
        while (m_rx.size() >= 2) {
            size_t len = (m_rx[0] | (m_rx[1] << 8)) & 0x1FFF;
            if (len < 2) len = 2;
            if (m_rx.size() < len) break;
            std::vector<uint8_t> m(m_rx.begin(), m_rx.begin() + static_cast<long>(len));
            m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(len));
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_received.push_back(m);
            }
            Answer(m);
        }
    }

    void SendBlock()
    {
        std::vector<uint8_t> b(8194);
        b[0] = 0x00;
        b[1] = 0x80;
        for (int k = 0; k < 2048; ++k) {
            const double ph = 2 * M_PI * m_bin * (m_sample + k) / 2048.0;
            const int16_t i = static_cast<int16_t>(std::lround(32767 * m_amplitude * std::cos(ph)));
            const int16_t q = static_cast<int16_t>(std::lround(32767 * m_amplitude * std::sin(ph)));
            std::memcpy(&b[2 + 4 * k], &i, 2);
            std::memcpy(&b[4 + 4 * k], &q, 2);
        }
        m_sample += 2048;
        SendBytes(b);
        m_blocks.fetch_add(1);
        std::vector<uint8_t> d(1027, 0);
        d[0] = 0x03;
        d[1] = 0x84;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(m_port + 1));
        sendto(m_udp, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

    void Run()
    {
        auto next = std::chrono::steady_clock::now();
        while (!m_stop.load()) {
            if (m_client < 0) {
                pollfd p{m_listen, POLLIN, 0};
                if (poll(&p, 1, 20) > 0) {
                    m_client = accept(m_listen, nullptr, nullptr);
                    if (m_client >= 0) m_connections.fetch_add(1);
                }
                continue;
            }
            if (m_closeRequest.exchange(false)) {
                CloseClient();
                continue;
            }
            pollfd p{m_client, POLLIN, 0};
            poll(&p, 1, 2);
            Receive();
            if (m_client < 0 || Silent.load()) continue;
            const auto now = std::chrono::steady_clock::now();
            if (m_running.load() && (Flood.load() || now >= next)) {
                if (GarbageToSend.load() > 0) {
                    // All of them between two blocks.
                    for (; GarbageToSend.load() > 0; GarbageToSend.fetch_sub(1)) SendBytes(Item(6, 0x0019, {0, 0}));
                    if (HoldBlocksAfterGarbage.load()) m_running.store(false);
                } else {
                    SendBlock();
                }
                // On a fixed grid, so the rate holds over a long run; after a pause the grid
                // starts again from now rather than catching up with a burst.
                const auto period = std::chrono::microseconds(BlockPeriodUs.load());
                next = next + period < now ? now + period : next + period;
            }
        }
    }

    double m_bin;
    double m_amplitude;
    int m_listen = -1, m_udp = -1, m_client = -1;
    int m_port = 0;
    int64_t m_sample = 0;
    std::vector<uint8_t> m_rx;
    std::atomic<bool> m_stop{false}, m_running{false}, m_closeRequest{false};
    std::atomic<int> m_connections{0}, m_blocks{0}, m_acks{0};
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_received;
    std::thread m_thread;
};

}  // namespace test_support
