// The black boxes' popup: its rows (each acts on the box whose popup was opened last, the EVE
// noise blanker's parameters on box 0) and the captions and ticks it shows as it opens, from
// the box's settings and from what the running box publishes.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "config/blackbox_settings.h"
#include "config/user_config.h"
#include "engine/blackboxes.h"
#include "engine/circuit_components.h"
#include "engine/circuit_editor.h"
#include "engine/circuit_popup_rows.h"
#include "util/units.h"

namespace {

using namespace circuit_rows;

// Root of every menu path in this file. Path() puts it in front of the submenu names and
// CIRCUIT_BlackBoxPopup() compares the opening menu with it, so the rows and the captions meet
// only while both use this one string.
constexpr const char* kTop = "Popup_BlackBox";

// Gives the settings record of the box whose popup is open, or nullptr when the context holds no
// valid box index. It points into UConfig, not at the copy the sound thread runs on, so a change
// made through it reaches the running box only once that copy is renewed.
T_BlackboxConfig* Box(C c)
{
    return c.BlackBox >= 0 && c.BlackBox < CFG_NUM_BLACKBOXES ? &UConfig.Blackbox[c.BlackBox] : nullptr;
}

// This and the six getters below find the field a menu row acts on. The table is built once for
// all the boxes, so a row keeps the function instead of an address and the box is looked up in the
// context at each use. Without a valid box the result is nullptr, which the user of the row has to
// expect.
int32_t* CompType(C c) { return Box(c) != nullptr ? &Box(c)->CompType : nullptr; }
int32_t* AdderMode(C c) { return Box(c) != nullptr ? &Box(c)->AdderMultiplierMode : nullptr; }
int32_t* BandpassType(C c) { return Box(c) != nullptr ? &Box(c)->BandpassRespType : nullptr; }
int32_t* DemodOptions(C c) { return Box(c) != nullptr ? &Box(c)->DeModOptions : nullptr; }
int32_t* AgcMode(C c) { return Box(c) != nullptr ? &Box(c)->AGCMode : nullptr; }
int32_t* AgcFlags(C c) { return Box(c) != nullptr ? &Box(c)->AGCFlags : nullptr; }
int32_t* ChirpOptions(C c) { return Box(c) != nullptr ? &Box(c)->ChirpFilterOpt : nullptr; }

// The component bits `set` on and `clear` off in the popup's box.
template <int32_t set, int32_t clear>
int SetCompBits(T_CircuitPopupContext& c)
{
    T_BlackboxConfig* box = Box(c);
    if (box == nullptr) return 0;
    // Clears first and sets afterwards, so a bit named in both masks would end up set. The other
    // component bits stay as they are. For example "DC reject: On" sets CFG_BB_DC_REJECT and drops
    // CFG_BB_DC_MEASURE_ONLY in one step, which keeps the three DC rows exclusive.
    box->CompType = (box->CompType & ~clear) | set;
    return 1;
}

// A (de)modulator type; type 0 switches the (de)modulator off.
template <int32_t type>
int SetDemodulator(T_CircuitPopupContext& c)
{
    T_BlackboxConfig* box = Box(c);
    if (box == nullptr) return 0;
    // The component bit and the type are changed together, because the popup looks at both: the
    // bit decides between "off" and a name, the type picks the name. Choosing AM and then OFF
    // clears the bit and also forgets AM, as the type is overwritten with the off value.
    box->CompType = type == CFG_BB_DEMOD_OFF ? box->CompType & ~CFG_BB_DEMODULATOR : box->CompType | CFG_BB_DEMODULATOR;
    box->DeModType = type;
    return 1;
}

// A deemphasis time constant in microseconds switches it on; 0 only switches it off.
template <int microseconds>
int SetDeemphasis(T_CircuitPopupContext& c)
{
    T_BlackboxConfig* box = Box(c);
    if (box == nullptr) return 0;
    // Switching off leaves DeemphTimeConst alone, so the last time constant survives and the popup
    // goes on showing it.
    if (microseconds == 0) {
        box->CompType &= ~CFG_BB_DEEMPHASIS;
    } else {
        box->CompType |= CFG_BB_DEEMPHASIS;
        // The template argument is in whole microseconds but the setting is in seconds, hence the
        // factor: 75 is stored as about 0.000075.
        box->DeemphTimeConst = microseconds * 1e-6;
    }
    return 1;
}

// Asks for the time constant in a dialog that starts from the present value, and stores whatever
// the dialog returns. It reports 1 even when the number is the same as before, since old and new
// are not compared.
int EditDcTimeConstant(T_CircuitPopupContext& c)
{
    T_BlackboxConfig* box = Box(c);
    if (box == nullptr) return 0;
    box->DCRejectTimeConst =
        CIRCUIT_EditDouble("Configure DSP", "Time constant for DC detection [s]", box->DCRejectTimeConst);
    return 1;
}

// Opens the panel through a hook, so this file does not depend on the window code. The hook may be
// unset, and calling it then would crash, hence the test. The result is 0 even on success because
// no setting has changed, unlike the row functions above, which return 1 after writing one.
int ShowHumFilterPanel(T_CircuitPopupContext& c)
{
    if (Box(c) == nullptr || CIRCUIT_DialogHooks.ShowHumFilterPanel == nullptr) return 0;
    CIRCUIT_DialogHooks.ShowHumFilterPanel(c.BlackBox);
    return 0;
}

int ConnectInfoBox(T_CircuitPopupContext& c)
{
    if (Box(c) == nullptr) return 0;
    // Only leaves the wanted slot in the context, for the caller to act on. The slots of the boxes
    // follow each other from 22, so box 0 gives 22 and box 2 gives 24. No setting changes, so the
    // result is 0.
    c.InfoBoxSlot = 22 + c.BlackBox;
    return 0;
}

// Joins the root and a submenu path, which may itself have several levels:
// "Menu_BB_Bandpass/MI_BB_BandpassType" becomes
// "Popup_BlackBox/Menu_BB_Bandpass/MI_BB_BandpassType".
std::string Path(const char* head)
{
    return std::string(kTop) + "/" + head;
}

// The menu paths live as long as the table.
const char* Keep(const std::string& path)
{
    // Each string has its own heap object because the vector moves its elements when it grows.
    // Were the strings stored directly, a short one could move together with its characters, and a
    // pointer handed out earlier would dangle. The argument is usually a temporary, so the copy is
    // needed as well.
    static std::vector<std::unique_ptr<std::string>> kept;
    kept.push_back(std::make_unique<std::string>(path));
    return kept.back()->c_str();
}

// A prompt of the popup's box (EVE: always box 0) for a child row.
T_CircuitMenuItem Prompt(const char* menu, const char* name, const char* caption, int child, bool eve = false)
{
    // The row carries no getter and no function; the component and child numbers alone say which
    // value is asked for. CIRCUIT_POPUP_BLACKBOX stands for the box of the open popup, while 55 is
    // the fixed component number of box 0, since the boxes are numbered 55 + index.
    return Row(menu, name, caption, A::Prompt, nullptr, eve ? 55 : CIRCUIT_POPUP_BLACKBOX, nullptr, F::Nothing,
               child);
}

// Builds the whole menu as one flat list, in which each row names its parent by path. A submenu is
// therefore tied together by text: its path here has to be the parent's path, a slash and the name
// in its own Submenu row. The same row names are the keys for captions and ticks further down, so
// a renamed row must be renamed in both places.
std::vector<T_CircuitMenuItem> BuildRows()
{
    const char* dc = Keep(Path("Menu_BB_DC_Reject"));
    const char* bp = Keep(Path("Menu_BB_Bandpass"));
    const char* bpType = Keep(Path("Menu_BB_Bandpass/MI_BB_BandpassType"));
    const char* nb = Keep(Path("Menu_BB_Noiseblanker"));
    const char* lim = Keep(Path("Menu_BB_HardLimiter"));
    const char* delay = Keep(Path("Menu_BB_DelayLine"));
    const char* eve = Keep(Path("Menu_BB_EveNB"));
    const char* adder = Keep(Path("Menu_BB_Adder"));
    const char* adderMode = Keep(Path("Menu_BB_Adder/Menu_BB_AdderMode"));
    const char* demod = Keep(Path("Menu_BB_DeModulator"));
    const char* demodMode = Keep(Path("Menu_BB_DeModulator/Menu_BB_DeModMode"));
    const char* demodOptions = Keep(Path("Menu_BB_DeModulator/Menu_BB_Dmo_Options"));
    const char* deemph = Keep(Path("Menu_BB_Deemphasis"));
    const char* deemphMode = Keep(Path("Menu_BB_Deemphasis/Menu_BB_Deemph_Mode"));
    const char* chirp = Keep(Path("MI_BB_ChirpFilter"));
    const char* chirpMode = Keep(Path("MI_BB_ChirpFilter/MI_ChirpFilterMode"));
    const char* corr = Keep(Path("Menu_BB_Correlator"));
    const char* hum = Keep(Path("Menu_BB_HumFilter"));
    const char* agc = Keep(Path("Menu_BB_AGC"));
    const char* agcMode = Keep(Path("Menu_BB_AGC/Menu_BB_AGCMode"));
    // Three kinds of rows change settings here. InvertBits flips bits in the field its getter
    // finds, SetInt stores the given number there, and Function calls one of the templates or
    // editors above where one click has to change several bits or fields. Prompt rows name a value
    // by its child number. The number in a SetInt row is what the tick code later compares with,
    // as with the filter types 0 to 4, 6 and 7.
    return {
        Row(kTop, "Menu_ConfigureBlackBox", "DSP blackbox :", A::None),
        Row(kTop, "Menu_BB_DC_Reject", "DC reject/measure", A::Submenu),
        Row(dc, "MI_BB_DcRejectOff", "Off", A::Function, nullptr, 0, SetCompBits<0, CFG_BB_DC_REJECT | CFG_BB_DC_MEASURE_ONLY>),
        Row(dc, "MI_BB_DcRejectOn", "On    (measure and remove DC component)", A::Function, nullptr, 0,
            SetCompBits<CFG_BB_DC_REJECT, CFG_BB_DC_MEASURE_ONLY>),
        Row(dc, "MI_BB_DcRejectMeasureOnly", "Measure only (but don't remove DC component)", A::Function, nullptr, 0,
            SetCompBits<CFG_BB_DC_MEASURE_ONLY, CFG_BB_DC_REJECT>),
        Row(dc, "MI_BB_DcRejectTimeConst", "TC=", A::Function, nullptr, 0, EditDcTimeConstant),
        Row(kTop, "Menu_BB_IQinput", "I/Q (quadrature) input", A::InvertBits, CompType, CFG_BB_IQ_INPUT, nullptr,
            F::BlackBoxWiring),
        Row(kTop, "Menu_BB_Bandpass", "Bandpass filter", A::Submenu),
        Row(bp, "MI_BB_BandpassEnabled", "Enabled", A::InvertBits, CompType, CFG_BB_BANDPASS),
        Prompt(bp, "MI_BB_BandpassFc", "fc=", 28),
        Prompt(bp, "MI_BB_BandpassBw", "bw=", 29),
        Row(bp, "MI_BB_BandpassType", "Filter Response Type", A::Submenu),
        Row(bpType, "MI_BandpassTypeBessel10", "10th order Bessel", A::SetInt, BandpassType, 0),
        Row(bpType, "MI_BandpassTypeButterworth10", "10th order Butterworth", A::SetInt, BandpassType, 1),
        Row(bpType, "MI_BandpassTypeCheb8_01", "8th order Chebyshev, 0.1 dB passband ripple", A::SetInt, BandpassType, 2),
        Row(bpType, "MI_BandpassTypeCheb8_10", "8th order Chebyshev, 1 dB passband ripple", A::SetInt, BandpassType, 3),
        Row(bpType, "MI_BandpassTypeLinphase05", "10th order linear phase, 0.5 \u00b0 phase ripple", A::SetInt,
            BandpassType, 4),
        Row(bpType, "MI_BandpassTypeGauss6", "10th order Gaussian response to - 6 dB", A::SetInt, BandpassType, 6),
        Row(bpType, "MI_BandpassTypeGauss12", "10th order Gaussian response to - 12 dB", A::SetInt, BandpassType, 7),
        Row(kTop, "Menu_BB_Noiseblanker", "Noiseblanker", A::Submenu),
        Row(nb, "Menu_BB_NblMode", "Mode", A::InvertBits, CompType, CFG_BB_NOISE_BLANKER),
        Prompt(nb, "MI_BB_NbRampTime", "Ramp time", 11),
        Prompt(nb, "MI_BB_NbTrigLev", "Trigger level", 12),
        Prompt(nb, "MI_BB_NbPreTriggerTime", "pre-trigger blanking time", 22),
        Prompt(nb, "MI_BB_NbPostTriggerTime", "post-trigger blanking time", 23),
        Prompt(nb, "MI_BB_NbAvrgTimeConstant", "Average detector time constant", 13),
        Prompt(nb, "MI_BB_NbAvrgDecayTC", "Average detector fall fime const", 14),
        Row(nb, "MI_BB_NbCurrAvrgLevel", "c.a. level", A::None),
        Row(nb, "Help_NoiseBlanker", "Help on the noiseblanker settings", A::Help, nullptr, 915),
        Row(kTop, "Menu_BB_HardLimiter", "Hard Limiter (clipper)", A::Submenu),
        Row(lim, "MI_BB_LimEnabled", "Enabled", A::InvertBits, CompType, CFG_BB_HARD_LIMITER),
        Prompt(lim, "MI_BB_LimLevelA", "Clip L A", 15),
        Prompt(lim, "MI_BB_LimLevelB", "Clip L B", 16),
        Row(kTop, "Menu_BB_DelayLine", "Delay- or Echo  line", A::Submenu),
        Row(delay, "Menu_BB_DelayLineMode", "Mode", A::InvertBits, CompType, CFG_BB_DELAY_LINE),
        Prompt(delay, "Menu_BB_DelayTime", "Delay time = ", 0),
        Prompt(delay, "Menu_BB_InputFactor", "Input factor = ", 1),
        Prompt(delay, "Menu_BB_FeedbackFactor", "Feedback factor =", 2),
        Prompt(delay, "Menu_BB_BypassFactor", "Bypass Factor = ", 3),
        Row(kTop, "Menu_BB_EveNB", "AMSAT EVE Noiseblanker", A::Submenu),
        Row(eve, "Menu_BB_EveNBMode", "Mode", A::InvertBits, CompType, CFG_BB_NOISE_BLANKER_2),
        Prompt(eve, "Menu_BB_EveNB_Pretrigger", "Pretrigger time", 22, true),
        Prompt(eve, "Menu_BB_EveNB_Posttrigger", "Posttrigger time", 23, true),
        Prompt(eve, "Menu_BB_EveNB_TrigLev", "Trigger Level", 24, true),
        Row(kTop, "Menu_BB_Adder", "Adder/Multiplier", A::Submenu),
        Row(adder, "Menu_BB_AdderMode", "Mode", A::Submenu),
        Row(adderMode, "MI_BB_AdderMode_Off", "Off", A::SetInt, AdderMode, CFG_BB_ADDER_OFF),
        Row(adderMode, "MI_BB_AdderMode_Adder", "Adder", A::SetInt, AdderMode, CFG_BB_ADDER),
        Row(adderMode, "MI_BB_AdderMode_Multiplier", "Multiplier", A::SetInt, AdderMode, CFG_BB_MULTIPLIER),
        Prompt(adder, "Menu_BB_AdderGainA", "Gain A = xx", 30),
        Prompt(adder, "Menu_BB_AdderGainB", "Gain B = xx", 31),
        Row(kTop, "Menu_BB_DeModulator", "Modulator/Demodulator", A::Submenu),
        Row(demod, "Menu_BB_DeModMode", "Mode", A::Submenu),
        Row(demodMode, "Menu_BB_DemodOff", "OFF", A::Function, nullptr, 0, SetDemodulator<CFG_BB_DEMOD_OFF>),
        Row(demodMode, "Menu_BB_AMmod", "AM modulator", A::Function, nullptr, 0, SetDemodulator<CFG_BB_MOD_AM>),
        Row(demodMode, "Menu_BB_FMmod", "FM modulator", A::Function, nullptr, 0, SetDemodulator<CFG_BB_MOD_FM>),
        Row(demodMode, "Menu_BB_PhaseMod", "Phase modulator", A::Function, nullptr, 0, SetDemodulator<CFG_BB_MOD_PHASE>),
        Row(demodMode, "Menu_BB_AMdemod", "AM demodulator", A::Function, nullptr, 0, SetDemodulator<CFG_BB_DEMOD_AM>),
        Row(demodMode, "Menu_BB_FMdemod", "FM demodulator", A::Function, nullptr, 0, SetDemodulator<CFG_BB_DEMOD_FM>),
        Row(demodMode, "Menu_BB_PhaseDemod", "Phase demodulator", A::Function, nullptr, 0,
            SetDemodulator<CFG_BB_DEMOD_PHASE>),
        Row(demodMode, "Menu_BB_FreqShifter", "Frequency shifter", A::Function, nullptr, 0,
            SetDemodulator<CFG_BB_FREQUENCY_SHIFTER>),
        Prompt(demod, "Menu_BB_Demod_fc", "Center frequency =", 6),
        Prompt(demod, "Menu_BB_Demod_bw", "Demod. bandwidth =", 7),
        Prompt(demod, "Menu_BB_ModFactor", "Modulation Factor =", 8),
        Prompt(demod, "Menu_BB_ModCarrier", "Modulation Carrier =", 9),
        Row(demod, "Menu_BB_Dmo_Options", "Options", A::Submenu),
        Row(demodOptions, "Menu_BB_Dmo_AFC", "AFC", A::InvertBits, DemodOptions, CFG_BB_DEMOD_AFC),
        Row(demodOptions, "Menu_BB_Dmo_BypassDiscriminator", "Bypass discriminator (to test the filter)", A::InvertBits,
            DemodOptions, CFG_BB_DEMOD_BYPASS_DISCRIMINATOR),
        Row(kTop, "Menu_BB_Deemphasis", "Deemphasis", A::Submenu),
        Row(deemph, "Menu_BB_Deemph_Mode", "Mode", A::Submenu),
        Row(deemphMode, "Menu_BB_Deemph_Off", "Off", A::Function, nullptr, 0, SetDeemphasis<0>),
        Row(deemphMode, "Menu_BB_Deemph_EuropeanFM", "European FM deemphasis", A::Function, nullptr, 0,
            SetDeemphasis<50>),
        Row(deemphMode, "Menu_BB_Deemph_US_FM", "North American FM deemphasis", A::Function, nullptr, 0,
            SetDeemphasis<75>),
        Row(deemph, "Menu_BB_Deemph_TimeConstant", "Time Constant =", A::None),
        Row(kTop, "MI_BB_ChirpFilter", "Chirp filter", A::Submenu),
        Row(chirp, "MI_ChirpFilterMode", "Mode", A::Submenu),
        Row(chirpMode, "MI_ChirpFilterOn", "On", A::Function, nullptr, 0, SetCompBits<CFG_BB_CHIRP_FILTER, 0>),
        Row(chirpMode, "MI_ChirpFilterOff", "Off", A::Function, nullptr, 0, SetCompBits<0, CFG_BB_CHIRP_FILTER>),
        Prompt(chirp, "MI_ChirpFilterRate", "Chirp Rate", 25),
        Prompt(chirp, "MI_ChirpStartFreq", "Start Freq", 26),
        Prompt(chirp, "MI_ChirpFilterTime", "Chirp Length", 27),
        Row(chirp, "MI_ChirpFilterOutputType", "Output:", A::InvertBits, ChirpOptions, CFG_BB_CHIRP_COMPLEX_OUTPUT),
        Row(kTop, "Menu_BB_Correlator", "Correlator", A::Submenu),
        Row(corr, "Menu_BB_CorrelatorMode", "Mode", A::InvertBits, CompType, CFG_BB_CORRELATOR),
        Row(kTop, "Menu_BB_HumFilter", "hum filter", A::Submenu),
        Row(hum, "Menu_BB_HumFilterMode", "Mode: ON", A::InvertBits, CompType, CFG_BB_HUM_FILTER),
        Prompt(hum, "Menu_BB_HumFilterNomFreq", "Nominal Freq.", 10),
        Row(hum, "Menu_BB_HumFilterShowControls", "Show Control Panel...", A::Function, nullptr, 0, ShowHumFilterPanel),
        Row(kTop, "Menu_BB_AGC", "Automatic Gain Control", A::Submenu),
        Row(agc, "Menu_BB_AGCMode", "Mode:", A::Submenu),
        Row(agcMode, "MI_AGC_Off", "Off", A::SetInt, AgcMode, CFG_BB_AGC_OFF),
        Row(agcMode, "MI_AGC_Fast", "Fast", A::SetInt, AgcMode, CFG_BB_AGC_FAST),
        Row(agcMode, "MI_AGC_Mid", "Mid", A::SetInt, AgcMode, CFG_BB_AGC_MID),
        Row(agcMode, "MI_AGC_Slow", "Slow", A::SetInt, AgcMode, CFG_BB_AGC_SLOW),
        Row(agcMode, "MI_AGC_Custom", "Custom", A::SetInt, AgcMode, CFG_BB_AGC_CUSTOM),
        Row(agc, "Menu_BB_AGC_SameGainFor2", "Equal gain for 2nd branch", A::InvertBits, AgcFlags, CFG_BB_AGC_EQUAL_GAIN),
        Prompt(agc, "Menu_BB_AGCTgtLevel", "Target level", 17),
        Prompt(agc, "Menu_BB_AGCMinGain", "Min. gain", 18),
        Prompt(agc, "Menu_BB_AGCMaxGain", "Max. gain", 19),
        Prompt(agc, "Menu_BB_AGCMomentaryGain", "Momentary gain", 20),
        Row(kTop, "MI_ConnectInfoBoxToDSP", "Connect the 'info box' to this DSP", A::Function, nullptr, 0,
            ConnectInfoBox),
        Row(kTop, "HELPonBlackBoxes1", "HELP on \"Black Boxes\"", A::Help, nullptr, 720),
    };
}

// Short name that keeps the caption lines readable. The format may contain the unit, as in
// "###0.0### Hz", so some callers append a unit and others do not.
std::string N(const char* format, double value)
{
    return CIRCUIT_PopupNumber(format, value);
}

// Indexed directly by DeModType, so the order must follow the type numbers 0 to 7. A new type
// needs an entry here and in kDemodShort, and a wider range test in AdderAndDemodulator().
const char* const kDemodLong[] = {"Modulator/Demodulator [off]", "Ampl Demodulator", "Freq Demodulator",
                                  "Phase Demodulator",           "Ampl Modulator",   "Freq Modulator",
                                  "Phase Modulator",             "Frequency shifter"};
const char* const kDemodShort[] = {"OFF", "ampl-dem", "freq-dem", "phase-dem", "ampl-mod", "freq-mod", "phase-mod",
                                   "FR-shift"};
// Names for AGC modes 0..4; a mode the script stored outside them reads "?".
const char* const kAgcModes[] = {"Off", "Fast", "Mid", "Slow", "Custom"};
// The adder's inputs A and B by box.
const char* const kAdderInputs[4][2] = {{"L1", "R1"}, {"R1", "L1"}, {"L4", "R4"}, {"R4", "L4"}};

// Here and in the other caption functions b is the box's settings and r the running box. Ticks
// follow the settings, so they show a click at once, whereas measured values come from what the
// sound thread last published.
void NoiseBlankerCaptions(const T_BlackboxConfig& b, const tSoundBlackbox& r, T_CircuitPopupState& s)
{
    s.Checked["Menu_BB_Noiseblanker"] = (b.CompType & CFG_BB_NOISE_BLANKER) != 0;
    s.Captions["Menu_BB_NblMode"] = (b.CompType & CFG_BB_NOISE_BLANKER) != 0 ? "Mode (ON)" : "Mode (off)";
    s.Captions["MI_BB_NbRampTime"] = "Ramp time = " + N("0.####", b.NbRampTime) + " sec";
    s.Captions["MI_BB_NbTrigLev"] = "Trigger peak/avrg = " + N("#0.#", b.NbTrigLevel) + " dB";
    s.Captions["MI_BB_NbPreTriggerTime"] = "Pre-trigger blanking time = " + N("0.####", b.NbPreTriggerTime) + " sec";
    s.Captions["MI_BB_NbPostTriggerTime"] =
        "Post-trigger blanking time = " + N("0.####", b.NbPostTriggerTime) + " sec";
    s.Captions["MI_BB_NbAvrgTimeConstant"] =
        "Average detector RISE time const = " + N("#0.###", b.NbAvrgDetTimeConst) + " sec";
    // A fall time constant of 0 or less means that the detector has no separate one, so the
    // caption refers to the rise time instead of showing a number.
    s.Captions["MI_BB_NbAvrgDecayTC"] =
        std::string("Average detector DECAY time const ") +
        (b.NbAvrgDetFallTimeConst > 0.0 ? "= " + N("#0.###", b.NbAvrgDetFallTimeConst) + " sec"
                                        : std::string(": same as rise time"));
    // Relaxed loads are enough, as each value is shown on its own and guards no other data. The
    // two may come from different chunks, which for a display does no harm.
    const double a = r.Shown.NbAverage_dB.load(std::memory_order_relaxed);
    const double p = r.Shown.NbPeak_dB.load(std::memory_order_relaxed);
    // The peak is published as a level of its own and turned into a distance here: an average of
    // -40 dB and a peak of -25 dB read as "15.0 dB over average".
    s.Captions["MI_BB_NbCurrAvrgLevel"] =
        "Current average = " + N("##0.0", a) + " dBfs;  Peaks: " + N("##0.0", p - a) + " dB over average";
}

std::string LimiterCaption(const tSoundBlackbox& r)
{
    // Asks the copy in force instead of the settings, because the figures below mean something
    // only while the limiter really runs. Just after the limiter is enabled the row can thus be
    // ticked and still read "Turn on", until the sound thread has taken the change over and
    // published it.
    if ((r.Shown.CompType.load(std::memory_order_relaxed) & CFG_BB_HARD_LIMITER) == 0) return "Turn on";
    // Negative headroom means that the peak lies above the clipping level. The sign is then put
    // into words: 3.5 reads "3.5 dB below clipping" and -2.0 reads "2.0 dB ABOVE clipping".
    const double level = r.Shown.LimiterHeadroom.load(std::memory_order_relaxed);
    std::string text = level >= 0.0 ? "ON, signal " + N("#0.0", level) + " dB below clipping"
                                    : "ON, signal " + N("#0.0", -level) + " dB ABOVE clipping";
    // The state is a single character. The bracket has to be a std::string first, because adding a
    // char to a string literal would move the pointer instead of appending the letter.
    text += std::string("(") + r.Shown.LimiterState.load(std::memory_order_relaxed) + ")";
    const float average = r.Shown.LimiterAverage.load(std::memory_order_relaxed);
    // The logarithm of 0 is minus infinity, so the average is left out until there is one. The
    // factor 20 is that of an amplitude: an average of 0.1 reads -20.0 dBfs.
    if (average > 0.0f) text += "; avrg= " + N("#0.0", 20.0 * std::log10(average)) + " dBfs";
    return text;
}

// Ticks the DC reject and band-pass rows from the settings; only the DC offset in the submenu's
// caption is a measured value of the running box.
void DcAndBandpass(const T_BlackboxConfig& b, const tSoundBlackbox& r, T_CircuitPopupState& s)
{
    const int32_t t = b.CompType;
    const bool on = (t & CFG_BB_DC_REJECT) != 0;
    const bool measure = (t & CFG_BB_DC_MEASURE_ONLY) != 0;
    s.Captions["Menu_BB_DC_Reject"] =
        "DC reject/measure (" + N("##0.0", r.Shown.DcOffset.load(std::memory_order_relaxed)) + ")";
    s.Checked["Menu_BB_DC_Reject"] = on || measure;
    s.Checked["MI_BB_DcRejectOff"] = !on && !measure;
    s.Checked["MI_BB_DcRejectOn"] = on;
    // If both bits are set, "On" wins and this row stays unticked. Together with the test for
    // "Off", exactly one of the three rows is ticked for any combination of the two bits.
    s.Checked["MI_BB_DcRejectMeasureOnly"] = measure && !on;
    s.Captions["MI_BB_DcRejectTimeConst"] = "DC detector time constant = " + N("#0.#", b.DCRejectTimeConst) + " s";
    s.Checked["Menu_BB_IQinput"] = (t & CFG_BB_IQ_INPUT) != 0;
    // The submenu's own row repeats the tick of its "Enabled" row, so the state can be seen
    // without opening the submenu.
    s.Checked["Menu_BB_Bandpass"] = s.Checked["MI_BB_BandpassEnabled"] = (t & CFG_BB_BANDPASS) != 0;
    s.Captions["MI_BB_BandpassFc"] = "Center Freq = " + N("###0.0### Hz", b.BandpassFC);
    s.Captions["MI_BB_BandpassBw"] = "Bandwidth = " + N("###0.0### Hz", b.BandpassBW);
    // The position in this list is the value of BandpassRespType. Type 5 has no row in the menu,
    // and its nullptr keeps the two Gaussian types at 6 and 7; removing it would shift their
    // ticks.
    const char* const types[] = {"MI_BandpassTypeBessel10",   "MI_BandpassTypeButterworth10", "MI_BandpassTypeCheb8_01",
                                 "MI_BandpassTypeCheb8_10",   "MI_BandpassTypeLinphase05",    nullptr,
                                 "MI_BandpassTypeGauss6",     "MI_BandpassTypeGauss12"};
    // A stored type of 5, or one outside 0 to 7, leaves all the type rows unticked.
    for (int i = 0; i < 8; ++i) {
        if (types[i] != nullptr) s.Checked[types[i]] = b.BandpassRespType == i;
    }
}

void LimiterDelayAndEve(const T_BlackboxConfig& b, const tSoundBlackbox& r, T_CircuitPopupState& s)
{
    const int32_t t = b.CompType;
    // The caption describes the running limiter while the tick below follows the settings, so the
    // two can differ for a moment after a click.
    s.Captions["MI_BB_LimEnabled"] = LimiterCaption(r);
    s.Checked["MI_BB_LimEnabled"] = s.Checked["Menu_BB_HardLimiter"] = (t & CFG_BB_HARD_LIMITER) != 0;
    s.Captions["MI_BB_LimLevelA"] =
        "Clipping level A: " + N("#0.#", b.Limiter_dB_above_FS) + " dB \"above\" full scale";
    s.Captions["MI_BB_LimLevelB"] = "Clipping level B: " + N("#0.#", b.Limiter_dB_above_AVRG) + " dB above average level";
    s.Checked["Menu_BB_DelayLine"] = (t & CFG_BB_DELAY_LINE) != 0;
    s.Captions["Menu_BB_DelayLineMode"] = (t & CFG_BB_DELAY_LINE) != 0 ? "Mode (ON)" : "Mode (off)";
    std::string delay = "Delay Time = " + CIRCUIT_PopupValueWithUnit(UNIT_SECOND, nullptr, b.DelaySeconds);
    // The sample count belongs to the delay line as it runs, the time before it to the settings.
    // The count is added only for short lines, where single samples matter: 100 still shows "(100
    // Samples)", 101 shows the time alone.
    const int32_t samples = r.Shown.DelaySamples.load(std::memory_order_relaxed);
    if (samples <= 100) delay += " (" + std::to_string(samples) + " Samples)";
    s.Captions["Menu_BB_DelayTime"] = delay;
    s.Captions["Menu_BB_InputFactor"] = "Input Factor = " + N("###0.0###", b.InputGain);
    s.Captions["Menu_BB_FeedbackFactor"] = "Feedback Factor = " + N("###0.0###", b.FeedbackGain);
    s.Captions["Menu_BB_BypassFactor"] = "Bypass Factor = " + N("###0.0###", b.BypassGain);
    s.Checked["Menu_BB_EveNB"] = (t & CFG_BB_NOISE_BLANKER_2) != 0;
    s.Captions["Menu_BB_EveNBMode"] = (t & CFG_BB_NOISE_BLANKER_2) != 0 ? "Mode (ON)" : "Mode (off)";
    // These are the same two settings that the ordinary noise blanker shows in seconds, here in
    // milliseconds: 0.0025 s reads 2.5 msec. Changing one in either submenu therefore changes it
    // for both blankers of that box.
    s.Captions["Menu_BB_EveNB_Pretrigger"] = "Pretrigger = " + N("0.###", b.NbPreTriggerTime * 1000.0) + " msec";
    s.Captions["Menu_BB_EveNB_Posttrigger"] = "Posttrigger = " + N("0.###", b.NbPostTriggerTime * 1000.0) + " msec";
    s.Captions["Menu_BB_EveNB_TrigLev"] = "Trigger level= " + N("0.###", b.EVE_NB_TrigLevel) + " ADC units";
}

// Takes the box index besides the settings, as the names of the adder's inputs depend on the box.
// Nothing here is read from the running box.
void AdderAndDemodulator(int box, const T_BlackboxConfig& b, T_CircuitPopupState& s)
{
    const int32_t mode = b.AdderMultiplierMode;
    const std::string modeText = mode == 0 ? "off" : (mode == 1 ? "Adder" : (mode == 2 ? "Multiplier" : "???"));
    // The adder needs a second signal, so its submenu is enabled only with at least two input
    // channels or with the chain set to run both. Otherwise it is greyed and unticked, although
    // the stored mode is kept and still named in the caption.
    const bool enabled = UConfig.ADC_Channels >= 2 || UConfig.ChainBothChannels != 0;
    s.Captions["Menu_BB_Adder"] = "Adder/Multiplier : " + modeText;
    s.Enabled["Menu_BB_Adder"] = enabled;
    s.Checked["Menu_BB_Adder"] = enabled && (mode == 1 || mode == 2);
    s.Captions["Menu_BB_AdderMode"] = "Mode: " + modeText;
    s.Checked["MI_BB_AdderMode_Off"] = mode == 0;
    s.Checked["MI_BB_AdderMode_Adder"] = mode == 1;
    s.Checked["MI_BB_AdderMode_Multiplier"] = mode == 2;
    // The index is not tested here: CIRCUIT_BlackBoxPopup() has already checked it, and the table
    // has one row for each of four boxes. A and B are relative to the box, so gain A of box 1 is
    // for R1 and gain A of box 0 for L1. More boxes would need more rows.
    s.Captions["Menu_BB_AdderGainA"] = std::string("Gain from ") + kAdderInputs[box][0] + ": " +
                                       N("##0.0###", b.AdderInputGainA);
    s.Captions["Menu_BB_AdderGainB"] = std::string("Gain from ") + kAdderInputs[box][1] + ": " +
                                       N("##0.0###", b.AdderInputGainB);
    const bool on = (b.CompType & CFG_BB_DEMODULATOR) != 0;
    // Guards both name tables, which hold eight entries each. A stored type of 9, for example,
    // gives "De/Modulator" and "--" instead of reading past their ends.
    const bool known = b.DeModType >= 0 && b.DeModType <= 7;
    s.Captions["Menu_BB_DeModulator"] =
        on ? (known ? kDemodLong[b.DeModType] : "De/Modulator") : "Modulator/Demodulator (off)";
    // With the bit set but type 0 nothing is demodulated or modulated by name, so the tick needs
    // both.
    s.Checked["Menu_BB_DeModulator"] = on && b.DeModType != 0;
    s.Captions["Menu_BB_DeModMode"] =
        on ? std::string("Mode (now: ") + (known ? kDemodShort[b.DeModType] : "--") + ")" : "Mode (off)";
    // DeModFC has two meanings: for the frequency shifter it is the amount of the shift, for the
    // other types a center frequency.
    s.Captions["Menu_BB_Demod_fc"] =
        (b.DeModType == CFG_BB_FREQUENCY_SHIFTER ? "Freq Shift = " : "Center Freq = ") + N("###0.0### Hz", b.DeModFC);
    s.Captions["Menu_BB_Demod_bw"] = "Bandwidth = " + N("###0.0### Hz", b.DeModBW);
    s.Captions["Menu_BB_ModFactor"] = "Mod.-Factor= " + N("#0.0# x", b.DeModFact);
    s.Captions["Menu_BB_ModCarrier"] = "Carr.-Ampl.= " + N("#0.0# x", b.DeModCarr);
    s.Checked["Menu_BB_Dmo_AFC"] = (b.DeModOptions & CFG_BB_DEMOD_AFC) != 0;
    s.Checked["Menu_BB_Dmo_BypassDiscriminator"] = (b.DeModOptions & CFG_BB_DEMOD_BYPASS_DISCRIMINATOR) != 0;
}

void DeemphasisAndChirp(const T_BlackboxConfig& b, T_CircuitPopupState& s)
{
    const bool on = (b.CompType & CFG_BB_DEEMPHASIS) != 0;
    const bool european = b.DeemphTimeConst == 0.00005;
    const bool us = b.DeemphTimeConst == 0.000075;
    // With the component bit clear only "Off" is ticked, whatever time constant is stored.
    s.Checked["Menu_BB_Deemphasis"] = on;
    s.Checked["Menu_BB_Deemph_Off"] = !on;
    s.Checked["Menu_BB_Deemph_EuropeanFM"] = on && european;
    s.Checked["Menu_BB_Deemph_US_FM"] = on && us;
    s.Captions["Menu_BB_Deemph_Mode"] = !on       ? "Mode : OFF"
                                        : european ? "Mode: European FM De-emphasis"
                                        : us       ? "Mode: US FM De-emphasis"
                                                   : "Mode: Userdef'd FM De-emphasis";
    s.Captions["Menu_BB_Deemph_TimeConstant"] =
        "Time Constant = " + CIRCUIT_PopupValueWithUnit(UNIT_SECOND, nullptr, b.DeemphTimeConst);
    const bool chirp = (b.CompType & CFG_BB_CHIRP_FILTER) != 0;
    s.Captions["MI_ChirpFilterMode"] = chirp ? "Mode: ON" : "Mode: OFF";
    s.Checked["MI_BB_ChirpFilter"] = chirp;
    // On and Off are separate rows, so their ticks are set as opposites from the one component
    // bit, and the submenu's row follows "On".
    s.Checked["MI_ChirpFilterOn"] = chirp;
    s.Checked["MI_ChirpFilterOff"] = !chirp;
    s.Captions["MI_ChirpFilterRate"] = "Chirp Rate = " + N("###0.0### Hz/sec", b.ChirpRate);
    s.Captions["MI_ChirpStartFreq"] = "Start Freq = " + CIRCUIT_PopupValueWithUnit(0, "Hz", b.ChirpStartFreq);
    s.Captions["MI_ChirpFilterTime"] = "Chirp Time = " + CIRCUIT_PopupValueWithUnit(UNIT_SECOND, nullptr, b.ChirpLength);
    // This row flips its option bit without getting a tick, so the caption alone tells which
    // output is chosen.
    s.Captions["MI_ChirpFilterOutputType"] = (b.ChirpFilterOpt & CFG_BB_CHIRP_COMPLEX_OUTPUT) != 0
                                                 ? "Output Type: Complex waveform"
                                                 : "Output Type: Magnitude";
}

// Fills the last three submenus. Everything comes from the settings except the momentary gain.
void CorrelatorHumAndAgc(const T_BlackboxConfig& b, const tSoundBlackbox& r, T_CircuitPopupState& s)
{
    const int32_t t = b.CompType;
    s.Checked["Menu_BB_Correlator"] = (t & CFG_BB_CORRELATOR) != 0;
    s.Captions["Menu_BB_CorrelatorMode"] = (t & CFG_BB_CORRELATOR) != 0 ? "Mode: ON" : "Mode: off";
    s.Checked["Menu_BB_HumFilter"] = (t & CFG_BB_HUM_FILTER) != 0;
    s.Captions["Menu_BB_HumFilterMode"] = (t & CFG_BB_HUM_FILTER) != 0 ? "Mode: ON" : "Mode: off";
    s.Captions["Menu_BB_HumFilterNomFreq"] = "Nominal Hum Freq = " + N("##0.# Hz", b.HumFiltFC);
    // Any mode but 0 counts as on, so a stored mode outside 0 to 4 ticks the submenu while its
    // caption reads "?" and no mode row is ticked.
    s.Checked["Menu_BB_AGC"] = b.AGCMode != 0;
    s.Captions["Menu_BB_AGCMode"] =
        std::string("Mode: ") + (b.AGCMode >= 0 && b.AGCMode <= 4 ? kAgcModes[b.AGCMode] : "?");
    const char* const modes[] = {"MI_AGC_Off", "MI_AGC_Fast", "MI_AGC_Mid", "MI_AGC_Slow", "MI_AGC_Custom"};
    for (int i = 0; i < 5; ++i) s.Checked[modes[i]] = b.AGCMode == i;
    s.Checked["Menu_BB_AGC_SameGainFor2"] = (b.AGCFlags & CFG_BB_AGC_EQUAL_GAIN) != 0;
    s.Enabled["Menu_BB_AGC_SameGainFor2"] = false;
    s.Captions["Menu_BB_AGCTgtLevel"] = "Target level : " + N("#0.0' dB'", b.AGCTargetLevel);
    s.Captions["Menu_BB_AGCMinGain"] = "Min. gain    : " + N("#0.0' dB'", b.AGCMinGain);
    s.Captions["Menu_BB_AGCMaxGain"] = "Max. gain   : " + N("#0.0' dB'", b.AGCMaxGain);
    // The gain is what the running AGC has arrived at, whereas the target and the two limits above
    // are settings. It is atomic, so it can be read here while the sound thread updates it.
    s.Captions["Menu_BB_AGCMomentaryGain"] = "Momentary gain: " + N("#0.0' dB'", r.AgcGain.load());
}

}  // namespace

// Returns a reference to a table that is built at the first call and lasts until the program ends,
// so callers may keep pointers to its rows.
const std::vector<T_CircuitMenuItem>& CIRCUIT_BlackBoxRows()
{
    // The strings kept by Keep() are created while BuildRows() runs, before this vector is
    // complete. Statics are destroyed in reverse order, so the paths outlast the rows that point
    // to them.
    static const std::vector<T_CircuitMenuItem> rows = BuildRows();
    return rows;
}

// Fills in the captions, ticks and enabled states of the whole popup at once, those of the
// submenus included, when its top menu opens. For another menu or without a valid box the state is
// left untouched.
void CIRCUIT_BlackBoxPopup(const std::string& menu, T_CircuitPopupContext& context, T_CircuitPopupState& s)
{
    // This has to come before the index is used, as the two arrays below and the table of adder
    // inputs are accessed without a further test.
    if (menu != kTop || Box(context) == nullptr) return;
    const int box = context.BlackBox;
    const T_BlackboxConfig& b = UConfig.Blackbox[box];
    // Belongs to the sound thread, which may be running it meanwhile. The caption functions
    // therefore read only its atomic members; a plain field such as DcAverage would be a data race
    // here, which is why Shown exists.
    const tSoundBlackbox& r = SOUND_Blackboxes[box];
    s.Captions["Menu_ConfigureBlackBox"] = std::string(CIRCUIT_GetComponentName(55 + box)) + " :";
    // Each of the six calls writes its own set of row names and reads none of the others', so
    // their order does not matter.
    DcAndBandpass(b, r, s);
    NoiseBlankerCaptions(b, r, s);
    LimiterDelayAndEve(b, r, s);
    AdderAndDemodulator(box, b, s);
    DeemphasisAndChirp(b, s);
    CorrelatorHumAndAgc(b, r, s);
}
