// The Hell transmit strip without a window: characters drawn at the first free column and
// refused without room, taken back from a history of 80, pictures pasted and cut, and columns
// handed to the channel's queue with the pixels' intensities.
#include <QFontMetrics>
#include <QPainter>

#include <vector>

#include <gtest/gtest.h>

#include "digimode_test_support.h"
#include "digimodes/terminal_hell.h"
#include "support/gui_application.h"

namespace terminal_hell_test {

namespace {

QFont TestFont()
{
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(10);
    return font;
}

C_TermHellStrip MakeStrip(int width)
{
    C_TermHellStrip strip;
    strip.SetFont(TestFont());
    strip.Resize(width, 8);
    strip.SetHeight(-1);
    strip.Clear();
    return strip;
}

bool ColumnsBlank(const QImage& image, int from, int to)
{
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) != (TERM_HELL_BLANK & 0xFFFFFF)) return false;
    return true;
}

TEST(TerminalHellStrip, CharacterNeedsItsWidthPlus128FreeColumns)
{
    const int w = QFontMetrics(TestFont()).horizontalAdvance(QChar('M'));
    ASSERT_GT(w, 0);
    const struct {
        int width;
        bool fits;
    } kCases[] = {{w + TERM_HELL_RESERVE, false}, {w + TERM_HELL_RESERVE + 1, true}, {400, true}};
    for (const auto& c : kCases) {
        C_TermHellStrip strip = MakeStrip(c.width);
        EXPECT_EQ(strip.PutChar('M', 0), c.fits) << c.width;
        EXPECT_EQ(strip.PendingColumns(), c.fits ? w : 0);
        EXPECT_EQ(ColumnsBlank(strip.Image(), 0, w), !c.fits);
    }
}

TEST(TerminalHellStrip, StripTooLowForTheFontRefuses)
{
    C_TermHellStrip strip;
    strip.SetFont(TestFont());
    strip.Resize(400, 8);  // the font's cell is taller than 8 rows
    ASSERT_GT(QFontMetrics(TestFont()).height(), 8);
    EXPECT_FALSE(strip.PutChar('A', 0));
    strip.SetHeight(-1);
    EXPECT_TRUE(strip.PutChar('A', 0));
}

TEST(TerminalHellStrip, UndoErasesUnsentCharactersFromAHistoryOf80)
{
    const int w = QFontMetrics(TestFont()).horizontalAdvance(QChar('x'));
    C_TermHellStrip strip = MakeStrip(90 * w + TERM_HELL_RESERVE + 1);
    for (int i = 0; i < 85; ++i) ASSERT_TRUE(strip.PutChar('x', 0));
    EXPECT_EQ(strip.HistoryCount(), 80);
    for (int i = 0; i < 85; ++i) strip.UndoChar();
    // The five oldest characters are beyond the history and stay.
    EXPECT_EQ(strip.PendingColumns(), 5 * w);
    EXPECT_FALSE(ColumnsBlank(strip.Image(), 0, 5 * w));
    EXPECT_TRUE(ColumnsBlank(strip.Image(), 5 * w, 85 * w));
}

TEST(TerminalHellStrip, InverseDrawsBlackOnWhite)
{
    C_TermHellStrip strip = MakeStrip(400);
    strip.SetInverse(true);
    ASSERT_TRUE(strip.PutChar(' ', 0));
    EXPECT_EQ(strip.Image().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    strip.SetInverse(false);
    ASSERT_TRUE(strip.PutChar(' ', 0));
    EXPECT_EQ(strip.Image().pixel(strip.PendingColumns() - 1, 0) & 0xFFFFFF, 0u);
    strip.Clear();
    EXPECT_FALSE(strip.Inverse());
}

TEST(TerminalHellStrip, PictureRaisesTheStripAndIsCutToTheRoom)
{
    QImage picture(30, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    C_TermHellStrip strip = MakeStrip(20);
    EXPECT_TRUE(strip.InsertImage(picture));
    EXPECT_EQ(strip.Image().height(), 40);
    EXPECT_EQ(strip.PendingColumns(), 20);
    EXPECT_EQ(strip.Image().pixel(19, 39) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_FALSE(strip.InsertImage(picture));  // no free column left

    QImage tall(4, 300, QImage::Format_RGB32);
    tall.fill(Qt::white);
    C_TermHellStrip wide = MakeStrip(100);
    EXPECT_TRUE(wide.InsertImage(tall));
    EXPECT_EQ(wide.Image().height(), TERM_HELL_MAX_HEIGHT);
}

TEST(TerminalHellStrip, ColumnMessageEndsAtTheLowestDrawnRow)
{
    QImage image(3, 10, QImage::Format_RGB32);
    image.fill(TERM_HELL_BLANK);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(0, 6, qRgb(255, 0, 0));
    image.setPixel(2, 9, qRgb(0, 0, 0));
    t_DigM_TxMessage m{};
    ASSERT_EQ(TERM_HellColumnMessage(image, 0, &m), 7);
    EXPECT_FLOAT_EQ(m.Pixels[0], 1.0f);
    EXPECT_NEAR(m.Pixels[3], 0.11f, 1e-6);  // blank between drawn rows: pure blue
    EXPECT_NEAR(m.Pixels[6], 0.30f, 1e-6);
    EXPECT_EQ(TERM_HellColumnMessage(image, 1, &m), 0);
    EXPECT_EQ(TERM_HellColumnMessage(image, 2, &m), 10);
    EXPECT_EQ(TERM_HellColumnMessage(image, 3, &m), 0);
}

using TerminalHellQueue = DigimodeEngineTest;

// The queue takes the columns as the strip held them, as many as it has room for; the rest
// stays pending and counts as not yet sent.
TEST_F(TerminalHellQueue, QueuedColumnsMatchTheStripsPixels)
{
    DigiModeSettings[0].OperMode = DIGIM_OPMODE_HELL;
    DigiModeSettings[0].Modulation = DIGIM_MOD_PARALLEL_MT;
    DIGIMODE_SetMode(0, DIGIM_OPMODE_HELL);
    C_TermHellStrip strip = MakeStrip(600);
    for (char c : std::string("HELLO WORLD")) ASSERT_TRUE(strip.PutChar(c, 0));
    const QImage before = strip.Image().copy();
    const int pending = strip.PendingColumns();
    ASSERT_GT(pending, DIGIM_TX_QUEUE_SLOTS);
    const int sent = strip.SendColumns(0);
    EXPECT_EQ(sent, DIGIM_TX_QUEUE_SLOTS - 1);  // one slot tells a full queue from an empty one
    EXPECT_EQ(strip.PendingColumns(), pending - sent);
    EXPECT_EQ(DigiModeVars[0].QueueBusyCount, pending - sent);
    EXPECT_FALSE(DIGIMODE_IsTxIdle(0));
    for (int x = 0; x < sent; ++x) {
        t_DigM_TxMessage queued{};
        t_DigM_TxMessage expected{};
        ASSERT_EQ(DIGIMODE_GetTxMessage(0, &queued), 1);
        ASSERT_EQ(queued.NumPixels, TERM_HellColumnMessage(before, x, &expected)) << x;
        for (int y = 0; y < queued.NumPixels; ++y) ASSERT_EQ(queued.Pixels[y], expected.Pixels[y]) << x << "," << y;
    }
    // The strip moved left by the columns sent.
    EXPECT_EQ(strip.Image().copy(0, 0, 600 - sent, before.height()), before.copy(sent, 0, 600 - sent, before.height()));
    while (strip.PendingColumns() > 0) {
        while (DIGIMODE_GetTxMessage(0, nullptr) == 1) {}
        ASSERT_GT(strip.SendColumns(0), 0);
    }
    EXPECT_EQ(DigiModeVars[0].QueueBusyCount, 0);
}

}  // namespace

}  // namespace terminal_hell_test
