// The buffer overview on a real spectrum buffer of 4,000 spectra: column shifts and the carried
// fraction, the marker, zoom limits, the empty buffer, the time budget, and the drags.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "config/user_config.h"
#include "display/display_test_support.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_buffer_preview.h"
#include "dsp/spectrum_record.h"

namespace spectrum_buffer_preview_test {

namespace {

constexpr int kBins = 64;

// The fixture gives each test a memory-only buffer and a 400 by 16 image. The buffer holds 4000
// spectra, so one pixel column stands for 10 of them, and the numbers in the tests follow from
// that ratio.
class BufferPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything can fail: TearDown also runs after a failed assertion in SetUp,
        // and it dereferences this copy to restore the global UConfig.
        saved_ = std::make_unique<T_UConfig>(UConfig);
        display_test::SetPlainDisplay();
        UConfig.Display[0].Section[0].FreqMin = 0.0;
        // With 10 Hz per bin, 64 bins lie at 0 to 630 Hz, so the section spans the whole spectrum.
        UConfig.Display[0].Section[0].FreqMax = 630.0;
        ASSERT_TRUE(buffer_.Init(64u << 20, nullptr, SPECTRUM_TYPE_REAL, kBins, 0, false));
        ASSERT_EQ(buffer_.GetCapacity(), 4000);
        image_ = QImage(400, 16, QImage::Format_RGB32);
        image_.fill(Qt::black);
        ASSERT_TRUE(preview_.Init(&buffer_, &image_, 100));
    }
    void TearDown() override
    {
        buffer_.FreeAll();
        UConfig = *saved_;
    }
    // Appends n flat spectra. appended_ carries on across calls, so times keep rising by one
    // second per spectrum.
    void Append(int n, float level = -100.0f)
    {
        for (int i = 0; i < n; ++i) {
            T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, kBins);
            for (int b = 0; b < kBins; ++b) SpectrumFloats(s)[b] = level;
            s->dblBinWidth_Hz = 10.0;
            s->dblUnixTime = 1.0e9 + appended_++;
            buffer_.AppendSpectrum(s);
            DeleteSpectrum(&s);
        }
    }
    std::unique_ptr<T_UConfig> saved_;
    CSpectrumBuffer buffer_;
    QImage image_;
    // Declared after buffer_ and image_, whose addresses it is given, so it is destroyed before
    // them.
    CSpectrumBufferPreview preview_;
    int appended_ = 0;
};

TEST_F(BufferPreviewTest, NewSpectraShiftWholeColumnsAndCarryTheFraction)
{
    Append(100);
    ASSERT_TRUE(preview_.PrepareUpdate(3));
    ASSERT_TRUE(preview_.Draw(1000));
    EXPECT_FALSE(preview_.NeedsDrawing());
    // Set only after everything is drawn, or that first Draw would paint over it.
    image_.setPixel(399, 0, qRgb(1, 2, 3));  // a mark to follow

    Append(25);  // 2.5 columns of 10 spectra
    ASSERT_TRUE(preview_.PrepareUpdate(1));
    // Columns count from the right: 0 is pixel 399 and 1 is pixel 398, the two freed by the shift.
    EXPECT_EQ(preview_.GetFirstPendingColumn(), 0);
    EXPECT_EQ(preview_.GetLastPendingColumn(), 1);
    // 25 / 10 = 2.5 moves two columns, and the half is kept for the next update.
    EXPECT_DOUBLE_EQ(preview_.GetColumnRemainder(), 0.5);
    EXPECT_EQ(image_.pixel(397, 0), qRgb(1, 2, 3)) << "the picture moved two columns left";
    EXPECT_EQ(preview_.GetRightEdgeIndex(), buffer_.GetLatestSpectrumIndex());
    ASSERT_TRUE(preview_.Draw(1000));

    Append(5);  // 0.5 + 0.5: one more column
    ASSERT_TRUE(preview_.PrepareUpdate(1));
    EXPECT_EQ(preview_.GetFirstPendingColumn(), 0);
    EXPECT_EQ(preview_.GetLastPendingColumn(), 0);
    EXPECT_DOUBLE_EQ(preview_.GetColumnRemainder(), 0.0);
    // One more step left from 397. The mark also shows that the Draw in between left finished
    // columns alone.
    EXPECT_EQ(image_.pixel(396, 0), qRgb(1, 2, 3));
}

TEST_F(BufferPreviewTest, SpectraSlowerThanAColumnPerUpdateStillAddUp)
{
    Append(50);
    preview_.PrepareUpdate(3);
    preview_.Draw(1000);
    Append(3);
    preview_.PrepareUpdate(1);
    EXPECT_FALSE(preview_.NeedsDrawing());
    EXPECT_NEAR(preview_.GetColumnRemainder(), 0.3, 1e-9);
    Append(3);
    preview_.PrepareUpdate(1);
    EXPECT_TRUE(preview_.NeedsDrawing()) << "0.6 of a column rounds to one";
    // 0.3 + 0.3 = 0.6 draws one column early, so the remainder becomes 0.6 - 1 = -0.4 and later
    // spectra pay it back.
    EXPECT_NEAR(preview_.GetColumnRemainder(), -0.4, 1e-9);
}

TEST_F(BufferPreviewTest, TheMarkerIsAtLeastFourPixelsAndNeverWiderThanTheImage)
{
    Append(200);
    struct Case {
        // At 10 lines per pixel, 100 lines give 10 pixels. One line would give 0.1 and is raised
        // to 4; 100000 would give 10000 and is cut to 400.
        int lines, expected;
    } cases[] = {{1, 4}, {0, 4}, {100, 10}, {4000, 400}, {100000, 400}};
    for (const Case& c : cases) {
        preview_.SetVisibleLines(c.lines);
        preview_.UpdateMarker();
        EXPECT_EQ(preview_.GetMarker().Width, c.expected) << c.lines;
        EXPECT_GE(preview_.GetMarker().Left, 0);
        EXPECT_LE(preview_.GetMarker().Left + preview_.GetMarker().Width, 400);
    }
    // The loop ended with 100000 visible lines, so the width is brought back to 10 pixels first.
    preview_.SetVisibleLines(100);
    preview_.UpdateMarker();
    EXPECT_EQ(preview_.GetMarker().Left, 400 - 10 - 2) << "at the live end, two pixels from the edge";
    EXPECT_EQ(preview_.GetMarker().Colour, 0x00FF00u);
    // 50 spectra back are 5 pixels. SetScrollOffset has to move and recolour the marker itself, as
    // no UpdateMarker call follows.
    preview_.SetScrollOffset(50);
    EXPECT_EQ(preview_.GetMarker().Left, 400 - 10 - 5);
    EXPECT_EQ(preview_.GetMarker().Colour, 0xFF0000u) << "red while scrolled back";
}

TEST_F(BufferPreviewTest, ZoomStaysWithinOneToAThousand)
{
    Append(10);
    preview_.SetZoom(512);
    // 512 * 2 = 1024 is cut to 1000.
    preview_.SetZoom(preview_.GetZoom() * 2);
    EXPECT_EQ(preview_.GetZoom(), 1000);
    EXPECT_FALSE(preview_.CanZoomIn());
    preview_.SetZoom(0);
    EXPECT_EQ(preview_.GetZoom(), 1);
    EXPECT_FALSE(preview_.CanZoomOut());
    EXPECT_TRUE(preview_.NeedsDrawing()) << "a zoom change redraws everything";
}

TEST_F(BufferPreviewTest, AnEmptyBufferPaintsThePreviewWhite)
{
    preview_.PrepareUpdate(2);
    // Draw returns false as there is no spectrum to show, yet it paints the image, which SetUp
    // left black, and leaves nothing pending.
    EXPECT_FALSE(preview_.Draw(100));
    EXPECT_FALSE(preview_.NeedsDrawing());
    for (QPoint p : {QPoint(0, 0), QPoint(399, 15), QPoint(200, 8)}) EXPECT_EQ(image_.pixel(p), qRgb(255, 255, 255));
}

TEST_F(BufferPreviewTest, ABudgetOfZeroStillDrawsOneColumn)
{
    Append(100);
    image_.fill(qRgb(1, 2, 3));
    preview_.PrepareUpdate(2);
    // Even with no time, a call finishes column 0, so repeated calls make progress. Column 1 is
    // then the next one pending.
    ASSERT_TRUE(preview_.Draw(0));
    EXPECT_EQ(preview_.GetFirstPendingColumn(), 1);
    EXPECT_NE(image_.pixel(399, 0), qRgb(1, 2, 3)) << "the newest column is drawn";
    EXPECT_EQ(image_.pixel(398, 0), qRgb(1, 2, 3));
}

TEST_F(BufferPreviewTest, NewestSpectrumAtTheRightAndColumnsStandForTenSpectra)
{
    Append(100, -100.0f);
    Append(1, 0.0f);
    preview_.PrepareUpdate(3);
    ASSERT_TRUE(preview_.Draw(1000));
    EXPECT_NE(image_.pixel(399, 8), image_.pixel(398, 8)) << "only the newest spectrum is loud";
    EXPECT_EQ(image_.pixel(398, 8), image_.pixel(397, 8));
}

TEST_F(BufferPreviewTest, DraggingTheMarkerSetsTheScrollOffset)
{
    Append(3000);
    preview_.PrepareUpdate(3);
    ASSERT_TRUE(preview_.ScrollToPixel(200));
    // (400 - 200) * 10 = 2000 spectra back from the right edge.
    EXPECT_EQ(preview_.GetScrollOffset(), 2000);
    ASSERT_TRUE(preview_.ScrollToPixel(450));
    EXPECT_EQ(preview_.GetScrollOffset(), 0);
    ASSERT_TRUE(preview_.ScrollToPixel(-50));
    // (400 + 50) * 10 = 4500 exceeds the limit of 3900. The limit comes from the capacity, not
    // from the 3000 spectra held.
    EXPECT_EQ(preview_.GetScrollOffset(), 4000 - 100) << "limited to capacity less the visible lines";
}

TEST_F(BufferPreviewTest, DraggingTheOverviewMovesItsRightEdgeWithinTheBuffer)
{
    Append(500);
    preview_.PrepareUpdate(3);
    const uint64_t latest = buffer_.GetLatestSpectrumIndex();
    // A positive distance goes back in time: 4 pixels are 40 spectra.
    ASSERT_TRUE(preview_.ShiftViewToPixel(4));
    EXPECT_EQ(preview_.GetRightEdgeIndex(), latest - 40);
    EXPECT_TRUE(preview_.NeedsDrawing());
    ASSERT_TRUE(preview_.ShiftViewToPixel(-2));
    // Shifts add up from the current edge: 40 back, then 20 forward, leaves 20.
    EXPECT_EQ(preview_.GetRightEdgeIndex(), latest - 20);
    // 100 pixels would be 1000 spectra forward with only 20 left, so the edge stops at the newest.
    preview_.ShiftViewToPixel(-100);
    EXPECT_EQ(preview_.GetRightEdgeIndex(), latest) << "never past the newest";
    EXPECT_FALSE(preview_.ShiftViewToPixel(-1)) << "already at the newest";
}

TEST(BufferPreviewUnready, DoesNothingWithoutBufferOrImage)
{
    // Init is never called here, so each call must cope without a buffer or an image.
    CSpectrumBufferPreview preview;
    EXPECT_FALSE(preview.IsReady());
    EXPECT_FALSE(preview.Draw(100));
    EXPECT_FALSE(preview.PrepareUpdate(2));
    EXPECT_FALSE(preview.ScrollToPixel(3));
    EXPECT_FALSE(preview.ShiftViewToPixel(3));
    // A negative offset is raised to 0 even in this state.
    preview.SetScrollOffset(-5);
    EXPECT_EQ(preview.GetScrollOffset(), 0);
}

}  // namespace

}  // namespace spectrum_buffer_preview_test
