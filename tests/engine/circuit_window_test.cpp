// The circuit window under the offscreen platform: its caption, the diagram written at the
// first refresh and only changed blocks after it, and the value slider driven by its list,
// track bar and value edit.
#include "engine/ui/circuit_window.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QPushButton>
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
#include <functional>
#include <set>

#include "../script/script_test_support.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/digimode_settings.h"
#include "config/ui/config_dialog.h"
#include "display/display_layout.h"
#include "engine/circuit_nodes.h"
#include "engine/circuit_script.h"
#include "engine/ui/generator_window.h"
#include "engine/circuit_source_selectors.h"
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

// "Apply" in the configuration dialog makes the next refresh rewrite the source selectors, also
// for a setting kept beside the user settings (the digimode channel's source), which the
// check sum over the user settings does not see.
TEST_F(CircuitWindow, ConfigurationDialogsApplyRewritesTheSourceSelectors)
{
    struct Restored {
        ~Restored() { DigiModeSettings[0].DemodSource1 = source; }
        int32_t source = DigiModeSettings[0].DemodSource1;
    } restored;
    QLabel* selector = form->findChild<QFrame*>("Pnl_DigiDecSource")->findChild<QLabel*>();
    DigiModeSettings[0].DemodSource1 = NODE_L1;
    TConfigDlg dialog;
    dialog.show();
    QPushButton* apply = dialog.findChild<QPushButton*>("Btn_Apply");
    // A first Apply takes over what the dialog's controls hold of the default settings.
    QTest::mouseClick(apply, Qt::LeftButton);
    form->Timer1Timer();
    ASSERT_EQ(selector->text().toStdString(), "L1");
    DigiModeSettings[0].DemodSource1 = NODE_R5;
    form->Timer1Timer();
    EXPECT_EQ(selector->text().toStdString(), "L1");  // nothing the window watches changed
    T_SettingsWatch watch;
    CIRCUIT_SettingsChanged(&watch);
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_FALSE(CIRCUIT_SettingsChanged(&watch)) << "the second Apply changed the user settings";
    form->Timer1Timer();
    EXPECT_EQ(selector->text().toStdString(), "R5");
    EXPECT_EQ(DisplayUpdateRequests[17], 0);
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
    // Its text is 11 pixels high on a fine screen (120 dpi and more), else 12.
    EXPECT_EQ(form->Mem_CircuitNodeInfo->font().pixelSize(), form->logicalDpiY() >= 120 ? 11 : 12);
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

// The slider on a generator frequency: its range is half the decimated input rate, moving it
// stores the frequency and marks the oscillator changed, and the next tick shows the new
// frequency in the visible generator window.
TEST_F(CircuitWindow, GeneratorFrequencySliderRefreshesTheGeneratorWindow)
{
    auto* generator = new TGeneratorForm();
    struct Deleted {
        ~Deleted() { delete window; }
        TGeneratorForm* window;
    } deleted{generator};
    generator->show();
    UConfig.Generator.Osc[0].SinFreq = 1000.0;
    UConfig.Generator.Osc[0].ParamsChanged = 0;
    generator->UpdateControls();
    const int index = form->Combo_ConnSlider1->findText("Generator frequency 1");
    ASSERT_GE(index, 0);
    form->Combo_ConnSlider1->setCurrentIndex(index);
    ASSERT_EQ(form->Slider.SliderComponent, 36);
    EXPECT_EQ(form->TrackBar1->maximum(), static_cast<int>(form->DecimatedInputRate() / 2));
    form->TrackBar1->setValue(form->TrackBar1->minimum() + form->TrackBar1->maximum() - 1500);
    EXPECT_DOUBLE_EQ(UConfig.Generator.Osc[0].SinFreq, 1500.0);
    EXPECT_EQ(UConfig.Generator.Osc[0].ParamsChanged, 1);
    EXPECT_NE(generator->Ed_Freq[0]->text().toDouble(), 1500.0);
    form->Timer1Timer();
    EXPECT_DOUBLE_EQ(generator->Ed_Freq[0]->text().toDouble(), 1500.0);
}

// An LO frequency set by another window reaches the running mixer at the next tick; one set by
// the script went to the mixer at once and is not applied again, so a frequency the mixer was
// given since then stays.
TEST_F(CircuitWindow, LoFrequenciesSetElsewhereReachTheRunningMixerOnce)
{
    ASSERT_EQ(CIRCUIT_RegisterScriptHandlers(), 0);
    struct Unregistered {
        ~Unregistered()
        {
            for (const char* keyword : {"circuit", "blackbox", "trigger"}) CLI_RegisterHandler(keyword, nullptr, 0);
        }
    } unregistered;
    UConfig.Mixer[1].MixerFrequency = 2345.0;  // as another window writes it
    form->Timer1Timer();
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[1].Frequency.load(), 2345.0f);
    ASSERT_EQ(script_test::Execute("circuit.osc[1].freq=1.5k"), 0);
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[1].Frequency.load(), 1500.0f);
    SOUND_SetMixerFrequency(&SOUND_FreqMixers[1], 777.0f);
    form->Timer1Timer();
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[1].Frequency.load(), 777.0f);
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
    // What a right click on the control asks for once its button went up.
    static void RightClickMenu(QWidget* control)
    {
        const QPoint centre = control->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, control->mapToGlobal(centre));
        QApplication::sendEvent(control, &event);
    }
    bool ClickItem(QWidget* panel, const char* menuPath, const QString& item)
    {
        QMenu* menu = OpenMenu(panel, menuPath);
        if (menu == nullptr) return false;
        test_support::WhenModal<TStringEditForm>([](TStringEditForm* d) { d->reject(); }, menu, 5);
        return ClickOpenItem(menuPath, menu, item);
    }
};

// Every way of connecting the slider goes through the window: a click on an amplifier, the
// mixer popup's "Connect VFO frequ to slider" and the parameter editor's "Connect to Slider"
// each take the corner back from the info box and show the new parameter, its value and unit.
TEST_F(CircuitWindowClicks, SliderConnectionsShowTheirParameterInTheCorner)
{
    UConfig.Mixer[0].MixerFrequency = 1234.0;
    UConfig.Mixer[1].MixerFrequency = 567.0;
    UConfig.Mixer[1].FreqMixerEnabled = 1;
    UConfig.FreqCvtSameLO = 0;
    UConfig.Gain[1] = 0.25;
    UConfig.Trigger.PretriggerTime = 0.5;
    form->Timer1Timer();
    QTest::mouseClick(form->Ed_LeftLoFreq, Qt::LeftButton);
    ASSERT_EQ(form->Ed_Slider1Value->text().toStdString(), "1234.0");
    ASSERT_EQ(form->Lab_Slider1Value->text().toStdString(), " Hz");
    const struct {
        const char* Way;
        std::function<bool()> Connect;
        int Code;
        const char* Row;
        const char* Value;
        const char* Unit;
    } ways[] = {
        {"amplifier 6", [this] {
             QTest::mouseClick(form->findChild<QFrame*>("Img_FilterAmplifier2"), Qt::LeftButton);
             return true;
         }, 6, "Right Filter output amplifier", "-12.0", "dB"},
        {"right mixer's popup", [this] {
             QMenu* menu = OpenMenu(form->Blocks[DIAG_MIXER_2], "Popup_FreqMixer");
             return menu != nullptr && ClickOpenItem("Popup_FreqMixer", menu, "Pop_ConnectVfoToSlider1");
         }, 2, "Local Oscillator 2 frequency", "567.0", " Hz"},
        {"trigger's pretrigger prompt", [this] {
             QMenu* menu = OpenMenu(form->Blocks[DIAG_TRIGGER], "PM_Trigger");
             if (menu == nullptr) return false;
             test_support::WhenModal<TStringEditForm>([](TStringEditForm* d) {
                 EXPECT_TRUE(d->CheckBox1->isVisible());
                 EXPECT_FALSE(d->CheckBox1->isChecked());
                 d->Edit->setText("0.25");
                 d->CheckBox1->setChecked(true);
                 d->accept();
             }, menu);
             return ClickOpenItem("PM_Trigger", menu, "MI_PretriggerTime");
         }, 225, "Pretrigger Time", "0.250", "sec"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        // The info box holds the corner first.
        QTest::mouseClick(form->findChild<QLabel*>("Lab_L0"), Qt::LeftButton);
        ASSERT_TRUE(form->Mem_CircuitNodeInfo->isVisible());
        ASSERT_TRUE(way.Connect());
        EXPECT_EQ(form->Slider.SliderComponent, way.Code);
        EXPECT_EQ(UConfig.ConnectSlider1, way.Code);
        EXPECT_EQ(UConfig.ConnectInfoText, -1);
        EXPECT_FALSE(form->Mem_CircuitNodeInfo->isVisible());
        EXPECT_TRUE(form->Combo_ConnSlider1->isVisible());
        EXPECT_TRUE(form->Ed_Slider1Value->isVisible());
        EXPECT_EQ(form->Combo_ConnSlider1->currentText().toStdString(), way.Row);
        EXPECT_EQ(form->Ed_Slider1Value->text().toStdString(), way.Value);
        EXPECT_EQ(form->Lab_Slider1Value->text().toStdString(), way.Unit);
        // The next refresh keeps what was connected.
        form->Timer1Timer();
        EXPECT_EQ(form->Slider.SliderComponent, way.Code);
        EXPECT_EQ(form->Ed_Slider1Value->text().toStdString(), way.Value);
    }
    EXPECT_DOUBLE_EQ(UConfig.Trigger.PretriggerTime, 0.25);
    // The track bar stands for the new value (-1 .. 1 s widened to 500 steps and more).
    EXPECT_EQ(form->TrackBar1->value(), form->TrackBar1->minimum() + form->TrackBar1->maximum() -
                                            static_cast<int>(0.25 * form->Slider.Scale));
}

// A right click opens the right-click menu of a panel that carries one (the mixer popup also on
// the calibrators, the trigger and the stream output), the window's own menu on the others,
// and never the left click's action; the middle button does nothing.
TEST_F(CircuitWindowClicks, RightClickOpensTheRightClickMenusOnly)
{
    UConfig.FreqCvtSameLO = 0;
    UConfig.Mixer[1].FreqMixerEnabled = 1;
    form->Timer1Timer();
    const struct {
        const char* Control;
        const char* Menu;
    } cases[] = {
        {"Pnl_SRCalib", "Popup_FreqMixer"},  {"Pnl_FOCalib", "Popup_FreqMixer"},  {"Pnl_Trigger", "Popup_FreqMixer"},
        {"Pnl_StreamOut", "Popup_FreqMixer"}, {"Pnl_Mixer", "Popup_FreqMixer"},   {"Pnl_RightLO", "Popup_FreqMixer"},
        {"Pnl_SoundIn", "Popup_ADC"},         {"Pnl_PreProc", "Popup_PreProc"},   {"Pnl_PttVox", "PM_PttVox"},
        {"Pnl_Counter", "PopupMenu1"},        {"Pnl_Spectrum2", "PopupMenu1"},    {"Pnl_LeftBlackBox1", "PopupMenu1"},
        {"Img_LeftDACSwitch", "PopupMenu1"},  {"Pnl_ChainChannels", "PopupMenu1"}, {"Lab_L0", "PopupMenu1"},
    };
    const char* allMenus[] = {"Popup_FreqMixer", "Popup_ADC", "Popup_PreProc", "PM_PttVox", "PopupMenu1",
                              "Popup_On_Off_Show", "Popup_BlackBox", "PM_Counter", "PM_Trigger", "Popup_DAC"};
    UConfig.DAC_Switches = CFG_DAC_STRAIGHT;
    UConfig.ChainBothChannels = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control);
        QWidget* control = form->findChild<QWidget*>(c.Control);
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(control, Qt::MiddleButton);
        QTest::mouseClick(control, Qt::RightButton);  // the buttons themselves run no action
        RightClickMenu(control);
        auto* menu = form->findChild<QMenu*>(c.Menu);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(Shown(menu));
        for (const char* other : allMenus) {
            if (std::strcmp(other, c.Menu) != 0) EXPECT_FALSE(form->findChild<QMenu*>(other)->isVisible()) << other;
        }
        menu->hide();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
    }
    // No left-click action ran: the switches, the chain mode and the info box are as they were.
    EXPECT_EQ(UConfig.DAC_Switches, CFG_DAC_STRAIGHT);
    EXPECT_EQ(UConfig.ChainBothChannels, 0);
    EXPECT_EQ(UConfig.ConnectInfoText, -1);
    // The mixer popup opened by a right click acts on the mixer it was last opened for.
    ASSERT_TRUE(ClickItem(form->Blocks[DIAG_MIXER_2], "Popup_FreqMixer", "Menu_MixDcReject"));
    RightClickMenu(form->findChild<QWidget*>("Pnl_Trigger"));
    auto* mixerMenu = form->findChild<QMenu*>("Popup_FreqMixer");
    ASSERT_TRUE(Shown(mixerMenu));
    EXPECT_EQ(mixerMenu->findChild<QAction*>("Menu_MixerAndOscillator")->text().toStdString(),
              "Mixer and Oscillator for RIGHT channel..");
    mixerMenu->hide();
}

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
