// The mouse position for hover code, read only while the user's desktop is in use: while the
// screen is locked (the session's org.freedesktop.ScreenSaver reports itself active) hover code
// should do nothing. The state is kept from the screen saver's ActiveChanged signal; without a
// session bus or screen saver the desktop counts as in use. Main thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <string>

// 1 and the mouse position in screen pixels while the desktop is in use, else 0 and (0, 0).
int WIN_GetCursorPosIfDesktopActive(int* x, int* y);

// Watches the screen saver on the bus at the address instead of the session bus (empty: the
// session bus again), starting unlocked until the screen saver says otherwise.
void WIN_WatchScreenSaverOn(const std::string& busAddress);

// The screen saver's state on one bus: asked once at start, then kept from its signal.
class TScreenSaverWatch : public QObject {
    Q_OBJECT
public:
    explicit TScreenSaverWatch(const QDBusConnection& bus);
    ~TScreenSaverWatch() override;

    bool Locked() const { return locked_; }

private slots:
    void OnActiveChanged(bool active);

private:
    QDBusConnection bus_;
    bool locked_ = false;
    bool changed_ = false;  // a signal came before the answer to the first question
};
