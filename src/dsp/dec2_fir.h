// The delay line of a decimate-by-two FIR that a digimode channel keeps for a mode that
// wants half the chain's sample rate.
#pragma once

#include <cstdint>

class CDec2FIR {
public:
    static constexpr int kTaps = 45;

    CDec2FIR();
    virtual ~CDec2FIR() = default;
    CDec2FIR(const CDec2FIR&) = delete;
    CDec2FIR& operator=(const CDec2FIR&) = delete;

    // The pointer back at the start of the delay line, every tap zeroed, marked initialised.
    void Reset();

    bool IsInitialised() const { return m_initialised != 0; }
    const float* NextPlace() const { return m_next; }
    const float* DelayLine() const { return m_delay; }

private:
    float* m_next;
    float m_delay[kTaps];
    uint8_t m_initialised;
};
