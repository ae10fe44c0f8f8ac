// The macro button and user menu item sections: harness tables, the built-in buttons, and the
// rules beyond one key per field (bit 0 of a button's options, buttons without keys, menu item
// options written but not read, quoted captions of the oldest file format).
#include "config/macro_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace macro_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using test_support::TempDir;

namespace {

// Checks how macro buttons and user menu items are kept in the INI file, working directly on the
// global MacroButtonTable and UserMenuItemTable. The harness tables cover a few sample entries key
// by key, and the MacroSections tests save and load whole files in a temporary directory. The two
// kinds differ: empty buttons are left out of the file, while menu items are all written, even
// empty ones. Since the tables are shared, the fixture sets them to their defaults before and
// after each test.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

const char* Name(const std::string& text)
{
    // Rows store only the key pointer, so a built name such as "Exprs7" has to live as long as the
    // program. Each call adds an entry, even for a name that is already there.
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

// The buttons' rows need buttons that are written: the built-in ones all have captions.
SectionTable ButtonTable()
{
    SectionTable t;
    t.reset = InitDefaultMacroButtons;
    // Three samples stand for the 16 buttons: the first, one in the middle and the last.
    for (int n : {0, 7, 15}) {
        T_MacroDef& b = MacroButtonTable[n];
        const std::string number = std::to_string(n);
        const char* s = "MACRO_BUTTONS";
        // Caption and commands keep their present text when the key is missing, whereas options
        // and hotkey below go to fixed values. The caption is stored under the key Exprs.
        t.rows.push_back(
            {s, Name("Exprs" + number), Text(b.Caption), String(255), Current(), kUser});
        t.rows.push_back(
            {s, Name("Commands" + number), Text(b.Commands), String(255), Current(), kUser});
        // Bit 0 is set on every read: an odd test value comes back unchanged; 2 | 1 without a key.
        t.rows.push_back(
            {s, Name("Options" + number), &b.Options, Integer(), Constant(3), kUser, Use(11)});
        t.rows.push_back({s, Name("Hotkey" + number), &b.Hotkey, Integer(), Constant(0), kUser});
    }
    return t;
}
const SectionTable kButtons = ButtonTable();
SECTION_HARNESS_TABLE(MacroButtons, kButtons);

SectionTable MenuItemTable()
{
    SectionTable t;
    // No reset function is needed here, because menu items are written even when they are empty.
    // Options has no row: it is written but not read back, so it can't pass a round trip and has
    // its own test.
    for (int n : {0, 5}) {
        T_MacroDef& item = UserMenuItemTable[n];
        const std::string number = std::to_string(n);
        const char* s = "USER_MENU_ITEMS";
        t.rows.push_back({s, Name("Exprs" + number), Text(item.Caption), String(255),
                          Constant(CFG_USER_MENU_PLACEHOLDER), kUser});
        t.rows.push_back(
            {s, Name("Commands" + number), Text(item.Commands), String(255), Constant(""), kUser});
        t.rows.push_back({s, Name("Hotkey" + number), &item.Hotkey, Integer(), Constant(0), kUser});
    }
    return t;
}
const SectionTable kMenuItems = MenuItemTable();
SECTION_HARNESS_TABLE(UserMenuItems, kMenuItems);

// ---- rules beyond one key per field ----

class MacroSections : public testing::Test {
  protected:
    void SetUp() override
    {
        // After these calls the menu items have empty captions. The placeholder text appears only
        // when a file without the caption key is loaded, so a test that saves straight away writes
        // empty captions.
        CFG_ClearUserConfig();
        InitDefaultMacroButtons();
        CFG_SetUserMenuItemDefaults();
    }
    void TearDown() override
    {
        InitDefaultMacroButtons();
        CFG_SetUserMenuItemDefaults();
    }

    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }

    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(MacroSections, BuiltInButtons)
{
    // Leftovers are planted in a button that has no built-in commands, to show that the function
    // clears such fields and doesn't only fill in captions.
    std::strcpy(MacroButtonTable[9].Commands, "left over");
    MacroButtonTable[9].Hotkey = 112;
    InitDefaultMacroButtons();
    const struct {
        int n;
        const char* caption;
        const char* commands;
    } expected[] = {
        {0, "\"Capture now\"", "capture(\"capt\"+str(\"YYMMDDhhmm\",now)+\".jpg\")"},
        {1, "\"Time:  \"+str(\"hh:mm:ss.s\",now)", ""},
        {2, "\"peak at \"+str(\"###0.00 Hz\",peak_f(200,2500))", ""},
        {3, "\"Pause\"", "sp.pause=1 // spectrum analyser pause"},
        {4, "\"Continue\"", "sp.pause=0 // spectrum analyser resume"},
        {5, "\"Button #6\"", ""},
        {9, "\"Button #10\"", ""},
        {15, "\"Button #16\"", ""},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.n);
        EXPECT_STREQ(MacroButtonTable[e.n].Caption, e.caption);
        EXPECT_STREQ(MacroButtonTable[e.n].Commands, e.commands);
    }
    for (const T_MacroDef& b : MacroButtonTable) {
        EXPECT_EQ(b.Options, 3);
        EXPECT_EQ(b.Hotkey, 0);
    }
}

TEST_F(MacroSections, ButtonOptionsAlwaysGetBitZero)
{
    struct Case {
        const char* value;  // null: no key
        int32_t options;
    };
    // The result is the number from the file with bit 0 added: 8 gives 9, while 11 already has the
    // bit and stays. A missing key and a text that is no number both count as 2, giving 3.
    const Case cases[] = {{"0", 1}, {"2", 3}, {"8", 9}, {"11", 11}, {nullptr, 3}, {"none", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "missing");
        // Planted so that a value merely kept from before would show up; no case expects 0x40 or
        // 0x41.
        MacroButtonTable[4].Options = 0x40;
        std::string text = "[MACRO_BUTTONS]\nExprs4=\"x\"\n";
        if (c.value != nullptr) text += std::string("Options4=") + c.value + "\n";
        Load(text);
        EXPECT_EQ(MacroButtonTable[4].Options, c.options);
    }
}

TEST_F(MacroSections, FileWithoutTheSectionsKeepsBuiltInButtonsAndFillsPlaceholders)
{
    // Options and hotkeys are spoiled because the load must reset them. The captions and commands
    // are not touched, since without keys they simply keep what the fixture set.
    for (T_MacroDef& b : MacroButtonTable) {
        b.Options = 12;
        b.Hotkey = 624;
    }
    for (T_MacroDef& item : UserMenuItemTable) {
        std::strcpy(item.Commands, "stale");
        item.Hotkey = 5;
        // This value is expected to survive the load, unlike the commands and the hotkey set just
        // above.
        item.Options = 8;
    }
    Load("[OTHER]\nx=1\n");
    EXPECT_STREQ(MacroButtonTable[0].Caption, "\"Capture now\"");
    EXPECT_STREQ(MacroButtonTable[3].Commands, "sp.pause=1 // spectrum analyser pause");
    for (const T_MacroDef& b : MacroButtonTable) {
        EXPECT_EQ(b.Options, 3);
        EXPECT_EQ(b.Hotkey, 0);
    }
    for (const T_MacroDef& item : UserMenuItemTable) {
        EXPECT_STREQ(item.Caption, "\"user-defineable entry: use 'Options', 'Customize Menus'\"");
        EXPECT_STREQ(item.Commands, "");
        EXPECT_EQ(item.Hotkey, 0);
        EXPECT_EQ(item.Options, 8);  // not read
    }
}

TEST_F(MacroSections, OnlyButtonsWithACaptionOrCommandsAreWritten)
{
    MacroButtonTable[2].Caption[0] = '\0';  // commands only
    std::strcpy(MacroButtonTable[2].Commands, "sp.pause=1");
    MacroButtonTable[3].Caption[0] = '\0';  // caption only
    MacroButtonTable[4].Caption[0] = '\0';  // empty
    MacroButtonTable[4].Commands[0] = '\0';
    MacroButtonTable[4].Hotkey = 77;
    CIniFile ini;
    Save(&ini);
    const std::vector<std::string> keys = ini.ReadSectionKeys("MACRO_BUTTONS");
    const auto has = [&](const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    // Buttons 2 and 3 have no caption but do have commands, which is enough for all four keys to
    // be written. Button 4 has neither, and its hotkey of 77 alone doesn't bring it into the file.
    for (const char* key : {"Exprs", "Commands", "Options", "Hotkey"}) {
        EXPECT_TRUE(has(key + std::string("2"))) << key;
        EXPECT_TRUE(has(key + std::string("3"))) << key;
        EXPECT_FALSE(has(key + std::string("4"))) << key;
    }
    // One of the 16 buttons is left out and the others write four keys each, so 60 keys are
    // expected.
    EXPECT_EQ(keys.size(), 15u * 4u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"Exprs0", "Commands0", "Options0", "Hotkey0"}));
    // The default "?" tells a key that is present but empty from one that is missing.
    EXPECT_EQ(ini.ReadString("MACRO_BUTTONS", "Exprs2", "?"), "");
}

TEST_F(MacroSections, EmptiedButtonLosesItsOldKeys)
{
    std::strcpy(MacroButtonTable[6].Caption, "\"Mine\"");
    std::strcpy(MacroButtonTable[6].Commands, "sp.pause=1");
    CIniFile ini;
    Save(&ini);
    ASSERT_TRUE(ini.ValueExists("MACRO_BUTTONS", "Commands6"));
    MacroButtonTable[6].Caption[0] = '\0';
    MacroButtonTable[6].Commands[0] = '\0';
    // The second save goes over a file that still has the keys of button 6, so they must be
    // removed, not just skipped.
    Save(&ini);
    for (const char* key : {"Exprs6", "Commands6", "Options6", "Hotkey6"}) {
        EXPECT_FALSE(ini.ValueExists("MACRO_BUTTONS", key)) << key;
    }
    // Without keys the button is the built-in one again, not the old definition.
    InitDefaultMacroButtons();
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_STREQ(MacroButtonTable[6].Caption, "\"Button #7\"");
    EXPECT_STREQ(MacroButtonTable[6].Commands, "");
}

TEST_F(MacroSections, MenuItemOptionsAreWrittenButNotRead)
{
    UserMenuItemTable[3].Options = 9;
    std::strcpy(UserMenuItemTable[3].Caption, "\"Zoom\"");
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> expected;
    for (int n = 0; n < CFG_NUM_USER_MENU_ITEMS; ++n) {
        // The order matters: the keys are expected item by item, each in this sequence, for all
        // items including the empty ones.
        for (const char* key : {"Exprs", "Commands", "Options", "Hotkey"})
            expected.push_back(key + std::to_string(n));
    }
    EXPECT_EQ(ini.ReadSectionKeys("USER_MENU_ITEMS"), expected);
    EXPECT_EQ(ini.ReadString("USER_MENU_ITEMS", "Options3", ""), "9");
    // Empty items are written empty and load empty, not as the placeholder.
    EXPECT_EQ(ini.ReadString("USER_MENU_ITEMS", "Exprs0", "?"), "");

    // The file holds 9 for this field. Finding 0 after the load shows that the key was not read,
    // while the caption of the same item does come back.
    UserMenuItemTable[3].Options = 0;
    std::strcpy(UserMenuItemTable[0].Caption, "changed");
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(UserMenuItemTable[3].Options, 0);
    EXPECT_STREQ(UserMenuItemTable[3].Caption, "\"Zoom\"");
    // An empty key counts as present, so it replaces "changed" with an empty caption and doesn't
    // bring in the placeholder.
    EXPECT_STREQ(UserMenuItemTable[0].Caption, "");
}

TEST_F(MacroSections, OldestFormatLosesTheQuotesOfACaption)
{
    // Files of the oldest format (Info1 but no FormatVersion) stored quoted strings.
    Load(
        "[ABOUT]\nInfo1=old\n[MACRO_BUTTONS]\nExprs0=\"Capture "
        "now\"\n[USER_MENU_ITEMS]\nExprs1=\"Zoom\"\n");
    EXPECT_STREQ(MacroButtonTable[0].Caption, "Capture now");
    EXPECT_STREQ(UserMenuItemTable[1].Caption, "Zoom");

    // With a FormatVersion the quotes belong to the caption and are kept, as the built-in captions
    // need them. The same line gives Capture now without quotes in the oldest format.
    Load("[ABOUT]\nFormatVersion=2\n[MACRO_BUTTONS]\nExprs0=\"Capture now\"\n");
    EXPECT_STREQ(MacroButtonTable[0].Caption, "\"Capture now\"");
}

}  // namespace

}  // namespace macro_settings_test
