// The time-domain scope's window offscreen, driven by real clicks: the channel controls only
// paint Apply until it is clicked, the Apply and Undo buttons of each settings page, the
// averages "(none)", a typed decimation that comes back as an item, and the presets' controls.
#include "instruments/ui/tds_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "config/user_config.h"
#include "instruments/tds_acquisition.h"
#include "support/gui_application.h"
#include "util/memory.h"

namespace {

class TdsWindow : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        saved_ = UConfig.TDScope;
        savedPlace_ = UConfig.TDScopeWindow;
        CFG_SetTDScopeDefaults(&UConfig.TDScope);
        UConfig.TDScopeWindow = {-9999, -9999, 900, 520, 0, 0};
        form_ = new TTDS_Form;
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    }
    void TearDown() override
    {
        form_->close();
        delete form_;
        TDS_FreeBuffers();
        TDS_FreeAveragers();
        UConfig.TDScope = saved_;
        UConfig.TDScopeWindow = savedPlace_;
    }
    void Click(const char* name) { QTest::mouseClick(form_->findChild<QPushButton*>(name), Qt::LeftButton); }
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    T_TDScopeConfig& Scope() { return UConfig.TDScope; }

    TTDS_Form* form_ = nullptr;
    T_TDScopeConfig saved_{};
    T_WindowPosition savedPlace_{};
};

TEST_F(TdsWindow, SourceChangeOnlyPaintsApply)
{
    ASSERT_GT(form_->Cb_Source[1]->count(), 1);
    const int32_t before = Scope().Channel[1].ConnectTo;
    EXPECT_TRUE(form_->Btn_Apply->styleSheet().isEmpty());
    const int other = form_->Cb_Source[1]->currentIndex() == 0 ? 1 : 0;
    form_->Cb_Source[1]->setCurrentIndex(other);
    EXPECT_FALSE(form_->Btn_Apply->styleSheet().isEmpty());
    EXPECT_EQ(Scope().Channel[1].ConnectTo, before);
    Type(form_->Ed_AmplMax[0], "55");
    QTest::mouseClick(form_->Btn_Apply, Qt::LeftButton);
    EXPECT_TRUE(form_->Btn_Apply->styleSheet().isEmpty());
    EXPECT_NE(Scope().Channel[1].ConnectTo, before);
    EXPECT_EQ(Scope().Channel[0].AmplMax, 55.0);
    EXPECT_EQ(Scope().NrOfChannels, Scope().Channel[1].ConnectTo <= 0 ? 1 : 2);
}

TEST_F(TdsWindow, AcquisitionPageApplyAndUndo)
{
    form_->Combo_Averages->setCurrentIndex(form_->Combo_Averages->findText("(none)"));
    Type(form_->Ed_Pretrigger, "30");
    form_->Cb_TriggerMode->setCurrentIndex(CFG_TDS_TRIGGER_NORMAL);
    form_->Combo_Decimation->setEditText("5");
    Click("Btn_ApplyAcquire");
    EXPECT_EQ(Scope().Averages, 1);
    EXPECT_EQ(Scope().PretriggerPercent, 30);
    EXPECT_EQ(Scope().TriggerMode, CFG_TDS_TRIGGER_NORMAL);
    EXPECT_EQ(Scope().Decimation, 5);
    EXPECT_EQ(form_->PageControl2->currentIndex(), 0);
    // The typed decimation comes back as an item.
    form_->AcquisitionToControls();
    EXPECT_GE(form_->Combo_Decimation->findText("5"), 0);
    EXPECT_EQ(form_->Combo_Decimation->currentText(), "5");

    form_->Combo_Averages->setCurrentIndex(form_->Combo_Averages->findText("16"));
    Type(form_->Ed_Pretrigger, "77");
    Click("Btn_UndoAquire");
    EXPECT_EQ(form_->Ed_Pretrigger->text(), "30");
    EXPECT_EQ(form_->Combo_Averages->currentText(), "(none)");
    EXPECT_EQ(Scope().PretriggerPercent, 30);
}

TEST_F(TdsWindow, DisplayUndoRestoresOnlyTheHorizontalEdits)
{
    Type(form_->Ed_HorzScale, "250");
    Type(form_->Ed_Persistance, "99999");
    Click("Btn_UndoDisplay");
    EXPECT_EQ(form_->Ed_HorzScale->text(), "100");
    EXPECT_EQ(form_->Ed_Persistance->text(), "99999");
    Type(form_->Ed_DispBufSamples, "300000");
    Click("Btn_ApplyDisplay");
    EXPECT_EQ(Scope().Persistance, 20000);
    EXPECT_EQ(Scope().DispBufSamples, TDS_MAX_BUFFER_LENGTH);
}

TEST_F(TdsWindow, VerticalPageApplyUndoAndWarning)
{
    form_->Chk_ShowAvg[0]->setChecked(false);
    form_->Chk_ShowMax[0]->setChecked(true);
    form_->Cb_Style[0]->setCurrentIndex(3);
    Click("Btn_ApplyVertical");
    EXPECT_EQ(Scope().Channel[0].ShowWhat, 2);
    EXPECT_EQ(Scope().Channel[0].DisplayStyle, 3);
    form_->Chk_ShowMax[0]->setChecked(false);
    Click("Btn_UndoVertical");
    EXPECT_TRUE(form_->Chk_ShowMax[0]->isChecked());
    Scope().Channel[1].ShowWhat = 0;
    EXPECT_FALSE(form_->VerticalToControls());
    EXPECT_FALSE(form_->Cb_Style[1]->styleSheet().isEmpty());
}

TEST_F(TdsWindow, PresetsShowTheirSettings)
{
    form_->Preset(2, 650.0);
    EXPECT_EQ(form_->Combo_Decimation->currentText(), "9216");
    form_->Preset(2, 800.0);
    EXPECT_EQ(form_->Combo_Decimation->currentText(), "4096");
    form_->Preset(3);
    EXPECT_EQ(form_->Combo_Averages->currentText(), "64");
    EXPECT_EQ(form_->Cb_TriggerSource->currentIndex(), CFG_TDS_SOURCE_SYNC_GENERATOR);
    EXPECT_EQ(form_->Ed_SyncTime->text(), "0.07499");
}

}  // namespace
