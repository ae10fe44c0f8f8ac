// A stand-in sound thread for the hand-over tests: it runs one block after another until it is
// destroyed, while the test reconfigures the block from its own thread and waits, after each
// change, until the thread has processed another block.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace dsp_test {

class BlockThread {
public:
    // block: processes one block; returns 1 when it was processed, 0 when it was refused.
    explicit BlockThread(std::function<int()> block)
        : m_Thread([this, block = std::move(block)] {
              while (!m_Stop.load()) m_Processed.fetch_add(block());
          })
    {
    }
    ~BlockThread()
    {
        m_Stop.store(true);
        m_Thread.join();
    }
    BlockThread(const BlockThread&) = delete;
    BlockThread& operator=(const BlockThread&) = delete;

    void WaitForAnotherBlock() const
    {
        const int before = m_Processed.load();
        while (m_Processed.load() == before) std::this_thread::yield();
    }
    int Processed() const { return m_Processed.load(); }

private:
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Processed{0};
    std::thread m_Thread;
};

}  // namespace dsp_test
