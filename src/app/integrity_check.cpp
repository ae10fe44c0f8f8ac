// The integrity check and the floating-point signal.
#include "app/integrity_check.h"

#include <fenv.h>
#include <unistd.h>

#include <cstring>

#include "app/main_graph.h"
#include "config/user_config.h"
#include "dsp/spectrum_record.h"
#include "util/error_history.h"

int32_t IntegrityErrorCount = 0;
std::atomic<int32_t> FloatingPointSignalCount{0};

int APP_CheckIntegrity(char module, int line)
{
    const int32_t before = IntegrityErrorCount;
    const T_SPECTRUM* current = CurrentSpectra[0];
    if (current != nullptr && !IsValidSpectrum(current)) {
        ++IntegrityErrorCount;
        DEBUG_BreakHook();
    }
    if (UConfig.GuardFirst != CFG_UCONFIG_GUARD_FIRST || UConfig.GuardLast != CFG_UCONFIG_GUARD_LAST) {
        ++IntegrityErrorCount;
        DEBUG_BreakHook();
        UConfig.GuardFirst = CFG_UCONFIG_GUARD_FIRST;
        UConfig.GuardLast = CFG_UCONFIG_GUARD_LAST;
    }
    const int32_t scroll = UConfig.Display[0].AutoScrollSpeed;
    if (scroll != 0 && scroll != 1) {
        ++IntegrityErrorCount;
        DEBUG_BreakHook();
    }
    if (IntegrityErrorCount > 0 && before == 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0, "PANIC: Integrity check failed, module '%c', line %d !",
                                module, line);
    }
    return IntegrityErrorCount == before ? 1 : 0;
}

void OnFloatingPointSignal(int signal)
{
    FloatingPointSignalCount.fetch_add(1);
    static const char kLine[] = "Telvoro: floating-point signal (SIGFPE), ending with a core dump\n";
    // Only async-signal-safe calls from here on.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void APP_InstallFloatingPointHandler()
{
    struct sigaction action {};
    action.sa_handler = OnFloatingPointSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    fedisableexcept(FE_ALL_EXCEPT);
}
