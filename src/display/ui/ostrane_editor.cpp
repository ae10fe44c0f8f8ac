// The launcher of the curve editor "Ostrane".

#include "display/ui/ostrane_editor.h"

#include <unistd.h>

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <vector>

#include "display/reference_file.h"
#include "platform/process_spawn.h"
#include "platform/program_folders.h"

namespace {

// Sends a spectrum through an external editor by way of a file. EditSpectrumInOstrane finds the
// program, saves the spectrum, starts the editor detached and loads the file again after the user
// confirms. The editor process is not watched, so the user's answer is the only sign that it has
// finished.
bool IsExecutableFile(const std::string& path)
{
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindOstraneProgram()
{
    const std::string beside = PLAT_GetProgramDirectory() + "/Ostrane";
    if (IsExecutableFile(beside)) return beside;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string list = path;
    size_t start = 0;
    // The last entry has no colon, so its end is the length of the list; start then moves one past
    // that length and the loop stops.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(start, end - start);
        // An empty entry would mean the current directory: never search there.
        if (!dir.empty() && dir[0] == '/' && IsExecutableFile(dir + "/Ostrane")) return dir + "/Ostrane";
        start = end + 1;
    }
    return {};
}

bool EditSpectrumInOstrane(QWidget* parent, const char* fileName, T_SPECTRUM** spectrum)
{
    const std::string program = FindOstraneProgram();
    bool started = false;
    // The order matters: the pointers are tested before *spectrum is read, and no file is written
    // when there is no program to open it.
    if (!program.empty() && fileName != nullptr && spectrum != nullptr &&
        SaveSpectrumToRefFile(fileName, *spectrum)) {
        started = PLAT_StartDetachedArgs({program, fileName}, nullptr) == 0;
    }
    if (!started) {
        QMessageBox::warning(parent, QStringLiteral("Telvoro"), QStringLiteral("Could not launch the Ostrane."),
                             QMessageBox::Ok);
        return false;
    }
    // Give the editor time to come up before asking; the window keeps painting meanwhile.
    QEventLoop wait;
    QTimer::singleShot(5000, &wait, &QEventLoop::quit);
    wait.exec();
    const auto answer = QMessageBox::question(parent, QStringLiteral("Telvoro"),
                                              QStringLiteral("Click 'OK' after closing the Ostrane."),
                                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    // After Cancel *spectrum is unchanged, but the saved file stays on the disk.
    if (answer != QMessageBox::Ok) return false;
    return LoadSpectrumFromRefFile(fileName, spectrum);
}
