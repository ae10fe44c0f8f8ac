// A worker thread with the life cycle the engine relies on: created suspended, started by
// Resume, asked to stop by Terminate (a flag the body polls), waited for with a time-out, and
// given a priority as a hint. The body is the derived class's Execute.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CThread {
public:
    // The body never starts before Resume, so a derived object is complete when Execute runs;
    // createSuspended is kept for the callers' sake and must be true.
    explicit CThread(bool createSuspended);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the body (the first call); later calls do nothing.
    void Resume();
    // Asks the body to stop; it polls Terminated.
    void Terminate() { m_terminated.store(true); }
    bool Terminated() const { return m_terminated.load(); }
    // True until the first Resume.
    bool Suspended() const { return !m_started.load(); }
    // True once Execute has returned.
    bool Finished() const { return m_finished.load(); }
    // Waits until Execute has returned or the time is up; true when it returned (or never
    // started).
    bool WaitFor(int timeoutMs);

    // -3 lowest .. 2 highest; only lowering is possible without privileges, so raising is a
    // request the system may ignore.
    void SetPriority(int priority) { m_priority.store(priority); }

protected:
    virtual void Execute() = 0;

private:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_priority{0};
    std::mutex m_mutex;
    std::condition_variable m_done;
};
