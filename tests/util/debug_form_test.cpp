// The debug window offscreen: the coloured error history with its cap and pause, the caption of
// later instances, the CPU rows while job time comes in, the traffic monitor with its cap, its
// suppress boxes and report, the labels and test button of the "Debug" page, the copy to the
// clipboard, and the open-window request that closing cancels.
#include "util/ui/debug_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/rig_traffic_log.h"
#include "engine/sound_module.h"
#include "engine/tap_points.h"
#include "platform/instance_info.h"
#include "support/gui_application.h"
#include "util/colour_conversion.h"
#include "util/debug_window.h"
#include "util/error_history.h"

namespace debug_form_test {

namespace {

// The history is process-wide, so entries left unread by other tests would show up as extra lines
// in the form. Reading removes an entry; 0 means that none is left.
void DrainErrorHistory()
{
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
}

class DebugFormTest : public ::testing::Test {
protected:
    // Puts the shared state at a known start: no stored position, first page, no unread errors, no
    // pending open request and an empty traffic log. The old settings are saved first, since
    // closing the form overwrites them.
    void SetUp() override
    {
        savedPosition_ = UConfig.DebugForm;
        savedPage_ = UConfig.DebugFormActivePage;
        savedAutoOpen_ = MConfig.AutoOpenErrorWindow;
        UConfig.DebugForm = T_WindowPosition{};
        UConfig.DebugFormActivePage = 0;
        DrainErrorHistory();
        DEBUG_OpenWindowRequest = 0;
        RigControl.TrafficLog.WriteIndex = 0;
        RigControl.TrafficLog.Wrapped = 0;
        owner_ = std::make_unique<QWidget>();
        DEBUGFORM_Install(owner_.get(), true);
    }
    // The form is uninstalled while its owner still exists, and the settings go back only after
    // that, so that nothing the form stores on its way out replaces them. The instance number is
    // reset here too, so a failed caption test cannot change the captions of later tests.
    void TearDown() override
    {
        DEBUGFORM_Install(nullptr, false);
        owner_.reset();
        UConfig.DebugForm = savedPosition_;
        UConfig.DebugFormActivePage = savedPage_;
        MConfig.AutoOpenErrorWindow = savedAutoOpen_;
        InstanceInfo.InstanceNr = 0;
        DrainErrorHistory();
        DEBUG_OpenWindowRequest = 0;
        RigControl.TrafficLog.WriteIndex = 0;
        RigControl.TrafficLog.Wrapped = 0;
    }

    // Opens the form the way the program does, through DEBUG_ShowWindow. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    TDebugForm* Open(int page)
    {
        EXPECT_EQ(DEBUG_ShowWindow(page), 1);
        return DEBUGFORM_Form();
    }
    // Finds by object name and class, so the names in these tests must match those set in the
    // form; otherwise the result is null.
    static QTextEdit* Edit(TDebugForm* form, const char* name) { return form->findChild<QTextEdit*>(name); }
    // An empty edit gives one empty line, not an empty list.
    static QStringList LinesOf(QTextEdit* edit) { return edit->toPlainText().split('\n'); }

    std::unique_ptr<QWidget> owner_;
    T_WindowPosition savedPosition_{};
    int32_t savedPage_ = 0;
    int32_t savedAutoOpen_ = 0;
};

TEST_F(DebugFormTest, PagesByTheirInterfaceNumbers)
{
    EXPECT_FALSE(DEBUG_IsPageVisible(DEBUG_PAGE_ERROR_HISTORY));
    TDebugForm* form = Open(DEBUG_PAGE_ERROR_HISTORY);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Debugging Display");
    for (int page = 0; page < 5; ++page) {
        DEBUG_ShowWindow(page);
        EXPECT_TRUE(DEBUG_IsPageVisible(page)) << page;
        // The next page, wrapping from 4 to 0, stands for the pages that must be hidden.
        EXPECT_FALSE(DEBUG_IsPageVisible((page + 1) % 5)) << page;
    }
    DEBUG_ShowWindow(7);  // other numbers keep the page
    EXPECT_TRUE(DEBUG_IsPageVisible(4));
}

TEST_F(DebugFormTest, LaterInstancesShowTheirNumberInTheCaption)
{
    // The number counts from 0 and the caption from 1, so 2 shows as [3]. Instance 0 has no
    // suffix, as the page test checks.
    InstanceInfo.InstanceNr = 2;
    EXPECT_EQ(Open(0)->windowTitle(), "Debugging Display [3]");
}

TEST_F(DebugFormTest, ErrorLinesInTheColourOfTheirLevel)
{
    TDebugForm* form = Open(DEBUG_PAGE_ERROR_HISTORY);
    // The colours have red in the lowest byte: 0x00FFFF is yellow, 0x0000FF red and 0xFF00FF
    // magenta. They must go through UTL_ColorRefToQRgb before they can be compared with Qt's
    // order.
    const struct {
        int level;
        uint32_t colour;
    } cases[] = {{DEBUG_LEVEL_WARNING, 0x00FFFF}, {DEBUG_LEVEL_ERROR, 0x0000FF}, {DEBUG_LEVEL_SEVERE, 0xFF00FF},
                 {DEBUG_LEVEL_INFO, 0xFFFFFF}};
    for (const auto& c : cases) DEBUG_EnterErrorHistory(c.level, 0, 0, "level %d", c.level);
    // Calling the timer's handler directly makes the test independent of real time. One call must
    // fetch all four waiting entries.
    form->Timer1Timer();
    QTextEdit* edit = Edit(form, "Ed_ErrorHistory");
    // Exactly four blocks also means that no empty block follows the last line.
    ASSERT_EQ(edit->document()->blockCount(), 4);
    QTextBlock block = edit->document()->begin();
    for (const auto& c : cases) {
        EXPECT_EQ(block.text().toStdString(), "level " + std::to_string(c.level));
        const QColor shown = block.begin().fragment().charFormat().foreground().color();
        EXPECT_EQ(shown.rgb(), UTL_ColorRefToQRgb(c.colour)) << c.level;
        block = block.next();
    }
}

TEST_F(DebugFormTest, HistoryKeepsTheNewest500LinesAndPauses)
{
    TDebugForm* form = Open(DEBUG_PAGE_ERROR_HISTORY);
    int entered = 0;
    // 9 x 60 = 540 lines go in, 40 more than the form keeps. The rounds stay at 60 because the
    // history holds at most 63 unread entries, and a larger round would lose lines before the form
    // reads them.
    for (int round = 0; round < 9; ++round) {
        for (int i = 0; i < 60; ++i) DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, 0, "line %d", ++entered);
        form->Timer1Timer();
    }
    form->Timer1Timer();
    QTextEdit* edit = Edit(form, "Ed_ErrorHistory");
    EXPECT_EQ(edit->document()->blockCount(), TDebugForm::kMaxErrorLines);
    EXPECT_EQ(LinesOf(edit).front(), QString("line %1").arg(entered - TDebugForm::kMaxErrorLines + 1));
    EXPECT_EQ(LinesOf(edit).back(), QString("line %1").arg(entered));
    // A log that runs for days keeps no undo history of every line it showed and cut.
    EXPECT_FALSE(edit->document()->isUndoAvailable());

    auto* pause = form->findChild<QPushButton*>("Btn_PauseErrorHistory");
    pause->click();
    EXPECT_EQ(pause->text(), "Continue");
    // While paused the form leaves new entries unread in the history, so this one is held back
    // rather than lost and appears on the first tick after "Continue" is clicked.
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, 0, "while paused");
    form->Timer1Timer();
    EXPECT_EQ(LinesOf(edit).back(), QString("line %1").arg(entered));
    pause->click();
    EXPECT_EQ(pause->text(), "Pause");
    form->Timer1Timer();
    EXPECT_EQ(LinesOf(edit).back(), "while paused");

    form->findChild<QPushButton*>("Btn_EraseErrorHistory")->click();
    EXPECT_TRUE(edit->document()->isEmpty());
}

TEST_F(DebugFormTest, ClosingCancelsTheOpenRequestAndStoresTheSettings)
{
    TDebugForm* form = Open(DEBUG_PAGE_MISC);
    form->findChild<QCheckBox*>("Chk_AutoOpenErrorWindow")->setChecked(true);
    // Stands for an error that asked for the window just before the user closed it; if the request
    // survived, the window would come up again.
    DEBUG_OpenWindowRequest = 1;
    form->close();
    EXPECT_EQ(DEBUG_OpenWindowRequest.load(), 0);
    // The box's state has reached the configuration by the time close() returns.
    EXPECT_EQ(MConfig.AutoOpenErrorWindow, 1);
    EXPECT_EQ(UConfig.DebugFormActivePage, 2);  // "Misc" counts 2 as the saved page
    EXPECT_EQ(UConfig.DebugForm.Visible, 0);
    EXPECT_FALSE(DEBUG_IsPageVisible(DEBUG_PAGE_MISC));
}

TEST_F(DebugFormTest, CpuRowsShowTheJobsTimeOnceASecond)
{
    // Clears times left by other tests, so that row 0 can be expected to show exactly "00.00 %".
    for (auto& stat : SOUND_TimingStats) stat.store(0.0);
    TDebugForm* form = Open(DEBUG_PAGE_CPU_LOAD);
    auto* grid = form->findChild<QTableWidget*>("SG_CpuLoad");
    // The grid row equals the index into SOUND_TimingStats: row 3 shows the time stored at index 3
    // below.
    EXPECT_EQ(grid->item(3, 0)->text(), "Input Blackbox");
    EXPECT_EQ(grid->item(21, 0)->text(), "Display Update");
    SOUND_TimingStats[3].store(0.5);  // half a second of work for the input black box
    // Unlike the other tests, this one lets the form's real timer run, because the load is worked
    // out over elapsed time. The cell stays empty until the first result; five seconds leave room
    // for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->item(3, 1)->text().isEmpty(); }, 5000));
    // The text is a number, a space and a percent sign, so only the part before the space is
    // converted.
    const double shown = grid->item(3, 1)->text().section(' ', 0, 0).toDouble();
    EXPECT_GT(shown, 0.0);
    // Half a second of work over at least one second is at most 50 %. A late tick only lowers it:
    // over 1.25 s it would be 40 %. Hence a range and not a fixed value.
    EXPECT_LE(shown, 50.0);
    EXPECT_EQ(grid->item(0, 1)->text(), "00.00 %");
    EXPECT_FALSE(form->findChild<QLineEdit*>("Ed_TotalCpuLoad")->text().isEmpty());
}

TEST_F(DebugFormTest, TrafficWithHeaderAndAtMost2048Lines)
{
    TDebugForm* form = Open(DEBUG_PAGE_COMMS);
    const uint8_t frame[] = {0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD};
    RigCtrl_LogTraffic(&RigControl, 0, frame, sizeof frame, RIGCTRL_LOG_CIV | RIGCTRL_CAT_VFO_FREQ, nullptr);
    // The same frame again, now marked as sent, so both directions pass through the display.
    RigCtrl_LogTraffic(&RigControl, 0, frame, sizeof frame, RIGCTRL_LOG_CIV | RIGCTRL_LOG_TRANSMITTED | RIGCTRL_CAT_VFO_FREQ,
                       nullptr);
    form->Timer1Timer();
    QTextEdit* comms = Edit(form, "RichEd_Comms");
    QStringList lines = LinesOf(comms);
    // One header line and two frames; the header comes before the first frame.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("; CiV-Payload:len")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("FE FE 94 E0 03 FD")) << lines[1].toStdString();

    // 3000 frames exceed the cap of 2048 lines. A tick after every 500 lets the form fetch them in
    // portions, as it would in use, instead of finding them all at once.
    for (int i = 0; i < 3000; ++i) {
        RigCtrl_LogTraffic(&RigControl, 0, frame, sizeof frame, RIGCTRL_LOG_CIV | RIGCTRL_CAT_VFO_FREQ, nullptr);
        if (i % 500 == 499) form->Timer1Timer();
    }
    form->Timer1Timer();
    EXPECT_LE(comms->document()->blockCount(), TDebugForm::kMaxTrafficLines);
    // The form may cut some lines more than needed, but no more than about 100; without this lower
    // bound an emptied display would also pass.
    EXPECT_GT(comms->document()->blockCount(), TDebugForm::kMaxTrafficLines - 100);
}

TEST_F(DebugFormTest, CopyTakesTheWholeEditOfTheActivePage)
{
    TDebugForm* form = Open(DEBUG_PAGE_ERROR_HISTORY);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, 0, "first");
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, 0, "second");
    form->Timer1Timer();
    form->CopyToClipboard();
    // Nothing was selected beforehand, yet the whole text arrives, with a plain line feed between
    // the lines and none at the end.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\nsecond");
}

TEST_F(DebugFormTest, DebugPageLabelsFollowTheirSources)
{
    // A published value that the whole process shares, so it is saved here and put back at the
    // end.
    std::atomic<int32_t>& loops = SOUND_PublishedComponentStates[SOUND_PUB_LOOP_COUNTER];
    const int32_t savedLoops = loops.load();
    loops = 77;
    TDebugForm* form = Open(DEBUG_PAGE_DEBUG);
    // Most of these labels are only checked for existence; the text is compared just for the two
    // whose value is known here.
    for (const char* name : {"Lab_OutStatus", "Lab_InStatus", "Lab_AnalyserFftTime", "Lab_FilterFftTime",
                             "Lab_ThreadLoops", "Lab_PaceSetter", "Lab_TimingBreaks", "Lab_TimerFactor",
                             "Lab_TimerOffset", "Lab_Allocd", "Lab_R_Errors", "Lab_G_Errors", "Lab_LostBuffersIn",
                             "Lab_LostBuffersOut", "Lab_SdrError", "Lab_GraphInfo"}) {
        EXPECT_NE(form->findChild<QLabel*>(name), nullptr) << name;
    }
    form->Timer1Timer();
    EXPECT_EQ(form->findChild<QLabel*>("Lab_ThreadLoops")->text(), "Thread loops = 77");
    EXPECT_TRUE(form->findChild<QLabel*>("Lab_TimingBreaks")->text().startsWith("Timing Breaks = 0,"));
    // The source moves on to 78 while another page is in front. The label still reading 77 shows
    // that the tick skips the labels of a hidden page.
    loops = 78;
    DEBUG_ShowWindow(DEBUG_PAGE_MISC);  // another page: the labels stay as they were
    form->Timer1Timer();
    EXPECT_EQ(form->findChild<QLabel*>("Lab_ThreadLoops")->text(), "Thread loops = 77");
    loops = savedLoops;
}

TEST_F(DebugFormTest, TestButtonTakesTheModeOfItsEdit)
{
    std::atomic<int32_t>& threadSleep = SOUND_PublishedComponentStates[SOUND_PUB_EXTRA_SLEEP_MS];
    const T_InstanceInfo savedSplash = InstanceInfo;  // a freeze writes the splash texts
    TDebugForm* form = Open(DEBUG_PAGE_DEBUG);
    std::vector<int> blocked;
    // Records the requested time in place of really blocking the interface for seconds. The vector
    // is captured by reference, so the blocker must not be called after this test's body ends.
    form->SetUiBlocker([&blocked](int ms) { blocked.push_back(ms); });
    auto* mode = form->findChild<QLineEdit*>("Ed_TestMode");
    auto* test = form->findChild<QPushButton*>("Btn_Test");
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(mode->text(), "0");
    // Mode 2 delays only the sound thread, 3 only the interface, and 6 both, by 6000 ms. Spaces
    // around the number are ignored, while "x3" and an empty edit trigger neither.
    const struct {
        const char* text;
        int threadSleepMs;
        std::vector<int> blockedMs;
    } cases[] = {{"2", 5000, {}}, {"3", 0, {5000}}, {" 6 ", 6000, {6000}}, {"x3", 0, {}}, {"", 0, {}}};
    for (const auto& c : cases) {
        // A case that triggers nothing would otherwise still see the value of the case before it.
        threadSleep.store(0);
        blocked.clear();
        mode->setText(c.text);
        test->click();
        EXPECT_EQ(threadSleep.load(), c.threadSleepMs) << c.text;
        EXPECT_EQ(blocked, c.blockedMs) << c.text;
    }
    // Must not stay set, or a sound thread started by a later test would take up the extra sleep.
    threadSleep.store(0);
    std::memcpy(InstanceInfo.SplashHeadline, savedSplash.SplashHeadline, sizeof InstanceInfo.SplashHeadline);
    std::memcpy(InstanceInfo.SplashText, savedSplash.SplashText, sizeof InstanceInfo.SplashText);
}

TEST_F(DebugFormTest, SuppressBoxesShowAndSetTheTrafficMask)
{
    const int32_t savedRig = RigControl.CATMonitorFlags;
    const int32_t savedConfig = UConfig.CATMonitorFlags;
    RigControl.CATMonitorFlags = 0x2 | 0x100000 | 0x1;  // echoes, idle messages and an unrelated bit
    TDebugForm* form = Open(DEBUG_PAGE_COMMS);
    const struct {
        const char* name;
        const char* caption;
        int32_t bit;
    } boxes[] = {{"Chk_SuppressWaveform", "waveform data", 0x8000},
                 {"Chk_SuppressEchoes", "CI-V echoes", 0x2},
                 {"Chk_SuppressUdpControl", "UDP 'Control' msgs", 0x20000},
                 {"Chk_SuppressUdpSerial", "UDP 'Serial' msgs", 0x40000},
                 {"Chk_SuppressUdpAudio", "UDP 'Audio' msgs", 0x80000},
                 {"Chk_SuppressIdle", " Idle-msgs && Co", 0x100000}};
    for (const auto& b : boxes) {
        auto* box = form->findChild<QCheckBox*>(b.name);
        ASSERT_NE(box, nullptr) << b.name;
        EXPECT_EQ(box->text(), b.caption);
        // Only echoes and idle messages were set above, so just those two boxes start checked.
        EXPECT_EQ(box->isChecked(), (0x100002 & b.bit) != 0) << b.name;
    }
    for (const auto& b : boxes) {
        const int32_t before = RigControl.CATMonitorFlags;
        form->findChild<QCheckBox*>(b.name)->click();
        // The exclusive-or demands that a click flips its own bit and leaves the others alone,
        // whichever state the box was in.
        EXPECT_EQ(RigControl.CATMonitorFlags, before ^ b.bit) << b.name;
        EXPECT_EQ(UConfig.CATMonitorFlags, RigControl.CATMonitorFlags) << b.name;
    }
    // Six clicks have inverted the six boxes: echoes and idle are now clear, the other four set.
    // Bit 0x1 belongs to no box and must survive.
    EXPECT_EQ(RigControl.CATMonitorFlags, 0x8000 | 0x20000 | 0x40000 | 0x80000 | 0x1);
    EXPECT_TRUE(RigCtrl_IsCategorySuppressed(&RigControl, RIGCTRL_CAT_WAVEFORM));
    EXPECT_FALSE(RigCtrl_IsCategorySuppressed(&RigControl, RIGCTRL_CAT_ECHO));
    RigControl.CATMonitorFlags = savedRig;
    UConfig.CATMonitorFlags = savedConfig;
}

TEST_F(DebugFormTest, AReportIsAppendedToTheTraffic)
{
    TDebugForm* form = Open(DEBUG_PAGE_COMMS);
    QTextEdit* comms = Edit(form, "RichEd_Comms");
    // Text already in the edit shows that the report is added below it and does not replace it.
    comms->setPlainText("earlier line");
    form->findChild<QPushButton*>("Btn_CommsReport")->click();
    const QStringList lines = LinesOf(comms);
    // Must be an ASSERT, since the lines up to index 5 are read next.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "earlier line");
    // Only the fixed end of the line is compared, as something precedes it; likewise the last
    // check leaves out the packet count.
    EXPECT_TRUE(lines[1].endsWith(": Communication status report...")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("RigControl: ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[5].endsWith(" packets rcvd on UDP 'Audio' port.")) << lines[5].toStdString();
}

}  // namespace

}  // namespace debug_form_test
