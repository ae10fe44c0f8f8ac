// After the main window's start-up the engine's source registry lists every input the program
// can be set to: the sound device's four and the receivers, each from its own component row;
// its sink registry lists the sound device's two outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/input_devices.h"
#include "devices/input_source.h"
#include "devices/output_sink.h"
#include "devices/sound_device_sources.h"
#include "main_loop_harness.h"

namespace input_sources_startup_test {

namespace {

class InputSourcesAtStartUp : public app_test::MainWindowHarness {
protected:
    void TearDown() override
    {
        MainWindowHarness::TearDown();
        SOUNDDEV_ReleaseSources();
    }
};

TEST_F(InputSourcesAtStartUp, TheRegistryListsEveryInput)
{
    Start();
    std::vector<std::string> names;
    INPUTSRC_ForEach([](const T_InputSource* s, void* arg) { static_cast<std::vector<std::string>*>(arg)->push_back(s->Name); },
                     &names);
    for (const char* wanted : {"Sound card", "Serial port", "Audio-I/O library", "ExtIO receiver", "SDR-IQ", "Perseus"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    }
    const T_InputSource* card = INPUTSRC_ForDeviceType(CFG_INPUT_SOUNDCARD);
    ASSERT_NE(card, nullptr);
    EXPECT_STREQ(card->Name, "Sound card");
}

TEST_F(InputSourcesAtStartUp, TheSinkRegistryListsEveryOutput)
{
    Start();
    std::vector<std::string> names;
    OUTSINK_ForEach([](const T_OutputSink* s, void* arg) { static_cast<std::vector<std::string>*>(arg)->push_back(s->Name); },
                    &names);
    for (const char* wanted : {"Sound card", "Audio-I/O library"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    }
    const T_OutputSink* card = OUTSINK_ForDeviceType(CFG_INPUT_SOUNDCARD);
    ASSERT_NE(card, nullptr);
    EXPECT_STREQ(card->Name, "Sound card");
    const T_OutputSink* library = OUTSINK_ForDeviceType(CFG_INPUT_DLL);
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->Name, "Audio-I/O library");
}

}  // namespace

}  // namespace input_sources_startup_test
