// The time-domain scope's window offscreen, driven by real clicks: the channel controls only
// paint Apply until it is clicked, the Apply and Undo buttons of each settings page, the
// averages "(none)", a typed decimation that comes back as an item, and the presets' controls.
#include "instruments/ui/tds_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/ui/context_help.h"
#include "config/user_config.h"
#include "instruments/tds_acquisition.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "util/ui/color_button.h"
#include "util/ui/input_dialog_window.h"
#include "util/memory.h"

namespace tds_window_test {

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

namespace {

TEST_F(TdsWindow, ColourPanelsChooseAndStoreTheirColours)
{
    WIN_InstallDialogs(true);
    EXPECT_EQ(form_->Pnl_Colour[3]->BackColor(), Scope().Channel[0].PenColor & 0xFFFFFF);
    EXPECT_FALSE(form_->Pnl_Colour[3]->isFlat());  // the first pen's panel is framed
    EXPECT_TRUE(form_->Pnl_Colour[4]->isFlat());
    const struct {
        int panel;
        const char* title;
        int32_t* field;
    } cases[] = {
        {0, "Scale Color", &Scope().ScaleColor},
        {1, "Background Color", &Scope().BkgndColor},
        {2, "Text Label Color", &Scope().LabelColor},
        {3, "Channel 1 Amplitude Color", &Scope().Channel[0].PenColor},
        {4, "Channel 1 Phase Color", &Scope().Channel[0].PhzColor},
        {5, "Channel 2 Amplitude Color", &Scope().Channel[1].PenColor},
        {6, "Channel 2 Phase Color", &Scope().Channel[1].PhzColor},
        {7, "Grid (graticule) Color", &Scope().GridColor},
    };
    for (const auto& c : cases) {
        QString title;
        test_support::WhenModal<QColorDialog>([&title, &c](QColorDialog* d) {
            title = d->windowTitle();
            d->setCurrentColor(QColor(0x10, 0x20, 0x30 + c.panel));
            d->accept();
        });
        QTest::mouseClick(form_->Pnl_Colour[c.panel], Qt::LeftButton);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(*c.field, 0x302010 + (c.panel << 16)) << c.title;
        EXPECT_EQ(form_->Pnl_Colour[c.panel]->BackColor(), *c.field) << c.title;
    }
    // Cancel keeps the colour.
    test_support::WhenModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
    QTest::mouseClick(form_->Pnl_Colour[0], Qt::LeftButton);
    EXPECT_EQ(Scope().ScaleColor, 0x302010);
    WIN_InstallDialogs(false);
}

TEST_F(TdsWindow, HelpMenuAndPageButtonsNameTheirTopics)
{
    QStringList items;
    for (QMenu* menu : form_->findChildren<QMenu*>())
        if (menu->title() == "&Help")
            for (QAction* a : menu->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"&Index", "Loran \"GRI\" table"}));
    for (const char* name : {"Btn_Help954", "Btn_Help956", "Btn_Help958", "Btn_Help960"})
        EXPECT_NE(form_->findChild<QPushButton*>(name), nullptr) << name;
    // F1: the tSync field has a page of its own, the other fields the scope's.
    EXPECT_EQ(APPUI_HelpContextOf(form_->Ed_SyncTime), 957);
    EXPECT_EQ(APPUI_HelpContextOf(form_->Ed_TriggerLevel), 950);
    EXPECT_EQ(APPUI_HelpContextOf(form_), 950);
}

}  // namespace

}  // namespace tds_window_test
