// A tick harness for the main window's core: a fake clock that advances 10 ms per tick, a fake
// sound engine that records what the main window asks of it, a private data folder and
// runtime folder, and the window's start-up and shut-down driven without a window (the
// painters still need the application object for their fonts).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analyser.h"
#include "app/engine_link.h"
#include "app/main_form.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/shutdown.h"
#include "app/splash_screen.h"
#include "devices/receiver_sources.h"
#include "devices/sound_device.h"
#include "dsp/sample_ring.h"
#include "engine/sound_thread.h"
#include "platform/instance_info.h"
#include "support/gui_application.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace app_test {

using test_support::ScopedEnvironment;

// What the fake engine was asked, and what it answers.
struct FakeEngine {
    int housekeeping = 0;
    int inits = 0;
    int resumes = 0;
    int terminateAll = 0;
    int terminateThread = 0;
    int drains = 0;
    int initAudioDevices = 0;
    bool threadExists = false;
    bool threadSuspended = false;
    bool threadStops = true;  // false: the thread hangs at shut-down
    int loopExits = 0;
    bool overload = false;
    double nodeRate = 48000.0;
    double requestedRate = 0.0;
    std::string statusPost;
    std::vector<std::string> calls;  // in order
    std::function<void()> onTerminateThread;
    int componentStates[128] = {};

    void Install()
    {
        T_EngineLink& e = EngineLink;
        e.Init = [this] { ++inits; calls.push_back("Init"); };
        e.Housekeeping = [this] { ++housekeeping; };
        e.ThreadExists = [this] { return threadExists; };
        e.ThreadSuspended = [this] { return threadExists && threadSuspended; };
        e.CreateThread = [this] {
            threadExists = true;
            threadSuspended = true;
            calls.push_back("CreateThread");
        };
        e.ResumeThread = [this] {
            ++resumes;
            loopExits = 0;
            threadSuspended = false;
            calls.push_back("ResumeThread");
        };
        e.ThreadLoopExitCount = [this] { return loopExits; };
        e.TerminateAndDeleteThread = [this] {
            ++terminateThread;
            calls.push_back("TerminateAndDeleteThread");
            if (onTerminateThread) onTerminateThread();
            if (!threadStops) return false;
            threadExists = false;
            return true;
        };
        e.TerminateAll = [this] {
            ++terminateAll;
            calls.push_back("TerminateAll");
            threadExists = false;
        };
        e.DrainWaveSaveBuffer = [this] { ++drains; };
        e.TakeStatusLinePost = [this](std::string* text) {
            if (statusPost.empty()) return false;
            *text = statusPost;
            statusPost.clear();
            return true;
        };
        e.OverloadReported = [this] { return overload; };
        e.ClearOverload = [this] { overload = false; };
        e.GetNodeSampleRate = [this](int) { return nodeRate; };
        e.GetRecorderState = [] { return 0; };
        e.GetComponentState = [this](int c) { return c >= 0 && c < 128 ? componentStates[c] : 7; };
        e.SetComponentState = [this](int c, int s) {
            if (c >= 0 && c < 128) componentStates[c] = s;
        };
        e.GetNextTriggerTime = [](double) { return -1.0; };
        e.InitBigBuffers = [this](int) { calls.push_back("InitBigBuffers"); };
        e.RequestBigBufferCheck = [] {};
        e.RequestInitAudioDevices = [this] { ++initAudioDevices; };
        e.GetCalibratedInputRate = [this] { return nodeRate; };
        e.RequestedProcessRate = [this] { return requestedRate; };
    }
};

// A main window core started as the form starts it, on a fake clock.
class MainWindowHarness : public testing::Test {
protected:
    void SetUp() override
    {
        SplashScreen_ResetForTest();
        std::filesystem::create_directories(config_.path() + "/telvoro");
        test_support::WriteFile(config_.path() + "/telvoro/data_file_paths.txt", "data_files=" + data_.path() + "\n");
        T_SplashWindowHooks hooks;
        hooks.Create = [] { return static_cast<void*>(&InstanceInfo); };
        hooks.Repaint = [this] { splashTexts_.push_back(InstanceInfo.SplashText); };
        SplashScreen_SetWindowHooks(hooks);
        engine_.Install();
        for (std::atomic<T_BigBuf*>& ring : BigBuffers) BIGBUF_Delete(&ring);  // no rings yet
        MainLoopCycle = 0;  // as in a new process
        for (int a = 0; a < ANALYSER_COUNT; ++a) ANALYSER_Get(a).Reset();  // a new window's analysers
        // No input kind is left over from a test that analysed a file: the display would take the
        // file's rate as the input's.
        SOUND_InputKind.store(SOUND_IO_OFF);
        form_.Clock.NowUtc = [this] { return now_; };
        form_.Clock.Counter = [this] { return counter_; };
        form_.Clock.CounterFrequency = 1000000000;
    }
    void TearDown() override
    {
        if (form_.FormCreated != 0 && form_.FormClosed == 0) FormClose(form_);
        APP_ForgetMainWindow(form_);
        // The fake engine's TerminateAll frees nothing; the devices the window made go here.
        delete SoundDev;
        SoundDev = nullptr;
        RECEIVER_ReleaseSources();
        APP_ConnectEngine();
        SplashScreen_SetWindowHooks({});
        SplashScreen_ResetForTest();
    }

    // As the program entry starts the window.
    void Start(const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> all{"telvoro"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        APP_SetProcessArguments(all);
        SplashScreen_Open();
        MainWindow_Construct(form_, "Telvoro");
        FormCreate(form_);
        FormShow(form_);
    }
    // One timer call, 10 ms after the previous one.
    void Tick()
    {
        now_ += 0.01;
        counter_ += 10000000;
        Timer1Timer(form_);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) Tick();
    }
    // A second window started as the program starts it again after the first one closed, run
    // through the countdown into its main loop on the first one's clock.
    void StartAgain(T_MainWindow& second)
    {
        SplashScreen_ResetForTest();
        second.Clock = form_.Clock;
        form_.FormClosed = 1;
        APP_SetProcessArguments({"telvoro"});
        SplashScreen_Open();
        MainWindow_Construct(second, "Telvoro");
        FormCreate(second);
        FormShow(second);
        for (int i = 0; i < APP_STARTUP_COUNTDOWN + 5; ++i) Timer1Timer(second);
    }
    // Through the countdown into the main loop.
    void StartAndRunUp()
    {
        Start();
        Ticks(APP_STARTUP_COUNTDOWN);
    }

    test_support::TempDir data_;
    test_support::TempDir runtime_;
    test_support::TempDir config_;
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path()};
    ScopedEnvironment configVariable_{"XDG_CONFIG_HOME", config_.path()};
    std::vector<std::string> splashTexts_;
    FakeEngine engine_;
    T_MainWindow form_;
    double now_ = 1.7e9;
    int64_t counter_ = 1000000000;
};

}  // namespace app_test
