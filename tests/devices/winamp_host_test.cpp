// The Winamp-style plug-in host with the tests' own input plug-in copied into plug-in folders of
// the test's own: scanning, the allowed list, rejected variants, the dummy output's byte ring,
// the extension lookup and the host's query answers.
#include "devices/winamp_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/winamp_plugins.h"

namespace winamp_host_test {

namespace {

namespace fs = std::filesystem;

// Runs the plug-in host against real shared objects: each fixture test copies built variants into
// a scratch folder under names of its choosing, sets the allowed list, scans the folder or loads
// one file, and then inspects the global plug-in table. The table, the output ring and the allowed
// list are shared by the whole process, so the fixture puts them back after each test. The allowed
// list has to be set before a scan, because the scan decides from it which entries end up enabled
// and loaded. The ring tests need no plug-in and call the output functions directly.
const fs::path kBuilt = fs::path(TELVORO_BINARY_DIR) / "tests" / "winamp_plugins";

class WinampHost : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel test processes apart; tests within one process share the
        // name, so leftovers are removed first.
        folder = fs::path(testing::TempDir()) / ("wph_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        WPH_SetEnabledPlugins("");
    }
    void TearDown() override
    {
        // The host must exit before the table is zeroed, since the entries hold the library
        // handles and wiping them first would lose those.
        WPH_Exit();
        std::memset(&WPH_Plugins, 0, sizeof WPH_Plugins);
        WPH_ResetRing();
        WPH_SetEnabledPlugins("");
        fs::remove_all(folder);
    }
    // Copies a built variant into the folder under a plug-in's name.
    void Install(const char* variant, const char* asName)
    {
        // copy_file throws when the target exists, so a name can be installed only once per test.
        fs::copy_file(kBuilt / (std::string(variant) + ".so"), folder / asName);
    }
    // Returns a pointer into the global table, or null when no valid entry has exactly this name.
    // Zeroing the table empties the entry behind it, so look it up again after each new scan.
    T_WPH_Plugin* Entry(const char* name)
    {
        for (T_WPH_Plugin& e : WPH_Plugins.Entries) {
            if (WPH_IsEntryValid(&e) && std::strcmp(e.DllName, name) == 0) return &e;
        }
        return nullptr;
    }
    fs::path folder;
};

TEST_F(WinampHost, AFolderWithoutInputPluginsGivesFileNotFound)
{
    EXPECT_EQ(WPH_ScanPluginsIn((folder / "missing").string()), -18);
    // A directory with a plug-in's name and a library without the in_ prefix both count as no
    // input plug-in, giving the same code as a missing folder.
    fs::create_directory(folder / "in_folder.so");
    Install("in_tone", "out_tone.so");
    EXPECT_EQ(WPH_ScanPluginsIn(folder.string()), -18);
    EXPECT_EQ(WPH_PluginCount(), 0);
    EXPECT_EQ(WPH_ErrorCodeToString(-18), "file or path not found");
    EXPECT_EQ(WPH_ErrorCodeToString(-99), "unknown error code (99)");
}

TEST_F(WinampHost, OnlyAWholeNameInTheAllowedListEnablesAPlugin)
{
    struct Case {
        const char* list;
        bool enabled;
    };
    // The .dll spelling also enables the .so file, and a name may stand after others. An empty
    // first name, as in ",in_mp3.so", leaves the plug-in disabled.
    const Case cases[] = {{"in_mp3", false}, {"in_mp3.so", true}, {"in_mp3.dll", true},
                          {"x,in_mp3.so", true}, {",in_mp3.so", false}};
    Install("in_tone", "in_mp3.so");
    for (const Case& c : cases) {
        WPH_Exit();
        std::memset(&WPH_Plugins, 0, sizeof WPH_Plugins);
        WPH_SetEnabledPlugins(c.list);
        ASSERT_EQ(WPH_ScanPluginsIn(folder.string()), 0);
        // A plug-in that is not allowed still gets its table entry; only its flag and handle
        // differ.
        EXPECT_EQ(WPH_PluginCount(), 1);
        T_WPH_Plugin* e = Entry("in_mp3.so");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Enabled != 0, c.enabled) << c.list;
        // Plug-ins not allowed are unloaded after the scan; allowed ones stay loaded.
        EXPECT_EQ(e->DllHandle != nullptr, c.enabled) << c.list;
        EXPECT_EQ(WPH_FindPluginByExtension("mp3") == e, c.enabled) << c.list;
    }
    // The last case left the plug-in disabled, so rebuilding from the flags replaces ",in_mp3.so"
    // with an empty list.
    WPH_RebuildEnabledList();
    EXPECT_STREQ(WPH_GetEnabledPlugins(), "");
    Entry("in_mp3.so")->Enabled = 1;
    WPH_RebuildEnabledList();
    EXPECT_STREQ(WPH_GetEnabledPlugins(), "in_mp3.so");
}

TEST_F(WinampHost, PluginsOfTheWrongKindAreRejected)
{
    Install("in_tone_noout", "in_noout.so");
    Install("in_tone_v99", "in_v99.so");
    T_WPH_Plugin* e = nullptr;
    EXPECT_EQ(WPH_LoadInputPluginFrom(folder.string(), "in_noout.so", &e), -4);
    // A rejected load still hands back an entry, but with handle, module and name cleared.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->DllHandle, nullptr);
    EXPECT_EQ(e->Module, nullptr);
    EXPECT_STREQ(e->DllName, "");
    EXPECT_EQ(WPH_LoadInputPluginFrom(folder.string(), "in_v99.so", &e), -3);
    EXPECT_EQ(e->DllHandle, nullptr);
    EXPECT_EQ(WPH_LoadInputPluginFrom(folder.string(), "in_none.so", &e), -18);
    EXPECT_EQ(WPH_LoadInputPluginFrom(folder.string(), "", &e), -7);
    // Both names are allowed here, so the count of 0 comes from the rejection alone. The scan
    // itself still returns 0, unlike one that finds no candidate files.
    WPH_SetEnabledPlugins("in_noout.so,in_v99.so");
    EXPECT_EQ(WPH_ScanPluginsIn(folder.string()), 0);
    EXPECT_EQ(WPH_PluginCount(), 0);
}

TEST_F(WinampHost, AWriteBeyondTheRingsRoomIsRefusedWhole)
{
    WPH_ResetRing();
    std::vector<char> bytes(WPH_RING_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    // The ring holds at most WPH_RING_SIZE - 1 bytes, so a full-size write is refused with 1 even
    // when the ring is empty.
    EXPECT_EQ(WPH_OutputWrite(bytes.data(), WPH_RING_SIZE), 1);
    EXPECT_EQ(WPH_RingUsed(), 0);
    EXPECT_EQ(WPH_OutputWrite(bytes.data(), WPH_RING_SIZE - 1), 0);
    EXPECT_EQ(WPH_RingUsed(), WPH_RING_SIZE - 1);
    EXPECT_EQ(WPH_OutputWrite(bytes.data(), 1), 1);
    EXPECT_EQ(WPH_RingUsed(), WPH_RING_SIZE - 1);
    // Comparing from the start of the storage works because the reset put the write position there
    // and the refused write did not move it.
    EXPECT_EQ(std::memcmp(WPH_Output.Ring, bytes.data(), WPH_RING_SIZE - 1), 0);
    EXPECT_EQ(WPH_OutputCanWrite(), 0);
    // A reader that takes nothing: the plug-in is held a while, then refused all the same.
    WPH_AttachRingReader();
    EXPECT_EQ(WPH_OutputWrite(bytes.data(), 1), 1);
    EXPECT_EQ(WPH_OutputCanWrite(), 0);
    WPH_DetachRingReader();
    EXPECT_EQ(WPH_RingUsed(), WPH_RING_SIZE - 1);
    std::vector<uint8_t> taken(1000);
    ASSERT_TRUE(WPH_TakeFromRing(taken.data(), 1000));
    EXPECT_EQ(std::memcmp(taken.data(), bytes.data(), 1000), 0);
    EXPECT_EQ(WPH_OutputCanWrite(), 1000);
    // After 1000 bytes are taken, WPH_RING_SIZE - 1001 remain. This asks for one more than that,
    // so nothing is taken and the fill stays the same.
    EXPECT_FALSE(WPH_TakeFromRing(taken.data(), WPH_RING_SIZE - 1000));
    EXPECT_EQ(WPH_RingUsed(), WPH_RING_SIZE - 1001);
}

TEST_F(WinampHost, ExtensionsMatchByTheirListedBeginning)
{
    Install("in_tone", "in_tone.so");
    WPH_SetEnabledPlugins("in_tone.so");
    ASSERT_EQ(WPH_ScanPluginsIn(folder.string()), 0);
    T_WPH_Plugin* tone = Entry("in_tone.so");
    ASSERT_NE(tone, nullptr);
    struct Case {
        const char* extension;
        bool found;
    };
    // Case is ignored and the listed text must be a prefix of the one asked for: "mp3x" begins
    // with MP3 and "Tone" with TON, while "mp" is shorter than either.
    const Case cases[] = {{"mp3", true}, {"MP3", true}, {"mp3x", true}, {"ton", true},
                          {"mp", false}, {"wav", false}, {"", false}, {"Tone", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(WPH_FindPluginByExtension(c.extension) == tone, c.found) << c.extension;
    }
    EXPECT_STREQ(WPH_FirstExtensionList(tone), "TON;MP3");
}

// A plug-in's extension texts longer than the entry's field are cut at a whole text, so the
// field still ends in two zeros and nothing reads past it.
TEST_F(WinampHost, AnOverlongExtensionListKeepsItsClosingZeros)
{
    Install("in_tone_longext", "in_long.so");
    WPH_SetEnabledPlugins("in_long.so");
    ASSERT_EQ(WPH_ScanPluginsIn(folder.string()), 0);
    T_WPH_Plugin* e = Entry("in_long.so");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FileExtensions[254], '\0');
    EXPECT_EQ(e->FileExtensions[255], '\0');
    // Pairs of 22 characters: eleven fit whole, the twelfth's list but not its description.
    EXPECT_EQ(WPH_FindPluginByExtension("E10"), e);
    EXPECT_EQ(WPH_FindPluginByExtension("X11"), e);
    // The search has to end at the closing zeros and report no match for an extension that was cut
    // off.
    EXPECT_EQ(WPH_FindPluginByExtension("E12"), nullptr);
}

TEST(WinampHostQueries, AnswersAsTheMainWindow)
{
    EXPECT_EQ(WPH_AnswerQuery(0), 0x5001);
    // Answers are plain integers, so a text comes back as its address and must outlive the call.
    EXPECT_STREQ(reinterpret_cast<const char*>(WPH_AnswerQuery(334)), "WinampPlugins.ini");
    EXPECT_EQ(WPH_AnswerQuery(243), 1);
    // A number with no special meaning to the host gets 1, the same answer as 243.
    EXPECT_EQ(WPH_AnswerQuery(12345), 1);
}

}  // namespace

}  // namespace winamp_host_test
