// Fuzz target of the raw-bit file reader: every byte gives nothing, a zero, a one or an
// erasure; text in parentheses gives nothing; and the soft value of every symbol is -1, 0 or +1.
#include <cstdint>
#include <cstdlib>

#include "digimodes/terminal_rx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    C_RawBitReader reader;
    bool inComment = false;
    for (size_t i = 0; i < size; ++i) {
        const int symbol = reader.Feed(data[i]);
        if (symbol != C_RawBitReader::kNone && symbol != C_RawBitReader::kZero && symbol != C_RawBitReader::kOne &&
            symbol != C_RawBitReader::kErased)
            abort();
        if (data[i] == '(') inComment = true;
        if (inComment && symbol != C_RawBitReader::kNone) abort();
        if (data[i] == ')') inComment = false;
        if (symbol != C_RawBitReader::kNone) {
            const float soft = C_RawBitReader::SoftValue(symbol);
            if (soft != -1.0f && soft != 0.0f && soft != 1.0f) abort();
        }
    }
    return 0;
}
