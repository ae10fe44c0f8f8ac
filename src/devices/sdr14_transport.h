// How the SDR-IQ / SDR-14 control moves bytes to and from a receiver reached over the network:
// the byte FIFO between the receiving worker and the message framer, the TCP worker (connects,
// asks the receiver's identity step by step, receives, reconnects a silent or closed link) and
// the UDP worker beside it, and sending a whole message with a time-out.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/thread.h"

// A worker thread whose body is a function (the receiver's workers are member functions).
class CSdr14Worker : public CThread {
public:
    explicit CSdr14Worker(std::function<void()> body) : CThread(true), m_body(std::move(body)) {}

protected:
    void Execute() override { m_body(); }

private:
    std::function<void()> m_body;
};

// 2,097,152 bytes; it holds one byte less, so that full and empty differ.
inline constexpr uint32_t SDR14_FIFO_SIZE = 1u << 21;

// One writer (the receiving worker) and one reader (the framing worker).
class CSdr14ByteFifo {
public:
    CSdr14ByteFifo();
    // Appends all n bytes, or nothing when they do not fit (false).
    bool Append(const uint8_t* bytes, int n);
    // Takes up to max bytes; the count taken.
    int Read(uint8_t* out, int max);
    uint32_t Used() const;
    void Clear();
    // Waits until bytes are there or the time is up; true when bytes are there.
    bool WaitForData(int timeoutMs);
    // Wakes a waiting reader (also to let it see a stop).
    void Signal();

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_write = 0, m_read = 0;
    mutable std::mutex m_lock;
    std::condition_variable m_data;
};

// What the transport asks of the receiver control it serves.
class ISdr14Link {
public:
    virtual ~ISdr14Link() = default;
    // A connection was made: the next start reloads the filter; the framer starts afresh.
    virtual void OnConnected() = 0;
    // The link was reset (reconnect): the framer starts afresh.
    virtual void OnLinkReset() = 0;
    virtual void PostState(int state) = 0;
    virtual bool RadioRunning() const = 0;
    virtual void ClearRadioRunning() = 0;
    // Reads and clears the flag the parser sets on each identity answer.
    virtual bool TakeAnswerReceived() = 0;
    virtual void SendStop() = 0;
    // The USB receive time-out re-sends the run message while acquisition is requested.
    virtual bool AcquisitionRequested() const = 0;
    virtual void SendRun() = 0;
    virtual void SetError(int kind, int position) = 0;
    // counted: falls under the control's message limit.
    virtual void Log(int level, bool counted, const char* text) = 0;
};

// "host[:port]" (port 50000 when none); a text beginning with digits and a '.' is a dotted
// IPv4 address, anything else a host name. False when it cannot be resolved.
bool SDR_ParseHostAndPort(const char* hostText, sockaddr_in* address);

class CSdr14NetTransport {
public:
    CSdr14NetTransport(ISdr14Link& link, CSdr14ByteFifo& fifo);
    ~CSdr14NetTransport();
    CSdr14NetTransport(const CSdr14NetTransport&) = delete;
    CSdr14NetTransport& operator=(const CSdr14NetTransport&) = delete;

    // Launches the TCP and UDP workers for the receiver at hostText; false when they could not
    // be started (error text in *error).
    bool Start(const char* hostText, std::string* error);
    // Stops and joins both workers and closes the sockets.
    void Stop();
    bool Running() const { return m_run.load(); }

    // Sends one whole message. A receiver that takes nothing for 1.5 s loses the message and
    // the connection is renewed (so a stalled peer cannot hold every sender). False when the
    // message was not sent.
    bool Send(const uint8_t* bytes, int n);

    // 0 not connected, 1..6 asking the receiver's identity, 7 ready.
    int ConnectionState() const { return m_state.load(); }
    void RequestReconnect() { m_reconnect.store(true); }
    uint32_t BadDatagrams() const { return m_badDatagrams.load(); }
    uint32_t GoodDatagrams() const { return m_goodDatagrams.load(); }
    uint32_t Reconnects() const { return m_reconnects.load(); }

    // Timings, shortened by tests.
    int SendTimeoutMs = 1500;

private:
    void TcpThread();
    void UdpThread();
    void Reconnect();
    void StepIdentity();
    void ReceiveOnce();
    void CountIdle(bool closed);
    void CloseSocket();
    bool SleepWhileRunning(int ms);

    ISdr14Link& m_link;
    CSdr14ByteFifo& m_fifo;
    std::string m_host;
    std::unique_ptr<CSdr14Worker> m_tcpWorker, m_udpWorker;
    std::atomic<bool> m_run{false};
    std::atomic<int> m_state{0};
    std::atomic<bool> m_reconnect{false};
    std::atomic<int> m_socket{-1};
    std::mutex m_sendLock;  // whole messages, and the socket's closing
    int m_idle = 0;
    std::vector<uint8_t> m_rx;
    std::atomic<uint32_t> m_badDatagrams{0}, m_goodDatagrams{0}, m_reconnects{0};
};
