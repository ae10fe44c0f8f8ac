// The worker thread class: a std::thread started on the first Resume.
#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

CThread::CThread(bool /*createSuspended*/) {}

CThread::~CThread()
{
    if (!m_thread.joinable()) return;
    // The owner deletes a thread object only after its body returned; a body that never
    // ends is left to the process end rather than waited for here.
    if (m_finished.load()) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

void CThread::Resume()
{
    bool expected = false;
    if (!m_started.compare_exchange_strong(expected, true)) return;
    m_thread = std::thread([this] { Run(); });
}

void CThread::Run()
{
    // Nice values: a lower priority is always granted, a higher one only with privileges.
    const int priority = m_priority.load();
    if (priority < 0) {
        const int tid = static_cast<int>(syscall(SYS_gettid));
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -priority * 5);
    }
    Execute();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished.store(true);
    }
    m_done.notify_all();
}

bool CThread::WaitFor(int timeoutMs)
{
    if (!m_started.load()) return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                           [this] { return m_finished.load(); });
}
