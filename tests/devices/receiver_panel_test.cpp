// What the SDR-IQ and the Perseus panels do alike, offscreen and without a receiver, each case
// run on both: the "cfg" page's display options and clock wait for Apply (which turns bold
// meanwhile) and are stored by a click on it, the stay-on-top option becomes the window's
// style, the mouse wheel over the focused VFO edit tunes, the "More..." popup shows the ripple
// option and file and its first item switches the option and loads the file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/receiver_compensation.h"
#include "devices/ui/perseus_panel.h"
#include "devices/ui/sdr_iq_panel.h"
#include "support/gui_application.h"
#include "support/test_support.h"

namespace receiver_panel_test {

namespace {

struct PanelCase {
    const char* name;
    std::function<TReceiverPanel*()> make;
    double* adcClock;
    char* compensationFile;
    std::function<double()> compensationAtCentre;  // the table entry just above the centre
};

const PanelCase kPanels[] = {
    {"SDR-IQ", [] { return new TSdrIqForm(); }, &MConfig.SdrIqAdcClockFrequency, UConfig.SdrIqFftCompensationFile,
     [] { return SDRIQ_CompensationTable()[4096]; }},
    {"Perseus", [] { return new TPerseusForm(); }, &MConfig.PerseusAdcClockFrequency,
     UConfig.PerseusFftCompensationFile, [] { return PERSEUS_CompensationTable()[4096]; }},
};

class ReceiverPanels : public ::testing::TestWithParam<PanelCase> {
protected:
    void SetUp() override
    {
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
        UConfig.NcoFreqHz = 10123456.0;
        UConfig.SdrOptions = 0;
        MConfig.SdrIqAdcClockFrequency = 66666667.0;
        MConfig.PerseusAdcClockFrequency = 80e6;
        form.reset(GetParam().make());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        UConfig = *savedUser_;
        MConfig = *savedMachine_;
        SDRIQ_LoadCompensationFile(nullptr);
        PERSEUS_LoadCompensationFile(nullptr, nullptr);
    }
    std::unique_ptr<TReceiverPanel> form;

private:
    std::unique_ptr<T_UConfig> savedUser_;
    std::unique_ptr<T_MConfig> savedMachine_;
};

TEST_P(ReceiverPanels, DisplayOptionsAndClockWaitForApply)
{
    ASSERT_FALSE(form->CB_StayOnTop->isChecked());
    form->SelectPage(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->CB_StayOnTop->isVisible(); }, 5000));
    QApplication::processEvents();  // the page's layout
    // On the box itself: a check box is as wide as its row, its caption may be short.
    for (QCheckBox* box : {form->CB_StayOnTop, form->CB_AddVfoInDisp}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    ASSERT_TRUE(form->CB_StayOnTop->isChecked());
    ASSERT_TRUE(form->CB_AddVfoInDisp->isChecked());
    form->Ed_SdrIqFrequency->selectAll();
    QTest::keyClicks(form->Ed_SdrIqFrequency, "12345678.5");
    EXPECT_TRUE(form->Btn_Apply->font().bold());
    EXPECT_EQ(UConfig.SdrOptions & (CFG_SDR_WINDOW_ON_TOP | CFG_SDR_ADD_VFO_TO_FREQUENCIES), 0);
    EXPECT_NE(*GetParam().adcClock, 12345678.5);

    QTest::mouseClick(form->Btn_Apply, Qt::LeftButton);
    EXPECT_FALSE(form->Btn_Apply->font().bold());
    EXPECT_NE(UConfig.SdrOptions & CFG_SDR_WINDOW_ON_TOP, 0);
    EXPECT_NE(UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES, 0);
    EXPECT_DOUBLE_EQ(*GetParam().adcClock, 12345678.5);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form->isVisible());
}

TEST_P(ReceiverPanels, TheWheelOverTheFocusedVfoEditTunes)
{
    QLineEdit* edit = form->Ed_NcoFreq;
    ASSERT_EQ(edit->text(), "10.123456");
    form->activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
    edit->setCursorPosition(8);  // before the last digit: 1 Hz
    const QPointF at(edit->width() / 2.0, edit->height() / 2.0);
    QWheelEvent up(at, edit->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit, &up);
    EXPECT_EQ(edit->text(), "10.123457");
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 10123457.0);
}

TEST_P(ReceiverPanels, TheMorePopupSwitchesRippleCompensationAndLoadsTheFile)
{
    test_support::TempDir dir;
    test_support::WriteFile(dir.file("ripple.fcf"), "6.0\n");
    std::snprintf(GetParam().compensationFile, 256, "%s", dir.file("ripple.fcf").c_str());
    emit form->PM_Cfg->aboutToShow();
    EXPECT_FALSE(form->MI_UseRippleCompensation->isChecked());
    EXPECT_EQ(form->MI_SelectCompensationFile->text(), "Select FFT compensation file (ripple.fcf)");
    form->MI_UseRippleCompensation->trigger();
    EXPECT_NE(UConfig.SdrOptions & CFG_SDR_FFT_RIPPLE_COMPENSATION, 0);
    EXPECT_NEAR(GetParam().compensationAtCentre(), std::pow(10.0, 6.0 / 20.0), 1e-9);
    emit form->PM_Cfg->aboutToShow();
    EXPECT_TRUE(form->MI_UseRippleCompensation->isChecked());
    form->MI_UseRippleCompensation->trigger();
    EXPECT_EQ(UConfig.SdrOptions & CFG_SDR_FFT_RIPPLE_COMPENSATION, 0);
}

INSTANTIATE_TEST_SUITE_P(BothReceivers, ReceiverPanels, ::testing::ValuesIn(kPanels),
                         [](const ::testing::TestParamInfo<PanelCase>& info) {
                             return std::string(info.param.name == std::string("SDR-IQ") ? "SdrIq" : "Perseus");
                         });

}  // namespace

}  // namespace receiver_panel_test
