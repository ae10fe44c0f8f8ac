// CI-V frame assembly and decoding on arbitrary bytes from the radio and both client ports:
// nothing is read outside a frame, stored values stay finite, the client FIFO and the scope
// ring keep their bounds, and every traffic-log line stays inside its buffer.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "fuzz_support.h"

namespace {

int Sink(T_RigControl*, int, const uint8_t*, int count, int, int* error, int* ms)
{
    *error = 0;
    *ms = 0;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto rig = std::make_unique<T_RigControl>();
    if (size < 3) return 0;
    const int options[2] = {data[0] & 3, (data[0] >> 2) & 3};
    RigCtrl_Init(rig.get(), Sink, 2, options);
    rig->RadioAddress = 0x94;
    rig->ModelId = (data[1] & 1) != 0 ? 0x94 : 0x98;
    rig->RigControlFlags = data[1] & RIGCTRL_FLAG_USE_SCOPE;
    rig->PollState = 10;
    rig->AwaitedResponse = (data[1] & 4) != 0 ? 0x2715 : -1;
    // The rest in pieces, each to the port its first byte names.
    size_t i = 2;
    while (i < size) {
        const int port = data[i] % 3;
        const size_t n = std::min<size_t>(size - i - 1, 1 + data[i] / 3);
        RigCtrl_OnReceivedBytes(rig.get(), port, data + i + 1, static_cast<int>(n));
        RigCtrl_PeriodicHandler(rig.get(), 0);
        i += n + 1;
    }
    Check(std::isfinite(rig->VfoFrequency));
    Check(rig->ClientFifoWriteIndex >= 0 && rig->ClientFifoWriteIndex < RIGCTRL_CLIENT_FIFO_SIZE);
    Check(rig->Scope.WriteIndex >= 0 && rig->Scope.WriteIndex < RIGCTRL_SCOPE_RING_SIZE);
    for (const T_RigScopeSpectrum& s : rig->Scope.Spectra) Check(s.NumValues >= 0 && s.NumValues <= RIGCTRL_SCOPE_MAX_VALUES);
    int index = -1;
    char line[48];
    for (int k = 0; k < 64 && RigCtrl_TrafficLogEntryToText(rig.get(), &index, line, sizeof line, nullptr, nullptr) != 0; ++k) {
        Check(std::strlen(line) == sizeof line - 1);
    }
    return 0;
}
