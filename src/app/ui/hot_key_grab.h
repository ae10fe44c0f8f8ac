// The key state of the always-active hot keys. On X11 each configured hot key (and nothing
// else) is grabbed passively on the root window through Qt's own X connection, so its presses
// and releases reach Telvoro whichever program has the focus; the keyboard as a whole is never
// read. Without X11 the keys count only while a Telvoro window has the focus (said once in the
// log). Installs itself as the core's hot-key source.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <set>
#include <vector>

class THotKeyGrab : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    THotKeyGrab();
    ~THotKeyGrab() override;

    void Watch(const std::vector<int32_t>& codes);
    bool IsDown(int32_t code) const { return down_.count(code) != 0; }
    bool UsesX11() const { return connection_ != nullptr; }
    // The codes whose grab the X server refused (another program holds them).
    const std::vector<int32_t>& Refused() const { return refused_; }

    // The X key codes that carry a virtual key on this keyboard.
    std::vector<uint8_t> KeyCodesOfVirtualKey(int virtualKey) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct T_Grab {
        int32_t Code;
        uint8_t KeyCode;
        uint16_t Modifiers;
    };
    void UngrabAll();

    struct xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    std::vector<T_Grab> grabs_;
    std::vector<int32_t> watched_;
    std::vector<int32_t> refused_;
    std::set<int32_t> down_;
    bool toldFocusOnly_ = false;
};

// Makes the grab (once) and installs it as the hot-key source; removes it again.
void APPUI_InstallHotKeyGrab();
void APPUI_RemoveHotKeyGrab();
THotKeyGrab* APPUI_HotKeyGrab();
