// Always-active hot keys by a passive key grab on the X server.
#include "app/ui/hot_key_grab.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "app/hot_keys.h"
#include "app/ui/key_codes.h"
#include "util/error_history.h"

namespace {

// Tells the core which hot keys are held, even while another program has the focus. On X11, Watch
// grabs the keys at the root window and nativeEventFilter follows their press and release events;
// without an X11 connection, eventFilter follows Qt's key events of the focused widget instead.
// Both paths keep the held codes in down_, and connection_ being null or not decides between them.
// APPUI_InstallHotKeyGrab hands the core two callbacks into this single object, so it must outlive
// them.
std::unique_ptr<THotKeyGrab> g_grab;

// Caps Lock and Num Lock must not hide a hot key: each grab is made with and without them.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// These bits are taken out of an event's state before it is compared, so Ctrl with Num Lock on
// still matches a hot key with Ctrl alone.
constexpr uint16_t kIgnoredMasks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

uint16_t XModifiersOf(int32_t code)
{
    return static_cast<uint16_t>(((code & HOTKEY_SHIFT) != 0 ? XCB_MOD_MASK_SHIFT : 0) |
                                 ((code & HOTKEY_CTRL) != 0 ? XCB_MOD_MASK_CONTROL : 0) |
                                 ((code & HOTKEY_ALT) != 0 ? XCB_MOD_MASK_1 : 0));
}

}  // namespace

THotKeyGrab::THotKeyGrab()
{
    // Only Qt's xcb platform has the connection (the offscreen platform may offer the interface
    // without one).
    auto* x11 = qGuiApp != nullptr && QGuiApplication::platformName() == "xcb"
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (x11 != nullptr && x11->connection() != nullptr) {
        connection_ = x11->connection();
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        if (screens.rem > 0) root_ = screens.data->root;
        // A grab needs a root window; without one the object falls back to the focus-only path.
        if (root_ == 0) connection_ = nullptr;
    }
    if (connection_ != nullptr) {
        qGuiApp->installNativeEventFilter(this);
    } else if (qGuiApp != nullptr) {
        qGuiApp->installEventFilter(this);
    }
}

THotKeyGrab::~THotKeyGrab()
{
    // The ungrab requests use the connection that belongs to Qt, so this object has to go before
    // the application object does.
    UngrabAll();
    if (qGuiApp != nullptr) {
        // Just one of the two filters was installed; Qt ignores the removal of the other.
        qGuiApp->removeNativeEventFilter(this);
        qGuiApp->removeEventFilter(this);
    }
}

std::vector<uint8_t> THotKeyGrab::KeyCodesOfVirtualKey(int virtualKey) const
{
    std::vector<uint8_t> codes;
    const uint32_t keySym = APPUI_KeySymOfVirtualKey(virtualKey);
    if (connection_ == nullptr || keySym == 0) return codes;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const uint8_t first = setup->min_keycode;
    // X keycodes lie between 8 and 255, so the count is at most 248 and fits the uint8_t of the
    // request.
    const int count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, first, static_cast<uint8_t>(count)), nullptr);
    if (reply == nullptr) return codes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    // The reply is a flat table with perCode entries for each keycode. With first = 8 and perCode
    // = 7, k = 30 covers entries 210 to 216 and stands for keycode 38. The break records a keycode
    // once even if the symbol is in several of its columns.
    for (int k = 0; k < count; ++k) {
        for (int j = 0; j < perCode; ++j) {
            if (syms[k * perCode + j] == keySym) {
                codes.push_back(static_cast<uint8_t>(first + k));
                break;
            }
        }
    }
    std::free(reply);
    return codes;
}

void THotKeyGrab::UngrabAll()
{
    if (connection_ == nullptr) return;
    for (const T_Grab& g : grabs_) {
        for (uint16_t lock : kLockMasks) {
            // A grab is released per modifier mask, so the same lock masks are needed as in Watch.
            xcb_ungrab_key(connection_, g.KeyCode, root_, static_cast<uint16_t>(g.Modifiers | lock));
        }
    }
    grabs_.clear();
    // A round trip: the keys are free for other programs once this returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void THotKeyGrab::Watch(const std::vector<int32_t>& codes)
{
    watched_ = codes;
    down_.clear();
    refused_.clear();
    if (connection_ == nullptr) {
        // The message is given once per object, and not for an empty list, which asks for nothing.
        if (!codes.empty() && !toldFocusOnly_) {
            toldFocusOnly_ = true;
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0,
                                    "Hot keys 'always active' need an X11 display; they act only while Telvoro has "
                                    "the focus.");
        }
        return;
    }
    // The old grabs go first, or keys dropped from the list would stay taken from other programs.
    UngrabAll();
    for (int32_t code : codes) {
        const uint16_t modifiers = XModifiersOf(code);
        bool refused = false;
        for (uint8_t keyCode : KeyCodesOfVirtualKey(code & HOTKEY_KEY_MASK)) {
            for (uint16_t lock : kLockMasks) {
                // Owner events: while a Telvoro window has the focus the key reaches it as usual.
                const xcb_void_cookie_t cookie =
                    xcb_grab_key_checked(connection_, 1, root_, static_cast<uint16_t>(modifiers | lock), keyCode,
                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                // The check waits for the server's answer to this grab. A single refused lock mask
                // marks the whole code as refused, though the loop goes on and keeps the grabs
                // that succeed.
                if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                    refused = true;
                    std::free(error);
                }
            }
            // Recorded even after a refusal, so that nativeEventFilter still recognises the key
            // when it arrives through one of Telvoro's own windows.
            grabs_.push_back({code, keyCode, modifiers});
        }
        if (refused) {
            refused_.push_back(code);
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0,
                                    "Hot key %d is taken by another program; it acts only while Telvoro has the focus.",
                                    code);
        }
    }
}

bool THotKeyGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; it is cut off so that the type compares
    // correctly.
    const uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // xcb uses one layout for press and release, so this cast serves both.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Leaves Shift, Ctrl and Alt. Mouse buttons and other state bits would otherwise make the
    // exact comparison below fail.
    const uint16_t modifiers =
        key->state & static_cast<uint16_t>(~kIgnoredMasks) &
        static_cast<uint16_t>(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    for (const T_Grab& g : grabs_) {
        if (g.KeyCode != key->detail) continue;
        if (type == XCB_KEY_PRESS && g.Modifiers == modifiers) {
            down_.insert(g.Code);
        } else if (type == XCB_KEY_RELEASE) {
            down_.erase(g.Code);  // the key is up, whatever modifiers are held now
        }
    }
    return false;  // Qt still sees the keys meant for its own windows
}

bool THotKeyGrab::eventFilter(QObject* watched, QEvent* event)
{
    // Without X11: the keys of Telvoro's own windows, once per key (not per widget it passes).
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType() &&
        watched == QApplication::focusWidget()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat also produces releases while the key is still held; they would clear the
        // code too early.
        if (key->isAutoRepeat()) return false;
        const Qt::KeyboardModifiers held = key->modifiers();
        const int32_t code =
            HOTKEY_Code(APPUI_VirtualKeyOfQtKey(key->key()), (held & Qt::ShiftModifier) != 0,
                        (held & Qt::ControlModifier) != 0, (held & Qt::AltModifier) != 0);
        for (int32_t w : watched_) {
            if (event->type() == QEvent::KeyPress && w == code) down_.insert(w);
            // A release compares the key without its modifiers: for Ctrl+A, letting go of Ctrl
            // before A must still clear the code.
            if (event->type() == QEvent::KeyRelease && (w & HOTKEY_KEY_MASK) == (code & HOTKEY_KEY_MASK)) down_.erase(w);
        }
    }
    return false;
}

void APPUI_InstallHotKeyGrab()
{
    // A second call keeps the existing object and its grabs and just registers the callbacks
    // again.
    if (g_grab == nullptr) g_grab = std::make_unique<THotKeyGrab>();
    THotKeyGrab* grab = g_grab.get();
    APP_SetHotKeySource({[grab](const std::vector<int32_t>& codes) { grab->Watch(codes); },
                         [grab](int32_t code) { return grab->IsDown(code); }});
}

void APPUI_RemoveHotKeyGrab()
{
    // The callbacks hold a plain pointer to the object, so the core must drop them before it is
    // destroyed.
    APP_SetHotKeySource({});
    g_grab.reset();
}

THotKeyGrab* APPUI_HotKeyGrab()
{
    return g_grab.get();
}
