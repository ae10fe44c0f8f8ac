// What the circuit window shows of the chain, read from its widgets under the offscreen
// platform: a table of settings states with the switch pictures, panel colours and captions
// and wires each must show, and clicks on the switches and panels that change them.
#include "engine/ui/circuit_window.h"

#include <QBitmap>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../script/script_test_support.h"
#include "app/monitor_scopes.h"
#include "app/ui/context_help.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/audio_io_settings.h"
#include "config/blackbox_settings.h"
#include "config/config_store.h"
#include "config/circuit_settings.h"
#include "config/sound_thread_settings.h"
#include "dsp/fft_filter_config.h"
#include "config/digimode_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "engine/circuit_components.h"
#include "engine/fft_filter_graph.h"
#include "engine/circuit_switching.h"
#include "engine/fft_filter_setup.h"
#include "engine/frequency_mixers.h"
#include "engine/ui/filter_control_window.h"
#include "engine/node_rates.h"
#include "engine/processing_chain.h"
#include "engine/blackboxes.h"
#include "engine/recorder.h"
#include "platform/process_spawn.h"
#include "support/modal_dialog.h"
#include "util/help_launcher.h"
#include "util/ui/string_edit_dialog.h"
#include "engine/sound_thread.h"
#include "support/alsa_config.h"
#include "support/test_support.h"
#include "instruments/ui/monitor_scope_window.h"
#include "media/audio_file_types.h"
#include "engine_test_support.h"
#include "support/gui_application.h"

namespace circuit_window_picture_test {

namespace {

// One thing the window must show: the widget, which of its properties, and the value.
struct Shows {
    const char* Widget;
    const char* What;  // "picture", "caption", "label1", "label2", "colour", "hint", "visible"
    std::string Value;
};

class CircuitWindowPicture : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
        UConfig.ConnectSlider1 = 5;
        UConfig.ConnectInfoText = -1;
        savedDigimode = DigiModeSettings[0].Active;
        form = new TCircuitForm();
        form->show();
        form->Timer1Timer();
    }
    void TearDown() override
    {
        delete form;
        DigiModeSettings[0].Active = savedDigimode;
        SOUND_RecorderState.store(RECORDER_OFF);
        CLI_Exit();
        EngineTest::TearDown();
    }
    QWidget* Widget(const char* name) const { return form->findChild<QWidget*>(name); }
    // The text of a panel's (or a label's own) caption line.
    std::string Caption(QWidget* w, const char* suffix) const
    {
        auto* label = qobject_cast<QLabel*>(w);
        if (label == nullptr || suffix[0] != '\0') {
            label = suffix[0] != '\0' ? w->findChild<QLabel*>(w->objectName() + suffix) : w->findChild<QLabel*>();
        }
        return label != nullptr ? label->text().toStdString() : "<no label>";
    }
    std::string Read(const Shows& s) const
    {
        QWidget* w = Widget(s.Widget);
        if (w == nullptr) return "<no widget>";
        const std::string what = s.What;
        if (what == "picture") return w->property("picture").toString().toStdString();
        if (what == "caption") return Caption(w, "");
        if (what == "label1") return Caption(w, "_Label1");
        if (what == "label2") return Caption(w, "_Label2");
        if (what == "label0") return Caption(w, "_Label0");
        if (what == "colour") return w->palette().color(QPalette::Window).name().toStdString();
        if (what == "hint") return w->toolTip().toStdString();
        if (what == "visible") return w->isVisible() ? "shown" : "hidden";
        return "<unknown property>";
    }
    void ExpectShows(const std::vector<Shows>& expected) const
    {
        for (const Shows& s : expected) EXPECT_EQ(Read(s), s.Value) << s.Widget << " " << s.What;
    }
    std::string Picture(const char* name) const { return Read({name, "picture", ""}); }
    TCircuitForm* form = nullptr;
    int32_t savedDigimode = 0;
};

const std::string kActive = "#00ff00";
const std::string kError = "#ff0000";
const std::string kYellow = "#ffff00";

std::string Passive()
{
    return QWidget().palette().color(QPalette::Button).name().toStdString();
}

// Settings states and what the window shows after its next tick.
TEST_F(CircuitWindowPicture, SettingsStatesAndWhatTheWindowShows)
{
    struct Case {
        const char* Name;
        std::function<void()> Set;
        std::vector<Shows> Expected;
    };
    const Case cases[] = {
        {"straight outputs, generator off",
         [] {
             UConfig.DAC_Switches = CFG_DAC_STRAIGHT;
             UConfig.ConnectGeneratorToInput = 0;
             UConfig.ConnectGeneratorToOutput = 0;
             UConfig.ChainBothChannels = 0;
         },
         {{"Img_LeftDACSwitch", "picture", "Img_switch_2l_1r_up"},
          {"Img_RightDACSwitch", "picture", "Img_switch_2l_1r_down"},
          {"Img_LeftGeneratorSwitch", "picture", "Img_SwitchDownNone"},
          {"Img_RightGeneratorSwitch", "picture", "Img_SwitchDownNone"},
          {"Pnl_ChainChannels", "caption", "--"}}},
        {"crossed outputs, generator split, chain mode",
         [] {
             UConfig.DAC_Switches = CFG_DAC_LEFT_FROM_RIGHT_CHAIN | CFG_DAC_RIGHT_FROM_LEFT_CHAIN;
             UConfig.ConnectGeneratorToInput = CFG_GENERATOR_LEFT;
             UConfig.ConnectGeneratorToOutput = CFG_GENERATOR_RIGHT;
             UConfig.ChainBothChannels = 1;
         },
         {{"Img_LeftDACSwitch", "picture", "Img_switch_2l_1r_down"},
          {"Img_RightDACSwitch", "picture", "Img_switch_2l_1r_up"},
          {"Img_LeftGeneratorSwitch", "picture", "Img_SwitchDownLeft"},
          {"Img_RightGeneratorSwitch", "picture", "Img_SwitchDownRight"},
          {"Pnl_ChainChannels", "caption", "R1"}}},
        {"outputs open, generator into both adders",
         [] {
             UConfig.DAC_Switches = 0;
             UConfig.ConnectGeneratorToInput = 3;
             UConfig.ConnectGeneratorToOutput = 3;
         },
         {{"Img_LeftDACSwitch", "picture", "Img_switch_2l_1r_open"},
          {"Img_RightDACSwitch", "picture", "Img_switch_2l_1r_open"},
          {"Img_LeftGeneratorSwitch", "picture", "Img_SwitchDownBoth"},
          {"Img_RightGeneratorSwitch", "picture", "Img_SwitchDownBoth"}}},
        {"both bits of a switch pair set: open",
         [] { UConfig.DAC_Switches = 0xF; },
         {{"Img_LeftDACSwitch", "picture", "Img_switch_2l_1r_open"},
          {"Img_RightDACSwitch", "picture", "Img_switch_2l_1r_open"}}},
        {"instruments and digimode off",
         [] {
             UConfig.Display[0].SpectrumActive = 0;
             UConfig.Display[1].SpectrumActive = 0;
             UConfig.TDScope.Active = 0;
             DigiModeSettings[0].Active = 0;
         },
         {{"Pnl_Spectrum", "colour", Passive()},
          {"Pnl_Spectrum2", "colour", Passive()},
          {"Pnl_Spectrum2Source", "colour", Passive()},
          {"Pnl_Scope", "colour", Passive()},
          {"Pnl_DigiModulator", "colour", Passive()},
          {"Pnl_DigiDemod", "colour", Passive()},
          {"Pnl_DigiDecSource", "colour", Passive()},
          {"Pnl_InputMon", "colour", Passive()},
          {"Pnl_InputMonitorSource", "colour", Passive()},
          {"Pnl_OutputMon", "colour", Passive()}}},
        // Without a sound thread analyser 1 stays passive; the others follow their settings.
        {"instruments and digimode on, no sound thread",
         [] {
             UConfig.Display[0].SpectrumActive = 1;
             UConfig.Display[1].SpectrumActive = 1;
             UConfig.TDScope.Active = 1;
             DigiModeSettings[0].Active = 1;
         },
         {{"Pnl_Spectrum", "colour", Passive()},
          {"Pnl_Spectrum2", "colour", kActive},
          {"Pnl_Spectrum2Source", "colour", kActive},
          {"Pnl_Scope", "colour", kActive},
          {"Pnl_DigiModulator", "colour", kActive},
          {"Pnl_DigiDemod", "colour", kActive},
          {"Pnl_DigiDecSource", "colour", kActive}}},
        {"stream output on, client idle",
         [] {
             UConfig.StreamOptions = CFG_STREAM_OUTPUT_RUNNING;
             UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED;
         },
         {{"Pnl_StreamOut", "label1", "Stream out"},
          {"Pnl_StreamOut", "label2", "(off)"},
          {"Pnl_StreamOut", "hint", "Output to web stream : passive"},
          {"Pnl_StreamOut", "colour", Passive()},
          {"Pnl_RecorderOrStreamSource", "colour", Passive()}}},
        {"plain recorder, no file open",
         [] {
             UConfig.StreamOptions = 0;
             UConfig.RecorderFlags = 0;
         },
         {{"Pnl_StreamOut", "label1", "Wave Recorder"}, {"Pnl_StreamOut", "label2", "(off)"}}},
        {"triggered recorder before the trigger",
         [] {
             UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED;
             SOUND_RecorderState.store(RECORDER_PRE_TRIG);
         },
         {{"Pnl_StreamOut", "label1", "Trig.Recorder"},
          {"Pnl_StreamOut", "label2", "Pre-Trigger"},
          {"Pnl_StreamOut", "colour", "#7fff7f"},
          {"Pnl_RecorderOrStreamSource", "colour", "#7fff7f"}}},
        {"triggered recorder after the trigger",
         [] { SOUND_RecorderState.store(RECORDER_POST_TRIG); },
         {{"Pnl_StreamOut", "label2", "Post-trigger"}, {"Pnl_StreamOut", "colour", kYellow}}},
        {"triggered recorder recording without a file",
         [] { SOUND_RecorderState.store(RECORDER_ON); },
         {{"Pnl_StreamOut", "label2", "Not Writing"}, {"Pnl_StreamOut", "colour", kError}}},
        {"triggered recorder off",
         [] { SOUND_RecorderState.store(RECORDER_OFF); },
         {{"Pnl_StreamOut", "label2", "Turned OFF"}, {"Pnl_StreamOut", "colour", Passive()}}},
        {"stereo input around an idle preprocessor",
         [] {
             UConfig.ADC_Channels = 2;
             UConfig.SampleRateDivisor = 1;
             UConfig.InputPreprocFlags = 0;
             UConfig.ResampleInputMode = 0;
             UConfig.IQInputSwapChannels = 0;
             UConfig.ChainBothChannels = 0;
         },
         {{"Shp_SecondInput", "visible", "shown"},
          {"Shp_PreProcBypassL", "visible", "shown"},
          {"Shp_PreProcBypassR", "visible", "shown"},
          {"Shp_PreProcInL", "visible", "hidden"},
          {"Shp_PreProcOutL", "visible", "hidden"},
          {"Shp_PreProcInR", "visible", "hidden"},
          {"Shp_PreProcOutR", "visible", "hidden"},
          {"Shp_ChainL5R1", "visible", "hidden"}}},
        {"mono input through a decimating preprocessor",
         [] {
             UConfig.ADC_Channels = 1;
             UConfig.SampleRateDivisor = 4;
         },
         {{"Shp_SecondInput", "visible", "hidden"},
          {"Shp_PreProcBypassL", "visible", "hidden"},
          {"Shp_PreProcBypassR", "visible", "hidden"},
          {"Shp_PreProcInL", "visible", "shown"},
          {"Shp_PreProcOutL", "visible", "shown"},
          {"Shp_PreProcInR", "visible", "hidden"},
          {"Shp_PreProcOutR", "visible", "shown"}}},
        // In chain mode the right chain starts at L5, not at the preprocessor.
        {"stereo input, decimating, chain mode",
         [] {
             UConfig.ADC_Channels = 2;
             UConfig.ChainBothChannels = 1;
         },
         {{"Shp_PreProcInR", "visible", "shown"},
          {"Shp_PreProcOutR", "visible", "hidden"},
          {"Shp_ChainL5R1", "visible", "shown"},
          {"Pnl_ChainChannels", "caption", "R1"}}},
        {"resampling all inputs but the sync input",
         [] {
             UConfig.SampleRateDivisor = 1;
             UConfig.ResampleInputMode = 1;
             UConfig.ChainBothChannels = 0;
         },
         {{"Shp_PreProcInR", "visible", "shown"}, {"Shp_PreProcOutR", "visible", "hidden"}}},
        {"left output black box on I/Q",
         [] {
             UConfig.ResampleInputMode = 0;
             UConfig.Blackbox[2].CompType = CFG_BB_IQ_INPUT;
             UConfig.Blackbox[3].CompType = 0;
         },
         {{"Shp_LeftBlackBox2Qin", "visible", "shown"}, {"Shp_RightBlackBox2Qin", "visible", "hidden"}}},
        {"right output black box on I/Q",
         [] {
             UConfig.Blackbox[2].CompType = CFG_BB_DELAY_LINE;
             UConfig.Blackbox[3].CompType = CFG_BB_IQ_INPUT | CFG_BB_DELAY_LINE;
         },
         {{"Shp_LeftBlackBox2Qin", "visible", "hidden"}, {"Shp_RightBlackBox2Qin", "visible", "shown"}}},
        {"one LO for both mixers, second mixer off",
         [] {
             UConfig.FreqCvtSameLO = 1;
             UConfig.FreqCvtQuadLO = 0;
             UConfig.Mixer[0].MixerSideband = 0;
             UConfig.Mixer[1].FreqMixerEnabled = 0;
         },
         {{"Shp_LO1ToMixer2I", "visible", "shown"},
          {"Shp_LO1ToMixer2Q", "visible", "hidden"},
          {"Shp_LO2ToMixer2", "visible", "hidden"},
          {"Shp_LOToMixer2", "visible", "hidden"},
          {"Pnl_RightLO", "visible", "hidden"}}},
        {"one LO in quadrature, second mixer on",
         [] {
             UConfig.FreqCvtQuadLO = 1;
             UConfig.Mixer[1].FreqMixerEnabled = 1;
         },
         {{"Shp_LO1ToMixer2I", "visible", "hidden"},
          {"Shp_LO1ToMixer2Q", "visible", "shown"},
          {"Shp_LO2ToMixer2", "visible", "hidden"},
          {"Shp_LOToMixer2", "visible", "shown"},
          {"Pnl_RightLO", "visible", "hidden"}}},
        {"own LO for the second mixer",
         [] { UConfig.FreqCvtSameLO = 0; },
         {{"Shp_LO1ToMixer2I", "visible", "hidden"},
          {"Shp_LO1ToMixer2Q", "visible", "hidden"},
          {"Shp_LO2ToMixer2", "visible", "shown"},
          {"Shp_LOToMixer2", "visible", "shown"},
          {"Pnl_RightLO", "visible", "shown"}}},
        {"second mixer off",
         [] { UConfig.Mixer[1].FreqMixerEnabled = 0; },
         {{"Shp_LO2ToMixer2", "visible", "hidden"},
          {"Shp_LOToMixer2", "visible", "hidden"},
          {"Pnl_RightLO", "visible", "hidden"}}},
        {"first mixer a complex multiplier",
         [] { UConfig.Mixer[0].MixerSideband = CFG_MIXER_COMPLEX; },
         {{"Shp_LO2ToMixer2", "visible", "shown"},
          {"Shp_LOToMixer2", "visible", "shown"},
          {"Pnl_RightLO", "visible", "shown"}}},
        {"right filter bypassed",
         [] {
             UConfig.DigitalFilterBypass = 2;
             UConfig.FftFilters.Filter[0].FftFilterOptions = 0;
         },
         {{"Shp_Filt1Bypass", "visible", "hidden"},
          {"Shp_Filt2Bypass", "visible", "shown"},
          {"Pnl_Filter1Right", "label1", "bypassed"},
          {"Shp_Filt1Qin", "visible", "hidden"},
          {"Shp_FiltQout", "visible", "hidden"}}},
        {"first filter takes Q from the right channel",
         [] {
             UConfig.DigitalFilterBypass = 1;
             UConfig.FftFilters.Filter[0].FftFilterOptions = CFG_FFTF_IQ_INPUT;
         },
         {{"Shp_Filt1Bypass", "visible", "shown"},
          {"Shp_Filt2Bypass", "visible", "shown"},
          {"Shp_Filt1Qin", "visible", "shown"},
          {"Shp_FiltQout", "visible", "hidden"}}},
        {"first filter writes Q into the right channel",
         [] {
             UConfig.DigitalFilterBypass = 3;
             UConfig.FftFilters.Filter[0].FftFilterOptions = CFG_FFTF_IQ_INPUT | CFG_FFTF_IQ_OUTPUT;
         },
         {{"Shp_Filt2Bypass", "visible", "hidden"},
          {"Shp_Filt1Qin", "visible", "shown"},
          {"Shp_FiltQout", "visible", "shown"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set();
        form->Timer1Timer();
        ExpectShows(c.Expected);
    }
}

// A click on a switch steps its setting and the picture follows at once.
TEST_F(CircuitWindowPicture, ClickedSwitchesShowTheirNewPosition)
{
    UConfig.DAC_Switches = CFG_DAC_STRAIGHT;
    UConfig.ConnectGeneratorToInput = 0;
    UConfig.ConnectGeneratorToOutput = 0;
    UConfig.ChainBothChannels = 0;
    form->Timer1Timer();
    const struct {
        const char* Control;
        const char* Picture;  // after the click, on the control itself or the chain panel's caption
    } steps[] = {
        {"Img_LeftDACSwitch", "Img_switch_2l_1r_down"},    {"Img_LeftDACSwitch", "Img_switch_2l_1r_open"},
        {"Img_LeftDACSwitch", "Img_switch_2l_1r_up"},      {"Img_RightDACSwitch", "Img_switch_2l_1r_open"},
        {"Img_LeftGeneratorSwitch", "Img_SwitchDownLeft"}, {"Img_LeftGeneratorSwitch", "Img_SwitchDownRight"},
        {"Img_LeftGeneratorSwitch", "Img_SwitchDownNone"}, {"Img_RightGeneratorSwitch", "Img_SwitchDownLeft"},
    };
    for (const auto& step : steps) {
        QTest::mouseClick(Widget(step.Control), Qt::LeftButton);
        EXPECT_EQ(Picture(step.Control), step.Picture) << step.Control;
    }
    EXPECT_EQ(UConfig.DAC_Switches, CFG_DAC_LEFT_FROM_LEFT_CHAIN);
    EXPECT_EQ(UConfig.ConnectGeneratorToInput, CFG_GENERATOR_RIGHT);
    EXPECT_EQ(UConfig.ConnectGeneratorToOutput, 0);
    EXPECT_EQ(Picture("Img_LeftDACSwitch"), "Img_switch_2l_1r_up");  // the other switch kept its place
    QTest::mouseClick(Widget("Pnl_ChainChannels"), Qt::LeftButton);
    EXPECT_EQ(UConfig.ChainBothChannels, 1);
    EXPECT_EQ(Read({"Pnl_ChainChannels", "caption", ""}), "R1");
}

// A press on the generator's long wires (on the bar itself) moves the generator on or off both
// input adders at once, leaves the output adders alone and asks for the settings to be
// applied; releasing the mouse there does nothing more.
TEST_F(CircuitWindowPicture, PressOnTheGeneratorWiresSwitchesTheInputAdders)
{
    UConfig.ConnectGeneratorToInput = 3;
    UConfig.ConnectGeneratorToOutput = CFG_GENERATOR_RIGHT;
    ConfigChangeFlags = 0;
    form->Timer1Timer();
    auto onTheBar = [this](const char* name) { return Widget(name)->mask().begin()->center(); };
    QTest::mousePress(Widget("Shp_GeneratorToOutput"), Qt::LeftButton, {}, onTheBar("Shp_GeneratorToOutput"));
    EXPECT_EQ(UConfig.ConnectGeneratorToInput, 0);
    EXPECT_EQ(UConfig.ConnectGeneratorToOutput, CFG_GENERATOR_RIGHT);
    EXPECT_EQ(ConfigChangeFlags, 0xFFFFu);
    EXPECT_EQ(Picture("Img_LeftGeneratorSwitch"), "Img_SwitchDownNone");
    EXPECT_EQ(Picture("Img_RightGeneratorSwitch"), "Img_SwitchDownRight");
    UConfig.ConnectGeneratorToInput = CFG_GENERATOR_LEFT;
    QTest::mouseRelease(Widget("Shp_GeneratorToOutput"), Qt::LeftButton, {}, onTheBar("Shp_GeneratorToOutput"));
    EXPECT_EQ(UConfig.ConnectGeneratorToInput, CFG_GENERATOR_LEFT);
    ConfigChangeFlags = 0;
    QTest::mousePress(Widget("Shape16"), Qt::LeftButton, {}, onTheBar("Shape16"));
    EXPECT_EQ(UConfig.ConnectGeneratorToInput, 3);
    EXPECT_EQ(UConfig.ConnectGeneratorToOutput, CFG_GENERATOR_RIGHT);
    EXPECT_EQ(ConfigChangeFlags, 0xFFFFu);
    EXPECT_EQ(Picture("Img_LeftGeneratorSwitch"), "Img_SwitchDownLeft");
    EXPECT_EQ(Picture("Img_RightGeneratorSwitch"), "Img_SwitchDownBoth");
    ConfigChangeFlags = 0;
}

// The window's Menu button and right-click menu: "Stay on top" sets and clears the window's
// style (kept for its position) and leaves the window shown; both Help items and the Help
// button open the window's help page.
TEST_F(CircuitWindowPicture, WindowMenuAndHelp)
{
    test_support::TempDir dir;
    std::filesystem::create_directories(dir.file("html"));
    ASSERT_EQ(HELP_Init(nullptr, dir.file("html").c_str(), "", HELP_ContextTable, 1), 1);
    std::strcpy(HELP_BrowserCommand, "true");
    struct Restored {
        ~Restored()
        {
            PLAT_WaitForAllDetachedPrograms();
            HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
            HELP_BrowserCommand[0] = HELP_LastCommandLine[0] = '\0';
        }
    } restored;
    auto* menu = form->findChild<QMenu*>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(form->findChild<QPushButton*>("Btn_Menu"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    QAction* onTop = menu->findChild<QAction*>("Menu_StayOnTop");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(onTop).center());
    EXPECT_TRUE(onTop->isChecked());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(UConfig.CircuitForm.FormStyle, 1);
    form->SaveWindowPosition();
    EXPECT_EQ(UConfig.CircuitForm.FormStyle, 1);
    // The right-click menu of the window's free space is the same menu.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 345), form->mapToGlobal(QPoint(300, 345)));
    QApplication::sendEvent(form, &rightClick);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(onTop).center());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(UConfig.CircuitForm.FormStyle, 0);
    // A stored style checks the item when the position is restored.
    UConfig.CircuitForm.FormStyle = 1;
    form->RestoreWindowPosition();
    EXPECT_TRUE(onTop->isChecked());
    UConfig.CircuitForm.FormStyle = 0;
    form->RestoreWindowPosition();
    form->show();

    QTest::mouseClick(form->findChild<QPushButton*>("Btn_Help"), Qt::LeftButton);
    EXPECT_NE(std::string(HELP_LastCommandLine).find("circuits.htm#circuit_wnd"), std::string::npos) << HELP_LastCommandLine;
    HELP_LastCommandLine[0] = '\0';
    menu->findChild<QAction*>("Help1")->trigger();
    EXPECT_NE(std::string(HELP_LastCommandLine).find("circuits.htm#circuit_wnd"), std::string::npos) << HELP_LastCommandLine;
}

// Grown by the user, the window keeps the slider's corner (track bar, parameter list, value
// edit, unit and info box) at the lower right edge and the legend and buttons at the lower
// left edge; the diagram stays where it was.
TEST_F(CircuitWindowPicture, CornerControlsFollowTheWindowsEdges)
{
    const struct {
        const char* Name;
        bool Right, Bottom;
    } controls[] = {{"TrackBar1", true, true},       {"Combo_ConnSlider1", true, true},
                    {"Ed_Slider1Value", true, true}, {"Lab_Slider1Value", true, true},
                    {"Mem_CircuitNodeInfo", true, true}, {"Pnl_Legend", false, true},
                    {"Pnl_Buttons", false, true},   {"Pnl_Mixer", false, false},
                    {"Pnl_Counter", false, false}};
    const QSize before = form->size();
    std::vector<QRect> places;
    for (const auto& c : controls) {
        ASSERT_NE(Widget(c.Name), nullptr) << c.Name;
        places.push_back(Widget(c.Name)->geometry());
        // Each keeps inside the window it was made for.
        EXPECT_LE(places.back().right(), before.width()) << c.Name;
        EXPECT_LE(places.back().bottom(), before.height()) << c.Name;
    }
    const QSize grown = before + QSize(120, 80);
    form->resize(grown);
    ASSERT_TRUE(QTest::qWaitFor([this, grown] { return form->size() == grown; }, 2000));
    for (size_t i = 0; i < std::size(controls); ++i) {
        const auto& c = controls[i];
        const QRect expected = places[i].translated(c.Right ? 120 : 0, c.Bottom ? 80 : 0);
        EXPECT_EQ(Widget(c.Name)->geometry(), expected) << c.Name;
    }
    form->resize(before);
    ASSERT_TRUE(QTest::qWaitFor([this, before] { return form->size() == before; }, 2000));
    for (size_t i = 0; i < std::size(controls); ++i) EXPECT_EQ(Widget(controls[i].Name)->geometry(), places[i]);
}

// F1 in either LO edit opens the help page of the mixers and oscillators.
TEST_F(CircuitWindowPicture, LoEditsOpenTheConverterHelp)
{
    test_support::TempDir dir;
    std::filesystem::create_directories(dir.file("html"));
    ASSERT_EQ(HELP_Init(nullptr, dir.file("html").c_str(), "", HELP_ContextTable, 1), 1);
    std::strcpy(HELP_BrowserCommand, "true");
    APPUI_InstallContextHelp(true);
    struct Restored {
        ~Restored()
        {
            APPUI_InstallContextHelp(false);
            PLAT_WaitForAllDetachedPrograms();
            HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
            HELP_BrowserCommand[0] = HELP_LastCommandLine[0] = '\0';
        }
    } restored;
    UConfig.FreqCvtSameLO = 0;  // the right LO has a panel of its own
    UConfig.Mixer[1].FreqMixerEnabled = 1;
    form->Timer1Timer();
    ASSERT_TRUE(form->Ed_RightLoFreq->isVisible());
    QApplication::setActiveWindow(form);
    for (QLineEdit* edit : {form->Ed_LeftLoFreq, form->Ed_RightLoFreq}) {
        HELP_LastCommandLine[0] = '\0';
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F1);
        EXPECT_NE(std::string(HELP_LastCommandLine).find("circuits.htm#converter"), std::string::npos)
            << edit->objectName().toStdString() << ": " << HELP_LastCommandLine;
    }
}

// The quadrature filter wires open the filter window on the first filter; the extra node labels
// connect the info box to their nodes.
TEST_F(CircuitWindowPicture, FilterWiresAndExtraNodeLabels)
{
    UConfig.FftFilters.Filter[0].FftFilterOptions = CFG_FFTF_IQ_INPUT | CFG_FFTF_IQ_OUTPUT;
    form->Timer1Timer();
    for (const char* wire : {"Shp_Filt1Qin", "Shp_FiltQout"}) {
        FFTFILT_SetDisplayedChannel(1);
        QWidget* w = Widget(wire);
        ASSERT_TRUE(w->isVisible()) << wire;
        EXPECT_FALSE(w->toolTip().isEmpty()) << wire;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->mask().begin()->center());
        EXPECT_EQ(FftFilterDisplayedChannel, 0) << wire;
    }
    const struct {
        const char* Label;
        int Slot;
        const char* Hint;
    } labels[] = {{"Lab_X0", 18, "3rd input, raw"},
                  {"Lab_Y0", 19, "4th input, raw"},
                  {"Lab_X1", 12, "3rd input, preprocessed"},
                  {"Lab_Y1", 13, "4th input, preprocessed"}};
    for (const auto& l : labels) {
        QWidget* label = Widget(l.Label);
        ASSERT_NE(label, nullptr) << l.Label;
        EXPECT_EQ(label->toolTip().toStdString(), l.Hint);
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(UConfig.ConnectInfoText, l.Slot) << l.Label;
        EXPECT_TRUE(form->Mem_CircuitNodeInfo->isVisible());
        EXPECT_TRUE(form->Mem_CircuitNodeInfo->toPlainText().startsWith(QString(l.Label + 4) + ": ")) << l.Label;
    }
}

// The track bar's menu shows its range and narrows it within the allowed range; a click into
// the left LO's frequency connects the slider to that LO.
TEST_F(CircuitWindowPicture, SliderRangeMenuAndLoField)
{
    ASSERT_EQ(form->TrackBar1->minimum(), -100);  // Gain0 in dB
    auto* menu = form->findChild<QMenu*>("Popup_ValueSlider1");
    ASSERT_NE(menu, nullptr);
    const struct {
        const char* Item;
        const char* Typed;
        int Min, Max;
    } steps[] = {{"Pop_MinScrollRange", "-50", -50, 100},
                 {"Pop_MaxScrollRange", "40", -50, 40},
                 {"Pop_MaxScrollRange", "500", -50, 40}};  // outside the allowed range: refused
    for (const auto& step : steps) {
        emit form->TrackBar1->customContextMenuRequested(QPoint(5, 5));
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
        EXPECT_EQ(menu->findChild<QAction*>("Pop_MinScrollRange")->text(), QString("Min = %1").arg(form->TrackBar1->minimum()));
        EXPECT_EQ(menu->findChild<QAction*>("Pop_MaxScrollRange")->text(), QString("Max = %1").arg(form->TrackBar1->maximum()));
        const bool minimum = std::string(step.Item) == "Pop_MinScrollRange";
        test_support::WhenModal<TStringEditForm>([&](TStringEditForm* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), minimum ? "Slide range Min." : "Slide range Max.");
            EXPECT_EQ(d->Label->text().toStdString(), "( -100 ... 100 )");
            d->Edit->setText(step.Typed);
            d->accept();
        }, menu);
        QAction* item = menu->findChild<QAction*>(step.Item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
        EXPECT_EQ(form->TrackBar1->minimum(), step.Min) << step.Item << " " << step.Typed;
        EXPECT_EQ(form->TrackBar1->maximum(), step.Max) << step.Item << " " << step.Typed;
    }
    QTest::mouseClick(form->Ed_LeftLoFreq, Qt::LeftButton);
    EXPECT_EQ(form->Slider.SliderComponent, 1);
    EXPECT_EQ(UConfig.ConnectSlider1, 1);
    EXPECT_EQ(form->Combo_ConnSlider1->currentText().toStdString(), "Local Oscillator 1 frequency");
    EXPECT_EQ(form->Lab_Slider1Value->text().toStdString(), " Hz");
}

// Enter ends at the window wherever it was typed (an LO edit, the slider's value edit after it
// took its text, the window itself); other keys that no control takes pass on unchanged.
TEST_F(CircuitWindowPicture, EnterKeyEndsAtTheWindow)
{
    const struct {
        QWidget* Target;
        int Key;
        bool Taken;
    } cases[] = {{form->Ed_LeftLoFreq, Qt::Key_Return, true}, {form->Ed_RightLoFreq, Qt::Key_Enter, true},
                 {form, Qt::Key_Return, true},                 {form, Qt::Key_Enter, true},
                 {form->Ed_LeftLoFreq, Qt::Key_F5, false},     {form, Qt::Key_Escape, false}};
    for (const auto& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.Key, Qt::NoModifier);
        QApplication::sendEvent(c.Target, &press);
        EXPECT_EQ(press.isAccepted(), c.Taken) << c.Target->objectName().toStdString() << " key " << c.Key;
    }
    EXPECT_TRUE(form->isVisible());
    // The value edit stores what was typed, and its Enter goes no further either.
    ASSERT_EQ(form->Slider.SliderComponent, 5);
    form->Ed_Slider1Value->setFocus();
    form->Ed_Slider1Value->clear();
    QTest::keyClicks(form->Ed_Slider1Value, "-6");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->Ed_Slider1Value, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_NEAR(UConfig.Gain[0], std::pow(10.0, -6.0 / 20.0), 1e-6);
}

// A new decimated input rate moves the table's upper frequency limit at the next tick, with no
// setting changed; a rate not known yet (0) never makes it 0.
TEST_F(CircuitWindowPicture, NewInputRateMovesTheFrequencyLimitAtOnce)
{
    const double saved = SOUND_DecimatedSampleRate.load();
    for (const double rate : {24000.0, 96000.0, 11025.5}) {
        SOUND_DecimatedSampleRate.store(rate);
        form->Timer1Timer();
        EXPECT_DOUBLE_EQ(CIRCUIT_UpperFrequencyLimit, std::floor(std::floor(rate) / 2)) << rate;
    }
    SOUND_DecimatedSampleRate.store(0.0);
    form->Timer1Timer();
    EXPECT_GT(CIRCUIT_UpperFrequencyLimit, 10.0);
    SOUND_DecimatedSampleRate.store(saved);
    form->Timer1Timer();
}

// The monitor panel opens its scope; from the next tick on the panel and its source selector
// are green, and passive again once the scope is closed.
TEST_F(CircuitWindowPicture, MonitorPanelOpensItsScopeAndShowsIt)
{
    struct Removed {
        ~Removed()
        {
            APPUI_UnregisterChildForm(CHILD_INPUT_MONITOR);
            APPUI_UnregisterChildForm(CHILD_OUTPUT_MONITOR);
            UConfig.MonitorScopes = settings;
            APP_MonitorScopeSinks[0] = sinks[0];
            APP_MonitorScopeSinks[1] = sinks[1];
        }
        T_MonitorScopesConfig settings = UConfig.MonitorScopes;
        T_MonitorScopeSink sinks[2] = {APP_MonitorScopeSinks[0], APP_MonitorScopeSinks[1]};
    } removed;
    MONSCOPEUI_Install(nullptr);
    form->Timer1Timer();
    EXPECT_EQ(Read({"Pnl_InputMon", "colour", ""}), Passive());
    QTest::mouseClick(Widget("Pnl_InputMon"), Qt::LeftButton);
    ASSERT_TRUE(APP_ChildFormVisible(CHILD_INPUT_MONITOR));
    form->Timer1Timer();
    ExpectShows({{"Pnl_InputMon", "colour", kActive},
                 {"Pnl_InputMonitorSource", "colour", kActive},
                 {"Pnl_OutputMon", "colour", Passive()}});
    APPUI_ChildForm(CHILD_INPUT_MONITOR)->hide();
    form->Timer1Timer();
    EXPECT_EQ(Read({"Pnl_InputMon", "colour", ""}), Passive());
}

// On a running chain, the filter whose channel the filter window shows is "selected", the other
// one active; the left LO's frequency edit shows its mixer's state, also when only the mixer
// was switched off (from its popup) and its frequency stayed.
TEST_F(CircuitWindowPicture, RunningFiltersAndMixerShowTheirStates)
{
    SOUND_SetClock(nullptr);  // the card keeps the wall clock's time
    test_support::ScopedAlsaConfig alsa(test_support::AlsaTestPluginPcm("telvoro_paced", "rate 48000"));
    FILTCTRL_Install(nullptr);
    struct Removed {
        ~Removed() { FILTCTRL_Remove(); }
    } removed;
    FFTFILT_SetDisplayedChannel(0);  // as the program starts
    UConfig.StartDigitalFilter = 3;
    UConfig.DigitalFilterBypass = 0;
    UConfig.Mixer[0].FreqMixerEnabled = 1;
    UConfig.Mixer[0].MixerSideband = 0;
    UConfig.Mixer[0].MixerFrequency = 1000.0;
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    engine_test::OpenInputAsTheMainWindowDoes("telvoro_paced", SOUND_IO_ADC);
    ASSERT_TRUE(SoundDev->IsInputOpen()) << SoundDev->InputErrorText;
    // As the start-up applies the configuration: the filters built, the mixers set.
    FFTFILT_ApplyConfig();
    SOUND_ApplyCircuitSettings();
    SOUND_Thread = new TSoundThread(true);
    SOUND_Thread->Resume();
    struct Stopped {
        ~Stopped() { SOUND_TerminateAndDeleteThread(); }
    } stopped;
    const std::string selected = "#00ffff";
    auto loEdit = [this] { return form->Ed_LeftLoFreq->palette().color(QPalette::Base).name().toStdString(); };
    auto shows = [this](const std::vector<Shows>& expected, const std::function<std::string()>& lo, const std::string& loColour) {
        return engine_test::Eventually([&] {
            form->Timer1Timer();
            for (const Shows& s : expected) {
                if (Read(s) != s.Value) return false;
            }
            return lo() == loColour;
        });
    };
    EXPECT_TRUE(shows({{"Pnl_Filter1Left", "colour", kActive}, {"Pnl_Filter1Right", "colour", kActive}}, loEdit, kActive));
    // The first click makes the filter window, which then shows the right filter.
    ASSERT_FALSE(APP_ChildFormExists(CHILD_FILTER_CONTROL));
    QTest::mouseClick(Widget("Pnl_Filter1Right"), Qt::LeftButton);
    ASSERT_TRUE(APP_ChildFormVisible(CHILD_FILTER_CONTROL));
    EXPECT_EQ(FftFilterDisplayedChannel, 1);
    EXPECT_TRUE(shows({{"Pnl_Filter1Left", "colour", kActive}, {"Pnl_Filter1Right", "colour", selected}}, loEdit, kActive));
    QTest::mouseClick(Widget("Pnl_Filter1Left"), Qt::LeftButton);
    EXPECT_TRUE(shows({{"Pnl_Filter1Left", "colour", selected}, {"Pnl_Filter1Right", "colour", kActive}}, loEdit, kActive));
    APPUI_ChildForm(CHILD_FILTER_CONTROL)->hide();
    EXPECT_TRUE(shows({{"Pnl_Filter1Left", "colour", kActive}}, loEdit, kActive));
    // The mixer switched off from its popup: the LO keeps its frequency, its edit turns passive.
    QTest::mouseClick(Widget("Pnl_Mixer"), Qt::LeftButton);
    auto* menu = form->findChild<QMenu*>("Popup_FreqMixer");
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    QAction* enabled = menu->findChild<QAction*>("Menu_MixerEnable");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(enabled).center());
    ASSERT_EQ(UConfig.Mixer[0].FreqMixerEnabled, 0);
    const std::string passive = QWidget().palette().color(QPalette::Base).name().toStdString();
    EXPECT_TRUE(shows({{"Pnl_Mixer", "colour", Passive()}}, loEdit, passive));
    EXPECT_FLOAT_EQ(SOUND_FreqMixers[0].Frequency.load(), 1000.0f);
}

// The chain running on the real sound thread (a silent sound card of the tests' own ALSA
// plug-in), with the generator on both input adders, chain mode on, the triggered recorder
// writing and a limiter in each input black box: the window shows all of it, the adders that
// add the generator to silence without clipping, and the letter each box publishes (C for the
// box whose limiter clips the generator's tone, ? for the one whose limiter leaves it alone).
// The picture is saved where TELVORO_CIRCUIT_SCREENSHOT names.
TEST_F(CircuitWindowPicture, RunningChainWithGeneratorChainModeAndRecording)
{
    SOUND_SetClock(nullptr);  // the card keeps the wall clock's time
    test_support::TempDir dir;
    // A silent card: the file PCM reads its frames from the file, and past the file's end it
    // passes on what the plug-in captures (a full-scale ramp), so the file outlasts the test.
    const std::string frames = dir.file("quiet.raw");
    test_support::WriteFile(frames, std::string(48000 * 4 * 25, '\0'));
    test_support::ScopedAlsaConfig alsa(test_support::AlsaTestPluginPcm("telvoro_paced", "rate 48000") +
                                        test_support::AlsaFilePcm("telvoro_circuit", frames, "", "\"telvoro_paced\""));
    UConfig.StartSignalGenerator = 1;
    UConfig.ConnectGeneratorToInput = 3;
    UConfig.ConnectGeneratorToOutput = 0;
    UConfig.ChainBothChannels = 1;
    UConfig.DAC_Switches = CFG_DAC_STRAIGHT;
    // The generator's tone (0.3 of full scale) is above the left box's clip level (0.1) and
    // below the right one's (1.0); the level above the average is out of reach, since the
    // average of what the right box gets is near silence.
    UConfig.Blackbox[0].CompType = CFG_BB_HARD_LIMITER;
    UConfig.Blackbox[0].Limiter_dB_above_FS = -20.0;
    UConfig.Blackbox[0].Limiter_dB_above_AVRG = 200.0;
    UConfig.Blackbox[1].CompType = CFG_BB_HARD_LIMITER;
    UConfig.Blackbox[1].Limiter_dB_above_FS = 0.0;
    UConfig.Blackbox[1].Limiter_dB_above_AVRG = 200.0;
    UConfig.StreamOptions = 0;
    UConfig.RecorderFlags = CFG_RECORDER_TRIGGERED;
    UConfig.RecorderSource = NODE_L1;
    UConfig.PreTrigSeconds = 0.5;
    UConfig.PostTrigSeconds = 5.0;
    UConfig.TrigRecorderFileMode = CFG_RECORDER_FILE_SEQUENCE;
    UConfig.FileIndex = 0;
    std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s/rec_nnnn.wav", dir.path().c_str());
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "telvoro_circuit");
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_CircuitRequest.store(1);
    SOUND_UpdateAudioSettingsRequest.store(1);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    ASSERT_TRUE(SoundDev->IsInputOpen()) << SoundDev->InputErrorText;
    SOUND_PrepareWaveFileOutput(0);
    SOUND_Thread = new TSoundThread(true);
    SOUND_Thread->Resume();
    struct Stopped {
        ~Stopped()
        {
            SOUND_TerminateAndDeleteThread();
            SOUND_CloseRecorderFile();
            SOUND_ResetRecorder();
            SOUND_ResetBlackboxes();  // the limiters' averages and what the boxes published
        }
    } stopped;
    // As the main timer does: the recorder's pump, here with the trigger held.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        QTest::qWait(100);
        SOUND_TriggerRecorder(1);
        SOUND_DrainWaveSaveBuffer();
        form->Timer1Timer();
        if (Caption(Widget("Pnl_StreamOut"), "_Label2").rfind("REC: ", 0) == 0 &&
            SOUND_RecorderFile.GetParameterByID(AUDIO_PARAM_KILOBYTES) > 0 &&
            Read({"Pnl_Generator", "colour", ""}) == kActive) {
            break;
        }
    }
    form->ConnectInfoBox(26);
    form->Timer1Timer();
    ExpectShows({{"Pnl_Generator", "colour", kActive},
                 {"Pnl_SoundIn", "colour", kActive},
                 {"Pnl_SoundIn", "label0", "ADC"},
                 {"Pnl_ChainChannels", "caption", "R1"},
                 {"Shp_ChainL5R1", "visible", "shown"},
                 {"Img_LeftGeneratorSwitch", "picture", "Img_SwitchDownLeft"},
                 {"Img_RightGeneratorSwitch", "picture", "Img_SwitchDownLeft"},
                 {"Pnl_StreamOut", "label1", "Trig.Recorder"},
                 {"Pnl_StreamOut", "colour", "#ffc080"},
                 {"Shp_InputAdderL", "colour", kActive},
                 {"Shp_InputAdderR", "colour", kActive},
                 {"Pnl_LeftBlackBox1", "label0", "C"},
                 {"Pnl_RightBlackBox1", "label0", "?"},
                 {"Pnl_LeftBlackBox2", "label0", "?"},
                 {"Pnl_RightBlackBox2", "label0", "?"},
                 {"Pnl_LeftBlackBox1", "colour", kActive}});
    EXPECT_EQ(SOUND_InputAdderClips[0] + SOUND_InputAdderClips[1], 0);
    EXPECT_EQ(Caption(Widget("Pnl_StreamOut"), "_Label2").rfind("REC: ", 0), 0U);
    EXPECT_EQ(form->Mem_CircuitNodeInfo->toPlainText().section('\n', 0, 0).left(21).toStdString(),
              "Recorder: RECORDING: ");
    if (const char* shot = std::getenv("TELVORO_CIRCUIT_SCREENSHOT")) EXPECT_TRUE(form->grab().save(shot));
}

}  // namespace

}  // namespace circuit_window_picture_test
