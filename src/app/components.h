// The component table: one row per component of the program, each with the step it takes at
// start-up, the step it takes in every main-loop cycle and the step it takes at shut-down (any
// of them may be absent). Start-up (MainWindow_Construct, FormCreate, the count-down phases of
// RunStartupPhase), the main loop (RunMainLoopCycle) and the shut-down (FormClose) walk this
// table instead of calling each component by hand.
//
// A new component adds ONE ROW to the table in app/components.cpp, e.g.
//     Row("name").Init<XYZ_Init>(APP_INIT_IN_FORM_CREATE).Serve<XYZ_Service>(265).Exit<XYZ_Exit>(195),
// and nothing in start-up, main loop or shut-down. Then it adds its name to the expected
// sequences of tests/app/components_test.cpp, which is where a change of order shows.
//
// Three orders, because today's program needs three:
// - Start-up runs the init steps in the order of the rows. A row says when its init step runs:
//   in the window's constructor, in FormCreate, or in one of the count-down phases 7..0 of the
//   main timer. The rows are sorted by that: constructor rows first, phase 0 rows last.
// - The main loop runs the service steps by their tick rank, lowest first. The cycle does not
//   follow the start-up order: the sound engine, for one, is initialised late in FormCreate
//   but served first in every cycle, so that every later step sees the sound thread's requests
//   already handled.
// - The shut-down runs the exit steps by their exit rank, lowest first. It is not the reverse of
//   start-up either: the HTTP server, started late, stops first; the configuration is saved
//   while the sound thread still runs, so a thread that hangs cannot cost the user's settings;
//   what the sound thread may use (devices, buffers, the spectrum buffer) goes only after the
//   thread has stopped; the working spectra that every display reads go near the end.
// Ranks leave gaps of ten so that a new row fits between two old ones.
//
// A service step may end the cycle (APP_TICK_STOP_CYCLE); the later steps then wait for the next
// cycle. A row may run its service step only on every 2^n-th cycle (the low bits of
// MainLoopCycle) or as optional work, which runs only while the cycle is within its deadline or
// on every 32nd cycle, so a cycle that ran long drops it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/main_window.h"

// When a row's init step runs. The count-down phases are the values 7..0 of InitCountdown after
// its decrement (T_StartupPhase); the two earlier points lie above every count-down value, so
// that the whole start-up runs from the highest value to the lowest.
constexpr int APP_INIT_IN_CONSTRUCTOR = APP_STARTUP_COUNTDOWN + 2;  // MainWindow_Construct
constexpr int APP_INIT_IN_FORM_CREATE = APP_STARTUP_COUNTDOWN + 1;  // FormCreate
constexpr int APP_LAST_STARTUP_PHASE = 7;                           // phases 7..0 run rows

// What a service step tells the main loop.
enum T_TickResult {
    APP_TICK_GO_ON = 0,
    APP_TICK_STOP_CYCLE = 1,  // the program is closing, or the cycle handed control away
};

// What the steps of one cycle hand on to later steps of the same cycle.
struct T_CycleState {
    int64_t Deadline = 0;          // performance counter; optional work only runs before it
    int32_t BufferCapacity = 0;    // the spectrum buffer's capacity as read in this cycle
};

// What the exit steps hand on to later exit steps.
struct T_ShutdownState {
    bool Saving = true;          // false when the user chose to exit without saving
    bool AudioStopped = false;   // the sound thread has stopped: what it used may be freed
};

// On which cycles a service step runs: when (MainLoopCycle & Mask) == Value, and, for optional
// work, only while the cycle is within its deadline or on every 32nd cycle.
struct T_TickCadence {
    int32_t Mask = 0;
    int32_t Value = 0;
    bool Optional = false;
};

struct T_AppComponent {
    const char* Name = "";
    int InitAt = 0;  // APP_INIT_IN_CONSTRUCTOR, APP_INIT_IN_FORM_CREATE or a phase 7..0
    void (*InitStep)(T_MainWindow& form) = nullptr;
    int TickRank = 0;
    T_TickCadence Cadence;
    T_TickResult (*ServiceStep)(T_MainWindow& form, T_CycleState& cycle) = nullptr;
    int ExitRank = 0;
    void (*ExitStep)(T_MainWindow& form, T_ShutdownState& state) = nullptr;
};

// The rows of one table in the order of each walk.
struct T_ComponentWalks {
    std::vector<const T_AppComponent*> Startup;  // rows with an init step, in table order
    std::vector<const T_AppComponent*> Tick;     // rows with a service step, by tick rank
    std::vector<const T_AppComponent*> Exit;     // rows with an exit step, by exit rank
};

// The program's table, and its walks (worked out once).
std::span<const T_AppComponent> APP_ComponentTable();
const T_ComponentWalks& APP_Components();

T_ComponentWalks APP_PlanComponentWalks(std::span<const T_AppComponent> rows);

// Runs the init steps of the rows whose InitAt is `at`, in table order.
void APP_RunInitSteps(const T_ComponentWalks& walks, T_MainWindow& form, int at);
// Runs the service steps of one cycle in tick order, each on its cadence, until one stops the
// cycle; returns what the last step that ran said.
T_TickResult APP_RunServiceSteps(const T_ComponentWalks& walks, T_MainWindow& form, T_CycleState& cycle);
// Runs every exit step in exit order.
void APP_RunExitSteps(const T_ComponentWalks& walks, T_MainWindow& form, T_ShutdownState& state);
