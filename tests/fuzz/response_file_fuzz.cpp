// Fuzz target of the FFT filter's response-file reader (".frs" files from anywhere): every input
// reads without touching memory outside the record, the point count stays within the curves
// once points were read, and the FFT size derived for them is a power of two that covers them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dsp/fft_filter_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/telvoro-frs-fuzz-" + std::to_string(getpid()) + ".frs";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    static auto record = std::make_unique<T_FftFilterResponse>();
    std::memset(record.get(), 0, sizeof *record);
    record->FftSize = -1;
    if (FFTFILT_ReadResponseFile(path.c_str(), record.get()) != 1) abort();
    if (record->FftSize != -1) {  // the "array" line was read
        const int n = record->FftSize;
        if (record->NumPoints < 0 || record->NumPoints > FFTFILT_MAX_RESPONSE_POINTS) abort();
        if (n < 16 || (n & (n - 1)) != 0) abort();
        if (n < record->NumPoints && (record->Options & 0x300u) != 0) abort();
    }
    return 0;
}
