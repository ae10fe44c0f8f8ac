// The band-limited sample-rate converter: filter design, opening and closing, and the
// conversion loop with its two filter walks (factors from 1 up, and below 1).
#include "dsp/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "util/memory.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutOff = 0.45;  // filter edge relative to the lower of the two rates
constexpr double kKaiserBeta = 6.0;
constexpr const char* kTag = "Resample";

// The largest number of floats one tracked block may hold (its size in bytes is 32-bit).
constexpr double kMaxBlockFloats = (std::numeric_limits<int32_t>::max() - 64) / sizeof(float);

int32_t ZeroCrossingsForQuality(int quality) {
    if (quality == CFG_RESAMPLE_QUALITY_LOW) return 3;
    if (quality == CFG_RESAMPLE_QUALITY_HIGH) return 35;
    return 11;
}

float* AllocateFloats(double count) {
    if (!(count >= 1.0) || count > kMaxBlockFloats) return nullptr;
    return static_cast<float*>(
        UTL_NamedMalloc(kTag, static_cast<int32_t>(count) * static_cast<int32_t>(sizeof(float))));
}

// Designs the low-pass in double precision and keeps it as floats.
float* MakeFilterTable(int32_t wingLength) {
    const int64_t bytes = static_cast<int64_t>(wingLength) * static_cast<int64_t>(sizeof(double));
    auto* design = static_cast<double*>(UTL_NamedMalloc(kTag, static_cast<int32_t>(bytes)));
    float* table = AllocateFloats(wingLength);
    if (design != nullptr && table != nullptr) {
        FILTERKIT_DesignLowpass(design, wingLength, kCutOff, kKaiserBeta,
                                RESAMPLE_PHASES_PER_CROSSING);
        for (int32_t i = 0; i < wingLength; ++i) table[i] = static_cast<float>(design[i]);
    } else {
        UTL_free(table);
        table = nullptr;
    }
    UTL_free(design);
    return table;
}

// Row k holds table[k], table[k + 4096] ... (WingLength / 4096 values per row).
float* MakePhaseTable(const float* table, int32_t wingLength) {
    float* rows = AllocateFloats(wingLength);
    if (rows == nullptr || table == nullptr) {
        UTL_free(rows);
        return nullptr;
    }
    const int32_t perRow = wingLength / RESAMPLE_PHASES_PER_CROSSING;
    for (int32_t k = 0; k < RESAMPLE_PHASES_PER_CROSSING; ++k) {
        for (int32_t m = 0; m < perRow; ++m)
            rows[k * perRow + m] = table[k + RESAMPLE_PHASES_PER_CROSSING * m];
    }
    return rows;
}

// Moves as many pending values as fit to the caller's output and closes the gap in front.
int HandOutPending(T_ResampleState* s, float* output, int capacity) {
    const int n = std::min(capacity, s->OutputPending);
    if (n <= 0) return 0;
    std::memcpy(output, s->OutputBuffer, static_cast<size_t>(n) * sizeof(float));
    s->OutputPending -= n;
    std::memmove(s->OutputBuffer, s->OutputBuffer + n,
                 static_cast<size_t>(s->OutputPending) * sizeof(float));
    return n;
}

// One wing of one output value in progress: the table index (or, for the stretched filter,
// the table position), the input value it meets, and the terms still to add.
struct T_WingWalk {
    double h;  // table position of the next term
    const float* x;
    int step;  // -1 left wing, +1 right wing
    int end;   // table index at which the wing ends
};

T_WingWalk StartWing(int wingLength, const float* x, double phase, int step, double dh) {
    T_WingWalk w{phase * dh, x, step, wingLength};
    if (step > 0) {
        // The right wing stops one coefficient earlier, and at phase 0 the centre coefficient
        // belongs to the left wing.
        --w.end;
        if (phase == 0.0) w.h += dh;
    }
    return w;
}

// Terms the wing still has: table positions h, h + dh, ... below end.
int TermsLeft(const T_WingWalk& w, double dh) {
    if (!(static_cast<int>(w.h) < w.end)) return 0;
    // Counted as the loop counts them (truncation of each position), so the split between
    // the shared loop and the tail below never changes which terms are summed.
    int n = static_cast<int>((w.end - w.h) / dh);
    while (n > 0 && !(static_cast<int>(w.h + (n - 1) * dh) < w.end)) --n;
    while (static_cast<int>(w.h + n * dh) < w.end) ++n;
    return n;
}

// Adds the wing's remaining terms to v, in table order.
float FinishWing(const float* table, T_WingWalk& w, double dh, float v) {
    for (int k = static_cast<int>(w.h); k < w.end; k = static_cast<int>(w.h)) {
        v += table[k] * *w.x;
        w.h += dh;
        w.x += w.step;
    }
    return v;
}

// Two output values at a time: their four wings are independent sums, so running them side
// by side keeps the additions from waiting on each other. Every wing still adds its terms in
// table order, so the values equal those of one wing walked after the other.
void TwoOutputsDown(const float* table, int wingLength, const float* x0, double phase0,
                    const float* x1, double phase1, double dh, float* v0, float* v1) {
    T_WingWalk w[4] = {StartWing(wingLength, x0, phase0, -1, dh),
                       StartWing(wingLength, x0 + 1, 1.0 - phase0, 1, dh),
                       StartWing(wingLength, x1, phase1, -1, dh),
                       StartWing(wingLength, x1 + 1, 1.0 - phase1, 1, dh)};
    const int shared = std::min(std::min(TermsLeft(w[0], dh), TermsLeft(w[1], dh)),
                                std::min(TermsLeft(w[2], dh), TermsLeft(w[3], dh)));
    float a0 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    for (int m = 0; m < shared; ++m) {
        a0 += table[static_cast<int>(w[0].h)] * w[0].x[-m];
        a1 += table[static_cast<int>(w[1].h)] * w[1].x[m];
        a2 += table[static_cast<int>(w[2].h)] * w[2].x[-m];
        a3 += table[static_cast<int>(w[3].h)] * w[3].x[m];
        for (T_WingWalk& wing : w) wing.h += dh;
    }
    for (T_WingWalk& wing : w) wing.x += wing.step * shared;
    *v0 = FinishWing(table, w[0], dh, a0) + FinishWing(table, w[1], dh, a1);
    *v1 = FinishWing(table, w[2], dh, a2) + FinishWing(table, w[3], dh, a3);
}

// From a factor of 1 up every wing takes the table at one phase and every 4096th value after
// it. The phase table holds those values side by side (row k: table[k], table[k + 4096] ...),
// so a wing reads one short row instead of one value from each of many cache lines.
struct T_PhaseRow {
    const float* c;  // first coefficient of the wing
    int n;           // its number of terms
};

T_PhaseRow PhaseRow(const T_ResampleState* s, double phase, int step) {
    const int perRow = s->WingLength / RESAMPLE_PHASES_PER_CROSSING;
    const double p = phase * RESAMPLE_PHASES_PER_CROSSING;
    int k = static_cast<int>(p);
    int end = s->WingLength;
    if (step > 0) {
        --end;
        if (p == 0.0) k += RESAMPLE_PHASES_PER_CROSSING;
    }
    const int row = k % RESAMPLE_PHASES_PER_CROSSING;
    const int first = k / RESAMPLE_PHASES_PER_CROSSING;
    // Terms k, k + 4096 ... below end.
    const int n =
        k < end ? (end - k + RESAMPLE_PHASES_PER_CROSSING - 1) / RESAMPLE_PHASES_PER_CROSSING : 0;
    return T_PhaseRow{s->PhaseTable + row * perRow + first, n};
}

float RowSum(const T_PhaseRow& r, const float* x, int step, int from, float v) {
    for (int m = from; m < r.n; ++m) v += r.c[m] * x[step * m];
    return v;
}

void TwoOutputsUp(const T_ResampleState* s, const float* x0, double phase0, const float* x1,
                  double phase1, float* v0, float* v1) {
    const T_PhaseRow r0 = PhaseRow(s, phase0, -1);
    const T_PhaseRow r1 = PhaseRow(s, 1.0 - phase0, 1);
    const T_PhaseRow r2 = PhaseRow(s, phase1, -1);
    const T_PhaseRow r3 = PhaseRow(s, 1.0 - phase1, 1);
    const int shared = std::min(std::min(r0.n, r1.n), std::min(r2.n, r3.n));
    const float* y1 = x0 + 1;
    const float* y3 = x1 + 1;
    float a0 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    for (int m = 0; m < shared; ++m) {
        a0 += r0.c[m] * x0[-m];
        a1 += r1.c[m] * y1[m];
        a2 += r2.c[m] * x1[-m];
        a3 += r3.c[m] * y3[m];
    }
    *v0 = RowSum(r0, x0, -1, shared, a0) + RowSum(r1, y1, 1, shared, a1);
    *v1 = RowSum(r2, x1, -1, shared, a2) + RowSum(r3, y3, 1, shared, a3);
}

// The output values whose input time lies in [TimePosition, TimePosition + nx), written to
// OutputBuffer; -1 when they would not fit (the buffer is sized so that this cannot happen
// for a factor within the opened range, but a write past its end must never happen). From a
// factor of 1 up the filter is walked in whole periods of the table, below 1 it is stretched
// by walking it in steps of factor x 4096.
int Convert(T_ResampleState* s, double factor, float gain, int nx) {
    const double dt = 1.0 / factor;
    const bool up = factor >= 1.0;
    const double dh = factor * RESAMPLE_PHASES_PER_CROSSING;
    const float* table = s->FilterTable;
    double t = s->TimePosition;
    const double end = t + nx;
    int n = 0;
    while (t < end) {
        if (n >= s->OutputBufferSize) return -1;
        const double t1 = t + dt;
        const double whole0 = std::floor(t);
        const float* x0 = s->InputBuffer + static_cast<int32_t>(whole0);
        if (t1 < end && n + 1 < s->OutputBufferSize) {
            const double whole1 = std::floor(t1);
            const float* x1 = s->InputBuffer + static_cast<int32_t>(whole1);
            float v0;
            float v1;
            if (up) {
                TwoOutputsUp(s, x0, t - whole0, x1, t1 - whole1, &v0, &v1);
            } else {
                TwoOutputsDown(table, s->WingLength, x0, t - whole0, x1, t1 - whole1, dh, &v0, &v1);
            }
            s->OutputBuffer[n++] = v0 * gain;
            s->OutputBuffer[n++] = v1 * gain;
            t = t1 + dt;
            continue;
        }
        float v;
        if (up) {
            v = FILTERKIT_WingSumUp(table, s->WingLength, x0, t - whole0, -1);
            v += FILTERKIT_WingSumUp(table, s->WingLength, x0 + 1, 1.0 - (t - whole0), 1);
        } else {
            v = FILTERKIT_WingSumDown(table, s->WingLength, x0, t - whole0, -1, dh);
            v += FILTERKIT_WingSumDown(table, s->WingLength, x0 + 1, 1.0 - (t - whole0), 1, dh);
        }
        s->OutputBuffer[n++] = v * gain;
        t = t1;
    }
    s->TimePosition = t;
    return n;
}

// After a block: what the next block still needs of the input moves to the front.
void KeepInputTail(T_ResampleState* s, int nx) {
    s->TimePosition -= nx;
    s->InputPosition += nx;
    const int creep = static_cast<int>(s->TimePosition) - s->FilterReach;
    if (creep != 0) {
        s->TimePosition -= creep;
        s->InputPosition += creep;
    }
    const int first = s->InputPosition - s->FilterReach;
    const int keep = s->InputWritePosition - first;
    std::memmove(s->InputBuffer, s->InputBuffer + first, static_cast<size_t>(keep) * sizeof(float));
    s->InputWritePosition = keep;
    s->InputPosition = s->FilterReach;
}

}  // namespace

double FILTERKIT_BesselI0(double x) {
    const double halfX = x / 2.0;
    double sum = 1.0;
    double term = 1.0;
    for (int n = 1;; ++n) {
        const double f = halfX / n;
        term *= f * f;
        sum += term;
        if (term < 1e-21 * sum) break;
    }
    return sum;
}

void FILTERKIT_DesignLowpass(double* c, int n, double frq, double beta, int phasesPerCrossing) {
    if (c == nullptr || n < 1 || phasesPerCrossing < 1) return;
    c[0] = 2.0 * frq;
    for (int i = 1; i < n; ++i) {
        const double u = kPi * i / phasesPerCrossing;
        c[i] = std::sin(2.0 * u * frq) / u;
    }
    if (n < 2) return;
    const double inverseI0 = 1.0 / FILTERKIT_BesselI0(beta);
    const double inverseLast = 1.0 / (n - 1);
    for (int i = 1; i < n; ++i) {
        const double r = static_cast<double>(i) * inverseLast;
        const double w = std::max(0.0, 1.0 - r * r);
        c[i] *= FILTERKIT_BesselI0(beta * std::sqrt(w)) * inverseI0;
    }
}

float FILTERKIT_WingSumUp(const float* table, int wingLength, const float* x, double phase,
                          int step) {
    const double p = phase * RESAMPLE_PHASES_PER_CROSSING;
    int k = static_cast<int>(p);
    int end = wingLength;
    if (step > 0) {
        // The right wing stops one coefficient earlier, and at phase 0 the centre coefficient
        // belongs to the left wing.
        --end;
        if (p == 0.0) k += RESAMPLE_PHASES_PER_CROSSING;
    }
    float v = 0.0f;
    for (; k < end; k += RESAMPLE_PHASES_PER_CROSSING, x += step) v += table[k] * *x;
    return v;
}

float FILTERKIT_WingSumDown(const float* table, int wingLength, const float* x, double phase,
                            int step, double dh) {
    double h = phase * dh;
    int end = wingLength;
    if (step > 0) {
        --end;
        if (phase == 0.0) h += dh;
    }
    float v = 0.0f;
    for (int k = static_cast<int>(h); k < end; k = static_cast<int>(h)) {
        v += table[k] * *x;
        h += dh;
        x += step;
    }
    return v;
}

T_ResampleState* RESAMPLE_Open(int quality, double minFactor, double maxFactor) {
    if (!(minFactor > 0.0) || !(maxFactor > 0.0) || maxFactor < minFactor) return nullptr;

    const int32_t zeroCrossings = ZeroCrossingsForQuality(quality);
    const int32_t wingLength = (zeroCrossings - 1) * (RESAMPLE_PHASES_PER_CROSSING / 2);
    const double halfSpan = (zeroCrossings + 1) / 2.0;
    const double reach = std::max(halfSpan * std::max(1.0, 1.0 / minFactor) + 10.0,
                                  halfSpan * std::max(1.0, 1.0 / maxFactor) + 10.0);
    // Extreme factors would need buffers beyond what one tracked block can hold.
    if (!(reach < kMaxBlockFloats / 4.0)) return nullptr;
    const int32_t filterReach = static_cast<int32_t>(reach);
    const int32_t inputBufferSize = std::max(2 * filterReach + 10, 4096);
    const double outputBufferSize = std::trunc(inputBufferSize * maxFactor + 2.0);
    if (!(outputBufferSize <= kMaxBlockFloats)) return nullptr;

    auto* s = static_cast<T_ResampleState*>(UTL_NamedMalloc(kTag, sizeof(T_ResampleState)));
    if (s == nullptr) return nullptr;
    std::memset(s, 0, sizeof *s);
    s->Gain = 1.0f;
    s->ZeroCrossings = zeroCrossings;
    s->WingLength = wingLength;
    s->MinFactor = minFactor;
    s->MaxFactor = maxFactor;
    s->Quality = quality;
    s->FilterReach = filterReach;
    s->InputBufferSize = inputBufferSize;
    s->OutputBufferSize = static_cast<int32_t>(outputBufferSize);
    s->FilterTable = MakeFilterTable(wingLength);
    s->PhaseTable = MakePhaseTable(s->FilterTable, wingLength);
    s->InputBuffer = AllocateFloats(static_cast<double>(inputBufferSize) + filterReach);
    s->OutputBuffer = AllocateFloats(outputBufferSize);
    if (s->FilterTable == nullptr || s->PhaseTable == nullptr || s->InputBuffer == nullptr ||
        s->OutputBuffer == nullptr) {
        RESAMPLE_Close(s);
        return nullptr;
    }
    std::memset(s->InputBuffer, 0,
                static_cast<size_t>(inputBufferSize + filterReach) * sizeof(float));
    s->InputPosition = filterReach;
    s->InputWritePosition = filterReach;
    s->OutputPending = 0;
    s->TimePosition = filterReach;
    return s;
}

int RESAMPLE_Process(T_ResampleState* state, double factor, const float* input, int inputCount,
                     int* inputUsed, float* output, int outputCapacity) {
    if (inputUsed != nullptr) *inputUsed = 0;
    if (state == nullptr) return -1;
    // Written so that a factor that is not a number is refused as well.
    if (!(factor >= state->MinFactor && factor <= state->MaxFactor)) return -1;
    inputCount = std::max(inputCount, 0);
    outputCapacity = std::max(outputCapacity, 0);
    if ((inputCount > 0 && input == nullptr) || (outputCapacity > 0 && output == nullptr))
        return -1;

    int produced = HandOutPending(state, output, outputCapacity);
    if (state->OutputPending > 0) return produced;

    // A filter stretched for a lower output rate gains 1 / factor; this takes it back.
    const float gain = factor < 1.0 ? static_cast<float>(state->Gain * factor) : state->Gain;
    int used = 0;
    for (;;) {
        const int n =
            std::min(state->InputBufferSize - state->InputWritePosition, inputCount - used);
        if (n > 0) {
            std::memcpy(state->InputBuffer + state->InputWritePosition, input + used,
                        static_cast<size_t>(n) * sizeof(float));
            state->InputWritePosition += n;
            used += n;
        }
        const int nx = state->InputWritePosition - 2 * state->FilterReach;
        if (nx <= 0) break;

        const int nout = Convert(state, factor, gain, nx);
        if (nout < 0) {
            std::fputs("libresample: Output array overflow!\n", stderr);
            if (inputUsed != nullptr) *inputUsed = used;
            return -1;
        }
        KeepInputTail(state, nx);
        state->OutputPending = nout;
        produced += HandOutPending(state, output + produced, outputCapacity - produced);
        if (state->OutputPending > 0) break;
    }
    if (inputUsed != nullptr) *inputUsed = used;
    return produced;
}

int RESAMPLE_GetQuality(const T_ResampleState* state) {
    return state != nullptr ? state->Quality : 0;
}

void RESAMPLE_Close(T_ResampleState* state) {
    if (state == nullptr) return;
    UTL_free(state->InputBuffer);
    UTL_free(state->OutputBuffer);
    UTL_free(state->FilterTable);
    UTL_free(state->PhaseTable);
    UTL_free(state);
}
