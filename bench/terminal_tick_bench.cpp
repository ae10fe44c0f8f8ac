// Speed of the terminal window's 100-ms timer tick when nothing has changed: the channel is
// receiving with its modem set up, no receive blocks arrive and nothing was received, so the
// tick only asks the engine and compares (target under 20 us). That such a tick writes into no
// control is checked by the terminal's unit tests, not here.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include "config/digimode_settings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_hooks.h"
#include "digimodes/ui/terminal_form.h"
#include "offscreen_bench_main.h"

namespace {

void BM_TerminalTickWithNothingChanged(benchmark::State& state)
{
    const T_DIGIMODE_Hooks savedHooks = DIGIMODE_Hooks;
    DIGIMODE_Hooks.GetInputSampleRate = [] { return 48000.0; };
    DIGIMODE_Init();
    {
        TTerminalForm form;
        form.InitForChannel(0);
        // Shown, so that a control written by mistake would cost its repaint as in use.
        form.show();
        form.Timer1->stop();  // the benchmark is the only one to tick
        // The first ticks set the channel's mode for its rate and settle the display (a slow
        // tick comes every sixth).
        for (int i = 0; i < 12; ++i) {
            form.Timer1Timer();
            QCoreApplication::processEvents();
        }
        if (DigiModeVars[0].Modem.TxState != DIGIM_TXSTATE_RECEIVING) state.SkipWithError("the channel does not receive");
        for (auto _ : state) form.Timer1Timer();
        form.close();
    }
    DIGIMODE_Exit();
    CFG_SetDigimodeDefaults();
    DIGIMODE_Hooks = savedHooks;
}
BENCHMARK(BM_TerminalTickWithNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QApplication>(argc, argv);
}
