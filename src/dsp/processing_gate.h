// The hand-over between the sound thread, which runs a block inside its buffers, and the
// thread that halts the block to resize or free them. Processing counts itself inside before
// it looks at the halted flag; halting sets the flag and then waits until nobody is inside.
// Both sides use sequentially consistent operations, so at least one of them sees the other:
// either processing sees the flag and stays out, or halting sees it inside and waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class T_ProcessingGate {
public:
    // Processing side: true when the caller may use the buffers; it must call Leave then.
    bool Enter()
    {
        m_Inside.fetch_add(1, std::memory_order_seq_cst);
        if (m_Halted.load(std::memory_order_seq_cst) != 0) {
            m_Inside.fetch_sub(1, std::memory_order_release);
            return false;
        }
        return true;
    }
    void Leave() { m_Inside.fetch_sub(1, std::memory_order_release); }

    // Configuring side: after HaltAndWait nobody is inside the buffers until Resume.
    void HaltAndWait()
    {
        m_Halted.store(1, std::memory_order_seq_cst);
        while (m_Inside.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    }
    void Resume() { m_Halted.store(0, std::memory_order_seq_cst); }

    // The flag as it is now; processing re-reads it to leave a long block early.
    bool IsHalted() const { return m_Halted.load(std::memory_order_relaxed) != 0; }
    // Calls inside right now (tests watch a block being processed).
    int32_t Inside() const { return m_Inside.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_Halted{1};
    std::atomic<int32_t> m_Inside{0};
};

// Holds the gate for one call when it could be entered.
class T_ProcessingGateUse {
public:
    explicit T_ProcessingGateUse(T_ProcessingGate& gate) : m_Gate(gate), m_Ok(gate.Enter()) {}
    ~T_ProcessingGateUse()
    {
        if (m_Ok) m_Gate.Leave();
    }
    T_ProcessingGateUse(const T_ProcessingGateUse&) = delete;
    T_ProcessingGateUse& operator=(const T_ProcessingGateUse&) = delete;
    bool Ok() const { return m_Ok; }

private:
    T_ProcessingGate& m_Gate;
    bool m_Ok;
};
