// The recorder's source options offscreen: the stream output window's link opens the
// configuration dialog on the recorder's page with the list of sources dropped down.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>

#include "app/recorder_menu.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "media/ui/stream_out_form.h"
#include "window_test_support.h"

namespace recorder_source_options_test {

namespace {

using app_test::WaitFor;

class RecorderSourceOptions : public app_test::TelvoroWindow {
protected:
    QComboBox* SourceList() const
    {
        QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
        return dialog != nullptr ? dialog->findChild<QComboBox*>("CB_AudioRecorderSource") : nullptr;
    }
    bool ListDroppedDown() const
    {
        QComboBox* list = SourceList();
        return list != nullptr && list->view() != nullptr && list->view()->isVisible();
    }
};

TEST_F(RecorderSourceOptions, TheStreamWindowsLinkDropsDownTheRecordersSources)
{
    StartWindow();
    ASSERT_TRUE(APP_ChildFormHooks(CHILD_STREAM_OUTPUT).Create());
    ASSERT_NE(STREAMOUT_Form(), nullptr);
    EXPECT_FALSE(APP_ChildFormExists(CHILD_CONFIG_DIALOG) && ListDroppedDown());

    STREAMOUT_Form()->Link_to_AudioRecOptionsClick();
    ASSERT_TRUE(APP_ChildFormVisible(CHILD_CONFIG_DIALOG));
    EXPECT_EQ(APP_ChildFormHooks(CHILD_CONFIG_DIALOG).CurrentPage(), "TS_WaveFile");
    ASSERT_NE(SourceList(), nullptr);
    EXPECT_TRUE(WaitFor([this] { return ListDroppedDown(); }, 5000));

    // Again while the dialog is open on another page: back to the recorder's, dropped down again.
    SourceList()->hidePopup();
    APP_ChildFormHooks(CHILD_CONFIG_DIALOG).ShowPage("TS_Directories", "");
    EXPECT_EQ(ShowRecorderSourceOptions(), 1);
    EXPECT_EQ(APP_ChildFormHooks(CHILD_CONFIG_DIALOG).CurrentPage(), "TS_WaveFile");
    EXPECT_TRUE(WaitFor([this] { return ListDroppedDown(); }, 5000));
    SourceList()->hidePopup();
    CloseChildForms();
    CloseWindow();
}

}  // namespace

}  // namespace recorder_source_options_test
