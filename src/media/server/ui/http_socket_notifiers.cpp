// The socket notifier of the HTTP server.
#include "media/server/ui/http_socket_notifiers.h"

#include "media/server/http_server.h"

namespace {

// Bridges the server's sockets to Qt's event loop: the installed hook calls Sync, which keeps one
// read notifier on the server's current event descriptor, and each activation polls the sockets.
// The hook reaches the object through this pointer, so the destructor clears both together.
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

void THttpSocketNotifiers::Sync()
{
    const int descriptor = HTTPSRV_GetEventDescriptor();
    if (descriptor == descriptor_) return;
    if (notifier_ != nullptr) {
        // It may be the sender of the signal being handled: disable now, delete later.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    descriptor_ = descriptor;
    if (descriptor < 0) return;
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [] { HTTPSRV_PollSockets(0); });
}

void HTTPSRVUI_InstallSocketNotifiers(QObject* mainWindow)
{
    if (Instance != nullptr) return;
    Instance = new THttpSocketNotifiers(mainWindow);
    HTTPSRV_Hooks.SocketsChanged = [] {
        if (Instance != nullptr) Instance->Sync();
    };
    // Picks up a descriptor that exists already; the hook covers the later changes.
    Instance->Sync();
}
