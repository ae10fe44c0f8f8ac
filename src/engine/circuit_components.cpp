// The component table of the circuit and the texts that go with it.
#include "engine/circuit_components.h"

#include <cstdio>
#include <cstring>

#include "config/user_config.h"
#include "engine/blackboxes.h"
#include "engine/node_rates.h"
#include "engine/circuit_nodes.h"

// Builds one constant table, during static initialization, that ties numeric ids to names, display
// formats, limits and pointers into the live settings, so that reading through a row gives the
// current value. BuildTable writes a block of fixed rows, expands one parameter list for the four
// black boxes, adds the remaining rows and closes with an end row. The lookups scan that table
// from the top. Limits are pointers too, so CIRCUIT_UpdateFrequencyLimits changes the range of
// many rows without touching the table. The functions at the end turn states, kinds and slots into
// colours and texts.
double CIRCUIT_UpperFrequencyLimit = 10000.0;
double CIRCUIT_LowerOscillatorLimit = 0.0;

namespace {

// Constant limits; the rows point at them.
const double kZero = 0.0, kTenth = 0.1, kOne = 1.0, kMinusOne = -1.0, kMinusFive = -5.0, kFive = 5.0,
             kTen = 10.0, kMinusTen = -10.0, kHundred = 100.0, kMinusHundred = -100.0, kTwoHundred = 200.0,
             kMinusTwoHundred = -200.0, kMaxInt16 = 32767.0, kHundredThousand = 100000.0;
// Integers, unlike the doubles above, because a flag row has its limits read as 32-bit values;
// pointing it at kZero and kOne would give wrong numbers.
const int32_t kFlagOff = 0, kFlagOn = 1;

// A row that names a block and has no value to adjust. The child arguments are ids, not row
// indexes, and the range includes both ends, for example 223 to 226 for the trigger.
constexpr T_CircuitComponent Component(int32_t id, const char* name, int32_t help = 0, int32_t firstChild = -1,
                                       int32_t lastChild = 0)
{
    return {id, CIRCUIT_KIND_COMPONENT, nullptr, name, nullptr, nullptr, CIRCUIT_VALUE_NONE, nullptr, nullptr,
            firstChild, lastChild, help, CIRCUIT_END_MARK};
}

// The row keeps the pointers, not the numbers behind them, so value and limits need static
// lifetime. A null limit means that the table itself sets no bound, as in the dB amplifier rows.
T_CircuitComponent Parameter(int32_t id, const char* name, const char* format, const char* unit, double* value,
                             const double* minimum, const double* maximum, int32_t help = 0)
{
    return {id, CIRCUIT_KIND_PARAMETER, format, name, unit, value, CIRCUIT_VALUE_DOUBLE, minimum, maximum, -1, 0,
            help, CIRCUIT_END_MARK};
}

// The value is a 32-bit integer but the limits stay doubles, so both kinds of parameter share the
// same constants. Code that goes through Value must look at ValueType first: writing eight bytes
// here would spill into the next setting.
T_CircuitComponent IntParameter(int32_t id, const char* name, const char* format, const char* unit, int32_t* value,
                                const double* minimum, const double* maximum)
{
    return {id, CIRCUIT_KIND_PARAMETER, format, name, unit, value, CIRCUIT_VALUE_INT32, minimum, maximum, -1, 0, 0,
            CIRCUIT_END_MARK};
}

// One parameter of a black box, by its offset from the box's base id.
struct T_BoxParameter {
    // Added to the box's base to give the id. The offsets have gaps (5 and 21) and do not rise
    // steadily (24 stands between 23 and 15), so row order comes from the array and not from this
    // number.
    int32_t Offset;
    // The name without its channel; NameBoxRow appends the tag or the adder's routing.
    const char* Stem;
    const char* Format;
    const char* Unit;
    // A pointer to member lets one list serve four boxes: BuildTable applies it to
    // UConfig.Blackbox[box].
    double T_BlackboxConfig::* Field;  // null: a value of the running box
    const double* Minimum;             // null with the box's own limits
    const double* Maximum;
    int32_t Help;
};

// In the order the rows of one box stand.
const T_BoxParameter kBoxParameters[] = {
    {0, "Blackbox Delay", "#0.000#####", "sec", &T_BlackboxConfig::DelaySeconds, &kZero, &kOne, 721},
    {1, "Blackbox Input Factor", "0.0000", "x", &T_BlackboxConfig::InputGain, &kMinusOne, &kOne, 721},
    {2, "Blackbox Feedback Factor", "0.0000", "x", &T_BlackboxConfig::FeedbackGain, &kMinusOne, &kOne, 721},
    {3, "Blackbox Bypass Factor", "0.0000", "x", &T_BlackboxConfig::BypassGain, &kMinusOne, &kOne, 721},
    {4, "Blackbox Adder Factor", "0.0000", "x", &T_BlackboxConfig::AdderGain, &kMinusOne, &kOne, 721},
    {6, "(de)Modulator Center Freq", "0.0000", "Hz", &T_BlackboxConfig::DeModFC, nullptr, nullptr, 0},
    {7, "(de)Modulator Bandwidth", "0.0000", "Hz", &T_BlackboxConfig::DeModBW, &kZero, &CIRCUIT_UpperFrequencyLimit, 0},
    {8, "Modulation Factor", "0.0000", "x", &T_BlackboxConfig::DeModFact, &kMinusOne, &kOne, 0},
    {9, "Carrier Amplitude", "0.0000", "x", &T_BlackboxConfig::DeModCarr, &kZero, &kOne, 0},
    {10, "Hum Filter Freqcy", "0.0000", "x", &T_BlackboxConfig::HumFiltFC, &kOne, &CIRCUIT_UpperFrequencyLimit, 910},
    {11, "NoiseBlk Ramp Time", "0.0000", "sec", &T_BlackboxConfig::NbRampTime, &kZero, &kTenth, 915},
    {12, "NoiseBlk Trigger Level", "#0.0", "dB", &T_BlackboxConfig::NbTrigLevel, &kOne, &kHundred, 915},
    {13, "NoiseBlk Avrg RISE time constant", "#0.###", "sec", &T_BlackboxConfig::NbAvrgDetTimeConst, &kZero, &kTen,
     915},
    {14, "NoiseBlk Avrg DECAY time const", "#0.###", "sec", &T_BlackboxConfig::NbAvrgDetFallTimeConst, &kZero, &kTen,
     915},
    {22, "NoiseBlk Pretrigger Time", "0.0000#", "sec", &T_BlackboxConfig::NbPreTriggerTime, &kZero, &kTenth, 915},
    {23, "NoiseBlk Posttrigger Time", "0.0000#", "sec", &T_BlackboxConfig::NbPostTriggerTime, &kZero, &kTenth, 915},
    {24, "EVE-NB Trigger Level", "0.0000", "ADC-units", &T_BlackboxConfig::EVE_NB_TrigLevel, &kZero, &kMaxInt16, 0},
    {15, "Limiter Level to fullscale", "0.0", "dB", &T_BlackboxConfig::Limiter_dB_above_FS, &kMinusHundred, &kZero,
     725},
    {16, "Limiter Level above Avrg", "0.0", "dB", &T_BlackboxConfig::Limiter_dB_above_AVRG, &kZero, &kHundred, 725},
    {17, "AGC Target Level", "0.0", "dB", &T_BlackboxConfig::AGCTargetLevel, &kMinusHundred, &kHundred, 724},
    {18, "AGC Min Gain", "0.0", "dB", &T_BlackboxConfig::AGCMinGain, &kMinusHundred, &kHundred, 724},
    {19, "AGC Max Gain", "0.0", "dB", &T_BlackboxConfig::AGCMaxGain, &kMinusHundred, &kHundred, 724},
    {20, "AGC Momentary Gain", "0.0", "dB", nullptr, &kMinusHundred, &kHundred, 724},
    {25, "Chirp Rate", "#0.0", "Hz/sec", &T_BlackboxConfig::ChirpRate, &kZero, &kHundredThousand, 723},
    {26, "Chirp Start Freq", "#0.0", "Hz", &T_BlackboxConfig::ChirpStartFreq, &kZero, &CIRCUIT_UpperFrequencyLimit,
     723},
    {27, "Chirp Time (length)", "#0.0", "sec", &T_BlackboxConfig::ChirpLength, &kZero, &kTen, 723},
    {28, "Bandpass center freq", "#0.0", "Hz", &T_BlackboxConfig::BandpassFC, &kZero, &CIRCUIT_UpperFrequencyLimit,
     722},
    {29, "Bandpass bandwidth", "#0.0", "Hz", &T_BlackboxConfig::BandpassBW, &kZero, &CIRCUIT_UpperFrequencyLimit, 722},
    {30, "Adder gain factor A", "#0.0", "x", &T_BlackboxConfig::AdderInputGainA, &kMinusTen, &kTen, 0},
    {31, "Adder gain factor B", "#0.0", "x", &T_BlackboxConfig::AdderInputGainB, &kMinusTen, &kTen, 0},
};

// The bases lie 40 apart and the largest offset is 31, so the id ranges of two boxes cannot
// overlap. Rows 55 to 58 repeat these numbers as child ranges and must change along with them.
constexpr int kBoxBase[CFG_NUM_BLACKBOXES] = {60, 100, 140, 180};
constexpr const char* kBoxTag[CFG_NUM_BLACKBOXES] = {"L1", "R1", "L4", "R4"};
// One term per box. The list has 30 entries; R1 lacks offset 24, and L4 and R4 also lack 30 and
// 31. Keep this in step with kBoxParameters and BoxHasOffset, because it sizes the name storage.
constexpr int kNumBoxRows = 30 + 29 + 27 + 27;
// Longer names are cut off by snprintf. The longest at present, the RISE time constant with its
// tag, takes 37 characters and the terminator.
constexpr int kBoxNameSize = 48;
// The rows point into this storage, so it has to live as long as the table. It needs no
// constructor and is therefore ready when BuildTable runs.
char BoxRowNames[kNumBoxRows][kBoxNameSize];

// Decides which entries of the shared list become rows for a box; a change here alters the row
// count and so both kNumBoxRows and CIRCUIT_NUM_COMPONENT_ROWS.
bool BoxHasOffset(int box, int offset)
{
    if (offset == 24) return box == 0;
    if (offset == 30 || offset == 31) return box <= 1;
    return true;
}

void NameBoxRow(char* name, int box, const T_BoxParameter& p)
{
    // Indexed by box, then by offset minus 30. It has entries for boxes 0 and 1 alone, which is
    // enough because BoxHasOffset drops these offsets for the others. Box 1 with offset 31 gives
    // "Adder gain factor B (L1->R2)".
    static const char* const kAdderRouting[2][2] = {{"L1->L2", "R1->L2"}, {"R1->R2", "L1->R2"}};
    if (p.Offset == 30 || p.Offset == 31) {
        std::snprintf(name, kBoxNameSize, "%s (%s)", p.Stem, kAdderRouting[box][p.Offset - 30]);
    } else if (p.Offset == 13 && box == 0) {
        // This one name shortens "constant" to "const", so the stem cannot be used.
        std::snprintf(name, kBoxNameSize, "NoiseBlk Avrg RISE time const (L1)");
    } else if ((p.Offset == 23 && box != 3) || (p.Offset == 25 && box == 3)) {
        // Two blanks stand before the tag in four names: the posttrigger time of L1, R1 and L4,
        // and the chirp rate of R4. Code that compares names has to match them exactly.
        std::snprintf(name, kBoxNameSize, "%s  (%s)", p.Stem, kBoxTag[box]);
    } else {
        std::snprintf(name, kBoxNameSize, "%s (%s)", p.Stem, kBoxTag[box]);
    }
}

// Some boxes drop the help page that the shared list gives. The input factor has page 721 for L1
// but 0, meaning none, for R1, while the delay keeps 721 in each box.
int BoxRowHelp(int box, const T_BoxParameter& p)
{
    if (p.Offset >= 1 && p.Offset <= 3 && box == 1) return 0;
    if (p.Offset == 4 && (box == 1 || box == 2)) return 0;
    return p.Help;
}

// Takes addresses of settings and running boxes without reading their values, so it does not
// matter whether those have been loaded yet. The count has to come out as 41 fixed rows, 113 box
// rows and 24 more, 178 in all, plus the end row.
std::array<T_CircuitComponent, CIRCUIT_NUM_COMPONENT_ROWS + 1> BuildTable()
{
    std::array<T_CircuitComponent, CIRCUIT_NUM_COMPONENT_ROWS + 1> t{};
    int n = 0;
    // The index is not compared with the array size, so CIRCUIT_NUM_COMPONENT_ROWS must rise with
    // each row added below.
    auto add = [&](const T_CircuitComponent& row) { t[static_cast<size_t>(n++)] = row; };
    double* const upper = &CIRCUIT_UpperFrequencyLimit;
    double* const lowerOsc = &CIRCUIT_LowerOscillatorLimit;
    double* const gain = UConfig.Gain;
    T_OscillatorConfig* const osc = UConfig.Generator.Osc;

    add(Component(0, "(not connected)"));
    add(Component(20, "Audio Input 1 (L)", 220));
    add(Component(21, "Audio Input 2 (R)", 220));
    add(Component(22, "Audio Output 1 (L)", 220));
    add(Component(23, "Audio Output 2 (R)", 220));
    add(Component(25, "Input Monitor", 400));
    add(Component(27, "Output Monitor", 400));
    // The two local oscillators take the moving lower limit, since they may run at negative
    // frequencies in quadrature; the generators start at zero.
    add(Parameter(1, "Local Oscillator 1 frequency", "#####0.0##", "Hz", &UConfig.Mixer[0].MixerFrequency, lowerOsc,
                  upper, 710));
    add(Parameter(2, "Local Oscillator 2 frequency", "#####0.0##", "Hz", &UConfig.Mixer[1].MixerFrequency, lowerOsc,
                  upper, 710));
    add(Component(3, "Freqency converter 1", 710));
    add(Component(4, "Freqency converter 2", 710));
    add(Component(15, "Filter 1 (L)", 800));
    add(Component(16, "Filter 2(R)", 800));
    add(Component(28, "Input Adder 1 (L)"));
    add(Component(29, "Input Adder 2 (R)"));
    add(Component(30, "Output Adder 1 (L)"));
    add(Component(31, "Output Adder 2 (R)"));
    // The gain index is the id minus 5. Id 8, and with it gain[3], has no row.
    add(Parameter(5, "Left Filter output amplifier", "##0.#", "dB", &gain[0], nullptr, nullptr));
    add(Parameter(6, "Right Filter output amplifier", "##0.#", "dB", &gain[1], nullptr, nullptr));
    add(Parameter(7, "Modulator output amplifier", "##0.#", "dB", &gain[2], nullptr, nullptr));
    add(Parameter(9, "Left Generator output amp", "##0.#", "dB", &gain[4], nullptr, nullptr));
    add(Parameter(10, "Right Generator output amp", "##0.#", "dB", &gain[5], nullptr, nullptr));
    add(Parameter(11, "Left to Right output amp", "##0.#", "x", &gain[6], &kMinusTen, &kTen));
    add(Parameter(12, "Right to Left output amp", "##0.#", "x", &gain[7], &kMinusTen, &kTen));
    add(Parameter(36, "Generator frequency 1", "####0.0##", "Hz", &osc[0].SinFreq, &kZero, upper));
    add(Parameter(37, "Generator frequency 2", "####0.0##", "Hz", &osc[1].SinFreq, &kZero, upper));
    add(Parameter(38, "Generator frequency 3", "####0.0##", "Hz", &osc[2].SinFreq, &kZero, upper));
    add(Parameter(39, "Generator amplitude 1", "##0.#", "V", &osc[0].SinAmpl, &kZero, &kHundred));
    add(Parameter(40, "Generator amplitude 2", "##0.#", "V", &osc[1].SinAmpl, &kZero, &kHundred));
    add(Parameter(41, "Generator amplitude 3", "##0.#", "V", &osc[2].SinAmpl, &kZero, &kHundred));
    add(Parameter(42, "Generator Noise Level", "##0.#", "dB", &UConfig.Generator.NoiseLevel, nullptr, nullptr));
    add(Component(45, "Wave File INPUT"));
    add(Component(46, "Wave File OUTPUT"));
    add(Component(47, "Digimode Modulator"));
    add(Component(48, "Digimode Demodulator"));
    add(Component(50, "Analyser 1"));
    add(Component(51, "Analyser 2"));
    // The child range spans the box's ids from base to base plus 31. It may contain ids without a
    // row, such as 65, so a walk over the children must cope with a failed lookup.
    add(Component(55, "DSP for left input", 720, 60, 91));
    add(Component(56, "DSP for right input", 720, 100, 131));
    add(Component(57, "DSP for left output", 720, 140, 171));
    add(Component(58, "DSP for right output", 720, 180, 211));

    // Counts across the boxes and is not reset for each one; it ends at kNumBoxRows.
    int nameIndex = 0;
    for (int box = 0; box < CFG_NUM_BLACKBOXES; ++box) {
        tSoundBlackbox& running = SOUND_Blackboxes[box];
        for (const T_BoxParameter& p : kBoxParameters) {
            // Skipping comes before a name slot is taken: four full lists would need 120 slots,
            // and there are 113.
            if (!BoxHasOffset(box, p.Offset)) continue;
            char* name = BoxRowNames[nameIndex++];
            NameBoxRow(name, box, p);
            // The momentary gain has no setting: the row shows the running box's value (a
            // lock-free atomic laid out as a plain double).
            static_assert(sizeof(std::atomic<double>) == sizeof(double) && std::atomic<double>::is_always_lock_free);
            double* value = p.Field != nullptr ? &(UConfig.Blackbox[box].*p.Field)
                                               : reinterpret_cast<double*>(&running.AgcGain);
            // Offset 6, the modulator's center frequency, is the one entry with null limits. Its
            // range belongs to the running box, so each box's row points at its own pair.
            const double* minimum = p.Minimum != nullptr ? p.Minimum : &running.DeModFcMinimum;
            const double* maximum = p.Maximum != nullptr ? p.Maximum : &running.DeModFcMaximum;
            add(Parameter(kBoxBase[box] + p.Offset, name, p.Format, p.Unit, value, minimum, maximum,
                          BoxRowHelp(box, p)));
        }
    }

    add(Component(52, "Time domain scope, 1st chn"));
    add(Component(53, "Time domain scope, 2nd chn"));
    add(Component(220, "Sample Rate Calibrator"));
    add(Component(221, "Frequency Offset Calibrator"));
    add(Component(222, "Universal Trigger", 0, 223, 226));
    add(Parameter(223, "Trigger Level", "00000", "% of full swing", &UConfig.Trigger.TrigLevel, &kMinusHundred,
                  &kHundred));
    add(Parameter(224, "Trigger Hysteresis", "00000", "% of full swing", &UConfig.Trigger.TrigHysteresis, &kZero,
                  &kHundred));
    add(Parameter(225, "Pretrigger Time", "#0.000", "sec", &UConfig.Trigger.PretriggerTime, &kMinusOne, &kOne));
    add(Parameter(226, "Trigger Timer Interval", "#0.000", "sec", &UConfig.Trigger.TrigTimerIntvl, &kMinusOne,
                  &kOne));
    // Written out by hand because neither helper makes a flag row with integer limits.
    add({231, CIRCUIT_KIND_COMPONENT, "0.0", "I/Q input adjustment enable", "", &UConfig.IQInputAdjustEnable,
         CIRCUIT_VALUE_FLAG, &kFlagOff, &kFlagOn, -1, 0, 0, CIRCUIT_END_MARK});
    add(Parameter(232, "I/Q input balance correction", "#0.00", "%", &UConfig.IQAdjustBalance, &kMinusTen, &kTen));
    add(Parameter(233, "I/Q input PHASE adjustment", "0.00", "\xC2\xB0", &UConfig.IQAdjustPhase, &kMinusFive,
                  &kFive));
    add(Parameter(234, "Preprocessor Frequency Shift", "0.00", "Hz", &UConfig.InputPreprocNCOFreq, &kZero, upper));
    add(Component(235, "PTT / VOX (Receive/Transmit switch)", 0, 236, 239));
    add(IntParameter(236, "PTT / VOX Lead Time", "0", "ms", &UConfig.RelayLeadTime, &kOne, &kMaxInt16));
    add(IntParameter(237, "PTT / VOX Follow-up Time", "0", "ms", &UConfig.FollowUpTime, &kOne, &kMaxInt16));
    add(IntParameter(238, "Audio Latency Compensation", "0", "ms", &UConfig.AudioOutputLatency_ms,
                     &kMinusTwoHundred, &kTwoHundred));
    add(IntParameter(239, "PTT / VOX Trigger Level", "0", "steps", &UConfig.VoxTrigLevel, &kOne, &kMaxInt16));
    add(Component(240, "Counter/Timer", 0, 241, 244));
    add(Parameter(241, "Counter/Timer Trigger Level", "0.0", "%", &UConfig.Counter.TriggerLevel, &kZero, &kHundred));
    add(Parameter(242, "Counter/Timer Trigger Hysteresis", "0.0", "%", &UConfig.Counter.Hysteresis, &kZero,
                  &kHundred));
    // The counter keeps its gate time in milliseconds, so the row shows them.
    add(Parameter(243, "Counter Gate Time", "0.0", "ms", &UConfig.Counter.GateTime, &kTenth, &kHundred));
    add(Parameter(244, "Counter Holdoff Time", "0.0000", "sec", &UConfig.Counter.HoldoffTime, &kZero, &kOne));
    add(Component(245, "Recorder or Stream-Out"));
    // Lookups stop at this negative id. The row carries the end mark as well, so a check of the
    // marks may include it.
    add({-1, 0, nullptr, nullptr, nullptr, nullptr, CIRCUIT_VALUE_NONE, nullptr, nullptr, -1, 0, 0,
         CIRCUIT_END_MARK});
    return t;
}

}  // namespace

// Filled by running code at startup, so a static initializer in another source file must not rely
// on it: until then the rows are zero.
const std::array<T_CircuitComponent, CIRCUIT_NUM_COMPONENT_ROWS + 1> CircuitComponents = BuildTable();

// A linear scan, because the rows are not sorted by id (0, 20, 21, ... then 1, 2). The returned
// pointer stays valid, as the table is never rebuilt.
const T_CircuitComponent* CIRCUIT_FindComponent(int id)
{
    for (const T_CircuitComponent& row : CircuitComponents) {
        // Tested before the comparison, so asking for -1 gives null and not the end row.
        if (row.Id < 0) break;
        if (row.Id == id) return &row;
    }
    return nullptr;
}

// Id 0 is a real row and gives "(not connected)"; a gap such as 65 gives "(unknown)". The result
// is never null for a row of the table.
const char* CIRCUIT_GetComponentName(int id)
{
    const T_CircuitComponent* row = CIRCUIT_FindComponent(id);
    return row != nullptr ? row->Name : "(unknown)";
}

void CIRCUIT_UpdateFrequencyLimits()
{
    const int rate = static_cast<int>(SOUND_GetNodeSampleRate(NODE_L1));
    // Leaves before either limit is written, so the two keep matching each other, and a rate of 0
    // cannot shrink the ranges to nothing.
    if (rate <= 10) return;
    // Integer division: a rate of 11025 gives 5512, not 5512.5.
    CIRCUIT_UpperFrequencyLimit = rate / 2;
    // At 48000 the range becomes -24000 to 24000 in quadrature and 0 to 24000 otherwise. A change
    // of the quadrature setting takes effect at the next call.
    CIRCUIT_LowerOscillatorLimit = UConfig.FreqCvtQuadLO != 0 ? -(rate / 2) : 0;
}

uint32_t CIRCUIT_StateToColor(int state)
{
    switch (state) {
    // A marker with the top byte set, so it cannot be mistaken for a real 0xRRGGBB colour.
    case CIRCUIT_STATE_PASSIVE: return CIRCUIT_COLOR_BUTTON_FACE;
    case CIRCUIT_STATE_ACTIVE: return 0x00FF00u;
    case CIRCUIT_STATE_SELECTED: return 0x00FFFFu;
    case CIRCUIT_STATE_CHANGING:
    case CIRCUIT_STATE_WARNING:
    case CIRCUIT_STATE_MISSING_INPUT: return 0xFFFF00u;
    // Error, unknown and any number outside the list come out red, so a new state shows as an
    // error until it gets a case.
    default: return 0xFF0000u;
    }
}

const char* CIRCUIT_GetIoKindName(int kind)
{
    static const char* const kNames[] = {"(off)",      "ADC",    "DAC",      "AudioIO", "AD-server", "DA-server",
                                         "Audio file", "Stream", "COM-port", "A.-msgs", "unknown",   "SDR"};
    if (kind < 0 || kind >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "??";
    return kNames[kind];
}

const char* CIRCUIT_GetNodeInfoSlotName(int slot)
{
    static const char* const kNames[CIRCUIT_NUM_NODE_INFO_SLOTS] = {
        "L1", "R1", "L2", "R2", "L3", "R3", "L4", "R4", "L5", "R5", "L6", "R6", "X1", "Y1",
        "X6", "Y6", "L0", "R0", "X0", "Y0", "",   "FFT-in", "DSP near L1", "DSP near R1", "DSP near L4",
        "DSP near R4", "Audio Rec"};
    // An empty result does not prove a bad slot, because slot 20 has an empty name of its own.
    if (slot < 0 || slot >= CIRCUIT_NUM_NODE_INFO_SLOTS) return "";
    return kNames[slot];
}
