// The palette editor window driven by mouse drags, and its picture and edits on their own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>

#include "display/palette_editing.h"
#include "display/ui/palette_editor_window.h"
#include "support/modal_dialog.h"

namespace palette_editor_window_test {

namespace {

// Tests the palette editor from two sides: mouse drags on the histogram of a live window, read
// back from its palette, labels and redraw count, and direct calls of the drawing and editing
// functions. The window tests start from a grey ramp, where entry i has the value i in all three
// colours, so an edit shows as a departure from the index. The setup clears the colour boxes, so a
// test that wants an edit ticks its colours before it drags. Drags and pixel checks both count
// heights up from kBaseline.
constexpr int kBaseline = PALEDIT_IMAGE_HEIGHT - 20;

class PaletteEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_.show();
        form_.CHK_Red->setChecked(false);
        form_.CHK_Green->setChecked(false);
        form_.CHK_Blue->setChecked(false);
        // Taken after the window is set up, so later comparisons measure only what the mouse did.
        before_ = form_.Palette;
    }
    QWidget* Image() { return form_.Img_Histogram; }
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(Image(), Qt::LeftButton, {}, from);
        // The extra stop halfway makes the drag pass over what lies between its ends: from entry
        // 10 at 200 to entry 12 at 30 it stops on entry 11 at 115.
        QTest::mouseMove(Image(), (from + to) / 2);
        QTest::mouseMove(Image(), to);
        QTest::mouseRelease(Image(), Qt::LeftButton, {}, to);
    }
    // An entry is three columns wide and + 1 picks the middle one: entry 10 is aimed at through
    // column 31. Rows grow downwards, so the value is subtracted from the baseline.
    static QPoint At(int entry, int value) { return QPoint(3 * entry + 1, kBaseline - value); }
    const T_PaletteEntry& Entry(int i) const { return form_.Palette.palPalEntry[i]; }

    TPaletteEditorForm form_;
    T_LogPalette before_{};
};

TEST_F(PaletteEditorWindowTest, StartsAsAGreyRampInPointsMode)
{
    EXPECT_EQ(form_.windowTitle(), "Color Palette Editor");
    EXPECT_EQ(form_.CB_EditMode->currentText(), "Points");
    EXPECT_EQ(form_.Palette.palVersion, GRAF_PALETTE_VERSION);
    for (int i : {0, 77, 255}) {
        EXPECT_EQ(Entry(i).peRed, i);
        EXPECT_EQ(Entry(i).peGreen, i);
        EXPECT_EQ(Entry(i).peBlue, i);
    }
    EXPECT_EQ(form_.Img_Histogram->Bitmap.size(), QSize(PALEDIT_IMAGE_WIDTH, PALEDIT_IMAGE_HEIGHT));
}

TEST_F(PaletteEditorWindowTest, PointsDragSetsTheCheckedComponentsUnderTheMouse)
{
    form_.CHK_Red->setChecked(true);
    form_.CHK_Blue->setChecked(true);
    Drag(At(10, 200), At(12, 30));
    EXPECT_EQ(Entry(10).peRed, 200);
    EXPECT_EQ(Entry(10).peBlue, 200);
    EXPECT_EQ(Entry(10).peGreen, 10) << "green is not checked";
    EXPECT_EQ(Entry(12).peRed, 30);
    EXPECT_EQ(Entry(13).peRed, 13) << "entries the mouse did not cross stay";
    EXPECT_EQ(form_.LAB_MouseX->text(), "12");
    EXPECT_EQ(form_.LAB_MouseY->text(), "30");
    // The percentages are cut, not rounded, and belong to the entry under the mouse: red 30 of 255
    // is 11.76, and green, still 12 from the ramp, is 4.7.
    EXPECT_EQ(form_.LAB_Red->text(), "11%");
    EXPECT_EQ(form_.LAB_Green->text(), "4%");
}

TEST_F(PaletteEditorWindowTest, DraggingLeftOfAndAboveTheImageEditsEntryZeroAtFullValue)
{
    form_.CHK_Green->setChecked(true);
    // The press lands on entry 5 at the value 5 it already has, so that entry stays as it was.
    // Both later stops lie left of the image and fall on entry 0, the last one above row 0 and so
    // at 255.
    Drag(At(5, 5), QPoint(-40, -30));
    EXPECT_EQ(Entry(0).peGreen, 255);
    EXPECT_EQ(Entry(5).peGreen, 5);
}

TEST_F(PaletteEditorWindowTest, WithNoBoxCheckedTheMouseChangesAndRedrawsNothing)
{
    const int redraws = form_.Redraws();
    // A deep copy, because the window would draw later edits into its own bitmap.
    const QImage picture = form_.Img_Histogram->Bitmap.copy();
    Drag(At(10, 200), At(100, 10));
    form_.CB_EditMode->setCurrentIndex(1);
    Drag(At(10, 200), At(100, 10));
    EXPECT_EQ(std::memcmp(&form_.Palette, &before_, sizeof before_), 0);
    EXPECT_EQ(form_.Redraws(), redraws);
    EXPECT_EQ(form_.Img_Histogram->Bitmap, picture);
}

TEST_F(PaletteEditorWindowTest, LinesDragInterpolatesTheSameWayInBothDirections)
{
    form_.CHK_Red->setChecked(true);
    form_.CB_EditMode->setCurrentIndex(1);
    Drag(At(20, 0), At(30, 100));
    T_LogPalette forward = form_.Palette;
    // Ten entries for a rise of 100 give steps of 10, so entry 25 becomes 50; both ends belong to
    // the line.
    for (int i = 20; i <= 30; ++i) EXPECT_EQ(forward.palPalEntry[i].peRed, (i - 20) * 100 / 10) << i;
    EXPECT_EQ(forward.palPalEntry[31].peRed, 31);

    // Without this reset the comparison below would pass even if the backward drag did nothing.
    form_.Palette = before_;
    Drag(At(30, 100), At(20, 0));
    EXPECT_EQ(std::memcmp(&form_.Palette, &forward, sizeof forward), 0);

    // A slope that does not divide evenly: the integer steps still agree.
    T_LogPalette a = before_, b = before_;
    const T_PaletteEditChannels red{true, false, false};
    // A fall of 243 over 7 entries is about 34.7 per entry, so the rounding must not depend on
    // which end the line starts from.
    PALEDIT_DrawLine(&a, red, 3, 250, 10, 7);
    PALEDIT_DrawLine(&b, red, 10, 7, 3, 250);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST_F(PaletteEditorWindowTest, OkKeepsAndCancelDropsTheEdit)
{
    form_.hide();
    PALEDITUI_Install(nullptr);
    for (bool keep : {true, false}) {
        T_LogPalette palette;
        PALEDIT_InitGreyRamp(&palette);
        // Arranged before PALEDIT_EditPalette is called, since that call returns only once the
        // dialog it opens has been closed by these clicks.
        test_support::WhenModal<TPaletteEditorForm>([keep](TPaletteEditorForm* f) {
            f->CHK_Red->setChecked(true);
            QTest::mouseClick(f->Img_Histogram, Qt::LeftButton, {}, At(3, 99));
            QTest::mouseClick(keep ? f->Btn_OK : f->Btn_Cancel, Qt::LeftButton);
        });
        EXPECT_EQ(PALEDIT_EditPalette(&palette), keep);
        EXPECT_EQ(palette.palPalEntry[3].peRed, keep ? 99 : 3) << keep;
    }
    // Comes after the loop, which needs the installed editor to open its window.
    PALEDIT_SetEditorEntry(nullptr);
    T_LogPalette untouched;
    PALEDIT_InitGreyRamp(&untouched);
    EXPECT_FALSE(PALEDIT_EditPalette(&untouched)) << "no window: cancelled";
}

TEST(PaletteEditing, PictureShowsCurvesAboveAndColoursBelowTheBaseline)
{
    QImage image(PALEDIT_IMAGE_WIDTH, PALEDIT_IMAGE_HEIGHT, QImage::Format_RGB32);
    // White tells columns that were never drawn from the black that the drawing itself puts above
    // a curve.
    image.fill(Qt::white);
    T_LogPalette p;
    PALEDIT_InitGreyRamp(&p);
    // A full, a zero and a small value in one entry. Entry 100 owns columns 300, 301 and 302,
    // which carry its red, green and blue lines in that order.
    p.palPalEntry[100] = {255, 0, 40, 0};
    PALEDIT_DrawEntries(&image, p, 100, 100);
    EXPECT_EQ(image.pixel(300, kBaseline - 254), qRgb(255, 0, 0)) << "red reaches its value";
    EXPECT_EQ(image.pixel(300, 0), qRgb(255, 0, 0)) << "a full value reaches row 0";
    EXPECT_EQ(image.pixel(302, 0), qRgb(0, 0, 0)) << "above the curve black";
    EXPECT_EQ(image.pixel(301, kBaseline - 1), qRgb(0, 0, 0)) << "green 0 draws no line";
    EXPECT_EQ(image.pixel(302, kBaseline - 40), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(302, kBaseline - 41), qRgb(0, 0, 0));
    for (int x : {300, 301, 302}) EXPECT_EQ(image.pixel(x, PALEDIT_IMAGE_HEIGHT - 1), qRgb(255, 0, 40)) << x;
    EXPECT_EQ(image.pixel(299, 0), qRgb(255, 255, 255)) << "other entries untouched";
    EXPECT_EQ(image.pixel(303, 0), qRgb(255, 255, 255));
}

TEST(PaletteEditing, SmallAndNarrowImagesAndRangesOutsideTheTable)
{
    // Sixty columns hold entries 0 to 19, and column 59 is the blue one of entry 19. With the
    // baseline at row 15, a line of height 19 would end at row -4.
    QImage low(60, 20, QImage::Format_RGB32);
    low.fill(Qt::white);
    T_LogPalette p;
    PALEDIT_InitGreyRamp(&p);
    PALEDIT_DrawEntries(&low, p, -5, 300);  // clamped; columns past the image skipped
    EXPECT_EQ(low.pixel(59, 19), qRgb(19, 19, 19)) << "baseline 5 above the bottom of a low image";
    EXPECT_EQ(low.pixel(59, 15), qRgb(19, 19, 19));
    EXPECT_EQ(low.pixel(59, 14), qRgb(0, 0, 255)) << "entry 19's blue line";
    EXPECT_EQ(low.pixel(59, 0), qRgb(0, 0, 255)) << "a line taller than the image stops at row 0";

    EXPECT_EQ(PALEDIT_EntryAt(-10), 0);
    EXPECT_EQ(PALEDIT_EntryAt(5000), 255);
    EXPECT_EQ(PALEDIT_ValueAt(-1), 255);
    EXPECT_EQ(PALEDIT_ValueAt(400), 0);
    const T_PaletteEditChannels all{true, true, true};
    // The result tells whether the entry changed, so an index or value of 256, one past the end,
    // gives false just as an equal value does.
    EXPECT_FALSE(PALEDIT_SetEntry(&p, all, 256, 10));
    EXPECT_FALSE(PALEDIT_SetEntry(&p, all, 3, 256));
    EXPECT_FALSE(PALEDIT_SetEntry(&p, all, 3, 3)) << "same value: no change";
}

}  // namespace

}  // namespace palette_editor_window_test
