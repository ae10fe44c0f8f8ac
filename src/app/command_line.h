// The command line after the early switches: what each argument means (settings files, the
// window title, audio files and stream addresses for the play list, interpreter commands, and
// the "wait", "quit" and "nomenu" switches), the two passes over the program's own arguments,
// the arguments of a command line forwarded by a second instance, and what the main timer
// does with the requests they leave. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How an argument reaches the handler.
constexpr int CMDLINE_PASS1 = 0;      // from the main window's constructor: commands are queued
constexpr int CMDLINE_PASS2 = 1;      // after a "wait": commands run at once
constexpr int CMDLINE_FORWARDED = 2;  // from another instance: commands run at once

constexpr int CMDLINE_MAX_ARG = 255;
constexpr int CMDLINE_MAX_QUEUED = 8;
constexpr int CMDLINE_MAX_QUEUED_LENGTH = 80;
constexpr int CMDLINE_MAX_PLAYLIST_ADDS = 1000;

// What the arguments leave for the start-up, the main timer and the shut-down.
struct T_CommandLineRequests {
    char MachineConfigFile[256];  // "MCONFIG.INI" unless "m=" named another
    char UserConfigFile[256];     // empty = the default name; "u=" or a ".usr" argument
    int32_t QuitRequest;
    int32_t WaitIndex;  // 0 = none; else the argument at which pass 2 starts
    int32_t NoMenuRequest;
    char QueuedCommands[CMDLINE_MAX_QUEUED][CMDLINE_MAX_QUEUED_LENGTH + 1];
    int32_t QueuedCommandCount;
    std::vector<std::string> ImageArgs;  // ".jpg" and ".bmp" arguments, only collected
    // The sound thread was off (a saved setting) and started only to read the command line's
    // files: the exit keeps the saved setting as it was.
    int32_t SoundThreadStartedForFiles;
};

extern T_CommandLineRequests CommandLineRequests;

// Play-list entries added by the command line since the main timer last started the play
// list (at most 1000). While it is above 0 the configuration does not load the saved list.
extern int32_t CmdLineAudioFileCount;

// Back to the state before any argument: the machine file "MCONFIG.INI", no user file, no
// requests, nothing queued.
void CMDLINE_Reset();

// Handles one argument (execute: CMDLINE_PASS1, CMDLINE_PASS2 or CMDLINE_FORWARDED; index:
// the argument's position, 0 for forwarded ones). Returns 1 when it set a wait index.
int SPECDISP_HandleCommandLineArg(int execute, int index, const char* text);

// Walks the program's arguments (WIN_GetArgCount, WIN_GetArg): from argument 1, or from the
// pending wait index, which is then cleared; stops after an argument that set a new wait index.
// The first pass also names the arguments beyond those that WIN_GetArg hands out, in the error
// history and on standard error.
void SPECDISP_ParseCommandLine(int execute);

// The main timer's command-line work once start-up is over, after the forwarded command lines
// were handled: opens the play list that the command line filled, runs pass 2 when a "wait" is
// pending and no file, stream or serial-port analysis runs any more, closes the main window
// on "quit" under the same condition, hides the menus on "nomenu", and runs the queued
// commands. Returns true when the main window is being closed (the tick ends).
bool CMDLINE_ServiceMainTimer();

// The program's arguments with every relative file argument (an audio file, a settings
// profile, an image; not a stream address, a switch, an assignment or a command) made absolute
// against folder, the current directory the program was started in. The names then mean the
// same wherever they are resolved, also in the first instance that "si" hands them to.
// Argument 0 stays as it is.
std::vector<std::string> CMDLINE_WithAbsoluteFileNames(const std::vector<std::string>& args,
                                                       const std::string& folder);

// The text that a second instance started with "si" hands to the first: the arguments after
// the switch, joined by blanks, an argument with a blank enclosed in double quotes (the
// receiver's token reader splits it again).
std::string CMDLINE_JoinArgsForForwarding(const std::vector<std::string>& args, size_t first);

// Sends that text to the first instance's message end point (code "cmd0"). Returns 1 when it
// was delivered, 0 when no first instance listens, or the refusal of an over-long text.
uint32_t CMDLINE_ForwardToFirstInstance(const std::string& text);
