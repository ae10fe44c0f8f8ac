// Fuzz target of the direction finder's calibration-file reader (text files from anywhere):
// every input reads without touching memory outside the table, and every factor it leaves is a
// number.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/direction_finder.h"
#include "util/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/telvoro-cdf-fuzz-" + std::to_string(getpid()) + ".fre";
    static const bool ready = (UTL_Init(), true);
    (void)ready;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    constexpr int32_t kBins = 64;
    if (!CDF_LoadCalibrationFile(path.c_str(), kBins, 50.0, 100.0)) abort();
    if (ColorDFCalibration.Bins != kBins || ColorDFCalibration.Table == nullptr) abort();
    for (int i = 0; i < 4 * kBins; ++i) {
        if (std::isnan(ColorDFCalibration.Table[i])) abort();
    }
    return 0;
}
