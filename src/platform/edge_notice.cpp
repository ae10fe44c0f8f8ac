#include "platform/edge_notice.h"

#include <sys/eventfd.h>
#include <unistd.h>

C_EdgeNotice::C_EdgeNotice() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

C_EdgeNotice::~C_EdgeNotice()
{
    if (m_fd >= 0) close(m_fd);
}

bool C_EdgeNotice::Raise() noexcept
{
    if (m_flag.exchange(1, std::memory_order_acq_rel) != 0) return false;
    if (m_fd >= 0) {
        const uint64_t one = 1;
        // A full counter (never reached here) or an interrupted call only loses a wake-up that
        // is already pending, so the result needs no handling.
        if (write(m_fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
            m_writes.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return true;
}

bool C_EdgeNotice::Clear() noexcept
{
    if (m_fd >= 0) {
        uint64_t count = 0;
        while (read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
        }
    }
    return m_flag.exchange(0, std::memory_order_acq_rel) != 0;
}
