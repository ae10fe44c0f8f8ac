// The watch window offscreen: the grid shows the list and its results, the plot image shows
// the stored rows, the time scroll bar follows the number of rows, "present" and "past" jump
// to the ends, run/stop changes the captions at the next step, and the plot file opened at
// show lives in the data-files directory.
#include "instruments/ui/watch_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/context_help.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/plotter_display.h"
#include "instruments/watch_list.h"
#include "platform/instance_info.h"
#include "platform/process_spawn.h"
#include "script/interpreter.h"
#include "util/help_launcher.h"
#include "util/ui/color_button.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/script_call.h"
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
    QTest::mouseClick(f.form->PastLabel(), Qt::LeftButton);
    EXPECT_EQ(WatchFormState.iScrollPos, 100);
    EXPECT_EQ(f.form->TimeScrollBar()->value(), 0);
    EXPECT_TRUE(f.form->PastLabel()->font().underline());
    EXPECT_FALSE(f.form->PresentLabel()->font().underline());
    f.form->TimeScrollBar()->setValue(60);
    EXPECT_EQ(WatchFormState.iScrollPos, 40);
    QTest::mouseClick(f.form->PresentLabel(), Qt::LeftButton);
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
    f.form->RunStopItem()->trigger();  // the Plotter menu's run/stop item, whatever it reads now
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
    f.Choose("&Normal");
    EXPECT_TRUE(f.form->CursorField()->isVisible());
    const int x = WatchDiagram.iCurveRight - 20;
    const int y = (WatchDiagram.iCurveTop[0] + WatchDiagram.iCurveBottom[0]) / 2;
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), f.form->PlotImage()->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.form->PlotImage(), &move);
    EXPECT_TRUE(f.form->CursorField()->text().contains("Level=")) << f.form->CursorField()->text().toStdString();
    f.Choose("&Off");
    EXPECT_FALSE(f.form->CursorField()->isVisible());
}

// The "plot" script object on the real window: it moves and sizes the window within its limits,
// reads the window's dimensions back and saves the plot image.
TEST(WatchWindow, ScriptMovesSizesAndCapturesTheWindow)
{
    WindowFixture f;
    f.Steps(30);
    const auto run = [](const std::string& line) {
        return test_support::CallScript(line, false, CLI_KIND_COMMAND_WINDOW).error;
    };
    const auto read = [](const std::string& line) {
        return test_support::CallScript(line, true, CLI_KIND_COMMAND_WINDOW).number;
    };
    ASSERT_EQ(run("plot.window.width=640"), 0);
    ASSERT_EQ(run("plot.window.height=380"), 0);
    ASSERT_EQ(run("plot.window.left=33"), 0);
    EXPECT_EQ(f.form->geometry().width(), 640);
    EXPECT_EQ(f.form->geometry().height(), 380);
    EXPECT_EQ(f.form->geometry().left(), 33);
    ASSERT_EQ(run("plot.window.width=50"), 0);  // below the smallest width: ignored
    EXPECT_EQ(f.form->geometry().width(), 640);
    EXPECT_EQ(read("plot.window.width"), 640.0);
    EXPECT_EQ(read("plot.window.top"), f.form->geometry().top());

    ASSERT_EQ(run("plot.capture(\"scripted.png\")"), 0);
    const QImage loaded(QString::fromStdString(f.dir.file("scripted.png")));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), f.form->PlotBitmap().Image.size());

    // Periodic export switched on by the script shows on the Export page after the next step.
    ASSERT_EQ(run("plot.export_active=1"), 0);
    f.Steps(1, 1700000100.0);
    EXPECT_TRUE(f.form->Options().Chk_PeriodicExport->isChecked());
}

// The "Measure" panel steps through the channels that have an expression, the quick boxes below
// the plot switch the selected channel's curves, and a click on a legend item selects its
// channel (the title bar names it while the mouse is over it).
TEST(WatchWindow, MeasurePanelQuickBoxesAndTheLegendSelectChannels)
{
    WindowFixture f([](T_WatchWindowConfig& w) {
        std::strcpy(w.List[1].Title, "Double");
        std::strcpy(w.List[1].Expr, "lvl*2");
        std::strcpy(w.List[1].Form, "##0.0");
        w.List[1].ShowWhat = 7;
        w.List[1].PenDisplayStyle = 3;
    });
    f.Steps(30);
    ASSERT_EQ(f.form->Pages()->currentIndex(), 1);
    auto* measure = f.form->findChild<QPushButton*>(QStringLiteral("Pnl_Measure1"));
    auto* value = f.form->findChild<QLabel*>(QStringLiteral("Lab_Measure1"));
    ASSERT_NE(measure, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(WatchFormState.iSelectedChannel, 0);
    QTest::mouseClick(measure, Qt::LeftButton);
    EXPECT_EQ(WatchFormState.iSelectedChannel, 1);
    EXPECT_EQ(measure->text(), "Double");
    EXPECT_EQ(value->text(), "58.0");
    EXPECT_EQ(f.form->Options().Grp_ChannelSettings->title(), "Channel Settings for 'Double'");
    QTest::mouseClick(measure, Qt::LeftButton);  // no further channel in use: back to the first
    EXPECT_EQ(WatchFormState.iSelectedChannel, 0);
    EXPECT_EQ(measure->text(), "Level");

    QCheckBox* minimum = f.form->findChild<QCheckBox*>(QStringLiteral("Chk_Quick_min"));
    QCheckBox* average = f.form->findChild<QCheckBox*>(QStringLiteral("Chk_Quick_avrg"));
    ASSERT_NE(minimum, nullptr);
    ASSERT_NE(average, nullptr);
    EXPECT_TRUE(minimum->isChecked());
    QTest::mouseClick(minimum, Qt::LeftButton);
    QTest::mouseClick(average, Qt::LeftButton);
    EXPECT_EQ(WatchDiagram.Channel[0].iValues, 2);
    EXPECT_FALSE(minimum->isChecked());
    EXPECT_FALSE(f.form->Options().Chk_Show[0]->isChecked());  // the channel page follows
    EXPECT_TRUE(f.form->Options().Chk_Show[1]->isChecked());
    EXPECT_EQ(WatchDiagram.Channel[1].iValues, 7);  // the other channel keeps its curves

    const T_PlotRect item = WatchDiagram.Rect[PLOT_RECT_LEGEND_ITEM + 1];
    ASSERT_GT(item.right, item.left);
    const QPoint middle((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    QTest::mouseClick(f.form->PlotImage(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(WatchFormState.iSelectedChannel, 1);
    EXPECT_EQ(measure->text(), "Double");
    EXPECT_TRUE(f.form->windowTitle().endsWith("Double: Click to select for readout"))
        << f.form->windowTitle().toStdString();
}

// The Plotter menu's refresh takes an edited grid at once; "Enable debugging" paints the
// layout's areas; the value grid's style shows at the next redraw; the background colour takes effect at once, the grid colour with Apply; the
// Help menu and F1 open the window's pages; the View menu shows the main window and "Exit"
// closes the window.
TEST(WatchWindow, MenusAndPanelsActOnThePlot)
{
    WindowFixture f;
    f.Steps(30);
    const auto page = [&f](const char* name) {
        for (int i = 0; i < f.form->Pages()->count(); ++i)
            if (f.form->Pages()->widget(i)->objectName() == QLatin1String(name)) f.form->Pages()->setCurrentIndex(i);
    };
    const auto pixels = [&f](uint32_t colour) {
        const TBitmap& b = f.form->PlotBitmap();
        int n = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) == colour;
        return n;
    };

    page("TS_Grid");
    f.form->Grid()->item(0, 1)->setText("Tenfold");
    f.form->Grid()->item(0, 2)->setText("lvl*10");
    f.Choose("Refresh &Display");
    EXPECT_EQ(f.form->Pages()->currentWidget()->objectName(), "TS_Plotter");
    EXPECT_EQ(f.form->Grid()->item(0, 3)->text(), "290.0");
    EXPECT_STREQ(WatchDiagram.szChannelNames[0], "Tenfold");

    constexpr uint32_t kLayoutDebugColour = 0x7F3F3F;
    page("TS_OtherOptions");
    EXPECT_EQ(pixels(kLayoutDebugColour), 0);
    QCheckBox* debugging = f.form->Options().Chk_EnableDebugging;
    const QPoint onTheBox(6, debugging->height() / 2);  // the box fills its row: click its mark
    QTest::mouseClick(debugging, Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(WatchDiagram.iDebugLayout, 1);
    EXPECT_GT(pixels(kLayoutDebugColour), 0);
    QTest::mouseClick(debugging, Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(WatchDiagram.iDebugLayout, 0);
    EXPECT_EQ(pixels(kLayoutDebugColour), 0);

    // The grid style chosen on the Layout page shows at the next redraw, before any Apply.
    page("TS_Layout");
    QComboBox* gridStyle = f.form->Options().Cb_GridStyle;
    gridStyle->setCurrentIndex(0);  // "(off)"
    f.Steps(1, 1700000050.0);
    EXPECT_EQ(WatchDiagram.iGridStyle, 0);
    const int withoutGrid = pixels(0xCFCFCF);
    gridStyle->setCurrentIndex(2);  // "bold line"
    f.Steps(1, 1700000051.0);
    EXPECT_EQ(WatchDiagram.iGridStyle, 2);
    EXPECT_GT(pixels(0xCFCFCF), withoutGrid + 100);

    WIN_InstallDialogs(true);
    page("TS_ChannelsAndColors");
    QString title;
    const auto choose = [&title](const QColor& colour) {
        test_support::WhenModal<QColorDialog>([&title, colour](QColorDialog* d) {
            title = d->windowTitle();
            d->setCurrentColor(colour);
            d->accept();
        });
    };
    choose(QColor(0x40, 0x30, 0x20));
    QTest::mouseClick(f.form->Options().Pnl_BkgndColor, Qt::LeftButton);
    EXPECT_EQ(title, "Plotter Background Color");
    EXPECT_EQ(WatchDiagram.dwBackgroundColor, 0x203040u);
    EXPECT_EQ(UConfig.Watch.BkgndColor, 0x203040);
    f.Steps(1, 1700000100.0);
    EXPECT_GT(pixels(0x203040), 1000);
    choose(QColor(0x10, 0x80, 0x10));
    QTest::mouseClick(f.form->Options().Pnl_GridColor, Qt::LeftButton);
    EXPECT_EQ(title, "Grid Color");
    EXPECT_EQ(UConfig.Watch.GridColor, 0xCFCFCF);  // until Apply
    QTest::mouseClick(f.form->Options().Btn_Apply[2], Qt::LeftButton);
    EXPECT_EQ(UConfig.Watch.GridColor, 0x108010);
    EXPECT_EQ(WatchDiagram.dwScaleColor, 0x108010u);

    test_support::TempDir help;
    HELP_Init(nullptr, help.path().c_str(), help.path().c_str(), HELP_ContextTable, 1);
    std::strcpy(HELP_BrowserCommand, "true");
    const struct {
        const char* item;
        const char* page;
    } topics[] = {{"Index", "watchwin.htm\""},
                  {"Watch List", "watchwin.htm#watch_list"},
                  {"Plotter", "watchwin.htm#history_plotter"},
                  {"Interpreter Functions", "interpr.htm#functions"},
                  {"Interpreter Commands", "interpr.htm#procedures"},
                  {"Phase- and Amplitude Monitors", "phase_amplitude_monitor.htm"}};
    for (const auto& t : topics) {
        HELP_LastCommandLine[0] = '\0';
        f.Choose(QString::fromLatin1(t.item));
        EXPECT_NE(std::string(HELP_LastCommandLine).find(t.page), std::string::npos) << t.item;
    }
    PLAT_WaitForAllDetachedPrograms();
    HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
    HELP_BrowserCommand[0] = '\0';
    HELP_LastCommandLine[0] = '\0';
    EXPECT_EQ(APPUI_HelpContextOf(f.form->Grid()), 1810);

    bool mainShown = false;
    T_ChildFormHooks main;
    main.Exists = [] { return true; };
    main.Visible = [&mainShown] { return mainShown; };
    main.Show = [&mainShown] { mainShown = true; };
    const T_ChildFormHooks saved = APP_ChildFormHooks(CHILD_MAIN_WINDOW);
    APP_SetChildFormHooks(CHILD_MAIN_WINDOW, main);
    f.Choose("Show &main window");
    APP_SetChildFormHooks(CHILD_MAIN_WINDOW, saved);
    EXPECT_TRUE(mainShown);

    f.Choose("E&xit");
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_TRUE(WatchWindowClosed);
    EXPECT_EQ(WatchPlotBuffer.Header.dwCapacity, 0u);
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
