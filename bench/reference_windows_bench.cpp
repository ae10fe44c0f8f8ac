// Speed of the GPS receiver and time-signal decoder windows' timer ticks offscreen (each should
// stay well under 1 ms, a small part of the 100-ms tick period): the GPS window with a fresh fix
// of three sentences before every tick, and the decoder window with a decoded DCF77 minute. The
// decoder window does its full display step only every 0.2 s of wall time, so that step is also
// timed alone, with the clocks advanced by 0.3 s each time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdint>
#include <string>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "references/gps_fix.h"
#include "references/references_signals.h"
#include "references/references_test_support.h"
#include "references/time_signal_decoder.h"
#include "references/time_signal_view.h"
#include "references/ui/gps_receiver_window.h"
#include "references/ui/time_signal_window.h"
#include "util/date_time.h"
#include "offscreen_bench_main.h"

namespace {

using references_test::Sentence;
using references_test::TimeSignal;

// The three sentences of one second of a receiver's output.
std::string OneSecondOfNmea()
{
    return Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") + "\r\n" +
           Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n" +
           Sentence("GPGSA,A,3,05,12,19,25,29,31,,,,,,,1.62,0.90,1.31") + "\r\n";
}

void BM_GpsWindowTickWithANewFix(benchmark::State& state)
{
    // No port, no log: the sentences come from the loop.
    MConfig.GpsPortNumber = 0;
    MConfig.GpsFullPortName[0] = '\0';
    MConfig.GpsBaudrate = 9600;
    UConfig.Gps.Options = 0;
    UConfig.Gps.RawLogfile[0] = '\0';
    GPS_Init(GPS_KIND_NMEA);
    TGPSReceiverForm form;
    form.show();
    QCoreApplication::processEvents();
    const std::string bytes = OneSecondOfNmea();
    for (auto _ : state) {
        GPS_ProcessReceivedBytes(bytes.data(), static_cast<int>(bytes.size()), 1.0, nullptr);
        form.Timer1Timer();
    }
    state.counters["rmc"] = GPS_ReadFix().nRMC;
    GPS_Init(GPS_KIND_NMEA);
}
BENCHMARK(BM_GpsWindowTickWithANewFix)->Unit(benchmark::kMicrosecond);

// 200 s of a DCF77 signal through the decoder: a decoded minute for the window to show.
void DecodeOneMinute()
{
    UConfig.DCF77F_center = TimeSignal::kCarrier;
    DCF77_ResetDecoder(&DCF77_Decoder);
    references_test::DecodeDcf77Signal(UTL_DateTimeToUnix(2025, 1, 15, 10, 20, 23) + 0.4, 200.0);
}

void BM_TimeSignalWindowTick(benchmark::State& state)
{
    DecodeOneMinute();
    TDCF77Form form;
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) form.Timer1Timer();
    state.counters["decoded"] = DCF77_ReadTime().decodeState == DCF77_DECODE_PLAUSIBLE ? 1 : 0;
}
BENCHMARK(BM_TimeSignalWindowTick)->Unit(benchmark::kMicrosecond);

void BM_TimeSignalFullDisplayStep(benchmark::State& state)
{
    DecodeOneMinute();
    T_TimeSignalWindow window;
    T_TimeSignalView view;
    const double t = UTL_DateTimeToUnix(2025, 1, 15, 10, 30, 0);
    double dt = 0.0;
    for (auto _ : state) {
        dt += 0.3;
        DCF77WIN_Step(&window, &view, {t + dt + 5.0, t + dt, true, t + dt}, 330);
        benchmark::DoNotOptimize(view.PcError.data());
    }
}
BENCHMARK(BM_TimeSignalFullDisplayStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QApplication>(argc, argv);
}
