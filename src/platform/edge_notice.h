// A notice from a real-time thread to the main thread's event loop: an atomic flag, and an
// eventfd that is written only when the flag goes from 0 to 1. The raising side makes no system
// call while the notice is still pending, and the main thread waits on the descriptor (a socket
// notifier) instead of polling the flag.
#pragma once

#include <atomic>
#include <cstdint>

class C_EdgeNotice {
public:
    C_EdgeNotice();
    ~C_EdgeNotice();
    C_EdgeNotice(const C_EdgeNotice&) = delete;
    C_EdgeNotice& operator=(const C_EdgeNotice&) = delete;

    // The descriptor that turns readable while the notice is pending; -1 when no eventfd could
    // be made (the flag still works).
    int Fd() const { return m_fd; }
    // Any thread. True when this call raised the flag (and wrote the descriptor).
    bool Raise() noexcept;
    // Main thread: empties the descriptor, then lowers the flag; true when it was raised. A
    // raise that comes between the two is covered by the work the caller does after clearing.
    bool Clear() noexcept;
    bool IsRaised() const noexcept { return m_flag.load(std::memory_order_acquire) != 0; }
    // How many times the descriptor was written (for the tests: one write per edge).
    uint64_t Writes() const noexcept { return m_writes.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_flag{0};
    std::atomic<uint64_t> m_writes{0};
    int m_fd = -1;
};
