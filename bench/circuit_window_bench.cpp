// The circuit window's refresh, offscreen: an unchanged refresh against the CRC-16 over the
// whole user configuration alone (target: at most twice as long, measured in the same run), a
// whole timer tick with nothing changed (under 1 ms), a full refresh after the shown values
// were forgotten and the same followed by painting the whole window (both under 20 ms), and
// filling the black-box popup as it opens (under 5 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>

#include "config/defaults.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "engine/sound_module.h"
#include "engine/ui/circuit_window.h"
#include "offscreen_bench_main.h"
#include "script/interpreter_context.h"
#include "util/crc16.h"
#include "util/memory.h"

namespace {

// The window over the default settings with a sound device and the slider connected, shown and
// refreshed once, as after its first timer tick.
struct Fixture {
    Fixture()
    {
        UTL_Init();
        CFG_LoadDefaults();
        UConfig.ConnectSlider1 = 5;
        UConfig.ConnectInfoText = -1;
        SoundDev = new CSound();
        SOUND_Init();
        CLI_Init();
        form = new TCircuitForm();
        form->show();
        form->Timer1Timer();
        form->UpdateDiagram();
        blackBoxMenu = form->findChild<QMenu*>("Popup_BlackBox");
    }
    TCircuitForm* form = nullptr;
    QMenu* blackBoxMenu = nullptr;
};

Fixture& F()
{
    static Fixture fixture;
    return fixture;
}

void BM_Crc16OverUserConfig(benchmark::State& state)
{
    F();
    for (auto _ : state) benchmark::DoNotOptimize(UTL_CRC16(&UConfig, sizeof UConfig));
}
BENCHMARK(BM_Crc16OverUserConfig)->Unit(benchmark::kMicrosecond);

void BM_UnchangedUpdateDiagram(benchmark::State& state)
{
    TCircuitForm* form = F().form;
    for (auto _ : state) form->UpdateDiagram();
}
BENCHMARK(BM_UnchangedUpdateDiagram)->Unit(benchmark::kMicrosecond);

// What the window does twice a second while nothing changes: the rate watch, the LO take-over,
// the diagram's compare (switches, wires, blocks) and the slider's follow-up.
void BM_UnchangedTimerTick(benchmark::State& state)
{
    TCircuitForm* form = F().form;
    form->Timer1Timer();
    for (auto _ : state) form->Timer1Timer();
}
BENCHMARK(BM_UnchangedTimerTick)->Unit(benchmark::kMicrosecond);

// The diagram drawn anew: every block, switch, wire and selector rewritten, then the whole
// window painted.
void BM_FullDiagramRedraw(benchmark::State& state)
{
    TCircuitForm* form = F().form;
    for (auto _ : state) {
        form->ResetShownStates();
        form->UpdateDiagram();
        benchmark::DoNotOptimize(form->grab());
    }
}
BENCHMARK(BM_FullDiagramRedraw)->Unit(benchmark::kMillisecond);

void BM_FullRefreshAfterReset(benchmark::State& state)
{
    TCircuitForm* form = F().form;
    for (auto _ : state) {
        form->ResetShownStates();
        form->UpdateDiagram();
    }
}
BENCHMARK(BM_FullRefreshAfterReset)->Unit(benchmark::kMillisecond);

// What the window does as the black-box popup opens: every caption, tick and enabled state of
// the popup and its submenus from the box's settings.
void BM_FillBlackBoxPopup(benchmark::State& state)
{
    QMenu* menu = F().blackBoxMenu;
    if (menu == nullptr) {
        state.SkipWithError("no black-box popup");
        return;
    }
    F().form->ShowBlackBoxPopup(56);
    menu->hide();
    for (auto _ : state) Q_EMIT menu->aboutToShow();
}
BENCHMARK(BM_FillBlackBoxPopup)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QApplication>(argc, argv);
}
