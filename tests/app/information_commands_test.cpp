// The "Help" menu's information commands: the audio device report by the kind of the configured
// input, and the message boxes and the about box they ask the main window for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/information_commands.h"
#include "app/start_stop_menu.h"
#include "app_test_support.h"
#include "config/machine_config.h"
#include "devices/perseus_control.h"
#include "devices/sdr14_control.h"
#include "devices/sound_device.h"
#include "platform/instance_info.h"
#include "util/help_launcher.h"

namespace information_commands_test {

namespace {

using app_test::AppTest;

// Replaces the global device pointers, the data folder and the configured input for each test, and
// collects the message boxes in boxes_ instead of showing them. A test picks the input by name
// with Input and decides itself which device objects exist.
class InformationCommands : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        savedDataDirectory_ = APP_DataFilesDirectory();
        // The blank in the folder name is deliberate test data: the report must show the path as
        // it is, without quotes.
        APP_SetDataFilesDirectory("/srv/telvoro data");
        InstanceInfo.StartDirectory = "/home/op";
        // The buffer has the size of the configuration field, so the saved name is never cut
        // short.
        std::snprintf(savedInput_, sizeof savedInput_, "%s", MConfig.AudioInputDeviceOrDriver);
        savedSound_ = SoundDev;
        savedSdr_ = SDR14Dev;
        savedPerseus_ = PerseusDev;
        SoundDev = nullptr;
        SDR14Dev = nullptr;
        PerseusDev = nullptr;
        form_.Hooks.MessageBox = [this](const char* caption, const char* text) {
            boxes_.push_back({caption, text});
        };
    }
    void TearDown() override
    {
        // The tests point these globals at their own local objects, which are gone by now. They
        // are replaced before the base class cleans up, so nothing there can follow a dangling
        // pointer.
        SoundDev = savedSound_;
        SDR14Dev = savedSdr_;
        PerseusDev = savedPerseus_;
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", savedInput_);
        APP_SetDataFilesDirectory(savedDataDirectory_);
        HELP_LastCommandLine[0] = '\0';
        AppTest::TearDown();
    }
    void Input(const char* name)
    {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", name);
    }

    // Holds copies of the texts, since the pointers given to the hook need not stay valid after
    // the call.
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> boxes_;
    std::string savedDataDirectory_;
    char savedInput_[sizeof MConfig.AudioInputDeviceOrDriver] = "";
    CSound* savedSound_ = nullptr;
    CSDR14Ctrl* savedSdr_ = nullptr;
    CPerseusCtrl* savedPerseus_ = nullptr;
};

TEST_F(InformationCommands, DeviceReportByTheKindOfTheInput)
{
    CSound sound;
    CSDR14Ctrl sdr;
    CPerseusCtrl perseus;
    // Every report ends with this, whatever the device: the start directory first, then the data
    // folder.
    const std::string folders = "\nCurrentWD= /home/op\nExecPath = /srv/telvoro data";
    const std::string soundCard =
        " Input  device : \n Output device: \n Channels:  \tIn=0, \tOut=0\n Samprate:  \tIn=0 Hz, \tOut=0 Hz\n"
        " Resolution: \tIn=0 bit, \tOut=0 bit\n Buffers:   \tIn=0*0,  \tOut=0*0 samples .";
    struct Case {
        const char* input;
        bool withObjects;
        std::string device;  // between the heading and the folders
    };
    // Without its object the sound card gets a line of its own, while a receiver leaves the middle
    // part empty.
    const std::vector<Case> cases = {
        {"default", true, soundCard},
        {"A: telvoro", true, soundCard},
        {"default", false, "\tSoundcard-device not allocated."},
        // A receiver never opened: the serial number is unknown; the nominal clock, which is also
        // the rate of its real (not complex) output.
        {"SDR-IQ / SDR-14", true,
         "\tSDR-IQ / SDR-14:\n\tSerial Number:  \t??????\n\tADC clock  : \t66666667.000000 Hz\n\tOutput rate: "
         "\t66666667.000000 samples/sec\n\tLast error msg: \t ."},
        {"SDR-IQ / SDR-14", false, ""},
        // A receiver never opened: the serial number is unknown, the rate the one before any
        // rate index was chosen.
        {"Perseus", true,
         "\tPERSEUS:\n\tSerial Number:  \t??????\n\tOutput rate: \t100000.000000 samples/sec\n\tLast error msg: \t ."},
        {"Perseus", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Input(c.input);
        // All three objects are present or absent together, so the report can choose its device
        // only by the configured name, not by which pointer happens to be set.
        SoundDev = c.withObjects ? &sound : nullptr;
        SDR14Dev = c.withObjects ? &sdr : nullptr;
        PerseusDev = c.withObjects ? &perseus : nullptr;
        EXPECT_EQ(APP_AudioDeviceReport(), "Currently opened device...\n" + c.device + folders);
    }
}

TEST_F(InformationCommands, MessageBoxesAndTheAboutBox)
{
    CSound sound;
    SoundDev = &sound;
    Input("default");
    MI_ASysInfoClick(form_);
    // The command line is written directly, so the menu item has something to show without a
    // browser being started.
    std::snprintf(HELP_LastCommandLine, sizeof HELP_LastCommandLine, "%s",
                  "xdg-open \"file:///usr/share/telvoro/html/index.htm\"");
    MI_LastBrowserCmdClick(form_);
    // Fatal on a wrong count, because the lines below index both boxes.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].caption, "Telvoro - Audio Device Info");
    // Compared with a fresh report: this checks only that the menu item passes the report on, as
    // its wording is covered by the test above.
    EXPECT_EQ(boxes_[0].text, APP_AudioDeviceReport());
    EXPECT_EQ(boxes_[1].caption, "Telvoro - Last Help Browser Commandline");
    EXPECT_EQ(boxes_[1].text, "xdg-open \"file:///usr/share/telvoro/html/index.htm\"");

    int aboutBoxes = 0;
    form_.Hooks.ShowAboutBox = [&] { ++aboutBoxes; };
    About1Click(form_);
    EXPECT_EQ(aboutBoxes, 1);
    MultiToneGenerator1Click();  // no generator window yet: nothing happens
}

}  // namespace

}  // namespace information_commands_test
