// Starting the volume controls as programs of their own (argument vectors, never a shell).
#include "devices/volume_controls.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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

// True when an executable of that name lies in a folder of PATH.
bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool OpenControl(bool recording)
{
    // pavucontrol's pages: 3 output devices, 4 input devices.
    if (Start({"pavucontrol", recording ? "--tab=4" : "--tab=3"})) return true;
    // A terminal without the mixer would open and close at once.
    if (!OnPath("alsamixer")) return false;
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

const char* const kNoVolumeControlText =
    "No volume control could be started: neither \"pavucontrol\" nor \"alsamixer\" with a terminal "
    "(\"x-terminal-emulator\") was found.\n"
    "Install pavucontrol (or alsa-utils and a terminal) to set the recording and playback levels.";
