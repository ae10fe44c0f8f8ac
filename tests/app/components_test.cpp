// The component table: the order in which start-up, main loop and shut-down take the program's
// components (a changed order shows here as a changed list of names), and how the walks treat
// init points, cadences, optional work, a step that ends the cycle and the shut-down's state.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/components.h"
#include "main_loop_harness.h"

namespace components_test {

namespace {

// Turns a row's start-up point into the prefix the expected list shows. The two named points are
// tested first and whatever else comes in is printed as a number, so 7 gives "phase 7", and a
// point outside the known range would still be visible in a failed comparison.
std::string InitPoint(int at)
{
    if (at == APP_INIT_IN_CONSTRUCTOR) return "constructor";
    if (at == APP_INIT_IN_FORM_CREATE) return "FormCreate";
    return "phase " + std::to_string(at);
}

// Puts the cadence into the label, so that a changed mask, value or optional flag fails the order
// test just as a moved row does. A mask of 0 stands for no cycle condition and adds nothing: {15,
// 5} gives " [cycle & 15 == 5]", a row with neither gives its bare name.
std::string TickLabel(const T_AppComponent& row)
{
    std::string label = row.Name;
    if (row.Cadence.Mask != 0) {
        label += " [cycle & " + std::to_string(row.Cadence.Mask) + " == " + std::to_string(row.Cadence.Value) + "]";
    }
    if (row.Cadence.Optional) label += " [optional]";
    return label;
}

// Compares the planned start-up walk as one flat list. The phases count down, which is why phase 7
// follows FormCreate directly and phase 0 closes the list.
TEST(ComponentTable, StartUpOrder)
{
    std::vector<std::string> names;
    // The point is part of the compared text: a component that moves from the end of one phase to
    // the start of the next keeps its neighbours, and would pass if the names alone were compared.
    for (const T_AppComponent* row : APP_Components().Startup) names.push_back(InitPoint(row->InitAt) + ": " + row->Name);
    const std::vector<std::string> expected = {
        "constructor: ASIO wrapper",
        "constructor: SDR-IQ and Perseus",
        "constructor: sound device",
        "FormCreate: sockets",
        "FormCreate: stream server",
        "FormCreate: DDE",
        "FormCreate: export",
        "FormCreate: conditional actions",
        "FormCreate: stream log",
        "FormCreate: digimodes",
        "FormCreate: reassigned spectrum",
        "FormCreate: FFT plans",
        "FormCreate: configuration",
        "FormCreate: saved files",
        "FormCreate: settings script object",
        "FormCreate: digimode script objects",
        "FormCreate: delay-line blanker script object",
        "FormCreate: FFT filter script object",
        "FormCreate: calibrator script objects",
        "FormCreate: GPS script objects",
        "FormCreate: time-signal script object",
        "FormCreate: SDR program link script object",
        "FormCreate: export script object",
        "FormCreate: system script objects",
        "FormCreate: rig control script objects",
        "FormCreate: SDR script object",
        "FormCreate: meter script objects",
        "FormCreate: stream input script object",
        "FormCreate: periodic action script object",
        "FormCreate: conditional actions script object",
        "FormCreate: macro button script object",
        "FormCreate: circuit script objects",
        "FormCreate: generator script object",
        "FormCreate: capture script object",
        "FormCreate: spectrum functions",
        "FormCreate: display script objects",
        "FormCreate: main window script objects",
        "FormCreate: time-domain scope script object",
        "FormCreate: compass display",
        "FormCreate: spectrum display",
        "FormCreate: spectrum player",
        "FormCreate: watch window",
        "FormCreate: GPS decoder",
        "FormCreate: serial ports",
        "FormCreate: working spectra",
        "FormCreate: reference spectrum",
        "FormCreate: Perseus compensation",
        "FormCreate: sound engine",
        "FormCreate: generator",
        "FormCreate: window layout",
        "FormCreate: frequency list",
        "FormCreate: frequency markers",
        "FormCreate: colour palettes",
        "FormCreate: waterfall",
        "FormCreate: input buffers",
        "FormCreate: zoom history",
        "FormCreate: main window place",
        "FormCreate: display area and help",
        "FormCreate: inter-program messages",
        "phase 7: sound device, if still missing",
        "phase 6: message handlers",
        "phase 5: window border and menus",
        "phase 5: sound thread",
        "phase 4: child windows",
        "phase 3: spectrum buffer",
        "phase 2: network",
        "phase 2: HTTP server",
        "phase 2: audio via IP",
        "phase 2: Winamp plug-ins",
        "phase 2: settings adaptation",
        "phase 2: child window layout",
        "phase 1: action events",
        "phase 0: end of initialisation",
        "phase 0: FFT filters",
        "phase 0: menu text",
        "phase 0: digimode terminals",
        "phase 0: configured streams",
        "phase 0: stream output at start",
        "phase 0: stream server at start",
    };
    EXPECT_EQ(names, expected);
}

// Pins the order of the service steps together with their cadences. Steps can meet in one cycle:
// when the low five bits of the cycle number are 5, the digimodes (mask 15), the web receiver and
// the CPU load (mask 31) are all due. The optional rows stand in one block, after the status line
// and before the web receiver.
TEST(ComponentTable, MainLoopOrder)
{
    std::vector<std::string> names;
    for (const T_AppComponent* row : APP_Components().Tick) names.push_back(TickLabel(*row));
    const std::vector<std::string> expected = {
        "sound engine",
        "GPS decoder",
        "Bearvane position",
        "inter-program messages",
        "HTTP server",
        "window border and menus",
        "command line",
        "script requests",
        "serial ports",
        "web stream requests",
        "stream open",
        "stream log",
        "error history window",
        "audio messages",
        "audio-message input",
        "analysis input",
        "sound thread after direct analysis",
        "macro hot keys",
        "alert bell",
        "sound thread [cycle & 3 == 3]",
        "clock",
        "scheduled actions",
        "conditional actions",
        "next event",
        "overload question",
        "external rate question",
        "recorder",
        "caption",
        "analysis",
        "stream server",
        "settings adaptation",
        "settings checksums",
        "digimodes [cycle & 15 == 5]",
        "spectrum buffer",
        "display arrangement",
        "frequency scale",
        "colour controls",
        "view requests",
        "graph and preview",
        "status messages",
        "saved files",
        "status texts [cycle & 15 == 15]",
        "status line [cycle & 15 == 15]",
        "decimal separator [optional]",
        "child windows [optional]",
        "buffer file flush [optional]",
        "sound thread report [optional]",
        "acquisition [optional]",
        "frequency markers [optional]",
        "macro buttons [optional]",
        "configuration dialog [optional]",
        "watch window [optional]",
        "colour palettes [optional]",
        "cursor readout [optional]",
        "moving cursor text [optional]",
        "web receiver [cycle & 31 == 5]",
        "CPU load [cycle & 31 == 5]",
    };
    EXPECT_EQ(names, expected);
}

// The exit list has ranks of its own and is not the start-up list reversed. The sound thread goes
// before the sound engine, the spectrum buffer and the input buffers; a new row has to be placed
// here as deliberately as in the other two lists.
TEST(ComponentTable, ShutDownOrder)
{
    std::vector<std::string> names;
    for (const T_AppComponent* row : APP_Components().Exit) names.push_back(row->Name);
    const std::vector<std::string> expected = {
        "HTTP server",
        "action events",
        "conditional actions",
        "close progress",
        "sound thread",
        "FFT filters",
        "recorder",
        "stream output",
        "stream server",
        "stream open",
        "analysis input",
        "main window place",
        "child windows",
        "digimodes",
        "SDR-IQ and Perseus",
        "watch window",
        "transmitter",
        "spectrum replay",
        "configuration",
        "audio-message input",
        "sound engine",
        "export",
        "interpreter",
        "sockets",
        "spectrum buffer",
        "reassigned spectrum",
        "serial ports",
        "ASIO wrapper",
        "Winamp plug-ins",
        "inter-program messages",
        "working spectra",
        "input buffers",
        "spectrum display",
        "compass display",
        "frequency list",
        "event log",
        "FFT plans",
        "saved files",
    };
    EXPECT_EQ(names, expected);
}

// Ties would leave the order to the table's layout; the rows stand in start-up order so that
// reading the table top-down reads the start-up.
TEST(ComponentTable, RanksAreUniqueAndRowsStandInStartUpOrder)
{
    std::set<std::string> names;
    std::set<int> tickRanks;
    std::set<int> exitRanks;
    // Starts at the constructor's point, the highest one, because the points may only fall from
    // row to row: constructor, FormCreate, then the phases down to 0.
    int lastInitAt = APP_INIT_IN_CONSTRUCTOR;
    for (const T_AppComponent& row : APP_ComponentTable()) {
        EXPECT_TRUE(names.insert(row.Name).second) << row.Name;
        // A row without any of the three steps would take part in no walk, so it counts as a
        // mistake in the table.
        EXPECT_TRUE(row.InitStep != nullptr || row.ServiceStep != nullptr || row.ExitStep != nullptr) << row.Name;
        // The rank matters only together with its step. Rows without a service step may therefore
        // share a rank, and including them here would report ties that order nothing.
        if (row.ServiceStep != nullptr) {
            EXPECT_TRUE(tickRanks.insert(row.TickRank).second) << row.Name;
        }
        // Exit ranks are collected in a set of their own, so the same number may serve as one
        // row's tick rank and another's exit rank.
        if (row.ExitStep != nullptr) {
            EXPECT_TRUE(exitRanks.insert(row.ExitRank).second) << row.Name;
        }
        if (row.InitStep != nullptr) {
            // Equal points are allowed, since many components start at the same point; among those
            // the position in the table decides which comes first.
            EXPECT_LE(row.InitAt, lastInitAt) << row.Name;
            lastInitAt = row.InitAt;
            // The start-up counts its phases from APP_LAST_STARTUP_PHASE down to 0, so a step
            // placed at any other number would not be reached.
            EXPECT_TRUE(row.InitAt == APP_INIT_IN_CONSTRUCTOR || row.InitAt == APP_INIT_IN_FORM_CREATE ||
                        (row.InitAt >= 0 && row.InitAt <= APP_LAST_STARTUP_PHASE))
                << row.Name;
        }
    }
}

// --- The walks, over a table of recording steps ---

std::vector<std::string> g_steps;
// The time the walks see, in counts. SetUp connects it to the form's clock, and it stands still
// until a step such as TakeLong moves it.
int64_t g_counter = 0;
// Makes MaybeStopCycle end the cycle. SetUp does not reset it, so a test that sets it has to clear
// it again.
bool g_stopCycle = false;

// The letter is a template argument because a row holds a plain function pointer, which can carry
// no captured value. Each letter gives a function of its own, and the shared record has to be
// global for the same reason.
template <char Id>
void RecordInit(T_MainWindow& /*form*/)
{
    // The conversion to std::string comes first on purpose: a literal plus a char would move the
    // pointer instead of appending the letter.
    g_steps.push_back(std::string("init ") + Id);
}

// Records its letter and lets the cycle go on, so that a missing entry in the record means the
// walk itself left the step out.
template <char Id>
T_TickResult RecordTick(T_MainWindow& /*form*/, T_CycleState& /*cycle*/)
{
    g_steps.push_back(std::string("tick ") + Id);
    return APP_TICK_GO_ON;
}

// Records itself before deciding, so "tick s" appears in a stopped cycle too and shows that the
// stop took effect after this step, not before it.
T_TickResult MaybeStopCycle(T_MainWindow& /*form*/, T_CycleState& /*cycle*/)
{
    g_steps.push_back("tick s");
    return g_stopCycle ? APP_TICK_STOP_CYCLE : APP_TICK_GO_ON;
}

// Uses up the cycle's time: the counter passes the deadline.
T_TickResult TakeLong(T_MainWindow& /*form*/, T_CycleState& cycle)
{
    g_steps.push_back("tick slow");
    // Moves the counter exactly onto the deadline, not beyond it. With a start at 0 and a headroom
    // of 100 it becomes 100, and the test expects the optional work to be dropped already at
    // equality.
    g_counter = cycle.Deadline;
    return APP_TICK_GO_ON;
}

// The suffix tells what the shared state held at the moment this step ran. The same function thus
// records "exit b" before the audio stopped and "exit b (audio stopped)" after it.
template <char Id>
void RecordExit(T_MainWindow& /*form*/, T_ShutdownState& state)
{
    g_steps.push_back(std::string("exit ") + Id + (state.AudioStopped ? " (audio stopped)" : ""));
}

// Plays the sound thread's part: it changes the state that the walk passes by reference to the
// steps after it.
void StopAudio(T_MainWindow& /*form*/, T_ShutdownState& state)
{
    g_steps.push_back("exit audio");
    state.AudioStopped = true;
}

// Fills in the start-up part alone. The other two steps stay null, which keeps the row out of the
// service and exit walks.
T_AppComponent InitRow(const char* name, int at, void (*step)(T_MainWindow&))
{
    T_AppComponent row;
    row.Name = name;
    row.InitAt = at;
    row.InitStep = step;
    return row;
}

// The cadence is given as mask, value, optional: {31, 5} runs when cycle & 31 is 5, and {0, 0,
// true} has no cycle condition but may be dropped when time is short. Left out, the step runs in
// every cycle the walk reaches it.
T_AppComponent TickRow(const char* name, int rank, T_TickResult (*step)(T_MainWindow&, T_CycleState&),
                       T_TickCadence cadence = {})
{
    T_AppComponent row;
    row.Name = name;
    row.TickRank = rank;
    row.Cadence = cadence;
    row.ServiceStep = step;
    return row;
}

// Fills in the exit part alone, so that such a row appears in neither the start-up nor the service
// walk.
T_AppComponent ExitRow(const char* name, int rank, void (*step)(T_MainWindow&, T_ShutdownState&))
{
    T_AppComponent row;
    row.Name = name;
    row.ExitRank = rank;
    row.ExitStep = step;
    return row;
}

// Runs the walks on a form that was never started. The recording steps ignore the form, so the
// clock's counter is all that has to be supplied. The record, the counter and MainLoopCycle are
// globals that outlive a test, hence the resetting and restoring here.
class ComponentWalks : public testing::Test {
protected:
    void SetUp() override
    {
        g_steps.clear();
        g_counter = 0;
        savedCycle_ = MainLoopCycle;
        // Replaces the real clock, so that whether a cycle is late depends on the numbers in the
        // test and not on the speed of the machine.
        form_.Clock.Counter = [] { return g_counter; };
    }
    void TearDown() override { MainLoopCycle = savedCycle_; }

    // One cycle whose deadline lies `headroom` counts ahead.
    std::vector<std::string> Cycle(const T_ComponentWalks& walks, int cycleNumber, int64_t headroom = 100)
    {
        g_steps.clear();
        MainLoopCycle = cycleNumber;
        T_CycleState cycle;
        // Counted from the present counter, which an earlier slow step may have moved. A headroom
        // of 0 puts the deadline on the counter itself, and the cycle is late from its beginning.
        cycle.Deadline = g_counter + headroom;
        // The result is dropped here; a test that needs to see APP_TICK_STOP_CYCLE calls the walk
        // directly.
        APP_RunServiceSteps(walks, form_, cycle);
        return g_steps;
    }

    T_MainWindow form_;
    int32_t savedCycle_ = 0;
};

// Each start-up point runs its own rows, in table order; the walk does not sort them by name or
// by anything but the point.
TEST_F(ComponentWalks, InitStepsRunAtTheirPointInTableOrder)
{
    // The letters run against the alphabet within each point (b before a, f before e), so a walk
    // that sorted by name would fail.
    const std::vector<T_AppComponent> rows = {
        InitRow("c", APP_INIT_IN_CONSTRUCTOR, RecordInit<'c'>), InitRow("b", APP_INIT_IN_FORM_CREATE, RecordInit<'b'>),
        InitRow("a", APP_INIT_IN_FORM_CREATE, RecordInit<'a'>), InitRow("f", 5, RecordInit<'f'>),
        InitRow("e", 5, RecordInit<'e'>),                      InitRow("z", 0, RecordInit<'z'>),
        TickRow("t", 10, RecordTick<'t'>),
    };
    const T_ComponentWalks walks = APP_PlanComponentWalks(rows);
    APP_RunInitSteps(walks, form_, APP_INIT_IN_CONSTRUCTOR);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"init c"}));
    g_steps.clear();
    APP_RunInitSteps(walks, form_, APP_INIT_IN_FORM_CREATE);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"init b", "init a"}));
    g_steps.clear();
    // Goes through the phases as the start-up does, from the highest down. Phases without a row
    // must simply record nothing.
    for (int phase = APP_LAST_STARTUP_PHASE; phase >= 0; --phase) APP_RunInitSteps(walks, form_, phase);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"init f", "init e", "init z"}));
    ASSERT_EQ(walks.Startup.size(), 6u);  // the service-only row has no init step
}

TEST_F(ComponentWalks, ServiceStepsRunByRankNotByTablePosition)
{
    // Table order c, a, b against ranks 30, 10, 20: neither the table's order nor its reverse
    // gives the expected a, b, c.
    const std::vector<T_AppComponent> rows = {
        TickRow("c", 30, RecordTick<'c'>),
        TickRow("a", 10, RecordTick<'a'>),
        TickRow("b", 20, RecordTick<'b'>),
    };
    const T_ComponentWalks walks = APP_PlanComponentWalks(rows);
    EXPECT_EQ(Cycle(walks, 300), (std::vector<std::string>{"tick a", "tick b", "tick c"}));
}

// A step that ends the cycle (the program closes, the command line quits) keeps every later
// step from running in that cycle; the next cycle starts from the first step again.
TEST_F(ComponentWalks, AStepThatStopsTheCycleStopsTheLaterSteps)
{
    // Behind the stopping step stand a plain, an optional and a cadenced row, one for each way a
    // step can be chosen, and the stop has to hold back all three.
    const std::vector<T_AppComponent> rows = {
        TickRow("a", 10, RecordTick<'a'>),
        TickRow("s", 20, MaybeStopCycle),
        TickRow("b", 30, RecordTick<'b'>),
        TickRow("o", 40, RecordTick<'o'>, {0, 0, true}),
        TickRow("e", 50, RecordTick<'e'>, {31, 5}),
    };
    const T_ComponentWalks walks = APP_PlanComponentWalks(rows);
    g_stopCycle = true;
    T_CycleState cycle;
    cycle.Deadline = 100;
    // 5 & 31 is 5, so the last row is due in this cycle. With another number its absence would say
    // nothing about the stop.
    MainLoopCycle = 5;
    EXPECT_EQ(APP_RunServiceSteps(walks, form_, cycle), APP_TICK_STOP_CYCLE);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"tick a", "tick s"}));
    // Besides preparing the second cycle, this clears the global for the tests that follow.
    g_stopCycle = false;
    EXPECT_EQ(Cycle(walks, 5), (std::vector<std::string>{"tick a", "tick s", "tick b", "tick o", "tick e"}));
}

TEST_F(ComponentWalks, ACycleCadenceRunsTheStepOnMatchingCyclesOnly)
{
    const std::vector<T_AppComponent> rows = {
        TickRow("every", 10, RecordTick<'1'>),
        TickRow("16th", 20, RecordTick<'6'>, {15, 5}),
        TickRow("32nd", 30, RecordTick<'2'>, {31, 5}),
    };
    const T_ComponentWalks walks = APP_PlanComponentWalks(rows);
    std::vector<int> sixteenth;
    std::vector<int> thirtySecond;
    // 64 cycles hold four periods of 16 and two of 32. The start at 255 shows that the cycle
    // number itself decides, not the count since the first call: 261 is 256 + 5 and matches both
    // masks, while 277 & 15 is 5 but 277 & 31 is 21, so it matches the shorter one alone.
    for (int n = 255; n < 255 + 64; ++n) {
        const std::vector<std::string> steps = Cycle(walks, n);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front(), "tick 1");
        for (const std::string& step : steps) {
            if (step == "tick 6") sixteenth.push_back(n);
            if (step == "tick 2") thirtySecond.push_back(n);
        }
    }
    EXPECT_EQ(sixteenth, (std::vector<int>{261, 277, 293, 309}));
    EXPECT_EQ(thirtySecond, (std::vector<int>{261, 293}));
}

// The optional work runs while the cycle is within its deadline, as the counter stands when the
// optional work begins: a step before it that takes long drops it. Every 32nd cycle
// (cycle & 31 == 15) runs it all the same. Later steps run either way.
TEST_F(ComponentWalks, OptionalWorkIsDroppedPastTheDeadlineButForEvery32ndCycle)
{
    const std::vector<T_AppComponent> rows = {
        TickRow("before", 10, RecordTick<'b'>),
        TickRow("first", 20, RecordTick<'1'>, {0, 0, true}),
        TickRow("second", 30, RecordTick<'2'>, {0, 0, true}),
        TickRow("after", 40, RecordTick<'a'>),
    };
    const T_ComponentWalks walks = APP_PlanComponentWalks(rows);
    // 300 & 31 is 12, so this is not the exempt cycle: the optional steps run here because the
    // deadline lies 100 counts ahead.
    EXPECT_EQ(Cycle(walks, 300), (std::vector<std::string>{"tick b", "tick 1", "tick 2", "tick a"}));
    EXPECT_EQ(Cycle(walks, 300, 0), (std::vector<std::string>{"tick b", "tick a"}));
    EXPECT_EQ(Cycle(walks, 303, 0),  // 303 & 31 == 15
              (std::vector<std::string>{"tick b", "tick 1", "tick 2", "tick a"}));

    const std::vector<T_AppComponent> slow = {
        TickRow("slow", 10, TakeLong),
        TickRow("first", 20, RecordTick<'1'>, {0, 0, true}),
        TickRow("after", 40, RecordTick<'a'>),
    };
    // The cycle begins with 100 counts to spare and the first step uses them up. Had the time been
    // compared at the start of the cycle, "tick 1" would appear in the record.
    const T_ComponentWalks slowWalks = APP_PlanComponentWalks(slow);
    EXPECT_EQ(Cycle(slowWalks, 300), (std::vector<std::string>{"tick slow", "tick a"}));
}

// Exit steps run by rank; what one of them reports (the sound thread stopped) reaches the
// later ones.
TEST_F(ComponentWalks, ExitStepsRunByRankAndHandOnTheirState)
{
    const std::vector<T_AppComponent> rows = {
        ExitRow("buffers", 30, RecordExit<'b'>),
        ExitRow("server", 10, RecordExit<'s'>),
        ExitRow("audio", 20, StopAudio),
        InitRow("init only", APP_INIT_IN_FORM_CREATE, RecordInit<'i'>),
    };
    const T_ComponentWalks walks = APP_PlanComponentWalks(rows);
    T_ShutdownState state;
    APP_RunExitSteps(walks, form_, state);
    // The server, at rank 10, runs before the audio step and shows no suffix; the buffers, at rank
    // 30, run after it and do. The row with just an init step adds nothing.
    EXPECT_EQ(g_steps, (std::vector<std::string>{"exit s", "exit audio", "exit b (audio stopped)"}));
}

// --- The program's table in the running main window ---

class ComponentTableInTheLoop : public app_test::MainWindowHarness {};

// The program closing while the inter-program commands are served ends the cycle there: the
// sound engine's service before it ran, the clock after it did not.
TEST_F(ComponentTableInTheLoop, ClosingDuringTheMessagesEndsTheCycle)
{
    StartAndRunUp();
    Tick();
    const int housekeeping = engine_.housekeeping;
    const double shownTime = form_.TimeNowUtc;
    // Gives the clock a new time to take over. Without this step an unchanged TimeNowUtc would not
    // prove that the clock's service was left out.
    now_ += 1.0;
    InstanceInfo.Closing = 1;  // as a "close" command from another program leaves it
    RunMainLoopCycle(form_);
    InstanceInfo.Closing = 0;
    // The sound engine is the first row of the main loop and comes before the inter-program
    // messages, so it is served once even in the cycle that is cut short.
    EXPECT_EQ(engine_.housekeeping, housekeeping + 1);
    EXPECT_EQ(form_.TimeNowUtc, shownTime);
    // The early end must leave MainLoopActive at 0 just as a full cycle does.
    EXPECT_EQ(MainLoopActive, 0);
    // With Closing cleared the walk gets past the messages again, and the clock catches up with
    // the second added above.
    Tick();
    EXPECT_GT(form_.TimeNowUtc, shownTime);
}

}  // namespace

}  // namespace components_test
