// The circuit window under the offscreen platform: its caption, the diagram written at the
// first refresh and only changed blocks after it, and the value slider driven by its list,
// track bar and value edit.
#include "engine/ui/circuit_window.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <set>

#include "../script/script_test_support.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "references/ui/calibrator_window.h"
#include "dsp/ui/hum_filter_window.h"
#include "engine/blackboxes.h"
#include "engine/circuit_editor.h"
#include "engine/frequency_mixers.h"
#include "config/analyser_settings.h"
#include "engine/tap_points.h"
#include "engine/trigger_times.h"
#include "engine_test_support.h"
#include "support/modal_dialog.h"
#include "util/ui/string_edit_dialog.h"
#include "support/gui_application.h"

namespace circuit_window_test {

namespace {

class CircuitWindow : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
        UConfig.ConnectSlider1 = 5;
        UConfig.ConnectInfoText = -1;
        UConfig.Gain[0] = 0.5;
        UConfig.SampleRateDivisor = 4;
        UConfig.IQInputSwapChannels = 1;
        // Activations that earlier tests' windows left queued would otherwise arrive in the
        // middle of this test, and an activation of a window since hidden closes every popup.
        QCoreApplication::processEvents();
        form = new TCircuitForm();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        form->Timer1Timer();
    }
    void TearDown() override
    {
        delete form;
        EXPECT_EQ(CircuitForm, nullptr);
        CLI_Exit();
        EngineTest::TearDown();
    }
    QString Label(const char* name) const { return form->findChild<QLabel*>(name)->text(); }
    TCircuitForm* form = nullptr;
};

TEST_F(CircuitWindow, CaptionAndFirstRefresh)
{
    EXPECT_EQ(form->windowTitle().toStdString(), "Telvoro  Components");
    EXPECT_EQ(Label("Pnl_PreProc_Label1").toStdString(), "dec=4");
    EXPECT_EQ(Label("Pnl_PreProc_Label2").toStdString(), "swap L/R");
    EXPECT_EQ(form->Blocks[DIAG_PREPROC]->toolTip().toStdString(), "input preprocessor: decimate input by 4");
    UConfig.Counter.Mode = CFG_COUNTER_PULSE_DURATION;
    form->Timer1Timer();
    EXPECT_EQ(Label("Pnl_Counter_Label1").toStdString(), "Pulse Timer");
    // The converters' channel labels follow the number of input and output channels.
    UConfig.ADC_Channels = 1;
    UConfig.DAC_Channels = 1;
    form->Timer1Timer();
    EXPECT_EQ(Label("Pnl_SoundIn_Label1").toStdString(), "Mono");
    EXPECT_FALSE(form->findChild<QLabel*>("Pnl_SoundIn_Label2")->isEnabled());
    EXPECT_EQ(Label("Pnl_SoundOut_Label1").toStdString(), "Mono");
    EXPECT_FALSE(form->findChild<QLabel*>("Pnl_SoundOut_Label2")->isEnabled());
    UConfig.ADC_Channels = 2;
    form->Timer1Timer();
    EXPECT_EQ(Label("Pnl_SoundIn_Label1").toStdString(), "Right");  // swapped
    EXPECT_EQ(Label("Pnl_SoundIn_Label2").toStdString(), "Left");
    EXPECT_TRUE(form->findChild<QLabel*>("Pnl_SoundIn_Label2")->isEnabled());
    EXPECT_EQ(Label("Pnl_SoundIn_Label0").toStdString(), "(off)");  // no sound thread has set a kind
    // Without a sound thread the generator is passive, whatever the settings say.
    UConfig.StartSignalGenerator = 1;
    form->Timer1Timer();
    EXPECT_EQ(form->Shown[DIAG_GENERATOR].State, 0);
}

TEST_F(CircuitWindow, SliderConnectedFromTheSettingsShowsDecibels)
{
    EXPECT_EQ(form->Ed_Slider1Value->text().toStdString(), "-6.0");
    EXPECT_EQ(form->Lab_Slider1Value->text().toStdString(), "dB");
    EXPECT_EQ(form->TrackBar1->minimum(), -100);
    EXPECT_EQ(form->TrackBar1->maximum(), 100);
    form->TrackBar1->setValue(20);
    EXPECT_NEAR(UConfig.Gain[0], 0.1, 1e-12);
    EXPECT_EQ(form->Ed_Slider1Value->text().toStdString(), "-20.0");
}

TEST_F(CircuitWindow, ValueEditAndParameterList)
{
    form->Ed_Slider1Value->setText("-40");
    QTest::keyClick(form->Ed_Slider1Value, Qt::Key_Return);
    EXPECT_NEAR(UConfig.Gain[0], 0.01, 1e-12);
    EXPECT_EQ(form->TrackBar1->value(), 40);
    form->Ed_Slider1Value->setText("oops(");
    QTest::keyClick(form->Ed_Slider1Value, Qt::Key_Return);
    EXPECT_NEAR(UConfig.Gain[0], 0.01, 1e-12);  // kept

    UConfig.Blackbox[0].DelaySeconds = 0.25;
    const int index = form->Combo_ConnSlider1->findText("Blackbox Delay (L1)");
    ASSERT_GE(index, 0);
    form->Combo_ConnSlider1->setCurrentIndex(index);
    EXPECT_EQ(UConfig.ConnectSlider1, 60);
    EXPECT_EQ(form->TrackBar1->maximum(), 1000);
    EXPECT_EQ(form->TrackBar1->value(), 750);
    form->TrackBar1->setValue(500);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].DelaySeconds, 0.5);
}

TEST_F(CircuitWindow, ValueChangedElsewhereMovesTheSlider)
{
    UConfig.Gain[0] = 1.0;  // 0 dB, set by another window
    form->Timer1Timer();
    EXPECT_EQ(form->TrackBar1->value(), 0);
    EXPECT_EQ(form->Ed_Slider1Value->text().toStdString(), "0.0");
}

// The window's parameter editor asks through the real string edit dialog.
TEST_F(CircuitWindow, ParameterEditorAsksThroughTheStringDialog)
{
    UConfig.RelayLeadTime = 5;
    test_support::WhenModal<TStringEditForm>([](TStringEditForm* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "PTT / VOX");
        EXPECT_EQ(d->Edit->text().toStdString(), "5");
        d->Edit->setText("12.9");
        d->CheckBox1->setChecked(true);
        d->accept();
    });
    EXPECT_EQ(CIRCUIT_EditComponentParameter(&form->Slider, 236, -1, "PTT / VOX", form->DecimatedInputRate()), 1);
    EXPECT_EQ(UConfig.RelayLeadTime, 12);
    EXPECT_EQ(UConfig.ConnectSlider1, 236);
}

// A node label connects the info box in the slider's corner; choosing a parameter gives the
// corner back to the slider.
TEST_F(CircuitWindow, NodeLabelShowsTheInfoBox)
{
    T_ChunkInfo info;
    ChunkInfo_Init(&info);
    info.PrecSamplingRate = 48000.0;
    info.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
    SOUND_NodeChunkInfo[16].Write(info);
    QTest::mouseClick(form->findChild<QLabel*>("Lab_L0"), Qt::LeftButton);
    EXPECT_EQ(UConfig.ConnectInfoText, 16);
    EXPECT_TRUE(form->Mem_CircuitNodeInfo->isVisible());
    EXPECT_FALSE(form->Combo_ConnSlider1->isVisible());
    EXPECT_EQ(form->Mem_CircuitNodeInfo->toPlainText().section('\n', 0, 0).toStdString(), "L0: 48000.000 Samp/sec");
    form->Timer1Timer();
    EXPECT_TRUE(form->Mem_CircuitNodeInfo->isVisible());  // the refresh keeps the box
    EXPECT_TRUE(form->ConnectSlider(243));
    EXPECT_EQ(UConfig.ConnectInfoText, -1);
    EXPECT_FALSE(form->Mem_CircuitNodeInfo->isVisible());
    EXPECT_TRUE(form->Combo_ConnSlider1->isVisible());
}

// A box whose hum filter follows an expression: each tick evaluates it and hands a changed
// result to the running filter, also while the window is hidden; an unchanged result, a failed
// evaluation, a box without the flag or with the filter off leaves the filter alone.
TEST_F(CircuitWindow, HumFilterFollowsItsExpression)
{
    T_BlackboxConfig& box = UConfig.Blackbox[1];
    CHumFilter& filter = SOUND_Blackboxes[1].HumFilter;
    ASSERT_EQ(filter.Init(48000.0, CFG_BB_HUM_TRACKING_V11, 4, 1.0, 5.0, 1.0, 0.02), 1);
    box.CompType = CFG_BB_HUM_FILTER;
    box.HumFiltFlags = CFG_BB_HUM_FREQ_FROM_EXPR;
    std::strcpy(box.HumFreqExpr, "49+1.5");
    form->hide();
    form->Timer1Timer();
    EXPECT_NEAR(filter.GetCurrentFrequency(), 50.5, 1e-3);
    // Unchanged result: not handed again, so a frequency set elsewhere stays.
    ASSERT_EQ(filter.SetHumFrequency(50.25), 1);
    form->Timer1Timer();
    EXPECT_NEAR(filter.GetCurrentFrequency(), 50.25, 1e-3);
    std::strcpy(box.HumFreqExpr, "no_such_function(1)");
    form->Timer1Timer();
    EXPECT_NEAR(filter.GetCurrentFrequency(), 50.25, 1e-3);
    std::strcpy(box.HumFreqExpr, "49.75");
    const struct {
        int32_t compType;
        int32_t flags;
        double expected;
    } rows[] = {{CFG_BB_HUM_FILTER, 0, 50.25}, {0, CFG_BB_HUM_FREQ_FROM_EXPR, 50.25},
                {CFG_BB_HUM_FILTER, CFG_BB_HUM_FREQ_FROM_EXPR, 49.75}};
    for (const auto& r : rows) {
        box.CompType = r.compType;
        box.HumFiltFlags = r.flags;
        form->Timer1Timer();
        EXPECT_NEAR(filter.GetCurrentFrequency(), r.expected, 1e-3) << r.compType << " " << r.flags;
    }
    filter.FreeBuffer();
}

}  // namespace

namespace {

// A typed LO frequency reaches the running mixer six ticks (3 s) later; a text that is no
// number keeps the old frequency.
TEST_F(CircuitWindow, TypedLoFrequencyIsTakenOverAfterSixTicks)
{
    UConfig.Mixer[0].MixerFrequency = 1000.0;
    form->Timer1Timer();
    form->Ed_LeftLoFreq->setText("1500");
    EXPECT_EQ(form->Ed_LeftLoFreq->palette().color(QPalette::Base), QColor(Qt::cyan));
    for (int tick = 1; tick < 6; ++tick) {
        form->Timer1Timer();
        EXPECT_DOUBLE_EQ(UConfig.Mixer[0].MixerFrequency, 1000.0) << tick;
    }
    form->Timer1Timer();
    EXPECT_DOUBLE_EQ(UConfig.Mixer[0].MixerFrequency, 1500.0);
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[0].Frequency.load(), 1500.0f);
    form->Ed_LeftLoFreq->setText("abc");
    for (int tick = 0; tick < 6; ++tick) form->Timer1Timer();
    EXPECT_DOUBLE_EQ(UConfig.Mixer[0].MixerFrequency, 1500.0);
}

// Clicks the panel, then the item in the popup that opened (through its submenus, each opened
// by a click on its head), as a user does; a prompt that comes up is cancelled.
class CircuitWindowClicks : public CircuitWindow {
protected:
    static bool Shown(QMenu* menu) { return QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000); }
    // The innermost menu of the path, open; null when it did not open.
    QMenu* OpenMenu(QWidget* panel, const char* menuPath)
    {
        const QStringList path = QString(menuPath).split('/');
        QTest::mouseClick(panel, Qt::LeftButton);
        auto* menu = form->findChild<QMenu*>(path[0]);
        if (menu == nullptr || !Shown(menu)) return nullptr;
        for (qsizetype i = 1; i < path.size(); ++i) {
            auto* head = menu->findChild<QAction*>(path[i]);
            if (head == nullptr || head->menu() == nullptr) return nullptr;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(head).center());
            menu = head->menu();
            if (!Shown(menu)) return nullptr;
        }
        return menu;
    }
    // Clicks the item of the open menu; true when the popup closed afterwards.
    bool ClickOpenItem(const char* menuPath, QMenu* menu, const QString& item)
    {
        auto* top = form->findChild<QMenu*>(QString(menuPath).section('/', 0, 0));
        QAction* action = menu->findChild<QAction*>(item);
        if (action == nullptr) return false;
        if (!action->isEnabled()) {
            top->hide();
            return true;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return QTest::qWaitFor([top] { return !top->isVisible(); }, 2000);
    }
    bool ClickItem(QWidget* panel, const char* menuPath, const QString& item)
    {
        QMenu* menu = OpenMenu(panel, menuPath);
        if (menu == nullptr) return false;
        test_support::WhenModal<TStringEditForm>([](TStringEditForm* d) { d->reject(); }, menu, 5);
        return ClickOpenItem(menuPath, menu, item);
    }
};

TEST_F(CircuitWindowClicks, ComplexMultiplierFromTheRightMixerPanel)
{
    UConfig.FreqCvtSameLO = 0;
    ASSERT_TRUE(ClickItem(form->Blocks[DIAG_MIXER_2], "Popup_FreqMixer", "Menu_MixComplex"));
    EXPECT_EQ(UConfig.Mixer[0].MixerSideband, CFG_MIXER_COMPLEX);
    EXPECT_EQ(UConfig.Mixer[1].MixerSideband, CFG_MIXER_COMPLEX);
    EXPECT_EQ(UConfig.FreqCvtQuadLO, 1);
    auto* menu = form->findChild<QMenu*>("Popup_FreqMixer");
    EXPECT_EQ(menu->findChild<QAction*>("Menu_MixerAndOscillator")->text().toStdString(),
              "Mixer and Oscillator for RIGHT channel..");
}

// The EVE noise blanker's trigger level from the right input box's popup edits box 0.
TEST_F(CircuitWindowClicks, EveTriggerLevelFromTheR1PopupEditsBoxZero)
{
    UConfig.Blackbox[0].EVE_NB_TrigLevel = 3.0;
    UConfig.Blackbox[1].EVE_NB_TrigLevel = 3.0;
    UConfig.Blackbox[1].CompType = CFG_BB_DC_REJECT;
    QTest::mouseClick(form->Blocks[DIAG_BLACKBOX_R1], Qt::LeftButton);
    auto* menu = form->findChild<QMenu*>("Popup_BlackBox");
    ASSERT_TRUE(Shown(menu));
    EXPECT_EQ(menu->findChild<QAction*>("Menu_ConfigureBlackBox")->text().toStdString(), "DSP for right input :");
    EXPECT_TRUE(menu->findChild<QAction*>("MI_BB_DcRejectOn")->isChecked());
    menu->hide();
    QMenu* eve = OpenMenu(form->Blocks[DIAG_BLACKBOX_R1], "Popup_BlackBox/Menu_BB_EveNB");
    ASSERT_NE(eve, nullptr);
    test_support::WhenModal<TStringEditForm>([](TStringEditForm* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "DSP for left input");
        d->Edit->setText("0.125");
        d->accept();
    }, eve);
    ASSERT_TRUE(ClickOpenItem("Popup_BlackBox", eve, "Menu_BB_EveNB_TrigLev"));
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].EVE_NB_TrigLevel, 0.125);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[1].EVE_NB_TrigLevel, 3.0);
    // "Measure only" from the same popup.
    ASSERT_TRUE(ClickItem(form->Blocks[DIAG_BLACKBOX_R1], "Popup_BlackBox/Menu_BB_DC_Reject",
                          "MI_BB_DcRejectMeasureOnly"));
    EXPECT_EQ(UConfig.Blackbox[1].CompType & (CFG_BB_DC_REJECT | CFG_BB_DC_MEASURE_ONLY), CFG_BB_DC_MEASURE_ONLY);
}

TEST_F(CircuitWindowClicks, TriggerPopupShowsItsUsersAndForcesOneTrigger)
{
    UConfig.Analyser[1].TrigOptions = CFG_TRIG_SPECTRUM;
    SOUND_ClearTriggerTimes();
    SOUND_AudioTime.Write({1, 1.0, 1800000000.0L});
    ASSERT_TRUE(ClickItem(form->Blocks[DIAG_TRIGGER], "PM_Trigger", "MI_ForceTrigger"));
    ASSERT_TRUE(ClickItem(form->Blocks[DIAG_TRIGGER], "PM_Trigger", "MI_ForceTrigger"));
    int times = 0;
    for (long double t : SOUND_TriggerTimes) times += t == 1800000000.0L ? 1 : 0;
    EXPECT_EQ(times, 1);
    auto* menu = form->findChild<QMenu*>("PM_Trigger");
    EXPECT_EQ(menu->findChild<QAction*>("MI_TrigUsedBy")->text().toStdString(), "Used by : 2nd spectrum");
    SOUND_ClearTriggerTimes();
}

// A setting changed anywhere reaches its source selector at the next refresh; the audio
// settings' I/Q adjustment link opens the converter popup of the existing window.
TEST_F(CircuitWindowClicks, SelectorsFollowTheSettingsAndTheAdcPopupOpensFromOutside)
{
    QLabel* trigger = form->findChild<QFrame*>("Pnl_TrigSrc")->findChild<QLabel*>();
    UConfig.Trigger.TrigSource = 4;  // R5
    form->Timer1Timer();
    EXPECT_EQ(trigger->text().toStdString(), "R5");
    UConfig.IQAdjustBalance = 2.0;
    ASSERT_TRUE(CIRCUITUI_ShowAdcPopup());
    auto* menu = form->findChild<QMenu*>("Popup_ADC");
    ASSERT_TRUE(Shown(menu));
    EXPECT_EQ(menu->findChild<QAction*>("Menu_ADC_IQ_GainAdjust")->text().toStdString(),
              "I/Q adjustment: balance corr. = 2.000 %");
    menu->hide();
}

// A click on the chain-mode switch while the window writes its own controls is not the user's.
TEST_F(CircuitWindowClicks, ChainModeSwitchIgnoresClicksWhileTheWindowIsBusy)
{
    auto* chain = form->findChild<QFrame*>("Pnl_ChainChannels");
    ASSERT_NE(chain, nullptr);
    UConfig.ChainBothChannels = 0;
    form->BusyCount = 1;
    QTest::mouseClick(chain, Qt::LeftButton);
    EXPECT_EQ(UConfig.ChainBothChannels, 0);
    form->BusyCount = 0;
    QTest::mouseClick(chain, Qt::LeftButton);
    EXPECT_EQ(UConfig.ChainBothChannels, 1);
    QTest::mouseClick(chain, Qt::LeftButton);
    EXPECT_EQ(UConfig.ChainBothChannels, 0);
}

// "Resample" brings the calibrator up on its sample-rate page with the resampling mode's list
// focused and dropped down, whatever page and control it showed before.
TEST_F(CircuitWindowClicks, ResampleItemDropsTheCalibratorsModeListDown)
{
    SRCALUI_Install(nullptr);
    struct Removed {
        ~Removed() { SRCALUI_Remove(); }
    } removed;
    ASSERT_TRUE(ShowSRCalibForm());
    QWidget* calibrator = APPUI_ChildForm(CHILD_SR_CALIBRATOR);
    ASSERT_NE(calibrator, nullptr);
    auto* pages = calibrator->findChild<QTabWidget*>("PageControl1");
    auto* modes = calibrator->findChild<QComboBox*>("Cb_SyncdResample");
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(modes, nullptr);
    pages->setCurrentIndex(1);
    calibrator->hide();
    ASSERT_TRUE(ClickItem(form->Blocks[DIAG_PREPROC], "Popup_PreProc", "MI_PrePro_Resample"));
    EXPECT_TRUE(calibrator->isVisible());
    EXPECT_EQ(pages->currentWidget()->objectName().toStdString(), "TS_SRCalibrator");
    EXPECT_EQ(calibrator->focusWidget(), modes);
    EXPECT_TRUE(QTest::qWaitFor([modes] { return modes->view()->isVisible(); }, 2000));
    modes->hidePopup();
}

// Every item of every popup, clicked in its open popup; dialogs cancelled. A click on a
// control of its own changes the settings only in that control's way.
// "Show Control Panel..." of a box's hum filter opens the hum filter's window bound to that box.
TEST_F(CircuitWindowClicks, HumFilterShowControlPanelOpensTheBoxesWindow)
{
    HUMCTRLUI_Install(nullptr);
    struct Removed {
        ~Removed() { HUMCTRLUI_Remove(); }
    } removed;
    for (int i = 0; i < CFG_NUM_BLACKBOXES; ++i) UConfig.Blackbox[i].HumFiltFC = 50.0 + i;
    ASSERT_TRUE(ClickItem(form->Blocks[DIAG_BLACKBOX_L4], "Popup_BlackBox/Menu_BB_HumFilter",
                          "Menu_BB_HumFilterShowControls"));
    ASSERT_NE(HumCtrlF, nullptr);
    EXPECT_EQ(APPUI_ChildForm(CHILD_HUM_FILTER), static_cast<QWidget*>(HumCtrlF));
    EXPECT_TRUE(HumCtrlF->isVisible());
    EXPECT_EQ(HumCtrlF->windowTitle().toStdString(),
              std::string("Hum Filter Control - ") + CIRCUIT_GetComponentName(57));
    HumCtrlF->Timer1Timer();
    EXPECT_EQ(HumCtrlF->Ed_NomHumFreq->text().toStdString(), "52.0000");
    // Closing frees it; the next click makes it again.
    HumCtrlF->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return HumCtrlF == nullptr; }, 2000));
    EXPECT_FALSE(APP_ChildFormExists(CHILD_HUM_FILTER));
    ASSERT_TRUE(ClickItem(form->Blocks[DIAG_BLACKBOX_L4], "Popup_BlackBox/Menu_BB_HumFilter",
                          "Menu_BB_HumFilterShowControls"));
    EXPECT_TRUE(APP_ChildFormVisible(CHILD_HUM_FILTER));
}

TEST_F(CircuitWindowClicks, SweepOverEveryItem)
{
    const std::map<std::string, QWidget*> panels = {
        {"Popup_FreqMixer", form->Blocks[DIAG_MIXER_1]},
        {"PM_Counter", form->Blocks[DIAG_COUNTER]},
        {"Popup_BlackBox", form->Blocks[DIAG_BLACKBOX_R1]},
        {"Popup_ADC", form->findChild<QFrame*>("Pnl_SoundIn")},
        {"Popup_DAC", form->findChild<QFrame*>("Pnl_SoundOut")},
        {"Popup_PreProc", form->Blocks[DIAG_PREPROC]},
        {"PM_Trigger", form->Blocks[DIAG_TRIGGER]},
        {"PM_PttVox", form->Blocks[DIAG_PTT_VOX]},
        {"Popup_On_Off_Show", form->findChild<QFrame*>("Pnl_Spectrum2")},
    };
    const std::set<std::string> switches = {"Img_LeftGeneratorSwitch", "Img_RightGeneratorSwitch", "Img_LeftDACSwitch",
                                            "Img_RightDACSwitch"};
    for (const T_CircuitMenuItem& item : CIRCUIT_MenuItems()) {
        if (item.Menu == nullptr) {
            auto* control = form->findChild<QFrame*>(item.Name);
            ASSERT_NE(control, nullptr) << item.Name;
            const int32_t before = UConfig.DAC_Switches + 16 * UConfig.ConnectGeneratorToInput;
            QTest::mouseClick(control, Qt::LeftButton);
            if (switches.count(item.Name) != 0) {
                EXPECT_NE(UConfig.DAC_Switches + 16 * UConfig.ConnectGeneratorToInput, before) << item.Name;
            }
            continue;
        }
        if (item.Action == T_CircuitAction::Submenu) continue;  // opened on the way to its items
        const std::string top = QString(item.Menu).section('/', 0, 0).toStdString();
        ASSERT_TRUE(ClickItem(panels.at(top), item.Menu, item.Name)) << item.Name;
    }
}

}  // namespace

}  // namespace circuit_window_test
