// The labels of the spectrum graph (amplitudes and frequencies) and of the frequency scale
// (frequencies and the amplitude bar's scale) at the sizes a window gives them: each label,
// measured with its own font where the painter put it, lies wholly inside the bitmap and clear of
// every other label.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QTransform>

#include <cstring>
#include <vector>

#include "display/frequency_scale.h"
#include "display/label_places.h"
#include "display/main_form_display.h"
#include "display/spectrum_graph.h"
#include "display_test_support.h"

namespace graph_label_places_test {

namespace {

struct Placed {
    std::string text;
    QRect box;
};

// The text's cell as the painter draws it: the advance of the text by the font's height, turned
// about the corner it was placed at.
QRect BoxOf(const T_SPECDISP_LABEL_PLACE& label)
{
    const QFontMetrics metrics(label.Font);
    const QRect cell(0, 0, metrics.horizontalAdvance(QString::fromStdString(label.Text)), metrics.height());
    return QTransform().translate(label.X, label.Y).rotate(-label.Angle).mapRect(cell);
}

class GraphLabelPlaces : public testing::Test {
protected:
    void SetUp() override
    {
        display_test::SetPlainDisplay();
        T_DisplayConfig& d = UConfig.Display[0];
        d.SpectrumStyleNPos = CFG_STYLE_GRAPH_LEFT;
        d.SplitFreqPercent[0] = 50;  // the first-run weight of the channel section
        d.AmplitudeGrid = 1;
        d.FrequencyGrid = 1;
        d.AmplitudeBarSize = 75;
        d.AmplitudeBarOpts = 2;
        std::strcpy(d.SpectrumGridFontName, "Arial");
        d.SpectrumGridFontSize = 8;
        d.Section[0].AmplMin = -110.0;
        d.Section[0].AmplMax = -10.0;
        d.Section[0].FreqMax = 5000.0;
        MainFormDisplay.BlockGraphRepaints = 0;
        std::strcpy(d.ScaleFontName, "Courier New");
        d.FreqScaleOptions = 257;  // labels along the axis, as on a first run
        SPECDISP_LabelObserver = [this](const T_SPECDISP_LABEL_PLACE& label) {
            if (label.Bitmap == bitmap_) placed_.push_back({label.Text, BoxOf(label)});
        };
    }
    void TearDown() override
    {
        SPECDISP_LabelObserver = nullptr;
        MainFormDisplay.FreqScaleImage = nullptr;
    }

    // Paints the graph into a bitmap of the size and returns the labels it placed.
    std::vector<Placed> PaintGraph(int width, int height)
    {
        QImage bitmap(width, height, QImage::Format_RGB32);
        bitmap_ = &bitmap;
        placed_.clear();
        SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &bitmap, nullptr, nullptr, nullptr, nullptr);
        bitmap_ = nullptr;
        return placed_;
    }
    // The same for the frequency-scale image.
    std::vector<Placed> PaintScale(int width, int height)
    {
        QImage bitmap(width, height, QImage::Format_RGB32);
        bitmap_ = &bitmap;
        placed_.clear();
        MainFormDisplay.FreqScaleImage = &bitmap;
        SPECDISP_UpdateFrequencyScale(&MainFormDisplay, 1);
        MainFormDisplay.FreqScaleImage = nullptr;
        bitmap_ = nullptr;
        return placed_;
    }

    const QImage* bitmap_ = nullptr;
    std::vector<Placed> placed_;
};

// Every label inside the image, no two overlapping.
void ExpectInsideAndApart(const std::vector<Placed>& labels, int width, int height, const std::string& where)
{
    const QRect image(0, 0, width, height);
    for (size_t i = 0; i < labels.size(); ++i) {
        const Placed& a = labels[i];
        EXPECT_TRUE(image.contains(a.box)) << where << ": \"" << a.text << "\" at " << a.box.left() << ","
                                           << a.box.top() << " to " << a.box.right() << "," << a.box.bottom();
        for (size_t j = i + 1; j < labels.size(); ++j) {
            const Placed& b = labels[j];
            EXPECT_FALSE(a.box.intersects(b.box)) << where << ": \"" << a.text << "\" and \"" << b.text << "\"";
        }
    }
}

size_t CountWith(const std::vector<Placed>& labels, const char* part, bool with)
{
    size_t n = 0;
    for (const Placed& label : labels) n += (label.text.find(part) != std::string::npos) == with ? 1 : 0;
    return n;
}

TEST_F(GraphLabelPlaces, LabelsFitAndDoNotOverlapAtAnyWidth)
{
    struct Case {
        int width, height;
        bool amplitudeBar;
        int32_t orientation;
        int32_t style = CFG_STYLE_GRAPH_LEFT;
    };
    // The graph of a window 1,024 and 1,920 pixels wide beside the control panel (964 and 1,860),
    // the images of those widths themselves, and widths at which the section weights do not
    // divide the image evenly; low graphs, where the grid lines come close together.
    const Case cases[] = {
        {964, 150, false, 0},  {1024, 150, false, 0}, {1030, 150, false, 0}, {1049, 150, false, 0},
        {1860, 300, false, 0}, {1920, 300, false, 0}, {1945, 300, false, 0}, {1024, 150, true, 0},
        {1920, 300, true, 0},  {1037, 300, true, 0},  {1920, 60, false, 0},  {1024, 90, true, 0},
        {300, 1024, false, 1}, {300, 1920, false, 1}, {300, 1030, false, 1}, {90, 1024, false, 1},
        {300, 1030, false, 1, CFG_STYLE_GRAPH_RIGHT},
    };
    for (const Case& c : cases) {
        T_DisplayConfig& d = UConfig.Display[0];
        d.AmplitudeBar = c.amplitudeBar ? 1 : 0;
        d.SpectrumOrient = c.orientation;
        d.SpectrumStyleNPos = c.style;
        const std::vector<Placed> labels = PaintGraph(c.width, c.height);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  (c.amplitudeBar ? " with the amplitude bar" : "") +
                                  (c.orientation != 0 ? " vertical, style " + std::to_string(c.style) : "");
        EXPECT_GE(CountWith(labels, "dB", true), 2u) << where;
        EXPECT_GE(CountWith(labels, "dB", false), 2u) << where;
        ExpectInsideAndApart(labels, c.width, c.height, where);
    }
}

// The frequency-scale image between graph and waterfall: 24 pixels high across the window.
TEST_F(GraphLabelPlaces, ScaleLabelsFitAndDoNotOverlapAtAnyWidth)
{
    for (int width : {964, 1024, 1030, 1049, 1860, 1920, 1945}) {
        for (bool amplitudeBar : {false, true}) {
            T_DisplayConfig& d = UConfig.Display[0];
            d.AmplitudeBar = amplitudeBar ? 1 : 0;
            d.AmplitudeBarRange = 100.0;
            const std::vector<Placed> labels = PaintScale(width, 24);
            const std::string where = std::to_string(width) + (amplitudeBar ? " with the amplitude bar" : "");
            EXPECT_GE(labels.size(), 5u) << where;
            if (amplitudeBar) {
                EXPECT_EQ(CountWith(labels, "%", true), 1u) << where;  // the first label of the bar's scale
            }
            ExpectInsideAndApart(labels, width, 24, where);
        }
    }
    // Beside a vertical frequency axis.
    UConfig.Display[0].SpectrumOrient = 1;
    for (int height : {1024, 1030, 1920, 1945}) {
        for (bool amplitudeBar : {false, true}) {
            UConfig.Display[0].AmplitudeBar = amplitudeBar ? 1 : 0;
            const std::vector<Placed> labels = PaintScale(60, height);
            const std::string where = "60x" + std::to_string(height) + (amplitudeBar ? " with the amplitude bar" : "");
            EXPECT_GE(labels.size(), 5u) << where;
            ExpectInsideAndApart(labels, 60, height, where);
        }
    }
}

}  // namespace

}  // namespace graph_label_places_test
