// Filters, arctangents, array helpers and math-error handling of the DSP module.
#include "dsp/dsp_maths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/biquad_cascade.h"

std::atomic<int32_t> DSP_MathErrorCount{0};

namespace {

constexpr float kOutputLimit = 1e20F;
constexpr double kPi = 3.14159265358979323846;

int LimitedOrder(const T_DigitalFilter& filter)
{
    return std::clamp(filter.CoeffCount, 0, DSP_FILTER_MAX_COEFFS);
}

// One section of a transposed direct-form IIR filter of `order` poles, whose coefficients
// and states start at `base`.
float RunSection(T_DigitalFilter& f, int base, int order, float x)
{
    const float* b = f.B + base;
    const float* a = f.A + base;
    float* s = f.State + base;
    const float y = b[0] * x + s[0];
    for (int j = 1; j < order; ++j) s[j - 1] = b[j] * x + s[j] - a[j] * y;
    s[order - 1] = b[order] * x - a[order] * y;
    return y;
}

float RunDirectForm(T_DigitalFilter& f, int order, float x)
{
    if (order < 1) return f.B[0] * x;  // no delay elements: a plain gain
    float y = std::clamp(f.B[0] * x + f.State[0], -kOutputLimit, kOutputLimit);
    for (int j = 1; j < order; ++j) f.State[j - 1] = f.B[j] * x + f.State[j] - f.A[j] * y;
    f.State[order - 1] = f.B[order] * x - f.A[order] * y;
    return y;
}

float RunSections(T_DigitalFilter& f, int order, int slots, float x)
{
    const int sections = (order + 1) / slots;
    for (int s = 0; s < sections; ++s) x = RunSection(f, s * slots, slots - 1, x);
    return x;
}

float RunFir(T_DigitalFilter& f, int order, float x)
{
    const int length = order + 1;
    int pos = f.DelayPos;
    if (pos < 0 || pos >= length) pos = 0;
    pos = pos == 0 ? length - 1 : pos - 1;
    f.State[pos] = x;
    f.DelayPos = pos;
    float sum = 0.0F;
    int k = 0;
    for (int i = pos; i < length; ++i) sum += f.B[k++] * f.State[i];
    for (int i = 0; i < pos; ++i) sum += f.B[k++] * f.State[i];
    return sum;
}

}  // namespace

void DSP_InitFilter(T_DigitalFilter* filter, int clearCoefficients)
{
    if (filter == nullptr) return;
    if (clearCoefficients != 0) {
        filter->CoeffCount = 0;
        filter->IsRecursive = 0;
        filter->SectionOrder = 0;
        std::fill(std::begin(filter->B), std::end(filter->B), 0.0F);
        std::fill(std::begin(filter->A), std::end(filter->A), 0.0F);
    }
    std::fill(std::begin(filter->State), std::end(filter->State), 0.0F);
    filter->DelayPos = 0;
}

void DSP_RunFilter(const float* input, float* output, int count, T_DigitalFilter* filter)
{
    if (input == nullptr || output == nullptr || filter == nullptr) return;
    T_DigitalFilter& f = *filter;
    const int order = LimitedOrder(f);
    if (f.IsRecursive == 0) {
        for (int i = 0; i < count; ++i) output[i] = RunFir(f, order, input[i]);
        return;
    }
    const int sectionOrder = f.SectionOrder;
    if (sectionOrder == 0) {
        for (int i = 0; i < count; ++i) output[i] = RunDirectForm(f, order, input[i]);
    } else if (sectionOrder == 3) {
        const int sections = (order + 1) / 3;
        if (sections < 1) {
            if (output != input) std::memmove(output, input, static_cast<size_t>(std::max(count, 0)) * sizeof(float));
        } else {
            DSP_RunBiquadCascade(input, output, count, filter, sections);
        }
    } else if (sectionOrder >= 2) {
        for (int i = 0; i < count; ++i) output[i] = RunSections(f, order, sectionOrder, input[i]);
    }
}

double DSP_Atan2(double x, double y)
{
    if (y > 0.0) {
        if (x > 0.0) return std::atan(y / x);
        if (x == 0.0) return kPi / 2.0;
        return std::atan(y / x) + kPi;
    }
    if (y < 0.0) {
        if (x > 0.0) return std::atan(y / x);
        if (x == 0.0) return -kPi / 2.0;
        return std::atan(y / x) - kPi;
    }
    return x >= 0.0 ? 0.0 : kPi;
}

float DSP_FastAtan2(float x, float y)
{
    constexpr float kQuarterPi = 0.785398163F;
    constexpr float kThreeQuarterPi = 2.356194490F;
    float g = std::fabs(y) + 1e-30F;
    const float scale = std::fabs(x) + g;
    if (scale > 1.0F) {
        x /= scale;
        y /= scale;
        g = std::fabs(y) + 1e-30F;
    }
    float angle;
    if (x >= 0.0F) {
        const float r = (x - g) / (x + g);
        angle = kQuarterPi - 0.9817F * r + 0.1963F * r * r * r;
    } else {
        const float r = (x + g) / (g - x);
        angle = kThreeQuarterPi - 0.9817F * r + 0.1963F * r * r * r;
    }
    return y >= 0.0F ? angle : -angle;
}

void DSP_ComplexFirStep(int n, const float* coefficients, T_ComplexFloat* delayLine, int* position,
                        T_ComplexFloat* value)
{
    if (n < 1 || coefficients == nullptr || delayLine == nullptr || position == nullptr ||
        value == nullptr) {
        return;
    }
    int pos = *position;
    if (pos < 0 || pos >= n) pos = 0;
    pos = pos == 0 ? n - 1 : pos - 1;
    *position = pos;
    delayLine[pos] = *value;
    float re = 0.0F;
    float im = 0.0F;
    int k = 0;
    for (int i = pos; i < n; ++i, ++k) {
        re += coefficients[k] * delayLine[i].re;
        im += coefficients[k] * delayLine[i].im;
    }
    for (int i = 0; i < pos; ++i, ++k) {
        re += coefficients[k] * delayLine[i].re;
        im += coefficients[k] * delayLine[i].im;
    }
    value->re = re;
    value->im = im;
}

void DSP_FftShift(int n, float* re, float* im)
{
    DSP_SwapHalves(re, n);
    DSP_SwapHalves(im, n);
}

void DSP_SwapHalves(float* values, int n)
{
    if (values == nullptr || n < 2) return;
    const int half = n / 2;
    std::swap_ranges(values, values + half, values + half);
}

void DSP_SwapComplexHalves(T_ComplexFloat* values, int n)
{
    if (values == nullptr || n < 2) return;
    const int half = n / 2;
    std::swap_ranges(values, values + half, values + half);
}

void DSP_ZeroFloats(float* values, int n)
{
    if (values == nullptr || n < 1) return;
    std::fill(values, values + n, 0.0F);
}

void DSP_ClampInt(int* value, int minimum, int maximum)
{
    if (value == nullptr) return;
    if (*value < minimum) *value = minimum;
    if (*value > maximum) *value = maximum;
}

void DSP_ResampleLinear(float* values, int sourceLength, int targetLength)
{
    if (values == nullptr || sourceLength < 1 || targetLength < 1) return;
    const float step = static_cast<float>(sourceLength) / static_cast<float>(targetLength);
    const float last = static_cast<float>(sourceLength - 1);
    auto valueAt = [&](int target) {
        const float c = std::clamp(static_cast<float>(target) * step, 0.0F, last);
        const int i = static_cast<int>(c);
        const float f = c - static_cast<float>(i);
        if (f == 0.0F) return values[i];  // on a source point (its neighbour may be gone)
        const float next = i + 1 < sourceLength ? values[i + 1] : values[i];
        return (1.0F - f) * values[i] + f * next;
    };
    // Growing runs backwards and shrinking forwards, so every source value is read before
    // its place is overwritten.
    if (targetLength > sourceLength) {
        for (int b = targetLength - 1; b >= 0; --b) values[b] = valueAt(b);
    } else {
        for (int b = 0; b < targetLength; ++b) values[b] = valueAt(b);
    }
}

int DSP_MathErrorHandler(T_MathErrorRecord* error)
{
    DSP_MathErrorCount.fetch_add(1, std::memory_order_relaxed);
    if (error == nullptr) return 1;
    const bool isLog10 = error->FunctionName != nullptr && std::strcmp(error->FunctionName, "log10") == 0;
    error->Result = isLog10 ? -100.0 : 0.0;
    return 1;
}

double DSP_SafeLog10(double x)
{
    if (x > 0.0) return std::log10(x);
    T_MathErrorRecord error{x == 0.0 ? DSP_MATH_SINGULARITY : DSP_MATH_DOMAIN, "log10", x, 0.0, 0.0};
    DSP_MathErrorHandler(&error);
    return error.Result;
}
