#include "devices/ad6620_presets.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "devices/ad6620_coefficients.h"

namespace {

struct T_Preset {
    int32_t BandWidth;
    int32_t Cic2;
    int32_t Cic5;
    int32_t Rcf;
    uint32_t Taps;
    const int32_t* Coefficients;
};

const T_Preset kPresets[AD6620_PRESETS] = {
    {5000, 16, 32, 16, 256, AD6620_Coefficients1},
    {10000, 8, 32, 16, 256, AD6620_Coefficients1},
    {25000, 7, 21, 12, 256, AD6620_Coefficients3},
    {50000, 8, 30, 5, 256, AD6620_Coefficients4},
    {100000, 5, 30, 4, 256, AD6620_Coefficients5},
    {150000, 5, 28, 3, 256, AD6620_Coefficients6},
    {250000, 5, 11, 4, 220, AD6620_Coefficients7},
    {500000, 2, 29, 2, 116, AD6620_Coefficients8},
    {1000000, 2, 13, 2, 52, AD6620_Coefficients9},
    {1500000, 2, 8, 2, 32, AD6620_Coefficients10},
    {2000000, 2, 5, 2, 20, AD6620_Coefficients11},
    {4000000, 2, 4, 2, 16, AD6620_Coefficients12},
    {190000, 10, 17, 2, 256, AD6620_Coefficients13},
};

constexpr uint32_t kCic2Scale[17] = {0, 0, 0, 2, 2, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 6, 6};
constexpr uint32_t kCic5Scale[33] = {0,  0,  0,  3,  5,  7,  8,  10, 10, 11, 12, 13, 13, 14, 15, 15, 15,
                                     16, 16, 17, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 20, 20};

// AD6620 registers.
constexpr uint16_t kModeControl = 0x300;
constexpr uint16_t kNcoControl = 0x301;
constexpr uint16_t kRegCic2Scale = 0x305;
constexpr uint16_t kCic2Decimation = 0x306;
constexpr uint16_t kRegCic5Scale = 0x307;
constexpr uint16_t kCic5Decimation = 0x308;
constexpr uint16_t kRcfDecimation = 0x30A;
constexpr uint16_t kRcfAddressOffset = 0x30B;
constexpr uint16_t kRcfTaps = 0x30C;
constexpr uint32_t kSoftReset = 9;
constexpr uint32_t kRun = 8;

}  // namespace

C6620Params::C6620Params() : UsePhaseDither(1), UseAmpDither(1)
{
    SetPreset(5);
}

void C6620Params::SetPreset(int n)
{
    if (n < 1 || n > AD6620_PRESETS) return;
    const T_Preset& p = kPresets[n - 1];
    BandWidth = p.BandWidth;
    CIC2Rate = p.Cic2;
    CIC5Rate = p.Cic5;
    RCFRate = p.Rcf;
    RCFTaps = p.Taps;
    std::fill(std::begin(FirCoef), std::end(FirCoef), 0);
    std::memcpy(FirCoef, p.Coefficients, p.Taps * sizeof(int32_t));
    TotalDecimationRate = p.Cic2 * p.Cic5 * p.Rcf;
    CIC2Scale = AD6620_Cic2Scale(p.Cic2);
    CIC5Scale = AD6620_Cic5Scale(p.Cic5);
}

int AD6620_ValidFilterIndex(int index)
{
    return index >= 0 && index < AD6620_PRESETS ? index : 0;
}

uint32_t AD6620_Cic2Scale(int decimation)
{
    return decimation >= 0 && decimation <= 16 ? kCic2Scale[decimation] : 0;
}

uint32_t AD6620_Cic5Scale(int decimation)
{
    return decimation >= 0 && decimation <= 32 ? kCic5Scale[decimation] : 0;
}

void AD6620_WritePreset(const C6620Params& p, void (*write)(void*, uint16_t, uint32_t), void* context)
{
    write(context, kModeControl, kSoftReset);
    write(context, kNcoControl, 2 * p.UsePhaseDither + 4 * p.UseAmpDither);
    write(context, kRegCic2Scale, p.CIC2Scale);
    write(context, kCic2Decimation, static_cast<uint32_t>(p.CIC2Rate - 1));
    write(context, kRegCic5Scale, p.CIC5Scale);
    write(context, kCic5Decimation, static_cast<uint32_t>(p.CIC5Rate - 1));
    write(context, kRcfDecimation, static_cast<uint32_t>(p.RCFRate - 1));
    write(context, kRcfAddressOffset, 0);
    write(context, kRcfTaps, p.RCFTaps - 1);
    for (uint32_t i = 0; i < p.RCFTaps; ++i) write(context, static_cast<uint16_t>(i), static_cast<uint32_t>(p.FirCoef[i]));
    write(context, kModeControl, kRun);
}
