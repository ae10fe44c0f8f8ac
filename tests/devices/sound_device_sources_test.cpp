// The sound device's four inputs as registered sources: each under its own name and device
// type; an audio-I/O library and an ExtIO driver share the library device type, and the ExtIO
// source is taken once its driver is loaded; the sources answer for the device object as it is.
#include "devices/sound_device_sources.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "devices/aio_plugin_api.h"
#include "devices/input_source.h"
#include "devices/output_sink.h"
#include "devices/sound_device.h"

namespace sound_device_sources_test {

namespace {

// Checks the tables through which the program reaches the sound device: sources for input, sinks
// for output, each looked up by name or device type. The fixture puts its own CSound behind the
// global SoundDev and registers the entries; tests then call an entry's functions with its Context
// and compare the outcome with the device's state. Library paths reach the entries through the
// global MConfig, so tests that set one empty it again. As in the device's library tests, a second
// dlopen of a loaded library gives access to its counters and recordings.
const std::string kTests = std::string(TELVORO_BINARY_DIR) + "/tests/";

class SoundDeviceSources : public testing::Test {
protected:
    // SoundDev is replaced before registering, so the entries work on this test's device from the
    // start.
    void SetUp() override
    {
        saved = SoundDev;
        SoundDev = &device;
        SOUNDDEV_RegisterSources();
    }
    // Entries are released while SoundDev may still lead to this fixture's device; the previous
    // pointer returns last, before the device member is destroyed.
    void TearDown() override
    {
        SOUNDDEV_ReleaseSources();
        device.InClose();
        device.OutClose();
        SoundDev = saved;
    }
    // Gives the name of the source chosen for a type, or "(none)", since a std::string must not be
    // built from a null pointer.
    static std::string Selected(int type)
    {
        const T_InputSource* s = INPUTSRC_ForDeviceType(type);
        return s != nullptr ? s->Name : "(none)";
    }

    CSound device;
    CSound* saved = nullptr;
};

TEST_F(SoundDeviceSources, EachInputIsListedUnderItsNameAndType)
{
    std::vector<std::pair<std::string, int>> listed;
    // The callback captures nothing, so the vector travels through the void pointer argument.
    INPUTSRC_ForEach(
        [](const T_InputSource* s, void* arg) {
            static_cast<std::vector<std::pair<std::string, int>>*>(arg)->emplace_back(s->Name, s->DeviceType);
        },
        &listed);
    const std::vector<std::pair<std::string, int>> wanted = {{"Sound card", CFG_INPUT_SOUNDCARD},
                                                              {"Serial port", CFG_INPUT_SERIAL_PORT},
                                                              {"Audio-I/O library", CFG_INPUT_DLL},
                                                              {"ExtIO receiver", CFG_INPUT_DLL}};
    // Looks for name and type as a pair and ignores other entries, so further registered sources
    // do not fail the test.
    for (const auto& w : wanted) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), w), listed.end()) << w.first;
    }
    EXPECT_EQ(Selected(CFG_INPUT_SOUNDCARD), "Sound card");
    EXPECT_EQ(Selected(CFG_INPUT_SERIAL_PORT), "Serial port");
    // Two sources share this type; with no driver loaded the audio-I/O library is the one chosen.
    EXPECT_EQ(Selected(CFG_INPUT_DLL), "Audio-I/O library");
    // Registered again (the device made afresh), nothing is listed twice.
    SOUNDDEV_RegisterSources();
    int cards = 0;
    INPUTSRC_ForEach([](const T_InputSource* s, void* n) { *static_cast<int*>(n) += std::string(s->Name) == "Sound card"; },
                     &cards);
    EXPECT_EQ(cards, 1);
}

TEST_F(SoundDeviceSources, AnExtIODriverClaimsTheLibraryInputAndIsStoppedOnlyWhenRunning)
{
    ASSERT_EQ(AIO_Host_LoadDLL(&device.InputHost, (kTests + "aio_loop.so").c_str()), 0);
    EXPECT_EQ(Selected(CFG_INPUT_DLL), "Audio-I/O library");
    // The host is emptied before the ExtIO driver is loaded into it.
    AIO_Host_FreeDLL(&device.InputHost);
    // This handle keeps the simulator and its counters loaded after the host frees its own
    // reference, until the dlclose at the end.
    void* sim = dlopen((kTests + "extio_sim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sim, nullptr);
    auto configure = reinterpret_cast<void (*)(int, int32_t, int, int32_t, double, double, int, int, int)>(
        dlsym(sim, "extio_sim_Configure"));
    ASSERT_NE(configure, nullptr);
    configure(EXTIO_HW_AUDIO_16, 48000, 0, 0, 100.0, 0.0, 200, 0, 0);
    EXPECT_EQ(AIO_Host_LoadDLL(&device.InputHost, (kTests + "extio_sim.so").c_str()), 0);
    EXPECT_EQ(Selected(CFG_INPUT_DLL), "ExtIO receiver");
    // Stopping the source stops a running driver once, and leaves one that does not run alone.
    auto counts = reinterpret_cast<void (*)(int*, int*, int*, int*)>(dlsym(sim, "extio_sim_Counts"));
    ASSERT_NE(counts, nullptr);
    int open = 0, start = 0, stop = 0, close = 0;
    // The driver is loaded but Running is still 0, so the stop must not reach it and the count
    // stays 0.
    INPUTSRC_Stop(INPUTSRC_Find("ExtIO receiver"));
    counts(&open, &start, &stop, &close);
    EXPECT_EQ(stop, 0);
    // Setting the flag by hand is enough: the source goes by Running, calls the driver's stop once
    // and clears the flag.
    device.InputHost.Running.store(1);  // as after StartHW
    INPUTSRC_Stop(INPUTSRC_Find("ExtIO receiver"));
    counts(&open, &start, &stop, &close);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(device.InputHost.Running.load(), 0);
    AIO_Host_FreeDLL(&device.InputHost);
    // With the driver gone the choice falls back, so it is made from the host's present state at
    // each lookup.
    EXPECT_EQ(Selected(CFG_INPUT_DLL), "Audio-I/O library");
    dlclose(sim);
}

TEST_F(SoundDeviceSources, AFailedOpenLeavesTheDevicesCodeAndTextWithTheSource)
{
    const T_InputSource* library = INPUTSRC_Find("Audio-I/O library");
    ASSERT_NE(library, nullptr);
    // The source reads the library path from MConfig; T_InputOpen carries no path.
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s",
                  (kTests + "no_such_library.so").c_str());
    const T_InputOpen open{48000, 4096, "Telvoro1"};
    const int result = library->Open(library->Context, &open);
    EXPECT_NE(result, 0);
    EXPECT_EQ(INPUTSRC_ErrorCode(library), result);
    EXPECT_EQ(std::string(INPUTSRC_ErrorText(library)), "Failed to load " + kTests + "no_such_library.so");
    EXPECT_FALSE(INPUTSRC_IsRunning(library));
    library->ClearError(library->Context);
    EXPECT_EQ(INPUTSRC_ErrorCode(library), 0);
    // MConfig outlives the fixture, so the path must not remain for a later test.
    MConfig.AudioInputDeviceOrDriver[0] = '\0';
}

TEST_F(SoundDeviceSources, WithoutTheDeviceObjectNothingOpens)
{
    // Set to null after registration: the source is still found, but its functions must cope with
    // having no device.
    SoundDev = nullptr;
    const T_InputSource* card = INPUTSRC_Find("Sound card");
    ASSERT_NE(card, nullptr);
    const T_InputOpen open{48000, 4096, "Telvoro1"};
    EXPECT_NE(card->Open(card->Context, &open), 0);
    EXPECT_FALSE(INPUTSRC_IsRunning(card));
    // Even after the failed open the code is 0, because there is no device to hold one.
    EXPECT_EQ(INPUTSRC_ErrorCode(card), 0);
    EXPECT_STREQ(INPUTSRC_DeviceName(card), "");
}

// The two outputs are sinks of their own device types; an audio-I/O library opened through its
// sink plays what is written to it, and one that cannot be loaded leaves the device's code and
// text with the sink.
TEST_F(SoundDeviceSources, EachOutputIsASinkUnderItsNameAndType)
{
    std::vector<std::pair<std::string, int>> listed;
    OUTSINK_ForEach(
        [](const T_OutputSink* s, void* arg) {
            static_cast<std::vector<std::pair<std::string, int>>*>(arg)->emplace_back(s->Name, s->DeviceType);
        },
        &listed);
    const std::vector<std::pair<std::string, int>> wanted = {{"Sound card", CFG_INPUT_SOUNDCARD},
                                                              {"Audio-I/O library", CFG_INPUT_DLL}};
    for (const auto& w : wanted) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), w), listed.end()) << w.first;
    }
    // The serial port is registered as an input only, so no sink answers for its type.
    EXPECT_EQ(OUTSINK_ForDeviceType(CFG_INPUT_SERIAL_PORT), nullptr);
    // One release removes sinks and sources alike. TearDown calls it again, so a repeated release
    // has to be harmless.
    SOUNDDEV_ReleaseSources();
    EXPECT_EQ(OUTSINK_Find("Sound card"), nullptr);
    EXPECT_EQ(INPUTSRC_Find("Sound card"), nullptr);
}

TEST_F(SoundDeviceSources, TheLibrarySinkPlaysWhatIsWrittenToIt)
{
    const std::string path = kTests + "aio_loop.so";
    const T_OutputSink* sink = OUTSINK_ForDeviceType(CFG_INPUT_DLL);
    ASSERT_NE(sink, nullptr);
    std::snprintf(MConfig.AudioOutputDeviceOrDriver, sizeof MConfig.AudioOutputDeviceOrDriver, "%s", path.c_str());
    const T_OutputOpen open{48000, 16, 2, 1024, "Telvoro1"};
    ASSERT_EQ(sink->Open(sink->Context, &open), 0) << OUTSINK_ErrorText(sink);
    EXPECT_TRUE(OUTSINK_IsOpen(sink));
    EXPECT_EQ(sink->SampleRate(sink->Context), 48000);
    // Opened while the sink holds the library, so the recording read below is the one the sink's
    // writes filled.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto recorded = reinterpret_cast<int (*)(float*, int)>(dlsym(library, "aio_loop_Recorded"));
    ASSERT_NE(recorded, nullptr);
    const std::vector<float> left = {0.5f, 0.25f, -0.25f};
    const std::vector<float> right = {-0.5f, 0.125f, 1.0f};
    const float* const stereo[] = {left.data(), right.data()};
    int waited = -1;
    // Three stereo frames add 3 * 2 = 6 values, left before right in each frame.
    EXPECT_EQ(sink->Write(sink->Context, stereo, 2, 3, 100, &waited, nullptr), 3);
    EXPECT_EQ(sink->Write(sink->Context, stereo, 1, 2, 100, &waited, nullptr), 2);  // the left alone
    std::vector<float> values(16);
    // Six stereo values and two from the single-channel write make 8. Asking for 16 shows that
    // nothing more was recorded.
    ASSERT_EQ(recorded(values.data(), 16), 8);
    values.resize(8);
    EXPECT_EQ(values, (std::vector<float>{0.5f, -0.5f, 0.25f, 0.125f, -0.25f, 1.0f, 0.5f, 0.25f}));
    sink->Close(sink->Context);
    EXPECT_FALSE(OUTSINK_IsOpen(sink));
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    device.OutClose();
    // The host lets go of the library here, before the test closes its own handle.
    AIO_Host_FreeDLL(&device.OutputHost);
    dlclose(library);
}

TEST_F(SoundDeviceSources, ALibrarySinkThatCannotLoadLeavesTheCodeAndText)
{
    const T_OutputSink* sink = OUTSINK_Find("Audio-I/O library");
    ASSERT_NE(sink, nullptr);
    std::snprintf(MConfig.AudioOutputDeviceOrDriver, sizeof MConfig.AudioOutputDeviceOrDriver, "%s",
                  (kTests + "no_such_library.so").c_str());
    const T_OutputOpen open{48000, 16, 2, 1024, "Telvoro1"};
    // Unlike the library source, the sink's failure text does not name the path.
    EXPECT_EQ(sink->Open(sink->Context, &open), 2115);
    EXPECT_EQ(OUTSINK_ErrorCode(sink), 2115);
    EXPECT_STREQ(OUTSINK_ErrorText(sink), "Couldn't load AUDIO_IO DLL");
    EXPECT_FALSE(OUTSINK_IsOpen(sink));
    sink->ClearError(sink->Context);
    EXPECT_EQ(OUTSINK_ErrorCode(sink), 0);
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    // Without the device object nothing opens and the sink has nothing to tell.
    SoundDev = nullptr;
    // The sink pointer found earlier stays usable; now the failed open leaves code 0, where the
    // same call with a device left 2115.
    EXPECT_NE(sink->Open(sink->Context, &open), 0);
    EXPECT_FALSE(OUTSINK_IsOpen(sink));
    EXPECT_EQ(OUTSINK_ErrorCode(sink), 0);
    EXPECT_STREQ(OUTSINK_DeviceName(sink), "");
    EXPECT_EQ(sink->SampleRate(sink->Context), 0);
}

}  // namespace

}  // namespace sound_device_sources_test
