// The colour box of the main window, offscreen: a click on the legend's strip lists the
// palette files with a preview each, the shown palette framed, and a click on one loads it;
// the box's popup switches individual colour settings per channel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWidgetAction>

#include <filesystem>

#include "analysis/analyser.h"
#include "app/colour_controls.h"
#include "app/shutdown.h"
#include "app/waterfall_update.h"
#include "config/user_config.h"
#include "display/palettes.h"
#include "display/display_layout.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"
#include "palette_editor_answers.h"
#include "support/test_support.h"
#include "util/palette_files.h"
#include "window_test_support.h"

namespace colour_palette_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

T_LogPalette Solid(uint8_t red, uint8_t green, uint8_t blue)
{
    T_LogPalette p{};
    p.palVersion = GRAF_PALETTE_VERSION;
    p.palNumEntries = GRAF_PALETTE_ENTRIES;
    for (T_PaletteEntry& e : p.palPalEntry) e = {red, green, blue, 0};
    return p;
}

class ColourPaletteWindow : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        std::filesystem::create_directories(data_.path() + "/palettes");
        const T_LogPalette red = Solid(255, 0, 0), blue = Solid(0, 0, 255);
        ASSERT_TRUE(GRAF_SavePaletteFile((data_.path() + "/palettes/AllRed.pal").c_str(), &red));
        ASSERT_TRUE(GRAF_SavePaletteFile((data_.path() + "/palettes/AllBlue.pal").c_str(), &blue));
        StartWindow();
        window_->Timer1->stop();
        individual_ = UConfig.Display[0].ChnIndividualContrast;
        UConfig.Display[0].ChnIndividualContrast = 0;
        std::snprintf(UConfig.Display[0].Section[0].WaterColorPalette, 256, "%s", "AllRed");
        window_->Core().SelectedDisplaySection = 0;
    }
    void TearDown() override
    {
        if (window_ != nullptr) {
            UConfig.Display[0].ChnIndividualContrast = individual_;
            window_->Timer1->start();
            CloseWindow();
        }
        TelvoroWindow::TearDown();
    }
    static void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget->mapToGlobal(QPointF(at)), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
    int32_t individual_ = 0;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int Paints() const { return paints_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    int paints_ = 0;
};

// The share of a row's pixels in one colour.
double ShareOfRowIn(const QImage& image, int y, QColor colour)
{
    int same = 0;
    for (int x = 0; x < image.width(); ++x) same += QColor(image.pixel(x, y)) == colour ? 1 : 0;
    return image.width() > 0 ? static_cast<double>(same) / image.width() : 0.0;
}

// The colour box with a waterfall full of lines, fed and ticked by the test as the analysis and
// the main timer would.
class PaletteOnTheWaterfall : public ColourPaletteWindow {
protected:
    void SetUp() override
    {
        ColourPaletteWindow::SetUp();
        ANALYSER_Get(0).SetPaused(true);
        waterfall_ = window_->findChild<QWidget*>("Img_Waterfall");
        legend_ = window_->findChild<QWidget*>("Img_ColorLegend");
        ASSERT_NE(waterfall_, nullptr);
        ASSERT_NE(legend_, nullptr);
        for (int i = 0; i < 2 * WaterfallStates[0].Lines; ++i) {
            Append();
            UpdateWaterfallFromBuffer(window_->Core(), 1);
        }
        TickUntilRepainted();
    }
    void TearDown() override
    {
        ANALYSER_Get(0).SetPaused(false);
        ColourPaletteWindow::TearDown();
    }
    void Append()
    {
        app_test::AppendPatternLine(time_);
        time_ += 1.0;
    }
    // Main-timer ticks until no repaint of the whole waterfall is asked for or under way.
    void TickUntilRepainted()
    {
        for (int i = 0; i < 5000; ++i) {
            window_->Timer1Timer();
            QApplication::processEvents();
            if (DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL] == 0 && WaterfallStates[0].NewStripIndex < 0) {
                return;
            }
        }
    }
    // Most of a row in the middle of the waterfall, and the legend's strip, show the colour.
    void ExpectShown(QColor colour, const char* step)
    {
        const QImage waterfall = waterfall_->grab().toImage();
        EXPECT_GT(ShareOfRowIn(waterfall, waterfall.height() / 2, colour), 0.5) << step;
        const QImage legend = legend_->grab().toImage();
        EXPECT_EQ(QColor(legend.pixel(legend.width() / 2, 2)), colour) << step;
    }
    QWidget* waterfall_ = nullptr;
    QWidget* legend_ = nullptr;
    double time_ = 1.7e9;
};

TEST_F(ColourPaletteWindow, TheLegendListsThePalettesWithPreviewsAndAClickLoadsOne)
{
    QWidget* legend = window_->findChild<QWidget*>("Img_ColorLegend");
    auto* list = window_->findChild<QMenu*>("PM_SpectrogramPalettes");
    ASSERT_NE(legend, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(legend->height(), APP_LEGEND_SCALE_HEIGHT);
    Click(legend, {legend->width() / 2, 2});
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }, 5000));
    ASSERT_EQ(list->actions().size(), 2);
    QWidget* red = list->findChild<QWidget*>("PM_SpPalette_AllRed");
    QWidget* blue = list->findChild<QWidget*>("PM_SpPalette_AllBlue");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(red->size(), QSize(APP_PALETTE_ITEM_WIDTH, APP_PALETTE_ITEM_HEIGHT));
    // The preview strip at (1, 1) shows the file's colour; the shown palette is framed in black.
    const QImage redItem = red->grab().toImage(), blueItem = blue->grab().toImage();
    EXPECT_EQ(QColor(redItem.pixel(40, 7)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(blueItem.pixel(40, 7)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(redItem.pixel(200, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(blueItem.pixel(200, 0)), QColor(Qt::white));

    Click(blue, {150, 8});
    EXPECT_FALSE(list->isVisible());
    EXPECT_STREQ(UConfig.Display[0].Section[0].WaterColorPalette, "AllBlue");
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[10].peBlue, 255);
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[10].peRed, 0);
}

TEST_F(ColourPaletteWindow, TheBoxPopupSwitchesIndividualColourSettings)
{
    auto* box = window_->findChild<QGroupBox*>("Grp_Color");
    auto* popup = window_->findChild<QMenu*>("PM_ColorCtrlTab");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(popup, nullptr);
    emit box->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 5000));
    QAction* individual = popup->findChild<QAction*>("MI_ColorControl_IndivChannels");
    ASSERT_NE(individual, nullptr);
    EXPECT_FALSE(individual->isChecked());
    EXPECT_NE(popup->findChild<QAction*>("MI_ColorControl_AmplRange"), nullptr);
    EXPECT_EQ(popup->findChild<QAction*>("MI_ColorControl_AmplRange")->text(), "Displayed Amplitude Range...");
    individual->trigger();
    popup->hide();
    EXPECT_EQ(UConfig.Display[0].ChnIndividualContrast, 1);
    emit box->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 5000));
    EXPECT_TRUE(individual->isChecked());
    popup->hide();
}

// A left click on the box (not on its legend or another control in it) steps the selected
// section while each channel has its own section and colour settings.
TEST_F(ColourPaletteWindow, ALeftClickOnTheBoxStepsTheSection)
{
    auto* box = window_->findChild<QGroupBox*>("Grp_Color");
    ASSERT_NE(box, nullptr);
    const QPoint edge(1, box->height() - 2);
    ASSERT_EQ(box->childAt(edge), nullptr);
    T_MainWindow& core = window_->Core();
    core.SelectedDisplaySection = 1;
    QTest::mouseClick(box, Qt::LeftButton, {}, edge);
    EXPECT_EQ(core.SelectedDisplaySection, 1);  // without individual colour settings: nothing
    UConfig.Display[0].ChnIndividualContrast = 1;
    UConfig.Display[0].SpectrumStyleNPos = 1;
    UConfig.Display[0].SplitFreqScale = 1;  // each channel in a section of its own
    ASSERT_TRUE(SPECDISP_ShowsSeparateChannels(0));
    QTest::mouseClick(box, Qt::RightButton, {}, edge);
    EXPECT_EQ(core.SelectedDisplaySection, 1);
    if (auto* popup = window_->findChild<QMenu*>("PM_ColorCtrlTab")) popup->hide();
    QTest::mouseClick(box, Qt::LeftButton, {}, edge);
    EXPECT_EQ(core.SelectedDisplaySection, 2);
    for (int click = 0; click < 5; ++click) QTest::mouseClick(box, Qt::LeftButton, {}, edge);
    EXPECT_EQ(core.SelectedDisplaySection, 1);  // round the six sections
    // A click on a control inside the box is that control's.
    for (const char* control : {"SBR_Brightness", "Lab_ColorPalBrightness", "Lab_ColorPalBrightness"}) {
        QTest::mouseClick(window_->findChild<QWidget*>(control), Qt::LeftButton);
        EXPECT_EQ(core.SelectedDisplaySection, 1) << control;
    }
}

// The box's caption names the section its controls work on, as the main loop finds the selected
// section changed: the channel, or the correlogram; plainly "Color Palette" while the channels
// share one set of colour settings and only the first section is shown.
TEST_F(ColourPaletteWindow, TheCaptionNamesTheSectionTheControlsWorkOn)
{
    auto* box = window_->findChild<QGroupBox*>("Grp_Color");
    ASSERT_NE(box, nullptr);
    const QPoint edge(1, box->height() - 2);
    T_MainWindow& core = window_->Core();
    UConfig.Display[0].ChnIndividualContrast = 1;
    UConfig.Display[0].SpectrumStyleNPos = 1;
    UConfig.Display[0].SplitFreqScale = 1;
    core.SelectedDisplaySection = 1;
    window_->Timer1->start();
    QTest::mouseClick(box, Qt::LeftButton, {}, edge);  // to section 2
    EXPECT_TRUE(WaitFor([&] { return box->title() == "Color Palette [Ch 3]"; }, 10000)) << box->title().toStdString();
    QTest::mouseClick(box, Qt::LeftButton, {}, edge);
    QTest::mouseClick(box, Qt::LeftButton, {}, edge);  // to section 4, the correlogram
    ASSERT_EQ(core.SelectedDisplaySection, 4);
    EXPECT_TRUE(WaitFor([&] { return box->title() == "Color Palette [Correl]"; }, 10000)) << box->title().toStdString();
    UConfig.Display[0].ChnIndividualContrast = 0;
    UConfig.Display[0].SplitFreqScale = 0;
    UConfig.Display[0].CorrelogramVisible = 0;
    core.SelectedDisplaySection = 0;
    EXPECT_TRUE(WaitFor([&] { return box->title() == "Color Palette"; }, 10000)) << box->title().toStdString();
    window_->Timer1->stop();
}

TEST_F(ColourPaletteWindow, TheFileMenuEditsThePaletteAndOpensTheList)
{
    auto* list = window_->findChild<QMenu*>("PM_SpectrogramPalettes");
    QAction* edit = window_->findChild<QAction*>("EditColorPalette1");
    QAction* select = window_->findChild<QAction*>("MI_SelectPalette");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->text(), "Select from list ...");
    ASSERT_NE(window_->findChild<QAction*>("LoadColorPalette1"), nullptr);
    ASSERT_NE(window_->findChild<QAction*>("SaveColorPalette1"), nullptr);

    PaletteModified = 0;
    {
        test_support::PaletteEditorAnswers editor(200);
        edit->trigger();
        EXPECT_EQ(editor.Shown(), 1);
    }
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[3].peBlue, 200);
    EXPECT_EQ(PaletteModified, 1);
    PaletteModified = 0;

    select->trigger();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }, 5000));
    EXPECT_EQ(list->actions().size(), 2);
    list->hide();

    // The Options menu's item edits the same palette.
    QAction* options = window_->findChild<QAction*>("EditWaterfallColorPalette1");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->text(), "Edit Waterfall Color &Palette");
    {
        test_support::PaletteEditorAnswers editor(120);
        options->trigger();
        EXPECT_EQ(editor.Shown(), 1);
    }
    EXPECT_EQ(SpecDispUserPalettes[0].palPalEntry[3].peBlue, 120);
    PaletteModified = 0;
}

// Choosing another palette from the legend's list, and editing the palette with OK, recolour
// the legend and the waterfall at once, and both are painted anew.
TEST_F(PaletteOnTheWaterfall, AChosenOrEditedPaletteRecoloursLegendAndWaterfallAtOnce)
{
    auto* list = window_->findChild<QMenu*>("PM_SpectrogramPalettes");
    ASSERT_NE(list, nullptr);
    LoadPaletteIntoSlot(window_->Core(), 0, (data_.path() + "/palettes/AllRed.pal"));
    TickUntilRepainted();
    ExpectShown(QColor(255, 0, 0), "before");

    PaintCounter legendPaints(legend_), waterfallPaints(waterfall_);
    Click(legend_, {legend_->width() / 2, 2});
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }, 5000));
    QWidget* blue = list->findChild<QWidget*>("PM_SpPalette_AllBlue");
    ASSERT_NE(blue, nullptr);
    Click(blue, {150, 8});
    TickUntilRepainted();
    ASSERT_TRUE(WaitFor([&] { return legendPaints.Paints() > 0 && waterfallPaints.Paints() > 0; }, 5000));
    ExpectShown(QColor(0, 0, 255), "chosen from the list");

    const int legendBefore = legendPaints.Paints(), waterfallBefore = waterfallPaints.Paints();
    {
        test_support::PaletteEditorAnswers editor(200);
        window_->findChild<QAction*>("EditColorPalette1")->trigger();
        ASSERT_EQ(editor.Shown(), 1);
    }
    TickUntilRepainted();
    ASSERT_TRUE(WaitFor(
        [&] { return legendPaints.Paints() > legendBefore && waterfallPaints.Paints() > waterfallBefore; }, 5000));
    ExpectShown(QColor(0, 0, 200), "edited");
}

}  // namespace

}  // namespace colour_palette_window_test
