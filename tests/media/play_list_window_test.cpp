// The play-list window under the offscreen platform: what it shows, how its buttons change the
// list (also through their file dialogs), its caption and its saved position.
#include "media/ui/play_list_window.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <memory>

#include "config/user_config.h"
#include "media/media_window_support.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"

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

    void Click(const char* name) { media_test::ClickButton(form.get(), name); }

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
    Click("Btn_MoveUp");
    EXPECT_EQ(Entries(), (Names{"a.wav", "c.wav", "b.wav"}));
    EXPECT_EQ(form->List()->currentRow(), 1);  // the moved item stays selected
    EXPECT_EQ(AudioPlayList.Modified, 1);

    form->List()->setCurrentRow(0);
    Click("Btn_MoveUp");  // nothing above the first
    EXPECT_EQ(Entries(), (Names{"a.wav", "c.wav", "b.wav"}));
    Click("Btn_MoveDown");
    EXPECT_EQ(Entries(), (Names{"c.wav", "a.wav", "b.wav"}));

    form->List()->setCurrentRow(2);
    Click("Btn_MoveDown");  // nothing below the last
    Click("Btn_Delete");
    EXPECT_EQ(Entries(), (Names{"c.wav", "a.wav"}));
    EXPECT_EQ(form->List()->count(), 2);
}

TEST_F(PlayListWindow, DeletingTheLastEntryLeavesAnEmptyList)
{
    for (int i = 0; i < 3; ++i) {
        form->List()->setCurrentRow(0);
        Click("Btn_Delete");
    }
    EXPECT_EQ(AudioPlayList.Count, 0);
    EXPECT_EQ(form->List()->count(), 0);
}

// Load, Add and Save through their file dialogs: a chosen play-list file replaces the list and
// becomes its file, chosen audio files are appended, a name without extension is skipped, and
// Save writes the list under the chosen name.
TEST_F(PlayListWindow, LoadAddAndSaveGoThroughTheirDialogs)
{
    test_support::TempDir dir;
    const std::string m3u = dir.file("list.m3u");
    test_support::WriteFile(m3u, "#EXTM3U\r\none.wav\r\nhttp://rx.example.org/live.ogg\r\n");
    form->show();
    test_support::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select a playlist or file(s) to build one");
        d->selectFile(QString::fromStdString(m3u));
        static_cast<QDialog*>(d)->accept();  // the dialog's own Open or Save
    });
    Click("Btn_Load");
    EXPECT_EQ(Entries(), (Names{"one.wav", "http://rx.example.org/live.ogg"}));
    EXPECT_STREQ(AudioPlayList.PlaylistName, m3u.c_str());
    EXPECT_EQ(form->List()->count(), 2);

    test_support::WriteFile(dir.file("two.wav"), "");
    test_support::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Append file(s) to audio playlist");
        d->selectFile(QString::fromStdString(dir.file("two.wav")));
        static_cast<QDialog*>(d)->accept();  // the dialog's own Open or Save
    });
    Click("Btn_Add");
    EXPECT_EQ(Entries(), (Names{"one.wav", "http://rx.example.org/live.ogg", dir.file("two.wav")}));
    EXPECT_EQ(AudioPlayList.Modified, 1);

    const std::string saved = dir.file("saved.m3u");
    test_support::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Save audio playlist");
        d->selectFile(QString::fromStdString(saved));
        static_cast<QDialog*>(d)->accept();  // the dialog's own Open or Save
    });
    Click("Btn_Save");
    EXPECT_EQ(test_support::ReadFile(saved), "# Audio playlist, one file or URL per line\r\none.wav\r\n"
                                             "http://rx.example.org/live.ogg\r\n" + dir.file("two.wav") + "\r\n");
    EXPECT_STREQ(AudioPlayList.PlaylistName, saved.c_str());
    EXPECT_EQ(AudioPlayList.Modified, 0);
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
