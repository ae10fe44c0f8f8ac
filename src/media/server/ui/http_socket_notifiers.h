// Connects the HTTP server's sockets to Qt's event loop: one socket notifier per socket and
// direction, kept in step with what the server wants, each passing its event to the core.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <map>

class THttpSocketNotifiers : public QObject {
    Q_OBJECT
public:
    explicit THttpSocketNotifiers(QObject* parent);
    ~THttpSocketNotifiers() override;

    // Brings the notifiers in line with the server's sockets and wanted events.
    void Sync();
    // Drops the notifiers of a socket that is about to be closed.
    void Forget(int socket);

private:
    struct T_Pair {
        QSocketNotifier* Read = nullptr;
        QSocketNotifier* Write = nullptr;
        bool Listener = false;
    };
    void Drop(T_Pair& pair);
    std::map<int, T_Pair> notifiers_;
};

// Creates the notifiers under the main window and installs the server's hooks.
void HTTPSRVUI_InstallSocketNotifiers(QObject* mainWindow);
