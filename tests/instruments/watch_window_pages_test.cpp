// The watch window's option pages and layouts, clicked as a user would: the settings arrive in
// the controls, Apply takes them into the diagram and back into the settings, a changed channel
// count warns, closing stores only the rows in use, the grid's rows move and take pen colours
// by a right click, and the plot-only layout comes and goes with Escape.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QImage>

#include <cstring>
#include <string>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/plot_diagram.h"
#include "instruments/watch_list.h"
#include "support/gui_application.h"
#include "script/settings_script_handler.h"
#include "support/modal_dialog.h"
#include "util/colour_conversion.h"
#include "util/ui/color_button.h"
#include "watch_window_fixture.h"

namespace watch_window_pages_test {

namespace {

using test_support::WatchWindowFixture;
using test_support::WhenModal;

// Sends the press and release to the widget's centre as events, not by calling its slot, so a
// disabled control would not react, just as for a user.
void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

void TypeInto(QLineEdit* edit, const QString& text)
{
    // Selecting everything makes the first key replace the old text. Each key is a change of its
    // own: typing "0.5" passes through "0" and "0.", so controls that react while typed into see
    // those texts too.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// For use as the fixture's adjust function. Channel 0 keeps "Level" with lvl; the others get
// constants, so List[2] becomes "Entry2" with "20".
void SixChannels(T_WatchWindowConfig& w)
{
    w.PlotMaxChannels = 6;
    // Fills entries 6 and 7 too, although only six channels are shown: they let a test see that
    // rows outside the grid keep their contents.
    for (int c = 1; c < 8; ++c) {
        std::snprintf(w.List[c].Title, sizeof w.List[c].Title, "Entry%d", c);
        std::snprintf(w.List[c].Expr, sizeof w.List[c].Expr, "%d", c * 10);
    }
}

TEST(WatchWindowPages, SettingsArriveInTheControls)
{
    // The fixture calls this after its own defaults and before it creates the window, so the
    // controls have these values from the start.
    WatchWindowFixture f([](T_WatchWindowConfig& w) {
        w.SecPerStep = 2.5;
        w.SmallMarker = 4;
        w.LargeMarker = 2;
        std::strcpy(w.SmallInterval, "60");
        std::strcpy(w.Axis[0].AxisLabel, "dB");
        w.Axis[1].AxisAssign = 0;
        w.VerticalSplit = 0;
        w.ColumnSeparator = ';';
    });
    auto& o = f.form->Options();
    EXPECT_EQ(o.Ed_ScrollRate->text(), "2.5");
    EXPECT_EQ(o.Cb_SmallMarker->currentText(), "small ticks");
    EXPECT_EQ(o.Cb_LargeMarker->currentText(), "bold line");
    EXPECT_EQ(o.Ed_SmallInterval->text(), "60");
    // The legend values come from the fixture's own settings, LegendPos 4 and LegendDetails 1, not
    // from the function above.
    EXPECT_EQ(o.Cb_LegendPos->currentText(), "Bottom");
    EXPECT_EQ(o.Cb_LegendDetails->currentText(), "Channel Name");
    // Upper left shows channel 0's range, upper right the percent scale.
    EXPECT_EQ(o.Cb_VertAxisChnl[0]->currentText(), "Watch Nr. 0");
    EXPECT_EQ(o.Lab_AxisChannel[0]->text(), "= Level");
    EXPECT_EQ(o.Ed_AxisCaption[0]->text(), "dB");
    // AxisAssign 0 means percent and n means channel n - 1: the fixture's 1 for axis 0 gives
    // "Watch Nr. 0", the 0 set above gives "Percent" and no channel name beside it.
    EXPECT_EQ(o.Cb_VertAxisChnl[1]->currentText(), "Percent");
    EXPECT_EQ(o.Lab_AxisChannel[1]->text(), "");
    // One entry stands before "Percent", so the list index is AxisAssign + 1; 102 entries leave
    // 100 for channels.
    EXPECT_EQ(o.Cb_VertAxisChnl[1]->count(), 102);
    // The lower axes only matter to a split diagram.
    EXPECT_FALSE(o.Cb_VertAxisChnl[2]->isEnabled());
    // The split starts switched off, so this click turns it on. The lower axes must become usable
    // right away, without Apply.
    Click(o.Chk_VerticalSplit);
    EXPECT_TRUE(o.Cb_VertAxisChnl[2]->isEnabled());
    EXPECT_TRUE(o.Rb_Separator[1]->isChecked());
    EXPECT_TRUE(o.Rb_UpdateOnce->isChecked());
    EXPECT_EQ(o.Cb_GraphStyle->currentText(), "all lines");
    EXPECT_EQ(o.Grp_ChannelSettings->title(), "Channel Settings for 'Level'");
    EXPECT_EQ(o.Pnl_Pen[0]->BackColor(), 0x00FF00);
    // Of these two pen buttons only the one of channel 0, the selected channel, is raised.
    EXPECT_FALSE(o.Pnl_Pen[0]->isFlat());
    EXPECT_TRUE(o.Pnl_Pen[1]->isFlat());
}

TEST(WatchWindowPages, LoadedSettingsReachTheControls)
{
    WatchWindowFixture f;
    std::strcpy(UConfig.Watch.List[0].Title, "Loaded");
    UConfig.Watch.LegendPos = 1;
    UConfig.Watch.PlotMaxSamples = 4321;
    // The lines above write the configuration directly, without the window's controls. This call
    // brings the grid and the sample count up to date at once; the legend position is only checked
    // after a plot step.
    WATCH_SettingsLoaded();
    EXPECT_EQ(f.form->Grid()->item(0, 1)->text(), "Loaded");
    EXPECT_EQ(f.form->Options().Ed_Samples->text(), "4321");
    f.Steps(1);  // the option pages follow at the next plot step
    EXPECT_EQ(f.form->Options().Cb_LegendPos->currentText(), "Left");
}

TEST(WatchWindowPages, ApplyTakesTheControlsIntoTheDiagramAndTheSettings)
{
    WatchWindowFixture f;
    auto& o = f.form->Options();
    // Leaves the plot page first; otherwise the check for page 1 after Apply would pass without
    // any page change.
    f.form->Pages()->setCurrentIndex(2);
    o.Cb_SmallMarker->setCurrentIndex(5);
    TypeInto(o.Ed_LargeInterval, "3600");
    TypeInto(o.Ed_TimeLabelFormat, "hh:mm");
    o.Cb_LegendPos->setCurrentIndex(2);
    o.Cb_GridStyle->setCurrentIndex(3);
    o.Cb_VertAxisChnl[1]->setCurrentIndex(3);  // "Watch Nr. 1"
    TypeInto(o.Ed_AxisCaption[1], "Volt");
    Click(o.Rb_UpdateEveryFFT);
    Click(o.Chk_StopWithAnalyser);
    // One Apply button has to take all the controls set above, the markers, legend, grid, axis and
    // update mode alike.
    Click(o.Btn_Apply[1]);
    EXPECT_EQ(f.form->Pages()->currentIndex(), 1);  // the plot, to see the result
    EXPECT_EQ(WatchDiagram.iSmallMarkerStyle, 5);
    EXPECT_STREQ(WatchDiagram.szLargeMarkerInterval, "3600");
    // The interval is kept twice, as the typed text and as a number, and both have to follow the
    // edit.
    EXPECT_EQ(WatchDiagram.dblLargeMarkerInterval, 3600.0);
    // List index 3 is channel 1, which is stored as 2 because 0 is taken by the percent scale. The
    // diagram's iChannel and the setting's AxisAssign count the same way.
    EXPECT_EQ(WatchDiagram.Scale[PLOT_SCALE_RIGHT_UPPER].iChannel, 2);
    EXPECT_EQ(WatchDiagram.Scale[PLOT_SCALE_RIGHT_UPPER].iVisible, 1);
    const T_WatchWindowConfig& w = UConfig.Watch;
    EXPECT_EQ(w.SmallMarker, 5);
    EXPECT_STREQ(w.TimeLabelFormat, "hh:mm");
    EXPECT_EQ(w.LegendPos, 2);
    EXPECT_EQ(w.VertScalePenStyle, 3);
    EXPECT_EQ(w.Axis[1].AxisAssign, 2);
    EXPECT_STREQ(w.Axis[1].AxisLabel, "Volt");
    // Compares the whole flag word, so a further bit left set would fail as well.
    EXPECT_EQ(UConfig.WatchListAndPlotter.Flags, CFG_WATCH_UPDATE_EVERY_FFT | CFG_WATCH_STOP_WITH_ANALYSER);
    // The scroll rate goes into the diagram as it is typed; the same-speed box greys it.
    TypeInto(o.Ed_ScrollRate, "0.5");
    EXPECT_EQ(WatchDiagram.dblPlotInterval, 0.5);
    // Text that is not a number must leave the last valid rate, 0.5, in the diagram.
    TypeInto(o.Ed_ScrollRate, "fast");
    EXPECT_EQ(WatchDiagram.dblPlotInterval, 0.5);
    Click(o.Chk_SameScrollSpeed);
    // The grey is looked up as a colour in the style sheet: C0C0C0 while the box is ticked, FFFFFF
    // once it is cleared.
    EXPECT_TRUE(o.Ed_ScrollRate->styleSheet().contains("C0C0C0"));
    Click(o.Chk_SameScrollSpeed);
    EXPECT_TRUE(o.Ed_ScrollRate->styleSheet().contains("FFFFFF"));
}

TEST(WatchWindowPages, FontPanelsTakeTheChosenFontAtTheNextApply)
{
    WatchWindowFixture f;
    auto& o = f.form->Options();
    // The handler must be in place before the click that opens the dialog, since the checks right
    // after the click already rely on the chosen font.
    WhenModal<QFontDialog>([](QFontDialog* d) {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSize(14);
        d->setCurrentFont(font);
        d->accept();
    });
    Click(o.Pnl_LegendFont);
    EXPECT_EQ(o.Pnl_LegendFont->text(), "DejaVu Serif, 14 pt");
    EXPECT_STREQ(WatchDiagram.szLegendFontName, "DejaVu Sans");  // not before Apply
    Click(o.Btn_Apply[0]);
    EXPECT_STREQ(WatchDiagram.szLegendFontName, "DejaVu Serif");
    EXPECT_EQ(WatchDiagram.iLegendFontSize, 14);
    EXPECT_STREQ(UConfig.Watch.LegendFontName, "DejaVu Serif");
    EXPECT_EQ(UConfig.Watch.LegendFontSize, 14);
    // A cancelled dialog leaves the panel.
    WhenModal<QFontDialog>([](QFontDialog* d) { d->reject(); });
    Click(o.Pnl_LegendFont);
    EXPECT_EQ(o.Pnl_LegendFont->text(), "DejaVu Serif, 14 pt");
}

TEST(WatchWindowPages, ChannelSettingsFollowTheChannelNumber)
{
    WatchWindowFixture f(SixChannels);
    auto& o = f.form->Options();
    // The number field counts from 1 and iSelectedChannel from 0: 3 selects channel 2, which
    // SixChannels named "Entry2".
    o.Ed_ModifyPenNr->setValue(3);
    EXPECT_EQ(WatchFormState.iSelectedChannel, 2);
    EXPECT_EQ(o.Grp_ChannelSettings->title(), "Channel Settings for 'Entry2'");
    // The width is the list index plus one, so index 3 gives 4. It is checked only after the box
    // click below, which applies the channel's settings.
    o.Cb_PenWidth->setCurrentIndex(3);
    Click(o.Chk_Show[2]);  // a box applies at once
    EXPECT_EQ(WatchDiagram.Channel[2].iPenWidth, 4);
    // iValues is a bit mask with bit n for box n, so box 2 alone gives 4.
    EXPECT_EQ(WatchDiagram.Channel[2].iValues, 4);
    EXPECT_EQ(UConfig.Watch.List[2].PenWidth, 4);
    // Selecting another channel keeps what the first one got.
    o.Ed_ModifyPenNr->setValue(1);
    EXPECT_EQ(WatchDiagram.Channel[2].iValues, 4);
    EXPECT_EQ(o.Cb_GraphStyle->currentText(), "all lines");
    EXPECT_EQ(o.Grp_ChannelSettings->title(), "Channel Settings for 'Level'");
    // A channel beyond the grid has no data.
    o.Ed_ModifyPenNr->setValue(50);
    // Number 50 is channel 49, far past the six grid rows, so the title carries no channel name.
    EXPECT_EQ(o.Grp_ChannelSettings->title(), "Channel Settings");
}

TEST(WatchWindowPages, ChangedChannelCountWarnsAndTakesEffectAtOnce)
{
    WatchWindowFixture f(SixChannels);
    auto& o = f.form->Options();
    EXPECT_EQ(WatchDiagram.iChannelCount, 6);
    TypeInto(o.Ed_Channels, "8");
    QString warning;
    // Keeps the text for the check below and accepts the box, so that the Apply click can finish.
    WhenModal<QMessageBox>([&warning](QMessageBox* box) {
        warning = box->text();
        box->accept();
    });
    Click(o.Btn_Apply[0]);
    EXPECT_EQ(warning, "The plotter's data memory must be erased after changing the number of channels");
    // From here on the diagram counts eight channels while the open plot file still has six per
    // its header; the two counts must not be taken for equal.
    EXPECT_EQ(WatchDiagram.iChannelCount, 8);
    EXPECT_EQ(UConfig.Watch.PlotMaxChannels, 8);
    // The open file keeps its count until it is opened again.
    EXPECT_EQ(WatchPlotBuffer.Header.dwChannels, 6u);
}

TEST(WatchWindowPages, ClosingStoresOnlyTheRowsInUse)
{
    WatchWindowFixture f(SixChannels);
    QTableWidget* grid = f.form->Grid();
    // Stops the test if rows are missing, because item() returns null for a row that does not
    // exist and the next lines use the pointer.
    ASSERT_EQ(grid->rowCount(), 6);
    grid->item(5, 1)->setText("Fifth");
    grid->item(5, 2)->setText("lvl/2");
    // Closing is what copies the grid's texts into UConfig.Watch.List; the edits above were made
    // in the grid only.
    f.form->close();
    EXPECT_STREQ(UConfig.Watch.List[5].Title, "Fifth");
    EXPECT_STREQ(UConfig.Watch.List[5].Expr, "lvl/2");
    // Entries 6 and 7 have no grid row. They must keep what SixChannels wrote, not be cleared:
    // entry 7 still holds 7 * 10.
    EXPECT_STREQ(UConfig.Watch.List[6].Title, "Entry6");
    EXPECT_STREQ(UConfig.Watch.List[7].Expr, "70");
}

TEST(WatchWindowPages, RowsMoveByTheirHeaderAndAreNumberedFromOne)
{
    WatchWindowFixture f(SixChannels);
    QTableWidget* grid = f.form->Grid();
    // Drags the first row to the third place. The rows between move up, so the order becomes
    // Entry1, Entry2, Level.
    grid->verticalHeader()->moveSection(0, 2);
    EXPECT_EQ(grid->item(0, 1)->text(), "Entry1");
    EXPECT_EQ(grid->item(2, 1)->text(), "Level");
    // The numbers belong to the positions and do not travel with the moved rows.
    for (int r = 0; r < grid->rowCount(); ++r) EXPECT_EQ(grid->item(r, 0)->text(), QString::number(r + 1));
    // The view shows the rows in the list's order.
    EXPECT_EQ(grid->verticalHeader()->visualIndex(0), 0);
    f.form->close();
    // The new order is also the stored one: "lvl" is now entry 2, and Entry1's "10" is entry 0.
    EXPECT_STREQ(UConfig.Watch.List[2].Expr, "lvl");
    EXPECT_STREQ(UConfig.Watch.List[0].Expr, "10");
}

TEST(WatchWindowPages, RightClickOnANumberChoosesThePenColour)
{
    WatchWindowFixture f(SixChannels);
    // Makes the application's dialogs available for this test; the fixture's destructor takes them
    // out again.
    WIN_InstallDialogs(true);
    f.form->Pages()->setCurrentIndex(0);
    QTableWidget* grid = f.form->Grid();
    QString title;
    WhenModal<QColorDialog>([&title](QColorDialog* d) {
        title = d->windowTitle();
        d->setCurrentColor(QColor(0x11, 0x22, 0x33));
        d->accept();
    });
    const QRect cell = grid->visualItemRect(grid->item(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cell.center());
    // The dialog title counts channels from 0, while the clicked cell itself reads 2.
    EXPECT_EQ(title, "Plotter Pen Color #1");
    EXPECT_EQ(WatchFormState.iSelectedChannel, 1);
    // Colours are stored with red in the lowest byte, so red 11, green 22, blue 33 becomes
    // 0x332211.
    EXPECT_EQ(WatchDiagram.Channel[1].dwColor, 0x332211u);
    EXPECT_EQ(UConfig.Watch.List[1].PenColor, 0x332211);
    // A left click or another column opens nothing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    const QRect other = grid->visualItemRect(grid->item(1, 2));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, other.center());
    EXPECT_EQ(f.form->Options().Lab_AxisChannel[0]->text(), "= Level");
}

// The grid's own drawing frames the number cells in their pens' colours; without it they are
// filled with them, a selected cell takes the highlight colour and the others the grid's.
TEST(WatchWindowPages, WithoutTheDefaultDrawingTheNumberCellsAreFilledWithTheirPens)
{
    WatchWindowFixture f(SixChannels);
    f.form->Pages()->setCurrentIndex(0);
    QTableWidget* grid = f.form->Grid();
    // Selects one cell in row 1, so that the same row offers a highlighted cell and, in column 3,
    // a plain one.
    grid->setCurrentCell(1, 2);
    // The diagram's colour has red in the low byte and must be converted before it can be compared
    // with a pixel.
    const QColor pen = QColor::fromRgb(UTL_ColorRefToQRgb(WatchDiagram.Channel[0].dwColor));
    const auto inside = [grid](int row, int column) {
        const QRect cell = grid->visualItemRect(grid->item(row, column));
        // Samples three pixels in from the right edge at half height, past a frame, so it sees the
        // filling. grab() renders the viewport anew on each call, so no wait for a repaint is
        // needed.
        return grid->viewport()->grab().toImage().pixelColor(cell.right() - 3, cell.center().y());
    };
    EXPECT_NE(inside(0, 0), pen);
    f.form->SetGridDefaultDrawing(false);
    EXPECT_EQ(inside(0, 0), pen);
    const QColor selected = inside(1, 2);
    // Which palette group applies depends on whether the window counts as active, so either
    // highlight colour is accepted.
    EXPECT_TRUE(selected == grid->palette().color(QPalette::Active, QPalette::Highlight) ||
                selected == grid->palette().color(QPalette::Inactive, QPalette::Highlight))
        << selected.name().toStdString();
    EXPECT_EQ(inside(1, 3), grid->palette().color(QPalette::Base));
    f.form->SetGridDefaultDrawing(true);
    EXPECT_NE(inside(0, 0), pen);
}

// A script that loads a settings file refreshes the open window from it, as the main window's
// own loading does.
TEST(WatchWindowPages, ASettingsFileLoadedByAScriptShowsInTheGrid)
{
    // Loading a settings file writes to global configuration that outlives the test, so both
    // structures are copied first.
    const auto savedU = std::make_unique<T_UConfig>(UConfig);
    const auto savedM = std::make_unique<T_MConfig>(MConfig);
    {
        // The fixture lives in an inner block because its destructor still writes to UConfig; the
        // copies may only be put back after that.
        WatchWindowFixture f;
        ASSERT_EQ(CFG_RegisterScriptHandler(), 0);
        QTableWidget* grid = f.form->Grid();
        ASSERT_EQ(grid->item(0, WATCH_COL_TITLE)->text(), "Level");
        // The fixture made its temporary directory the data-files directory, where the script's
        // bare file name is found. Keys count from 1, so Title1 is List[0].
        test_support::WriteFile(f.dir.file("watch.usr"),
                  "[ABOUT]\nFormatVersion=2\n[WatchList]\nTitle1=Loaded\nExpr1=lvl*2\n");
        T_CLI_Context* c = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "cfg.load(\"watch.usr\")");
        EXPECT_EQ(CLI_ExecuteLine(c), 0);
        CLI_ReleaseContext(c);
        EXPECT_STREQ(UConfig.Watch.List[0].Title, "Loaded");
        // No plot step runs in between: the load itself must refresh the grid.
        EXPECT_EQ(grid->item(0, WATCH_COL_TITLE)->text(), "Loaded");
        EXPECT_EQ(grid->item(0, WATCH_COL_EXPR)->text(), "lvl*2");
        // Removes the handler registered above, so that it does not stay for later tests.
        CLI_RegisterHandler("cfg.", nullptr, 0);
    }
    MConfig = *savedM;
    UConfig = *savedU;
}

TEST(WatchWindowPages, SelectingACellDescribesIt)
{
    // A title beginning with @ is an expression: this one joins "Fr" and "ed".
    WatchWindowFixture f([](T_WatchWindowConfig& w) { std::strcpy(w.List[1].Title, "@\"Fr\"+\"ed\""); });
    QTableWidget* grid = f.form->Grid();
    grid->setCurrentCell(0, 2);
    // The position is row:column counted from 1, so cell (0, 2) reads 1:3.
    EXPECT_EQ(f.form->CellInfo()->text(), "1:3 Expression=lvl");
    grid->setCurrentCell(1, 1);
    // For a computed title both the source text and its result, Fred, are shown.
    EXPECT_EQ(f.form->CellInfo()->text(), "2:2 Title=@\"Fr\"+\"ed\" = Fred");
    grid->setCurrentCell(1, 0);
    // The number column has no setting behind it, so only the position remains.
    EXPECT_EQ(f.form->CellInfo()->text(), "2:1");
}

TEST(WatchWindowPages, PlotOnlyLayoutComesAndGoesWithEscape)
{
    WatchWindowFixture f;
    f.form->Pages()->setCurrentIndex(0);
    // Escape in the normal layout does nothing.
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_TRUE(f.form->HasBorderAndMenus());
    EXPECT_EQ(f.form->Pages()->currentIndex(), 0);

    f.Choose("&Hide menu and title (press ESC to restore)");
    // Qt hides a window whose flags change, so this shows that the window was put back on screen
    // after losing its frame.
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_FALSE(f.form->menuBar()->isVisible());
    EXPECT_FALSE(f.form->Pages()->tabBar()->isVisible());
    EXPECT_TRUE(f.form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(f.form->Pages()->currentIndex(), 1);
    EXPECT_EQ(f.form->PlotImage()->pos(), QPoint(0, 0));
    EXPECT_EQ(UConfig.WatchListAndPlotter.HideBorderAndMenus, 1);
    EXPECT_EQ(f.form->PastLabel()->isVisible(), false);
    // The popup is not really opened here, so its signal is raised by hand to bring the check mark
    // up to date.
    f.form->PlotPopup()->aboutToShow();
    EXPECT_TRUE(f.form->PlotPopup()->actions().first()->isChecked());

    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_TRUE(f.form->HasBorderAndMenus());
    EXPECT_TRUE(f.form->menuBar()->isVisible());
    EXPECT_TRUE(f.form->Pages()->tabBar()->isVisible());
    EXPECT_FALSE(f.form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.form->PastLabel()->isVisible());
    EXPECT_EQ(UConfig.WatchListAndPlotter.HideBorderAndMenus, 0);

    // The popup toggles it; the main window's Escape brings the layout back as well.
    f.form->PlotPopup()->actions().first()->trigger();
    EXPECT_FALSE(f.form->HasBorderAndMenus());
    WATCH_RestoreBorderAndMenus();
    EXPECT_TRUE(f.form->HasBorderAndMenus());
    EXPECT_EQ(UConfig.WatchListAndPlotter.HideBorderAndMenus, 0);
}

TEST(WatchWindowPages, StoredPlotOnlyLayoutIsTakenAtCreation)
{
    UConfig.WatchListAndPlotter.HideBorderAndMenus = 1;
    WatchWindowFixture f([](T_WatchWindowConfig&) {});
    // The fixture clears the flags before the window is made: set them as a settings file would.
    f.form.reset();
    // Has to be set before the next window is constructed, since the layout is taken over at
    // creation.
    UConfig.WatchListAndPlotter.HideBorderAndMenus = 1;
    f.form = std::make_unique<TWatchForm>();
    f.form->show();
    EXPECT_FALSE(f.form->HasBorderAndMenus());
    EXPECT_FALSE(f.form->menuBar()->isVisible());
}

TEST(WatchWindowPages, LockedWindowsRefuseResizingButTheWindowMaySizeItself)
{
    WatchWindowFixture f;
    UConfig.LockWindows = 1;
    // Asks the next plot step to bring the window in line with the settings; the step below then
    // puts the lock into effect.
    WatchFormState.bOptionControlsUpdate = true;
    f.Steps(1);
    const QSize locked = f.form->size();
    f.form->resize(locked.width() + 100, locked.height() + 50);
    EXPECT_EQ(f.form->size(), locked);
    EXPECT_FALSE(f.form->FormCanResize());
    ASSERT_NE(WATCH_WindowHooks.WindowDimension, nullptr);
    // The hook is the way for sizing by the program: it gets its 40 extra pixels and returns the
    // new width although the lock is on.
    EXPECT_EQ(WATCH_WindowHooks.WindowDimension(2, true, locked.width() + 40), locked.width() + 40);
    UConfig.LockWindows = 0;
    // Unlocking needs the same request and another plot step, here with a later time than the
    // first.
    WatchFormState.bOptionControlsUpdate = true;
    f.Steps(1, 1700000100.0);
    f.form->resize(locked.width() + 100, locked.height() + 50);
    // The target is reckoned from the size noted before the hook widened the window, so the 40
    // pixels do not add to the 100.
    EXPECT_EQ(f.form->size(), QSize(locked.width() + 100, locked.height() + 50));
}

}  // namespace

}  // namespace watch_window_pages_test
