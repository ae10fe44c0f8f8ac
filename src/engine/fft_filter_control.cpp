// The filter control window's logic without widgets.
#include "engine/fft_filter_control.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const FFTFC_OptionItems[FFTFC_NUM_OPTION_ITEMS] = {
    "Denoiser (DN)",
    "Frequency-selective limiter",
    "Same params for all chns",
    " ( reserved option )",
    "Show input spectrum (green)",
    "Show output spectrum (cyan)",
    "I/Q input (Q = 2nd chn)",
    "I/Q output (Q = 2nd chn)",
    "Reject negative frequencies",
    "Chirp Filter (experimental)",
    "FFT-windowing on output",
    "Show passband on freq.scale",
    "Show autonotch avrg spectrum (red)",
    "Show autonotch thresholds (orange)",
    "Show autonotch centers (orange pins)",
};

namespace {

constexpr int32_t kItemBits[FFTFC_NUM_OPTION_ITEMS] = {
    0x1, 0x4, 0, 0, 0, 0, 0x100, 0x200, 0x400, 0x1000, 0x800, 0x8000, 0x4000, 0x10000, 0x20000,
};

int Truncate(double v)
{
    if (!(std::fabs(v) < 2147483647.0)) return 0;
    return static_cast<int>(v);
}

// An integer cell: the whole trimmed text, else false.
bool ParseIntCell(const std::string& cell, long* value)
{
    const char* s = cell.c_str();
    while (*s == ' ') ++s;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s) return false;
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    *value = v;
    return true;
}

// "####0.###"
std::string GridNumber(double v)
{
    return FFTFC_FormatNumber(v, 0, 3);
}

}  // namespace

int32_t FFTFC_OptionBitOfItem(int item)
{
    return item >= 0 && item < FFTFC_NUM_OPTION_ITEMS ? kItemBits[item] : 0;
}

bool FFTFC_OptionItemChecked(int item, const T_FftFilterConfig& s, int32_t displayOptions)
{
    switch (item) {
        case FFTFC_ITEM_SAME_FOR_ALL: return s.FftSame4All != 0;
        case FFTFC_ITEM_SHOW_INPUT: return (displayOptions & CFG_FFTF_SHOW_INPUT_SPECTRUM) != 0;
        case FFTFC_ITEM_SHOW_OUTPUT: return (displayOptions & CFG_FFTF_SHOW_OUTPUT_SPECTRUM) != 0;
        default: {
            const int32_t bit = FFTFC_OptionBitOfItem(item);
            return bit != 0 && (s.FftFilterOptions & bit) != 0;
        }
    }
}

int FFTFC_DecimationItem(int32_t stored)
{
    for (int i = 1; i < FFTFC_NUM_DECIMATION_ITEMS; ++i) {
        if (stored == (1 << i)) return i;
    }
    return 0;
}

int32_t FFTFC_DecimationOfItem(int item)
{
    return item >= 0 && item < FFTFC_NUM_DECIMATION_ITEMS ? (1 << item) : 1;
}

int FFTFC_InvalidNotchFields(const T_FftNotchFieldValues& v, double inputRate, int fftSize)
{
    const double bin = fftSize >= 1 ? Truncate(inputRate) / static_cast<double>(fftSize) : 0.0;
    int bad = 0;
    if (!(v.Speed > 0.0 && v.Speed <= 1.0)) bad |= FFTFC_BAD_SPEED;
    if (v.Width < 3.0 * bin) bad |= FFTFC_BAD_WIDTH;
    if (v.RegionWidth < 15.0 * bin) bad |= FFTFC_BAD_REGION;
    if (!(v.Threshold > 0.0)) bad |= FFTFC_BAD_THRESHOLD;
    if (!(v.BurstReject > 0.0)) bad |= FFTFC_BAD_BURST;
    if (!(v.TransitionWidth >= 0.0) || v.TransitionWidth != std::floor(v.TransitionWidth)) bad |= FFTFC_BAD_TRANSITION;
    if (v.CombLines > 0.0 && v.CombSpacing < bin) bad |= FFTFC_BAD_COMB_SPACING;
    return bad;
}

std::string FFTFC_FormatNumber(double value, int minDecimals, int maxDecimals, const char* suffix)
{
    char text[96];
    if (!std::isfinite(value)) value = 0.0;
    std::snprintf(text, sizeof text, "%.*f", maxDecimals, value);
    std::string s = text;
    const size_t point = s.find('.');
    if (point != std::string::npos) {
        const size_t keep = point + 1 + static_cast<size_t>(minDecimals);
        while (s.size() > keep && s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s + (suffix != nullptr ? suffix : "");
}

T_FftGridRows FFTFC_SpecialRangesRows(const T_FftFilterConfig& s)
{
    T_FftGridRows rows;
    rows.push_back({"Nr", "Type", "f1 [Hz]", "f2 [Hz]", "p1", "p2", "p3", "p4"});
    for (int r = 0; r < CFG_FFTF_NUM_SPECIAL_RANGES; ++r) {
        const T_FftFilterSpecialRange& sr = s.SpecialRange[r];
        std::string type;
        if (sr.SpecialRangeType == CFG_FFTF_RANGE_SHIFTER) {
            type = "Shift";
        } else if (sr.SpecialRangeType == CFG_FFTF_RANGE_AMPLIFIER) {
            type = "Amp";
        } else if (sr.SpecialRangeType != CFG_FFTF_RANGE_NONE) {
            type = std::to_string(sr.SpecialRangeType);
        }
        rows.push_back({std::to_string(r), type, GridNumber(sr.SpecialRangeF1), GridNumber(sr.SpecialRangeF2),
                        GridNumber(sr.SpecialRangeP[0]), GridNumber(sr.SpecialRangeP[1]),
                        GridNumber(sr.SpecialRangeP[2]), GridNumber(sr.SpecialRangeP[3])});
    }
    return rows;
}

void FFTFC_ReadSpecialRangesRows(const T_FftGridRows& rows, T_FftFilterConfig* s, T_FftFieldEval eval)
{
    if (s == nullptr || eval == nullptr) return;
    for (const std::vector<std::string>& row : rows) {
        long n = -1;
        if (row.empty() || !ParseIntCell(row[0], &n) || n < 0 || n >= CFG_FFTF_NUM_SPECIAL_RANGES) continue;
        T_FftFilterSpecialRange& sr = s->SpecialRange[n];
        const char first = row.size() > 1 && !row[1].empty() ? row[1][0] : '\0';
        sr.SpecialRangeType = (first == 'a' || first == 'A')   ? CFG_FFTF_RANGE_AMPLIFIER
                              : (first == 's' || first == 'S') ? CFG_FFTF_RANGE_SHIFTER
                                                               : CFG_FFTF_RANGE_NONE;
        double* values[6] = {&sr.SpecialRangeF1, &sr.SpecialRangeF2, &sr.SpecialRangeP[0],
                             &sr.SpecialRangeP[1], &sr.SpecialRangeP[2], &sr.SpecialRangeP[3]};
        for (int c = 0; c < 6; ++c) {
            if (row.size() > static_cast<size_t>(c + 2)) *values[c] = eval(row[c + 2].c_str(), *values[c]);
        }
    }
}

void FFTFC_RenumberRows(T_FftGridRows* rows)
{
    if (rows == nullptr) return;
    for (size_t r = 1; r < rows->size(); ++r) {
        if (!(*rows)[r].empty()) (*rows)[r][0] = std::to_string(r - 1);
    }
}

bool FFTFC_ParamInUse(const T_FFP_Param& p)
{
    return static_cast<unsigned char>(p.Name[0]) > ' ';
}

T_FftGridRows FFTFC_PluginParamRows(const T_FFP_Block& block, int sliderParam)
{
    T_FftGridRows rows;
    rows.push_back({"Nr", "Parameter", "min", "max", "Value"});
    for (int i = 0; i < FFP_NUM_PARAMS; ++i) {
        const T_FFP_Param& p = block.Params[i];
        if (!FFTFC_ParamInUse(p)) continue;
        const std::string name(p.Name, strnlen(p.Name, sizeof p.Name));
        rows.push_back({std::to_string(i) + (i == sliderParam ? "*" : ""), name, GridNumber(p.Minimum),
                        GridNumber(p.Maximum), GridNumber(p.Value)});
    }
    if (rows.size() == 1) rows.push_back({"", "", "", "", ""});
    return rows;
}

bool FFTFC_ReadPluginParamRows(const T_FftGridRows& rows, T_FFP_Block* block)
{
    if (block == nullptr) return false;
    bool changed = false;
    for (const std::vector<std::string>& row : rows) {
        if (row.size() < 5 || row[0].empty()) continue;
        // The slider's mark "*" follows the number.
        const char* s = row[0].c_str();
        char* end = nullptr;
        const long n = std::strtol(s, &end, 10);
        if (end == s || n < 0 || n >= FFP_NUM_PARAMS || !FFTFC_ParamInUse(block->Params[n])) continue;
        const std::string cell = row[4].substr(0, 80);
        if (cell.empty() || !std::isprint(static_cast<unsigned char>(cell[0]))) continue;
        char* valueEnd = nullptr;
        const double v = std::strtod(cell.c_str(), &valueEnd);
        if (valueEnd == cell.c_str() || !std::isfinite(v)) continue;
        if (block->Params[n].Value != v) {
            block->Params[n].Value = v;
            changed = true;
        }
    }
    return changed;
}

int FFTFC_SliderPosition(const T_FFP_Param& p)
{
    if (!FFTFC_ParamInUse(p) || !(p.Maximum > p.Minimum)) return -1;
    return std::clamp(Truncate((p.Value - p.Minimum) * 10000.0 / (p.Maximum - p.Minimum)), 0, 10000);
}

double FFTFC_SliderValue(const T_FFP_Param& p, int position)
{
    const double v = p.Minimum + position * (p.Maximum - p.Minimum) * 0.0001;
    return std::clamp(v, std::min(p.Minimum, p.Maximum), std::max(p.Minimum, p.Maximum));
}

bool FFTFC_TakePluginMessage(const T_FFP_Block& block, int32_t* lastCounter, std::string* text)
{
    if (lastCounter == nullptr || text == nullptr) return false;
    // The plug-in writes the text and its counter on the sound thread while this reads them.
    auto& b = const_cast<T_FFP_Block&>(block);
    const std::atomic_ref<int32_t> counter(b.MessageCounter);
    int32_t before = counter.load(std::memory_order_acquire);
    if (before == *lastCounter) return false;
    char copy[256];
    for (int attempt = 0; attempt < 4; ++attempt) {
        size_t n = 0;
        for (; n < sizeof copy - 1; ++n) {
            const char c = std::atomic_ref<char>(b.MessageText[n]).load(std::memory_order_relaxed);
            if (c == '\0') break;
            copy[n] = c;
        }
        copy[n] = '\0';
        const int32_t after = counter.load(std::memory_order_acquire);
        if (after == before) break;
        before = after;  // a new message came in while the old one was read: read it again
    }
    *lastCounter = before;
    *text = copy;
    return true;
}

int FFTFC_RunPluginCommand(CFftFilter& filter, const std::string& line, std::string* reply)
{
    const std::string command = line.substr(0, 255);
    // One byte beyond the 256 the plug-in may fill, so that an unterminated reply ends there.
    char buffer[257] = {};
    const int result = filter.CallPluginExecCmd(command.c_str(), buffer);
    buffer[256] = '\0';
    if (reply != nullptr) *reply = std::string(buffer, strnlen(buffer, 255));
    return result;
}
