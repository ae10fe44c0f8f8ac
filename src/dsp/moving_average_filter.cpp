// The scope's moving average: a running sum over a ring of slots.
#include "dsp/moving_average_filter.h"

#include <cstring>

#include "util/memory.h"

namespace {
// Lets the rounding errors of the running sum decay instead of piling up for hours.
constexpr double kLeak = 0.9999999;
constexpr int32_t kMaxSlots = 256;
}  // namespace

CMovingAvrgFilter::~CMovingAvrgFilter()
{
    UTL_free(m_slots);
}

void CMovingAvrgFilter::SetLength(int32_t length)
{
    int32_t group = 1;
    int32_t slots = length;
    if (length > kMaxSlots) {
        group = static_cast<int32_t>((static_cast<int64_t>(length) + kMaxSlots) / kMaxSlots);
        slots = length / group;
    }
    // Slots summed in groups of another size would make the sample count wrong, so a new
    // group size starts afresh just as a new slot count does.
    const bool reshape = slots != m_slotCount || group != m_groupSize || m_slots == nullptr;
    m_length = length;
    m_groupSize = group;
    if (!reshape) return;
    UTL_free(m_slots);
    m_slots = nullptr;
    m_slotCount = slots;
    if (slots > 0) {
        m_slots = static_cast<double*>(
            UTL_NamedMalloc("MovgAvFi", static_cast<int32_t>(slots * static_cast<int32_t>(sizeof(double)))));
    }
    Clear();
}

void CMovingAvrgFilter::Clear()
{
    if (m_slots != nullptr) std::memset(m_slots, 0, static_cast<size_t>(m_slotCount) * sizeof(double));
    m_sum = 0.0;
    m_count = 0;
    m_inGroup = 0;
    m_currentSlot = 0;
}

double CMovingAvrgFilter::ProcessSample(double x, int32_t length)
{
    if (length != m_length) SetLength(length);
    if (length <= 1 || m_slots == nullptr || m_slotCount <= 0) return x;

    m_sum = (m_sum + x) * kLeak;
    ++m_count;
    if (m_currentSlot >= m_slotCount) m_currentSlot = 0;
    if (m_groupSize == 1 && m_length <= m_slotCount) {
        const double old = m_slots[m_currentSlot];
        m_slots[m_currentSlot++] = x;
        if (m_count > m_length) {
            m_sum -= old;
            --m_count;
        }
    } else {
        m_slots[m_currentSlot] += x;
        if (++m_inGroup >= m_groupSize) {
            int32_t next = m_currentSlot + 1;
            if (next >= m_slotCount) next = 0;
            // The next slot is about to take the new group. Once every slot holds a group it
            // carries the oldest one, whose samples must leave the sum before the slot is
            // cleared, or they would stay in the sum for good.
            const int64_t held = static_cast<int64_t>(m_slotCount - 1) * m_groupSize;
            if (m_count > m_length || m_count > held) {
                m_sum -= m_slots[next];
                m_count -= m_groupSize;
            }
            m_slots[next] = 0.0;
            m_currentSlot = next;
            m_inGroup = 0;
        }
    }
    return m_count > 0 ? m_sum / m_count : x;
}
