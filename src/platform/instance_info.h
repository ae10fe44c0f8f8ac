// The running instance: its number among the copies of the program of this user, the splash
// texts, the program's folders and the desktop area. One record, InstanceInfo, read and
// written by the whole program on the main thread. Also the command line as the process got
// it, for the early switches and the command-line parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int APP_MAX_INSTANCES = 40;
constexpr int APP_SPLASH_TEXT_MAX = 80;

struct T_InstanceInfo {
    void* SplashWindow = nullptr;  // the splash window; null until it is created
    int32_t SplashVisible = 0;
    char SplashHeadline[APP_SPLASH_TEXT_MAX + 1] = "Loading Telvoro...";
    char SplashText[APP_SPLASH_TEXT_MAX + 1] = "please wait..";
    int32_t InstanceMutex = -1;  // the instance lock held by this process; -1 = none
    int32_t InstanceNr = 0;      // 0..39; 40 when every number was taken
    int32_t MainFormConstructed = 0;
    int32_t Closing = 0;  // 1 from the first step of the shut-down on
    std::string StartDirectory;
    // The data-files directory is kept apart, under a lock: see APP_DataFilesDirectory.
    char WindowTitle[256] = "";  // "T=" on the command line
    void* MainWindow = nullptr;
    void* AppInstance = nullptr;
    // The union of all monitors' rectangles in screen pixels, right and bottom inclusive.
    int32_t DesktopLeft = 0;
    int32_t DesktopRight = 1279;
    int32_t DesktopTop = 0;
    int32_t DesktopBottom = 767;
    int32_t AsioAllowed = 1;
    int32_t FirstOpen = 1;
};

extern T_InstanceInfo InstanceInfo;

// The data-files directory: the folder against which the program's file names are resolved
// (the program never changes its current directory, which all threads share). Until one is
// set, the current directory at the first call. Any thread may ask: it is kept under a lock and
// handed out as a copy.
std::string APP_DataFilesDirectory();
void APP_SetDataFilesDirectory(const std::string& directory);

// The process's arguments, kept by the program entry (also for WIN_GetArg). Argument 0 is the
// program.
void APP_SetProcessArguments(const std::vector<std::string>& arguments);

// The command line as one text, as the early switches and the "si" forwarding scan it: the
// arguments after the program, separated by one blank each; an argument that holds a blank is
// enclosed in double quotes.
const std::string& APP_RawCommandLine();

// The configuration files of this instance: "MCONFIG.INI" and "SETTINGS.INI" for instance 0,
// "MCONFIG<n+1>.INI" and "SETTING<n+1>.INI" for instance n above 0.
std::string APP_MachineConfigFileName(int instanceNr);
std::string APP_UserConfigFileName(int instanceNr);
