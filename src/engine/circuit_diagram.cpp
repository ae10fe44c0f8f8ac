// The circuit diagram's shown values: states, labels and hints of the blocks.
#include "engine/circuit_diagram.h"

#include <cmath>
#include <cstdio>

#include "config/circuit_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/output_sink.h"
#include "devices/sound_device.h"
#include "engine/audio_devices.h"
#include "engine/circuit_components.h"
#include "engine/circuit_nodes.h"
#include "engine/circuit_popups.h"
#include "engine/frequency_mixers.h"
#include "engine/input_sources.h"
#include "engine/node_rates.h"
#include "engine/processing_chain.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "script/formatting.h"

namespace {

constexpr int kGenerator = 35;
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
constexpr const char* kLastError = "Last error : ";

const char* const kNames[DIAG_NUM_BLOCKS] = {
    "Pnl_PreProc",        "Pnl_Generator",      "Shp_InputAdderL",    "Shp_InputAdderR",    "Shp_OutputAdderL",
    "Shp_OutputAdderR",   "Pnl_LeftBlackBox1",  "Pnl_RightBlackBox1", "Pnl_LeftBlackBox2",  "Pnl_RightBlackBox2",
    "Pnl_Mixer",          "Pnl_Mixer2",         "Pnl_LeftLO",         "Pnl_RightLO",        "Pnl_Filter1Left",
    "Pnl_Filter1Right",   "Img_Amplifier5",     "Img_Amplifier6",     "Img_Amplifier7",     "Img_Amplifier8",
    "Img_Amplifier9",     "Img_Amplifier10",    "Img_Amplifier11",    "Img_Amplifier12",    "Pnl_Trigger",
    "Pnl_Counter",        "Pnl_PttVox",         "Pnl_SRCalib",        "Pnl_FOCalib",
    "Pnl_SoundIn",        "Pnl_SoundOut",
};

std::string Format(const char* format, double value)
{
    char text[64];
    CLI_FormatNumber(format, value, text, sizeof text);
    return text;
}

int32_t Published(const T_DiagramInputs& in, int component)
{
    return in.ThreadExists ? in.States[static_cast<size_t>(component)] : 0;
}

// The preprocessor: active when it decimates, shifts, resamples or swaps the inputs.
T_DiagramValue Preprocessor(const T_DiagramInputs& in)
{
    T_DiagramValue v;
    const bool active = UConfig.SampleRateDivisor > 1 || UConfig.InputPreprocFlags != 0 ||
                        UConfig.ResampleInputMode > 0 || UConfig.IQInputSwapChannels != 0;
    if (!active) {
        v.State = CIRCUIT_STATE_PASSIVE;
        v.Label1 = "(off)";
        v.Hint = "input preprocessor";
        return v;
    }
    v.State = CIRCUIT_STATE_ACTIVE;
    std::vector<std::string> parts;
    int d = static_cast<int>(in.ResamplerRatio + 0.5);
    if (UConfig.SampleRateDivisor > d) d = UConfig.SampleRateDivisor;
    if (d > 1) {
        v.Label1 = "dec=" + std::to_string(d);
        parts.push_back(" decimate input by " + std::to_string(d));
    } else if (UConfig.ResampleInputMode > 0) {
        v.Label1 = "(resample)";
        parts.push_back(" resample input to " + std::to_string(std::lround(in.ResamplerOutputRate)) + " samples/sec");
    }
    if (UConfig.SampleRateDivisor > 1 && (UConfig.InputPreprocFlags & 1) != 0) {
        v.Label2 = Format("0.0##", UConfig.InputPreprocNCOFreq) + "Hz";
        parts.push_back(" downconv");
    }
    if (UConfig.IQInputSwapChannels != 0) (v.Label1.empty() ? v.Label1 : v.Label2) = "swap L/R";
    v.Hint = "input preprocessor:";
    for (size_t i = 0; i < parts.size(); ++i) v.Hint += (i > 0 ? "," : "") + parts[i];
    return v;
}

int32_t MixerState(const T_DiagramInputs& in, int mixer)
{
    if (!in.ThreadExists || !in.MixerRunning[mixer]) return 0;
    if ((in.MixerRunning[mixer] ? 1 : 0) == (UConfig.Mixer[mixer].FreqMixerEnabled != 0 ? 1 : 0) ||
        in.MixerRunningSideband0 == CFG_MIXER_COMPLEX) {
        return in.States[static_cast<size_t>(kMixer1 + mixer)];
    }
    return CIRCUIT_STATE_CHANGING;
}

T_DiagramValue Filter(const T_DiagramInputs& in, int side)
{
    T_DiagramValue v;
    v.State = in.ThreadRunning ? in.States[static_cast<size_t>(kFilter1 + side)] : 0;
    const bool bypassed = (UConfig.DigitalFilterBypass & (1 << side)) != 0;
    v.Label1 = bypassed ? "bypassed" : (v.State != 0 ? "" : "NO bypass");
    return v;
}

T_DiagramValue StateOnly(int32_t state)
{
    T_DiagramValue v;
    v.State = state;
    return v;
}

int32_t InputState(const T_DiagramInputs& in)
{
    const int32_t kind = in.InputKind;
    if (!in.ThreadExists || !in.SoundDevice || in.States[static_cast<size_t>(SOUND_PUB_LOOP_EXITS)] > 0 || kind == SOUND_IO_OFF ||
        kind == SOUND_IO_UNKNOWN || !in.InputEnabled) {
        return CIRCUIT_STATE_PASSIVE;
    }
    if (kind == SOUND_IO_ADC) {
        if (in.InputErrorCode != 0 || in.States[static_cast<size_t>(kAudioInput1)] == CIRCUIT_STATE_ERROR) return CIRCUIT_STATE_ERROR;
        if (!in.InputRunning) return CIRCUIT_STATE_CHANGING;
    }
    if (in.SliderComponent == kAudioInput1) return CIRCUIT_STATE_SELECTED;
    const bool file = kind == SOUND_IO_AUDIO_FILE || kind == SOUND_IO_STREAM;
    return in.States[static_cast<size_t>(file ? kFileInput : kAudioInput1)];
}

// The input's hint: its error while the converter reports one, else where the input comes from.
std::string InputHint(const T_DiagramInputs& in)
{
    const bool adc = in.InputKind == SOUND_IO_ADC;
    if (adc && in.States[static_cast<size_t>(kAudioInput1)] == CIRCUIT_STATE_ERROR && !in.InputErrorText.empty()) return in.InputErrorText;
    std::string name = adc || in.InputKind == SOUND_IO_AUDIOIO ? MConfig.AudioInputDeviceOrDriver
                                                                : CIRCUIT_GetIoKindName(in.InputKind);
    if (name.size() > 255) name.resize(255);
    for (char& c : name) c = c == '|' ? '/' : c;
    return "input from '" + name + "', " + Format("####0.0", in.CalibratedRateL0) + " Samples/s";
}

T_DiagramValue Input(const T_DiagramInputs& in)
{
    T_DiagramValue v;
    v.State = InputState(in);
    v.Hint = InputHint(in);
    if (v.State == CIRCUIT_STATE_ERROR) v.ErrorItem = kLastError + in.InputErrorText;
    // A receiver configured as the input device is named as such, not as a sound card.
    const bool receiver = in.InputDeviceType == CFG_INPUT_SDR_IQ || in.InputDeviceType == CFG_INPUT_PERSEUS;
    v.Caption = CIRCUIT_GetIoKindName(in.InputKind == SOUND_IO_ADC && receiver ? SOUND_IO_SDR : in.InputKind);
    if (UConfig.ADC_Channels < 2) {
        v.Label1 = "Mono";
        v.Label2 = "Right";
        v.LowerEnabled = false;
    } else {
        const bool swapped = UConfig.IQInputSwapChannels != 0;
        v.Label1 = swapped ? "Right" : "Left";
        v.Label2 = swapped ? "Left" : "Right";
    }
    return v;
}

T_DiagramValue Output(const T_DiagramInputs& in)
{
    T_DiagramValue v;
    const bool flagged = in.States[static_cast<size_t>(kAudioOutput)] == CIRCUIT_STATE_ERROR;
    if (!in.ThreadRunning || !in.OutputEnabled || !in.SoundDevice) {
        v.State = CIRCUIT_STATE_PASSIVE;
    } else if (!in.OutputOk || flagged) {
        v.State = CIRCUIT_STATE_ERROR;
    } else if (in.OutputOpen == in.UsesOutputDevice) {
        v.State = in.SliderComponent == kAudioOutput ? CIRCUIT_STATE_SELECTED : in.States[static_cast<size_t>(kAudioOutput)];
    } else {
        v.State = CIRCUIT_STATE_CHANGING;
    }
    const bool reported = flagged || in.OutputErrorCode != 0;
    v.Hint = in.InputKind == SOUND_IO_ADC && reported && !in.OutputErrorText.empty() ? in.OutputErrorText
                                                                                      : "output to D/A-converter";
    if (v.State == CIRCUIT_STATE_ERROR) v.ErrorItem = kLastError + in.OutputErrorText;
    v.Caption = CIRCUIT_GetIoKindName(in.OutputKind);
    v.Label1 = UConfig.ADC_Channels < 2 ? "Mono" : "Left";
    v.Label2 = "Right";
    v.LowerEnabled = UConfig.DAC_Channels > 1;
    return v;
}

}  // namespace

const char* CIRCUIT_DiagramBlockName(int block)
{
    return block >= 0 && block < DIAG_NUM_BLOCKS ? kNames[block] : "";
}

T_DiagramInputs CIRCUIT_ReadDiagramInputs(int sliderComponent)
{
    T_DiagramInputs in;
    in.ThreadExists = SOUND_Thread != nullptr;
    in.ThreadRunning = SOUND_IsThreadRunning();
    in.SliderComponent = sliderComponent;
    in.ResamplerRatio = UConfig.ResampleInputMode > 0 ? static_cast<double>(RESAMPLER_GetRatio(&SOUND_InputResampler)) : 0.0;
    in.ResamplerOutputRate = SOUND_InputResampler.OutputRate.load();
    for (int i = 0; i < 4; ++i) in.AdderLatched[i] = SOUND_TakeAdderErrorLatch(i);
    for (int i = 0; i < 2; ++i) in.MixerRunning[i] = SOUND_FreqMixers[i].Enabled.load() != 0;
    in.MixerRunningSideband0 = UConfig.Mixer[0].MixerSideband;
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
    return in;
}

T_DiagramValues CIRCUIT_ComputeDiagram(const T_DiagramInputs& in)
{
    T_DiagramValues v;
    const int slider = in.SliderComponent;
    v[DIAG_PREPROC] = Preprocessor(in);
    int32_t generator = 0;
    if (in.ThreadRunning && UConfig.StartSignalGenerator != 0) generator = slider >= kGenerator && slider <= kGenerator + 7 ? 2 : 1;
    v[DIAG_GENERATOR] = StateOnly(generator);
    for (int i = 0; i < 4; ++i) {
        // A latched error shows for this one refresh; the latch was cleared by taking it.
        const int32_t state = !in.ThreadExists ? 0 : (in.AdderLatched[i] ? CIRCUIT_STATE_ERROR : Published(in, kInputAdder1 + i));
        v[DIAG_INPUT_ADDER_L + i] = StateOnly(state);
        v[DIAG_BLACKBOX_L1 + i] = StateOnly(Published(in, kBlackbox1 + i));
    }
    for (int m = 0; m < 2; ++m) {
        const int32_t state = MixerState(in, m);
        v[DIAG_MIXER_1 + m] = StateOnly(state);
        v[DIAG_LO_1 + m] = StateOnly(slider == m + 1 ? CIRCUIT_STATE_SELECTED : state);
        v[DIAG_FILTER_L + m] = Filter(in, m);
    }
    for (int c = 5; c <= 12; ++c) {
        v[DIAG_AMP_5 + c - 5] = StateOnly(slider == c ? CIRCUIT_STATE_SELECTED : Published(in, c));
    }
    v[DIAG_TRIGGER] = StateOnly(Published(in, kTrigger));
    T_DiagramValue counter = StateOnly(UConfig.Counter.Source[0] != 0 && UConfig.Counter.Mode != 0 ? Published(in, kCounter) : 0);
    switch (UConfig.Counter.Mode) {
    case CFG_COUNTER_OFF: counter.Label1 = "Counter (off)"; break;
    case CFG_COUNTER_PULSE_DURATION: counter.Label1 = "Pulse Timer"; break;
    case CFG_COUNTER_PULSE_DIFFERENCE: counter.Label1 = "P-Diff Timer"; break;
    default: counter.Label1 = "Counter"; break;
    }
    v[DIAG_COUNTER] = counter;
    v[DIAG_PTT_VOX] = StateOnly(UConfig.VoxSource != 0 ? Published(in, kPttVox) : 0);
    v[DIAG_SR_CALIB] = StateOnly(Published(in, kSrCalib));
    v[DIAG_FO_CALIB] = StateOnly(Published(in, kFoCalib));
    v[DIAG_SOUND_IN] = Input(in);
    v[DIAG_SOUND_OUT] = Output(in);
    return v;
}

void CIRCUIT_KeepConverterErrors(const T_DiagramValues& fresh, T_CircuitPopupContext* context)
{
    for (int i = 0; i < 2; ++i) {
        const std::string& item = fresh[static_cast<size_t>(DIAG_SOUND_IN + i)].ErrorItem;
        if (!item.empty()) context->ConverterErrorItems[i] = item;
    }
}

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

void CIRCUIT_ResetShownDiagram(T_DiagramValues* shown)
{
    for (T_DiagramValue& v : *shown) {
        v = T_DiagramValue{};
        v.State = CIRCUIT_STATE_UNKNOWN;
        v.Hint.assign(1, '\x01');  // matches no hint, so every block is written
    }
}
