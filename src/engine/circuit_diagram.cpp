// The circuit diagram's shown values: states, labels and hints of the blocks.
#include "engine/circuit_diagram.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "config/audio_io_settings.h"
#include "config/blackbox_settings.h"
#include "config/circuit_settings.h"
#include "config/digimode_settings.h"
#include "config/recorder_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/output_sink.h"
#include "devices/sound_device.h"
#include "dsp/fft_filter_config.h"
#include "dsp/frequency_counter.h"
#include "engine/audio_devices.h"
#include "engine/blackboxes.h"
#include "engine/circuit_components.h"
#include "engine/circuit_nodes.h"
#include "engine/circuit_popups.h"
#include "engine/frequency_mixers.h"
#include "engine/input_sources.h"
#include "engine/node_rates.h"
#include "engine/processing_chain.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "media/audio_file_types.h"
#include "media/vorbis_file_io.h"
#include "script/formatting.h"
#include "util/value_format.h"

namespace {

// Works out what each block of the circuit picture shows and which wires and switches it draws.
// CIRCUIT_ReadDiagramInputs takes a snapshot of the engine, CIRCUIT_ComputeDiagram turns it into
// one value per block, and CIRCUIT_DiagramChanges picks out the blocks that differ from what is
// shown. CIRCUIT_ComputeWiring derives the wires from the settings alone. The snapshot does not
// include the settings: the helpers read UConfig directly when they compute. The reader also
// leaves the monitor visibility and the filter window's channel unset, so those have to be filled
// in between the two calls.
constexpr int kGenerator = 35;
// First of four consecutive ids, 28 to 31: input adders left and right, then output adders left
// and right. Block numbers and component rows have to keep that same order.
constexpr int kInputAdder1 = 28;
constexpr int kBlackbox1 = 55;
constexpr int kMixer1 = 3;
constexpr int kFilter1 = 15;
constexpr int kTrigger = 222;
constexpr int kCounter = 240;
constexpr int kPttVox = 235;
constexpr int kSrCalib = 220;
constexpr int kFoCalib = 221;
constexpr int kAudioInput1 = 20;
constexpr int kAudioOutput = 22;
constexpr int kFileInput = 45;
constexpr int kInputMonitor = 25;
constexpr int kOutputMonitor = 27;
constexpr int kAnalyser1 = 50;
constexpr const char* kLastError = "Last error : ";

// Indexed by block number, so the order must follow the DIAG_ constants. The empty entry holds the
// place of id 8: an amplifier's block is found by adding its id minus 5 to DIAG_AMP_5, and
// removing the entry would shift the amplifiers after it.
const char* const kNames[DIAG_NUM_BLOCKS] = {
    "Pnl_PreProc",        "Pnl_Generator",      "Shp_InputAdderL",    "Shp_InputAdderR",    "Shp_OutputAdderL",
    "Shp_OutputAdderR",   "Pnl_LeftBlackBox1",  "Pnl_RightBlackBox1", "Pnl_LeftBlackBox2",  "Pnl_RightBlackBox2",
    "Pnl_Mixer",          "Pnl_Mixer2",         "Pnl_LeftLO",         "Pnl_RightLO",        "Pnl_Filter1Left",
    "Pnl_Filter1Right",
    // The amplifiers of components 5 .. 12 (there is no amplifier 8).
    "Img_FilterAmplifier1", "Img_FilterAmplifier2", "Img_DigimodeOutputAmplifier", "", "Img_LeftGenerator2OutputAmp",
    "Img_RightGenerator2OutputAmp", "Img_OutputAmpLeft2Right", "Img_OutputAmpRight2Left",
    "Pnl_Trigger",        "Pnl_Counter",        "Pnl_PttVox",         "Pnl_SRCalib",        "Pnl_FOCalib",
    "Pnl_SoundIn",        "Pnl_SoundOut",       "Pnl_InputMon",       "Pnl_OutputMon",      "Pnl_StreamOut",
    "Pnl_Spectrum",       "Pnl_Spectrum2",      "Pnl_Scope",          "Pnl_DigiModulator",  "Pnl_DigiDemod",
};

std::string Format(const char* format, double value)
{
    char text[64];
    CLI_FormatNumber(format, value, text, sizeof text);
    return text;
}

// Gives passive (0) when there is no sound thread, so states left in the published array do not
// show as if they were current.
int32_t Published(const T_DiagramInputs& in, int component)
{
    return in.ThreadExists ? in.States[static_cast<size_t>(component)] : 0;
}

// The preprocessor works when it decimates, shifts, resamples or swaps the inputs.
bool PreprocessorActive()
{
    // Both the panel and its wires ask here, so they cannot disagree. A divisor of 0 or 1 counts
    // as no decimation.
    return UConfig.SampleRateDivisor > 1 || UConfig.InputPreprocFlags != 0 || UConfig.ResampleInputMode > 0 ||
           UConfig.IQInputSwapChannels != 0;
}

T_DiagramValue Preprocessor(const T_DiagramInputs& in)
{
    T_DiagramValue v;
    if (!PreprocessorActive()) {
        v.State = CIRCUIT_STATE_PASSIVE;
        v.Label1 = "(off)";
        v.Hint = "input preprocessor";
        return v;
    }
    v.State = CIRCUIT_STATE_ACTIVE;
    std::vector<std::string> parts;
    // Rounds the resampler's ratio to the nearest whole number; the larger of this and the divisor
    // is shown. A ratio of 3.7 with a divisor of 2 gives "dec=4". With the resampler off the ratio
    // is 0, so the divisor decides, and a ratio of 1.2 rounds to 1 and ends in the "(resample)"
    // branch.
    int d = static_cast<int>(in.ResamplerRatio + 0.5);
    if (UConfig.SampleRateDivisor > d) d = UConfig.SampleRateDivisor;
    if (d > 1) {
        v.Label1 = "dec=" + std::to_string(d);
        parts.push_back(" decimate input by " + std::to_string(d));
    } else if (UConfig.ResampleInputMode > 0) {
        v.Label1 = "(resample)";
        parts.push_back(" resample input to " + std::to_string(std::lround(in.ResamplerOutputRate)) + " samples/sec");
    }
    // The shift frequency appears only when the input is also decimated. With the flag set but no
    // decimation or resampling the panel is active without this text.
    if (UConfig.SampleRateDivisor > 1 && (UConfig.InputPreprocFlags & 1) != 0) {
        v.Label2 = Format("0.0##", UConfig.InputPreprocNCOFreq) + "Hz";
        parts.push_back(" downconv");
    }
    // Goes to the first label if that is still empty, else to the second, where it replaces a
    // shift frequency. The hint keeps its "downconv" part in that case.
    if (UConfig.IQInputSwapChannels != 0) (v.Label1.empty() ? v.Label1 : v.Label2) = "swap L/R";
    v.Hint = "input preprocessor:";
    // Each part begins with a blank, so a bare comma is enough: "input preprocessor: decimate
    // input by 4, downconv".
    for (size_t i = 0; i < parts.size(); ++i) v.Hint += (i > 0 ? "," : "") + parts[i];
    return v;
}

int32_t MixerState(const T_DiagramInputs& in, int mixer)
{
    // A mixer that is switched on in the settings but does not run yet ends here as passive, not
    // as changing.
    if (!in.ThreadExists || !in.MixerRunning[mixer]) return 0;
    // The mixer runs at this point, so the comparison fails when its setting has been turned off
    // and the engine has not followed yet; that shows as changing. With the first mixer set to
    // complex, neither mixer's own setting is compared.
    if ((in.MixerRunning[mixer] ? 1 : 0) == (UConfig.Mixer[mixer].FreqMixerEnabled != 0 ? 1 : 0) ||
        in.MixerRunningSideband0 == CFG_MIXER_COMPLEX) {
        return in.States[static_cast<size_t>(kMixer1 + mixer)];
    }
    return CIRCUIT_STATE_CHANGING;
}

T_DiagramValue Filter(const T_DiagramInputs& in, int side)
{
    T_DiagramValue v;
    // Needs a running thread, where Published is content with an existing one.
    v.State = in.ThreadRunning ? in.States[static_cast<size_t>(kFilter1 + side)] : 0;
    // The filter the filter window shows is the one the user works on.
    if (v.State == CIRCUIT_STATE_ACTIVE && in.FilterWindowChannel == side) v.State = CIRCUIT_STATE_SELECTED;
    // Bit 0 bypasses the left filter, bit 1 the right one.
    const bool bypassed = (UConfig.DigitalFilterBypass & (1 << side)) != 0;
    // "NO bypass" appears for a passive filter that is not bypassed; a filter in another state has
    // an empty label unless it is bypassed.
    v.Label1 = bypassed ? "bypassed" : (v.State != 0 ? "" : "NO bypass");
    return v;
}

T_DiagramValue StateOnly(int32_t state)
{
    T_DiagramValue v;
    v.State = state;
    return v;
}

// The order of the tests sets the priority: reasons for passive first, then an error, then a
// pending start, then the slider's selection and last the published state. An error is therefore
// never hidden by a selection.
int32_t InputState(const T_DiagramInputs& in)
{
    const int32_t kind = in.InputKind;
    if (!in.ThreadExists || !in.SoundDevice || in.States[static_cast<size_t>(SOUND_PUB_LOOP_EXITS)] > 0 || kind == SOUND_IO_OFF ||
        kind == SOUND_IO_UNKNOWN || !in.InputEnabled) {
        return CIRCUIT_STATE_PASSIVE;
    }
    // The error code and the running flag are judged for a converter input alone; the other kinds
    // go straight on to the selection and the published state.
    if (kind == SOUND_IO_ADC) {
        if (in.InputErrorCode != 0 || in.States[static_cast<size_t>(kAudioInput1)] == CIRCUIT_STATE_ERROR) return CIRCUIT_STATE_ERROR;
        if (!in.InputRunning) return CIRCUIT_STATE_CHANGING;
    }
    if (in.SliderComponent == kAudioInput1) return CIRCUIT_STATE_SELECTED;
    // Files and streams publish under the wave file's id 45, the other kinds under audio input 20.
    // The selection test above uses 20 for either group.
    const bool file = kind == SOUND_IO_AUDIO_FILE || kind == SOUND_IO_STREAM;
    return in.States[static_cast<size_t>(file ? kFileInput : kAudioInput1)];
}

// The input's hint: its error while the converter reports one, else where the input comes from.
std::string InputHint(const T_DiagramInputs& in)
{
    const bool adc = in.InputKind == SOUND_IO_ADC;
    // Depends on the published error state and not on InputErrorCode. A code without that state
    // turns the panel to error while the hint still names the source.
    if (adc && in.States[static_cast<size_t>(kAudioInput1)] == CIRCUIT_STATE_ERROR && !in.InputErrorText.empty()) return in.InputErrorText;
    std::string name = adc || in.InputKind == SOUND_IO_AUDIOIO ? MConfig.AudioInputDeviceOrDriver
                                                                : CIRCUIT_GetIoKindName(in.InputKind);
    if (name.size() > 255) name.resize(255);
    // Replaces the bar in the name, so "A|B" is shown as "A/B"; an error text returned above is
    // passed on unchanged.
    for (char& c : name) c = c == '|' ? '/' : c;
    return "input from '" + name + "', " + Format("####0.0", in.CalibratedRateL0) + " Samples/s";
}

T_DiagramValue Input(const T_DiagramInputs& in)
{
    T_DiagramValue v;
    v.State = InputState(in);
    v.Hint = InputHint(in);
    // Filled in the error state and empty otherwise; CIRCUIT_KeepConverterErrors relies on that
    // difference. The prefix makes it non-empty even when the error has no text.
    if (v.State == CIRCUIT_STATE_ERROR) v.ErrorItem = kLastError + in.InputErrorText;
    // A receiver configured as the input device is named as such, not as a sound card.
    const bool receiver = in.InputDeviceType == CFG_INPUT_SDR_IQ || in.InputDeviceType == CFG_INPUT_PERSEUS;
    // The swap to the receiver's name applies to the converter kind alone; a file input keeps its
    // own caption whatever device is configured.
    v.Caption = CIRCUIT_GetIoKindName(in.InputKind == SOUND_IO_ADC && receiver ? SOUND_IO_SDR : in.InputKind);
    if (UConfig.ADC_Channels < 2) {
        v.Label1 = "Mono";
        v.Label2 = "Right";
        v.LowerEnabled = false;
    } else {
        const bool swapped = UConfig.IQInputSwapChannels != 0;
        // The labels follow the swap setting, so they tell which channel really arrives at the
        // upper and the lower terminal.
        v.Label1 = swapped ? "Right" : "Left";
        v.Label2 = swapped ? "Left" : "Right";
    }
    return v;
}

T_DiagramValue Output(const T_DiagramInputs& in)
{
    T_DiagramValue v;
    // The published state is one sign of an error and OutputOk the other; either is enough to show
    // the error state below.
    const bool flagged = in.States[static_cast<size_t>(kAudioOutput)] == CIRCUIT_STATE_ERROR;
    if (!in.ThreadRunning || !in.OutputEnabled || !in.SoundDevice) {
        v.State = CIRCUIT_STATE_PASSIVE;
    } else if (!in.OutputOk || flagged) {
        v.State = CIRCUIT_STATE_ERROR;
    } else if (in.OutputOpen == in.UsesOutputDevice) {
        // Reached when the device is open and needed, or closed and not needed. If the two differ,
        // the output is still being opened or closed and shows as changing.
        v.State = in.SliderComponent == kAudioOutput ? CIRCUIT_STATE_SELECTED : in.States[static_cast<size_t>(kAudioOutput)];
    } else {
        v.State = CIRCUIT_STATE_CHANGING;
    }
    const bool reported = flagged || in.OutputErrorCode != 0;
    // Three things are needed for the error text: a converter as input, a reported error and a
    // text that is not empty. With a file as input the hint stays fixed, and the error is found in
    // ErrorItem.
    v.Hint = in.InputKind == SOUND_IO_ADC && reported && !in.OutputErrorText.empty() ? in.OutputErrorText
                                                                                      : "output to D/A-converter";
    if (v.State == CIRCUIT_STATE_ERROR) v.ErrorItem = kLastError + in.OutputErrorText;
    v.Caption = CIRCUIT_GetIoKindName(in.OutputKind);
    v.Label1 = UConfig.ADC_Channels < 2 ? "Mono" : "Left";
    v.Label2 = "Right";
    v.LowerEnabled = UConfig.DAC_Channels > 1;
    return v;
}

// A monitor scope: passive while its window is hidden, selected while the slider drives it.
T_DiagramValue Monitor(const T_DiagramInputs& in, bool visible, int component)
{
    return StateOnly(!visible ? CIRCUIT_STATE_PASSIVE
                              : (in.SliderComponent == component ? CIRCUIT_STATE_SELECTED : CIRCUIT_STATE_ACTIVE));
}

// The stream client's states 0..5 and the recorder's 6 ("file open"): the colour's state, the
// hint and the lower label (null: the node the recorder is fed from).
struct T_StreamRow {
    int32_t State;
    const char* Hint;
    const char* Lower;
};

// The state is the index, so the rows must stay in the order of the numbers. A state off the list
// gives an error row with a null hint, and StreamOut then writes the number into the hint.
T_StreamRow StreamRow(int32_t state)
{
    static const T_StreamRow kRows[] = {
        {CIRCUIT_STATE_PASSIVE, "Output to web stream : passive", "(off)"},
        {CIRCUIT_STATE_CHANGING, "Output to web stream : receiving info", nullptr},
        {CIRCUIT_STATE_ACTIVE, "Output to web stream : active, sending", nullptr},
        {CIRCUIT_STATE_WARNING, "Output to web stream : waiting for connection", "(WaitConn)"},
        {CIRCUIT_STATE_ERROR, "Output to web stream : connection lost", "(LostConn)"},
        {CIRCUIT_STATE_WARNING, "Output to web stream : waiting for timestamp", "(WaitTStamp)"},
        {CIRCUIT_STATE_ACTIVE, "Recording audio file", nullptr},
    };
    if (state >= 0 && state < static_cast<int32_t>(std::size(kRows))) return kRows[state];
    return {CIRCUIT_STATE_ERROR, nullptr, nullptr};
}

// The triggered recorder's state (SOUND_GetRecorderState) as lower label and colour.
void ShowTriggeredRecorder(const T_DiagramInputs& in, T_DiagramValue* v)
{
    // Replaces the lower label and sets a colour of its own; State stays passive, because
    // StreamOut looks up row 0 for the triggered recorder.
    switch (in.RecorderState) {
    case 0: v->Label2 = "Turned OFF"; v->Colour = CIRCUIT_COLOR_BUTTON_FACE; break;
    case 1: v->Label2 = "Pre-Trigger"; v->Colour = 0x7FFF7F; break;
    case 2: {
        char text[48];
        // The text needs at most 32 bytes with a 64-bit long, so it is not cut off.
        std::snprintf(text, sizeof text, "REC: %ld kByte", in.RecorderKiloBytes);
        v->Label2 = text;
        v->Colour = 0xFFC080;
        break;
    }
    case 3: v->Label2 = "Post-trigger"; v->Colour = 0xFFFF00; break;
    case 4: v->Label2 = "Not Writing"; v->Colour = 0xFF0000; break;
    case 5: v->Label2 = "Not enabled"; v->Colour = CIRCUIT_COLOR_BUTTON_FACE; break;
    default: v->Label2 = "?state?"; v->Colour = CIRCUIT_COLOR_BUTTON_FACE; break;
    }
}

// The stream-out panel: the stream output while it runs, else the triggered recorder or the
// plain recorder.
T_DiagramValue StreamOut(const T_DiagramInputs& in)
{
    T_DiagramValue v;
    int32_t state = 0;
    // The stream output comes first: while it runs, the recorder settings have no influence on
    // this panel.
    const bool stream = (UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING) != 0;
    const bool triggered = !stream && (UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) != 0;
    if (stream) {
        v.Label1 = "Stream out";
        state = in.StreamState;
    } else if (triggered) {
        v.Label1 = "Trig.Recorder";
    } else {
        v.Label1 = "Wave Recorder";
        // The plain recorder borrows row 6 for an open file and row 0 for a closed one, so it
        // needs no table of its own.
        state = in.RecorderFileOpen ? 6 : 0;
    }
    const T_StreamRow row = StreamRow(state);
    v.State = row.State;
    v.Hint = row.Hint != nullptr ? row.Hint : "Output to web stream : unknown state (" + std::to_string(state) + ")";
    // Rows 1, 2 and 6 have no lower label and show the recorder's source node.
    v.Label2 = row.Lower != nullptr ? row.Lower : in.RecorderSourceText;
    // Has to come last, since it overwrites the label set just above.
    if (triggered) ShowTriggeredRecorder(in, &v);
    return v;
}

}  // namespace

// Besides numbers out of range, the placeholder for amplifier 8 gives "" too, so an empty name
// means that there is nothing to draw on.
const char* CIRCUIT_DiagramBlockName(int block)
{
    return block >= 0 && block < DIAG_NUM_BLOCKS ? kNames[block] : "";
}

// Call this once per refresh. Taking the adder latches clears them, so a second call in the same
// refresh would miss errors that the first one already took.
T_DiagramInputs CIRCUIT_ReadDiagramInputs(int sliderComponent)
{
    T_DiagramInputs in;
    in.ThreadExists = SOUND_Thread != nullptr;
    in.ThreadRunning = SOUND_IsThreadRunning();
    in.SliderComponent = sliderComponent;
    // Stays 0 while the resampler is off, which Preprocessor relies on to let the divisor decide.
    in.ResamplerRatio = UConfig.ResampleInputMode > 0 ? static_cast<double>(RESAMPLER_GetRatio(&SOUND_InputResampler)) : 0.0;
    in.ResamplerOutputRate = SOUND_InputResampler.OutputRate.load();
    for (int i = 0; i < 4; ++i) in.AdderLatched[i] = SOUND_TakeAdderErrorLatch(i);
    // Relaxed order is enough, as this is a single character for display and nothing else read
    // here depends on it.
    for (int i = 0; i < 4; ++i) in.BlackboxSymbols[i] = SOUND_Blackboxes[i].Shown.Symbol.load(std::memory_order_relaxed);
    for (int i = 0; i < 2; ++i) in.MixerRunning[i] = SOUND_FreqMixers[i].Enabled.load() != 0;
    in.MixerRunningSideband0 = UConfig.Mixer[0].MixerSideband;
    // Copies the whole published array, which holds more than component states: InputState also
    // reads the SOUND_PUB_LOOP_EXITS entry from it.
    for (size_t i = 0; i < in.States.size(); ++i) in.States[i] = SOUND_GetComponentState(static_cast<int>(i));
    in.SoundDevice = SoundDev != nullptr;
    in.InputKind = SOUND_InputKind.load();
    in.OutputKind = SOUND_OutputKind.load();
    in.InputEnabled = SOUND_InputEnabled.load() != 0;
    in.OutputEnabled = SOUND_OutputEnabled.load() != 0;
    if (SoundDev != nullptr) {
        in.InputErrorCode = SoundDev->InputErrorCode.load();
    }
    in.OutputErrorCode = OUTSINK_ErrorCode(SOUND_OutputSink.load());
    in.OutputOpen = SOUND_IsOutputOpen();
    in.InputRunning = SOUND_IsInputRunning();
    in.OutputOk = SOUND_OutputOk.load() != 0;
    in.UsesOutputDevice = SOUND_UsesOutputDevice();
    in.CalibratedRateL0 = SOUND_GetCalibratedNodeSampleRate(NODE_L0);
    in.InputDeviceType = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    const T_SoundErrorTexts texts = SOUND_GetErrorTexts();
    in.InputErrorText = texts.Input;
    in.OutputErrorText = texts.Output;
    in.StreamState = SOUND_StreamOutputFile.GetStreamState();
    in.RecorderState = SOUND_GetRecorderState();
    in.RecorderFileOpen = SOUND_RecorderFile.IsOutputOpen() != 0;
    // The size is asked for only while a file is open; otherwise 0 is reported.
    in.RecorderKiloBytes = in.RecorderFileOpen ? SOUND_RecorderFile.GetParameterByID(AUDIO_PARAM_KILOBYTES) : 0;
    // The sound thread writes the text between chunks; a torn copy shows for one refresh.
    char source[sizeof SOUND_RecorderSourceText + 1] = {};
    // The buffer is one byte longer than the source and zeroed, so the text ends properly even
    // when the copied bytes contain no terminator.
    std::memcpy(source, SOUND_RecorderSourceText, sizeof SOUND_RecorderSourceText);
    in.RecorderSourceText = source;
    in.CounterFrequency = COUNTER_GetFrequency(&SOUND_Counter, 0);
    return in;
}

// Takes engine values from the snapshot and settings from the globals, and changes neither. Plain
// 0, 1 and 2 in the code below are the passive, active and selected states.
T_DiagramValues CIRCUIT_ComputeDiagram(const T_DiagramInputs& in)
{
    T_DiagramValues v;
    const int slider = in.SliderComponent;
    v[DIAG_PREPROC] = Preprocessor(in);
    int32_t generator = 0;
    // Ids 35 to 42 take in the generator's parameters: frequencies 36 to 38, amplitudes 39 to 41
    // and the noise level 42. Moving one of them with the slider shows the generator as selected.
    if (in.ThreadRunning && UConfig.StartSignalGenerator != 0) generator = slider >= kGenerator && slider <= kGenerator + 7 ? 2 : 1;
    v[DIAG_GENERATOR] = StateOnly(generator);
    for (int i = 0; i < 4; ++i) {
        // A latched error shows for this one refresh; the latch was cleared by taking it.
        const int32_t state = !in.ThreadExists ? 0 : (in.AdderLatched[i] ? CIRCUIT_STATE_ERROR : Published(in, kInputAdder1 + i));
        // One index serves three runs in parallel: adder blocks, black box blocks and their
        // component ids. It works because each run has its four members in the same order.
        v[DIAG_INPUT_ADDER_L + i] = StateOnly(state);
        v[DIAG_BLACKBOX_L1 + i] = StateOnly(Published(in, kBlackbox1 + i));
        v[DIAG_BLACKBOX_L1 + i].Caption = std::string(1, in.BlackboxSymbols[i]);
    }
    for (int m = 0; m < 2; ++m) {
        const int32_t state = MixerState(in, m);
        v[DIAG_MIXER_1 + m] = StateOnly(state);
        // The oscillators have ids 1 and 2. Each takes over the state of its mixer unless the
        // slider is on its frequency, in which case the mixer keeps its own state.
        v[DIAG_LO_1 + m] = StateOnly(slider == m + 1 ? CIRCUIT_STATE_SELECTED : state);
        v[DIAG_FILTER_L + m] = Filter(in, m);
    }
    for (int c = 5; c <= 12; ++c) {
        // Id 9, for instance, lands four places after DIAG_AMP_5, on the left generator's
        // amplifier. The pass for id 8 fills the placeholder block.
        v[DIAG_AMP_5 + c - 5] = StateOnly(slider == c ? CIRCUIT_STATE_SELECTED : Published(in, c));
    }
    v[DIAG_TRIGGER] = StateOnly(Published(in, kTrigger));
    // Without a source or with the mode off the panel is passive, even if the engine still
    // publishes another state.
    T_DiagramValue counter = StateOnly(UConfig.Counter.Source[0] != 0 && UConfig.Counter.Mode != 0 ? Published(in, kCounter) : 0);
    switch (UConfig.Counter.Mode) {
    case CFG_COUNTER_OFF: counter.Label1 = "Counter (off)"; break;
    case CFG_COUNTER_PULSE_DURATION: counter.Label1 = "Pulse Timer"; break;
    case CFG_COUNTER_PULSE_DIFFERENCE: counter.Label1 = "P-Diff Timer"; break;
    default: counter.Label1 = "Counter"; break;
    }
    char frequency[20];
    UTL_FormatValueWithUnitText(frequency, sizeof frequency, 263, "Hz", in.CounterFrequency);
    counter.Label2 = frequency;
    v[DIAG_COUNTER] = counter;
    v[DIAG_PTT_VOX] = StateOnly(UConfig.VoxSource != 0 ? Published(in, kPttVox) : 0);
    v[DIAG_SR_CALIB] = StateOnly(Published(in, kSrCalib));
    v[DIAG_FO_CALIB] = StateOnly(Published(in, kFoCalib));
    v[DIAG_SOUND_IN] = Input(in);
    v[DIAG_SOUND_OUT] = Output(in);
    v[DIAG_INPUT_MON] = Monitor(in, in.InputMonitorVisible, kInputMonitor);
    v[DIAG_OUTPUT_MON] = Monitor(in, in.OutputMonitorVisible, kOutputMonitor);
    v[DIAG_STREAM_OUT] = StreamOut(in);
    // Analyser 2, the scope and the digimode blocks follow their settings alone.
    v[DIAG_SPECTRUM1] = StateOnly(UConfig.Display[0].SpectrumActive != 0 ? Published(in, kAnalyser1) : 0);
    v[DIAG_SPECTRUM2] = StateOnly(UConfig.Display[1].SpectrumActive != 0 ? 1 : 0);
    v[DIAG_SCOPE] = StateOnly(UConfig.TDScope.Active != 0 ? 1 : 0);
    // Both digimode blocks follow the first settings entry, so they change together.
    const int32_t digimode = DigiModeSettings[0].Active > 0 ? 1 : 0;
    v[DIAG_DIGI_MOD] = StateOnly(digimode);
    v[DIAG_DIGI_DEMOD] = StateOnly(digimode);
    return v;
}

const char* CIRCUIT_SwitchPictureName(int picture)
{
    static const char* const kPictures[SWITCH_NUM_PICTURES] = {
        "Img_switch_2l_1r_up", "Img_switch_2l_1r_down", "Img_switch_2l_1r_open", "Img_SwitchDownBoth",
        "Img_SwitchDownLeft",  "Img_SwitchDownRight",   "Img_SwitchDownNone",
    };
    // The names must stand in the order of the SWITCH_ constants, since the picture number is the
    // index.
    return picture >= 0 && picture < SWITCH_NUM_PICTURES ? kPictures[picture] : "";
}

const char* CIRCUIT_DiagramWireName(int wire)
{
    static const char* const kWires[DIAG_NUM_WIRES] = {
        "Shp_SecondInput",     "Shp_ChainL5R1",        "Shp_PreProcInL",     "Shp_PreProcOutL",
        "Shp_PreProcInR",      "Shp_PreProcOutR",      "Shp_PreProcBypassL", "Shp_PreProcBypassR",
        "Shp_LeftBlackBox2Qin", "Shp_RightBlackBox2Qin", "Shp_LO1ToMixer2I",  "Shp_LO1ToMixer2Q",
        "Shp_LO2ToMixer2",     "Shp_LOToMixer2",       "Shp_Filt1Bypass",    "Shp_Filt2Bypass",
        "Shp_Filt1Qin",        "Shp_FiltQout",
    };
    // As with the pictures, the order must follow the constants; any other number gives an empty
    // name.
    return wire >= 0 && wire < DIAG_NUM_WIRES ? kWires[wire] : "";
}

namespace {

// The preprocessor's wires: through it while it works, around it while it is off.
void PreprocessorWires(T_DiagramWiring* w)
{
    const bool active = PreprocessorActive();
    const bool stereo = UConfig.ADC_Channels > 1;
    w->Wires[WIRE_SECOND_INPUT] = stereo;
    w->Wires[WIRE_PREPROC_IN_L] = active;
    w->Wires[WIRE_PREPROC_OUT_L] = active;
    // The right input wire needs a second input channel.
    w->Wires[WIRE_PREPROC_IN_R] = active && stereo;
    // Does not ask for a second input channel. It is hidden in resampling mode 1, and also while
    // the channels are chained, when the wire from L5 feeds R1.
    w->Wires[WIRE_PREPROC_OUT_R] = active && UConfig.ResampleInputMode != 1 && UConfig.ChainBothChannels == 0;
    w->Wires[WIRE_PREPROC_BYPASS_L] = !active;
    w->Wires[WIRE_PREPROC_BYPASS_R] = !active;
}

// With one LO for both mixers the first drives the second (in quadrature or not); else the
// second LO shows while the second mixer runs or the first works as a complex multiplier.
void OscillatorWires(T_DiagramWiring* w)
{
    const bool same = UConfig.FreqCvtSameLO != 0;
    const bool quad = UConfig.FreqCvtQuadLO != 0;
    const bool second = UConfig.Mixer[1].FreqMixerEnabled != 0 || UConfig.Mixer[0].MixerSideband == CFG_MIXER_COMPLEX;
    // With one shared oscillator exactly one of these two wires shows, chosen by the quadrature
    // setting; with separate ones neither does.
    w->Wires[WIRE_LO1_TO_MIXER2_I] = same && !quad;
    w->Wires[WIRE_LO1_TO_MIXER2_Q] = same && quad;
    w->Wires[WIRE_LO2_TO_MIXER2] = !same && second;
    w->RightLoPanel = !same && second;
    // Follows the use of the second mixer alone, whichever oscillator drives it.
    w->Wires[WIRE_LO_TO_MIXER2] = second;
}

// A bypassed filter's wire around it; while the first filter works on I/Q the right channel's
// bypass shows exactly when the filter does not write the right channel itself.
void FilterWires(T_DiagramWiring* w)
{
    // Both I/Q wires come from the first filter's options; the second filter's options are not
    // consulted.
    const int32_t options = UConfig.FftFilters.Filter[0].FftFilterOptions;
    const bool qin = (options & CFG_FFTF_IQ_INPUT) != 0;
    const bool qout = (options & CFG_FFTF_IQ_OUTPUT) != 0;
    w->Wires[WIRE_FILTER_QIN] = qin;
    w->Wires[WIRE_FILTER_QOUT] = qout;
    w->Wires[WIRE_FILTER_BYPASS_L] = (UConfig.DigitalFilterBypass & 1) != 0;
    // With I/Q input alone the bypass shows, and with I/Q output it does not, whatever bit 1 says.
    // Bit 1 decides only when both options are off.
    w->Wires[WIRE_FILTER_BYPASS_R] = qin || qout ? !qout : (UConfig.DigitalFilterBypass & 2) != 0;
}

}  // namespace

// Needs no snapshot and no sound thread, so the wiring can be drawn while the engine is stopped.
T_DiagramWiring CIRCUIT_ComputeWiring()
{
    T_DiagramWiring w;
    for (int side = 0; side < 2; ++side) {
        // Two bits per side, the left ones lowest. A value of 9 is binary 10 01: the left side
        // gets 1, up, and the right side gets 2, down. Pairs 0 and 3 both show an open switch.
        const int32_t pair = (UConfig.DAC_Switches >> (2 * side)) & 3;
        w.DacSwitch[side] = pair == 1 ? SWITCH_2L_1R_UP : (pair == 2 ? SWITCH_2L_1R_DOWN : SWITCH_2L_1R_OPEN);
        const int32_t bit = side == 0 ? CFG_GENERATOR_LEFT : CFG_GENERATOR_RIGHT;
        const bool in = (UConfig.ConnectGeneratorToInput & bit) != 0;
        const bool out = (UConfig.ConnectGeneratorToOutput & bit) != 0;
        // The left contact stands for the generator feeding the input, the right one for feeding
        // the output.
        w.GeneratorSwitch[side] = in && out ? SWITCH_DOWN_BOTH
                                            : (in ? SWITCH_DOWN_LEFT : (out ? SWITCH_DOWN_RIGHT : SWITCH_DOWN_NONE));
    }
    w.ChainCaption = UConfig.ChainBothChannels != 0 ? "R1" : "--";
    w.Wires[WIRE_CHAIN_L5_R1] = UConfig.ChainBothChannels != 0;
    PreprocessorWires(&w);
    // The Q input is drawn for the last two black boxes, L4 and R4, which are indexes 2 and 3.
    w.Wires[WIRE_BB2_QIN_L] = (UConfig.Blackbox[2].CompType & CFG_BB_IQ_INPUT) != 0;
    w.Wires[WIRE_BB2_QIN_R] = (UConfig.Blackbox[3].CompType & CFG_BB_IQ_INPUT) != 0;
    OscillatorWires(&w);
    FilterWires(&w);
    return w;
}

// Remembers the last error of each converter: an empty item is passed over and not stored, so the
// text outlives the error itself. Index 0 is the input and 1 the output, which requires their
// blocks to be neighbours.
void CIRCUIT_KeepConverterErrors(const T_DiagramValues& fresh, T_CircuitPopupContext* context)
{
    for (int i = 0; i < 2; ++i) {
        const std::string& item = fresh[static_cast<size_t>(DIAG_SOUND_IN + i)].ErrorItem;
        if (!item.empty()) context->ConverterErrorItems[i] = item;
    }
}

// Brings shown up to date while it compares, so the caller has to redraw each block it gets back.
// A second call with the same values returns an empty list, and a block that was missed would stay
// stale until its value changes again.
std::vector<int> CIRCUIT_DiagramChanges(T_DiagramValues* shown, const T_DiagramValues& fresh)
{
    std::vector<int> changed;
    for (int i = 0; i < DIAG_NUM_BLOCKS; ++i) {
        if ((*shown)[static_cast<size_t>(i)] == fresh[static_cast<size_t>(i)]) continue;
        (*shown)[static_cast<size_t>(i)] = fresh[static_cast<size_t>(i)];
        changed.push_back(i);
    }
    return changed;
}

// Makes the next CIRCUIT_DiagramChanges report each block. Plain default values would not do,
// because a block whose fresh value equals the default would be skipped and keep its old picture.
void CIRCUIT_ResetShownDiagram(T_DiagramValues* shown)
{
    for (T_DiagramValue& v : *shown) {
        // Clears labels, caption and colour before the two marks are set, so nothing of the old
        // value remains.
        v = T_DiagramValue{};
        v.State = CIRCUIT_STATE_UNKNOWN;
        v.Hint.assign(1, '\x01');  // matches no hint, so every block is written
    }
}
