// The always-active hot keys on a real X server (run under Xvfb; skipped on other platforms):
// exactly the configured keys are grabbed on the root window (another client can no longer
// take them, but can take any other key), a key another client holds is reported, and the key
// events of the grab mark the hot key down until its release. Without X11, the keys of
// Telvoro's own windows count instead.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/hot_keys.h"
#include "app/ui/hot_key_grab.h"
#include "support/gui_application.h"
#include "util/error_history.h"

namespace hot_key_grab_test {

namespace {

constexpr int32_t kCtrlF5 = 116 | HOTKEY_CTRL;

class HotKeyGrabX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (xvfb-run)";
        other_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(other_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(other_)).data->root;
    }
    void TearDown() override
    {
        if (other_ == nullptr) return;
        // A closed connection's grabs go whenever the server gets to the close: released and
        // waited for here, so that the next test's grabs never meet this one's.
        xcb_ungrab_key(other_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        RoundTrip();
        xcb_disconnect(other_);
    }
    // The server has handled every request the other client sent before this returns: requests
    // of two clients are otherwise handled in whatever order the server reads them.
    void RoundTrip() { std::free(xcb_get_input_focus_reply(other_, xcb_get_input_focus(other_), nullptr)); }
    // Whether another client may grab the key with these modifiers now.
    bool OtherClientCanGrab(uint8_t keyCode, uint16_t modifiers)
    {
        xcb_generic_error_t* error = xcb_request_check(
            other_, xcb_grab_key_checked(other_, 1, root_, modifiers, keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error != nullptr) {
            std::free(error);
            return false;
        }
        xcb_ungrab_key(other_, keyCode, root_, modifiers);
        RoundTrip();
        return true;
    }
    static xcb_key_press_event_t KeyEvent(uint8_t type, uint8_t keyCode, uint16_t state)
    {
        xcb_key_press_event_t e{};
        e.response_type = type;
        e.detail = keyCode;
        e.state = state;
        return e;
    }

    xcb_connection_t* other_ = nullptr;
    xcb_window_t root_ = 0;
};

TEST_F(HotKeyGrabX11, OnlyTheConfiguredKeysAreGrabbed)
{
    THotKeyGrab grab;
    ASSERT_TRUE(grab.UsesX11());
    const std::vector<uint8_t> f5 = grab.KeyCodesOfVirtualKey(116);
    const std::vector<uint8_t> f7 = grab.KeyCodesOfVirtualKey(118);
    ASSERT_FALSE(f5.empty());
    ASSERT_FALSE(f7.empty());
    EXPECT_TRUE(OtherClientCanGrab(f5[0], XCB_MOD_MASK_CONTROL));
    grab.Watch({kCtrlF5});
    EXPECT_TRUE(grab.Refused().empty());
    EXPECT_FALSE(OtherClientCanGrab(f5[0], XCB_MOD_MASK_CONTROL));
    EXPECT_FALSE(OtherClientCanGrab(f5[0], XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_2));  // with Num Lock on
    EXPECT_TRUE(OtherClientCanGrab(f5[0], 0));                                      // F5 without Ctrl
    EXPECT_TRUE(OtherClientCanGrab(f7[0], XCB_MOD_MASK_CONTROL));
    grab.Watch({});
    EXPECT_TRUE(OtherClientCanGrab(f5[0], XCB_MOD_MASK_CONTROL));
}

TEST_F(HotKeyGrabX11, AKeyAnotherClientHoldsIsReported)
{
    THotKeyGrab grab;
    const std::vector<uint8_t> f5 = grab.KeyCodesOfVirtualKey(116);
    ASSERT_FALSE(f5.empty());
    xcb_grab_key(other_, 1, root_, XCB_MOD_MASK_CONTROL, f5[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    RoundTrip();  // the other client's grab is in place before ours is tried
    grab.Watch({kCtrlF5, 118});
    EXPECT_EQ(grab.Refused(), std::vector<int32_t>{kCtrlF5});
}

TEST_F(HotKeyGrabX11, TheGrabsEventsMarkTheKeyDownUntilReleased)
{
    THotKeyGrab grab;
    grab.Watch({kCtrlF5});
    const uint8_t f5 = grab.KeyCodesOfVirtualKey(116).at(0);
    const QByteArray type("xcb_generic_event_t");
    qintptr result = 0;
    xcb_key_press_event_t plain = KeyEvent(XCB_KEY_PRESS, f5, 0);
    grab.nativeEventFilter(type, &plain, &result);
    EXPECT_FALSE(grab.IsDown(kCtrlF5));  // F5 without Ctrl
    xcb_key_press_event_t press = KeyEvent(XCB_KEY_PRESS, f5, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_2);
    grab.nativeEventFilter(type, &press, &result);
    EXPECT_TRUE(grab.IsDown(kCtrlF5));
    grab.nativeEventFilter(type, &press, &result);  // repeated while held
    EXPECT_TRUE(grab.IsDown(kCtrlF5));
    xcb_key_press_event_t release = KeyEvent(XCB_KEY_RELEASE, f5, 0);
    grab.nativeEventFilter(type, &release, &result);
    EXPECT_FALSE(grab.IsDown(kCtrlF5));
}

// Without X11 (the offscreen platform of the other shards): the keys count while a Telvoro
// window has the focus, and the log says so once, when there is a key to watch.
TEST(HotKeyGrabWithoutX11, KeysOfTelvorosOwnWindowsCountAndTheLogSaysSoOnce)
{
    if (QGuiApplication::platformName() == "xcb") GTEST_SKIP() << "runs without an X server";
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) == 1) {
    }
    THotKeyGrab grab;
    EXPECT_FALSE(grab.UsesX11());
    grab.Watch({});
    grab.Watch({kCtrlF5});
    grab.Watch({kCtrlF5});
    int told = 0;
    while (DEBUG_ReadErrorHistory(&entry) == 1) told += std::string(entry.sz511Text).find("X11") != std::string::npos;
    EXPECT_EQ(told, 1);
    QWidget window;
    QLineEdit field(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field.setFocus();
    QTest::keyPress(&field, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_TRUE(grab.IsDown(kCtrlF5));
    QTest::keyRelease(&field, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_FALSE(grab.IsDown(kCtrlF5));
    QTest::keyPress(&field, Qt::Key_F5);  // F5 without Ctrl is another key
    EXPECT_FALSE(grab.IsDown(kCtrlF5));
}

}  // namespace

}  // namespace hot_key_grab_test
