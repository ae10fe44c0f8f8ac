// The moving average of the time-domain scope: up to many thousands of samples kept in at
// most 256 slots, each slot holding one sample or the sum of a group of samples.
#pragma once

#include <cstdint>

class CMovingAvrgFilter {
public:
    CMovingAvrgFilter() = default;
    virtual ~CMovingAvrgFilter();
    CMovingAvrgFilter(const CMovingAvrgFilter&) = delete;
    CMovingAvrgFilter& operator=(const CMovingAvrgFilter&) = delete;

    // Lengths above 256 are kept in groups of (L + 256) / 256 samples in L / group slots.
    // New slots (zeroed, sum and count cleared) only when the slot count or group size
    // changes; a failed allocation leaves no slots.
    void SetLength(int32_t length);
    void Clear();
    // The average of the last samples up to the length; x itself for L <= 1 or without slots.
    double ProcessSample(double x, int32_t length);

    int32_t GroupSize() const { return m_groupSize; }
    int32_t SlotCount() const { return m_slotCount; }
    int32_t SampleCount() const { return m_count; }
    int32_t Length() const { return m_length; }

private:
    double m_sum = 0.0;
    int32_t m_count = 0;
    int32_t m_inGroup = 0;
    int32_t m_groupSize = 1;
    int32_t m_length = 0;
    double* m_slots = nullptr;
    int32_t m_slotCount = 0;
    int32_t m_currentSlot = 0;
};
