// Connects the HTTP server's sockets to Qt's event loop: one socket notifier on the server's
// event descriptor (its epoll set), which passes the ready events to the core. The loop's own
// set stays the same while requests come and go: no wake-up of the loop per connection.
#pragma once

#include <QObject>
#include <QSocketNotifier>

class THttpSocketNotifiers : public QObject {
    Q_OBJECT
public:
    explicit THttpSocketNotifiers(QObject* parent);
    ~THttpSocketNotifiers() override;

    // Follows the server's event descriptor (a new one after each start).
    void Sync();

private:
    QSocketNotifier* notifier_ = nullptr;
    int descriptor_ = -1;
};

// Creates the notifier under the main window and installs the server's hook.
void HTTPSRVUI_InstallSocketNotifiers(QObject* mainWindow);
