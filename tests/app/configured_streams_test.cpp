// The start-up phases with settings that ask for the input stream: an input device that names a
// stream, or the option to connect the analysed stream at start, makes the program connect to
// it once the main loop runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "analysis/input/analysis_input.h"
#include "config/user_config.h"
#include "main_loop_harness.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace configured_streams_test {

namespace {

class ConfiguredStreams : public app_test::MainWindowHarness {
protected:
    // Runs the main loop on the wall clock for a while, so that a connection can be made.
    void RunFor(std::chrono::milliseconds span)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

struct StreamCase {
    const char* name;
    bool streamAsInputDevice;  // else the option to connect at start
};

class ConfiguredStreamCases : public ConfiguredStreams, public testing::WithParamInterface<StreamCase> {};

TEST_P(ConfiguredStreamCases, AStreamAskedForAtStartIsConnected)
{
    // Every request answered with "404 Not Found" at once.
    media_test::PythonServer server(media_test::kSlowHttpServer, "0");
    ASSERT_GT(server.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/live";
    if (GetParam().streamAsInputDevice) {
        test_support::WriteFile(data_.file("MCONFIG.INI"), "[SOUNDCARD]\nAudioInputDeviceOrDriver=" + url + "\n");
        test_support::WriteFile(data_.file("SETTINGS.INI"), "[SOUND_THREAD]\nStartSoundThread=0\n");
    } else {
        test_support::WriteFile(data_.file("SETTINGS.INI"),
                                "[SOUND_THREAD]\nStartSoundThread=0\n[WEB_STREAMS]\nAnalysedStream=" + url +
                                    "\nOptions=8192\n");
    }
    StartAndRunUp();
    RunFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(server.ReadLine(), "request 1");
    EXPECT_EQ(std::string(UConfig.AnalysedStream), url);
}

INSTANTIATE_TEST_SUITE_P(Settings, ConfiguredStreamCases,
                         testing::Values(StreamCase{"InputDevice", true}, StreamCase{"ConnectAtStart", false}),
                         [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace configured_streams_test
