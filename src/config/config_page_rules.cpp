// The widget-free rules of the configuration dialog's audio, memory, file-name and system pages.
#include "config/config_page_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/general_settings.h"
#include "config/machine_config.h"
#include "config/recorder_settings.h"
#include "config/sound_thread_settings.h"
#include "config/spectrum_buffer_settings.h"

namespace {

bool FindIn(T_CFG_SectionList sections, const void* field, T_CFG_Range* range)
{
    for (const T_CFG_Section& section : sections) {
        for (const T_CFG_SettingRow& row : section.Rows) {
            if (row.Field == field && row.IsNumber() && row.Range.Set) {
                *range = row.Range;
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool IsAbsolute(const std::string& name)
{
    return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

}  // namespace

bool CFG_FieldRange(const void* field, T_CFG_Range* range)
{
    using SectionsFn = T_CFG_SectionList (*)();
    static const SectionsFn kLists[] = {CFG_SoundThreadSections, CFG_SpectrumBufferSections, CFG_MachineSections,
                                        CFG_AudioIoSections,     CFG_GeneralSections,        CFG_RecorderSections};
    for (SectionsFn list : kLists) {
        if (FindIn(list(), field, range)) return true;
    }
    return false;
}

int32_t CFG_ClampToFieldRange(const void* field, int32_t value, bool* clamped)
{
    T_CFG_Range range;
    int32_t result = value;
    if (CFG_FieldRange(field, &range)) result = static_cast<int32_t>(CFG_ClampNumber(range, value));
    if (clamped != nullptr) *clamped = result != value;
    return result;
}

int64_t CFG_SpectrumBufferLines(int32_t ramMByte, int64_t blockBytes, int64_t* kByte)
{
    int64_t k = (blockBytes + 1023) / 1024;
    if (k < 1) k = 1;
    if (kByte != nullptr) *kByte = k;
    return static_cast<int64_t>(ramMByte) * 1024 / k;
}

int64_t CFG_SpectraInBufferFile(int64_t fileMByte, int64_t fftBins)
{
    const int64_t space = fileMByte * 1048576 - 1696;
    const int64_t perSpectrum = fftBins * 4 + 168;
    if (space <= 0 || perSpectrum <= 0) return 0;
    return space / perSpectrum;
}

std::string CFG_FullFileName(const std::string& name, const std::string& baseFolder)
{
    std::vector<std::string> parts = IsAbsolute(name) ? std::vector<std::string>{} : SplitPath(baseFolder);
    for (const std::string& p : SplitPath(name)) {
        if (p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    std::string full;
    for (const std::string& p : parts) full += "/" + p;
    return full.empty() ? "/" : full;
}

std::string CFG_RelativeFileName(const std::string& name, const std::string& baseFolder)
{
    // A name without a root of its own (already relative) stays as it is, as a name on
    // another drive did.
    if (!IsAbsolute(name)) return name;
    const std::vector<std::string> base = SplitPath(CFG_FullFileName(baseFolder, "/"));
    const std::vector<std::string> target = SplitPath(CFG_FullFileName(name, "/"));
    size_t common = 0;
    while (common < base.size() && common + 1 < target.size() && base[common] == target[common]) ++common;
    std::string relative;
    for (size_t i = common; i < base.size(); ++i) relative += "../";
    for (size_t i = common; i < target.size(); ++i) {
        relative += target[i];
        if (i + 1 < target.size()) relative += "/";
    }
    return relative;
}

T_ServerCheck CFG_CheckAudioServerNames(bool consumeAdc, const std::string& adcFile, bool produceDac,
                                        const std::string& dacFile, bool receiveMessages, bool sendMessages)
{
    T_ServerCheck c;
    if (consumeAdc) {
        c.AdcFile = c.AdcCommands = T_ServerMark::White;
        if (adcFile.empty()) {
            c.AdcFile = T_ServerMark::LightRed;
            c.Valid = false;
        } else if (adcFile == dacFile) {
            c.AdcFile = T_ServerMark::LightRed;
            c.DacFile = T_ServerMark::LightRed;
            c.Valid = false;
        }
        c.InputReplaced = true;
        c.InputLabel = "replaced by F-SRV >>";
    } else if (receiveMessages) {
        c.InputReplaced = true;
        c.InputLabel = "replaced by AUDIO MSGS >>";
    } else {
        c.InputLabel = "other sources >>";
    }
    // The DAC side colours its edits again, whatever the ADC side gave them.
    if (produceDac) {
        c.DacFile = dacFile.empty() ? T_ServerMark::LightRed : T_ServerMark::White;
        c.DacCommands = T_ServerMark::White;
        if (dacFile.empty()) c.Valid = false;
        c.OutputReplaced = true;
        c.OutputLabel = "replaced by F-SRV >>";
    } else {
        c.DacFile = c.DacCommands = T_ServerMark::Grey;
        if (sendMessages) {
            c.OutputReplaced = true;
            c.OutputLabel = "replaced by MSGS >>";
        } else {
            c.OutputLabel = "other destinations >>";
        }
    }
    return c;
}

double CFG_CheckCalibratedRate(double value, int32_t p, bool* bad)
{
    if (value <= 0.0) value = p;
    if (std::fabs(value - p) <= static_cast<double>(p / 5)) return value;
    *bad = true;
    return p;
}

int32_t CFG_UserSlotForRate(int32_t rate)
{
    for (int32_t slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        if (MConfig.SampleRateSlots[slot] == rate) return slot;
    }
    for (int32_t slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        if (MConfig.SampleRateSlots[slot] < 1) return slot;
    }
    return CFG_NUM_SAMPLE_RATE_SLOTS - 1;
}
