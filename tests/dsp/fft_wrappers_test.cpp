// The DSP_ FFT wrappers against a plain DFT: complex and real, forward and inverse, single
// and double precision, sizes 8 to 65536, aligned and unaligned arrays, several threads.
#include "dsp/fft_wrappers.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <thread>
#include <vector>

#include "dsp/dft_reference.h"

namespace fft_wrappers_test {

namespace {

using dft_reference::Complex;

// Lists the powers of two from 8 to 65536, fourteen sizes in all. The loop stops when n reaches
// 131072, far from overflowing an int.
std::vector<int> Sizes()
{
    std::vector<int> sizes;
    for (int n = 8; n <= 65536; n *= 2) sizes.push_back(n);
    return sizes;
}

// Largest acceptable error of one bin, for inputs of magnitude about 1.
template <typename Real>
double Tolerance(int n)
{
    // These are the rounding units of the two types, 2^-24 and 2^-53, taken slightly upward.
    const double eps = sizeof(Real) == sizeof(float) ? 6e-8 : 1.2e-16;
    // Rounding error grows with the number of passes, hence log2(n), and noise bins grow like
    // sqrt(n). For float and n = 1024 the bound is 8 * 6e-8 * 10 * 32, about 1.5e-4.
    return 8.0 * eps * std::log2(n) * std::sqrt(static_cast<double>(n));
}

// Holds re/im arrays, optionally one element off FFTW's SIMD alignment.
template <typename Real>
struct SplitArrays {
    // The 8 spare elements leave room for the offset, so index n - 1 stays inside the store when
    // the arrays are shifted by one.
    SplitArrays(int n, bool misaligned)
        : offset(misaligned ? 1 : 0), reStore(static_cast<size_t>(n) + 8), imStore(static_cast<size_t>(n) + 8)
    {
    }
    Real* re() { return reStore.data() + offset; }
    Real* im() { return imStore.data() + offset; }
    int offset;
    std::vector<Real> reStore;
    std::vector<Real> imStore;
};

// Fills the arrays with noise, transforms them in place and compares selected bins with the plain
// DFT. It returns void because ASSERT_NEAR leaves the function on failure; the calling test then
// carries on with the next size.
template <typename Real>
void CheckComplexForward(int n, bool misaligned, void (*fft)(int, Real*, Real*))
{
    const auto a = dft_reference::Noise(n, 1);
    const auto b = dft_reference::Noise(n, 2);
    SplitArrays<Real> s(n, misaligned);
    std::vector<Complex> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        s.re()[i] = static_cast<Real>(a[i]);
        s.im()[i] = static_cast<Real>(b[i]);
        // The reference input is read back from the arrays after the cast to Real, so rounding the
        // noise to float does not count as an error of the transform. The copy must be taken
        // before the call, which overwrites its input.
        x[i] = Complex(s.re()[i], s.im()[i]);
    }
    fft(n, s.re(), s.im());
    for (int k : dft_reference::BinsToCheck(n)) {
        const Complex ref = dft_reference::Bin(x, k);
        ASSERT_NEAR(s.re()[k], static_cast<double>(ref.real()), Tolerance<Real>(n)) << n << " bin " << k;
        ASSERT_NEAR(s.im()[k], static_cast<double>(ref.imag()), Tolerance<Real>(n)) << n << " bin " << k;
    }
}

// Works like the complex check, but the reference has a zero imaginary part. If the filler in im
// were read as input, its constant 123 would add 123 n to the imaginary part of bin 0, 984 for n =
// 8.
template <typename Real>
void CheckRealForward(int n, bool misaligned, void (*fft)(int, Real*, Real*))
{
    const auto a = dft_reference::Noise(n, 3);
    SplitArrays<Real> s(n, misaligned);
    std::vector<Complex> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        s.re()[i] = static_cast<Real>(a[i]);
        s.im()[i] = 123;  // must be ignored
        x[i] = Complex(s.re()[i], 0);
    }
    fft(n, s.re(), s.im());
    for (int k : dft_reference::BinsToCheck(n)) {
        const Complex ref = dft_reference::Bin(x, k);
        ASSERT_NEAR(s.re()[k], static_cast<double>(ref.real()), Tolerance<Real>(n)) << n << " bin " << k;
        ASSERT_NEAR(s.im()[k], static_cast<double>(ref.imag()), Tolerance<Real>(n)) << n << " bin " << k;
    }
}

// A half spectrum with a few occupied bins (DC and Nyquist real), whose real signal is
// summed directly: x[j] = (1/n) (X0 + Xn/2 (-1)^j + 2 sum Re(X[k] e^(+2 pi i j k / n))).
template <typename Real>
void CheckRealInverse(int n, bool misaligned, void (*inverse)(int, Real*, Real*))
{
    SplitArrays<Real> s(n, misaligned);
    for (int k = 0; k < n; ++k) {
        s.re()[k] = k <= n / 2 ? 0 : 999;  // the upper half is not read
        s.im()[k] = k <= n / 2 ? 0 : 999;
    }
    // Seeding with n gives each size its own spectrum. Of the 16 values the seven bins use the
    // first 14, two per bin.
    const auto values = dft_reference::Noise(16, static_cast<uint32_t>(n));
    // Small sizes repeat bins: for n = 8 the list is 0, 1, 3, 1, 3, 3, 4. A later entry overwrites
    // an earlier one, which does no harm because the expected signal is summed from what the
    // arrays finally hold.
    const int bins[] = {0, 1, 3, n / 8, n / 4 + 1, n / 2 - 1, n / 2};
    for (int i = 0; i < 7; ++i) {
        const int k = bins[i];
        // The factor n cancels the 1/n of the inverse, so the signal has about the same size for
        // each n and one fixed tolerance can serve them all.
        s.re()[k] = static_cast<Real>(values[2 * i] * n);
        // A real signal has no imaginary part at DC and Nyquist, so these two bins must be given
        // as real.
        s.im()[k] = (k == 0 || k == n / 2) ? 0 : static_cast<Real>(values[2 * i + 1] * n);
    }
    std::vector<long double> expected(static_cast<size_t>(n), 0.0L);
    const long double twoPiOverN = 6.283185307179586476925286766559L / n;
    for (int k = 0; k <= n / 2; ++k) {
        const long double re = s.re()[k];
        const long double im = s.im()[k];
        // Skipping empty bins keeps the sum to at most seven passes over the n output samples
        // instead of n / 2 + 1.
        if (re == 0 && im == 0) continue;
        // Bins between DC and Nyquist stand for themselves and for their conjugate at n - k, which
        // adds the same real part. DC and Nyquist have no such partner.
        const long double weight = (k == 0 || k == n / 2) ? 1.0L : 2.0L;
        for (int j = 0; j < n; ++j) {
            // Reducing j * k modulo n keeps the angle below 2 pi, so the rounding of 2 pi / n is
            // not multiplied by a huge product. For n = 8, j = 7, k = 3 the product 21 becomes 5.
            const long double angle = twoPiOverN * static_cast<long double>((static_cast<int64_t>(j) * k) % n);
            expected[j] += weight * (re * std::cos(angle) - im * std::sin(angle)) / n;
        }
    }
    // The expected signal has to be complete by now, since the inverse overwrites the spectrum it
    // was summed from.
    inverse(n, s.re(), s.im());
    const double tolerance = sizeof(Real) == 4 ? 1e-5 : 1e-13;
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(s.re()[i], static_cast<double>(expected[i]), tolerance) << n << " index " << i;
        // The imaginary array must come back as exact zeros. Its upper half held 999 before the
        // call, so a wrapper that left it untouched would fail here.
        ASSERT_EQ(s.im()[i], 0) << n << " index " << i;
    }
}

TEST(FftWrappers, ComplexForwardMatchesThePlainDft)
{
    for (int n : Sizes()) {
        // FFTW ties a plan to the alignment of the arrays it was made for, unless told otherwise.
        // Running each size aligned first and then misaligned would show a plan wrongly carried
        // over from one to the other.
        for (bool misaligned : {false, true}) {
            CheckComplexForward<float>(n, misaligned, DSP_FFT);
            CheckComplexForward<double>(n, misaligned, DSP_FFT_Double);
        }
    }
}

TEST(FftWrappers, RealForwardGivesAllBins)
{
    for (int n : Sizes()) {
        for (bool misaligned : {false, true}) {
            CheckRealForward<float>(n, misaligned, DSP_RealFFT);
            CheckRealForward<double>(n, misaligned, DSP_RealFFT_Double);
        }
    }
}

TEST(FftWrappers, RealInverseRebuildsTheSignal)
{
    for (int n : Sizes()) {
        for (bool misaligned : {false, true}) {
            CheckRealInverse<float>(n, misaligned, DSP_InverseRealFFT);
            CheckRealInverse<double>(n, misaligned, DSP_InverseRealFFT_Double);
        }
    }
}

TEST(FftWrappers, ComplexInverseIsScaledByOneOverN)
{
    for (int n : Sizes()) {
        const auto a = dft_reference::Noise(n, 5);
        const auto b = dft_reference::Noise(n, 6);
        std::vector<float> re(a.begin(), a.end());
        std::vector<float> im(b.begin(), b.end());
        // The inverse of a spectrum is (1/n) sum X e^(+...): check a few values directly.
        std::vector<Complex> X(static_cast<size_t>(n));
        // The spectrum is copied after rounding to float and before the call, which replaces it
        // with the signal.
        for (int i = 0; i < n; ++i) X[i] = Complex(re[i], im[i]);
        DSP_InverseFFT(n, re.data(), im.data());
        for (int j : dft_reference::BinsToCheck(n)) {
            const Complex ref = dft_reference::Bin(X, j, +1) / static_cast<long double>(n);
            // Dividing the bound by sqrt(n) leaves 8 eps log2(n), which is 4.8e-6 for n = 1024.
            ASSERT_NEAR(re[j], static_cast<double>(ref.real()), Tolerance<float>(n) / std::sqrt(n)) << n;
            ASSERT_NEAR(im[j], static_cast<double>(ref.imag()), Tolerance<float>(n) / std::sqrt(n)) << n;
        }
    }
}

// Forward followed by inverse must return the input with no scaling left to the caller, because
// the split inverses divide by n themselves.
TEST(FftWrappers, RoundTrips)
{
    const int n = 4096;
    const auto a = dft_reference::Noise(n, 7);
    const auto b = dft_reference::Noise(n, 8);
    std::vector<float> re(a.begin(), a.end());
    std::vector<float> im(b.begin(), b.end());
    DSP_FFT(n, re.data(), im.data());
    DSP_InverseFFT(n, re.data(), im.data());
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(re[i], a[i], 1e-5);
        ASSERT_NEAR(im[i], b[i], 1e-5);
    }
    std::vector<float> real(a.begin(), a.end());
    // Receives the imaginary bins of the forward transform and hands them to the inverse, so it
    // must be passed unchanged between the two calls.
    std::vector<float> spare(n);
    DSP_RealFFT(n, real.data(), spare.data());
    DSP_InverseRealFFT(n, real.data(), spare.data());
    for (int i = 0; i < n; ++i) ASSERT_NEAR(real[i], a[i], 1e-5);
}

TEST(FftWrappers, CosineOfTwoCyclesInEightPoints)
{
    float re[8];
    // Left without values on purpose of the call's contract: the real transform ignores im as
    // input and only writes it.
    float im[8];
    // The samples are 1, 0, -1, 0 and again. A unit cosine on a bin splits into two halves of n /
    // 2 = 4, at bin 2 and at its mirror, bin 6.
    for (int i = 0; i < 8; ++i) re[i] = static_cast<float>(std::cos(2 * M_PI * 2 * i / 8));
    DSP_RealFFT(8, re, im);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(re[k], (k == 2 || k == 6) ? 4.0 : 0.0, 1e-5) << k;
        EXPECT_NEAR(im[k], 0.0, 1e-5) << k;
    }
}

TEST(FftWrappers, UnsupportedSizesLeaveTheDataAlone)
{
    // Covers zero, a negative size and sizes that are not powers of two. The arrays hold 1000
    // elements, enough for the largest of them, and both fill values are exact in float, so
    // equality is a fair test.
    for (int n : {0, -8, 3, 12, 1000}) {
        std::vector<float> re(1000, 1.5F);
        std::vector<float> im(1000, -2.5F);
        DSP_FFT(n, re.data(), im.data());
        DSP_RealFFT(n, re.data(), im.data());
        DSP_InverseFFT(n, re.data(), im.data());
        DSP_InverseRealFFT(n, re.data(), im.data());
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(re[i], 1.5F) << n;
            ASSERT_EQ(im[i], -2.5F) << n;
        }
    }
    DSP_FFT(8, nullptr, nullptr);  // ignored
}

TEST(FftWrappers, ThreadsPlanningAndRunningAtOnceAgree)
{
    // Sizes not used elsewhere in this program so that planning happens here, concurrently.
    const int sizes[] = {128 * 1024, 256 * 1024, 512 * 1024};
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the counts need no lock.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it. The two arrays are captured
        // by reference and outlive the threads, which are joined below.
        threads.emplace_back([t, &sizes, &failures] {
            // Six threads over three sizes put two threads on each size, so the same plan can be
            // asked for twice at once.
            const int n = sizes[t % 3];
            std::vector<double> re(static_cast<size_t>(n), 0.0);
            std::vector<double> im(static_cast<size_t>(n), 0.0);
            re[1] = 1.0;  // an impulse at 1: X[k] = e^(-2 pi i k / n)
            DSP_FFT_Double(n, re.data(), im.data());
            // The step is odd, hence coprime to the power-of-two size, and spreads the checks over
            // varied bins: 132 of them for n = 131072.
            for (int k = 0; k < n; k += 997) {
                const double angle = -2.0 * M_PI * k / n;
                if (std::fabs(re[k] - std::cos(angle)) > 1e-12 || std::fabs(im[k] - std::sin(angle)) > 1e-12) {
                    ++failures[t];
                }
            }
        });
    }
    // Joining first makes the counts complete and visible to this thread before they are checked.
    for (std::thread& t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

// The interleaved entries against the split ones (which are held to the plain DFT above), on
// arrays with FFTW's alignment and on arrays one float off it.
TEST(FftWrappers, InterleavedEntriesAgreeWithTheSplitOnes)
{
    enum Entry { Forward, Backward, RealForward, RealBackward };
    for (int n = 8; n <= 4096; n *= 4) {
        for (bool misaligned : {false, true}) {
            for (Entry entry : {Forward, Backward, RealForward, RealBackward}) {
                const auto a = dft_reference::Noise(n, 11);
                const auto b = dft_reference::Noise(n, 12);
                std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
                // The complex case fills 2 n floats and the real cases n + 2, so 4 extra floats
                // also cover the shift by one.
                float* store = fftwf_alloc_real(2 * static_cast<size_t>(n) + 4);
                // The shifted pointer is for the transforms only; store keeps the address that
                // fftwf_free needs.
                float* data = store + (misaligned ? 1 : 0);
                const bool real = entry == RealForward || entry == RealBackward;
                // A real signal's spectrum is stored as bins 0 to n / 2 only, that is n + 2 floats
                // for n samples.
                const int pairs = real ? n / 2 + 1 : n;
                for (int i = 0; i < n; ++i) {
                    re[i] = static_cast<float>(a[i]);
                    im[i] = entry == RealForward ? 0.0F : static_cast<float>(b[i]);
                }
                if (entry == RealBackward) im[0] = im[n / 2] = 0.0F;
                if (entry == RealForward) {
                    // The n real samples lie packed at the front; the transform then writes n / 2
                    // + 1 pairs over them, two floats more than it read.
                    for (int i = 0; i < n; ++i) data[i] = re[i];
                } else {
                    for (int k = 0; k < pairs; ++k) {
                        data[2 * k] = re[k];
                        data[2 * k + 1] = im[k];
                    }
                }
                // The interleaved inverses do not divide by n while the split ones do, so the
                // split result is multiplied by n before comparing.
                const float scale = entry == Backward || entry == RealBackward ? static_cast<float>(n) : 1.0F;
                switch (entry) {
                case Forward: DSP_FFT(n, re.data(), im.data()); DSP_FFT_Interleaved(n, data); break;
                case Backward: DSP_InverseFFT(n, re.data(), im.data()); DSP_InverseFFT_Interleaved(n, data); break;
                case RealForward: DSP_RealFFT(n, re.data(), im.data()); DSP_RealFFT_Interleaved(n, data); break;
                case RealBackward: DSP_InverseRealFFT(n, re.data(), im.data()); DSP_InverseRealFFT_Interleaved(n, data); break;
                }
                const double tolerance = Tolerance<float>(n) + 1e-6;
                if (entry == RealBackward) {
                    // The real inverse leaves n packed samples, not pairs, so it is compared
                    // element by element.
                    for (int i = 0; i < n; ++i) ASSERT_NEAR(data[i], re[i] * scale, tolerance) << n << " " << i;
                } else {
                    for (int k = 0; k < pairs; ++k) {
                        ASSERT_NEAR(data[2 * k], re[k] * scale, tolerance) << n << " " << entry << " " << misaligned << " " << k;
                        ASSERT_NEAR(data[2 * k + 1], im[k] * scale, tolerance) << n << " " << entry << " " << misaligned << " " << k;
                    }
                }
                fftwf_free(store);
            }
        }
    }
}

}  // namespace

}  // namespace fft_wrappers_test
