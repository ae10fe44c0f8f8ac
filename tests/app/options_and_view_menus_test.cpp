// The Options menu's device items by input and output kind, its GPS caption and check marks; the
// Components and View menus' check marks and window items; "Show command line"; and the update
// check's address and the browser started for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <memory>
#include <string>

#include "app/components_view_menus.h"
#include "app/options_menu_states.h"
#include "app/update_check.h"
#include "app/view_commands.h"
#include "app/window_registry.h"
#include "app_test_support.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "platform/process_spawn.h"
#include "references/gps_fix.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"
#include "util/command_line_args.h"

namespace options_and_view_menus_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// A form of the registry that only remembers whether it is shown, and on which page.
struct FakeForm {
    bool visible = false;
    std::string page;
    // Counts the calls of Show, so a test can tell one opening from several; `visible` alone would
    // look the same after both.
    int shows = 0;
    // The hooks capture `this`, so the form must stay at one address for as long as the registry
    // holds them. DeviceMenus therefore keeps each form behind a unique_ptr and clears the hooks
    // before the forms go.
    T_ChildFormHooks Hooks()
    {
        T_ChildFormHooks h;
        // Create and Exists both answer true, so the registry finds a window that is ready to use
        // although no widget is ever made.
        h.Create = [] { return true; };
        h.Exists = [] { return true; };
        h.Visible = [this] { return visible; };
        h.Show = [this] { visible = true; ++shows; };
        h.ShowNormal = [] {};
        h.Focus = [] {};
        h.Close = [this] { visible = false; };
        // Only the page name is kept; the second argument is dropped, so tests with this form
        // can't check it.
        h.ShowPage = [this](const std::string& name, const std::string&) { page = name; };
        h.CurrentPage = [this] { return page; };
        return h;
    }
};

// A program of the test's own that appends its argument count and each argument in brackets.
std::string FakeProgram(const TempDir& dir, const std::string& name)
{
    // The script and its record lie side by side in the temporary folder, for example
    // `pavucontrol` and `pavucontrol.args`.
    const std::string record = dir.file(name + ".args");
    const std::string path = dir.file(name);
    // One start with the single argument --tab=4 writes "1", then "[--tab=4]". The brackets keep
    // an argument with spaces recognisable as one. Everything is appended, so a second start adds
    // to the record instead of replacing it. The shell is named by its full path and runs only
    // echo and printf, which it has built in, so the script still works when PATH holds nothing
    // but the test's folder.
    WriteFile(path, "#!/bin/sh\necho \"$#\" >> \"" + record + "\"\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"" +
                        record + "\"; done\n");
    // Without the execute permission the file could not be started as a program.
    chmod(path.c_str(), 0700);
    // The result is the path of the record, not of the program; callers reach the program through
    // PATH.
    return record;
}

// What the started programs wrote once it is `expected`, waited for at most ten seconds (the
// volume controls are collected by a thread of their own).
std::string Recorded(const std::string& record, const std::string& expected)
{
    // The steady clock keeps the limit at ten seconds even if the system time is changed
    // meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    // The record is read before the time is looked at, so at least one read takes place. On a
    // timeout the last text read is returned, and the caller's comparison then prints what was
    // really written.
    while ((text = ReadFile(record)) != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return text;
}

// Runs the menu handlers on `form_` against the global configurations and fake registry windows.
// SetUp copies UConfig and MConfig and TearDown writes them back, so a test may change either
// freely.
class DeviceMenus : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        savedU_ = std::make_unique<T_UConfig>(UConfig);
        savedM_ = std::make_unique<T_MConfig>(MConfig);
    }
    void TearDown() override
    {
        // Must come before `forms_` is destroyed: the hooks point into those forms, and the
        // registry outlives the test.
        for (T_ChildForm f : used_) APP_SetChildFormHooks(f, {});
        UConfig = *savedU_;
        MConfig = *savedM_;
        // The command line is global too; one test sets arguments, so it is put back to the bare
        // program name.
        WIN_SetCommandLine({"telvoro"});
        AppTest::TearDown();
    }
    // Puts a fresh hidden form into the registry under this id. The reference stays valid until
    // the same id is registered again or the fixture ends.
    FakeForm& Register(T_ChildForm form)
    {
        forms_[form] = std::make_unique<FakeForm>();
        APP_SetChildFormHooks(form, forms_[form]->Hooks());
        used_.push_back(form);
        return *forms_[form];
    }
    // Menu states depend on these two device strings, so most tests set them before asking for a
    // state. snprintf cuts a text that is too long and still terminates it.
    static void SetDevices(const char* input, const char* output)
    {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", input);
        std::snprintf(MConfig.AudioOutputDeviceOrDriver, sizeof MConfig.AudioOutputDeviceOrDriver, "%s", output);
    }
    std::unique_ptr<T_UConfig> savedU_;
    std::unique_ptr<T_MConfig> savedM_;
    // Indexed by the T_ChildForm value; entries stay null for forms that the test did not
    // register.
    std::unique_ptr<FakeForm> forms_[CHILD_NUM_FORMS];
    std::vector<T_ChildForm> used_;
};

// Asks for the menu state anew for each pair of devices. Captions, Enabled and Checked are looked
// up with at(), which throws for an absent item, so a renamed or dropped item fails the test
// instead of comparing a default value.
TEST_F(DeviceMenus, DeviceItemCaptionsFollowTheDeviceKinds)
{
    struct Case {
        const char* input;
        const char* output;
        const char* inCaption;
        bool inEnabled;
        const char* outCaption;
        bool outEnabled;
    };
    // Input and output are judged separately, as the row with "COM3" and a tcp address shows.
    // Perseus and SDR-IQ enable only the input item; their output caption ends in "(n/a)". The
    // library names disable both items.
    const Case cases[] = {
        {"0 hw:0", "0 hw:0", "&Volume control for \"Record\" (audio in)", true,
         "Volume control for \"&Play\" (audio out)", true},
        {"Perseus", "Perseus", "Show control panel for PERSEUS", true, "Show control panel for PERSEUS (n/a)", false},
        {"SDR-IQ / SDR-14", "SDR-IQ / SDR-14", "Show control panel for SDR-IQ", true,
         "Show control panel for SDR-IQ (n/a)", false},
        {"None (off)", "None (off)", "Show control panel for input - currently 'None'", false,
         "Show control panel for output - currently 'None'", false},
        {"COM3", "tcp://host:1234", "Show control panel for input via 'COM' port", true,
         "Show control panel for output via TCP/IP", true},
        {"extio.dll", "extio.so", "Show control panel for audio-&input-DLL", false,
         "Show control panel for audio-&output-DLL", false},
    };
    for (const Case& c : cases) {
        SetDevices(c.input, c.output);
        const T_PopupState s = MI_OptionsClick(form_);
        EXPECT_EQ(s.Captions.at("Menu_AudioInputControl"), c.inCaption) << c.input;
        EXPECT_EQ(s.Enabled.at("Menu_AudioInputControl"), c.inEnabled) << c.input;
        EXPECT_EQ(s.Captions.at("Menu_AudioOutputControl"), c.outCaption) << c.output;
        EXPECT_EQ(s.Enabled.at("Menu_AudioOutputControl"), c.outEnabled) << c.output;
        // The SDR check mark follows the input kind and not whether the control item is enabled:
        // "extio.dll" is checked although its item is disabled, while "COM3" is enabled and stays
        // unchecked.
        const bool sdr = std::strcmp(c.input, "Perseus") == 0 || std::strcmp(c.input, "SDR-IQ / SDR-14") == 0 ||
                         std::strcmp(c.input, "extio.dll") == 0;
        EXPECT_EQ(s.Checked.at("MI_SDR_Config"), sdr) << c.input;
    }
}

// The input item must start the mixer with --tab=4 and the output item with --tab=3.
TEST_F(DeviceMenus, SoundCardItemsStartTheSystemVolumeControls)
{
    TempDir bin;
    const std::string record = FakeProgram(bin, "pavucontrol");
    // Replaces PATH by the test's folder, so the fake pavucontrol is found and a real one on the
    // machine is not.
    test_support::ScopedEnvironment path("PATH", bin.path());
    SetDevices("0 hw:0", "0 hw:0");
    EXPECT_TRUE(Menu_AudioInputControlClick(form_));
    // Waiting here before the second click also fixes the order of the two entries, as the record
    // is shared by both starts.
    EXPECT_EQ(Recorded(record, "1\n[--tab=4]\n"), "1\n[--tab=4]\n");
    EXPECT_TRUE(Menu_AudioOutputControlClick(form_));
    EXPECT_EQ(Recorded(record, "1\n[--tab=4]\n1\n[--tab=3]\n"), "1\n[--tab=4]\n1\n[--tab=3]\n");
}

// Neither pavucontrol nor alsamixer on PATH (a terminal alone does not do): the user is told
// what is missing instead of nothing happening.
TEST_F(DeviceMenus, WithoutAVolumeControlTheUserIsToldWhatIsMissing)
{
    TempDir bin;
    const std::string terminal = FakeProgram(bin, "x-terminal-emulator");
    test_support::ScopedEnvironment path("PATH", bin.path());
    std::vector<std::string> shown;
    // Collects the message texts only; the caption is ignored.
    form_.Hooks.MessageBox = [&shown](const char*, const char* text) { shown.emplace_back(text); };
    SetDevices("0 hw:0", "0 hw:0");
    EXPECT_FALSE(Menu_AudioInputControlClick(form_));
    EXPECT_FALSE(Menu_AudioOutputControlClick(form_));
    // Each of the two clicks must give exactly one message. The assertion stops the test before
    // the elements are indexed.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("pavucontrol"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("alsamixer"), std::string::npos) << shown[0];
    EXPECT_EQ(Recorded(terminal, ""), "");  // no terminal opened for a mixer that is not there
    // The hook holds a reference to the local `shown`, which is gone by the time TearDown runs.
    form_.Hooks.MessageBox = nullptr;
}

// With Perseus on both sides, either item brings up the one registered panel; the input item also
// selects the page "VFO".
TEST_F(DeviceMenus, PerseusInputOpensItsPanelAndItsOutputItemDoesNothing)
{
    FakeForm& perseus = Register(CHILD_PERSEUS_PANEL);
    SetDevices("Perseus", "Perseus");
    EXPECT_TRUE(Menu_AudioInputControlClick(form_));
    EXPECT_TRUE(perseus.visible);
    EXPECT_EQ(perseus.page, "VFO");
    // Hidden by hand, so that the next check can only pass if the output click shows the panel
    // again.
    perseus.visible = false;
    Menu_AudioOutputControlClick(form_);
    EXPECT_TRUE(perseus.visible);  // the same panel: the output belongs to the same receiver
    // With the output set to "None (off)" the click must report false and leave the panel hidden.
    SetDevices("0 hw:0", "None (off)");
    perseus.visible = false;
    EXPECT_FALSE(Menu_AudioOutputControlClick(form_));
    EXPECT_FALSE(perseus.visible);
}

// The caption depends on the port and the fix, the check mark on whether the receiver window is
// visible; the loop changes only the window and expects the same caption both times.
TEST_F(DeviceMenus, GpsCaptionAndCheckMarks)
{
    FakeForm& gps = Register(CHILD_GPS_RECEIVER);
    MConfig.GpsPortNumber = 0;
    for (bool open : {false, true}) {
        gps.visible = open;
        const T_PopupState s = MI_OptionsClick(form_);
        EXPECT_EQ(s.Captions.at("MI_GPS_Rx"), "GPS receiver: off (or invalid port) ... ");
        EXPECT_EQ(s.Checked.at("MI_GPS_Rx"), open);
    }
    MConfig.GpsPortNumber = 3;
    EXPECT_EQ(MI_OptionsClick(form_).Captions.at("MI_GPS_Rx"), "GPS receiver: waiting for position ... ");
    // A port given by its path keeps the number 0; with a valid fix the caption says so.
    MConfig.GpsPortNumber = 0;
    std::snprintf(MConfig.GpsFullPortName, sizeof MConfig.GpsFullPortName, "%s", "/dev/ttyACM0");
    GPS_Init(GPS_KIND_NMEA);
    EXPECT_EQ(MI_OptionsClick(form_).Captions.at("MI_GPS_Rx"), "GPS receiver: waiting for position ... ");
    // A GGA sentence for 48 degrees 7.038 minutes north, 11 degrees 31 minutes east. The 1 after
    // the E is the fix quality, meaning a valid position. strlen leaves the closing zero out of
    // the bytes handed over.
    char sentence[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    GPS_ProcessReceivedBytes(sentence, static_cast<int>(std::strlen(sentence)), 1.0, nullptr);
    // Makes sure the sentence was accepted first; otherwise a wrong caption below could come from
    // the parser as well as from the menu.
    ASSERT_NE(GPS_ReadFix().posValid, 0);
    EXPECT_EQ(MI_OptionsClick(form_).Captions.at("MI_GPS_Rx"), "GPS receiver: on, position ok ... ");
    // The GPS state lies outside UConfig and MConfig, so the fixture does not restore it.
    GPS_Init(0);
    MConfig.GpsFullPortName[0] = '\0';
    // One calibrator is enough for the check mark: SR is off and FO is on, yet Menu_SRcalib is
    // checked. With both audio stream flags at 0 the file server item stays unchecked.
    UConfig.SrCalEnabled = 0;
    UConfig.FoCalEnabled = 1;
    UConfig.ConsADCactive = 0;
    UConfig.ProdDACactive = 0;
    const T_PopupState s = MI_OptionsClick(form_);
    EXPECT_TRUE(s.Checked.at("Menu_SRcalib"));
    EXPECT_FALSE(s.Checked.at("Menu_AudioFileServer"));
}

// Takes three snapshots of the menu state: from the configuration with the registered windows
// hidden, after opening windows through their handlers, and after switching the watch window to
// its other page.
TEST_F(DeviceMenus, ViewAndComponentsCheckMarks)
{
    FakeForm& circuit = Register(CHILD_CIRCUIT);
    FakeForm& watch = Register(CHILD_WATCH);
    // Terminals are counted from zero in code and from one in item names: CHILD_TERMINAL1 + 2 and
    // the handler's argument 2 both belong to Menu_DigimodeTerminal3.
    FakeForm& terminal3 = Register(static_cast<T_ChildForm>(CHILD_TERMINAL1 + 2));
    bool left = false;
    // Captured by reference, so setting `left` later changes the answer without a new hook.
    form_.Hooks.IsLeftControlsVisible = [&] { return left; };
    form_.Hooks.IsBottomPanelVisible = [] { return true; };
    UConfig.LockWindows = 1;
    UConfig.SrCalEnabled = 1;
    UConfig.FoCalEnabled = 0;
    UConfig.StartSignalGenerator = 0;
    // The graph-only style must check the spectrum graph and leave the spectrogram unchecked.
    UConfig.Display[0].SpectrumStyleNPos = CFG_STYLE_GRAPH_ONLY;
    UConfig.Display[0].AmplitudeBar = 1;
    UConfig.Display[0].CorrelogramVisible = 0;
    SetDevices("SDR-IQ / SDR-14", "0 hw:0");
    UConfig.ReceiverPanelPosition.Visible = 1;  // recorded as open, not shown yet
    T_PopupState s = MI_ViewClick(form_);
    EXPECT_TRUE(s.Checked.at("MI_LockWindows"));
    EXPECT_FALSE(s.Checked.at("Menu_ViewCircuit"));
    EXPECT_FALSE(s.Checked.at("Menu_ViewLeftControls"));
    EXPECT_TRUE(s.Checked.at("Menu_ViewBottomControls"));
    EXPECT_TRUE(s.Checked.at("MI_SDR_Control"));
    EXPECT_TRUE(s.Enabled.at("MI_SDR_Control"));
    EXPECT_TRUE(s.Checked.at("Menu_SRCalibrator"));
    EXPECT_FALSE(s.Checked.at("Menu_FOCalibrator"));
    EXPECT_FALSE(s.Checked.at("MI_ViewSpectrogram"));
    EXPECT_TRUE(s.Checked.at("MI_ViewSpectrumGraph"));
    EXPECT_TRUE(s.Checked.at("MI_ViewAmplitudeBar"));
    EXPECT_FALSE(s.Checked.at("MI_ViewCorrelogram"));
    EXPECT_FALSE(s.Checked.at("Menu_DigimodeTerminal3"));
    EXPECT_FALSE(s.Checked.at("MI_SpectrumReplay"));
    EXPECT_EQ(s.Captions.at("MultiToneGenerator1"), "Test Signal &Generator (off)");

    Menu_ViewCircuitClick(form_);
    Menu_ViewPlotWindowClick(form_);
    Menu_DigimodeTerminalClick(form_, 2);
    left = true;
    UConfig.StartSignalGenerator = 1;
    SetDevices("0 hw:0", "0 hw:0");
    // A T_PopupState is a snapshot; the clicks and settings above show only after asking again.
    s = MI_ViewClick(form_);
    EXPECT_TRUE(s.Checked.at("Menu_ViewCircuit"));
    EXPECT_EQ(circuit.shows, 1);
    EXPECT_TRUE(s.Checked.at("Menu_ViewLeftControls"));
    // Plot window and watch list are two pages of the same form, so visibility alone can't decide
    // their check marks: only the item of the current page is checked. Once the click below
    // selects "TS_Grid", the marks change places.
    EXPECT_TRUE(s.Checked.at("Menu_ViewPlotWindow"));
    EXPECT_FALSE(s.Checked.at("Menu_ViewWatchList"));
    EXPECT_TRUE(s.Checked.at("Menu_DigimodeTerminal3"));
    EXPECT_TRUE(terminal3.visible);
    EXPECT_FALSE(s.Enabled.at("MI_SDR_Control"));  // a sound card has no receiver panel
    EXPECT_EQ(s.Captions.at("MultiToneGenerator1"), "Test Signal &Generator (ON)");
    Menu_ViewWatchListClick(form_);
    EXPECT_EQ(watch.page, "TS_Grid");
    s = MI_ViewClick(form_);
    EXPECT_TRUE(s.Checked.at("Menu_ViewWatchList"));
    EXPECT_FALSE(s.Checked.at("Menu_ViewPlotWindow"));
}

TEST_F(DeviceMenus, CalibratorItemsSelectTheirPages)
{
    FakeForm& calibrator = Register(CHILD_SR_CALIBRATOR);
    Menu_FOCalibratorClick(form_);
    EXPECT_EQ(calibrator.page, "TS_FOCalibrator");
    Menu_SRCalibratorClick(form_);
    EXPECT_EQ(calibrator.page, "TS_SRCalibrator");
    // Emptied because the page already has the expected name from the click before; a handler that
    // did nothing would pass otherwise.
    calibrator.page.clear();
    Menu_SRcalibClick(form_);
    EXPECT_EQ(calibrator.page, "TS_SRCalibrator");
}

TEST_F(DeviceMenus, HumFilterPanelBindsTheFirstBlackboxWithAHumFilter)
{
    // Starts with no hum filter at all. The search then gives 0, the same value as for a filter in
    // the first blackbox, so 0 does not prove that one exists.
    for (T_BlackboxConfig& b : UConfig.Blackbox) b.CompType = 0;
    EXPECT_EQ(FirstHumFilterBlackbox(), 0);
    UConfig.Blackbox[2].CompType = CFG_BB_HUM_FILTER;
    // A second filter behind the first shows that the lowest index wins: with entries 2 and 3 set,
    // the result is 2.
    UConfig.Blackbox[3].CompType = CFG_BB_HUM_FILTER;
    EXPECT_EQ(FirstHumFilterBlackbox(), 2);
    EXPECT_EQ(Menu_ShowHumFilterControlPanelClick(form_), -1);  // no panel in this registry
    Register(CHILD_HUM_FILTER);
    // With the form registered, the handler returns the index of the blackbox it bound instead of
    // -1.
    EXPECT_EQ(Menu_ShowHumFilterControlPanelClick(form_), 2);
}

TEST_F(DeviceMenus, CommandLineBoxWithAndWithoutArguments)
{
    std::string caption, text;
    form_.Hooks.MessageBox = [&](const char* c, const char* t) {
        caption = c;
        text = t;
    };
    WIN_SetCommandLine({"telvoro"});
    MI_ShowCmdLineClick(form_);
    EXPECT_EQ(caption, "Telvoro - Command Line");
    EXPECT_EQ(text, "Command line parameters :\r\n\n");
    // The program name is left out. Each further argument gets a line ended by "\r\n", and the
    // space inside "my settings.usr" does not split it.
    WIN_SetCommandLine({"telvoro", "u=my settings.usr", "si"});
    MI_ShowCmdLineClick(form_);
    EXPECT_EQ(text, "Command line parameters :\r\n\nu=my settings.usr\r\nsi\r\n");
}

TEST(UpdateCheck, AddressCarriesTheBuildDate)
{
    const std::string page = "https://example.org/telvoro/check4update.htm";
    EXPECT_EQ(UpdateCheckAddress(page, "Feb 28 2023"), page + "?CompDate=2023-02-28");
    // The day is padded with a space, as the compiler's __DATE__ does it; in the address it
    // becomes the two-digit "05".
    EXPECT_EQ(UpdateCheckAddress(page, "Dec  5 2031"), page + "?CompDate=2031-12-05");
    EXPECT_EQ(UpdateCheckAddress(page, "Xyz 28 2023"), page);  // unreadable: no query
}

TEST(UpdateCheck, OnlyTheClickStartsTheBrowserOnceWithTheAddressAlone)
{
    TempDir bin;
    const std::string record = FakeProgram(bin, "xdg-open");
    test_support::ScopedEnvironment path("PATH", bin.path());
    T_MainWindow form;
    const std::string page = "https://example.org/telvoro/check4update.htm";
    EXPECT_EQ(MI_CheckforUpdateClick(form, page, "Feb 28 2023"), 0);
    // The busy flag must be back at zero when the click returns, or it would still report a start
    // in progress.
    EXPECT_EQ(ShellExecuteBusy, 0);
    // Waits for the started script to end, so the record is complete and can be read once without
    // polling.
    PLAT_WaitForAllDetachedPrograms();
    EXPECT_EQ(ReadFile(record), "1\n[" + page + "?CompDate=2023-02-28]\n");
    // Without a configured page nothing is started.
    EXPECT_NE(MI_CheckforUpdateClick(form, "", "Feb 28 2023"), 0);
    PLAT_WaitForAllDetachedPrograms();
    // Programs append to the record, so an unchanged text proves that the second click started
    // nothing.
    EXPECT_EQ(ReadFile(record), "1\n[" + page + "?CompDate=2023-02-28]\n");
}

}  // namespace

}  // namespace options_and_view_menus_test
