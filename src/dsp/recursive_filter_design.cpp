// Chebyshev/Butterworth low- and high-passes by the bilinear-transform cascade method, and
// band-passes from analogue low-pass prototypes by Geffe's transformation of each pole pair
// into two narrow-band resonators.
#include "dsp/recursive_filter_design.h"

#include <algorithm>
#include <cmath>
#include <iterator>

T_ChebyshevScratch DSP_ChebyshevScratch{};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kScratchSize = 23;
constexpr int kDirectFormTerms = 21;  // A[0..20], B[0..20]

// Poles (sigma, omega) of a normalised analogue low-pass at -sigma +- j omega, in the order in
// which they become sections.
struct PolePair {
    double sigma;
    double omega;
};

struct Prototype {
    int poles;
    PolePair pairs[5];
};

constexpr Prototype kPrototypes[8] = {
    {10, {{1.9335, 0.2424}, {0.8684, 2.2996}, {1.8478, 0.7295}, {1.6669, 1.2248}, {1.3649, 1.7388}}},
    {10, {{0.9877, 0.1564}, {0.8910, 0.4540}, {0.7071, 0.7071}, {0.4540, 0.8910}, {0.1564, 0.9877}}},
    {8, {{0.3058, 0.1952}, {0.2592, 0.5558}, {0.1732, 0.8319}, {0.06082, 0.9812}, {0.0, 0.0}}},
    {8, {{0.1737, 0.1956}, {0.1473, 0.5571}, {0.0984, 0.8337}, {0.03456, 0.9836}, {0.0, 0.0}}},
    {10, {{0.5249, 0.3487}, {0.5193, 1.0429}, {0.5051, 1.7261}, {0.4741, 2.3850}, {0.3708, 2.9940}}},
    {10, {{0.7592, 0.3413}, {0.7467, 1.0195}, {0.7159, 1.6836}, {0.6475, 2.3198}, {0.4777, 2.9128}}},
    {10, {{0.3384, 0.2101}, {0.3164, 0.6180}, {0.2677, 0.9852}, {0.1849, 1.2745}, {0.06706, 1.4389}}},
    {10, {{0.4535, 0.2794}, {0.4352, 0.8289}, {0.3886, 1.3448}, {0.2908, 1.7837}, {0.1136, 2.0599}}},
};

void StoreSection(T_DigitalFilter* filter, int section, double a0, double a1, double a2, double b1, double b2)
{
    const int k = 3 * section;
    filter->B[k] = static_cast<float>(a0);
    filter->B[k + 1] = static_cast<float>(a1);
    filter->B[k + 2] = static_cast<float>(a2);
    filter->A[k] = 0.0F;
    filter->A[k + 1] = static_cast<float>(-b1);
    filter->A[k + 2] = static_cast<float>(-b2);
}

// Largest number of sections a T_DigitalFilter holds.
constexpr int kMaxSections = (DSP_FILTER_MAX_COEFFS + 1) / 3;

}  // namespace

double DSP_Square(double x)
{
    return x * x;
}

T_ChebyshevSectionCoeffs DSP_ChebyshevSection(int n, int p, double fc, int highPass, double ripplePercent)
{
    // Pole on the unit circle.
    const double angle = kPi / (2.0 * n) + (p - 1) * kPi / n;
    double rp = -std::cos(angle);
    double ip = std::sin(angle);

    // Chebyshev: the circle becomes an ellipse.
    if (ripplePercent != 0.0) {
        const double es = std::sqrt(DSP_Square(100.0 / (100.0 - ripplePercent)) - 1.0);
        const double vx = std::log(1.0 / es + std::sqrt(1.0 / DSP_Square(es) + 1.0)) / n;
        double kx = std::log(1.0 / es + std::sqrt(1.0 / DSP_Square(es) - 1.0)) / n;
        kx = (std::exp(kx) + std::exp(-kx)) / 2.0;
        rp = rp * ((std::exp(vx) - std::exp(-vx)) / 2.0) / kx;
        ip = ip * ((std::exp(vx) + std::exp(-vx)) / 2.0) / kx;
    }

    // s-plane to z-plane for a cut-off of 1 radian per sample.
    const double t = 2.0 * std::tan(0.5);
    const double w = 2.0 * kPi * fc;
    const double m = DSP_Square(rp) + DSP_Square(ip);
    double d = 4.0 - 4.0 * rp * t + m * DSP_Square(t);
    const double x0 = DSP_Square(t) / d;
    const double x1 = 2.0 * DSP_Square(t) / d;
    const double x2 = x0;
    const double y1 = (8.0 - 2.0 * m * DSP_Square(t)) / d;
    const double y2 = (-4.0 - 4.0 * rp * t - m * DSP_Square(t)) / d;

    // Low-pass of 1 radian to the low- or high-pass of the wanted cut-off.
    const double k = highPass != 0 ? -std::cos(w / 2.0 + 0.5) / std::cos(w / 2.0 - 0.5)
                                   : std::sin(0.5 - w / 2.0) / std::sin(w / 2.0 + 0.5);
    d = 1.0 + y1 * k - y2 * DSP_Square(k);
    T_ChebyshevSectionCoeffs s;
    s.a0 = (x0 - x1 * k + x2 * DSP_Square(k)) / d;
    s.a1 = (-2.0 * x0 * k + x1 + x1 * DSP_Square(k) - 2.0 * x2 * k) / d;
    s.a2 = (x0 * DSP_Square(k) - x1 * k + x2) / d;
    s.b1 = (2.0 * k + y1 + y1 * DSP_Square(k) - 2.0 * y2 * k) / d;
    s.b2 = (-DSP_Square(k) - y1 * k + y2) / d;
    if (highPass != 0) {
        s.a1 = -s.a1;
        s.b1 = -s.b1;
    }
    return s;
}

void DSP_DesignChebyshev(int poles, double fc, int highPass, double ripplePercent, T_DigitalFilter* filter)
{
    const std::lock_guard<std::recursive_mutex> lock(DSP_ChebyshevScratch.Lock);
    double ripple = ripplePercent;
    if (ripple < 0.0) ripple = 0.0;
    if (ripple > 29.0) ripple = 29.0;
    // Poles come in pairs: an odd count is designed as the even one below it (a section of
    // an odd design alone would not have the response asked for). The record holds 43
    // sections; more poles could not be run (callers stay at 20).
    poles = std::clamp(poles / 2 * 2, 2, 2 * kMaxSections);
    const int sections = poles / 2;

    if (filter != nullptr) {
        filter->CoeffCount = 3 * sections - 1;
        filter->IsRecursive = 1;
        filter->SectionOrder = 3;
        std::fill(std::begin(filter->B), std::end(filter->B), 0.0F);
        std::fill(std::begin(filter->A), std::end(filter->A), 0.0F);
        std::fill(std::begin(filter->State), std::end(filter->State), 0.0F);
    }

    double* a = DSP_ChebyshevScratch.A;
    double* b = DSP_ChebyshevScratch.B;
    std::fill(a, a + kScratchSize, 0.0);
    std::fill(b, b + kScratchSize, 0.0);
    a[2] = 1.0;
    b[2] = 1.0;

    for (int p = 1; p <= sections; ++p) {
        const T_ChebyshevSectionCoeffs s = DSP_ChebyshevSection(poles, p, fc, highPass, ripple);
        if (filter != nullptr) {
            // Each section on its own gets gain 1 where the filter passes (DC or half the
            // sample rate), which keeps the signal level between the sections moderate. The
            // gain is taken with the feedback coefficients as the record keeps them (float):
            // for a low cut-off the poles sit so close to z = 1 that their rounding alone
            // would move the gain by a fraction of a percent.
            StoreSection(filter, p - 1, s.a0, s.a1, s.a2, s.b1, s.b2);
            const double b1 = -static_cast<double>(filter->A[3 * (p - 1) + 1]);
            const double b2 = -static_cast<double>(filter->A[3 * (p - 1) + 2]);
            const double sa = highPass != 0 ? s.a0 - s.a1 + s.a2 : s.a0 + s.a1 + s.a2;
            const double sb = highPass != 0 ? -b1 + b2 : b1 + b2;
            if (sa != 0.0 && sb != 1.0) {
                const double gain = sa / (1.0 - sb);
                StoreSection(filter, p - 1, s.a0 / gain, s.a1 / gain, s.a2 / gain, s.b1, s.b2);
            }
        }
        // Fold the section into the direct form.
        double ta[kScratchSize];
        double tb[kScratchSize];
        std::copy(a, a + kScratchSize, ta);
        std::copy(b, b + kScratchSize, tb);
        for (int i = 2; i < kScratchSize; ++i) {
            a[i] = s.a0 * ta[i] + s.a1 * ta[i - 1] + s.a2 * ta[i - 2];
            b[i] = tb[i] - s.b1 * tb[i - 1] - s.b2 * tb[i - 2];
        }
    }

    b[2] = 0.0;
    for (int i = 0; i < kDirectFormTerms; ++i) {
        a[i] = a[i + 2];
        b[i] = -b[i + 2];
    }

    double sumA = 0.0;
    double sumB = 0.0;
    for (int i = 0; i < kDirectFormTerms; ++i) {
        const double sign = highPass != 0 && i % 2 != 0 ? -1.0 : 1.0;
        sumA += sign * a[i];
        sumB += sign * b[i];
    }
    const double gain = sumA / (1.0 - sumB);
    if (gain != 0.0) {
        for (int i = 0; i < kDirectFormTerms; ++i) a[i] /= gain;
    }
}

int DSP_DesignIIRFilter(double centreHz, double bandwidthHz, double sampleRate, int responseType,
                        T_DigitalFilter* filter)
{
    // Written so that NaN and infinity fail as well.
    if (!(bandwidthHz > 0.0 && bandwidthHz < HUGE_VAL) || !(sampleRate > 0.0 && sampleRate < HUGE_VAL)) {
        return DSP_IIR_BAD_WIDTH_OR_RATE;
    }
    const double qbp = centreHz / bandwidthHz;
    if (!(qbp > 0.0)) return DSP_IIR_BAD_RELATIVE_WIDTH;
    if (responseType < 0 || responseType >= static_cast<int>(std::size(kPrototypes)) || filter == nullptr) {
        return DSP_IIR_UNKNOWN_TYPE;
    }
    const Prototype& prototype = kPrototypes[responseType];
    filter->CoeffCount = 3 * prototype.poles - 1;
    filter->IsRecursive = 1;
    filter->SectionOrder = 3;

    for (int pair = 0; pair < prototype.poles / 2; ++pair) {
        const double sigma = prototype.pairs[pair].sigma;
        const double omega = prototype.pairs[pair].omega;
        // Geffe: one low-pass pole pair becomes two band-pass pole pairs of equal quality,
        // placed geometrically around the centre.
        const double c = DSP_Square(sigma) + DSP_Square(omega);
        const double d = 2.0 * sigma / qbp;
        const double e = c / DSP_Square(qbp) + 4.0;
        double g = DSP_Square(e) - 4.0 * DSP_Square(d);
        if (!(g >= 0.0)) return DSP_IIR_NEGATIVE_DISCRIMINANT;
        g = std::sqrt(g);
        const double q = std::sqrt((e + g) / (2.0 * DSP_Square(d)));
        const double m = sigma * q / qbp;
        if (!(DSP_Square(m) - 1.0 > 0.0)) return DSP_IIR_TOO_NARROW;
        const double w = m + std::sqrt(DSP_Square(m) - 1.0);

        for (int resonator = 0; resonator < 2; ++resonator) {
            const double f = resonator == 0 ? centreHz / w : centreHz * w;
            const double bw = f / q;
            // The resonator's response at the centre is 1 / gn; gn lifts it to 1.
            const double gn = std::sqrt(DSP_Square(centreHz * bw) + DSP_Square(DSP_Square(f) - DSP_Square(centreHz))) /
                              (centreHz * bw);
            const double theta = 2.0 * kPi * f / sampleRate;
            const double r = 1.0 - 3.0 * bw / sampleRate;
            const double cosTheta = std::cos(theta);
            const double k = (1.0 - 2.0 * r * cosTheta + DSP_Square(r)) / (2.0 - 2.0 * cosTheta);
            const double a0 = 1.0 - k;
            const double a1 = 2.0 * (k - r) * cosTheta;
            const double a2 = DSP_Square(r) - k;
            const double b1 = 2.0 * r * cosTheta;
            const double b2 = -DSP_Square(r);
            StoreSection(filter, 2 * pair + resonator, a0 * gn, a1 * gn, a2 * gn, b1, b2);
        }
    }
    return 1;
}
