// The reassigned spectrum's computation and its two contexts.
#include "dsp/reassigned_spectrum.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "dsp/analyser_fft.h"
#include "dsp/dsp_maths.h"
#include "dsp/fft_wrappers.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/units.h"

T_RaspContext RASP_Contexts[RASP_NUM_CONTEXTS];

namespace {

bool g_Initialised = false;

float* AllocFloats(const char* tag, int64_t count)
{
    if (count <= 0 || count > INT32_MAX / static_cast<int64_t>(sizeof(float))) return nullptr;
    auto* p = static_cast<float*>(UTL_NamedMalloc(tag, static_cast<int32_t>(count * sizeof(float))));
    if (p != nullptr) std::memset(p, 0, static_cast<size_t>(count) * sizeof(float));
    return p;
}

void Free(float*& p)
{
    UTL_free(p);
    p = nullptr;
}

int Fail()
{
    DEBUG_BreakHook();
    return 0;
}

bool IsPowerOfTwo(int n)
{
    return n >= 4 && (n & (n - 1)) == 0;
}

// Angle of a x conj(b).
double AngleOfProduct(double aRe, double aIm, double bRe, double bIm)
{
    return std::atan2(aIm * bRe - aRe * bIm, aRe * bRe + aIm * bIm);
}

}  // namespace

void RASP_Init()
{
    for (T_RaspContext& c : RASP_Contexts) std::memset(&c, 0, sizeof c);
    g_Initialised = true;
}

void RASP_Exit()
{
    for (T_RaspContext& c : RASP_Contexts) {
        if (RASP_IsValidContext(&c)) RASP_FreeContext(&c);
        c.Valid = 0;
    }
    g_Initialised = false;
}

bool RASP_IsInitialised()
{
    return g_Initialised;
}

bool RASP_IsValidContext(const T_RaspContext* context)
{
    return (context == &RASP_Contexts[0] || context == &RASP_Contexts[1]) && context->Valid == RASP_VALID;
}

void RASP_FreeTransformBuffers(T_RaspContext* context)
{
    Free(context->Window);
    Free(context->Re);
    Free(context->Im);
    Free(context->DelayedRe);
    Free(context->DelayedIm);
    context->FftLength = 0;
}

bool RASP_AllocTransformBuffers(T_RaspContext* context, int fftLength, int windowType)
{
    RASP_FreeTransformBuffers(context);
    context->Window = AllocFloats("RASpWin", fftLength);
    if (context->Window == nullptr) return false;
    context->CoherentGain = DSP_MakeWindow(context->Window, fftLength, windowType);
    context->Re = AllocFloats("RASpSTr", fftLength);
    context->Im = AllocFloats("RASpSTi", fftLength);
    context->DelayedRe = AllocFloats("RASpSTdr", fftLength);
    context->DelayedIm = AllocFloats("RASpSTdi", fftLength);
    if (context->Re == nullptr || context->Im == nullptr || context->DelayedRe == nullptr ||
        context->DelayedIm == nullptr) {
        RASP_FreeTransformBuffers(context);
        return false;
    }
    context->FftLength = fftLength;
    context->WindowType = windowType;
    return true;
}

void RASP_FreeCells(T_RaspContext* context)
{
    Free(context->Cells);
    for (float*& row : context->RowPointers) row = nullptr;
    context->CellRows = 0;
    context->CellColumns = 0;
}

bool RASP_AllocCells(T_RaspContext* context, int32_t rows, int32_t columns)
{
    if (rows < 1 || columns < 1 || rows > RASP_MAX_CELL_ROWS || columns > RASP_MAX_CELL_COLUMNS) return false;
    if (context->Cells != nullptr && context->CellRows == rows && context->CellColumns == columns) return true;
    RASP_FreeCells(context);
    context->Cells = AllocFloats("RASpCell", static_cast<int64_t>(rows) * columns);
    if (context->Cells == nullptr) return false;
    for (int32_t r = 0; r < rows; ++r) context->RowPointers[r] = context->Cells + static_cast<int64_t>(r) * columns;
    context->CellRows = rows;
    context->CellColumns = columns;
    return true;
}

void RASP_FreeContext(T_RaspContext* context)
{
    RASP_FreeTransformBuffers(context);
    RASP_FreeCells(context);
}

void RASP_ResetContext(T_RaspContext* context)
{
    if (RASP_IsValidContext(context)) RASP_FreeContext(context);
    std::memset(context, 0, sizeof *context);
    context->Valid = RASP_VALID;
}

void RASP_DelayIndex(T_RaspContext* context, double* tag, int delay)
{
    if (tag == nullptr) return;
    if (delay < 0) delay = 0;
    if (delay > RASP_TAG_DELAY_ENTRIES - 1) delay = RASP_TAG_DELAY_ENTRIES - 1;
    constexpr int32_t kMask = RASP_TAG_DELAY_ENTRIES - 1;
    const int32_t now = context->TagIndex & kMask;
    context->TagRing[now][0] = static_cast<float>(tag[0]);
    context->TagRing[now][1] = static_cast<float>(tag[1]);
    const int32_t then = (now - delay) & kMask;
    tag[0] = context->TagRing[then][0];
    tag[1] = context->TagRing[then][1];
    context->TagIndex = (now + 1) & kMask;
}

int RASP_ComputeSpectrum(T_SPECTRUM** spectrum, int row, const float* samples, int fftLength, bool complexInput,
                         int hop, const T_ChunkInfo* chunkInfo, int windowType, double* tag)
{
    const int N = fftLength;
    if (!g_Initialised || row < 0 || row >= RASP_NUM_CONTEXTS) return Fail();
    if (spectrum == nullptr || samples == nullptr || chunkInfo == nullptr || !IsPowerOfTwo(N)) return Fail();
    const double rate = chunkInfo->PrecSamplingRate;
    if (!(rate > 0.0)) return Fail();
    const int n = complexInput ? N : N / 2 + 1;

    T_RaspContext* c = &RASP_Contexts[row];
    if (!RASP_IsValidContext(c)) RASP_ResetContext(c);
    if (c->FftLength != N || c->WindowType != windowType || c->Window == nullptr) {
        if (!RASP_AllocTransformBuffers(c, N, windowType)) return Fail();
    }
    c->SampleRate = rate;
    c->NrOfBins = n;
    c->Hop = hop;
    c->Channel = row;

    T_SPECTRUM* s = *spectrum;
    const int32_t capacity = IsValidSpectrum(s) ? GetSpectrumMaxBins(s) : 0;
    if (s == nullptr || s->iDataType != SPECTRUM_TYPE_REASSIGNED || capacity < n || capacity > 2 * n) {
        DeleteSpectrum(spectrum);
        *spectrum = NewSpectrum(SPECTRUM_TYPE_REASSIGNED, 1, n);
        s = *spectrum;
        if (s == nullptr) return Fail();
    }
    s->dblBinWidth_Hz = rate / N;
    s->dblFreqOffset_Hz = complexInput ? -rate / 2.0 : 0.0;
    s->dblVfoFreq_Hz = 0.0;
    s->iNrOfBins = n;
    s->iFftSize = N;
    s->iScaleUnit = UNIT_NORM_POWER;
    s->dblScaleFactor = 1.0;
    s->dblScaleOffset = 0.0;
    s->iAvrgCount = 0;
    s->iWindowFunc = windowType;
    s->iChannel = row;
    s->dblUnixTime = static_cast<double>(static_cast<long double>(chunkInfo->UnixTime) - N / (2.0L * rate));
    s->dblLatDeg = chunkInfo->GpsLatitude;
    s->dblLonDeg = chunkInfo->GpsLongitude;
    s->dblMASL = chunkInfo->GpsHeightASL;
    s->dblVel_kmh = chunkInfo->GpsSpeedKmh;

    const float* w = c->Window;
    if (complexInput) {
        for (int i = 0; i < N; ++i) {
            c->Re[i] = samples[2 * i] * w[i];
            c->Im[i] = samples[2 * i + 1] * w[i];
        }
        c->DelayedRe[0] = 0.0f;
        c->DelayedIm[0] = 0.0f;
        for (int j = 1; j < N; ++j) {
            c->DelayedRe[j] = samples[2 * (j - 1)] * w[j];
            c->DelayedIm[j] = samples[2 * (j - 1) + 1] * w[j];
        }
        DSP_FFT(N, c->Re, c->Im);
        DSP_FFT(N, c->DelayedRe, c->DelayedIm);
        DSP_FftShift(N, c->Re, c->Im);
        DSP_FftShift(N, c->DelayedRe, c->DelayedIm);
    } else {
        for (int i = 0; i < N; ++i) c->Re[i] = samples[i] * w[i];
        c->DelayedRe[0] = 0.0f;
        for (int j = 1; j < N; ++j) c->DelayedRe[j] = samples[j - 1] * w[j];
        DSP_RealFFT(N, c->Re, c->Im);
        DSP_RealFFT(N, c->DelayedRe, c->DelayedIm);
    }

    const double range = chunkInfo->SampleValueRange;
    const double powerScale = 1.0 / RASP_Square(N * range / 4.0);
    const double frequencyScale = rate / (2.0 * std::numbers::pi);
    const double timeScale = N / (2.0 * std::numbers::pi * rate);
    float* out = SpectrumFloats(s);
    for (int k = 0; k < n; ++k) {
        const double re = c->Re[k], im = c->Im[k];
        const int previous = k > 0 ? k - 1 : 0;
        double timeAngle = AngleOfProduct(re, im, c->Re[previous], c->Im[previous]);
        if (timeAngle < 0.0) timeAngle += 2.0 * std::numbers::pi;
        out[3 * k] = static_cast<float>((re * re + im * im) * powerScale);
        out[3 * k + 1] =
            static_cast<float>(AngleOfProduct(re, im, c->DelayedRe[k], c->DelayedIm[k]) * frequencyScale);
        out[3 * k + 2] = static_cast<float>(timeAngle * timeScale);
    }
    if (tag != nullptr) RASP_DelayIndex(c, tag, hop > 0 ? n / hop : 0);
    return 1;
}
