// The main window's frequency fields.
#include "app/frequency_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/general_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/rig_control.h"
#include "devices/sdr14_control.h"
#include "devices/serial_ports.h"
#include "devices/sound_device.h"
#include "display/display_layout.h"
#include "engine/node_rates.h"
#include "media/server/web_receiver.h"
#include "util/value_format.h"

namespace {

// Turns frequencies into text and back for the main window's edit fields, and carries a VFO change
// to the receivers, the radio and the display. Formatting and parsing share one caret convention,
// the power of ten of the digit under the caret, so a field can be rewritten with the caret still
// on the same digit. A new VFO value may come from typing, from the program or from the radio;
// each path stores UConfig.NcoFreqHz before calling what reads it. GuiBusy marks updates made by
// the program, and Ed_VFOChange ignores changes while the count is raised.
constexpr int CORRELOGRAM_SECTION = 4;
constexpr int32_t UNIT_HZ = 17;
constexpr int32_t UNIT_SECONDS = 18;
constexpr int MAX_INTEGER_DIGITS = 12;

T_ReceiverPanelVfo ReceiverPanels;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Raises GuiBusyCount for the life of the object.
struct GuiBusy {
    // The destructor lowers the count on each way out of the scope. Copying is deleted because a
    // copy would lower it a second time.
    GuiBusy() { APP_RaiseGuiBusy(); }
    ~GuiBusy() { APP_LowerGuiBusy(); }
    GuiBusy(const GuiBusy&) = delete;
    GuiBusy& operator=(const GuiBusy&) = delete;
};

std::string FormatRangeValue(double value, int32_t unit)
{
    char text[41];
    UTL_FormatValueWithUnit(text, sizeof text, UConfig.FreqInputFieldsNumDecimalPlaces + 262, unit, value);
    return text;
}

void SetRangeEdit(T_FreqEdit& edit, double value, int32_t unit)
{
    edit.Text = FormatRangeValue(value, unit);
    // The caret stays where it was, or moves to the end when the new text is shorter.
    edit.Caret = std::min<int32_t>(edit.Caret, static_cast<int32_t>(edit.Text.size()));
}

void Changed(T_MainWindow& form)
{
    if (form.Hooks.FreqControlsChanged) form.Hooks.FreqControlsChanged();
}

void ShowVfo(T_MainWindow& form)
{
    ShowFrequencyInEdit(form.Ed_VFO, UConfig.NcoFreqHz, 0, UConfig.FreqInputFieldsNumDecimalPlaces, ' ');
}

// The receivers' panels retune their receiver to NcoFreqHz; true when one took part.
bool TuneReceiverPanels()
{
    // A device that is present counts even if no panel function is registered for it. The callers
    // use the result only to decide whether the VFO field goes back to its normal colour.
    bool any = false;
    if (SDR14Dev != nullptr) {
        if (ReceiverPanels.SdrIq != nullptr) ReceiverPanels.SdrIq();
        any = true;
    }
    if (PerseusDev != nullptr) {
        if (ReceiverPanels.Perseus != nullptr) ReceiverPanels.Perseus();
        any = true;
    }
    return any;
}

}  // namespace

std::string FormatFrequencyText(double value, int decimals, char separator)
{
    const bool negative = value < 0.0;
    // Adding just under half of the last shown digit lets the truncation below round. An exact
    // half goes down: without decimals 12.5 shows 12 and 12.6 shows 13.
    double x = std::fabs(value) + 0.499 * std::pow(10.0, -decimals);
    std::string reversed;
    if (decimals > 0) {
        // The decimals are moved before the point and taken off lowest first: 1234.56 with two
        // decimals gives about 56.499, so 6 and then 5.
        double fraction = (x - std::floor(x)) * std::pow(10.0, decimals);
        for (int i = 0; i < decimals; ++i) {
            reversed += static_cast<char>('0' + static_cast<int>(std::fmod(std::floor(fraction), 10.0)));
            fraction /= 10.0;
        }
        reversed += '.';
    }
    // The integer digits exactly as the double holds them; the field shows the lowest twelve,
    // and a separator before them tells that more digits were left out.
    char integer[400];
    // The value is already floored, so the format can't round it up. The longest finite double has
    // 309 integer digits, which fit the buffer.
    std::snprintf(integer, sizeof integer, "%.0f", std::floor(x));
    const int digits = static_cast<int>(std::char_traits<char>::length(integer));
    const int shown = std::min(digits, MAX_INTEGER_DIGITS);
    for (int i = 0; i < shown; ++i) {
        if (i > 0 && i % 3 == 0 && separator != 0) reversed += separator;
        reversed += integer[digits - 1 - i];
    }
    if (digits > shown && separator != 0) reversed += separator;
    if (negative) reversed += '-';
    // A minimum only: short values are right-aligned by leading blanks, and longer texts are not
    // cut.
    const size_t width = decimals > 0 ? static_cast<size_t>(decimals) + 11 : 10;
    if (reversed.size() < width) reversed.append(width - reversed.size(), ' ');
    return std::string(reversed.rbegin(), reversed.rend());
}

// Finds the index of the digit worth ten to the power caretDigit: 0 is the ones digit, positive
// values lie to its left and negative ones are decimals. An empty text gives 0.
int FrequencyCaretPosition(const std::string& text, int caretDigit)
{
    if (text.empty()) return 0;
    const size_t dot = text.find('.');
    int position = static_cast<int>(dot == std::string::npos ? text.size() : dot);
    // Without a decimal point there are no decimals to stand on, so a negative digit falls back to
    // the ones digit.
    if (dot == std::string::npos && caretDigit < 0) caretDigit = 0;
    if (caretDigit >= 0) {
        // Walks left and counts only digits, so separators are passed over: in 1 234, digit 3 ends
        // on the 1 at index 0. With too few digits the walk stops at the start of the text.
        for (int passed = 0; position > 0 && passed < caretDigit + 1;) {
            if (IsDigit(text[static_cast<size_t>(--position)])) ++passed;
        }
    } else {
        for (int passed = 0; position + 1 < static_cast<int>(text.size()) && passed < -caretDigit;) {
            if (IsDigit(text[static_cast<size_t>(++position)])) ++passed;
        }
    }
    return std::min(position, static_cast<int>(text.size()) - 1);
}

// Reads the text in groups of digits that end at a point, a suffix or the end, and sums them up.
// It also reports the power of ten of the digit under the caret, which is the step for changing
// that digit. A text without digits gives 0.
double ParseFrequencyText(const std::string& fullText, int caret, int* caretExponent, double* step)
{
    const std::string text = fullText.substr(0, 39);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // A minus counts only directly after the leading blanks; a later one is skipped like any other
    // unknown character.
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    double sum = 0.0;
    double group = 0.0;
    // Zero means that neither a point nor a suffix has been read, so the first group is a whole
    // number and isn't scaled.
    double scale = 0.0;
    int suffixExponent = 0;
    int decimalDigits = 0;
    bool afterDot = false;
    const auto closeGroup = [&] {
        if (scale != 0.0) group *= scale;
        sum += group;
        group = 0.0;
        scale = 1.0;
    };
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            group = group * 10.0 + (c - '0');
            // The group grows as an integer while its scale shrinks: after a point, 0386 gives 386
            // and 0.0001, which closeGroup turns into 0.0386.
            if (scale != 0.0) scale *= 0.1;
            if (afterDot) ++decimalDigits;
            continue;
        }
        double factor = 0.0;
        int exponent = 0;
        switch (c) {
        case '.': break;
        case 'G': factor = 1e9; exponent = 9; break;
        case 'M': factor = 1e6; exponent = 6; break;
        case 'k': factor = 1e3; exponent = 3; break;
        case 'm': factor = 1e-3; exponent = -3; break;
        case 'u': factor = 1e-6; exponent = -6; break;
        default: continue;  // blanks, separators, units such as "Hz"
        }
        closeGroup();
        if (c == '.') {
            afterDot = true;
        } else {
            // A suffix multiplies everything read so far and then acts as a decimal point for the
            // digits after it: 7.0386M and 7M0386 both give 7038600.
            sum *= factor;
            scale = factor;
            suffixExponent = exponent;
        }
    }
    closeGroup();
    const double value = negative ? -sum : sum;
    int counted = 0;
    // Counting starts right of the caret's digit. A negative caret counts all digits, and one past
    // the end counts none.
    for (size_t k = std::min(static_cast<size_t>(std::max(caret, -1) + 1), text.size()); k < text.size(); ++k) {
        if (IsDigit(text[k])) ++counted;
    }
    // For 7.0386M with the caret on the 7, four digits follow, so the exponent is 4 + 6 - 4 = 6
    // and the step 1000000.
    const int exponent = counted + suffixExponent - decimalDigits;
    if (caretExponent != nullptr) *caretExponent = exponent;
    if (step != nullptr) *step = std::pow(10.0, exponent);
    return value;
}

void FitFontToControl(T_FreqEdit& edit)
{
    const int length = static_cast<int>(edit.Text.size());
    // The divisor is at least 10, so an empty text is no problem. A width of 120 with 12
    // characters gives 1920 / 130 = 14, which then is limited by the height less 2 and raised to
    // at least 9.
    const int byWidth = edit.Width * 16 / (length * 10 + 10);
    edit.FontHeight = std::max(9, std::min(edit.Height - 2, byWidth));
}

void ShowFrequencyInEdit(T_FreqEdit& edit, double value, int caretDigit, int decimals, char separator)
{
    // The text comes first, because both the font size and the caret position are worked out from
    // it.
    edit.Text = FormatFrequencyText(value, decimals, separator);
    FitFontToControl(edit);
    edit.Caret = FrequencyCaretPosition(edit.Text, caretDigit);
}

double ParseFrequencyEdit(const T_FreqEdit& edit, int* caretExponent, double* step)
{
    return ParseFrequencyText(edit.Text, edit.Caret, caretExponent, step);
}

void UpdateFreqRangeEdits(T_MainWindow& form, int section)
{
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) return;
    GuiBusy busy;
    const T_DisplayChannelConfig& s = UConfig.Display[0].Section[section];
    const bool seconds = section == CORRELOGRAM_SECTION;
    const int32_t unit = seconds ? UNIT_SECONDS : UNIT_HZ;
    const bool addVfo = (UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0;
    if (UConfig.FreqInputFieldsMinMax != 0) {
        const double offset = addVfo && !seconds ? UConfig.NcoFreqHz : 0.0;
        form.Lab_fc_or_f1 = seconds ? "t1" : "f1";
        // Along a time axis the upper field is labelled as the lower one.
        form.Lab_sp_or_f2 = seconds ? "t1" : "f2";
        SetRangeEdit(form.Ed_DispFc, s.FreqMin + offset, unit);
        SetRangeEdit(form.Ed_DispSpan, s.FreqMax + offset, unit);
    } else {
        double centre = (s.FreqMin + s.FreqMax) / 2.0;
        if (addVfo) centre += SOUND_GetRadioFrequency();
        form.Lab_fc_or_f1 = seconds ? "tc" : "fc";
        form.Lab_sp_or_f2 = "sp";
        // The span field isn't written in this mode; UpdateFreqScaleControls fills it.
        SetRangeEdit(form.Ed_DispFc, centre, unit);
    }
    Changed(form);
}

void UpdateFreqScaleControls(T_MainWindow& form, int section, int push)
{
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) return;
    GuiBusy busy;
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[section];
    if (s.OnePixelPerBin != 0 && section != CORRELOGRAM_SECTION) {
        // With one pixel per bin the upper end follows from the lower one, so it is renewed before
        // the fields show it.
        s.FreqMax = GetOnePixelPerBinEndFreq(form, section, s.FreqMin);
    }
    ShowVfo(form);
    if ((UConfig.SdrOptions & CFG_SDR_VFO_FOLLOWS_TRANSCEIVER) != 0) {
        // With push set, the frequency is sent whenever the rig flags allow sending. Without it,
        // it is sent only when the radio's known frequency is more than 1 Hz away, so plain
        // refreshes don't repeat it.
        if (push != 0) {
            if ((UConfig.RigControlFlags & CFG_RIGCTRL_SEND_SETTINGS_TO_RADIO) != 0) {
                SERIAL_SetRadioFrequency(UConfig.NcoFreqHz);
            }
        } else if (std::fabs(UConfig.NcoFreqHz - RigCtrl_GetVfoFrequency(&RigControl)) > 1.0) {
            SERIAL_SetRadioFrequency(UConfig.NcoFreqHz);
        }
    }
    UpdateFreqRangeEdits(form, section);
    if (UConfig.FreqInputFieldsMinMax == 0) {
        SetRangeEdit(form.Ed_DispSpan, s.FreqMax - s.FreqMin, section == CORRELOGRAM_SECTION ? UNIT_SECONDS : UNIT_HZ);
    }
    // The font depends on the text length, so it is fitted after both fields have their final
    // text.
    FitFontToControl(form.Ed_DispFc);
    FitFontToControl(form.Ed_DispSpan);
    if (section == CORRELOGRAM_SECTION) {
        form.TS_FreqCaption = "Correl";
    } else if (SPECDISP_ShowsSeparateChannels(0)) {
        form.TS_FreqCaption = "Freq" + std::to_string(section + 1);
    } else {
        form.TS_FreqCaption = "Freq";
    }
    DisplayUpdateRequests[14] = 0;
    Changed(form);
}

void APP_RefreshFreqControls()
{
    // Does nothing while there is no main window.
    if (T_MainWindow* form = APP_MainWindow()) UpdateFreqScaleControls(*form, form->SelectedDisplaySection, 0);
}

void SetVfoFromRadio(T_MainWindow& form, double frequency)
{
    // An unchanged frequency ends here, so repeated polling causes no updates. A new one is stored
    // and shown but not sent back to the radio it came from.
    if ((UConfig.SdrOptions & CFG_SDR_VFO_FOLLOWS_TRANSCEIVER) == 0 || frequency == UConfig.NcoFreqHz) return;
    UConfig.NcoFreqHz = frequency;
    ShowVfo(form);
    if ((UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0) {
        UpdateFreqRangeEdits(form, form.SelectedDisplaySection);
        DisplayUpdateRequests[9] = 1;
    }
    Changed(form);
}

void FollowRadioVfo(T_MainWindow& form)
{
    // The radio port's worker writes the frequency while the main thread reads it.
    const double vfo = RigCtrl_GetVfoFrequency(&RigControl);
    // Zero or negative readings are ignored and the VFO keeps its value. The local copy makes sure
    // that the tested value is the one passed on.
    if (vfo > 0.0) SetVfoFromRadio(form, vfo);
}

double GetOnePixelPerBinEndFreq(T_MainWindow& /*form*/, int section, double start)
{
    return SPECDISP_OnePixelPerBinEndFreq(section, start);
}

// Returns true when the option is off, at once or after the user agreed to turn it off, and only
// then may the caller set a free range. Without a dialog hook the answer counts as a refusal, as
// does a section out of range.
bool ConfirmOnePixelPerBinOff(T_MainWindow& form, int section)
{
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) return false;
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[section];
    if (s.OnePixelPerBin == 0) return true;
    const int answer = form.Hooks.AskYesNoCancel
                           ? form.Hooks.AskYesNoCancel("Telvoro",
                                                       "For the requested operation,\r\nit is necessary to turn off "
                                                       "the option\r\n   \"One Pixel per FFT bin\"  .\r\nTurn that "
                                                       "option off now ?")
                           : 2;
    if (answer != 1) return false;
    s.OnePixelPerBin = 0;
    return true;
}

void APP_SetReceiverPanelVfo(const T_ReceiverPanelVfo& panels)
{
    ReceiverPanels = panels;
}

bool IsInputDeviceTunable()
{
    const int32_t kind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    // These two types count as tunable by configuration alone, so true doesn't mean that SoundDev
    // exists; the callers test the pointer themselves.
    if (kind == CFG_INPUT_SDR_IQ || kind == CFG_INPUT_PERSEUS) return true;
    return SoundDev != nullptr && SoundDev->InputHasVFO();
}

void Ed_VFOChange(T_MainWindow& form)
{
    // Changes made under GuiBusy are not typing and must not retune anything.
    if (GuiBusyCount > 0 || UConfig.PlainFreqInputFields != 0) return;
    GuiBusy busy;
    const double v = std::trunc(ParseFrequencyEdit(form.Ed_VFO, nullptr, nullptr));
    // Compared with the rounded VFO, so a field without decimals doesn't strip a stored fraction:
    // 1000.6 shows as 1 001, and reading 1001 back leaves 1000.6 in place.
    if (v != std::round(UConfig.NcoFreqHz)) {
        UConfig.NcoFreqHz = v;
        SOUND_VfoFrequency = v;
        DisplayUpdateRequests[9] = 1;
        if ((UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0) {
            UpdateFreqRangeEdits(form, form.SelectedDisplaySection);
        }
    }
    // The receivers follow even an unchanged value: the user may retune a receiver that drifted.
    bool tuned = TuneReceiverPanels();
    if (SoundDev != nullptr && IsInputDeviceTunable()) {
        // Only the colour reports the device's answer; the text stays as typed, so the user's
        // input isn't changed under the caret.
        form.Ed_VFO.Colour = SoundDev->SetInputVFO(static_cast<int>(v)) == 0 ? APP_FREQ_EDIT_TAKEN
                                                                               : APP_FREQ_EDIT_REFUSED;
        tuned = true;
    }
    OWRX_SyncClientParams();
    if (!tuned) form.Ed_VFO.Colour = APP_FREQ_EDIT_NORMAL;
    Changed(form);
}

// Sets the VFO from the program and, unlike Ed_VFOChange, rewrites the field and tunes the device
// to its limit if it refuses. The receivers are retuned even when the frequency is unchanged.
void SPECDISP_SetVfoFrequency(T_MainWindow& form, double frequency)
{
    int caretExponent = 0;
    ParseFrequencyEdit(form.Ed_VFO, &caretExponent, nullptr);  // the digit the user steps stays under the caret
    if (frequency != UConfig.NcoFreqHz) {
        UConfig.NcoFreqHz = frequency;
        SOUND_VfoFrequency = frequency;
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
        if ((UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0) UpdateFreqRangeEdits(form, form.SelectedDisplaySection);
        if ((UConfig.SdrOptions & CFG_SDR_VFO_FOLLOWS_TRANSCEIVER) != 0) SERIAL_SetRadioFrequency(frequency);
    }
    bool tuned = TuneReceiverPanels();
    if (SoundDev != nullptr && IsInputDeviceTunable()) {
        // The driver answers 0 when it took the frequency, else its highest frequency or minus
        // its lowest: the VFO then goes to that limit and the field shows what the device tuned.
        const int answer = SoundDev->SetInputVFO(static_cast<int>(std::trunc(UConfig.NcoFreqHz)));
        if (answer == 0) {
            form.Ed_VFO.Colour = APP_FREQ_EDIT_TAKEN;
        } else {
            SoundDev->SetInputVFO(answer > 0 ? answer : -answer);
            // Read back from the device, so the stored VFO and the field show what it is really
            // tuned to.
            UConfig.NcoFreqHz = SoundDev->GetInputVFO();
            SOUND_VfoFrequency = UConfig.NcoFreqHz;
            form.Ed_VFO.Colour = APP_FREQ_EDIT_REFUSED;
        }
        tuned = true;
    }
    if (!tuned) form.Ed_VFO.Colour = APP_FREQ_EDIT_NORMAL;
    if (UConfig.PlainFreqInputFields == 0) {
        const int decimals = UConfig.FreqInputFieldsNumDecimalPlaces;
        // The exponent read at the start is now the caret digit: with the caret on the 8 of 7 038
        // 600 it is 3, and after a step to 7 039 600 the caret stands on the 9.
        ShowFrequencyInEdit(form.Ed_VFO, UConfig.NcoFreqHz, caretExponent, decimals, decimals == 0 ? ' ' : '\0');
    }
    OWRX_SyncClientParams();
    Changed(form);
}
