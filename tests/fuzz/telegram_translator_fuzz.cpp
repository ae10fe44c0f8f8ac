// Fuzz target of the telegram translator (values a digimode channel received over the air):
// any sequence of values gives lines that stay inside their buffer and are read out whole.
#include <cstdint>
#include <cstdlib>

#include "references/time_signal_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 1 < size; i += 2) {
        // Two bytes a value: the low byte as received, flag bits above it.
        const int value = data[i] | ((data[i + 1] & 0x7F) << 8);
        DCF77_TranslateTelegramByte(value, 0, 0);
        int n = 0;
        for (int c; (c = DCF77_ReadTranslatedChar()) >= 0; ++n) {
            if (c == 0 || n > 255) abort();
        }
    }
    return 0;
}
