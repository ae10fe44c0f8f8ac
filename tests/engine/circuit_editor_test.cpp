// The circuit window's prompts without the window: the parameter editor through an installed
// text dialog, the node picker and source selection through the small list dialog (pick,
// cancel, a complex channel asked twice), and the trace's limit of 21 lines per tag.
#include "engine/circuit_editor.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../script/script_test_support.h"
#include "engine/circuit_components.h"
#include "engine/circuit_slider.h"
#include "engine_test_support.h"
#include "util/debug_log.h"
#include "util/small_dialogs.h"

namespace circuit_editor_test {

namespace {

// What the fake dialogs were asked and what they answer.
struct Asked {
    std::string caption, label, text;
    bool option = false;
};
// Both fakes append here, one entry per question, so the size also shows when no dialog was opened
// at all. SetUp empties the list for each test.
std::vector<Asked> g_asked;
std::string g_answerText;
int g_answerOption = 0;
bool g_confirm = true;
std::vector<std::string> g_pickTexts;  // the list line to pick per question, "" = cancel

// Stands in for the parameter dialog. It notes the text it was offered, then either cancels with
// 0, leaving text and option as they were, or writes the prepared answer and returns 1.
int FakeEdit(const char* caption, const char* label, const char* optionCaption, int* option, std::string* text, int,
             int)
{
    // The offered text has to be copied before the answer overwrites the same string. A non-null
    // option caption is what marks the question as having a tick box.
    g_asked.push_back({caption, label, *text, optionCaption != nullptr});
    if (!g_confirm) return 0;
    *text = g_answerText;
    // A prompt without a tick box may pass no option pointer, hence the check.
    if (option != nullptr) *option = g_answerOption;
    return 1;
}

// Stands in for the list dialog. Each question uses up the front entry of g_pickTexts and returns
// the index of the first line that starts with it, or -1 for a cancel or when no line fits.
int FakeList(const char* caption, const char*, int, const std::vector<std::string>& lines, int)
{
    g_asked.push_back({caption, "", "", false});
    // An exhausted queue acts like an empty entry, so an unexpected extra question is cancelled.
    const std::string want = g_pickTexts.empty() ? "" : g_pickTexts.front();
    if (!g_pickTexts.empty()) g_pickTexts.erase(g_pickTexts.begin());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!want.empty() && lines[i].rfind(want, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

class CircuitEditor : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
        g_asked.clear();
        g_pickTexts.clear();
        g_confirm = true;
        g_answerOption = 0;
        CIRCUIT_DialogHooks.EditStringWithOption = FakeEdit;
        // The list hook is saved and put back afterwards, because it belongs to the shared small
        // dialogs. The circuit dialog hooks are simply reset to empty.
        savedList_ = SMALLDLG_Hooks.SelectFromList;
        SMALLDLG_Hooks.SelectFromList = FakeList;
    }
    void TearDown() override
    {
        CIRCUIT_DialogHooks = {};
        SMALLDLG_Hooks.SelectFromList = savedList_;
        CLI_Exit();
        EngineTest::TearDown();
    }
    decltype(SMALLDLG_Hooks.SelectFromList) savedList_ = nullptr;
    T_CircuitSlider slider;
};

TEST_F(CircuitEditor, EditsAChildOfABlackBoxUnderTheBoxsName)
{
    UConfig.Blackbox[0].DelaySeconds = 0.25;
    // The answer is an expression, not a plain number: 0.05 * 2 is evaluated and stored as 0.1
    // seconds.
    g_answerText = "0.05 * 2";
    g_answerOption = 1;
    int code = -1;
    ASSERT_EQ(CIRCUIT_EditComponentParameter(&slider, 55, 0, nullptr, &code), 1);
    ASSERT_EQ(g_asked.size(), 1U);
    EXPECT_EQ(g_asked[0].caption, "DSP for left input");
    EXPECT_EQ(g_asked[0].label, "Blackbox Delay (L1)  [sec]");
    EXPECT_EQ(g_asked[0].text, "0.250");
    EXPECT_TRUE(g_asked[0].option);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].DelaySeconds, 0.1);
    EXPECT_EQ(code, 60);  // "Connect to Slider" was ticked: the window is to connect its slider
    // A child beyond the box's last one edits nothing.
    code = -1;
    // The refusal comes before any dialog: the result is 0, the code stays -1 and the number of
    // questions stays 1.
    EXPECT_EQ(CIRCUIT_EditComponentParameter(&slider, 55, 40, nullptr, &code), 0);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(g_asked.size(), 1U);
}

TEST_F(CircuitEditor, IntegerRowsTruncateAndKeepWhatDoesNotFit)
{
    UConfig.RelayLeadTime = 5;
    // The rows share one setting and run in order. 12.9 is cut to 12 and -3.7 to -3, towards zero;
    // 1e12 exceeds 32 bits and the last text does not evaluate, so both leave the -3 of the second
    // row.
    const struct {
        const char* text;
        int32_t stored;
    } cases[] = {{"12.9", 12}, {"-3.7", -3}, {"1e12", -3}, {"nonsense(", -3}};
    for (const auto& c : cases) {
        g_answerText = c.text;
        // The result is 1 even for the rows that store nothing: it tells that the dialog was
        // confirmed, not that the value changed.
        EXPECT_EQ(CIRCUIT_EditComponentParameter(&slider, 236, -1, "PTT", nullptr), 1) << c.text;
        EXPECT_EQ(UConfig.RelayLeadTime, c.stored) << c.text;
    }
    g_confirm = false;
    EXPECT_EQ(CIRCUIT_EditComponentParameter(&slider, 236, -1, "PTT", nullptr), 0);
    EXPECT_EQ(UConfig.RelayLeadTime, -3);
}

TEST_F(CircuitEditor, PickersStoreTheChosenNodeAndKeepItOnCancel)
{
    UConfig.Trigger.TrigSource = 1;
    // The pick names the node by the start of its list line. R1 is node 2, so the source moves
    // from 1 to 2.
    g_pickTexts = {"R1"};
    EXPECT_EQ(CIRCUIT_SelectSignalSource(222, 0, 0), 1);
    EXPECT_EQ(UConfig.Trigger.TrigSource, 2);
    EXPECT_EQ(g_asked.back().caption, "Source for " + std::string(CIRCUIT_GetComponentName(222)));
    g_pickTexts = {""};
    EXPECT_EQ(CIRCUIT_SelectSignalSource(222, 0, 0), 0);
    EXPECT_EQ(UConfig.Trigger.TrigSource, 2);
    EXPECT_EQ(CIRCUIT_SelectSignalSource(999, 0, 0), 0);  // no source to choose

    g_pickTexts = {""};
    // On cancel the picker hands back the node it was given as the current one, here 3, so a
    // caller can assign the result without checking for a cancel.
    EXPECT_EQ(CIRCUIT_SelectNode("Select primary source for Counter/Timer", 3, 13), 3);
    g_pickTexts = {"L1"};
    EXPECT_EQ(CIRCUIT_SelectNode("Select primary source for Counter/Timer", 3, 13), 1);
}

TEST_F(CircuitEditor, ComplexAnalyserChannelAsksForBothInputs)
{
    UConfig.Analyser[0].Channel[0].ComplexFFT = 2;
    g_pickTexts = {"L1", "R1"};
    EXPECT_EQ(CIRCUIT_SelectAnalyserChannelSources(0, 0, 1), 1);
    ASSERT_EQ(g_asked.size(), 2U);
    EXPECT_NE(g_asked[0].caption.find("Chn #1, \"I\"-input"), std::string::npos) << g_asked[0].caption;
    EXPECT_NE(g_asked[1].caption.find("Chn #1, \"Q\"-input"), std::string::npos) << g_asked[1].caption;
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo, 1);
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo_Q, 2);
}

TEST_F(CircuitEditor, TraceLogsAtMost21LinesPerTag)
{
    // The process number in the name keeps test processes running at the same time from writing to
    // one file.
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("circuit_trace_" + std::to_string(::getpid()) + ".txt");
    UTL_StartLogFile(log.c_str());
    CIRCUIT_ClearTrace();
    // 30 calls with one tag exceed the limit, so 21 are logged and the last 9 leave no line.
    for (int i = 0; i < 30; ++i) CIRCUIT_TraceCall(4711, "tick");
    CIRCUIT_TraceCall(4712, "other");
    // The log is closed before it is read back, so that the lines are in the file by then.
    UTL_CloseLogFile();
    std::ifstream in(log);
    int mine = 0, other = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("line 4711 : tick") != std::string::npos) ++mine;
        // The "1st call" in the text shows that tag 4712 has its own count, although 4711 has
        // already used up its lines.
        if (line.find("1st call from line 4712 : other") != std::string::npos) ++other;
    }
    EXPECT_EQ(mine, 21);
    EXPECT_EQ(other, 1);
    std::filesystem::remove(log);
}

}  // namespace

}  // namespace circuit_editor_test
