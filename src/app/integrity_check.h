// The cheap check for damage of the program's large global records, called at fixed places with
// the caller's unit letter and source line, and the handler of the floating-point signal.
// Floating-point exceptions stay masked; the signal arrives only from a real fault (on Linux an
// integer division by zero), which cannot be carried on from.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>

// Failed conditions found so far, over all checks; never reset.
extern int32_t IntegrityErrorCount;

// Checks the main analyser's first current spectrum, the guard words of UConfig (written back
// when damaged, so one damage is counted once) and the main display's AutoScrollSpeed. The first
// failure of the run is reported as "PANIC: Integrity check failed, module '%c', line %d !";
// later ones are only counted. Returns 1 when this check found nothing, else 0.
int APP_CheckIntegrity(char module, int line);

// Signals taken by OnFloatingPointSignal.
extern std::atomic<int32_t> FloatingPointSignalCount;

// Counts the signal, writes one line to standard error, restores the default action and raises
// the signal again: the process ends with a core dump instead of re-running the faulting
// instruction forever.
void OnFloatingPointSignal(int signal);
// Installs OnFloatingPointSignal (sigaction) and masks all floating-point exceptions.
void APP_InstallFloatingPointHandler();
