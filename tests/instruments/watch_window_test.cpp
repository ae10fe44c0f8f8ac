// The watch window offscreen: the grid shows the list and its results, the plot image shows
// the stored rows, the time scroll bar follows the number of rows, "present" and "past" jump
// to the ends, run/stop changes the captions at the next step, and the plot file opened at
// show lives in the data-files directory.
#include "instruments/ui/watch_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

#include <cstring>
#include <filesystem>
#include <memory>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/plotter_display.h"
#include "instruments/watch_list.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "support/gui_application.h"
#include "support/test_support.h"
#include "watch_window_fixture.h"

namespace watch_window_test {

namespace {

using test_support::WatchWindowFixture;
using WindowFixture = WatchWindowFixture;

TEST(WatchWindow, ShowsGridResultsAndOpensThePlotFileInTheDataFolder)
{
    WindowFixture f;
    EXPECT_EQ(f.form->windowTitle(), "Telvoro Watch List and Plotter");
    EXPECT_TRUE(std::filesystem::exists(f.dir.file("plotter_window.tmp")));
    EXPECT_EQ(WatchPlotBuffer.iState, PLOT_BUFFER_FILE);
    f.Steps(3);
    QTableWidget* grid = f.form->Grid();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), "Result (Value)");
    EXPECT_EQ(grid->item(0, 1)->text(), "Level");
    EXPECT_EQ(grid->item(0, 3)->text(), "2.0");
    // An edit in the grid reaches the list at the next evaluation.
    grid->item(0, 2)->setText("lvl*10");
    WatchFormState.bForceEvaluation = true;
    WATCH_PlotterStep(1700000002.5);
    EXPECT_EQ(grid->item(0, 3)->text(), "20.0");
}

TEST(WatchWindow, ScrollBarFollowsTheRowsAndTheEndLabelsJump)
{
    WindowFixture f;
    f.Steps(20);
    EXPECT_FALSE(f.form->TimeScrollBar()->isEnabled());
    f.Steps(1500, 1700001000.0);
    EXPECT_TRUE(f.form->TimeScrollBar()->isEnabled());
    EXPECT_TRUE(f.form->PresentLabel()->font().underline());
    f.form->Lab_pastClick();
    EXPECT_EQ(WatchFormState.iScrollPos, 100);
    EXPECT_EQ(f.form->TimeScrollBar()->value(), 0);
    EXPECT_TRUE(f.form->PastLabel()->font().underline());
    EXPECT_FALSE(f.form->PresentLabel()->font().underline());
    f.form->TimeScrollBar()->setValue(60);
    EXPECT_EQ(WatchFormState.iScrollPos, 40);
    f.form->Lab_presentClick();
    EXPECT_EQ(WatchFormState.iScrollPos, 0);
}

TEST(WatchWindow, PlotImageShowsTheCurveAndCapturesLoadBack)
{
    WindowFixture f;
    f.Steps(300);
    const TBitmap& bitmap = f.form->PlotBitmap();
    ASSERT_GT(bitmap.Width(), 100);
    int green = 0;
    for (int y = WatchDiagram.iCurveTop[0]; y <= WatchDiagram.iCurveBottom[0]; ++y)
        for (int x = WatchDiagram.iCurveLeft; x <= WatchDiagram.iCurveRight; ++x) green += bitmap.Pixel(x, y) == 0x00FF00;
    EXPECT_GT(green, 100);
    const std::string path = f.dir.file("capture.png");
    ASSERT_EQ(WATCH_CaptureToFile(path.c_str(), 90), 0);
    const QImage loaded(QString::fromStdString(path));
    ASSERT_EQ(loaded.size(), bitmap.Image.size());
    EXPECT_EQ(loaded.pixel(bitmap.Width() / 2, bitmap.Height() / 2) & 0xFFFFFF,
              bitmap.Image.pixel(bitmap.Width() / 2, bitmap.Height() / 2) & 0xFFFFFF);
}

TEST(WatchWindow, RunStopChangesTheCaptionsAtTheNextStep)
{
    WindowFixture f;
    EXPECT_EQ(f.form->Pages()->tabText(1), "Plotter");
    f.form->MI_RunStopClick();
    EXPECT_EQ(UConfig.Watch.Running, 0);
    f.Steps(1);
    EXPECT_EQ(f.form->Pages()->tabText(1), "Plotter (stopped)");
    EXPECT_EQ(f.form->RunStopItem()->text(), "Run (now stopped)");
}

TEST(WatchWindow, CursorModesSwapThePlotControlsForTheCursorField)
{
    WindowFixture f;
    f.Steps(50);
    EXPECT_FALSE(f.form->CursorField()->isVisible());
    f.form->MI_CursorNormalClick();
    EXPECT_TRUE(f.form->CursorField()->isVisible());
    const int x = WatchDiagram.iCurveRight - 20;
    const int y = (WatchDiagram.iCurveTop[0] + WatchDiagram.iCurveBottom[0]) / 2;
    f.form->Img_PlotterMouseMove(x, y, false);
    EXPECT_TRUE(f.form->CursorField()->text().contains("Level=")) << f.form->CursorField()->text().toStdString();
    f.form->MI_CursorOffClick();
    EXPECT_FALSE(f.form->CursorField()->isVisible());
}

TEST(WatchWindow, ClosingStoresTheGridAndClosesThePlotFile)
{
    WindowFixture f;
    f.form->Grid()->item(1, 1)->setText("Second");
    f.form->close();
    EXPECT_STREQ(UConfig.Watch.List[1].Title, "Second");
    EXPECT_EQ(WatchPlotBuffer.Header.dwCapacity, 0u);
    EXPECT_TRUE(WatchWindowClosed);
}

}  // namespace

}  // namespace watch_window_test
