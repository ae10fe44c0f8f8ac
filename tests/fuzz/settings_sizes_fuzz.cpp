// Fuzz target of the settings loader and the sizes start-up derives from it: arbitrary bytes
// as SETTINGS.INI text (up to the first NUL byte) and MCONFIG.INI text (after it), loaded over
// the built-in defaults as start-up loads them. Then the chunk buffers are allocated for the
// input rate, the FFT input rings' lengths computed, the display layouts and waterfall strips
// laid out for a few image sizes, the FFT timing and the palettes' gains computed. Nothing may
// overflow (the sanitizers stop at the first undefined operation), every size stays within
// its bounds and every section lies inside its image.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/spectrum_processing.h"
#include "config/config_store.h"
#include "config/defaults.h"
#include "config/display_settings.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/palettes.h"
#include "dsp/sample_ring.h"
#include "engine/sound_chunks.h"
#include "engine/sound_module.h"
#include "fuzz_support.h"

// An undefined operation in the code under test ends the run instead of being reported and
// passed over.
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

namespace {

using fuzz_support::ScratchFileIn;
using fuzz_support::ScratchFolder;

const std::string& Folder()
{
    static const std::string folder = ScratchFolder("settings_sizes_fuzz");
    return folder;
}

const std::string& UserFile()
{
    static const std::string path = ScratchFileIn(Folder(), "SETTINGS.INI");
    return path;
}

const std::string& MachineFile()
{
    static const std::string path = ScratchFileIn(Folder(), "MCONFIG.INI");
    return path;
}

void CheckChunks()
{
    DeleteAudioBuffers();
    SOUND_AllocAudioChunks(static_cast<int>(CFG_GetInputSampleRate()));
    const int32_t n = AllocdChunkSize.load();
    Check(n >= 0 && n <= SOUND_MAX_CHUNK_SAMPLES + SOUND_MAX_CHUNK_SAMPLES / 4);
    Check(SOUND_PairedBufferLength == 0 || SOUND_PairedBufferLength == 4 * n);
    DeleteAudioBuffers();
}

void CheckRings()
{
    for (int i = 0; i < BIGBUF_COUNT; ++i) {
        int channels = 0;
        int length = -1;
        double rate = 0.0;
        int decimation = 0;
        double nco = 0.0;
        int sources[2] = {0, 0};
        SOUND_GetBigBufferParams(i, &channels, &length, &rate, &decimation, &nco, sources);
        Check(channels >= 1);
        Check(length >= 0);
        Check(decimation >= 1);
    }
}

// Each section of a layout lies inside the image's length along the frequency axis, in order,
// and the sections with their gaps take no more than that length.
void CheckLayout(const T_SPECDISP_LAYOUT& layout, int32_t length)
{
    int64_t used = 0;
    int32_t previousEnd = 0;
    int sections = 0;
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const int32_t size = layout.SectionSize[s];
        Check(size >= 0);
        if (size == 0) continue;
        const int32_t start = layout.SectionStart[s];
        Check(start >= previousEnd);
        Check(int64_t{start} + size <= length);
        previousEnd = start + size;
        used += size;
        ++sections;
    }
    if (sections > 0) Check(used + 4 * (sections - 1) <= length);
}

void CheckDisplays()
{
    static const int32_t kImages[][2] = {{0, 0}, {1, 1}, {37, 5}, {804, 100}, {100, 804}, {3840, 2160}};
    for (int display = 0; display < CFG_NUM_DISPLAYS; ++display) {
        const T_DisplayConfig& d = UConfig.Display[display];
        for (const auto& image : kImages) {
            const int32_t width = image[0];
            const int32_t height = image[1];
            const int32_t length = d.SpectrumOrient == 0 ? width : height;
            int32_t strips = 0;
            int32_t stripSize = -1;
            SPECDISP_CalcWaterfallStrips(&d, width, height, &strips, &stripSize);
            Check(strips >= 1);
            Check(stripSize >= 0 && stripSize <= std::max(length, 0));
            for (const int32_t strip : {-1, 0}) {
                T_SPECDISP_LAYOUT layout;
                SPECDISP_CalcLayout(display, width, height, strip, &layout);
                Check(layout.StripCount >= 1);
                CheckLayout(layout, length);
            }
        }
        T_SPECDISP_FFT_TIMING timing{};
        SPECDISP_CalcFftTiming(&UConfig.Analyser[display], &d, &timing);
        Check(timing.SamplesPerLine >= 0 && timing.SamplesPerHop >= 0 && timing.FftsPerLine >= 1);
        for (int section = 0; section < CFG_NUM_DISPLAY_SECTIONS; ++section) {
            const T_DisplayChannelConfig& c = d.Section[section];
            int32_t gain = 0;
            int32_t shift = 0;
            SPECDISP_ContrastBrightnessGain(c.ColorPalContrast, c.ColorPalBrightness, &gain, &shift);
            Check(gain > 0);
            SPECDISP_ApplyContrastBrightness(display, section);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t userSize = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    const size_t machineStart = nul != nullptr ? userSize + 1 : size;
    fuzz_support::WriteBytes(UserFile(), data, userSize);
    fuzz_support::WriteBytes(MachineFile(), reinterpret_cast<const uint8_t*>(text) + machineStart,
                             size - machineStart);

    // As start-up: the built-in defaults, the machine's file, then the user's.
    CFG_LoadDefaults();
    CFG_LoadConfig(MachineFile().c_str(), CFG_MACHINE_SECTIONS);
    CFG_LoadConfig(UserFile().c_str(), 22);  // the flags start-up loads the user file with

    CheckChunks();
    CheckRings();
    CheckDisplays();
    return 0;
}
