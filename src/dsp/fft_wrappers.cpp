// The DSP_ FFT wrappers over FFTW. FFTW runs a plan on new arrays only when they are laid
// out like the planning arrays (for split re/im arrays even the distance between the two
// must match), so each split transform copies the caller's arrays into an interleaved work
// buffer of this thread, runs the cached in-place plan there, and copies the result back.
// The interleaved entries run the plan on the caller's array itself when it has FFTW's
// alignment, which saves those copies on hot paths. The work buffer grows to the largest size
// a thread has used and is then reused: no allocation in the steady state. Each call looks
// its plan up again, so it takes a measured plan as soon as one is swapped in.
#include "dsp/fft_wrappers.h"

#include <algorithm>
#include <cstddef>

#include "dsp/fft_plan_cache.h"
#include "util/error_history.h"

namespace {

// One growing, FFTW-aligned buffer per thread and precision.
template <typename Real>
class WorkBuffer {
public:
    WorkBuffer() = default;
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    ~WorkBuffer() { Free(data_); }

    // Room for `count` reals; null when it cannot be had.
    Real* Get(size_t count)
    {
        if (count > capacity_) {
            Free(data_);
            data_ = static_cast<Real*>(Allocate(count * sizeof(Real)));
            capacity_ = data_ != nullptr ? count : 0;
        }
        return data_;
    }

private:
    static void* Allocate(size_t bytes)
    {
        if constexpr (sizeof(Real) == sizeof(float)) return fftwf_malloc(bytes);
        return fftw_malloc(bytes);
    }
    static void Free(Real* p)
    {
        if constexpr (sizeof(Real) == sizeof(float)) {
            fftwf_free(p);
        } else {
            fftw_free(p);
        }
    }
    Real* data_ = nullptr;
    size_t capacity_ = 0;
};

thread_local WorkBuffer<float> t_floatWork;
thread_local WorkBuffer<double> t_doubleWork;

WorkBuffer<float>& Work(float*)
{
    return t_floatWork;
}
WorkBuffer<double>& Work(double*)
{
    return t_doubleWork;
}

void Execute(fftwf_plan p, T_FftPlanKind kind, float* buffer)
{
    auto* complex = reinterpret_cast<fftwf_complex*>(buffer);
    switch (kind) {
    case T_FftPlanKind::ComplexInPlace:
    case T_FftPlanKind::ComplexInverseInPlace: fftwf_execute_dft(p, complex, complex); break;
    case T_FftPlanKind::RealInPlace: fftwf_execute_dft_r2c(p, buffer, complex); break;
    case T_FftPlanKind::RealInverseInPlace: fftwf_execute_dft_c2r(p, complex, buffer); break;
    default: break;
    }
}

void Execute(fftw_plan p, T_FftPlanKind kind, double* buffer)
{
    auto* complex = reinterpret_cast<fftw_complex*>(buffer);
    switch (kind) {
    case T_FftPlanKind::ComplexInPlace: fftw_execute_dft(p, complex, complex); break;
    case T_FftPlanKind::RealInPlace: fftw_execute_dft_r2c(p, buffer, complex); break;
    case T_FftPlanKind::RealInverseInPlace: fftw_execute_dft_c2r(p, complex, buffer); break;
    default: break;
    }
}

fftwf_plan PlanFor(T_FftPlanKind kind, int log2n, float*)
{
    return FFTPLAN_GetFloatPlan(kind, log2n);
}

fftw_plan PlanFor(T_FftPlanKind kind, int log2n, double*)
{
    return FFTPLAN_GetDoublePlan(kind, log2n);
}

// A plan and a work buffer of 2 (n + 1) reals for an n-point transform; `buffer` is null
// (after DEBUG_BreakHook) for a size that is not a power of two, null arrays, or a plan or
// buffer that cannot be had.
template <typename Real>
struct Job {
    Job(T_FftPlanKind kind, int n, const Real* re, const Real* im) : kind(kind)
    {
        const int log2n = FFTPLAN_Log2OfPowerOfTwo(n);
        if (log2n >= 0 && re != nullptr && im != nullptr) {
            plan = PlanFor(kind, log2n, static_cast<Real*>(nullptr));
            if (plan != nullptr) buffer = Work(static_cast<Real*>(nullptr)).Get(2 * (static_cast<size_t>(n) + 1));
        }
        if (buffer == nullptr) DEBUG_BreakHook();
    }
    void Run() { Execute(plan, kind, buffer); }

    T_FftPlanKind kind;
    decltype(PlanFor(kind, 0, static_cast<Real*>(nullptr))) plan = nullptr;
    Real* buffer = nullptr;
};

// Forward complex DFT; with `swap` the real and imaginary arrays trade places on the way in
// and out, which turns the forward transform into the backward one.
template <typename Real>
void ComplexTransform(int n, Real* re, Real* im, bool swap, Real scale)
{
    Job<Real> job(T_FftPlanKind::ComplexInPlace, n, re, im);
    if (job.buffer == nullptr) return;
    Real* first = swap ? im : re;
    Real* second = swap ? re : im;
    Real* b = job.buffer;
    for (int i = 0; i < n; ++i) {
        b[2 * i] = first[i];
        b[2 * i + 1] = second[i];
    }
    job.Run();
    for (int i = 0; i < n; ++i) {
        first[i] = b[2 * i] * scale;
        second[i] = b[2 * i + 1] * scale;
    }
}

template <typename Real>
void ForwardReal(int n, Real* re, Real* im)
{
    Job<Real> job(T_FftPlanKind::RealInPlace, n, re, im);
    if (job.buffer == nullptr) return;
    Real* b = job.buffer;
    for (int i = 0; i < n; ++i) b[i] = re[i];
    job.Run();
    for (int k = 0; k <= n / 2; ++k) {
        re[k] = b[2 * k];
        im[k] = b[2 * k + 1];
    }
    // The upper half is the conjugate mirror of the lower.
    for (int k = n / 2 + 1; k < n; ++k) {
        re[k] = re[n - k];
        im[k] = -im[n - k];
    }
}

template <typename Real>
void InverseReal(int n, Real* re, Real* im)
{
    Job<Real> job(T_FftPlanKind::RealInverseInPlace, n, re, im);
    if (job.buffer == nullptr) return;
    Real* b = job.buffer;
    for (int k = 0; k <= n / 2; ++k) {
        b[2 * k] = re[k];
        b[2 * k + 1] = im[k];
    }
    job.Run();
    const Real scale = Real(1) / static_cast<Real>(n);
    for (int i = 0; i < n; ++i) {
        re[i] = b[i] * scale;
        im[i] = 0;
    }
}

// An in-place transform of the caller's interleaved array: run right there when the array
// has FFTW's alignment, else through the work buffer. `floats` is the array's length.
void InterleavedTransform(T_FftPlanKind kind, int n, float* data, size_t floats)
{
    Job<float> job(kind, n, data, data);
    if (job.buffer == nullptr) return;
    if (fftwf_alignment_of(data) == 0) {
        Execute(job.plan, kind, data);
        return;
    }
    std::copy(data, data + floats, job.buffer);
    job.Run();
    std::copy(job.buffer, job.buffer + floats, data);
}

}  // namespace

void DSP_FFT_Interleaved(int n, float* data)
{
    InterleavedTransform(T_FftPlanKind::ComplexInPlace, n, data, 2 * static_cast<size_t>(n > 0 ? n : 0));
}

void DSP_InverseFFT_Interleaved(int n, float* data)
{
    InterleavedTransform(T_FftPlanKind::ComplexInverseInPlace, n, data, 2 * static_cast<size_t>(n > 0 ? n : 0));
}

void DSP_RealFFT_Interleaved(int n, float* data)
{
    InterleavedTransform(T_FftPlanKind::RealInPlace, n, data, static_cast<size_t>(n > 0 ? n : 0) + 2);
}

void DSP_InverseRealFFT_Interleaved(int n, float* data)
{
    InterleavedTransform(T_FftPlanKind::RealInverseInPlace, n, data, static_cast<size_t>(n > 0 ? n : 0) + 2);
}

void DSP_FFT(int n, float* re, float* im)
{
    ComplexTransform(n, re, im, false, 1.0F);
}

void DSP_FFT_Double(int n, double* re, double* im)
{
    ComplexTransform(n, re, im, false, 1.0);
}

void DSP_InverseFFT(int n, float* re, float* im)
{
    ComplexTransform(n, re, im, true, 1.0F / static_cast<float>(n > 0 ? n : 1));
}

void DSP_RealFFT(int n, float* re, float* im)
{
    ForwardReal(n, re, im);
}

void DSP_RealFFT_Double(int n, double* re, double* im)
{
    ForwardReal(n, re, im);
}

void DSP_InverseRealFFT(int n, float* re, float* im)
{
    InverseReal(n, re, im);
}

void DSP_InverseRealFFT_Double(int n, double* re, double* im)
{
    InverseReal(n, re, im);
}
