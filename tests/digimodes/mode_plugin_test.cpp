// Mode plug-ins: the records' layout as a plug-in written in C sees it, the receive and
// transmit paths through it, a plug-in with DIGM_SetMode only, one without it, a missing file,
// unloading by an empty name, and where relative names are looked for.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digimode_test_support.h"
#include "digimodes/char_rings.h"
#include "digimodes/mode_plugin.h"
#include "dsp/chunk_info.h"
#include "platform/program_folders.h"

namespace mode_plugin_test {

namespace {

// Kept at namespace scope so that the message hook, a lambda without captures, can reach it. SetUp
// empties it before each test of the fixture.
std::vector<std::string> g_messages;

// The variants differ in what the test library exports or lacks; the folder comes in as a string
// macro at build time.
std::string PluginPath(const char* variant)
{
    return std::string(TELVORO_DIGIMODE_PLUGIN_DIR) + "/libdigimode_test_" + variant + ".so";
}

// The hook is installed after the base class's SetUp so that nothing done there can replace it.
// The chunk announces 8 sample points, the size of the buffers the tests pass with it.
class ModePluginTest : public DigimodeEngineTest {
protected:
    void SetUp() override
    {
        DigimodeEngineTest::SetUp();
        g_messages.clear();
        DIGIMODE_Hooks.ShowMessage = [](const char* text) { g_messages.emplace_back(text); };
        ChunkInfo_Init(&chunk_);
        chunk_.PrecSamplingRate = 48000.0;
        chunk_.NrOfSamplePoints = 8;
    }
    T_ChunkInfo chunk_{};
};

// The receive path must deliver exactly "ok", then -1 for an empty ring. The transmit path turns
// each queued character into a sample of code / 256, so 'h' (104) gives 0.40625, and the third
// sample is 0 because only two were queued.
TEST_F(ModePluginTest, CompletePluginSeesTheLayoutAndCarriesBothPaths)
{
    ASSERT_TRUE(DIGIMODE_LoadModeDLL(0, PluginPath("full").c_str()));
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(DIGIMODE_CallDLLSetMode(0, 0), 1);
    EXPECT_STREQ(DIGIMODE_GetDLLParamString(0, 0), "test plug-in");

    DIGIMODE_SetRxTx(0, DIGIM_RXTX_RECEIVE);
    std::vector<float> samples(8, 0.0f);
    DIGIMODE_ProcessRxBlock(0, samples.data(), nullptr, &chunk_);
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 'o');
    EXPECT_EQ(DIGIMODE_GetRxChar(0), 'k');
    EXPECT_EQ(DIGIMODE_GetRxChar(0), -1);

    DIGIMODE_PutTxChar(0, 'h');
    DIGIMODE_PutTxChar(0, 'i');
    DIGIMODE_SetRxTx(0, DIGIM_RXTX_TRANSMIT);
    ASSERT_TRUE(DIGIMODE_GenerateTxBlock(0, samples.data(), nullptr, &chunk_));
    EXPECT_FLOAT_EQ(samples[0], 'h' / 256.0f);
    EXPECT_FLOAT_EQ(samples[1], 'i' / 256.0f);
    EXPECT_EQ(samples[2], 0.0f);
    EXPECT_EQ(DigiModeVars[0].Modem.TxState, DIGIM_TXSTATE_TEXT);
}

// Both rings and the quality are given stale values first, so that the reset can be seen; equal
// head and tail mean an empty ring. The two sizes are part of the layout shared with separately
// compiled plug-ins, and a field added to either record would break them.
TEST_F(ModePluginTest, LoadingClearsTheSharedRecords)
{
    DIGIMODE_PutRxChar(0, 'x');
    DIGIMODE_PutTxChar(0, 'y');
    DigiModeVars[0].Modem.Quality = 77;
    ASSERT_TRUE(DIGIMODE_LoadModeDLL(0, PluginPath("setmode_only").c_str()));
    const t_DigM_Vars& v = DigiModeVars[0];
    EXPECT_EQ(v.RxRing.Head, v.RxRing.Tail);
    EXPECT_EQ(v.TxRing.Head, v.TxRing.Tail);
    EXPECT_EQ(v.Modem.Size, 131848);
    EXPECT_EQ(v.Modem.Quality, 0);
    EXPECT_EQ(v.Modem.RxFrequency, 2200.0);
    EXPECT_EQ(v.Params.Size, 304);
    EXPECT_EQ(v.Params.Channel, 0);
    EXPECT_EQ(v.Params.Modulation, DIGIM_MOD_BPSK);
    EXPECT_EQ(v.Params.SymbolRate, 31.25);
}

// Without a receive function the non-zero samples must produce no character and the parameter
// string falls back to the "no DLL" text, yet a transmit block is still generated.
TEST_F(ModePluginTest, SetModeOnlyPluginReceivesNothingAndSendsThroughTheEngine)
{
    ASSERT_TRUE(DIGIMODE_LoadModeDLL(1, PluginPath("setmode_only").c_str()));
    EXPECT_STREQ(DIGIMODE_GetDLLParamString(1, 0), "-- no DLL --");
    DIGIMODE_SetRxTx(1, DIGIM_RXTX_RECEIVE);
    std::vector<float> samples(8, 0.25f);
    DIGIMODE_ProcessRxBlock(1, samples.data(), nullptr, &chunk_);
    EXPECT_EQ(DIGIMODE_GetRxChar(1), -1);
    DIGIMODE_SetRxTx(1, DIGIM_RXTX_TRANSMIT);
    EXPECT_TRUE(DIGIMODE_GenerateTxBlock(1, samples.data(), nullptr, &chunk_));
}

// Unlike a missing file, a library that lacks the required function gives no message. Flag and
// handle are both checked, so that nothing of the refused library stays attached to the channel.
TEST_F(ModePluginTest, LibraryWithoutSetModeIsRefusedSilently)
{
    EXPECT_FALSE(DIGIMODE_LoadModeDLL(0, PluginPath("no_setmode").c_str()));
    EXPECT_TRUE(g_messages.empty());
    EXPECT_FALSE(DigiModeVars[0].DllLoaded.load());
    EXPECT_EQ(DigiModeVars[0].DllHandle, nullptr);
}

TEST_F(ModePluginTest, MissingFileShowsTheMessage)
{
    EXPECT_FALSE(DIGIMODE_LoadModeDLL(0, "/nonexistent/folder/DemoDll.dll"));
    EXPECT_EQ(g_messages, std::vector<std::string>{"Couldn't load DLL."});
}

// No file has the .dll name itself; the loader has to work through its candidates to
// libdigimode_test_full.so.
TEST_F(ModePluginTest, DllNameFindsTheSharedLibraryWithLibPrefix)
{
    const std::string dll = std::string(TELVORO_DIGIMODE_PLUGIN_DIR) + "/digimode_test_full.dll";
    EXPECT_TRUE(DIGIMODE_LoadModeDLL(2, dll.c_str()));
}

// Unloading also returns false, so the result alone doesn't tell it from a failed load; the empty
// message list does. Afterwards calling the plug-in's mode function gives 4, where the loaded one
// gave 1.
TEST_F(ModePluginTest, EmptyOrControlNameUnloadsWithoutMessage)
{
    ASSERT_TRUE(DIGIMODE_LoadModeDLL(0, PluginPath("full").c_str()));
    EXPECT_FALSE(DIGIMODE_LoadModeDLL(0, ""));
    EXPECT_FALSE(DigiModeVars[0].DllLoaded.load());
    ASSERT_TRUE(DIGIMODE_LoadModeDLL(0, PluginPath("full").c_str()));
    // A name that begins with a control character counts as empty. The escape ends before the 'n',
    // which is no hex digit; a letter from a to f there would become part of it.
    EXPECT_FALSE(DIGIMODE_LoadModeDLL(0, "\x01name"));
    EXPECT_EQ(DigiModeVars[0].DllHandle, nullptr);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(DIGIMODE_CallDLLSetMode(0, 0), 4);
    EXPECT_EQ(DIGIMODE_CallDLLSetMode(4, 0), 4);
    EXPECT_STREQ(DIGIMODE_GetDLLParamString(0, 0), "-- no DLL --");
}

// A loaded plug-in takes the place of the PSK modulator and detector, while the asynchronous codec
// stays. When the next name can't be loaded, the same SetMode call must drop the old plug-in and
// create the PSK modems again, although the setting still asks for a plug-in.
TEST_F(ModePluginTest, ApplyingSettingsWithAPluginReplacesThePskModems)
{
    t_DigM_Settings& s = DigiModeSettings[3];
    s.ModeDllUseIt = 1;
    std::snprintf(s.ModeDllName, sizeof s.ModeDllName, "%s", PluginPath("full").c_str());
    DIGIMODE_SetMode(3, DIGIM_OPMODE_CHARACTERS);
    EXPECT_TRUE(DigiModeVars[3].DllLoaded.load());
    EXPECT_EQ(DigiModeVars[3].PskMod, nullptr);
    EXPECT_EQ(DigiModeVars[3].PskDet, nullptr);
    EXPECT_NE(DigiModeVars[3].AsyncCoDec, nullptr);
    std::snprintf(s.ModeDllName, sizeof s.ModeDllName, "/nonexistent/DemoDll.dll");
    DIGIMODE_SetMode(3, DIGIM_OPMODE_CHARACTERS);
    EXPECT_FALSE(DigiModeVars[3].DllLoaded.load());
    EXPECT_NE(DigiModeVars[3].PskMod, nullptr);
    EXPECT_NE(DigiModeVars[3].PskDet, nullptr);
}

// Needs no engine and no existing files, since only the list of paths is compared, including its
// order. A .dll name in either case adds the .so and lib-prefixed forms, a .so name stands alone,
// backslashes become slashes, and an absolute path keeps its own folder.
TEST(ModePluginNames, RelativeNamesComeFromTheProgramFolderOnly)
{
    const std::string folder = PLAT_GetProgramDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(DIGIMODE_PluginCandidatePaths("Demo.dll"),
              (std::vector<std::string>{folder + "/Demo.dll", folder + "/Demo.so", folder + "/libDemo.so"}));
    EXPECT_EQ(DIGIMODE_PluginCandidatePaths("plugins\\x.so"),
              (std::vector<std::string>{folder + "/plugins/x.so"}));
    EXPECT_EQ(DIGIMODE_PluginCandidatePaths("/abs/y.DLL"),
              (std::vector<std::string>{"/abs/y.DLL", "/abs/y.so", "/abs/liby.so"}));
}

}  // namespace

}  // namespace mode_plugin_test
