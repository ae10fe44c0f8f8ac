// Fuzz target of the RTCM SC-104 decoder: arbitrary received bits (eight a byte) in every
// display view and with a rejected-type list taken from the input; the decoder's table answers
// stay finite or "no value", and the status text stays terminated.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "digimodes/rtcm_decoder.h"

namespace {

struct Sink {
    size_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    t_DigM_Settings settings{};
    settings.ChrDisplayMode = data[0] % 7;
    settings.symbol_rate = (data[1] & 1) != 0 ? 100.0 : 0.0;
    std::memcpy(settings.RejectedMessages, "1,9", 4);
    if ((data[1] & 2) != 0) std::memset(settings.RejectedMessages, '7', sizeof(settings.RejectedMessages));
    char status[DIGIM_STATUS_TEXT_SIZE] = {};
    int32_t counter = 0;
    Sink sink;
    T_DigM_ModemLink link;
    link.Settings = &settings;
    link.StatusText = status;
    link.StatusCounter = &counter;
    link.User = &sink;
    link.PutRxChar = [](void* user, int, int value) {
        if (value < 0 || (value > 255 && value != DIGIM_RX_TIMESTAMP)) abort();
        ++static_cast<Sink*>(user)->count;
    };
    CRtcmDec dec;
    dec.Init(link);
    double time = 0.0;
    for (size_t i = 2; i < size; ++i) {
        for (int b = 7; b >= 0; --b) dec.PutBit((data[i] >> b) & 1, time += 0.01);
    }
    if (strnlen(status, sizeof(status)) >= sizeof(status)) abort();
    for (int s = -1; s <= RTCM_NUM_SATELLITES; ++s) {
        const double prc = dec.GetPrc(s);
        const double rrc = dec.GetRrc(s);
        if (prc != RTCM_NO_VALUE && !(std::fabs(prc) < 20000.0)) abort();
        if (rrc != RTCM_NO_VALUE && !(std::fabs(rrc) < 10.0)) abort();
    }
    return 0;
}
