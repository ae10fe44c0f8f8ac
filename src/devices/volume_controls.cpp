// Starting the volume controls as programs of their own (argument vectors, never a shell).
#include "devices/volume_controls.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

#include "util/debug_log.h"

extern char** environ;

namespace {

// Starts the program found on PATH; its exit is collected by a thread of its own, so that it
// leaves no zombie behind however long it runs.
bool Start(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    UTL_WriteLog("Started %s (process %d)", args[0].c_str(), static_cast<int>(pid));
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool OpenControl(bool recording)
{
    // pavucontrol's pages: 3 output devices, 4 input devices.
    if (Start({"pavucontrol", recording ? "--tab=4" : "--tab=3"})) return true;
    return Start({"x-terminal-emulator", "-e", "alsamixer", "-V", recording ? "capture" : "playback"});
}

}  // namespace

bool OpenAudioInputControl()
{
    return OpenControl(true);
}

bool OpenAudioOutputControl()
{
    return OpenControl(false);
}
