// Cross-correlation from complex spectra: X times conj(Y), one inverse real transform, the
// negative lags moved in front of the positive ones.
#include "dsp/cross_correlator.h"

#include <algorithm>
#include <cstring>

#include "dsp/fft_plan_cache.h"
#include "dsp/fft_wrappers.h"
#include "util/memory.h"

namespace {

// Bytes of count floats, or -1 when they do not fit the tracked allocator's 32-bit sizes.
int32_t FloatBytes(int64_t count)
{
    const int64_t bytes = count * static_cast<int64_t>(sizeof(float));
    return count < 0 || bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

float* NewZeroedFloats(const char* tag, int64_t count)
{
    const int32_t bytes = FloatBytes(count);
    if (bytes < 0) return nullptr;
    auto* p = static_cast<float*>(UTL_NamedMalloc(tag, bytes));
    if (p != nullptr) DSP_ZeroWords(p, static_cast<int32_t>(count));
    return p;
}

}  // namespace

void DSP_ZeroWords(void* array, int32_t count)
{
    if (array == nullptr || count <= 0) return;
    std::memset(array, 0, static_cast<size_t>(count) * 4u);
}

CCorrelator::~CCorrelator()
{
    FreeBuffers();
}

void CCorrelator::FreeBuffers()
{
    UTL_free(m_workRe);
    UTL_free(m_workIm);
    UTL_free(m_result);
    m_workRe = m_workIm = m_result = nullptr;
    m_workCapacity = 0;
    m_resultCapacity = 0;
    m_transformLength = 0;
}

int CCorrelator::Calculate(const float* x, const float* y, double scaleDivisor, int32_t binCount,
                           int32_t firstBin, int32_t lastBin, int method)
{
    if (x == nullptr) return -1;
    if (binCount < 64) return -2;
    if (firstBin < 0 || firstBin >= binCount || lastBin < 0 || lastBin >= binCount) return -3;
    if (method >= 1 && method <= 3) return -4;

    // 64 bits: twice a bin count near the 32-bit limit must fail the allocation, not wrap.
    const int64_t length = method == 0 ? 2 * static_cast<int64_t>(binCount & ~1) : 0;
    if (m_workCapacity < length || length < m_workCapacity / 4 || m_workRe == nullptr || m_workIm == nullptr) {
        UTL_free(m_workRe);
        UTL_free(m_workIm);
        m_workCapacity = 0;
        m_workRe = NewZeroedFloats("CorrelF1", 2 * length);
        m_workIm = NewZeroedFloats("CorrelF2", 2 * length);
        if (m_workRe == nullptr || m_workIm == nullptr) {
            UTL_free(m_workRe);
            UTL_free(m_workIm);
            m_workRe = m_workIm = nullptr;
            return -5;
        }
        m_workCapacity = static_cast<int32_t>(length);
    }
    if (m_resultCapacity < length || m_result == nullptr) {
        UTL_free(m_result);
        m_resultCapacity = 0;
        m_result = NewZeroedFloats("CorrelCo", length);
        if (m_result != nullptr) m_resultCapacity = static_cast<int32_t>(length);
    }
    if (m_resultCapacity < length) return -6;
    if (binCount < 4 || binCount > m_workCapacity) return 0;
    const int32_t n = static_cast<int32_t>(length);
    // The inverse transform exists for powers of two only.
    if (FFTPLAN_Log2OfPowerOfTwo(n) < 0) return 0;

    if (y == nullptr) y = x;
    const int32_t half = n / 2;
    for (int32_t i = 0; i <= half; ++i) {
        if (i < binCount && i >= firstBin && i <= lastBin) {
            const float xr = x[2 * i], xi = x[2 * i + 1], yr = y[2 * i], yi = y[2 * i + 1];
            m_workRe[i] = xr * yr + xi * yi;
            m_workIm[i] = xi * yr - xr * yi;
        } else {
            m_workRe[i] = 0.0f;
            m_workIm[i] = 0.0f;
        }
    }
    DSP_InverseRealFFT(n, m_workRe, m_workIm);

    double c = static_cast<double>(binCount) * 100.0 * 21762.0;
    if (scaleDivisor > 1.0) c /= scaleDivisor;
    for (int32_t k = 0; k < half; ++k) {
        m_result[k] = static_cast<float>(c * m_workRe[half + k]);
        m_result[half + k] = static_cast<float>(c * m_workRe[k]);
    }
    m_binCount = binCount;
    m_transformLength = n;
    return 1;
}

int32_t CCorrelator::GetMinLag() const
{
    return -std::min(m_resultCapacity, m_transformLength / 2);
}

int32_t CCorrelator::GetMaxLag() const
{
    return std::min(m_resultCapacity, m_transformLength / 2);
}

double CCorrelator::GetValue(int32_t lag) const
{
    if (m_result == nullptr) return 0.0;
    // Only the transform length's values belong to the last calculation; the array beyond
    // them may still hold an earlier, longer one's (the highest lag reaches one past them).
    const int64_t index = static_cast<int64_t>(lag) + m_transformLength / 2;
    const int64_t held = std::min(m_resultCapacity, m_transformLength);
    return index >= 0 && index < held ? m_result[index] : 0.0;
}
