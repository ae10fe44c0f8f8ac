// The volume controls: which program is started with which arguments, found on PATH. The
// programs here are scripts of the test's own that write down their arguments.
#include "devices/volume_controls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace volume_controls_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// A program that writes its name and arguments into `record`.
void FakeProgram(const TempDir& dir, const std::string& name, const std::string& record)
{
    const std::string path = dir.file(name);
    WriteFile(path, "#!/bin/sh\necho \"" + name + " $*\" > \"" + record + ".tmp\"\n/bin/mv \"" + record + ".tmp\" \"" + record +
                        "\"\n");
    chmod(path.c_str(), 0700);
}

// What the started program wrote, waited for at most ten seconds.
std::string Recorded(const std::string& record)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    while ((text = ReadFile(record)).empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return text;
}

TEST(VolumeControls, StartTheVolumeControlOrElseTheMixerInATerminal)
{
    struct Case {
        bool pavucontrol;
        bool input;
        const char* started;
    };
    const Case cases[] = {
        {true, true, "pavucontrol --tab=4\n"},
        {true, false, "pavucontrol --tab=3\n"},
        {false, true, "x-terminal-emulator -e alsamixer -V capture\n"},
        {false, false, "x-terminal-emulator -e alsamixer -V playback\n"},
    };
    for (const Case& c : cases) {
        TempDir bin;
        TempDir out;
        const std::string record = out.file("started");
        if (c.pavucontrol) FakeProgram(bin, "pavucontrol", record);
        FakeProgram(bin, "x-terminal-emulator", record);
        // The terminal is only started for a mixer that is there to run in it.
        FakeProgram(bin, "alsamixer", out.file("mixer_ran"));
        test_support::ScopedEnvironment path("PATH", bin.path());
        EXPECT_TRUE(c.input ? OpenAudioInputControl() : OpenAudioOutputControl());
        EXPECT_EQ(Recorded(record), c.started);
    }
    TempDir empty;
    test_support::ScopedEnvironment path("PATH", empty.path());
    EXPECT_FALSE(OpenAudioInputControl());  // neither is installed
}

}  // namespace

}  // namespace volume_controls_test
