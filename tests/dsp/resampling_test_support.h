// Helpers for the tests of the upsampling buffer and the two resamplers: tone fits by least
// squares at a known frequency, phase-slope frequency estimates, and the frequency response
// of a FIR given by its taps, all computed in double precision and independently of the code
// under test.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace resampling_test {

inline constexpr double kPi = 3.14159265358979323846;

inline double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// y[i] lies at time t0 + i / rate (seconds). The fit a cos(2 pi f t) + b sin(2 pi f t) over
// y[first .. first + count) as the complex amplitude a - i b, so that the tone is
// Re(A e^(i 2 pi f t)): |A| is its amplitude and arg(A) its phase at t = 0.
inline std::complex<double> FitTone(const std::vector<float>& y, size_t first, size_t count,
                                    double f, double rate, double t0) {
    double cc = 0.0, ss = 0.0, cs = 0.0, yc = 0.0, ys = 0.0;
    for (size_t i = first; i < first + count && i < y.size(); ++i) {
        const double angle = 2.0 * kPi * f * (t0 + static_cast<double>(i) / rate);
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[i] * c;
        ys += y[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    return {a, -b};
}

// Power of what is left of y after removing the fitted tone, relative to the tone's power, in dB.
inline double ResidualDb(const std::vector<float>& y, size_t first, size_t count, double f,
                         double rate, double t0) {
    const std::complex<double> a = FitTone(y, first, count, f, rate, t0);
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = first; i < first + count && i < y.size(); ++i, ++n) {
        const double angle = 2.0 * kPi * f * (t0 + static_cast<double>(i) / rate);
        const double e = y[i] - (a * std::polar(1.0, angle)).real();
        sum += e * e;
    }
    return 10.0 * std::log10(sum / static_cast<double>(n) / (std::norm(a) / 2.0));
}

// The tone's true frequency near f: the phase of the fit over the second half of the stretch
// against the first half, divided by the time between their centres.
inline double MeasureFrequency(const std::vector<float>& y, size_t first, size_t count, double f,
                               double rate) {
    const size_t half = count / 2;
    const std::complex<double> a = FitTone(y, first, half, f, rate, 0.0);
    const std::complex<double> b = FitTone(y, first + half, half, f, rate, 0.0);
    const double dt = static_cast<double>(half) / rate;
    return f + std::arg(b / a) / (2.0 * kPi * dt);
}

// |H(nu)| of a FIR with the given taps at nu cycles per sample.
inline double FirGain(const float* taps, int n, double nu) {
    std::complex<double> sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += static_cast<double>(taps[k]) * std::polar(1.0, -2.0 * kPi * nu * k);
    return std::abs(sum);
}

// |H(nu)| of holding a value for r samples (r equal taps of 1 / r).
inline double HoldGain(int r, double nu) {
    const double s = std::sin(kPi * nu);
    if (std::fabs(s) < 1e-15) return 1.0;
    return std::fabs(std::sin(kPi * nu * r) / (r * s));
}

}  // namespace resampling_test
