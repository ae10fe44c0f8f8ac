// The command-line grammar in each of its three modes (first pass, second pass after "wait",
// forwarded from another instance), the walk over the arguments, and what the main timer does
// with the requests.
#include <functional>
#include <string>
#include <vector>

#include "app_test_support.h"

namespace command_line_test {

namespace {

using app_test::AppTest;
using app_test::g_probeCalls;

// Passes each argument straight to the handler with its position, counted from 1 as argument 0
// would be the program name. This goes around SPECDISP_ParseCommandLine, so nothing stops at
// "/wait". Tests of the walk itself set a command line and call the parser instead.
void Handle(int mode, const std::vector<std::string>& args)
{
    int index = 1;
    for (const std::string& a : args) SPECDISP_HandleCommandLineArg(mode, index++, a.c_str());
}

// Copies the names into strings, so that a whole list can be compared by content and in order with
// one EXPECT_EQ.
std::vector<std::string> PlayListNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < AudioPlayList.Count; ++i) names.emplace_back(AudioPlayList.Entries[i].Name);
    return names;
}

// Reads the queue without running or emptying it. CMDLINE_ServiceMainTimer is what runs the
// commands and sets the count back to 0.
std::vector<std::string> Queued()
{
    std::vector<std::string> q;
    for (int i = 0; i < CommandLineRequests.QueuedCommandCount; ++i) {
        q.emplace_back(CommandLineRequests.QueuedCommands[i]);
    }
    return q;
}

// The tests share global state (requests, play list, titles, sound flags), so they count on the
// SetUp of AppTest for a known start. Some call SetUp() again halfway for the same reason.
class CommandLine : public AppTest {};

// One argument in the first pass: what it leaves behind.
struct ArgCase {
    // A plain pointer: a case built from a std::string needs that string to outlive the table.
    const char* arg;
    // Command text as it is stored, without the leading switch character: "/inst=3" is queued as
    // "inst=3".
    std::vector<std::string> queued;
    std::vector<std::string> playList;
    // "MCONFIG.INI" is what stands here when the argument chose no other file.
    const char* machineFile;
    // Empty when the argument chose no user settings file.
    const char* userFile;
    int quit;
    // Position of the argument after "wait", where the second pass goes on; 0 when no wait was
    // requested.
    int wait;
    int noMenu;
};

// Covers each kind of argument on its own: switch words, queued commands, assignments, settings
// files, audio files and network addresses. Every row lists all the effects, so an argument that
// lands in two places fails as well.
TEST_F(CommandLine, FirstPassTable)
{
    const std::vector<ArgCase> cases = {
        {"/q", {}, {}, "MCONFIG.INI", "", 1, 0, 0},
        {"/quit", {}, {}, "MCONFIG.INI", "", 1, 0, 0},
        {"/Quit", {"Quit"}, {}, "MCONFIG.INI", "", 0, 0, 0},  // exact comparison
        {"\\w", {}, {}, "MCONFIG.INI", "", 0, 6, 0},
        {"/wait", {}, {}, "MCONFIG.INI", "", 0, 6, 0},
        {"/nomenu", {}, {}, "MCONFIG.INI", "", 0, 0, 1},
        {"/debug", {}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"/si", {}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"/inst=3", {"inst=3"}, {}, "MCONFIG.INI", "", 0, 0, 0},  // the handler does not skip it
        {"/noasio", {"noasio"}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"/cfg.x=1", {"cfg.x=1"}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"cfg.x=1", {"cfg.x=1"}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"m=other.ini", {}, {}, "other.ini", "", 0, 0, 0},
        {"u=mine.ini", {}, {}, "MCONFIG.INI", "mine.ini", 0, 0, 0},
        {"x=what", {}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"m=", {}, {}, "MCONFIG.INI", "", 0, 0, 0},  // too short for an assignment: a file without '.'
        {"evening.usr", {}, {}, "MCONFIG.INI", "evening.usr", 0, 0, 0},
        {"a.wav", {}, {"a.wav"}, "MCONFIG.INI", "", 0, 0, 0},
        {"B.MP3", {}, {"B.MP3"}, "MCONFIG.INI", "", 0, 0, 0},
        {"c.ogg", {}, {"c.ogg"}, "MCONFIG.INI", "", 0, 0, 0},
        {"http://host/live.ogg", {}, {"http://host/live.ogg"}, "MCONFIG.INI", "", 0, 0, 0},
        {"HTTP://host/stream.aspx", {}, {"HTTP://host/stream.aspx"}, "MCONFIG.INI", "", 0, 0, 0},
        {"http://host/nodot", {}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"http://host/pic.jpg", {}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"notes.txt", {}, {}, "MCONFIG.INI", "", 0, 0, 0},
        {"README", {}, {}, "MCONFIG.INI", "", 0, 0, 0},
    };
    for (const ArgCase& c : cases) {
        // Without both resets a row would inherit the queue, quit flag or files of the row before
        // it.
        CMDLINE_Reset();
        PLAYLIST_Clear(&AudioPlayList);
        // Position 5 is arbitrary but not 0 or 1, so that the wait rows can show the rule: a wait
        // at 5 stores 6, the position after it.
        SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, 5, c.arg);
        EXPECT_EQ(Queued(), c.queued) << c.arg;
        EXPECT_EQ(PlayListNames(), c.playList) << c.arg;
        EXPECT_STREQ(CommandLineRequests.MachineConfigFile, c.machineFile) << c.arg;
        EXPECT_STREQ(CommandLineRequests.UserConfigFile, c.userFile) << c.arg;
        EXPECT_EQ(CommandLineRequests.QuitRequest, c.quit) << c.arg;
        EXPECT_EQ(CommandLineRequests.WaitIndex, c.wait) << c.arg;
        EXPECT_EQ(CommandLineRequests.NoMenuRequest, c.noMenu) << c.arg;
    }
    EXPECT_TRUE(g_probeCalls.empty());  // nothing ran in the first pass
}

// A leading slash can start either a switch or an absolute path. "/sr.wav.x" shows that the
// extension has to stand at the end: it ends in ".x" and names no existing file, so it is queued
// as a command.
TEST_F(CommandLine, AbsolutePathsAreFilesNotSwitches)
{
    // A file that exists is a file whatever its name; a missing one is a file when it has the
    // extension of a file argument. Switch words stay switches.
    const std::string existing = std::string(TELVORO_SOURCE_DIR) + "/README.md";
    // The third row points into the string declared above, which lives until the end of the test.
    const std::vector<ArgCase> cases = {
        {"/home/me/rec.wav", {}, {"/home/me/rec.wav"}, "MCONFIG.INI", "", 0, 0, 0},
        {"/tmp/Evening.USR", {}, {}, "MCONFIG.INI", "/tmp/Evening.USR", 0, 0, 0},
        {existing.c_str(), {}, {}, "MCONFIG.INI", "", 0, 0, 0},  // exists, not an audio file
        {"/quit", {}, {}, "MCONFIG.INI", "", 1, 0, 0},
        {"/sr.wav.x", {"sr.wav.x"}, {}, "MCONFIG.INI", "", 0, 0, 0},
    };
    for (const ArgCase& c : cases) {
        CMDLINE_Reset();
        PLAYLIST_Clear(&AudioPlayList);
        SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, 5, c.arg);
        EXPECT_EQ(Queued(), c.queued) << c.arg;
        EXPECT_EQ(PlayListNames(), c.playList) << c.arg;
        EXPECT_STREQ(CommandLineRequests.UserConfigFile, c.userFile) << c.arg;
        EXPECT_EQ(CommandLineRequests.QuitRequest, c.quit) << c.arg;
    }
}

// Image names go into a list of their own, in the order given and whatever the case of the
// extension, and do not reach the play list.
TEST_F(CommandLine, ImageArgumentsAreOnlyCollected)
{
    Handle(CMDLINE_PASS1, {"shot.JPG", "pic.bmp"});
    EXPECT_EQ(CommandLineRequests.ImageArgs, (std::vector<std::string>{"shot.JPG", "pic.bmp"}));
    EXPECT_EQ(AudioPlayList.Count, 0);
}

// The longest argument accepted has 255 characters. The empty one and the one of 256 are skipped
// without stopping those that follow.
TEST_F(CommandLine, ArgumentsOfNoOrTooManyCharactersAreIgnored)
{
    const std::string longName = std::string(252, 'a') + ".wav";  // 256 characters
    Handle(CMDLINE_PASS1, {"", longName, std::string(251, 'b') + ".wav"});
    ASSERT_EQ(AudioPlayList.Count, 1);
    // The full 255 characters show that the name was stored whole, not cut to fit.
    EXPECT_EQ(std::string(AudioPlayList.Entries[0].Name).size(), 255U);
}

// The two limits act differently: a command that is too long is cut, while one that finds the
// queue full is lost as a whole.
TEST_F(CommandLine, FirstPassQueuesEightCommandsOfEightyCharacters)
{
    const std::string longCommand = "cfg." + std::string(100, 'x');
    for (int i = 0; i < 9; ++i) {
        // The long command has 4 + 100 = 104 characters, of which 80 are kept. It takes the first
        // slot, "cfg.n=1" to "cfg.n=7" take the other seven, and "cfg.n=8" finds no room.
        const std::string command = i == 0 ? longCommand : "cfg.n=" + std::to_string(i);
        SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, i + 1, command.c_str());
    }
    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 8U);
    EXPECT_EQ(queued[0], longCommand.substr(0, 80));
    EXPECT_EQ(queued[7], "cfg.n=7");  // the ninth was dropped
}

// The length counts the title without its prefix: "abcd" is ignored, "abcde" is taken. Lower-case
// "t=" changes the caption alone; upper-case "T=" also sets the window title of the instance and
// the application title.
TEST_F(CommandLine, TitleNeedsFiveCharactersAndAConstructedWindow)
{
    struct TitleCase {
        const char* arg;
        const char* caption;
        const char* windowTitle;
        const char* appTitle;
    };
    const std::vector<TitleCase> cases = {
        {"t=abcd", "", "", ""},
        {"t=abcde", "abcde", "", ""},
        {"T=abc", "", "", ""},
        {"T=abcde", "abcde", "abcde", "abcde"},
    };
    for (const TitleCase& c : cases) {
        // Clears the titles of the previous row; otherwise "T=abc", which must change nothing,
        // would still find "abcde" from the row before.
        SetUp();
        SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, 1, c.arg);
        EXPECT_EQ(MainWindowCaption, c.caption) << c.arg;
        EXPECT_STREQ(InstanceInfo.WindowTitle, c.windowTitle) << c.arg;
        EXPECT_EQ(ApplicationTitle, c.appTitle) << c.arg;
    }
    SetUp();
    // With no main window built yet, the title is dropped even though it is long enough.
    InstanceInfo.MainFormConstructed = 0;
    SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, 1, "T=early title");
    EXPECT_EQ(MainWindowCaption, "");
    SetUp();
    // The same holds while the program is closing, here in the second pass.
    InstanceInfo.Closing = 1;
    SPECDISP_HandleCommandLineArg(CMDLINE_PASS2, 1, "T=late title");
    EXPECT_EQ(MainWindowCaption, "");
}

// The flag protects a caption set by a script from "t=" but not from "T=".
TEST_F(CommandLine, ScriptCaptionWinsOverLowerCaseTitleOnly)
{
    CaptionSetByScript = 1;
    MainWindowCaption = "from script";
    SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, 1, "t=lower case");
    EXPECT_EQ(MainWindowCaption, "from script");
    SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, 1, "T=upper case");
    EXPECT_EQ(MainWindowCaption, "upper case");  // set as the window text regardless
    EXPECT_STREQ(InstanceInfo.WindowTitle, "upper case");
}

// The first file of a command line replaces what the list held; later ones are appended up to the
// limit of 1000.
TEST_F(CommandLine, PlayListTakesAThousandFilesAndEmptiesItFirst)
{
    // Had this entry survived, "f0.wav" would stand at position 1 and not at 0.
    PLAYLIST_Add(&AudioPlayList, "old.wav", 0, PLAYLIST_ADD_APPEND);
    AudioPlayList.CurrentIndex = 0;
    // One more than fits: "f0.wav" to "f999.wav" fill the list and "f1000.wav" is refused. The
    // separate count of command-line files stops at 1000 too.
    for (int i = 0; i < 1001; ++i) {
        const std::string name = std::string("f").append(std::to_string(i)).append(".wav");
        SPECDISP_HandleCommandLineArg(CMDLINE_PASS1, i + 1, name.c_str());
    }
    EXPECT_EQ(AudioPlayList.Count, 1000);
    EXPECT_EQ(CmdLineAudioFileCount, 1000);
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, "f0.wav");
    EXPECT_STREQ(AudioPlayList.Entries[999].Name, "f999.wav");
    EXPECT_EQ(AudioPlayList.CurrentIndex, 0);
}

TEST_F(CommandLine, SecondPassRunsCommandsAtOnceInTheInterProgramContext)
{
    // Two commands, but the probe records just the "spectrum" one; "cfg.x=1" goes elsewhere.
    // Neither may stay in the queue.
    Handle(CMDLINE_PASS2, {"/spectrum.pause=1", "cfg.x=1"});
    ASSERT_EQ(g_probeCalls.size(), 1U);
    EXPECT_EQ(g_probeCalls[0].callerKind, CLI_KIND_INTER_PROGRAM);
    EXPECT_EQ(g_probeCalls[0].text, ".pause=1");
    EXPECT_TRUE(Queued().empty());
}

TEST_F(CommandLine, WalkStopsAtWaitAndSecondPassContinuesAfterIt)
{
    // Positions: program 0, "a.wav" 1, "/wait" 2, "b.usr" 3. The first pass therefore stores 3 and
    // leaves everything from there on untouched, the quit included.
    WIN_SetCommandLine(std::vector<std::string>{"telvoro", "a.wav", "/wait", "b.usr", "/spectrum.x",
                                                "/quit"});
    SPECDISP_ParseCommandLine(CMDLINE_PASS1);
    EXPECT_EQ(PlayListNames(), std::vector<std::string>{"a.wav"});
    EXPECT_EQ(CommandLineRequests.WaitIndex, 3);
    EXPECT_STREQ(CommandLineRequests.UserConfigFile, "");
    EXPECT_EQ(CommandLineRequests.QuitRequest, 0);

    // Starts at the stored position and sets it back to 0, so the wait is used up.
    SPECDISP_ParseCommandLine(CMDLINE_PASS2);
    EXPECT_EQ(CommandLineRequests.WaitIndex, 0);
    EXPECT_STREQ(CommandLineRequests.UserConfigFile, "b.usr");
    EXPECT_EQ(CommandLineRequests.QuitRequest, 1);
    ASSERT_EQ(g_probeCalls.size(), 1U);  // ran at once in the second pass
    EXPECT_EQ(g_probeCalls[0].text, ".x");
}

TEST_F(CommandLine, QuotedArgumentsLoseTheirQuotes)
{
    // The second argument is nothing but quotes. Without them it is empty, and an empty argument
    // adds no entry to the play list.
    WIN_SetCommandLine(std::vector<std::string>{"telvoro", "\"my file.wav\"", "\"\""});
    SPECDISP_ParseCommandLine(CMDLINE_PASS1);
    EXPECT_EQ(PlayListNames(), std::vector<std::string>{"my file.wav"});
}

// A forwarded command line may name files and commands, but never the settings files that
// this instance writes at exit.
TEST_F(CommandLine, ForwardedLinesCannotChooseSettingsFiles)
{
    // All three would select a settings file in the first pass. Here each is refused and named in
    // the error history, so the sender's request does not vanish silently.
    Handle(CMDLINE_FORWARDED, {"m=/home/user/.bashrc", "u=victim.ini", "profile.usr"});
    EXPECT_STREQ(CommandLineRequests.MachineConfigFile, "MCONFIG.INI");
    EXPECT_STREQ(CommandLineRequests.UserConfigFile, "");
    // Draining empties the history, so it is read once and the three checks share the copy.
    const std::vector<std::string> history = app_test::DrainErrorHistory();
    EXPECT_TRUE(app_test::HistoryHas(history, "\"m=/home/user/.bashrc\" ignored"));
    EXPECT_TRUE(app_test::HistoryHas(history, "\"u=victim.ini\" ignored"));
    EXPECT_TRUE(app_test::HistoryHas(history, "\"profile.usr\" ignored"));
}

TEST_F(CommandLine, ForwardedLinesRunCommandsAtOnceAndActOnThisInstance)
{
    // In a forwarded line the quit sets the request of the receiving instance, and the file joins
    // its play list.
    Handle(CMDLINE_FORWARDED, {"/spectrum.pause=1", "x.wav", "/quit"});
    ASSERT_EQ(g_probeCalls.size(), 1U);
    EXPECT_EQ(g_probeCalls[0].callerKind, CLI_KIND_INTER_PROGRAM);
    EXPECT_EQ(PlayListNames(), std::vector<std::string>{"x.wav"});
    EXPECT_EQ(CommandLineRequests.QuitRequest, 1);
    // Position 0 gives 0 + 1 = 1, the first argument after the program name.
    SPECDISP_HandleCommandLineArg(CMDLINE_FORWARDED, 0, "/wait");
    EXPECT_EQ(CommandLineRequests.WaitIndex, 1);  // pass 2 over this instance's own line
}

TEST_F(CommandLine, MainTimerRunsQueuedCommandsHidesMenusAndQuits)
{
    // The quit comes last on the line, yet the timer looks at it first.
    Handle(CMDLINE_PASS1, {"/spectrum.a", "/nomenu", "/spectrum.b", "/q"});
    EXPECT_TRUE(g_probeCalls.empty());
    EXPECT_TRUE(CMDLINE_ServiceMainTimer());  // quits: nothing is analysed
    EXPECT_EQ(MainWindowCloseRequests, 1);
    // The tick ended before the menus and the queue.
    CommandLineRequests.QuitRequest = 0;
    // With the quit withdrawn, the next tick hides the menus, clears that request and runs the
    // queue in the order it was filled.
    EXPECT_FALSE(CMDLINE_ServiceMainTimer());
    EXPECT_EQ(MainWindowMenusHidden, 1);
    EXPECT_EQ(CommandLineRequests.NoMenuRequest, 0);
    ASSERT_EQ(g_probeCalls.size(), 2U);
    EXPECT_EQ(g_probeCalls[0].text, ".a");
    EXPECT_EQ(g_probeCalls[1].text, ".b");
    EXPECT_EQ(CommandLineRequests.QueuedCommandCount, 0);
    EXPECT_FALSE(CMDLINE_ServiceMainTimer());
    EXPECT_EQ(g_probeCalls.size(), 2U);  // each ran once
}

TEST_F(CommandLine, QuitAndWaitHoldWhileAFileIsAnalysed)
{
    // The sound thread reads the file.
    const std::function<bool()> threadExists = EngineLink.ThreadExists;
    // EngineLink is global, so the original function is kept above and put back at the end.
    EngineLink.ThreadExists = [] { return true; };
    CommandLineRequests.QuitRequest = 1;
    SOUND_InputKind.store(SOUND_IO_AUDIO_FILE);
    SOUND_InputEnabled.store(1);
    AudioFileParams.Mode = ANALYSIS_MODE_PLAY;
    // The quit stays pending: false means that the tick did not end the program.
    EXPECT_FALSE(CMDLINE_ServiceMainTimer());
    EXPECT_EQ(MainWindowCloseRequests, 0);
    // Only this flag changes between the two ticks, so it alone releases the quit.
    SOUND_FileFinished.store(1);  // read to its end
    EXPECT_TRUE(CMDLINE_ServiceMainTimer());
    EXPECT_EQ(MainWindowCloseRequests, 1);
    EngineLink.ThreadExists = threadExists;
}

// A file that only the sound thread reads, while no thread runs, would never end: quit does not
// wait for it.
TEST_F(CommandLine, QuitDoesNotWaitForAFileThatNothingReads)
{
    const std::function<bool()> threadExists = EngineLink.ThreadExists;
    // The same setup as in the test before, except for the thread: without it the pending quit
    // goes through on the first tick.
    EngineLink.ThreadExists = [] { return false; };
    CommandLineRequests.QuitRequest = 1;
    SOUND_InputKind.store(SOUND_IO_AUDIO_FILE);
    SOUND_InputEnabled.store(1);
    AudioFileParams.Mode = ANALYSIS_MODE_PLAY;
    EXPECT_TRUE(CMDLINE_ServiceMainTimer());
    EXPECT_EQ(MainWindowCloseRequests, 1);
    EngineLink.ThreadExists = threadExists;
}

// At start, relative file names become absolute against the folder the program was started in;
// everything else stays as it was typed.
TEST_F(CommandLine, RelativeFileArgumentsBecomeAbsoluteAgainstTheStartFolder)
{
    // 244 characters fit the limit of 255, but "/home/me/rec/" adds 13 and makes 257. Such a name
    // stays as typed rather than becoming an argument that the handler would ignore.
    const std::string tooLong = std::string(240, 'x') + ".wav";  // fits alone, not behind the folder
    // Each pair holds the argument as typed and as expected. Several rows end in a file extension
    // but are commands, assignments or addresses, so the extension alone must not decide.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tone.wav", "/home/me/rec/tone.wav"},
        {"./tone.wav", "/home/me/rec/tone.wav"},
        {"../x/B.MP3", "/home/me/x/B.MP3"},
        {"sub/c.ogg", "/home/me/rec/sub/c.ogg"},
        {"evening.usr", "/home/me/rec/evening.usr"},
        {"shot.JPG", "/home/me/rec/shot.JPG"},
        {"pic.bmp", "/home/me/rec/pic.bmp"},
        {"\"my file.wav\"", "/home/me/rec/my file.wav"},
        {"/data/a.wav", "/data/a.wav"},
        {"/quit", "/quit"},
        {"/wait", "/wait"},
        {"\\w", "\\w"},
        {"/spectrum.pause=1", "/spectrum.pause=1"},
        {"cfg.x=1.wav", "cfg.x=1.wav"},
        {"m=other.ini", "m=other.ini"},
        {"u=mine.usr", "u=mine.usr"},
        {"T=title.wav", "T=title.wav"},
        {"http://host/live.ogg", "http://host/live.ogg"},
        {"HTTP:stream.mp3", "HTTP:stream.mp3"},
        {"ftp://host/a.wav", "ftp://host/a.wav"},
        {"notes.txt", "notes.txt"},
        {"README", "README"},
        {"", ""},
        {tooLong, tooLong},
    };
    // The program name carries an audio extension on purpose: it would be rewritten if position 0
    // were not left out.
    std::vector<std::string> args = {"relative/telvoro.wav"};  // argument 0 is the program
    for (const auto& c : cases) args.push_back(c.first);
    const std::vector<std::string> result = CMDLINE_WithAbsoluteFileNames(args, "/home/me/rec");
    ASSERT_EQ(result.size(), args.size());
    EXPECT_EQ(result[0], "relative/telvoro.wav");
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(result[i + 1], cases[i].second) << cases[i].first;

    // Without a usable folder nothing changes.
    EXPECT_EQ(CMDLINE_WithAbsoluteFileNames(args, ""), args);

    // What the walk makes of them.
    WIN_SetCommandLine(CMDLINE_WithAbsoluteFileNames({"telvoro", "tone.wav", "evening.usr"}, "/home/me/rec"));
    SPECDISP_ParseCommandLine(CMDLINE_PASS1);
    EXPECT_EQ(PlayListNames(), std::vector<std::string>{"/home/me/rec/tone.wav"});
    EXPECT_STREQ(CommandLineRequests.UserConfigFile, "/home/me/rec/evening.usr");
}

// 150 arguments, the last "quit": those that are not read are named, the last among them, in
// the error history and on standard error.
TEST_F(CommandLine, ArgumentsBeyondThoseReadAreNamed)
{
    std::vector<std::string> args = {"telvoro"};
    // 149 files and the quit make 150 arguments after the program name. WIN_MAX_ARGS counts the
    // program name as well, so 99 are read and 150 - 99 = 51 are not.
    for (int i = 1; i < 150; ++i) args.push_back(std::string("f").append(std::to_string(i)).append(".wav"));
    args.push_back("/quit");
    WIN_SetCommandLine(args);
    // Only one capture of standard error can be open at a time, so each is read back before the
    // next one starts.
    testing::internal::CaptureStderr();
    SPECDISP_ParseCommandLine(CMDLINE_PASS1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(AudioPlayList.Count, WIN_MAX_ARGS - 1);
    // The quit was the 150th argument, beyond those read, so it has no effect.
    EXPECT_EQ(CommandLineRequests.QuitRequest, 0);
    const std::vector<std::string> history = app_test::DrainErrorHistory();
    for (const std::string& part : {std::string("51 arguments after the first 99 were not read"),
                                    std::string("\"f100.wav\" \"f101.wav\""), std::string("\"/quit\"")}) {
        EXPECT_TRUE(app_test::HistoryHas(history, part)) << part;
        EXPECT_NE(errors.find(part), std::string::npos) << part << "\n" << errors;
    }
    EXPECT_EQ(errors.find("\"f99.wav\""), std::string::npos);  // read, so not named

    // Said once, in the first pass; a second pass after "wait" does not repeat it.
    testing::internal::CaptureStderr();
    SPECDISP_ParseCommandLine(CMDLINE_PASS2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(app_test::DrainErrorHistory().empty());

    // Ninety-nine arguments are all read; nothing is said.
    args.resize(WIN_MAX_ARGS);
    // The shortened list holds the program name and "f1.wav" to "f99.wav", exactly the limit.
    WIN_SetCommandLine(args);
    testing::internal::CaptureStderr();
    SPECDISP_ParseCommandLine(CMDLINE_PASS1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(app_test::DrainErrorHistory().empty());
}

// The index 2 skips the program name and "/si". Quotes go only around the argument with a blank,
// which would otherwise fall apart when the receiver splits the line.
TEST_F(CommandLine, ForwardingTextQuotesArgumentsWithBlanks)
{
    const std::vector<std::string> args = {"telvoro", "/si", "cfg.x=1", "my file.wav", "b.wav"};
    EXPECT_EQ(CMDLINE_JoinArgsForForwarding(args, 2), "cfg.x=1 \"my file.wav\" b.wav");
}

}  // namespace

}  // namespace command_line_test
