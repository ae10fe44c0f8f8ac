// The filter control window's logic without widgets: the option list's items and their bits,
// the decimation list's items, the auto-notch fields' range checks, the number formats of the
// fields, the special-ranges and plug-in parameter grids as rows of text, the parameter slider,
// and the plug-in's message and command texts read safely. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/fft_filter.h"
#include "dsp/fft_filter_config.h"

// The option list (CLB_FftFilterOptions): 15 items.
constexpr int FFTFC_NUM_OPTION_ITEMS = 15;
constexpr int FFTFC_ITEM_SAME_FOR_ALL = 2;
constexpr int FFTFC_ITEM_SHOW_INPUT = 4;
constexpr int FFTFC_ITEM_SHOW_OUTPUT = 5;
extern const char* const FFTFC_OptionItems[FFTFC_NUM_OPTION_ITEMS];
// The option bit of an item (0 for the items that are no option bit).
int32_t FFTFC_OptionBitOfItem(int item);
// Whether an item is checked by the settings of filter s and the display options.
bool FFTFC_OptionItemChecked(int item, const T_FftFilterConfig& s, int32_t displayOptions);

// The decimation list: item i = decimation 2^i (0..7); a stored value that is no power of two
// from 2 to 256 shows item 0.
constexpr int FFTFC_NUM_DECIMATION_ITEMS = 9;
int FFTFC_DecimationItem(int32_t stored);
int32_t FFTFC_DecimationOfItem(int item);

// The auto-notch fields' values as the window evaluates them (an empty field as -1).
struct T_FftNotchFieldValues {
    double Speed, Width, RegionWidth, Threshold, BurstReject, TransitionWidth, CombSpacing, CombLines;
};
// Bits of the fields out of range.
constexpr int FFTFC_BAD_SPEED = 0x01;
constexpr int FFTFC_BAD_WIDTH = 0x02;
constexpr int FFTFC_BAD_REGION = 0x04;
constexpr int FFTFC_BAD_THRESHOLD = 0x08;
constexpr int FFTFC_BAD_BURST = 0x10;
constexpr int FFTFC_BAD_TRANSITION = 0x20;
constexpr int FFTFC_BAD_COMB_SPACING = 0x40;
int FFTFC_InvalidNotchFields(const T_FftNotchFieldValues& v, double inputRate, int fftSize);

// A number formatted with minDecimals to maxDecimals decimals (trailing zeros beyond the minimum
// dropped) and a suffix.
std::string FFTFC_FormatNumber(double value, int minDecimals, int maxDecimals, const char* suffix = "");

// The expression evaluator of the fields: the text's value, or the default for an empty text.
using T_FftFieldEval = double (*)(const char* text, double defaultValue);

// The special-ranges grid: a header row and 8 rows "Nr, Type, f1, f2, p1..p4".
using T_FftGridRows = std::vector<std::vector<std::string>>;
T_FftGridRows FFTFC_SpecialRangesRows(const T_FftFilterConfig& s);
// Reads the rows (header included) into the settings: rows whose first cell is 0..7 only.
void FFTFC_ReadSpecialRangesRows(const T_FftGridRows& rows, T_FftFilterConfig* s, T_FftFieldEval eval);
// After a row was dragged: the data rows numbered 0, 1, 2 ... from the top.
void FFTFC_RenumberRows(T_FftGridRows* rows);

// The plug-in parameter grid: "Nr, Parameter, min, max, Value" and one row per parameter in use
// (the slider's parameter marked "*"), or one blank row when none is.
T_FftGridRows FFTFC_PluginParamRows(const T_FFP_Block& block, int sliderParam);
// Reads the value cells back; true when any value changed.
bool FFTFC_ReadPluginParamRows(const T_FftGridRows& rows, T_FFP_Block* block);
bool FFTFC_ParamInUse(const T_FFP_Param& p);
// The slider (0..10000) of a parameter; -1 when it cannot have one.
int FFTFC_SliderPosition(const T_FFP_Param& p);
double FFTFC_SliderValue(const T_FFP_Param& p, int position);

// The plug-in's message when its counter moved since *lastCounter: at most 255 characters, the
// copy taken again when the counter moved while it was read. True with a new message.
bool FFTFC_TakePluginMessage(const T_FFP_Block& block, int32_t* lastCounter, std::string* text);
// A console line run as a plug-in command (at most 255 characters) with its reply read up to
// 255 characters whether the plug-in terminated it or not; the result of the call (-6 when
// there is no command function).
int FFTFC_RunPluginCommand(CFftFilter& filter, const std::string& line, std::string* reply);
