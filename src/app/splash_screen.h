// The splash module: the small window that shows the progress of start-up and shut-down, and
// the three start-up duties that come before anything reads a file: finding the data-files
// directory, reading the early command-line switches ("debug", "inst=", "noasio") and claiming
// an instance number. It works before the main window exists and after it is gone.
//
// The window itself is drawn by the user interface, which installs its hooks; without hooks
// (tests, a program that has no screen yet) the texts are kept and nothing is shown.
#pragma once

#include <functional>
#include <string>

struct T_SplashWindowHooks {
    // Creates the window when it does not exist; fills the desktop fields of InstanceInfo.
    // Returns the window (null when none could be made).
    std::function<void*()> Create;
    std::function<void()> Show;     // in its normal size, repainted
    std::function<void()> Hide;
    std::function<void()> Repaint;  // the two texts changed
    std::function<void(const char*)> SetCaption;
    // Handles the pending window events of this thread (at most about 2,000).
    std::function<void()> PumpMessages;
    // A modal message with an OK button.
    std::function<void(const char* caption, const char* text)> MessageBox;
};

void SplashScreen_SetWindowHooks(const T_SplashWindowHooks& hooks);

// On the first call the start-up duties; on every call creates the window when it does not
// exist, shows it and sets SplashVisible.
void SplashScreen_Open();
void SplashScreen_SetCaption(const char* caption);
// Copies each text that is not null (at most 80 characters); a second text also goes to the
// debug log while it runs. Repaints a visible window.
void SplashScreen_SetText(const char* headline, const char* text);
void SplashScreen_Show();
void SplashScreen_Hide();
void SplashScreen_ReleaseInstanceMutex();
void SplashScreen_PumpMessages();
// Starts the debug log "debug_run_log.txt" in the data-files directory.
void SplashScreen_StartDebugLog();
// Sets the data-files directory: the folder named by a "data_files=" line of a
// "data_file_paths.txt" in the program's folder or in the user's configuration folder
// ($XDG_CONFIG_HOME/telvoro); else the program's folder when the program may write there;
// else $XDG_DATA_HOME/telvoro, created with copies of the data folders the program ships.
void SplashScreen_ReadDataFilePaths();
// The "si" forwarding and the instance checks; true when this process shall run.
bool CheckInstanceAndForwardCommands();
// True when CheckInstanceAndForwardCommands refused this process (its "inst=" number is in use,
// or every number is), not when it handed its command line to the first instance.
bool SplashScreen_InstanceRefused();

// The instance number that "inst=" asked for (0..39), or -1 when the switch was not given or
// named no number within 1..40.
int SplashScreen_RequestedInstance();

// Reads the "data_files" line of a "data_file_paths.txt" into *directory; false when the file
// cannot be read or names no directory. A relative name is taken relative to the file's folder.
bool SplashScreen_ReadDataFilePathsFile(const char* fileName, std::string* directory);

// Forgets the start-up duties done (tests run them again).
void SplashScreen_ResetForTest();
