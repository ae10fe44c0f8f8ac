// The circuit window's value slider: connection, range and scale, stored and shown values.
#include "engine/circuit_slider.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "config/user_config.h"
#include "script/formatting.h"
#include "script/interpreter_context.h"
#include "util/units.h"

namespace {

// Ties one track bar to one parameter and converts between the stored value, the value shown and
// the bar's integer steps. CIRCUIT_ConnectSlider has to come first: it finds the row, sets range
// and scale, and positions the bar. A moved bar goes through CIRCUIT_TakeSliderPosition to
// CIRCUIT_SetSliderParameterValue, which stores the value; typed text uses the same store and then
// connects again. The steps share the T_CircuitSlider record, whose Row leads to the setting
// itself, so a store changes the setting directly.
constexpr size_t kMaxListEntries = 200;

// Codes 11 and 12 are left out on purpose: they are shown as plain factors with " x" and not in
// dB, and they keep the range of their table row.
bool IsGain(int code)
{
    return code >= 5 && code <= 10;
}

bool IsGeneratorFrequency(int code)
{
    return code >= 36 && code <= 38;
}

bool IsGeneratorAmplitude(int code)
{
    return code >= 39 && code <= 41;
}

bool ShownInDb(int code)
{
    return IsGain(code) || IsGeneratorAmplitude(code);
}

// A double as an int, clamped into the range first (no undefined conversion).
int ClampToInt(double v, double lo, double hi)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it; it
    // becomes the lower limit instead.
    if (std::isnan(v)) return static_cast<int>(lo);
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return static_cast<int>(std::trunc(v));
}

std::string Format(const char* format, double value)
{
    char text[64];
    CLI_FormatNumber(format, value, text, sizeof text);
    return text;
}

// Looks the code up among the offered rows: the list entry, the row and its double value.
void FindRow(T_CircuitSlider* s, int code)
{
    // Cleared first, so a code without a row leaves no pointer to the previous parameter behind.
    s->ComboIndex = -1;
    s->Row = nullptr;
    s->ValueRef = nullptr;
    const auto& rows = CIRCUIT_SliderRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->Id != code) continue;
        s->ComboIndex = static_cast<int>(i);
        s->Row = rows[i];
        if (s->Row->ValueType == CIRCUIT_VALUE_DOUBLE) s->ValueRef = static_cast<double*>(s->Row->Value);
        return;
    }
}

// The allowed range of a double row, widened (scale 2, 10, 20, 100, ...) until it spans at
// least 500 steps.
void WidenRowRange(T_CircuitSlider* s)
{
    // A missing limit falls back to 0 or 100. For 0 .. 100 the loop first gives 0 .. 200 at scale
    // 2, then 0 .. 1000 at scale 10, and stops there. An empty or reversed range is not widened,
    // and the bound on the scale ends the loop for very narrow ones.
    double lower = s->Row->Minimum != nullptr ? *static_cast<const double*>(s->Row->Minimum) : 0.0;
    double upper = s->Row->Maximum != nullptr ? *static_cast<const double*>(s->Row->Maximum) : 100.0;
    double factor = 2.0;
    while (lower < upper && upper - lower < 500.0 && s->Scale < 1e6) {
        s->Scale *= factor;
        lower *= factor;
        upper *= factor;
        factor = factor == 2.0 ? 5.0 : 2.0;
    }
    s->AllowedMin = lower;
    s->AllowedMax = upper;
}

void SetFixedRange(T_CircuitSlider* s, double lower, double upper)
{
    s->AllowedMin = lower;
    s->AllowedMax = upper;
    s->Scale = 1.0;
}

int PositionFor(const T_TrackBarModel& bar, double value, double scale)
{
    // Mirrors the value because the minimum is at the top. With a bar of 0 .. 1000 and scale 10,
    // the value 25 gives 0 + 1000 - 250 = 750; CIRCUIT_TakeSliderPosition reverses this as (1000 -
    // 750) / 10 = 25.
    return ClampToInt(bar.Min + bar.Max - value * scale, bar.Min, bar.Max);
}

}  // namespace

bool CIRCUIT_ListSliderRows(const T_CircuitComponent* table, std::vector<const T_CircuitComponent*>* rows)
{
    rows->clear();
    // The walk relies on a final row with a negative id. Only parameter rows count towards the
    // limit, and once it is reached the rest of the table is not checked.
    for (const T_CircuitComponent* c = table; c->Id >= 0 && rows->size() < kMaxListEntries; ++c) {
        if (c->EndMark != CIRCUIT_END_MARK) {
            rows->clear();
            return false;
        }
        if (c->Kind == CIRCUIT_KIND_PARAMETER) rows->push_back(c);
    }
    return true;
}

const std::vector<const T_CircuitComponent*>& CIRCUIT_SliderRows()
{
    // Built on the first call and kept, so ComboIndex stays valid as an index into it. A broken
    // table leaves the list empty, and then no code finds a row.
    static const std::vector<const T_CircuitComponent*> rows = [] {
        std::vector<const T_CircuitComponent*> r;
        CIRCUIT_ListSliderRows(CircuitComponents.data(), &r);
        return r;
    }();
    return rows;
}

bool CIRCUIT_ConnectSlider(T_CircuitSlider* s, int code, double decimatedRate)
{
    CIRCUIT_UpdateFrequencyLimits();
    // Compared before SliderComponent is overwritten below. For the same code the row is kept, and
    // so is a range the user has narrowed, as long as the value still lies in it.
    const bool isNew = code != s->SliderComponent;
    if (isNew) {
        UConfig.ConnectInfoText = -1;
        FindRow(s, code);
    }
    s->SliderValue = s->ValueRef != nullptr ? *s->ValueRef : 0.0;
    // Has to be reset on each connection, because WidenRowRange multiplies the scale it finds.
    s->Scale = 1.0;
    bool position = false;
    double value = s->SliderValue;
    if (s->Row != nullptr && s->Row->ValueType == CIRCUIT_VALUE_DOUBLE) {
        WidenRowRange(s);
        position = s->ValueRef != nullptr;
    }
    // The fixed ranges hold on every connection, also a re-synchronisation: otherwise the
    // widened table range (scale 10 for a gain) would take over and move the track bar.
    if (IsGain(code)) {
        SetFixedRange(s, -100.0, 100.0);
    } else if (IsGeneratorFrequency(code)) {
        SetFixedRange(s, 0.0, decimatedRate / 2.0);
    } else if (IsGeneratorAmplitude(code)) {
        SetFixedRange(s, -100.0, 10.0);
    } else if (code == 42) {
        SetFixedRange(s, -200.0, -30.0);
    }
    if (ShownInDb(code)) value = UTL_LinToDb(s->SliderValue);
    if (IsGain(code)) position = true;
    // Set before CIRCUIT_ShowSliderValue is called, which picks unit and conversion by this code.
    s->SliderComponent = code;
    if (position) {
        T_TrackBarModel& bar = s->TrackBar;
        const double p = bar.Min + bar.Max - value * s->Scale;
        // Written as a negated test so that a NaN position also resets the bar to the allowed
        // range.
        if (isNew || !(p >= bar.Min && p <= bar.Max)) {
            // Half the int range per limit keeps Min + Max, which is summed as int, from
            // overflowing.
            bar.Min = ClampToInt(s->AllowedMin, INT_MIN / 2, INT_MAX / 2);
            bar.Max = ClampToInt(s->AllowedMax, INT_MIN / 2, INT_MAX / 2);
            bar.TickFrequency = static_cast<int>((static_cast<double>(bar.Max) - bar.Min) * 0.05);
        }
        bar.Position = PositionFor(bar, value, s->Scale);
        std::string text, unit;
        CIRCUIT_ShowSliderValue(s, &text, &unit);
        UConfig.ConnectSlider1 = code;
    }
    if (s->ValueRef != nullptr) s->SliderValue = *s->ValueRef;
    return position;
}

void CIRCUIT_TakeSliderPosition(T_CircuitSlider* s)
{
    const T_TrackBarModel& bar = s->TrackBar;
    double shown = static_cast<double>(bar.Min) + bar.Max - bar.Position;
    if (s->Scale != 0.0) shown /= s->Scale;
    CIRCUIT_SetSliderParameterValue(s, shown);
}

bool CIRCUIT_SetSliderParameterValue(T_CircuitSlider* s, double shown)
{
    const int code = s->SliderComponent;
    s->SliderValue = ShownInDb(code) ? UTL_DbToLin(shown) : shown;
    if (IsGeneratorFrequency(code) || IsGeneratorAmplitude(code)) {
        // Turns the code into an oscillator index: 36 .. 38 and 39 .. 41 both map to 0 .. 2.
        UConfig.Generator.Osc[code - (IsGeneratorFrequency(code) ? 36 : 39)].ParamsChanged = 1;
        s->GeneratorChanged = true;
    }
    if (s->Row == nullptr || s->Row->Value == nullptr) return false;
    if (s->Row->ValueType == CIRCUIT_VALUE_INT32) {
        // A value no 32-bit setting holds leaves the setting as it is.
        if (std::fabs(s->SliderValue) < 2147483648.0) {
            *static_cast<int32_t*>(s->Row->Value) = static_cast<int32_t>(s->SliderValue);
        }
    } else if (s->Row->ValueType == CIRCUIT_VALUE_DOUBLE) {
        *static_cast<double*>(s->Row->Value) = s->SliderValue;
    }
    return true;
}

bool CIRCUIT_ShowSliderValue(T_CircuitSlider* s, std::string* text, std::string* unit)
{
    // Read from the parameter itself and not from SliderValue, so a change made elsewhere shows up
    // too.
    double shown = s->ValueRef != nullptr ? *s->ValueRef : 0.0;
    const int code = s->SliderComponent;
    if (code == 1 || code == 2) {
        shown = s->ValueRef != nullptr ? *s->ValueRef : 0.0;
        s->SliderValue = shown;
        *unit = " Hz";
    } else if (ShownInDb(code)) {
        shown = UTL_LinToDb(shown);
        *unit = "dB";
    } else if (code == 11 || code == 12) {
        *unit = " x";
    } else if (IsGeneratorFrequency(code)) {
        *unit = "Hz";
    } else if (code == 42) {
        *unit = "dB";
    } else {
        if (s->Row == nullptr || s->ValueRef == nullptr || s->Row->Format == nullptr) return false;
        s->ShownValue = shown;
        *text = Format(s->Row->Format, shown);
        *unit = s->Row->Unit != nullptr ? s->Row->Unit : "";
        return true;
    }
    s->ShownValue = shown;
    *text = Format("###0.0", shown);
    return true;
}

void CIRCUIT_EnterSliderText(T_CircuitSlider* s, const char* text, double decimatedRate)
{
    // The default is what the edit showed (dB for gains), never the stored factor, so a text
    // that does not evaluate leaves the parameter as it is.
    std::string shownText, unit;
    CIRCUIT_ShowSliderValue(s, &shownText, &unit);
    const double shown = CLI_EvalNumericText(6, text, s->ShownValue);
    CIRCUIT_SetSliderParameterValue(s, shown);
    // Connecting again moves the bar to the value just stored, and resets the range if that value
    // lies outside the present one.
    CIRCUIT_ConnectSlider(s, UConfig.ConnectSlider1, decimatedRate);
}

bool CIRCUIT_SetSliderRange(T_CircuitSlider* s, int which, int value)
{
    // The limits are in bar steps, so the value must be too: at scale 10, 250 stands for a shown
    // 25. The position is not recalculated here.
    if (value < s->AllowedMin || value > s->AllowedMax) return false;
    if (which == 1) s->TrackBar.Min = value;
    else s->TrackBar.Max = value;
    return true;
}

std::string CIRCUIT_SliderRangeLabel(const T_CircuitSlider* s)
{
    return "( " + Format("####0.#", s->AllowedMin) + " ... " + Format("####0.#", s->AllowedMax) + " )";
}
