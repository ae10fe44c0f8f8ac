// A plain discrete Fourier transform in extended precision, the yardstick for the FFT tests:
// X[k] = sum x[j] e^(-2 pi i j k / n), the angle reduced exactly (j k mod n) before the
// cosine, so the reference is accurate far beyond float.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace dft_reference {

using Complex = std::complex<long double>;

inline Complex Bin(const std::vector<Complex>& x, int k, int sign = -1)
{
    const auto n = static_cast<int64_t>(x.size());
    const long double twoPiOverN = 6.283185307179586476925286766559L / static_cast<long double>(n);
    long double re = 0.0L;
    long double im = 0.0L;
    for (int64_t j = 0; j < n; ++j) {
        const long double angle = sign * twoPiOverN * static_cast<long double>((j * k) % n);
        const long double c = std::cos(angle);
        const long double s = std::sin(angle);
        re += x[j].real() * c - x[j].imag() * s;
        im += x[j].real() * s + x[j].imag() * c;
    }
    return {re, im};
}

// Bins to check for size n: all of them for small sizes, else a spread of them (the plain
// transform costs n per bin).
inline std::vector<int> BinsToCheck(int n)
{
    std::vector<int> bins;
    if (n <= 1024) {
        for (int k = 0; k < n; ++k) bins.push_back(k);
        return bins;
    }
    for (int k : {0, 1, 2, 3, n / 4, n / 2 - 1, n / 2, n / 2 + 1, n - 1}) bins.push_back(k);
    uint32_t state = 12345;
    for (int i = 0; i < 8; ++i) {
        state = state * 1664525u + 1013904223u;
        bins.push_back(static_cast<int>(state % static_cast<uint32_t>(n)));
    }
    return bins;
}

// Reproducible noise in -1..1.
inline std::vector<double> Noise(int n, uint32_t seed)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<double>(seed >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
    return v;
}

}  // namespace dft_reference
