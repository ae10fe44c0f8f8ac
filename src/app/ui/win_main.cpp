// The program entry in its fixed order.
#include "app/ui/win_main.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <clocale>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/saved_files.h"
#include "app/shutdown.h"
#include "app/splash_screen.h"
#include "app/ui/splash_window.h"
#include "app/ui/telvoro_form.h"
#include "platform/instance_info.h"
#include "platform/program_folders.h"
#include "platform/termination_signals.h"
#include "util/debug_log.h"

namespace {

// A termination signal starts the normal close from the event loop, which saves what a close
// through the window saves (a signal before the window exists is served once it does).
std::unique_ptr<QSocketNotifier> WatchTerminationSignals()
{
    if (!PLAT_InstallTerminationSignals()) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(PLAT_TerminationSignalFd(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        const int signalNumber = PLAT_TakeTerminationSignal();
        if (signalNumber == 0) return;
        const std::string reason = std::string("signal ") + strsignal(signalNumber);
        APP_CloseWhenPossible(reason.c_str());
    });
    return notifier;
}

int Run(QApplication& application)
{
    if (!CheckInstanceAndForwardCommands()) {
        SplashScreen_ReleaseInstanceMutex();
        // A process that handed its command line on ends normally; one that was refused says
        // so to whoever started it.
        return SplashScreen_InstanceRefused() ? 1 : 0;
    }
    if (UTL_IsLogOpen()) {
        UTL_WriteLog("Executable: %s", (PLAT_GetProgramDirectory() + "/telvoro").c_str());
        UTL_WriteLog("Compiled  : %s", __DATE__);
        UTL_WriteLog("Data Files: %s", APP_DataFilesDirectory().c_str());
    }
    SplashScreen_SetText("Loading Telvoro", "init application...");
    SplashScreen_SetText(nullptr, "creating main form...");
    auto form = std::make_unique<TTelvoro>();
    form->show();
    SplashScreen_SetText(nullptr, "going to 'run' the application..");
    application.exec();
    return APP_ExitStatus();
}

}  // namespace

int WinMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Telvoro");
    std::setlocale(LC_NUMERIC, "C");  // Qt takes the locale from the environment
    // File names on the command line mean what they mean in the folder the program was
    // started from, also when another instance or a later pass resolves them.
    const std::vector<std::string> arguments(argv, argv + argc);
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    APP_SetProcessArguments(CMDLINE_WithAbsoluteFileNames(arguments, error ? std::string() : folder));
    // From here on a termination signal waits for the event loop, which then closes normally.
    const std::unique_ptr<QSocketNotifier> signalWatch = WatchTerminationSignals();
    SPLASH_InstallWindow();
    SplashScreen_Open();
    SplashScreen_SetCaption("Loading Telvoro");
    SplashScreen_SetText("Starting Telvoro", "checking instance...");
    try {
        return Run(application);
    } catch (const std::exception& e) {
        SplashScreen_SetText(nullptr, "EXCEPTION in WinMain() !");
        QMessageBox::critical(nullptr, "Telvoro", QString::fromUtf8(e.what()));
    } catch (...) {
        SplashScreen_SetText(nullptr, "Some OTHER EXCEPTION in WinMain() !");
    }
    return 1;  // the program ended on an error: whoever started it must not read success
}
