/*
 * Carries the receiver's byte stream over TCP: one worker connects, steps through the identity
 * queries and appends what arrives to the byte FIFO, while Send may be called from other threads
 * under m_sendLock. m_state ties them together: 0 is unconnected, where Send refuses, 1 is just
 * connected, 2 to 6 each wait for one answer, and 7 is done. Failed sends and long silence only
 * raise m_reconnect; the TCP worker then tears the link down and starts again from 0. A second
 * worker counts datagrams on the UDP port above the TCP one.
 */
#include "devices/sdr14_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "devices/ascp_protocol.h"
#include "devices/receiver_source_lines.h"

// --- Byte FIFO ---

CSdr14ByteFifo::CSdr14ByteFifo() : m_bytes(SDR14_FIFO_SIZE) {}

// All or nothing: a piece that doesn't fit is refused whole, so the stream never holds a partial
// piece. One byte of the ring stays unused, because equal indices mean empty.
bool CSdr14ByteFifo::Append(const uint8_t* bytes, int n)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The mask turns a wrapped difference into the fill level. With a ring of 8, write 2 and
        // read 6 give (2 - 6) & 7 = 4 used and 3 free. It needs a power-of-two size.
        const uint32_t used = (m_write - m_read) & (SDR14_FIFO_SIZE - 1);
        if (n < 0 || static_cast<uint32_t>(n) > SDR14_FIFO_SIZE - 1 - used) return false;
        for (int i = 0; i < n; ++i) m_bytes[(m_write + i) & (SDR14_FIFO_SIZE - 1)] = bytes[i];
        m_write = (m_write + n) & (SDR14_FIFO_SIZE - 1);
    }
    // Notified after the lock is released, so the woken reader doesn't run straight into a held
    // mutex.
    m_data.notify_one();
    return true;
}

// Doesn't wait: returns what is there, up to max, and 0 when empty. WaitForData does the waiting.
int CSdr14ByteFifo::Read(uint8_t* out, int max)
{
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    while (n < max && m_read != m_write) {
        out[n++] = m_bytes[m_read];
        m_read = (m_read + 1) & (SDR14_FIFO_SIZE - 1);
    }
    return n;
}

uint32_t CSdr14ByteFifo::Used() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return (m_write - m_read) & (SDR14_FIFO_SIZE - 1);
}

void CSdr14ByteFifo::Clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_read = m_write;
}

// True only when bytes are waiting. A wakeup without data resumes the wait until the timeout.
bool CSdr14ByteFifo::WaitForData(int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_lock);
    m_data.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return m_read != m_write; });
    return m_read != m_write;
}

void CSdr14ByteFifo::Signal()
{
    m_data.notify_all();
}

// --- Host text ---

bool SDR_ParseHostAndPort(const char* hostText, sockaddr_in* address)
{
    std::string text(hostText != nullptr ? hostText : "");
    if (text.size() > 80) text.resize(80);
    // Used when the text names no port. "radio:50010" gives port 50010 and host "radio"; "radio:"
    // or "radio:abc" gives 0 from atoi and is refused by the range check.
    int port = 50000;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        port = std::atoi(text.c_str() + colon + 1);
        text.resize(colon);
    }
    if (port <= 0 || port > 65535) return false;
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(port));
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) ++digits;
    if (digits > 0 && digits < text.size() && text[digits] == '.') {
        return inet_pton(AF_INET, text.c_str(), &address->sin_addr) == 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (text.empty() || getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    address->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// --- Workers ---

namespace {

// Idle passes tolerated in a row; the next one asks for a reconnect. At 200 ms per silent poll
// that is 21 x 200 ms, about 4.2 s.
constexpr int kMaxIdle = 20;
constexpr int kPollMs = 200;
constexpr int kRxSize = 8192;
constexpr int kUdpMaxDatagram = 8195;
constexpr int kSampleDatagram = 1027;

// The steady clock keeps deadlines right when the system time is changed.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CSdr14NetTransport::CSdr14NetTransport(ISdr14Link& link, CSdr14ByteFifo& fifo)
    : m_link(link), m_fifo(fifo), m_rx(kRxSize)
{
}

CSdr14NetTransport::~CSdr14NetTransport()
{
    Stop();
}

// True means the workers were launched or already run, not that the receiver answered: connecting
// happens in the TCP worker, which reports through PostState.
bool CSdr14NetTransport::Start(const char* hostText, std::string* error)
{
    if (m_run.load()) return true;
    m_host = hostText != nullptr ? hostText : "";
    m_state.store(0);
    m_reconnect.store(false);
    // Must be set before the workers resume, since their loops end as soon as it is false.
    m_run.store(true);
    m_tcpWorker = std::make_unique<CSdr14Worker>([this] { TcpThread(); });
    m_udpWorker = std::make_unique<CSdr14Worker>([this] { UdpThread(); });
    m_udpWorker->Resume();
    m_tcpWorker->Resume();
    (void)error;
    return true;
}

// May be called repeatedly: absent workers are skipped and CloseSocket accepts a socket that is
// already gone.
void CSdr14NetTransport::Stop()
{
    m_run.store(false);
    if (m_tcpWorker) m_tcpWorker->WaitFor(3000);
    if (m_udpWorker) m_udpWorker->WaitFor(3000);
    m_tcpWorker.reset();
    m_udpWorker.reset();
    std::lock_guard<std::mutex> g(m_sendLock);
    CloseSocket();
}

// Sleeps in 5 ms slices so that Stop isn't held up by a long pause; false when the run has ended.
bool CSdr14NetTransport::SleepWhileRunning(int ms)
{
    const double end = NowMs() + ms;
    while (m_run.load() && NowMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m_run.load();
}

// Called under the send lock, so no sender writes to a socket being closed.
void CSdr14NetTransport::CloseSocket()
{
    // The exchange hands the descriptor to one caller, so it can't be closed twice.
    const int s = m_socket.exchange(-1);
    if (s >= 0) {
        shutdown(s, SHUT_RDWR);
        close(s);
    }
    m_state.store(0);
}

// The lock is held for the whole message, so messages from different threads can't interleave in
// the stream. After a failure part of the message may already be out, so the link is restarted
// rather than continued.
bool CSdr14NetTransport::Send(const uint8_t* bytes, int n)
{
    std::lock_guard<std::mutex> g(m_sendLock);
    const int s = m_socket.load();
    if (s < 0 || m_state.load() <= 0) return false;
    const double deadline = NowMs() + SendTimeoutMs;
    int sent = 0;
    while (sent < n) {
        // MSG_DONTWAIT keeps the deadline in force when the send buffer is full; MSG_NOSIGNAL
        // turns a broken connection into an error instead of a SIGPIPE that would end the process.
        const ssize_t k = send(s, bytes + sent, static_cast<size_t>(n - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k > 0) {
            sent += static_cast<int>(k);
            continue;
        }
        if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_reconnect.store(true);
            m_link.Log(20, true, "SDR : TCP-Send failed.");
            return false;
        }
        if (NowMs() >= deadline) {
            m_reconnect.store(true);
            m_link.Log(20, true, "SDR : TCP-Send timed out, reconnecting.");
            return false;
        }
        pollfd p{s, POLLOUT, 0};
        poll(&p, 1, 10);
    }
    return true;
}

void CSdr14NetTransport::Reconnect()
{
    {
        std::lock_guard<std::mutex> g(m_sendLock);
        CloseSocket();
    }
    // Bytes of the old connection go before the link is reset; otherwise a cut-off message could
    // be joined to the first bytes of the new one.
    m_fifo.Clear();
    m_link.OnLinkReset();
    m_link.PostState(m_link.RadioRunning() ? 2 : 1);
    // Cleared after the close: from there on Send refuses without raising the flag, so no request
    // is lost.
    m_reconnect.store(false);
    m_reconnects.fetch_add(1);
    m_idle = 0;
    SleepWhileRunning(500);
}

// One step of the identity queries: each answer sends the next query.
void CSdr14NetTransport::StepIdentity()
{
    uint8_t msg[16];
    const int state = m_state.load();
    if (state == 0) {
        sockaddr_in address{};
        const int s = SDR_ParseHostAndPort(m_host.c_str(), &address) ? socket(AF_INET, SOCK_STREAM, 0) : -1;
        if (s >= 0 && connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // Stored before the state leaves 0, so a sender that passes the state check finds a
            // valid socket.
            m_socket.store(s);
            m_link.OnConnected();
            m_state.store(1);
            return;
        }
        if (s >= 0) close(s);
        m_link.ClearRadioRunning();
        m_link.PostState(0);
        SleepWhileRunning(200);
        return;
    }
    if (state == 1) {
        // Drops an answer left over from before, which would otherwise count as the reply to the
        // first query.
        m_link.TakeAnswerReceived();
        m_state.store(2);
        Send(msg, ASCP_RequestFirmwareVersion(msg));
        return;
    }
    // Taking the answer also clears it, so one answer advances one step. There is no timeout here;
    // a silent receiver is caught by CountIdle.
    if (state >= 7 || !m_link.TakeAnswerReceived()) return;
    switch (state) {
    case 2: m_state.store(3); Send(msg, ASCP_RequestBootCodeVersion(msg)); break;
    case 3: m_state.store(4); Send(msg, ASCP_RequestReceiverName(msg)); break;
    case 4: m_state.store(5); Send(msg, ASCP_RequestSerialNumber(msg)); break;
    case 5:
        m_state.store(6);
        m_fifo.Clear();
        Send(msg, ASCP_RequestInterfaceVersion(msg));
        break;
    default: m_state.store(7); break;
    }
}

// Counts passes without data, in a row: received bytes or a reconnect reset the count. For a
// closed connection the radio is also told to stop and state 0 is posted.
void CSdr14NetTransport::CountIdle(bool closed)
{
    if (++m_idle <= kMaxIdle) return;
    m_reconnect.store(true);
    if (closed) {
        if (m_link.RadioRunning()) m_link.SendStop();
        m_link.PostState(0);
    }
}

void CSdr14NetTransport::ReceiveOnce()
{
    const int s = m_socket.load();
    if (s < 0) return;
    pollfd p{s, POLLIN, 0};
    const double t0 = NowMs();
    RECEIVER_PASS(SDR14_LineTcp);
    const int ready = poll(&p, 1, kPollMs);
    if (ready <= 0) {
        // A poll that returns early, for instance on a signal, is slowed down so that the idle
        // count doesn't run out in moments.
        if (NowMs() - t0 < 50) SleepWhileRunning(50);
        CountIdle(false);
        return;
    }
    RECEIVER_PASS(SDR14_LineTcp);
    const ssize_t n = recv(s, m_rx.data(), m_rx.size(), 0);
    // Zero means the peer closed, negative an error. Each pass takes about 50 ms, so the limit is
    // reached after roughly one second.
    if (n <= 0) {
        SleepWhileRunning(50);
        CountIdle(true);
        return;
    }
    m_idle = 0;
    // The framer lags behind: rather than overwrite bytes it has not read, this piece goes.
    if (!m_fifo.Append(m_rx.data(), static_cast<int>(n))) m_link.SetError(5, __LINE__);
}

void CSdr14NetTransport::TcpThread()
{
    m_state.store(0);
    m_reconnect.store(false);
    m_fifo.Clear();
    SleepWhileRunning(100);
    while (m_run.load()) {
        if (m_reconnect.load()) {
            RECEIVER_PASS(SDR14_LineTcp);
            Reconnect();
            continue;
        }
        RECEIVER_PASS(SDR14_LineTcp);
        StepIdentity();
        RECEIVER_PASS(SDR14_LineTcp);
        // Read again because StepIdentity may just have connected or failed to.
        if (m_state.load() > 0) ReceiveOnce();
    }
    {
        std::lock_guard<std::mutex> g(m_sendLock);
        CloseSocket();
    }
    m_fifo.Signal();
    m_link.PostState(0);
}

void CSdr14NetTransport::UdpThread()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        m_link.Log(20, false, "SDR: Failed to create a UDP socket .");
        return;
    }
    m_link.Log(5, false, "SDR: Created UDP socket to receive samples from the radio .");
    sockaddr_in address{};
    bool ok = fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK) == 0;
    if (!ok) m_link.Log(20, false, "SDR: Failed to make the UDP socket non-blocking.");
    if (ok && SDR_ParseHostAndPort(m_host.c_str(), &address)) {
        // The port is converted to host order for the addition: 50000 becomes 50001.
        address.sin_port = htons(static_cast<uint16_t>(ntohs(address.sin_port) + 1));
        const int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            char text[160];
            std::snprintf(text, sizeof text, "SDR: Failed to 'bind' UDP socket: %s.", std::strerror(errno));
            m_link.Log(20, false, text);
            ok = false;
        }
    }
    std::vector<uint8_t> datagram(kUdpMaxDatagram);
    while (ok && m_run.load()) {
        pollfd p{s, POLLIN, 0};
        // The timeout brings the loop back to check m_run even when nothing arrives.
        if (poll(&p, 1, kPollMs) <= 0) continue;
        const ssize_t n = recv(s, datagram.data(), datagram.size(), 0);
        if (n < 0) continue;  // would block
        // Sample datagrams are recognised but not used: samples arrive over TCP.
        if (n == kSampleDatagram && datagram[0] == 0x03 && datagram[1] == 0x84) {
            m_goodDatagrams.fetch_add(1);
        } else {
            m_badDatagrams.fetch_add(1);
        }
    }
    close(s);
    m_link.PostState(0);
}
