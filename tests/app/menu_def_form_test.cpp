// The user-menu definition dialog offscreen: an entry's profile saved and imported again (the
// entry found by its menu text without regard to case), a changed number dropping unsaved
// edits, the offered name for an empty file-name field, and Done writing the table.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/user_menus.h"
#include "app/quick_settings_menu.h"
#include "app/user_settings_files.h"
#include "app_test_support.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "display/main_form_display.h"
#include "script/ui/menu_def_form.h"
#include "support/gui_application.h"
#include "support/test_support.h"

namespace menu_def_form_test {

namespace {

// Fixture that lets the dialog work on the real globals while keeping their former contents aside:
// the settings, the menu table, the data directory, the display and the file-dialog hook. Entries
// are counted from 0 in the table and in UserMenuCurrentEntry but from 1 in the dialog's number
// field, so number 3 is UserMenuTable[2].
class MenuDefFormTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        // The table has to be copied before the next line clears it. The tests rely on the cleared
        // state: an entry they did not fill has an empty text.
        std::memcpy(savedTable_, UserMenuTable, sizeof savedTable_);
        std::memset(UserMenuTable, 0, sizeof UserMenuTable);
        savedData_ = APP_DataFilesDirectory();
        // From here relative names such as configurations/night.usr resolve inside the temporary
        // directory, so saving leaves the user's own profiles alone.
        APP_SetDataFilesDirectory(data_.path());
        std::filesystem::create_directories(data_.path() + "/configurations");
        // No window here: loading a profile paints into no image.
        savedDisplay_ = MainFormDisplay;
        MainFormDisplay.WaterfallBitmaps[0] = nullptr;
        MainFormDisplay.WaterfallBitmaps[1] = nullptr;
        MainFormDisplay.WaterfallImage = nullptr;
        MainFormDisplay.FreqScaleImage = nullptr;
        UserMenuCurrentEntry = 0;
    }
    void TearDown() override
    {
        // The dialog goes first, while the table, settings and directory it was opened on are
        // still in place.
        form_.reset();
        // A hook installed by Answer captures this fixture, so it must not stay behind in the
        // static member once the fixture is gone.
        TMenuDefForm::FileDialog = fileDialog_;
        MainFormDisplay = savedDisplay_;
        std::memcpy(UserMenuTable, savedTable_, sizeof savedTable_);
        UConfig = *savedUser_;
        APP_SetDataFilesDirectory(savedData_);
        AppTest::TearDown();
    }
    // Takes the index counted from 0. It is set before the dialog is constructed because the
    // dialog opens on the current entry: Open(6) shows number 7.
    void Open(int entry)
    {
        UserMenuCurrentEntry = entry;
        form_ = std::make_unique<TMenuDefForm>(main_);
        form_->show();
    }
    QLineEdit* Field(const char* name) const { return form_->findChild<QLineEdit*>(name); }
    QSpinBox* Number() const { return form_->findChild<QSpinBox*>("Ed_MenuNr"); }
    void Click(const char* name) { form_->findChild<QPushButton*>(name)->click(); }
    // The next file dialog: answered with the file, or cancelled with an empty name; the
    // request it showed is kept.
    void Answer(const std::string& file)
    {
        // The name is captured by value because the hook runs after Answer has returned. The
        // request is copied before FileName is overwritten, so asked_ holds the name the dialog
        // offered, not the one answered.
        TMenuDefForm::FileDialog = [this, file](QWidget*, T_FileDialogRequest& request, bool) {
            asked_ = request;
            if (file.empty()) return false;
            request.FileName = file;
            return true;
        };
    }

    test_support::TempDir data_;
    T_MainWindow main_;
    std::unique_ptr<TMenuDefForm> form_;
    T_FileDialogRequest asked_;
    std::unique_ptr<T_UConfig> savedUser_;
    T_UserMenuEntry savedTable_[CFG_NUM_USER_MENU_ENTRIES];
    std::string savedData_;
    T_MainFormDisplay savedDisplay_{};
    // Initialised when the fixture is constructed, before a test can call Answer, so it holds the
    // hook that was there before.
    decltype(TMenuDefForm::FileDialog) fileDialog_ = TMenuDefForm::FileDialog;
};

TEST_F(MenuDefFormTest, ASavedProfileCarriesItsEntryAndIsFoundAfterImport)
{
    Open(0);
    Number()->setValue(3);
    Field("Ed_MenuText")->setText("Night QRSS");
    Field("Ed_InfoText")->setText("slow CW grabber");
    const std::string file = data_.file("configurations/night.usr");
    Answer(file);
    // A recognisable setting to travel with the profile: it is zeroed after the save, so only the
    // import can bring it back.
    UConfig.NcoFreqHz = 10140000.0;
    Click("Btn_Save");
    EXPECT_EQ(asked_.Title, "Save modified user profile on disk");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(Field("Ed_Filename")->text().toStdString(), "configurations/night.usr");
    EXPECT_STREQ(UserMenuTable[2].Filename, "configurations/night.usr");
    EXPECT_STREQ(UserMenuTable[2].MenuText, "Night QRSS");
    EXPECT_EQ(UserMenuCurrentEntry, 2);
    EXPECT_NE(test_support::ReadFile(file).find("Night QRSS"), std::string::npos);

    // Other settings meanwhile; the table's text differs in case only.
    std::strcpy(UConfig.MenuText, "something else");
    UConfig.NcoFreqHz = 0.0;
    std::strcpy(UserMenuTable[2].MenuText, "NIGHT qrss");
    // No entry matches "something else". After the import the settings carry "Night QRSS" again,
    // which matches "NIGHT qrss" at index 2.
    EXPECT_EQ(CFG_FindUserMenuEntry(), -1);
    // Moves to the empty entry at index 4, so the texts checked after the import can only come
    // from the file.
    Number()->setValue(5);
    Answer(file);
    Click("Btn_Import");
    EXPECT_EQ(asked_.Title, "Select user profile for import from disk");
    EXPECT_EQ(Field("Ed_MenuText")->text(), "Night QRSS");
    EXPECT_EQ(Field("Ed_InfoText")->text(), "slow CW grabber");
    EXPECT_EQ(Field("Ed_Filename")->text().toStdString(), "configurations/night.usr");
    EXPECT_EQ(Number()->value(), 5);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 10140000.0);
    EXPECT_EQ(CFG_FindUserMenuEntry(), 2);
    // Import alone changes no entry.
    EXPECT_STREQ(UserMenuTable[4].MenuText, "");
}

TEST_F(MenuDefFormTest, ChangingTheNumberDropsUnsavedEdits)
{
    std::strcpy(UserMenuTable[1].MenuText, "second");
    Open(0);
    Field("Ed_MenuText")->setText("typed, never saved");
    Number()->setValue(2);
    EXPECT_EQ(Field("Ed_MenuText")->text(), "second");
    // Going back reloads entry 0 from the table, which is still empty because the typed text was
    // never stored.
    Number()->setValue(1);
    EXPECT_EQ(Field("Ed_MenuText")->text(), "");
    EXPECT_STREQ(UserMenuTable[0].MenuText, "");
}

TEST_F(MenuDefFormTest, AnEmptyFileNameOffersUnnamedAndACancelWritesNothing)
{
    Open(0);
    Field("Ed_MenuText")->setText("first");
    Answer("");
    Click("Btn_Save");
    EXPECT_EQ(asked_.FileName, data_.file("configurations/unnamed.usr"));
    EXPECT_EQ(asked_.InitialDirectory, data_.file("configurations/"));
    EXPECT_EQ(asked_.DefaultExtension, "usr");
    EXPECT_FALSE(std::filesystem::exists(data_.file("configurations/unnamed.usr")));
    EXPECT_STREQ(UConfig.MenuText, savedUser_->MenuText);  // the settings keep their name
}

TEST_F(MenuDefFormTest, OpensOnTheCurrentEntryAndDoneWritesTheTable)
{
    std::strcpy(UserMenuTable[6].MenuText, "seventh");
    std::strcpy(UserMenuTable[6].Filename, "configurations/7.usr");
    Open(6);
    EXPECT_EQ(Number()->value(), 7);
    EXPECT_EQ(Field("Ed_MenuText")->text(), "seventh");
    EXPECT_EQ(Field("Ed_Filename")->text(), "configurations/7.usr");
    EXPECT_EQ(Field("Ed_MenuText")->maxLength(), 64);
    Field("Ed_InfoText")->setText("the seventh profile");
    Click("Btn_Done");
    EXPECT_EQ(form_->result(), QDialog::Accepted);
    EXPECT_STREQ(UserMenuTable[6].InfoText, "the seventh profile");
    const std::string ini = test_support::ReadFile(data_.file(CFG_USER_MENU_FILE));
    // The section name uses the index counted from 0, so the entry shown as number 7 is written as
    // USER_MENU6.
    EXPECT_NE(ini.find("[USER_MENU6]"), std::string::npos);
    EXPECT_NE(ini.find("the seventh profile"), std::string::npos);
}

TEST_F(MenuDefFormTest, TheEntryOfTheCurrentSettingsBecomesCurrentWhenTheMenuOpensTheDialog)
{
    std::strcpy(UserMenuTable[4].MenuText, "Fifth");
    std::strcpy(UConfig.MenuText, "fifth");
    int shownEntry = -1;
    // The handler records the current entry at the moment it is called. SetUp left that at 0, so
    // reading 4 shows the matching entry was selected before the dialog was asked for.
    USERMENU_SetDialog([&shownEntry](T_MainWindow&) { shownEntry = UserMenuCurrentEntry; });
    EXPECT_TRUE(APP_QuickSettingsItemAvailable("QSMenu_UserDefined"));
    EXPECT_TRUE(APP_RunQuickSettingsItem(main_, "QSMenu_UserDefined"));
    EXPECT_EQ(shownEntry, 4);
    // The handler refers to a local variable, so it is removed before the test returns. Without a
    // handler the menu item is no longer available.
    USERMENU_SetDialog(nullptr);
    EXPECT_FALSE(APP_QuickSettingsItemAvailable("QSMenu_UserDefined"));
}

}  // namespace

}  // namespace menu_def_form_test
