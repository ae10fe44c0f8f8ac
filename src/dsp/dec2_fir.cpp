// The half-rate FIR's delay line: created uninitialised, reset by its channel.
#include "dsp/dec2_fir.h"

#include <algorithm>

CDec2FIR::CDec2FIR() : m_next(m_delay), m_delay{}, m_initialised(0) {}

void CDec2FIR::Reset()
{
    m_next = m_delay;
    std::fill(m_delay, m_delay + kTaps, 0.0f);
    m_initialised = 1;
}
