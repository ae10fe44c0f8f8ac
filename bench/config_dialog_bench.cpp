// The configuration dialog's copy procedures with 300 sound cards in ALSA's list: UpdateControls
// (targets: within 3 times of listing the PCMs of both directions plus matching the configured
// names alone, measured in the same run, and under 100 ms) and ApplyControls (under 50 ms).
#include <benchmark/benchmark.h>
#include <alsa/asoundlib.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/defaults.h"
#include "config/device_list_match.h"
#include "config/machine_config.h"
#include "config/ui/config_dialog.h"
#include "platform/alsa_pcm.h"

namespace {

constexpr int kPcms = 300;

// An ALSA configuration of our own with 300 listed PCMs, and the dialog over it.
struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/telvoro-cfgdlg-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            const std::string path = std::string(pattern) + "/asound.conf";
            if (FILE* f = std::fopen(path.c_str(), "w")) {
                for (int i = 0; i < kPcms; ++i) {
                    std::fprintf(f, "pcm.\"card%d\" { type null hint { show on description \"Card %d (USB)\" } }\n", i, i);
                }
                std::fclose(f);
            }
            setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
            snd_config_update_free_global();
        }
        CFG_LoadDefaults();
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%d card%d", kPcms - 1, kPcms - 1);
        std::snprintf(MConfig.AudioOutputDeviceOrDriver, sizeof MConfig.AudioOutputDeviceOrDriver, "%d card%d", kPcms, kPcms - 1);
        dialog = new TConfigDlg;
        dialog->show();
    }
    // Windows offscreen, set before the application below is made.
    bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    TConfigDlg* dialog = nullptr;
};

Fixture& F()
{
    static Fixture fixture;
    return fixture;
}

void BM_ListPcmsAndMatchNames(benchmark::State& state)
{
    F();
    for (auto _ : state) {
        for (bool capture : {true, false}) {
            CDeviceListBuilder list(capture ? MConfig.AudioInputDeviceOrDriver : MConfig.AudioOutputDeviceOrDriver);
            const std::vector<std::string> pcms = PLAT_ListAlsaPcms(capture);
            for (size_t n = 0; n < pcms.size(); ++n) list.AddNumberedDevice(static_cast<int>(n), pcms[n]);
            T_DeviceMatch how = T_DeviceMatch::None;
            benchmark::DoNotOptimize(list.Finish(&how));
        }
    }
}
BENCHMARK(BM_ListPcmsAndMatchNames)->Unit(benchmark::kMillisecond);

void BM_UpdateControls(benchmark::State& state)
{
    TConfigDlg* dialog = F().dialog;
    for (auto _ : state) dialog->UpdateControls(0, 0);
}
BENCHMARK(BM_UpdateControls)->Unit(benchmark::kMillisecond);

void BM_ApplyControls(benchmark::State& state)
{
    TConfigDlg* dialog = F().dialog;
    for (auto _ : state) dialog->ApplyControls(0, 0);
}
BENCHMARK(BM_ApplyControls)->Unit(benchmark::kMillisecond);

}  // namespace
