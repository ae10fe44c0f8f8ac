// The labels over the main window's spectrum graph, offscreen: a drag that starts on a
// digimode terminal's marker retunes that terminal and marks no range, hovering names the
// terminal or the station, a click on a station shows its database entry read-only, and a
// double click on a terminal's marker opens the terminal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

#include <string>

#include "app/display_markers.h"
#include "app/display_mouse.h"
#include "app/readout_cursors.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "digimodes/digimode_channels.h"
#include "display/click_areas.h"
#include "display/display_menu_texts.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_frequencies.h"
#include "window_test_support.h"
#include "support/station_list.h"

namespace display_labels_window_test {

namespace {

using app_test::TelvoroWindow;

// Plays synthetic mouse events into the real main window's graph widget and checks the global
// state and labels that its handlers change. SetUp stops the window's timer, then places one
// terminal area and one station area by hand, so the tests know which pixels hit a marker. Tests
// send their events through Send or build them directly, and read the outcome from
// DigiModeSettings, MainFormDisplay, the MovingCursorText label or the calls recorded in shown_.
// Because much of this state is global, TearDown puts back the terminal frequency and list file
// name and empties the click areas before the base class finishes.
class DisplayLabels : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        StartWindow();
        // No main-loop tick repaints the graph, which would clear the label areas.
        window_->Timer1->stop();
        graph_ = window_->findChild<QWidget*>("Img_SpectrumPlot");
        ASSERT_NE(graph_, nullptr);
        savedRx_ = DigiModeSettings[1].fc_rx;
        savedListFile_ = UConfig.FrequencyListFile;
        std::snprintf(UConfig.FrequencyListFile, sizeof UConfig.FrequencyListFile, "%s", "stations.csv");
        // The hover tests read the MovingCursorText label, which stays hidden while
        // CFG_CURSOR_TEXT_AT_MOUSE is set.
        UConfig.ReadCursorOpts &= ~(CFG_CURSOR_FOLLOWS_MOUSE | CFG_CURSOR_TEXT_AT_MOUSE);
        // Station 7 has all its fields filled and station 8 only its frequency, so the entry text
        // can be checked both complete and with its empty fields left out.
        test_support::SetStations({{7, 6070000.0, "CFRX", "Canada", "BC", "CFRX Toronto", "news", "FN03", "English", "NA"},
                           {8, 9420.0, "", "", "", "", ""}});
        CLICKAREA_Clear(&ClickAreas[CLICKAREA_GRAPH_DIGIMODES]);
        CLICKAREA_Clear(&ClickAreas[CLICKAREA_GRAPH_STATIONS]);
        // The area spans x 100 to 140 and y 10 to 22. Its last argument is the zero-based terminal
        // index, the same one that selects DigiModeSettings[1].
        CLICKAREA_Add(&ClickAreas[CLICKAREA_GRAPH_DIGIMODES], 100, 10, 40, 12, 1);  // terminal 2
        // Here the last argument is a station id and must match an entry passed to SetStations
        // above.
        CLICKAREA_Add(&ClickAreas[CLICKAREA_GRAPH_STATIONS], 200, 10, 40, 12, 7);
        StationInfoWindow = [this](const std::string& caption, const std::string& info, const std::string& text) {
            shown_.push_back({caption, info, text});
        };
        DraggedTerminalMarker = -1;
        // Earlier tests may leave a marked range or a move counted at a tick this test reaches.
        ShowMarkerFrame(&MainFormDisplay, &MainFormDisplay.MarkerRange, 2);
        PointerView.LastMoveTick = -1;
    }
    void TearDown() override
    {
        // The recorder captures this fixture, so the global hook must be emptied before the
        // fixture is destroyed.
        StationInfoWindow = nullptr;
        test_support::ClearStations();
        CLICKAREA_Clear(&ClickAreas[CLICKAREA_GRAPH_DIGIMODES]);
        CLICKAREA_Clear(&ClickAreas[CLICKAREA_GRAPH_STATIONS]);
        DigiModeSettings[1].fc_rx = savedRx_;
        std::snprintf(UConfig.FrequencyListFile, sizeof UConfig.FrequencyListFile, "%s", savedListFile_.c_str());
        DraggedTerminalMarker = -1;
        if (window_ != nullptr) {
            window_->Timer1->start();
            CloseWindow();
        }
        TelvoroWindow::TearDown();
    }
    // button is the one that changed and held is the set still down afterwards: a drag move passes
    // NoButton with LeftButton held, a release the reverse. sendEvent delivers synchronously, so
    // results can be checked as soon as this returns.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        ++TimerCallCount;  // one move per tick
        QMouseEvent event(type, QPointF(at), graph_->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(graph_, &event);
    }
    // Converts with the plot image's size, not the widget's, and drops the section and amplitude.
    // Tests use it to work out the frequency expected at a pixel.
    double FreqAt(QPoint at) const
    {
        int section = 0;
        double f = 0.0, a = 0.0;
        SPECDISP_GraphXYToSpectrum(window_->Core().SpectrumPlotImage.width(), window_->Core().SpectrumPlotImage.height(),
                                   at.x(), at.y(), &section, &f, &a);
        return f;
    }
    QString MovingText() const { return window_->findChild<QLabel*>("MovingCursorText")->text(); }
    // Holds the three arguments of one StationInfoWindow call, in call order.
    struct Shown {
        std::string caption, info, text;
    };
    std::vector<Shown> shown_;
    QWidget* graph_ = nullptr;
    float savedRx_ = 0.0f;
    std::string savedListFile_;
};

TEST_F(DisplayLabels, ADragFromATerminalMarkerRetunesItAndMarksNoRange)
{
    auto* shape = window_->findChild<QFrame*>("Shp_SpectrumMarkerRect");
    DigiModeSettings[1].fc_rx = 1.0f;
    const QPoint to{180, 60};
    Send(QEvent::MouseButtonPress, {110, 15}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(DraggedTerminalMarker, 1);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    const double expected = CLI_ToBasebandFreq(0, 0, FreqAt(to), CLI_FREQ_AUTO);
    // fc_rx is a float while the expected value is a double, so the tolerance grows with the
    // frequency: at 1500 Hz it is 0.01 + 0.0015 = 0.0115 Hz.
    EXPECT_NEAR(DigiModeSettings[1].fc_rx, expected, 0.01 + expected * 1e-6);
    EXPECT_FALSE(shape->isVisible());  // 70 pixels, but no range is marked
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(DraggedTerminalMarker, -1);
    EXPECT_EQ(MainFormDisplay.MarkerRange.Active, 0);
    // Released, the terminal stays where it was dropped.
    const float dropped = DigiModeSettings[1].fc_rx;
    // No button is held here, so this move must count as hovering and not continue the drag.
    Send(QEvent::MouseMove, {260, 60}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(DigiModeSettings[1].fc_rx, dropped);
}

TEST_F(DisplayLabels, HoveringNamesTheTerminalOrTheStationElseShowsTheValues)
{
    Send(QEvent::MouseMove, {105, 12}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(MovingText(), "Terminal 2");
    Send(QEvent::MouseMove, {210, 12}, Qt::NoButton, Qt::NoButton);
    // Comparing with the menu text function ties the label to the list's own wording; the next
    // check pins the callsign, so two equally empty texts cannot pass.
    EXPECT_EQ(MovingText().toStdString(), SPECDISP_GetFreqListMenuText(7));
    EXPECT_TRUE(MovingText().startsWith("CFRX:")) << MovingText().toStdString();
    // This point lies outside both areas, so the label falls back to the cursor values.
    Send(QEvent::MouseMove, {300, 60}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(MovingText().contains("Hz")) << MovingText().toStdString();
}

TEST_F(DisplayLabels, AClickOnAStationShowsItsEntryReadOnly)
{
    // Hovering first brings up the moving label, which gives the later check that the click hid it
    // something to prove.
    Send(QEvent::MouseMove, {210, 12}, Qt::NoButton, Qt::NoButton);
    Send(QEvent::MouseButtonPress, {210, 12}, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, {210, 12}, Qt::LeftButton, Qt::NoButton);
    // Stops the test here if nothing was recorded, since the next lines index shown_[0].
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, "Info from frequency database");
    EXPECT_EQ(shown_[0].info, "stations.csv");
    // The lines follow the entry's own layout, not the order given to SetStations: "news", the
    // seventh value there, comes last as Remarks/City. Lines are joined by CR LF, with none after
    // the last.
    EXPECT_EQ(shown_[0].text,
              "Frequency    : 6070000 Hz"
              "\r\nCallsign     : CFRX"
              "\r\nActivity     : BC"
              "\r\nLocator      : FN03"
              "\r\nITU / country: Canada"
              "\r\nStation Name : CFRX Toronto"
              "\r\nLanguage     : English"
              "\r\nTarget       : NA"
              "\r\nRemarks/City : news");
    EXPECT_FALSE(window_->findChild<QLabel*>("MovingCursorText")->isVisible());

    // A right click, or a click on a terminal's marker, shows nothing.
    Send(QEvent::MouseButtonPress, {210, 12}, Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, {210, 12}, Qt::RightButton, Qt::NoButton);
    Send(QEvent::MouseButtonPress, {110, 12}, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, {110, 12}, Qt::LeftButton, Qt::NoButton);
    // The count still includes the first click's entry, so 1 means that neither later click added
    // another.
    EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(DisplayLabels, AnEntryShowsOnlyItsFilledFieldsAndAnUnknownIdNothing)
{
    // With all other fields empty only the frequency line remains, without a trailing line break.
    // This value prints with two decimals, while 6070000 Hz above prints with none.
    EXPECT_EQ(FreqListEntryText(8), "Frequency    : 9420.00 Hz");
    EXPECT_EQ(FreqListEntryText(99), "");
    EXPECT_FALSE(ShowFreqListEntry(99));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(DisplayLabels, ADoubleClickOnATerminalMarkerOpensThatTerminal)
{
    // This version has no terminal window of its own: a plain form stands for it.
    APPUI_RegisterChildForm(T_ChildForm(CHILD_TERMINAL1 + 1), {.Make = [] {
                                auto* form = new QWidget();
                                form->setObjectName("TerminalForm2");
                                return form;
                            }});
    // Registering only stores the factory; the form must not exist until a double click asks for
    // it.
    ASSERT_EQ(APPUI_ChildForm(T_ChildForm(CHILD_TERMINAL1 + 1)), nullptr);
    // These events bypass Send, so the tick is advanced by hand.
    ++TimerCallCount;
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(300, 60), graph_->mapToGlobal(QPointF(300, 60)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph_, &event);
    EXPECT_EQ(APPUI_ChildForm(T_ChildForm(CHILD_TERMINAL1 + 1)), nullptr);  // not over a marker
    QMouseEvent over(QEvent::MouseButtonDblClick, QPointF(110, 15), graph_->mapToGlobal(QPointF(110, 15)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph_, &over);
    EXPECT_NE(APPUI_ChildForm(T_ChildForm(CHILD_TERMINAL1 + 1)), nullptr);
    // The index is zero-based, matching both the marker's value and the offset from
    // CHILD_TERMINAL1.
    EXPECT_EQ(CurrentTerminal, 1);
    // The registration and CurrentTerminal are global, so both are undone here; the fixture's
    // TearDown does not touch them.
    APPUI_UnregisterChildForm(T_ChildForm(CHILD_TERMINAL1 + 1));
    CurrentTerminal = -1;
}

}  // namespace

}  // namespace display_labels_window_test
