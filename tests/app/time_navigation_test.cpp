// Scrolling the waterfall back in time: the offset setter, the track bar's range, the jump to a
// requested time and the event-log dialog's stepping.
#include "app/time_navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main_window_services.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "main_loop_harness.h"

namespace time_navigation_test {

namespace {

// Drives the scroll-back functions against a main window that has been started and run up. The
// functions share global state: the offset, the track bar, the pending time request, the spectrum
// buffer and the event log. Each test sets that state directly, calls a function and reads the
// globals back. The event dialog is replaced by a lambda whose return value plays the pressed
// button. TearDown drops the lambda and resets the scroll globals, since they outlive the fixture.
class TimeNavigation : public app_test::MainWindowHarness {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        StartAndRunUp();
        // Emptied after the run-up, so that nothing it recorded can shift the indices or add
        // events to those a test sets up.
        SpectrumBuffer.Clear();
        SpecEventLog.Clear();
        form_.Hooks.UpdateTimeScrollBar = [this] { ++trackBarShown_; };
        // At one second per line, a distance in seconds equals the number of scroll intervals.
        UConfig.Display[0].WaterScrollInterval = 1.0;
    }
    void TearDown() override
    {
        // The lambdas capture locals of the test by reference and must not stay installed after it
        // ends.
        EventLogDialog = nullptr;
        TimeScrollRequest = 0.0;
        TimeScrollOffset = 0;
        SpecEventLog.Clear();
        MainWindowHarness::TearDown();
    }
    void Append(double time)
    {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 64);
        s->iChannel = 0;
        s->dblUnixTime = time;
        SpectrumBuffer.AppendSpectrum(s);
        DeleteSpectrum(&s);
    }
    int trackBarShown_ = 0;
};

TEST_F(TimeNavigation, ANegativeOffsetIsStoredAsLive)
{
    TimeScrollOffset = 5;
    DisplayUpdateRequests[8] = 0;
    // Starting from 5 makes the clamp to 0 visible. The busy count must be back at 0 afterwards,
    // or later track bar moves would be ignored.
    SetTimeScrollOffset(form_, -12);
    EXPECT_EQ(TimeScrollOffset, 0);
    EXPECT_EQ(TimeTrackBar.Position, 0);
    EXPECT_EQ(DisplayUpdateRequests[8], 1);
    EXPECT_EQ(GuiBusyCount, 0);
    SetTimeScrollOffset(form_, 7);
    EXPECT_EQ(TimeScrollOffset, 7);
    EXPECT_EQ(TimeTrackBar.Position, 7);
}

TEST_F(TimeNavigation, TheTrackBarMovedByTheFormItselfRequestsNoSecondRepaint)
{
    // A non-zero busy count marks the move as the program's own, so 20 is ignored and the offset
    // stays 3. The same call at count 0 is taken over.
    GuiBusyCount = 1;
    TimeScrollOffset = 3;
    TBR_TimeChange(form_, 20);
    EXPECT_EQ(TimeScrollOffset, 3);
    GuiBusyCount = 0;
    TBR_TimeChange(form_, 20);
    EXPECT_EQ(TimeScrollOffset, 20);
}

TEST_F(TimeNavigation, ABufferSmallerThanTheWaterfallStillGivesARangeOfTen)
{
    form_.WaterfallImage = QImage(100, 400, QImage::Format_RGB32);
    const int32_t lines = SPECDISP_GetWaterfallCapacity(&form_.WaterfallImage, 0);
    DisplayUpdateRequests[16] = 1;
    UpdateTimeScrollControls(form_);
    EXPECT_EQ(WaterfallStates[0].Lines, lines);
    const int32_t expected = std::max(10, SpectrumBuffer.GetCapacity() - lines);
    EXPECT_EQ(TimeTrackBar.Max, expected);
    EXPECT_EQ(TimeTrackBar.Frequency, expected / 10);
    EXPECT_EQ(TimeTrackBar.PageSize, std::max(10, lines / 2));
    EXPECT_EQ(DisplayUpdateRequests[16], 0);
    EXPECT_GT(trackBarShown_, 0);
    // So low an image brings half its line count under the floor, so the page size stops at 10.
    form_.WaterfallImage = QImage(100, 4, QImage::Format_RGB32);
    UpdateTimeScrollControls(form_);
    EXPECT_EQ(TimeTrackBar.PageSize, 10);
}

TEST_F(TimeNavigation, ARequestedTimeIsCentredInTheWaterfall)
{
    for (int i = 0; i < 100; ++i) Append(1000.0 + i);
    WaterfallStates[0].Lines = 20;
    TimeScrollRequest = 1030.0;
    JumpToRequestedTime(form_);
    EXPECT_EQ(TimeScrollRequest, 0.0);
    const int64_t behind = static_cast<int64_t>(SpectrumBuffer.GetLastAppendedIndex() - SpectrumBuffer.FindIndexByTime(1030.0));
    // The buffer holds times 1000 to 1099, so 1030 lies 69 spectra behind the newest. Taking off
    // half of the 20 lines gives offset 59, which puts 1040 at the newest visible line and 1030 in
    // the middle.
    EXPECT_EQ(TimeScrollOffset, behind - 10);
    EXPECT_EQ(GetTimeScrollBufferIndex(form_), SpectrumBuffer.GetLastAppendedIndex() - static_cast<uint64_t>(behind - 10));
}

TEST_F(TimeNavigation, AClickFarFromAnyEventShowsNoDialog)
{
    SpecEventLog.AddEvent(1000.0, 7.05e6, 0, "far");
    int shown = 0;
    EventLogDialog = [&](const char*, const std::string&, std::string&, const char*, const char*) { return ++shown, 2; };
    ShowEventLogInfo(form_, 1008.0, 2);  // 8 scroll intervals away
    EXPECT_EQ(shown, 0);
    ShowEventLogInfo(form_, 1007.5, 2);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(TimeScrollRequest, 0.0);  // flags 2 do not jump at once
    // With flags 5 an event 4000 intervals away is still taken, and the request gets the event's
    // time, not the clicked one.
    ShowEventLogInfo(form_, 5000.0, 5);
    EXPECT_EQ(TimeScrollRequest, 1000.0);
}

TEST_F(TimeNavigation, PrevOnTheOldestEventReturnsToLive)
{
    SpecEventLog.AddEvent(1000.0, 7.05e6, 0, "oldest");
    SpecEventLog.AddEvent(1003.0, 7.06e6, 0, "newer");
    TimeScrollOffset = 40;
    std::vector<std::string> infos;
    EventLogDialog = [&](const char* caption, const std::string& info, std::string& text, const char* b1, const char* b2) {
        EXPECT_STREQ(caption, "Info from Spectrum Event Log");
        EXPECT_STREQ(b1, "< prev");
        EXPECT_STREQ(b2, "next >");
        infos.push_back(info + "|" + text);
        // 11 stands for "prev": the first answer steps from 1003 to 1000, the second finds nothing
        // older, ends the loop and resets the offset from 40 to 0.
        return 11;
    };
    ShowEventLogInfo(form_, 1003.0, 0);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_NE(infos[0].find("|newer"), std::string::npos);
    EXPECT_NE(infos[1].find("|oldest"), std::string::npos);
    EXPECT_NE(infos[1].find("1970-01-01 00:16:40  7.05"), std::string::npos) << infos[1];
    EXPECT_NE(infos[1].find("MHz"), std::string::npos) << infos[1];
    EXPECT_EQ(TimeScrollOffset, 0);
}

TEST_F(TimeNavigation, NextPastTheNewestOrCancelAfterASteppedEventGoesBackToTheOpeningTime)
{
    SpecEventLog.AddEvent(1000.0, 7.05e6, 0, "a");
    SpecEventLog.AddEvent(1003.0, 7.06e6, 0, "b");
    // 12 stands for "next". From 1000.5 the dialog opens on "a", steps to "b", then runs past the
    // end. The list needs one answer for each dialog shown, because front() on an empty vector is
    // undefined.
    std::vector<int> answers{12, 12};
    EventLogDialog = [&](const char*, const std::string&, std::string&, const char*, const char*) {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    ShowEventLogInfo(form_, 1000.5, 0);
    EXPECT_EQ(TimeScrollRequest, 1000.5);
    answers = {12, 2};
    // Cleared because the first round left 1000.5 here, which would satisfy the next check by
    // itself.
    TimeScrollRequest = 0.0;
    ShowEventLogInfo(form_, 1000.5, 0);
    EXPECT_EQ(TimeScrollRequest, 1000.5);
    // Answer 1 on "b" keeps the stepped position, so the request stays at 1003 and does not return
    // to 1000.5.
    answers = {12, 1};
    ShowEventLogInfo(form_, 1000.5, 0);
    EXPECT_EQ(TimeScrollRequest, 1003.0);
}

}  // namespace

}  // namespace time_navigation_test
