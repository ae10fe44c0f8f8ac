// The socket notifiers of the HTTP server.
#include "media/server/ui/http_socket_notifiers.h"

#include <vector>

#include "media/server/http_server.h"

namespace {

THttpSocketNotifiers* Instance = nullptr;

}  // namespace

THttpSocketNotifiers::THttpSocketNotifiers(QObject* parent) : QObject(parent)
{
    setObjectName("HttpSocketNotifiers");
}

THttpSocketNotifiers::~THttpSocketNotifiers()
{
    if (Instance == this) {
        Instance = nullptr;
        HTTPSRV_Hooks = T_HttpServerHooks{};
    }
}

void THttpSocketNotifiers::Drop(T_Pair& pair)
{
    // A notifier may be the sender of the signal being handled: disable now, delete later.
    for (QSocketNotifier* n : {pair.Read, pair.Write}) {
        if (n != nullptr) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    pair = T_Pair{};
}

void THttpSocketNotifiers::Forget(int socket)
{
    const auto it = notifiers_.find(socket);
    if (it == notifiers_.end()) return;
    Drop(it->second);
    notifiers_.erase(it);
}

void THttpSocketNotifiers::Sync()
{
    std::vector<T_HTTP_SOCKET_WATCH> watches(HTTPSRV_MAX_CONNECTIONS + 1);
    const int n = HTTPSRV_GetSocketWatches(watches.data(), static_cast<int>(watches.size()));
    watches.resize(static_cast<size_t>(n));
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
        bool present = false;
        for (const T_HTTP_SOCKET_WATCH& w : watches) present = present || w.Socket == it->first;
        if (present) {
            ++it;
        } else {
            Drop(it->second);
            it = notifiers_.erase(it);
        }
    }
    for (const T_HTTP_SOCKET_WATCH& w : watches) {
        T_Pair& pair = notifiers_[w.Socket];
        const int socket = w.Socket;
        pair.Listener = (w.Events & HTTPSRV_EVENT_ACCEPT) != 0;
        if (pair.Read == nullptr) {
            pair.Read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            connect(pair.Read, &QSocketNotifier::activated, this, [this, socket] {
                const auto it = notifiers_.find(socket);
                if (it == notifiers_.end()) return;
                HTTPSRV_OnSocketEvent(socket, it->second.Listener ? HTTPSRV_EVENT_ACCEPT : HTTPSRV_EVENT_READ);
            });
        }
        if (pair.Write == nullptr) {
            pair.Write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
            connect(pair.Write, &QSocketNotifier::activated, this,
                    [socket] { HTTPSRV_OnSocketEvent(socket, HTTPSRV_EVENT_WRITE); });
        }
        pair.Read->setEnabled((w.Events & (HTTPSRV_EVENT_READ | HTTPSRV_EVENT_ACCEPT)) != 0);
        pair.Write->setEnabled((w.Events & HTTPSRV_EVENT_WRITE) != 0);
    }
}

void HTTPSRVUI_InstallSocketNotifiers(QObject* mainWindow)
{
    if (Instance != nullptr) return;
    Instance = new THttpSocketNotifiers(mainWindow);
    HTTPSRV_Hooks.SocketsChanged = [] {
        if (Instance != nullptr) Instance->Sync();
    };
    HTTPSRV_Hooks.SocketClosing = [](int socket) {
        if (Instance != nullptr) Instance->Forget(socket);
    };
    Instance->Sync();
}
