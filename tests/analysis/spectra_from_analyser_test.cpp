// Spectrum records from analyser output (frequency axis, unit, time and position) and the
// correction of spectra by a reference spectrum.
#include "analysis/spectra_from_analyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "config/user_config.h"
#include "dsp/sample_ring.h"

namespace spectra_from_analyser_test {

namespace {

// Turns made-up FFT output into spectrum records and checks the axis, unit and header fields
// against values worked out by hand. The fixture holds one small record that MakeSpectrumFromFft
// reuses or enlarges through its pointer, and the channel settings come from the cleared global
// configuration. The ReferenceCorrection tests need no configuration: they build source, reference
// and destination records, match them by frequency and delete them at the end.
class SpectraFromAnalyser : public testing::Test {
  protected:
    void SetUp() override {
        // The conversion reads unit, divisor and averaging from the global configuration, so each
        // test starts from cleared values.
        CFG_ClearUserConfig();
        spectrum_ = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 16);
    }
    void TearDown() override {
        DeleteSpectrum(&spectrum_);
        CFG_ClearUserConfig();
    }
    // Without arguments it is the first channel of the first analyser, which the calls below also
    // select with 0, 0.
    T_AnalyserChannelConfig& Channel(int a = 0, int c = 0) {
        return UConfig.Analyser[a].Channel[c];
    }

    T_SPECTRUM* spectrum_ = nullptr;
};

TEST_F(SpectraFromAnalyser, ComplexFftAroundItsCentre) {
    Channel().ComplexFFT = 1;
    Channel().PhysicalUnit = 1;
    UConfig.Analyser[0].AntiAlias = 1;
    Channel().CenterFrequency = 10e6;
    // 2048 floats are 1024 complex bins, and the calls below pass the number of floats.
    const std::vector<float> pairs(2048, 0.5f);
    struct Case {
        int32_t rateDivisor, bins;
        double f0;
    };
    // A bin is 48000 / 1024 = 46.875 Hz wide. All 1024 bins span 48 kHz and start 24 kHz below the
    // centre of 10 MHz, at 9976000 Hz. A divisor of 2 halves the bins and the span but not the bin
    // width, so the axis starts 12 kHz below, at 9988000 Hz.
    for (const Case& c : {Case{1, 1024, 9976000.0}, Case{2, 512, 9988000.0}}) {
        Channel().RateDivisor = c.rateDivisor;
        ASSERT_TRUE(MakeSpectrumFromFft(&spectrum_, SPECSRC_COMPLEX_PAIRS, 2, 0, pairs.data(),
                                        nullptr, 2048, 48000.0, 0.0, 1024, 0.0, 0, 0, nullptr,
                                        nullptr));
        EXPECT_TRUE(IsValidSpectrum(spectrum_));
        EXPECT_EQ(spectrum_->iDataType, SPECTRUM_TYPE_COMPLEX);
        EXPECT_EQ(spectrum_->iNrOfBins, c.bins);
        EXPECT_DOUBLE_EQ(spectrum_->dblBinWidth_Hz, 46.875);
        EXPECT_DOUBLE_EQ(spectrum_->dblFreqOffset_Hz, c.f0);
        EXPECT_EQ(spectrum_->iScaleUnit, 1);
        // The last float belongs to the imaginary part of the last bin, so the values were copied
        // to the very end.
        EXPECT_EQ(SpectrumFloats(spectrum_)[2 * c.bins - 1], 0.5f);
    }
}

TEST_F(SpectraFromAnalyser, CentreFromTheSampleRingsOscillator) {
    T_BigBuf* ring = nullptr;
    // The ring runs at 96 kHz with its oscillator at 1.5 MHz. Only the oscillator is taken from
    // it, as the sample rate is passed separately.
    ASSERT_EQ(BIGBUF_Configure(&ring, 1, 0, 96000.0, 2, 1.5e6, 0.0, BIGBUF_TYPE_MIXED, 1, 0), 1);
    Channel().ComplexFFT = 1;
    Channel().RateDivisor = 1;
    ASSERT_TRUE(MakeSpectrumFromFft(&spectrum_, SPECSRC_COMPLEX_PAIRS, 0, 0, nullptr, nullptr, 512,
                                    48000.0, 0.0, 256, 0.0, 0, 0, ring, nullptr));
    // Half of the 48000 Hz passed in lies below the oscillator, although the ring itself has twice
    // that rate.
    EXPECT_DOUBLE_EQ(spectrum_->dblFreqOffset_Hz, 1.5e6 - 24000.0);
    EXPECT_EQ(spectrum_->iNrOfBins, 256);
    EXPECT_EQ(SpectrumFloats(spectrum_)[0], 0.0f);  // no values: zeros
    // The ring belongs to this test and not to the fixture, so it is released here.
    BIGBUF_Delete(&ring);
}

TEST_F(SpectraFromAnalyser, RealFftTakesTheUnitAndTheChunksTimeAndPosition) {
    Channel().PhysicalUnit = 9;  // dB relative to full scale
    Channel().Average = 3;
    // In decibels a magnitude of 0.1 is -20 and one of 1 is 0, which makes bin 7 easy to tell from
    // the others.
    std::vector<float> magnitudes(300, 0.1f);
    magnitudes[7] = 1.0f;
    T_ChunkInfo chunk;
    ChunkInfo_Init(&chunk);
    chunk.UnixTime = 1700000000.25L;
    chunk.GpsLatitude = 52.5;
    chunk.GpsLongitude = 13.4;
    chunk.GpsHeightASL = 40.0;
    chunk.GpsSpeedKmh = 3.0;
    ASSERT_TRUE(MakeSpectrumFromFft(&spectrum_, SPECSRC_REAL_MAGNITUDES, 4, 0, magnitudes.data(),
                                    nullptr, 300, 8000.0, 7.1e6, 1024, -2.5, 0, 0, nullptr,
                                    &chunk));
    EXPECT_GE(GetSpectrumMaxBins(spectrum_), 300);  // 16 bins were too few
    EXPECT_EQ(spectrum_->iNrOfBins, 300);
    EXPECT_EQ(spectrum_->iFftSize, 1024);
    // The width follows from the FFT size of 1024 and not from the 300 bins delivered: 7.8125 Hz.
    EXPECT_DOUBLE_EQ(spectrum_->dblBinWidth_Hz, 8000.0 / 1024);
    // The tuned frequency of 7.1 MHz is stored in a field of its own and is not added to the axis.
    EXPECT_EQ(spectrum_->dblFreqOffset_Hz, 0.0);
    EXPECT_EQ(spectrum_->dblVfoFreq_Hz, 7.1e6);
    EXPECT_EQ(spectrum_->iAvrgCount, 3);
    EXPECT_EQ(spectrum_->iWindowFunc, 4);
    EXPECT_EQ(spectrum_->iScaleUnit, 9);
    EXPECT_EQ(spectrum_->dblScaleFactor, 1.0);
    // The offset of -2.5 is only recorded. The values below are still 0 and -20 dB, so it has not
    // been applied to them.
    EXPECT_EQ(spectrum_->dblScaleOffset, -2.5);
    EXPECT_DOUBLE_EQ(spectrum_->dblUnixTime, 1700000000.25);
    EXPECT_EQ(spectrum_->dblLatDeg, 52.5);
    EXPECT_EQ(spectrum_->dblLonDeg, 13.4);
    EXPECT_EQ(spectrum_->dblMASL, 40.0);
    EXPECT_EQ(spectrum_->dblVel_kmh, 3.0);
    EXPECT_FLOAT_EQ(SpectrumFloats(spectrum_)[7], 0.0f);
    EXPECT_FLOAT_EQ(SpectrumFloats(spectrum_)[0], -20.0f);

    // A record that is large enough is reused; ready-made values are not converted.
    T_SPECTRUM* const reused = spectrum_;
    // Leaves a mark in the reserved bytes. Reusing the record must clear them, so bytes 56 to 63
    // are read back as 0 below.
    spectrum_->Reserved56[3] = 9;
    ASSERT_TRUE(MakeSpectrumFromFft(&spectrum_, SPECSRC_READY_VALUES, 2, 1, magnitudes.data(),
                                    nullptr, 200, 8000.0, 0.0, 200, 0.0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(spectrum_, reused);
    EXPECT_EQ(spectrum_->iNrOfBins, 200);  // kind 4: as many bins as points
    // Still 0.1 although the channel is set to decibels, where a converted value would be -20.
    EXPECT_FLOAT_EQ(SpectrumFloats(spectrum_)[0], 0.1f);
    for (int b : {56, 57, 58, 59, 60, 61, 62, 63})
        EXPECT_EQ(reinterpret_cast<uint8_t*>(spectrum_)[b], 0);
    EXPECT_TRUE(IsValidSpectrum(spectrum_));
}

TEST_F(SpectraFromAnalyser, Refusals) {
    std::vector<float> values(64, 1.0f);
    // Complex pairs into a record that is asked to be real.
    EXPECT_FALSE(MakeSpectrumFromFft(&spectrum_, SPECSRC_COMPLEX_PAIRS, 0, 1, values.data(),
                                     nullptr, 64, 1000.0, 0.0, 64, 0.0, 0, 0, nullptr, nullptr));
    // Direction finding without values, and (until the direction finder exists) with them.
    EXPECT_FALSE(MakeSpectrumFromFft(&spectrum_, SPECSRC_DIRECTION_FINDER, 0, 0, nullptr, nullptr,
                                     64, 1000.0, 0.0, 64, 0.0, 0, 0, nullptr, nullptr));
    // The values and the record are usable here, and the 2 near the end of the arguments is what
    // gets refused. The following call has a 0 in that place.
    EXPECT_FALSE(MakeSpectrumFromFft(&spectrum_, SPECSRC_REAL_MAGNITUDES, 0, 0, values.data(),
                                     nullptr, 64, 1000.0, 0.0, 64, 0.0, 2, 0, nullptr, nullptr));
    // Without its magic number the record counts as invalid, and the conversion must not write to
    // it.
    spectrum_->dwMagic = 0;
    EXPECT_FALSE(MakeSpectrumFromFft(&spectrum_, SPECSRC_REAL_MAGNITUDES, 0, 0, values.data(),
                                     nullptr, 64, 1000.0, 0.0, 64, 0.0, 0, 0, nullptr, nullptr));
    // Restored so that TearDown hands a valid record to DeleteSpectrum.
    spectrum_->dwMagic = SPECTRUM_MAGIC;
    // An empty pointer is refused: this conversion enlarges a record it is given but does not
    // create the first one.
    T_SPECTRUM* none = nullptr;
    EXPECT_FALSE(MakeSpectrumFromFft(&none, SPECSRC_REAL_MAGNITUDES, 0, 0, values.data(), nullptr,
                                     64, 1000.0, 0.0, 64, 0.0, 0, 0, nullptr, nullptr));
}

// A real spectrum of n bins with the given unit, width, f0 and values.
T_SPECTRUM* Real(std::vector<float> values, double width, double f0, int32_t unit) {
    // The record is sized to the values given. The caller owns it and has to delete it.
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, static_cast<int32_t>(values.size()));
    std::copy(values.begin(), values.end(), SpectrumFloats(s));
    s->dblBinWidth_Hz = width;
    s->dblFreqOffset_Hz = f0;
    s->iScaleUnit = unit;
    return s;
}

TEST(ReferenceCorrection, DecibelReferenceOfFinerBins) {
    std::vector<float> ref(20);
    // Each reference bin holds its own number in decibels, so the amount subtracted shows which
    // bin was picked.
    for (int i = 0; i < 20; ++i) ref[i] = static_cast<float>(i);
    T_SPECTRUM* reference = Real(ref, 1.0, 0.0, 9);
    T_SPECTRUM* source = Real(std::vector<float>(8, 100.0f), 2.0, 0.0, 9);
    CorrectSpectrumByReference(source, reference, source);  // in place
    // Source bins are 2 Hz wide and reference bins 1 Hz, so source bin 3 at 6 Hz meets reference
    // bin 6 and becomes 100 - 6 = 94.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SpectrumFloats(source)[i], 100.0f - 2 * i) << i;

    // Half a reference bin below: source bin 0 still maps to reference bin 0.
    T_SPECTRUM* shifted = Real(std::vector<float>(3, 10.0f), 1.0, 0.5, 9);
    T_SPECTRUM* out = Real(std::vector<float>(3, 0.0f), 1.0, 0.0, 0);
    // The source lies at 0.5, 1.5 and 2.5 Hz, and the fraction is dropped: bin 1 uses reference
    // bin 1 and gives 10 - 1 = 9.
    CorrectSpectrumByReference(shifted, reference, out);
    EXPECT_EQ(SpectrumFloats(out)[0], 10.0f);
    EXPECT_EQ(SpectrumFloats(out)[1], 9.0f);
    EXPECT_EQ(out->dblFreqOffset_Hz, 0.5);  // the header comes from the source
    EXPECT_EQ(out->iScaleUnit, 9);

    // Source bins beyond the reference are copied unchanged.
    T_SPECTRUM* far = Real(std::vector<float>(3, 7.0f), 1.0, 100.0, 9);
    CorrectSpectrumByReference(far, reference, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SpectrumFloats(out)[i], 7.0f);
    for (T_SPECTRUM** s : {&reference, &source, &shifted, &out, &far}) DeleteSpectrum(s);
}

TEST(ReferenceCorrection, ComplexReferenceDividesByItsMagnitude) {
    T_SPECTRUM* reference = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 0, 3);
    reference->iScaleUnit = 1;
    reference->dblBinWidth_Hz = 1.0;
    // Three complex bins with magnitudes 5, 0 and 0.5.
    const float refValues[] = {3.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.5f};
    std::copy(std::begin(refValues), std::end(refValues), SpectrumFloats(reference));
    T_SPECTRUM* source = Real({10.0f, 2.0f, 0.0f}, 1.0, 0.0, 1);
    CorrectSpectrumByReference(source, reference, source);
    // 10 / 5 is 2. The next bin divides 2 by 0 and gives infinity, and the last divides 0 by 0.5.
    EXPECT_FLOAT_EQ(SpectrumFloats(source)[0], 2.0f);
    EXPECT_TRUE(std::isinf(SpectrumFloats(source)[1]));  // a reference bin of 0
    EXPECT_FLOAT_EQ(SpectrumFloats(source)[2], 0.0f);

    T_SPECTRUM* complex = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 0, 2);
    complex->dblBinWidth_Hz = 1.0;
    const float values[] = {5.0f, -5.0f, 0.0f, 0.0f};
    std::copy(std::begin(values), std::end(values), SpectrumFloats(complex));
    CorrectSpectrumByReference(complex, reference, complex);
    // Both parts are divided by the magnitude 5, which changes the length of the value but not its
    // phase.
    EXPECT_FLOAT_EQ(SpectrumFloats(complex)[0], 1.0f);
    EXPECT_FLOAT_EQ(SpectrumFloats(complex)[1], -1.0f);
    EXPECT_TRUE(std::isnan(SpectrumFloats(complex)[2]));  // 0 x infinity

    // A complex source against a dB reference: scaled by the reference's gain.
    T_SPECTRUM* db = Real({20.0f}, 1.0, 0.0, 8);
    SpectrumFloats(complex)[0] = 1.0f;
    SpectrumFloats(complex)[1] = 2.0f;
    CorrectSpectrumByReference(complex, db, complex);
    EXPECT_FLOAT_EQ(SpectrumFloats(complex)[0], 0.1f);
    EXPECT_FLOAT_EQ(SpectrumFloats(complex)[1], 0.2f);
    for (T_SPECTRUM** s : {&reference, &source, &complex, &db}) DeleteSpectrum(s);
}

TEST(ReferenceCorrection, NothingHappensWithAnInvalidRecord) {
    T_SPECTRUM* reference = Real({1.0f, 1.0f}, 1.0, 0.0, 9);
    T_SPECTRUM* source = Real({5.0f, 5.0f}, 1.0, 0.0, 9);
    T_SPECTRUM* out = Real({0.0f, 0.0f}, 1.0, 0.0, 9);
    reference->dwMagic = 0;
    CorrectSpectrumByReference(source, reference, out);
    // Still the initial 0, so an invalid reference stops the call before it copies even the source
    // values.
    EXPECT_EQ(SpectrumFloats(out)[0], 0.0f);
    reference->dwMagic = SPECTRUM_MAGIC;
    // There is no result to compare: the call passes if it returns with a null destination. The
    // reference is valid again, so that is the only thing wrong here.
    CorrectSpectrumByReference(source, reference, nullptr);
    // A narrower destination takes no more bins than it holds.
    T_SPECTRUM* wide = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 0, 40);
    // Both records have 40 bins, but a complex bin takes two floats. The 80 floats of the source
    // do not fit into the 40 reserved here, so the bin count alone cannot decide how much is
    // copied.
    T_SPECTRUM* narrow = Real(std::vector<float>(40, 0.0f), 1.0, 0.0, 1);
    narrow->iNrOfBins = 40;
    CorrectSpectrumByReference(wide, reference, narrow);
    for (T_SPECTRUM** s : {&reference, &source, &out, &wide, &narrow}) DeleteSpectrum(s);
}

}  // namespace

}  // namespace spectra_from_analyser_test
