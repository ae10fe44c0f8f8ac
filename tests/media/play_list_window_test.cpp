// The play-list window under the offscreen platform: what it shows, how its buttons change the
// list, its caption and its saved position.
#include "media/ui/play_list_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>

#include <memory>

#include "config/user_config.h"
#include "support/gui_application.h"

namespace play_list_window_test {

namespace {

class PlayListWindow : public ::testing::Test {
  protected:
    void SetUp() override
    {
        AudioPlayList = T_PLAYLIST{};
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            PLAYLIST_Add(&AudioPlayList, name, 0, PLAYLIST_ADD_APPEND);
        }
        form = std::make_unique<TPlayListForm>();
        form->Refresh();
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < AudioPlayList.Count; ++i) names.emplace_back(AudioPlayList.Entries[i].Name);
        return names;
    }

    std::unique_ptr<TPlayListForm> form;
};

using Names = std::vector<std::string>;


TEST_F(PlayListWindow, ShowsTheEntriesAndWhereThePlayerStands)
{
    ASSERT_EQ(form->List()->count(), 3);
    EXPECT_EQ(form->List()->item(1)->text(), QStringLiteral("b.wav"));
    const auto* info = form->findChild<QLabel*>(QStringLiteral("Info1"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text(), QStringLiteral("1 / 3"));
    form->List()->setCurrentRow(2);
    EXPECT_EQ(info->text(), QStringLiteral("3 / 3"));
}

TEST_F(PlayListWindow, MoveAndDeleteRebuildTheList)
{
    form->List()->setCurrentRow(2);
    form->Btn_MoveUpClick();
    EXPECT_EQ(Entries(), (Names{"a.wav", "c.wav", "b.wav"}));
    EXPECT_EQ(form->List()->currentRow(), 1);  // the moved item stays selected
    EXPECT_EQ(AudioPlayList.Modified, 1);

    form->List()->setCurrentRow(0);
    form->Btn_MoveUpClick();  // nothing above the first
    EXPECT_EQ(Entries(), (Names{"a.wav", "c.wav", "b.wav"}));
    form->Btn_MoveDownClick();
    EXPECT_EQ(Entries(), (Names{"c.wav", "a.wav", "b.wav"}));

    form->List()->setCurrentRow(2);
    form->Btn_MoveDownClick();  // nothing below the last
    form->Btn_DeleteClick();
    EXPECT_EQ(Entries(), (Names{"c.wav", "a.wav"}));
    EXPECT_EQ(form->List()->count(), 2);
}

TEST_F(PlayListWindow, DeletingTheLastEntryLeavesAnEmptyList)
{
    for (int i = 0; i < 3; ++i) {
        form->List()->setCurrentRow(0);
        form->Btn_DeleteClick();
    }
    EXPECT_EQ(AudioPlayList.Count, 0);
    EXPECT_EQ(form->List()->count(), 0);
}

TEST_F(PlayListWindow, CaptionTellsTrackPositionAndDuration)
{
    form->show();
    AudioPlayList.CurrentIndex = 1;
    AudioPlayList.Playing = 1;
    AudioPlayList.Position = 65;
    AudioPlayList.Duration = 3725;
    form->UpdateCaption();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Playlist : playing track #2 00:01:05 / 01:02:05"));
    AudioPlayList.Playing = 0;
    form->UpdateCaption();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Playlist : paused, track #2 00:01:05 / 01:02:05"));
}

TEST(PlayListWindowSettings, PositionIsSavedAndAppliedWithinLimits)
{
    ASSERT_TRUE(PLAYLIST_ShowForm());
    TPlayListForm* form = PLAYLIST_Form();
    ASSERT_NE(form, nullptr);
    form->setGeometry(120, 130, 400, 300);
    PLAYLIST_SaveWindowSettings(form);
    EXPECT_EQ(UConfig.Playlist.Visible, 1);
    EXPECT_EQ(UConfig.Playlist.Width, 400);
    EXPECT_EQ(UConfig.Playlist.Height, 300);

    UConfig.Playlist.Width = 5000;  // wider than any window may be
    UConfig.Playlist.Height = 10;   // below the window's minimum
    PLAYLIST_ApplyWindowSettings(form);
    EXPECT_LE(form->width(), 2048);
    EXPECT_GE(form->height(), form->minimumHeight());

    PLAYLIST_CloseForm();
    EXPECT_EQ(PLAYLIST_Form(), nullptr);
    EXPECT_EQ(UConfig.Playlist.Visible, 1);  // it was open when the program closed
}

}  // namespace

}  // namespace play_list_window_test
