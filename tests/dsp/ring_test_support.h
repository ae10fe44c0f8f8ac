// Helpers for the tests of the decimators, the decimating buffer and the sample rings: chunk
// infos for a block, test tones, and the amplitude of known tones in a stretch of output.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/chunk_info.h"

namespace ring_test {

inline constexpr double kPi = 3.14159265358979323846;

// The chunk info of a block of n points starting at sample index `first` of a stream that
// began at startTime.
inline T_ChunkInfo BlockInfo(double rate, int n, int64_t first = 0, long double startTime = 1.7e9L)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.NrOfSamplePoints = n;
    ci.TotalSampleCounter = first;
    ci.RelativeTime = static_cast<double>(first) / rate;
    ci.UnixTime = startTime + static_cast<long double>(first) / rate;
    ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
    return ci;
}

// A sum of cosine tones, generated block by block by rotating phasors (renormalised now and
// then, so long runs keep their amplitude).
class ToneGenerator {
public:
    struct Tone {
        double CyclesPerSample;
        double Amplitude;
    };

    explicit ToneGenerator(const std::vector<Tone>& tones)
    {
        for (const Tone& t : tones) {
            const std::complex<double> step = std::polar(1.0, 2.0 * kPi * t.CyclesPerSample);
            m_Oscillators.push_back({t.Amplitude, 0.0, step.real(), step.imag(), t.Amplitude});
        }
    }

    // The tests are built without optimisation, and some fill hundreds of millions of
    // points: plain fields and arithmetic keep this loop from calling a function per value.
    void Fill(float* out, int n)
    {
        Oscillator* first = m_Oscillators.data();
        Oscillator* const end = first + m_Oscillators.size();
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (Oscillator* o = first; o != end; ++o) {
                const double re = o->Re;
                sum += re;
                o->Re = re * o->StepRe - o->Im * o->StepIm;
                o->Im = re * o->StepIm + o->Im * o->StepRe;
            }
            out[i] = static_cast<float>(sum);
            if ((++m_Count & 1023u) == 0) {
                for (Oscillator* o = first; o != end; ++o) {
                    const double scale = o->Amplitude / std::hypot(o->Re, o->Im);
                    o->Re *= scale;
                    o->Im *= scale;
                }
            }
        }
    }

private:
    struct Oscillator {
        double Re, Im;          // the phasor: its real part is the tone's value
        double StepRe, StepIm;  // the rotation per sample
        double Amplitude;
    };
    std::vector<Oscillator> m_Oscillators;
    uint64_t m_Count = 0;
};

// Least-squares amplitudes of real tones at known frequencies (cycles per sample) in y.
inline std::vector<double> ToneAmplitudes(const std::vector<double>& y,
                                          const std::vector<double>& frequencies)
{
    const size_t m = frequencies.size() * 2;
    std::vector<std::vector<double>> a(m, std::vector<double>(m + 1, 0.0));
    std::vector<double> basis(m);
    for (size_t k = 0; k < y.size(); ++k) {
        for (size_t f = 0; f < frequencies.size(); ++f) {
            basis[2 * f] = std::cos(2.0 * kPi * frequencies[f] * static_cast<double>(k));
            basis[2 * f + 1] = std::sin(2.0 * kPi * frequencies[f] * static_cast<double>(k));
        }
        for (size_t r = 0; r < m; ++r) {
            for (size_t c = 0; c < m; ++c) a[r][c] += basis[r] * basis[c];
            a[r][m] += basis[r] * y[k];
        }
    }
    // Gaussian elimination with partial pivoting.
    for (size_t col = 0; col < m; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < m; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        std::swap(a[col], a[pivot]);
        for (size_t r = 0; r < m; ++r) {
            if (r == col) continue;
            const double factor = a[r][col] / a[col][col];
            for (size_t c = col; c <= m; ++c) a[r][c] -= factor * a[col][c];
        }
    }
    std::vector<double> amplitudes;
    for (size_t f = 0; f < frequencies.size(); ++f) {
        const double cosPart = a[2 * f][m] / a[2 * f][2 * f];
        const double sinPart = a[2 * f + 1][m] / a[2 * f + 1][2 * f + 1];
        amplitudes.push_back(std::hypot(cosPart, sinPart));
    }
    return amplitudes;
}

// Mean frequency (cycles per sample, signed) of a complex signal from its phase steps.
inline double MeanFrequency(const std::vector<std::complex<double>>& z)
{
    std::complex<double> sum = 0.0;
    for (size_t k = 1; k < z.size(); ++k) sum += z[k] * std::conj(z[k - 1]);
    return std::arg(sum) / (2.0 * kPi);
}

inline double ToDb(double ratio)
{
    return 20.0 * std::log10(ratio);
}

}  // namespace ring_test
