// The 13 filter presets of the SDR-IQ / SDR-14's AD6620 down-converter (CIC2, CIC5 and the RCF
// FIR stage, one preset per bandwidth index) and the register writes that load one into the
// chip. The receiver control uses a preset's total decimation for its output rate.
#pragma once

#include <cstdint>

inline constexpr int AD6620_PRESETS = 13;
inline constexpr int AD6620_MAX_TAPS = 256;

class C6620Params {
public:
    // Dithers on, then the 100-kHz preset.
    C6620Params();
    virtual ~C6620Params() = default;

    // n = bandwidth index + 1, 1..13; other n leave the preset as it is.
    void SetPreset(int n);

    uint32_t UsePhaseDither;
    uint32_t UseAmpDither;
    int32_t BandWidth;
    int32_t CIC2Rate;
    uint32_t CIC2Scale;
    int32_t CIC5Rate;
    uint32_t CIC5Scale;
    int32_t RCFRate;
    uint32_t RCFTaps;
    int32_t FirCoef[AD6620_MAX_TAPS];
    int32_t TotalDecimationRate;
};

// A bandwidth index as the presets take it: outside 0..12 it is 0 (the rate tables assume
// index 0's decimation there too).
int AD6620_ValidFilterIndex(int index);

// The scale of a CIC stage for its decimation M: ceil(log2(M^2)) - 2 for CIC2 (M 0..16),
// ceil(log2(M^5)) - 5 for CIC5 (M 0..32); 0 outside.
uint32_t AD6620_Cic2Scale(int decimation);
uint32_t AD6620_Cic5Scale(int decimation);

// Writes a preset into the chip, register by register, through write(context, address, value):
// soft reset, NCO control, the CIC and RCF settings, the coefficients, out of reset.
void AD6620_WritePreset(const C6620Params& p, void (*write)(void* context, uint16_t address, uint32_t value),
                        void* context);
