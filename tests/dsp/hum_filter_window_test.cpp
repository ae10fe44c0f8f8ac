// The hum filter's control window under the offscreen platform: binding to a black box, what
// the timer shows, the Apply panel's colour, applying edits (by click and by Enter), and the
// window freed when closed.
#include "dsp/ui/hum_filter_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <cstring>
#include <memory>
#include <string>

#include "support/gui_application.h"
#include "util/memory.h"

namespace hum_filter_window_test {

namespace {

// Each test starts with a window bound to one box and one filter and already filled by one timer
// tick. The tests call Timer1Timer themselves, so they need no running event loop, and they reach
// the window through the global HumCtrlF.
class HumFilterWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        // The defaults go in first, since they would otherwise overwrite the values the tests
        // compare against.
        CFG_SetBlackboxDefaults(&box);
        box.HumFiltFC = 50.0;
        box.HumFiltEndStop = 0.5;
        box.HumFiltSlewRate = 0.01;
        box.HumFiltTrkCycle = 0.5;
        box.HumFiltStages = 4;
        box.HumFiltTrackAlgo = CFG_BB_HUM_TRACKING_V12;
        box.HumFiltFlags = 0;
        std::strcpy(box.HumFreqExpr, "peak_f(#1,48,52)");
        ASSERT_EQ(filter.Init(48000.0, box.HumFiltTrackAlgo, 4, 0.5, 0.5, 0.01, 0.02), 1);
        ShowHumFilterControl(&box, &filter, "Black box 1");
        ASSERT_NE(HumCtrlF, nullptr);
        form = HumCtrlF;
        form->Timer1Timer();
    }
    void TearDown() override
    {
        // A test may already have closed the window, which leaves HumCtrlF null. Deleting it here
        // ends the window before the box and the filter it is bound to, as those members live
        // until the fixture is destroyed.
        if (HumCtrlF != nullptr) delete HumCtrlF;
        EXPECT_EQ(HumCtrlF, nullptr);
    }
    QColor ApplyColour() const { return form->Pnl_Apply->palette().color(QPalette::Window); }
    static QColor Face() { return QPalette().color(QPalette::Button); }

    T_BlackboxConfig box{};
    CHumFilter filter;
    // A plain copy of HumCtrlF that owns nothing: it dangles once the window is closed and must be
    // taken again after the next show.
    THumCtrlF* form = nullptr;
};

TEST_F(HumFilterWindow, ShowsTheBoundBoxAndFilter)
{
    EXPECT_EQ(form->windowTitle().toStdString(), "Hum Filter Control - Black box 1");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Ed_NomHumFreq->text().toStdString(), "50.0000");
    EXPECT_EQ(form->Ed_EndStop->text().toStdString(), "0.50");
    EXPECT_EQ(form->Ed_SlewRate->text().toStdString(), "0.01");
    EXPECT_EQ(form->Ed_TrackingCycle->text().toStdString(), "0.50");
    EXPECT_EQ(form->UD_NrStages->value(), 4);
    EXPECT_EQ(form->Ed_NrStages->text().toStdString(), "4");
    EXPECT_EQ(form->CB_TrackingAlgo->currentText().toStdString(), "Version 1.2");
    EXPECT_FALSE(form->Chk_CalcHumFromExpr->isChecked());
    EXPECT_EQ(form->Ed_ExprsForHumFrequency->text().toStdString(), "peak_f(#1,48,52)");
    EXPECT_EQ(form->Ed_CurrHumFreq->text().toStdString(), "50.0000");
    EXPECT_EQ(form->Lab_Indicator1->text().toStdString(), filter.GetLevelText());
    EXPECT_EQ(ApplyColour(), Face());  // the timer's writes are no user changes
    // Values are written only when they change; an algorithm the window does not know shows
    // "<unknown>", and a slew rate with more decimals keeps four of them.
    box.HumFiltTrackAlgo = 7;
    box.HumFiltSlewRate = 0.123456;
    box.HumFiltFlags = CFG_BB_HUM_FREQ_FROM_EXPR;
    // The end stop of 0.5 % allows periods down to 960 x 0.995 = 955.2 samples; 50.25 Hz needs
    // 48000 / 50.25 = 955.22 and is just accepted.
    ASSERT_EQ(filter.SetHumFrequency(50.25), 1);
    form->Timer1Timer();
    EXPECT_EQ(form->CB_TrackingAlgo->currentText().toStdString(), "<unknown>");
    // 0.123456 is rounded to 0.1235, not cut to 0.1234, while the 0.01 above showed only two
    // decimals.
    EXPECT_EQ(form->Ed_SlewRate->text().toStdString(), "0.1235");
    EXPECT_TRUE(form->Chk_CalcHumFromExpr->isChecked());
    EXPECT_EQ(form->Ed_CurrHumFreq->text().toStdString(), "50.2500");
    EXPECT_EQ(ApplyColour(), Face());
}

TEST_F(HumFilterWindow, EditsColourTheApplyPanelAndApplyTakesThem)
{
    // setText raises textChanged just as typing does, so it counts as a user's edit here.
    form->Ed_NomHumFreq->setText("60");
    EXPECT_EQ(ApplyColour(), QColor(0, 255, 255));
    form->Ed_EndStop->setText("2.5");
    form->Ed_SlewRate->setText("fast");  // not a number: the old value stays
    // An empty field is no number either, so the cycle stays at 0.5.
    form->Ed_TrackingCycle->setText("");
    form->UD_NrStages->setValue(8);
    form->CB_TrackingAlgo->setCurrentIndex(1);
    form->Chk_CalcHumFromExpr->setChecked(true);
    form->Ed_ExprsForHumFrequency->setText(QString(300, QChar('x')));
    form->Pnl_ApplyClick();
    EXPECT_EQ(box.HumFiltFC, 60.0);
    EXPECT_EQ(box.HumFiltEndStop, 2.5);
    EXPECT_EQ(box.HumFiltSlewRate, 0.01);
    EXPECT_EQ(box.HumFiltTrkCycle, 0.5);
    EXPECT_EQ(box.HumFiltStages, 8);
    EXPECT_EQ(box.HumFiltTrackAlgo, CFG_BB_HUM_TRACKING_V11);
    EXPECT_EQ(box.HumFiltFlags & CFG_BB_HUM_FREQ_FROM_EXPR, CFG_BB_HUM_FREQ_FROM_EXPR);
    // The 300 characters are cut to 255 and still end in a null, which the std::string built here
    // relies on.
    EXPECT_EQ(std::string(box.HumFreqExpr), std::string(255, 'x'));
    EXPECT_EQ(ApplyColour(), Face());
    EXPECT_EQ(form->Ed_ExprsForHumFrequency->palette().color(QPalette::Base), QPalette().color(QPalette::Base));

    form->CB_TrackingAlgo->setCurrentIndex(0);
    form->Chk_CalcHumFromExpr->setChecked(false);
    form->Pnl_ApplyClick();
    EXPECT_EQ(box.HumFiltTrackAlgo, CFG_BB_HUM_TRACKING_OFF);
    EXPECT_EQ(box.HumFiltFlags & CFG_BB_HUM_FREQ_FROM_EXPR, 0);
    // With the check box off the expression field takes the grey of the panel; with it on, as
    // above, it has the normal background of an edit field.
    EXPECT_EQ(form->Ed_ExprsForHumFrequency->palette().color(QPalette::Base), Face());
    form->CB_TrackingAlgo->setCurrentIndex(3);
    form->Pnl_ApplyClick();
    // The list's fourth entry stands for no known algorithm and is stored as -1.
    EXPECT_EQ(box.HumFiltTrackAlgo, -1);
}

TEST_F(HumFilterWindow, EnterInAnyFieldApplies)
{
    form->Ed_SlewRate->setText("0.25");
    // The window acts on the release of the key, so no press is sent. sendEvent delivers at once,
    // and the box can be checked on the next line.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Ed_SlewRate, &release);
    EXPECT_EQ(box.HumFiltSlewRate, 0.25);
    EXPECT_EQ(ApplyColour(), Face());
}

TEST_F(HumFilterWindow, ClosingFreesTheWindow)
{
    form->close();
    // close() only queues the deletion, which normally waits for the event loop; sending the
    // DeferredDelete events by hand carries it out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HumCtrlF, nullptr);
    // Shown again for another box: a new window.
    T_BlackboxConfig other = box;
    other.HumFiltFC = 60.0;
    // No filter is given this time: the tick below must cope with null and still show the box's
    // values.
    ShowHumFilterControl(&other, nullptr, "Black box 3");
    ASSERT_NE(HumCtrlF, nullptr);
    form = HumCtrlF;
    form->Timer1Timer();
    EXPECT_EQ(form->windowTitle().toStdString(), "Hum Filter Control - Black box 3");
    EXPECT_EQ(form->Ed_NomHumFreq->text().toStdString(), "60.0000");
}

}  // namespace

}  // namespace hum_filter_window_test
