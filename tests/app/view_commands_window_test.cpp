// The main window offscreen: the menu items that switch graph and waterfall move the
// arrangement, a resize of the display panel shows its size in the caption for one second of
// main-timer ticks, and the exit commands close the window with or without saving.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QSplitter>

#include <fstream>
#include <string>

#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "support/modal_dialog.h"
#include "window_test_support.h"

namespace view_commands_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;
using test_support::WhenModal;

// Runs the real window offscreen, finds its menu items and widgets by object name and triggers
// them as a user would. Results are read from the global configuration, the window caption and the
// widget sizes. The main timer is stopped after the start, so time passes for the window in
// counted calls of its timer function. Tests that close the window need the timer running again,
// and TearDown does the same before its own close.
class ViewCommandsWindow : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        StartWindow();
        // The test ticks the main timer itself.
        window_->Timer1->stop();
        savedStyle_ = UConfig.Display[0].SpectrumStyleNPos;
    }
    void TearDown() override
    {
        // Put back before the window closes, so that the close already meets the original
        // arrangement.
        UConfig.Display[0].SpectrumStyleNPos = savedStyle_;
        // The exit test has closed the window by now; a second close is skipped.
        if (window_ != nullptr && window_->Core().FormClosed == 0) {
            window_->Timer1->start();
            CloseWindow();
        }
        TelvoroWindow::TearDown();
    }
    QAction* Action(const char* name) const { return window_->findChild<QAction*>(name); }
    void Tick(int n)
    {
        // Calls the timer function directly, so n ticks do not depend on how fast the machine is.
        for (int i = 0; i < n; ++i) window_->Timer1Timer();
    }
    QWidget* Panel() const { return window_->findChild<QWidget*>("Grp_Spectra"); }
    int32_t savedStyle_ = 0;
};

TEST_F(ViewCommandsWindow, SpectrumGraphVisibleFromArrangementOneHidesItThenShowsBothGraphRight)
{
    // Three menu entries lead to the same command. Each round starts again from graph left,
    // because the round before ended on graph right.
    for (const char* name : {"Menu_SpectrumGraphVisible", "MI_SpecGraph2", "MI_ViewSpectrumGraph"}) {
        SCOPED_TRACE(name);
        QAction* item = Action(name);
        ASSERT_NE(item, nullptr);
        UConfig.Display[0].SpectrumStyleNPos = CFG_STYLE_GRAPH_LEFT;
        ConfigChangeFlags = 0;
        item->trigger();
        EXPECT_EQ(UConfig.Display[0].SpectrumStyleNPos, CFG_STYLE_WATERFALL_ONLY);
        EXPECT_EQ(ConfigChangeFlags, CFG_CHANGE_ALL);
        item->trigger();
        EXPECT_EQ(UConfig.Display[0].SpectrumStyleNPos, CFG_STYLE_GRAPH_RIGHT);
    }
    // The main timer's rebuild arranges the display: the graph is shown again.
    Tick(5);
    EXPECT_TRUE(window_->findChild<QWidget*>("Img_SpectrumPlot")->isVisible());
    for (const char* name : {"Menu_WaterfallVisible", "Menu_WaterfallVisible2", "MI_ViewSpectrogram"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(Action(name), nullptr);
        UConfig.Display[0].SpectrumStyleNPos = CFG_STYLE_GRAPH_ONLY;
        Action(name)->trigger();
        EXPECT_EQ(UConfig.Display[0].SpectrumStyleNPos, CFG_STYLE_GRAPH_RIGHT);
    }
}

TEST_F(ViewCommandsWindow, TheGraphPopupsOptionsShowTheirBitAsCheckMark)
{
    QMenu* popup = window_->findChild<QMenu*>("PopupSpectrum");
    ASSERT_NE(popup, nullptr);
    const int32_t before = UConfig.Display[0].DrawingOptions;
    // Cleared first, so that the trigger is sure to set the bit whatever the configuration held.
    UConfig.Display[0].DrawingOptions &= ~0x8;
    Action("MI_GraphPeakHold")->trigger();
    EXPECT_EQ(UConfig.Display[0].DrawingOptions & 0x8, 0x8);
    // The check marks are brought up to date when the popup is about to show; emitting the signal
    // does that without opening the menu.
    emit popup->aboutToShow();
    EXPECT_TRUE(Action("MI_GraphPeakHold")->isChecked());
    UConfig.Display[0].DrawingOptions &= ~0x20;
    Action("MI_GraphLongTermAvrg2")->trigger();
    emit popup->aboutToShow();
    // Two items stand for the same bit 0x20, so triggering one must check both.
    EXPECT_TRUE(Action("MI_GraphLongTermAvrg3")->isChecked());
    EXPECT_TRUE(Action("MI_GraphLongTermAvrg2")->isChecked());
    // TearDown restores just the arrangement, so the drawing options are put back here.
    UConfig.Display[0].DrawingOptions = before;
}

TEST_F(ViewCommandsWindow, AResizeShowsThePanelSizeInTheCaptionForOneSecond)
{
    // Lets the caption settle before it is taken as the normal one.
    Tick(3);
    const QString normal = window_->windowTitle();
    window_->resize(window_->width() - 60, window_->height() - 40);
    ASSERT_TRUE(WaitFor([&] { return window_->windowTitle().startsWith("Resizing.. "); }, 5000));
    const QString expected = QString("Resizing.. %1 * %2 pixels").arg(Panel()->width()).arg(Panel()->height());
    EXPECT_EQ(window_->windowTitle(), expected);
    // The size is still shown after 98 ticks and gone after 101, which brackets one second at
    // about 100 ticks. A running timer would add ticks of its own and upset the count.
    Tick(98);
    EXPECT_EQ(window_->windowTitle(), expected);
    Tick(3);
    EXPECT_EQ(window_->windowTitle(), normal);
}

TEST_F(ViewCommandsWindow, MovingTheSplitterArrangesTheDisplayForItsNewWidth)
{
    auto* splitter = window_->findChild<QSplitter*>("HSplit1");
    ASSERT_NE(splitter, nullptr);
    const QList<int> sizes = splitter->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // What one pane gains the other loses, so the total stays the same and the splitter has no
    // reason to rescale the sizes.
    splitter->setSizes({sizes[0] + 50, sizes[1] - 50});
    QApplication::processEvents();
    // Setting sizes from code does not emit the splitter's moved signal, so the handler is called
    // by hand.
    window_->HSplit1Moved();
    const QString expected = QString("Resizing.. %1 * %2 pixels").arg(Panel()->width()).arg(Panel()->height());
    EXPECT_EQ(window_->windowTitle(), expected);
    // The widget and the image painted into it must agree in width after the move.
    EXPECT_EQ(window_->findChild<QWidget*>("Img_Waterfall")->width(), window_->Core().WaterfallImage.width());
}

TEST_F(ViewCommandsWindow, StationListItemChoosesTheListsInTheFileDialog)
{
    // A copy in its own string, because the dialog overwrites the character array in the
    // configuration.
    const std::string saved = UConfig.FrequencyListFile;
    const std::string first = data_.path() + "/beacons.txt";
    const std::string second = data_.path() + "/broadcast.txt";
    std::ofstream(first) << "14100.0 4U1UN\n";
    std::ofstream(second) << "6005.0 AFN\n";
    QAction* item = Action("MI_Graph_RadioStationFilename");
    ASSERT_NE(item, nullptr);
    QString title;
    // Must be set up before the trigger, which does not return until the modal dialog is closed.
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        dialog->setDirectory(QString::fromStdString(data_.path()));
        // Several files are passed as quoted names separated by spaces, the form the dialog's name
        // field takes.
        dialog->selectFile(QString("\"beacons.txt\" \"broadcast.txt\""));
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still reaches the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    item->trigger();
    EXPECT_EQ(title, "Select Station Frequency List(s)");
    EXPECT_EQ(std::string(UConfig.FrequencyListFile), first + ", " + second);
    std::snprintf(UConfig.FrequencyListFile, sizeof UConfig.FrequencyListFile, "%s", saved.c_str());
}

TEST_F(ViewCommandsWindow, ExitWithoutSavingClosesTheWindowWithTheNoSaveFlag)
{
    // The fixture stopped the timer; it has to run again before the window is asked to close.
    window_->Timer1->start();
    QAction* exit = Action("ExitWithoutSaving");
    ASSERT_NE(exit, nullptr);
    ASSERT_NE(Action("Exit"), nullptr);
    exit->trigger();
    ASSERT_TRUE(WaitFor([this] { return window_->Core().FormClosed != 0; }));
    // The window object is still there after closing, so its flag can be read.
    EXPECT_EQ(window_->Core().ExitWithoutSaving, 1);
}

}  // namespace

}  // namespace view_commands_window_test
