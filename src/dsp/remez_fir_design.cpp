// Parks-McClellan FIR design: dense grid, initial extremal set, deviation and barycentric
// Lagrange interpolation, error curve, extremum search with alternation, convergence test,
// and frequency sampling of the final amplitude into taps. Everything runs in double
// precision on work arrays of the tracked allocator that live only for one design.
#include "dsp/remez_fir_design.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "util/memory.h"

char REMEZ_ErrorText[REMEZ_ERROR_TEXT_SIZE] = {};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr int kGridDensity = 16;  // grid points per extremal frequency over the half band
constexpr int kMaxIterations = 40;

enum class Symmetry { Even, Odd };

void SetErrorText(const char* text)
{
    std::snprintf(REMEZ_ErrorText, sizeof REMEZ_ErrorText, "%s", text);
}

// One tracked array that is released when the design ends, however it ends.
template <typename T>
class WorkArray {
public:
    WorkArray(const char* tag, int count)
    {
        const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T));
        if (count > 0 && bytes <= INT32_MAX) {
            data_ = static_cast<T*>(UTL_NamedMalloc(tag, static_cast<int32_t>(bytes)));
        }
        if (data_ != nullptr) std::fill(data_, data_ + count, T{});
    }
    ~WorkArray() { UTL_free(data_); }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    T* get() const { return data_; }
    T& operator[](int i) const { return data_[i]; }

private:
    T* data_ = nullptr;
};

// The arrays of one design, with the sizes they were made for.
struct Workspace {
    Workspace(int gridSize, int r)
        : grid("RemezGri", gridSize), desired("Remez_D", gridSize), weight("Remez_W", gridSize),
          error("Remez_E", gridSize), ext("RemezExt", r + 2), taps("RemezTap", r + 2),
          x("Remez_x", r + 2), y("Remez_y", r + 2), ad("Remez_a", r + 2),
          // At least r + 2 entries, so that one more than the extremal set can always be
          // held while the search thins the list out.
          candidates("RemezEx1", std::max(2 * r, r + 2)), candidateCapacity(std::max(2 * r, r + 2))
    {
    }
    bool Complete() const
    {
        return grid.get() != nullptr && desired.get() != nullptr && weight.get() != nullptr &&
               error.get() != nullptr && ext.get() != nullptr && taps.get() != nullptr &&
               x.get() != nullptr && y.get() != nullptr && ad.get() != nullptr &&
               candidates.get() != nullptr;
    }

    WorkArray<double> grid;
    WorkArray<double> desired;
    WorkArray<double> weight;
    WorkArray<double> error;
    WorkArray<int> ext;
    WorkArray<double> taps;
    WorkArray<double> x;
    WorkArray<double> y;
    WorkArray<double> ad;
    WorkArray<int> candidates;
    int candidateCapacity;
};

// Grid size as the sum over the bands of trunc(32 r width + 0.5), in double so that no
// edge, however wild, can overflow an integer. Missing arrays give no grid at all.
double PredictGridSize(int r, int numbands, const double* bands)
{
    if (bands == nullptr) return 0.0;
    double size = 0.0;
    for (int b = 0; b < numbands; ++b) {
        size += std::trunc(2.0 * r * kGridDensity * (bands[2 * b + 1] - bands[2 * b]) + 0.5);
    }
    return size;
}

// Fills the dense grid with the bands' frequencies, desired values and weights; returns the
// number of points written (at most gridSize).
int REMEZ_BuildGrid(int r, int numtaps, int numbands, const double* bands, const double* desired,
                    const double* weights, Symmetry symmetry, int gridSize, const Workspace& w)
{
    const double step = 0.5 / (kGridDensity * r);
    int j = 0;
    for (int b = 0; b < numbands && j < gridSize; ++b) {
        double lower = bands[2 * b];
        const double upper = bands[2 * b + 1];
        // An odd-symmetry amplitude is 0 at DC, so the grid starts one step above it.
        if (b == 0 && symmetry == Symmetry::Odd && lower < step) lower = step;
        const double points = std::trunc((upper - lower) / step + 0.5);
        if (!(points >= 1.0)) continue;  // an empty (or reversed, or NaN) band adds nothing
        const int count = static_cast<int>(std::min(points, static_cast<double>(gridSize - j)));
        for (int i = 0; i < count; ++i) {
            w.grid[j] = lower + i * step;
            w.desired[j] = desired[b];
            w.weight[j] = weights[b];
            ++j;
        }
        w.grid[j - 1] = upper;
    }
    // An odd-symmetry, odd-length amplitude is 0 at half the sample rate as well.
    if (symmetry == Symmetry::Odd && numtaps % 2 != 0 && j > 0 && w.grid[j - 1] > 0.5 - step) {
        w.grid[j - 1] = 0.5 - step;
    }
    return j;
}

void REMEZ_StartExtrema(int r, int gridSize, const Workspace& w)
{
    for (int i = 0; i <= r; ++i) {
        w.ext[i] = static_cast<int>(static_cast<int64_t>(i) * (gridSize - 1) / r);
    }
}

// Computes the interpolation abscissas, weights and ordinates for the current extremal set
// and returns the deviation.
double REMEZ_SolveDeviation(int r, int gridSize, const Workspace& w)
{
    auto inGrid = [gridSize](int index) { return index >= 0 && index < gridSize; };
    auto weightAt = [&](int index) {
        const double weight = inGrid(index) ? w.weight[index] : 1.0;
        return weight < 1e-30 ? 1e-30 : weight;
    };
    auto desiredAt = [&](int index) { return inGrid(index) ? w.desired[index] : 0.0; };

    for (int i = 0; i <= r; ++i) {
        w.x[i] = inGrid(w.ext[i]) ? std::cos(kTwoPi * w.grid[w.ext[i]]) : 0.0;
    }
    // The product for each weight is taken in interleaved passes, which keeps its partial
    // values from running away to overflow or underflow for long filters.
    const int passes = (r - 1) / 15 + 1;
    for (int i = 0; i <= r; ++i) {
        double product = 1.0;
        const double xi = w.x[i];
        for (int pass = 0; pass < passes; ++pass) {
            for (int k = pass; k <= r; k += passes) {
                if (k != i) product *= 2.0 * (xi - w.x[k]);
            }
        }
        if (std::fabs(product) < 0.00001) product = 0.00001;
        w.ad[i] = 1.0 / product;
    }

    double numerator = 0.0;
    double denominator = 0.0;
    double sign = 1.0;
    for (int i = 0; i <= r; ++i) {
        numerator += w.ad[i] * desiredAt(w.ext[i]);
        denominator += sign * w.ad[i] / weightAt(w.ext[i]);
        sign = -sign;
    }
    double delta = std::fabs(denominator) <= 1e-30 ? 1e30 : numerator / denominator;
    delta = std::clamp(delta, -1e30, 1e30);

    sign = 1.0;
    for (int i = 0; i <= r; ++i) {
        w.y[i] = desiredAt(w.ext[i]) - sign * delta / weightAt(w.ext[i]);
        sign = -sign;
    }
    return delta;
}

// The amplitude at a frequency, by barycentric Lagrange interpolation through the ordinates.
double REMEZ_Interpolate(double frequency, int r, const Workspace& w)
{
    const double xc = std::cos(kTwoPi * frequency);
    double numerator = 0.0;
    double denominator = 0.0;
    for (int i = 0; i <= r; ++i) {
        double c = xc - w.x[i];
        if (std::fabs(c) < 1e-7) return w.y[i];
        c = w.ad[i] / c;
        denominator += c;
        numerator += c * w.y[i];
    }
    return numerator / denominator;
}

void REMEZ_ErrorCurve(int r, int gridSize, const Workspace& w)
{
    for (int i = 0; i < gridSize; ++i) {
        w.error[i] = w.weight[i] * (w.desired[i] - REMEZ_Interpolate(w.grid[i], r, w));
    }
}

// Removes one candidate: the smaller of the first two neighbours of equal sign, or, when
// all of them alternate, the smaller of the first and the last.
void DropOneCandidate(int* candidates, int* count, const double* error)
{
    const int n = *count;
    int drop = -1;
    for (int j = 1; j < n && drop < 0; ++j) {
        const bool sameSign = (error[candidates[j]] > 0.0) == (error[candidates[j - 1]] > 0.0);
        if (sameSign) {
            drop = std::fabs(error[candidates[j]]) < std::fabs(error[candidates[j - 1]]) ? j : j - 1;
        }
    }
    if (drop < 0) drop = std::fabs(error[candidates[n - 1]]) < std::fabs(error[candidates[0]]) ? n - 1 : 0;
    for (int j = drop; j + 1 < n; ++j) candidates[j] = candidates[j + 1];
    *count = n - 1;
}

// Chooses the new extremal set from the local extrema of the error curve. Returns false,
// leaving the set as it was, when the curve has fewer than r + 1 extrema.
bool REMEZ_FindExtrema(int r, int gridSize, const Workspace& w)
{
    const double* e = w.error.get();
    int* candidates = w.candidates.get();
    int count = 0;
    auto add = [&](int index) {
        // A curve with more wiggles than the list holds is thinned out on the way, so the
        // list never overflows.
        if (count == w.candidateCapacity) DropOneCandidate(candidates, &count, e);
        candidates[count++] = index;
    };

    if ((e[0] > 0.0 && e[0] > e[1]) || (e[0] < 0.0 && e[0] < e[1])) add(0);
    for (int i = 1; i < gridSize - 1; ++i) {
        if ((e[i] >= e[i - 1] && e[i] > e[i + 1] && e[i] > 0.0) ||
            (e[i] <= e[i - 1] && e[i] < e[i + 1] && e[i] < 0.0)) {
            add(i);
        }
    }
    const int last = gridSize - 1;
    if ((e[last] > 0.0 && e[last] > e[last - 1]) || (e[last] < 0.0 && e[last] < e[last - 1])) {
        add(last);
    }

    if (count < r + 1) return false;
    while (count > r + 1) DropOneCandidate(candidates, &count, e);
    for (int i = 0; i <= r; ++i) w.ext[i] = candidates[i];
    return true;
}

bool REMEZ_Converged(int r, const Workspace& w)
{
    double smallest = std::fabs(w.error[w.ext[0]]);
    double largest = smallest;
    for (int i = 1; i <= r; ++i) {
        const double magnitude = std::fabs(w.error[w.ext[i]]);
        smallest = std::min(smallest, magnitude);
        largest = std::max(largest, magnitude);
    }
    return largest > 1e-50 && (largest - smallest) / largest < 0.0001;
}

// Frequency sampling: turns the amplitudes at i / n (i = 0..n/2) into n impulse response
// values of the given symmetry.
void REMEZ_TapsFromSamples(int n, const double* amplitude, double* h, Symmetry symmetry)
{
    const double middle = (n - 1.0) / 2.0;
    const int terms = n % 2 != 0 ? (n - 1) / 2 : n / 2 - 1;
    for (int k = 0; k < n; ++k) {
        const double x = kTwoPi * (k - middle) / n;
        double value;
        if (symmetry == Symmetry::Even) {
            value = amplitude[0];
            for (int i = 1; i <= terms; ++i) value += 2.0 * amplitude[i] * std::cos(x * i);
        } else {
            // An even length adds the term at half the sample rate: sin(pi (k - middle)) is
            // +-1 there, as k - middle is half an odd number.
            value = n % 2 != 0 ? 0.0 : amplitude[n / 2] * std::sin(kPi * (k - middle));
            for (int i = 1; i <= terms; ++i) value += 2.0 * amplitude[i] * std::sin(x * i);
        }
        h[k] = value / n;
    }
}

}  // namespace

int REMEZ_DesignFIR(double* taps, int numtaps, int numbands, const double* bands,
                    const double* desired, const double* weights, int type)
{
    REMEZ_ErrorText[0] = '\0';
    const Symmetry symmetry = type == REMEZ_BANDPASS ? Symmetry::Even : Symmetry::Odd;
    int r = numtaps / 2;
    if (numtaps % 2 != 0 && symmetry == Symmetry::Even) ++r;

    const bool arraysGiven =
        taps != nullptr && bands != nullptr && desired != nullptr && weights != nullptr;
    const double predicted = arraysGiven && r > 0 ? PredictGridSize(r, numbands, bands) : 0.0;
    if (predicted > REMEZ_MAX_GRID_SIZE || std::isnan(predicted)) {
        SetErrorText("Suspiciously large gridsize. Results are invalid.");
        return REMEZ_GRID_TOO_LARGE;
    }
    // Too few points for the bands, or for the r + 1 extremal frequencies (the exchange
    // needs distinct points, and the extremum search needs two at least).
    auto tooSmall = [&](int size) {
        if (size >= numbands && size >= r + 1 && size >= 2) return false;
        std::snprintf(REMEZ_ErrorText, sizeof REMEZ_ErrorText,
                      "Suspiciously small gridsize (%d). Results may be invalid.", size);
        return true;
    };
    int gridSize = static_cast<int>(std::max(predicted, -1e9));
    if (gridSize < numbands) {
        tooSmall(gridSize);
        return REMEZ_GRID_TOO_SMALL;
    }
    if (symmetry == Symmetry::Odd) --gridSize;
    if (tooSmall(gridSize)) return REMEZ_GRID_TOO_SMALL;

    const Workspace w(gridSize, r);
    if (!w.Complete()) {
        SetErrorText("Not enough memory for the design's work arrays.");
        return REMEZ_OUT_OF_MEMORY;
    }
    // Rounding may let the bands fill a point less than predicted.
    gridSize = REMEZ_BuildGrid(r, numtaps, numbands, bands, desired, weights, symmetry, gridSize, w);
    if (tooSmall(gridSize)) return REMEZ_GRID_TOO_SMALL;
    REMEZ_StartExtrema(r, gridSize, w);

    if (type == REMEZ_DIFFERENTIATOR) {
        for (int i = 0; i < gridSize; ++i) {
            if (w.desired[i] > 0.0001) w.weight[i] /= w.grid[i];
        }
    }
    // The exchange approximates a plain cosine sum; the factor c(f) that the symmetry puts
    // in front of it moves into the desired values and weights.
    const bool adjust = symmetry == Symmetry::Odd || numtaps % 2 == 0;
    for (int i = 0; adjust && i < gridSize; ++i) {
        double c;
        if (symmetry == Symmetry::Even) {
            c = std::cos(kPi * w.grid[i]);
        } else {
            c = numtaps % 2 != 0 ? std::sin(kTwoPi * w.grid[i]) : std::sin(kPi * w.grid[i]);
        }
        w.desired[i] /= c;
        w.weight[i] *= c;
    }

    int iteration = 0;
    for (; iteration < kMaxIterations; ++iteration) {
        REMEZ_SolveDeviation(r, gridSize, w);
        REMEZ_ErrorCurve(r, gridSize, w);
        REMEZ_FindExtrema(r, gridSize, w);
        if (REMEZ_Converged(r, w)) break;
    }
    if (iteration == kMaxIterations) SetErrorText("Reached maximum iteration count. Results may be bad.");

    REMEZ_SolveDeviation(r, gridSize, w);
    for (int i = 0; i <= numtaps / 2; ++i) {
        const double f = static_cast<double>(i) / numtaps;
        double c;
        if (symmetry == Symmetry::Even) {
            c = numtaps % 2 != 0 ? 1.0 : std::cos(kPi * f);
        } else {
            c = numtaps % 2 != 0 ? std::sin(kTwoPi * f) : std::sin(kPi * f);
        }
        w.taps[i] = REMEZ_Interpolate(f, r, w) * c;
    }
    REMEZ_TapsFromSamples(numtaps, w.taps.get(), taps, symmetry);
    return 1;
}
