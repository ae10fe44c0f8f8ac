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

#include "app/colour_controls.h"
#include "app/shutdown.h"
#include "config/user_config.h"
#include "display/palettes.h"
#include "display/display_layout.h"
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
}

}  // namespace

}  // namespace colour_palette_window_test
