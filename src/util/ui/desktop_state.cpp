// The screen saver's state from the session bus, and the cursor position gated by it.
#include "util/ui/desktop_state.h"

#include <QCursor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";
const char* const kSignal = "ActiveChanged";
const char* const kConnectionName = "telvoro-screensaver";

// Made at the first question and kept to the end of the process (it is not destroyed at exit,
// after the application object that its bus connection belongs to).
TScreenSaverWatch* g_watch = nullptr;

TScreenSaverWatch& Watch()
{
    if (g_watch == nullptr) g_watch = new TScreenSaverWatch(QDBusConnection::sessionBus());
    return *g_watch;
}

}  // namespace

TScreenSaverWatch::TScreenSaverWatch(const QDBusConnection& bus) : bus_(bus)
{
    if (!bus_.isConnected()) return;
    // Only the owner of the service name is heard: another program cannot lock us out.
    bus_.connect(kService, kPath, kInterface, kSignal, this, SLOT(OnActiveChanged(bool)));
    // The state at start; a screen saver that does not answer leaves the desktop in use.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetActive"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> reply = *call;
        if (!reply.isError() && !changed_) locked_ = reply.value();
        call->deleteLater();
    });
}

TScreenSaverWatch::~TScreenSaverWatch()
{
    if (bus_.isConnected()) bus_.disconnect(kService, kPath, kInterface, kSignal, this, SLOT(OnActiveChanged(bool)));
}

void TScreenSaverWatch::OnActiveChanged(bool active)
{
    changed_ = true;
    locked_ = active;
}

void WIN_WatchScreenSaverOn(const std::string& busAddress)
{
    delete g_watch;
    g_watch = nullptr;
    QDBusConnection::disconnectFromBus(kConnectionName);
    if (busAddress.empty()) return;  // the session bus again, at the next question
    g_watch = new TScreenSaverWatch(QDBusConnection::connectToBus(QString::fromStdString(busAddress), kConnectionName));
}

int WIN_GetCursorPosIfDesktopActive(int* x, int* y)
{
    QPoint position;
    const bool active = !Watch().Locked();
    if (active) position = QCursor::pos();
    if (x != nullptr) *x = position.x();
    if (y != nullptr) *y = position.y();
    return active ? 1 : 0;
}
