// The time-domain scope's window offscreen, driven by real clicks: the channel controls only
// paint Apply until it is clicked, the Apply and Undo buttons of each settings page, the
// averages "(none)", a typed decimation that comes back as an item, and the presets' controls.
#include "instruments/ui/tds_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QMenu>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/ui/context_help.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "instruments/tds_acquisition.h"
#include "instruments/tds_display.h"
#include "platform/instance_info.h"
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
    // The item of the window's menu (or of one of its submenus), each menu opened on the way.
    QAction* MenuItem(const QString& menu, const QString& item)
    {
        const std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
            emit m->aboutToShow();
            for (QAction* a : m->actions()) {
                if (a->text() == item) return a;
                if (a->menu() != nullptr)
                    if (QAction* found = find(a->menu())) return found;
            }
            return nullptr;
        };
        for (QAction* top : form_->findChild<QMenuBar*>()->actions())
            if (top->text() == menu && top->menu() != nullptr)
                if (QAction* found = find(top->menu())) return found;
        ADD_FAILURE() << item.toStdString();
        static QAction none;
        return &none;
    }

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
    MenuItem("&Presets", "Phase meter for 650 Hz")->trigger();
    EXPECT_EQ(form_->Combo_Decimation->currentText(), "9216");
    MenuItem("&Presets", "Phase meter for 800 Hz")->trigger();
    EXPECT_EQ(form_->Combo_Decimation->currentText(), "4096");
    MenuItem("&Presets", "&Loran Monitor")->trigger();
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

// The control area: hidden by its button or the View menu, brought back by a channel's "Show
// Controls" on the Vertical page with that channel's page in front; the View menu shows its
// state and opens the circuit window. The window said on the splash line that it was made.
TEST_F(TdsWindow, ControlAreaHidesAndComesBackWithTheChannelsPage)
{
    EXPECT_STREQ(InstanceInfo.SplashText, "created TD-scope window");
    ASSERT_TRUE(form_->Scb_Controls->isVisible());
    Click("Btn_HideControls");
    EXPECT_FALSE(form_->Scb_Controls->isVisible());
    EXPECT_FALSE(MenuItem("&View", "&Controls")->isChecked());
    form_->PageControl2->setCurrentIndex(1);
    Click("Btn_ShowCh2Controls");
    EXPECT_TRUE(form_->Scb_Controls->isVisible());
    EXPECT_EQ(form_->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(MenuItem("&View", "&Controls")->isChecked());
    MenuItem("&View", "&Controls")->trigger();
    EXPECT_FALSE(form_->Scb_Controls->isVisible());
    form_->PageControl2->setCurrentIndex(1);
    Click("Btn_ShowCh1Controls");
    EXPECT_TRUE(form_->Scb_Controls->isVisible());
    EXPECT_EQ(form_->PageControl1->currentIndex(), 0);

    bool circuitVisible = false;
    T_ChildFormHooks circuit;
    circuit.Exists = [] { return true; };
    circuit.Visible = [&] { return circuitVisible; };
    circuit.Show = [&] { circuitVisible = true; };
    const T_ChildFormHooks saved = APP_ChildFormHooks(CHILD_CIRCUIT);
    APP_SetChildFormHooks(CHILD_CIRCUIT, circuit);
    EXPECT_FALSE(MenuItem("&View", "Telvoro components")->isChecked());
    MenuItem("&View", "Telvoro components")->trigger();
    EXPECT_TRUE(circuitVisible);
    EXPECT_TRUE(MenuItem("&View", "Telvoro components")->isChecked());
    APP_SetChildFormHooks(CHILD_CIRCUIT, saved);
}

// A mouse event on one of the scope's images, as the window system delivers it.
void SendMouse(QWidget* image, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(x, y), image->mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
    QApplication::sendEvent(image, &event);
}

// The plot is dragged over with the mouse, the pop-up zooms into the selection, the zoom and
// scroll buttons, the overview strip and the wheel move the view, and dragging a value scale
// moves its limits and brings that channel's page to the front.
TEST_F(TdsWindow, MouseButtonsOverviewAndWheelMoveTheView)
{
    Scope().DispBufSamples = 10000;
    const T_PlotDiagram& d = form_->Display.Diagram;
    QTRY_VERIFY(d.iCurveRight - d.iCurveLeft > 200 && TDS_GetBufferLength() == 10000);
    const int left = d.iCurveLeft, width = d.iCurveRight - d.iCurveLeft;
    const int top = d.iCurveTop[0], bottom = d.iCurveBottom[0];
    QWidget* plot = form_->Img_Plot;

    SendMouse(plot, QEvent::MouseButtonPress, left + 100, top + 5, Qt::LeftButton, Qt::LeftButton);
    SendMouse(plot, QEvent::MouseMove, left + 150, top + 20, Qt::NoButton, Qt::LeftButton);
    SendMouse(plot, QEvent::MouseMove, left + 200, top + 40, Qt::NoButton, Qt::LeftButton);
    SendMouse(plot, QEvent::MouseButtonRelease, left + 200, top + 40, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(form_->PopupMenu->isVisible());
    ASSERT_TRUE(form_->MI_ZoomIn->isEnabled());
    form_->MI_ZoomIn->trigger();
    form_->PopupMenu->hide();
    const double zoomed = 100.0 * width / 100.0;
    EXPECT_NEAR(Scope().HorzScalePercent, zoomed, 1e-9);
    EXPECT_EQ(Scope().DispZoomedStart, 100);
    EXPECT_FALSE(form_->MI_ZoomIn->isEnabled());  // the selection is gone

    QTest::mouseClick(form_->Btn_ZoomOut, Qt::LeftButton);
    EXPECT_NEAR(Scope().HorzScalePercent, TDS_SnapZoomPercent(zoomed * 0.75), 1e-9);
    QTest::mouseClick(form_->Btn_ZoomReset, Qt::LeftButton);
    EXPECT_EQ(Scope().HorzScalePercent, 100.0);
    EXPECT_EQ(Scope().DispZoomedStart, 0);
    EXPECT_FALSE(form_->Btn_ZoomReset->isEnabled());
    EXPECT_FALSE(form_->Btn_ScrollLeft->isEnabled());
    QTest::mouseClick(form_->Btn_ScrollRight, Qt::LeftButton);
    EXPECT_EQ(Scope().DispZoomedStart, TDS_GetScreenSampleCount() * 9 / 10);
    QTest::mouseClick(form_->Btn_ScrollLeft, Qt::LeftButton);
    EXPECT_EQ(Scope().DispZoomedStart, 0);

    // A click in the overview strip away from the bar makes the view jump there.
    QWidget* strip = form_->Img_HorzIndicator;
    const int x = strip->width() * 3 / 4;
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, strip->height() / 2));
    EXPECT_EQ(Scope().DispZoomedStart, std::min(x * 10000 / strip->width(), TDS_GetMaxScrollStart()));

    // The wheel over the left scale shifts both limits by a tenth of the range, when allowed.
    const int32_t savedWheel = UConfig.UseMousewheelToZoomOrScroll;
    UConfig.UseMousewheelToZoomOrScroll = 1;
    Scope().Channel[0].AmplMin = -100.0;
    Scope().Channel[0].AmplMax = 100.0;
    const QPointF onScale(left - 3, (top + bottom) / 2);
    QWheelEvent wheel(onScale, plot->mapToGlobal(onScale), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_DOUBLE_EQ(Scope().Channel[0].AmplMin, -80.0);
    EXPECT_DOUBLE_EQ(Scope().Channel[0].AmplMax, 120.0);
    UConfig.UseMousewheelToZoomOrScroll = savedWheel;

    // Dragging the upper quarter of the left scale stretches only the maximum; the first
    // channel's page comes to the front.
    form_->PageControl1->setCurrentIndex(1);
    SendMouse(plot, QEvent::MouseButtonPress, left - 3, top + 1, Qt::LeftButton, Qt::LeftButton);
    SendMouse(plot, QEvent::MouseMove, left - 3, top + 11, Qt::NoButton, Qt::LeftButton);
    SendMouse(plot, QEvent::MouseButtonRelease, left - 3, top + 11, Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(Scope().Channel[0].AmplMin, -80.0);
    EXPECT_NEAR(Scope().Channel[0].AmplMax, 120.0 + 10.0 / (bottom - top) * 200.0, 1e-9);
    QTRY_COMPARE(form_->PageControl1->currentIndex(), 0);
}

// The window comes back at its stored place, and a close and show moves it nowhere; a place
// left from a screen that has gone is brought onto the desktop.
TEST_F(TdsWindow, ShownAgainAtItsStoredPlace)
{
    const T_InstanceInfo savedDesktop = InstanceInfo;
    InstanceInfo.DesktopLeft = 0;
    InstanceInfo.DesktopTop = 0;
    InstanceInfo.DesktopRight = 1023;
    InstanceInfo.DesktopBottom = 767;
    struct Case {
        int32_t left, top;
        QPoint placed;
    };
    const Case cases[] = {
        {150, 100, QPoint(150, 100)},
        {5000, 3000, QPoint(999, 755)},
        {-5, 9000, QPoint(0, 755)},
    };
    for (const Case& c : cases) {
        form_->close();
        UConfig.TDScopeWindow.Left = c.left;
        UConfig.TDScopeWindow.Top = c.top;
        form_->show();
        EXPECT_EQ(form_->geometry().topLeft(), c.placed) << c.left << ", " << c.top;
        form_->close();
        EXPECT_EQ(UConfig.TDScopeWindow.Left, c.placed.x());
        EXPECT_EQ(UConfig.TDScopeWindow.Top, c.placed.y());
    }
    InstanceInfo = savedDesktop;
}

// "Clear persistence" in the View menu starts a persisting image afresh.
TEST_F(TdsWindow, ClearPersistenceItemClearsTheImage)
{
    Scope().SlowFadeImage = CFG_TDS_FADE_ETERNAL;
    const T_PlotDiagram& d = form_->Display.Diagram;
    QTRY_VERIFY(d.iCurveRight - d.iCurveLeft > 200);
    const int x = (d.iCurveLeft + d.iCurveRight) / 2, y = (d.iCurveTop[0] + d.iCurveBottom[0]) / 2;
    TBitmap& image = form_->Display.Image;
    image.BrushColor = 0x123456;
    image.FillRect(x, y, x + 4, y + 4);
    ASSERT_EQ(image.Pixel(x + 1, y + 1), 0x123456u);
    MenuItem("&View", "Clear persistence")->trigger();
    EXPECT_EQ(image.Pixel(x + 1, y + 1), static_cast<uint32_t>(Scope().BkgndColor));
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
