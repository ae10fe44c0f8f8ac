// The "3D Spectrum" history pixel for pixel: each row of the table draws a few spectra into
// the history (scrolling between them, as the main window does) and compares the history
// image with a PNG under tests/fixtures/display/spectrum_history/. The rows cover many bins
// per pixel and many pixels per bin, spectra that cover only part of the frequency axis, the
// mirrored axis, the reversed layout, complex spectra converted into the display's unit,
// direction-finder spectra, and a colour strip carrying the amplitude ticks.
// A mismatch saves the drawn image in the test's temporary folder; after an intended change of
// the drawing, look at it and copy it over the fixture.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "config/user_config.h"
#include "display/display_test_support.h"
#include "display/image_fixture.h"
#include "display/spectrum_history_bars.h"
#include "display/spectrum_history_plot.h"
#include "dsp/spectrum_record.h"
#include "util/units.h"

namespace spectrum_history_plot_pixels_test {

namespace {

struct SpectrumDeleter {
    void operator()(T_SPECTRUM* s) const { DeleteSpectrum(&s); }
};
using SpectrumPtr = std::unique_ptr<T_SPECTRUM, SpectrumDeleter>;

// Levels that repeat on every machine: a small linear congruential generator, not the
// standard library's distributions.
class Levels {
public:
    explicit Levels(uint32_t seed) : state_(seed) {}
    float Next(float low, float high)
    {
        state_ = state_ * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
    }

private:
    uint32_t state_;
};

struct HistoryCase {
    const char* name;
    int32_t type;
    int32_t bins;
    double binWidth;
    double offset;  // Hz of bin 0
    double freqMin, freqMax;
    int32_t options;  // TDDisplayOptions
    int mirror;
    int32_t physicalUnit;
    int lines;
    bool frameFirst;  // draw the frame once first, so that the strip carries the tick marks
};

// Display 0: 0..1000 Hz unless the case says otherwise, -100..0 dB.
constexpr HistoryCase kCases[] = {
    {"many_bins_per_pixel", SPECTRUM_TYPE_REAL, 8192, 1000.0 / 8192, 0.0, 0.0, 1000.0, 0, 0, UNIT_DBFS, 6, false},
    {"many_pixels_per_bin", SPECTRUM_TYPE_REAL, 40, 25.0, 0.0, 0.0, 1000.0, 0, 0, UNIT_DBFS, 4, false},
    {"part_of_the_axis", SPECTRUM_TYPE_REAL, 500, 1.0, 300.0, 0.0, 1000.0, 0, 0, UNIT_DBFS, 5, false},
    {"mirrored_reversed", SPECTRUM_TYPE_REAL, 3000, 0.5, 0.0, 100.0, 900.0, CFG_3D_SCROLL_LEFT, 1, UNIT_DBFS, 6,
     false},
    {"complex_in_dbfs", SPECTRUM_TYPE_COMPLEX, 2048, 0.5, 0.0, 0.0, 1000.0, 0, 0, UNIT_DBFS, 5, false},
    {"complex_linear", SPECTRUM_TYPE_COMPLEX, 700, 1.5, 0.0, 0.0, 1000.0, CFG_3D_SCROLL_LEFT, 0, 1, 4, false},
    {"direction_finder", SPECTRUM_TYPE_RDF, 1500, 1.0, -200.0, 0.0, 1000.0, 0, 1, UNIT_DBFS, 4, false},
    {"ticks_in_the_strip", SPECTRUM_TYPE_REAL, 4096, 0.25, 0.0, 0.0, 1000.0, CFG_3D_AMPLITUDE_GRID, 0, UNIT_DBFS, 5,
     true},
};

std::ostream& operator<<(std::ostream& os, const HistoryCase& c)
{
    return os << c.name;
}

// One spectrum of the case: levels across -110..+10 dB (below the range, inside it, above it),
// with a few narrow peaks; complex bins carry the linear amplitude of such a level.
SpectrumPtr MakeSpectrum(const HistoryCase& c, Levels& levels, int line)
{
    SpectrumPtr s(NewSpectrum(c.type, 0, c.bins));
    const int comps = s->iCompsPerBin;
    float* data = SpectrumFloats(s.get());
    for (int b = 0; b < c.bins; ++b) {
        float dB = levels.Next(-110.0f, -40.0f);
        if ((b + 7 * line) % 97 == 0) dB = levels.Next(-30.0f, 10.0f);
        if (c.type == SPECTRUM_TYPE_COMPLEX) {
            const float amplitude = std::pow(10.0f, dB / 20.0f);
            const float phase = levels.Next(0.0f, 6.283f);
            data[b * comps] = amplitude * std::cos(phase);
            data[b * comps + 1] = amplitude * std::sin(phase);
        } else {
            data[b * comps] = dB;
            if (comps > 1) data[b * comps + 1] = 0.0f;
        }
    }
    s->dblBinWidth_Hz = c.binWidth;
    s->dblFreqOffset_Hz = c.offset;
    s->dblUnixTime = 1.7e9 + line;
    return s;
}

class SpectrumHistoryPixels : public ::testing::TestWithParam<HistoryCase> {
protected:
    void SetUp() override
    {
        saved_ = std::make_unique<T_UConfig>(UConfig);
        display_test::SetPlainDisplay();
    }
    void TearDown() override { UConfig = *saved_; }
    std::unique_ptr<T_UConfig> saved_;
};

QImage Render(const HistoryCase& c)
{
    T_DisplayConfig& d = UConfig.Display[0];
    d.Section[0].FreqMin = c.freqMin;
    d.Section[0].FreqMax = c.freqMax;
    d.TDDisplayOptions = c.options;
    d.SpectrumMirror = c.mirror;
    d.SpectrumBgColor = 0x203040;
    std::strcpy(d.TDFontName, "DejaVu Sans");
    d.TDFontSize = 8;
    for (T_AnalyserChannelConfig& ch : UConfig.Analyser[0].Channel) ch.PhysicalUnit = c.physicalUnit;
    if (c.physicalUnit == 1) {
        d.Section[0].AmplMin = 0.0;
        d.Section[0].AmplMax = 0.02;
    }
    T_SpecPlot plot;
    SPECPLOT_Init(&plot);
    QImage target(640, 480, QImage::Format_RGB32);
    target.fill(Qt::gray);
    Levels levels(53);
    if (c.frameFirst) {
        SPECPLOT_Scroll(&d, &plot, &target, target.rect(), 1);
        SPECPLOT_DrawFrame(&d, &plot, &target, target.rect());
    }
    for (int line = 0; line < c.lines; ++line) {
        // Batches of one, two and three lines, as the main window scrolls for what arrived.
        const int step = 1 + line % 3;
        EXPECT_TRUE(SPECPLOT_Scroll(&d, &plot, &target, target.rect(), step));
        for (int i = 0; i < step; ++i) {
            const SpectrumPtr s = MakeSpectrum(c, levels, line * 3 + i);
            EXPECT_TRUE(SPECPLOT_DrawSpectrum(&d, &plot, s.get(), nullptr)) << line;
        }
    }
    return plot.History;
}

TEST_P(SpectrumHistoryPixels, MatchTheFixture)
{
    const HistoryCase& c = GetParam();
    display_test::ExpectImageMatchesFixture(Render(c), std::string("display/spectrum_history/") + c.name + ".png",
                                            std::string("telvoro_history_") + c.name + ".png");
}

// The same pictures from the paths that processors with fewer instructions take.
TEST_P(SpectrumHistoryPixels, MatchTheFixtureWithoutMaskedStores)
{
    struct Limit {
        explicit Limit(CHistoryBars::Instructions most) { CHistoryBars::LimitInstructions(most); }
        ~Limit() { CHistoryBars::LimitInstructions(CHistoryBars::Instructions::Avx512); }
    };
    const HistoryCase& c = GetParam();
    for (const auto& [most, name] : {std::pair{CHistoryBars::Instructions::Avx2, "avx2_"},
                                     std::pair{CHistoryBars::Instructions::Sse2, "sse2_"},
                                     std::pair{CHistoryBars::Instructions::Plain, "plain_"}}) {
        SCOPED_TRACE(name);
        const Limit limit(most);
        display_test::ExpectImageMatchesFixture(Render(c), std::string("display/spectrum_history/") + c.name + ".png",
                                                std::string("telvoro_history_") + name + c.name + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SpectrumHistoryPixels, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace spectrum_history_plot_pixels_test
