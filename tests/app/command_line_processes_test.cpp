// Command lines that analyse a file and end, run by the real program: whatever the saved settings
// say about the sound thread, "wait" goes on once the file is analysed and "quit" ends the
// program; a script's direct analysis leaves the saved sound-thread setting as it found it.
#include <cmath>
#include <string>
#include <vector>

#include "media/audio_file_types.h"
#include "media/media_test_support.h"
#include "program_processes.h"
#include "support/test_support.h"

namespace command_line_processes_test {

namespace {

using CommandLineProcesses = program_processes::ProgramProcesses;

// The value of "key=" in the settings text, or "" when it is missing.
std::string SettingOf(const std::string& text, const std::string& key)
{
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

struct Case {
    int savedStartSoundThread;
    bool directAnalysis;  // "wave.play(...,q)" instead of the file named on the command line
};

TEST_F(CommandLineProcesses, AFileIsAnalysedAndQuitEndsWhateverTheSavedSoundThreadSetting)
{
    const std::string tone = data_.file("tone.wav");
    std::vector<float> samples(16000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(0.5 * std::sin(0.3 * static_cast<double>(i)));
    media_test::WriteFile(tone, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0, samples);
    const std::string settings = data_.file("SETTINGS.INI");

    for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        SCOPED_TRACE("StartSoundThread=" + std::to_string(c.savedStartSoundThread) +
                     (c.directAnalysis ? ", wave.play" : ", file argument"));
        // A first run writes a complete settings file; the saved setting is then set by hand.
        ASSERT_EQ(WaitForExit(Launch({"/quit"})), 0);
        std::string text = test_support::ReadFile(settings);
        const std::string old = "\nStartSoundThread=" + SettingOf(text, "StartSoundThread");
        ASSERT_NE(text.find(old), std::string::npos) << text;
        text.replace(text.find(old), old.size(), "\nStartSoundThread=" + std::to_string(c.savedStartSoundThread));
        test_support::WriteFile(settings, text);

        const std::string picture = data_.file("after_wait.png");
        std::filesystem::remove(picture);
        std::vector<std::string> arguments;
        if (c.directAnalysis) {
            arguments.push_back("/wave.play(\"" + tone + "\",q)");
        } else {
            arguments.push_back(tone);
        }
        arguments.insert(arguments.end(), {"/wait", "/capture(\"" + picture + "\")", "/quit"});
        const pid_t running = Launch(arguments);
        ASSERT_GT(running, 0);
        EXPECT_EQ(WaitForExit(running), 0) << "the command line did not end by itself";
        // The command after "wait" ran, so the analysis was over.
        EXPECT_TRUE(std::filesystem::exists(picture));
        EXPECT_EQ(SettingOf(test_support::ReadFile(settings), "StartSoundThread"),
                  std::to_string(c.savedStartSoundThread));
    }
}

// A script's "terminate" ends the real program by itself, without a "quit".
TEST_F(CommandLineProcesses, AScriptsTerminateEndsTheProgram)
{
    const pid_t running = Launch({"/terminate"});
    ASSERT_GT(running, 0);
    EXPECT_EQ(WaitForExit(running), 0) << "the program still runs";
}

// A wave file whose header claims 2 samples per second is refused, not played for minutes:
// "quit" ends the program at once.
TEST_F(CommandLineProcesses, AFileTooSlowToAnalyseIsRefusedAndQuitEnds)
{
    const std::string slow = data_.file("two_per_second.wav");
    media_test::WriteFile(slow, AUDIO_FILE_TYPE_WAVE, 16, 1, 2.0, std::vector<float>(7200, 0.25f));
    const pid_t running = Launch({slow, "/quit"});
    ASSERT_GT(running, 0);
    EXPECT_EQ(WaitForExit(running), 0) << "the program still plays the file";
}

}  // namespace

}  // namespace command_line_processes_test
