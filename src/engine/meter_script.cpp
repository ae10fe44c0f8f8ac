// The script objects "pam" and "counter." over the engine's phase and amplitude meters and its
// frequency counter.
#include "engine/meter_script.h"

#include <string>

#include "dsp/frequency_counter.h"
#include "dsp/phase_ampl_meter.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "script/handler_registry.h"
#include "script/handler_support.h"
#include "script/interpreter.h"
#include "script/system_commands.h"

using namespace cli_handler;

// --- pam ---

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// "(" n ")" after a member, optional; 0 without.
int OptionalCount(T_CLI_Context* context, int* n)
{
    *n = 0;
    if (!CLI_SkipChar(context, '(')) return 0;
    int error = 0;
    const int32_t value = CLI_EvalInt(context, &error);
    if (error != 0) return error;
    *n = value;
    return CLI_SkipChar(context, ')') ? 0 : CLI_ERR_PARENTHESIS;
}

// An optional "[" i "]" with i in 0..max; *index = 0 without.
int OptionalIndex(T_CLI_Context* context, int* index, int max)
{
    *index = 0;
    if (!CLI_SkipChar(context, '[')) return 0;
    int error = 0;
    const int32_t value = CLI_EvalInt(context, &error);
    if (error != 0) return error;
    if (value < 0 || value > max || !CLI_SkipChar(context, ']')) return CLI_ERR_BAD_INDEX;
    *index = value;
    return 0;
}

// "(" frequency "," [MSK|CW] bandwidth ["," parameter ["," tap point]] ")".
int ConfigureMeter(T_CLI_Context* context, T_PhaseAmplMeter* meter)
{
    const bool relative = CLI_CheckRfPrefix(context) != 0;
    double frequency = 0.0;
    int error = CLI_EvalDouble(context, &frequency);
    if (error != 0) return error;
    if (relative) frequency -= SOUND_GetRadioFrequency();
    if (!CLI_SkipComma(context)) return CLI_ERR_ARGUMENT_MISSING;
    CLI_SkipSpaces(context);
    int32_t mode = PAM_MODE_CW;
    if (Prefix(context, "MSK")) {
        mode = PAM_MODE_MSK;
    } else {
        Prefix(context, "CW");
    }
    double bandwidth = 0.0;
    if ((error = CLI_EvalDouble(context, &bandwidth)) != 0) return error;
    double parameter = 10.0;
    int node = 1;
    if (CLI_SkipComma(context)) {
        if ((error = CLI_EvalDouble(context, &parameter)) != 0) return error;
        if (CLI_SkipComma(context)) {
            CLI_SkipSpaces(context);
            std::string name;
            while (*context->pszCursor > ' ' && *context->pszCursor != ')' &&
                   *context->pszCursor != ',') {
                name += *context->pszCursor++;
            }
            if (name.empty()) return CLI_ERR_ARGUMENT_MISSING;
            node = CLI_ParseNodeName(name.c_str());
        }
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
    if (meter == nullptr) return 0;
    const double rate = SOUND_GetNodeSampleRateEx(true, node);
    PAM_Init(meter, mode, rate, frequency, bandwidth, parameter, 0);
    meter->SourceWord = node;
    return 0;
}

void SetUnit(T_CLI_Context* context, int32_t unit)
{
    context->iResultUnit = unit;
}

}  // namespace

int CLI_HandlePam(T_CLI_Context* context, T_CLI_Value* result)
{
    int n = 0;
    if (*context->pszCursor >= '0' && *context->pszCursor <= '9') n = *context->pszCursor++ - '0';
    T_PhaseAmplMeter* meter = &SOUND_PhaseAmplMeters[n];
    if (CLI_SkipChar(context, '(')) {
        const int error = ConfigureMeter(context, meter);
        if (error != 0) return error;
    }
    auto set = [result](double x) {
        if (result != nullptr) CLI_SetDouble(result, x);
        return 0;
    };
    if (Prefix(context, ".phase")) {
        int k = 0;
        if (const int error = OptionalCount(context, &k); error != 0) return error;
        SetUnit(context, 16);
        return set(meter != nullptr ? PAM_GetPhase(meter, k) * kDegreesPerRadian : 0.0);
    }
    if (Prefix(context, ".ampl")) {
        SetUnit(context, 9);
        return set(meter != nullptr ? PAM_GetAmplitude_dB(meter) : -9999.0);
    }
    if (Prefix(context, ".aspec")) {
        int i = 0;
        const int bins = meter != nullptr ? meter->NumBins : 0;
        if (const int error = OptionalIndex(context, &i, bins > 0 ? bins - 1 : 0); error != 0) {
            return error;
        }
        return set(meter != nullptr ? PAM_GetAmplitudeSpectrumBin(meter, i) : -9999.0);
    }
    if (Prefix(context, ".peak")) {
        int i = 0;
        if (const int error = OptionalIndex(context, &i, PAM_MAX_TONES - 1); error != 0) {
            return error;
        }
        const T_PamTone* tone = meter != nullptr ? &meter->Tones[i] : nullptr;
        if (Prefix(context, ".f")) {
            SetUnit(context, 17);
            return set(tone != nullptr ? tone->Frequency : 0.0);
        }
        if (Prefix(context, ".a")) {
            SetUnit(context, 9);
            return set(tone != nullptr ? tone->Amplitude : 0.0);
        }
        if (Prefix(context, ".i")) {
            if (result != nullptr) CLI_SetInt(result, tone != nullptr ? tone->Bin : 0);
            return 0;
        }
        return CLI_ERR_ARGUMENT_MISSING;
    }
    if (Prefix(context, ".freq")) return set(meter != nullptr ? PAM_GetFrequency(meter) : 0.0);
    if (Prefix(context, ".abs_phase")) {
        int k = 0;
        if (const int error = OptionalCount(context, &k); error != 0) return error;
        return set(meter != nullptr ? PAM_GetAbsPhase(meter, k) * kDegreesPerRadian : 0.0);
    }
    return CLI_ERR_COMPONENT_MISSING;
}

// --- counter. ---

int CLI_HandleCounter(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result == nullptr) return CLI_ERR_SYNTAX;
    const T_CounterTimer* counter = &SOUND_Counter;
    if (Word(context, "freq")) {
        CLI_SetDouble(result, counter != nullptr ? COUNTER_GetFrequency(counter, 0) : 0.0);
        return 0;
    }
    if (Word(context, "event_count")) {
        CLI_SetInt(result, counter != nullptr ? COUNTER_GetEventCount(counter, 0) : 0);
        return 0;
    }
    const char c = *context->pszCursor;
    if (c == 'e' || c == 'f') {
        // Members still to come: read as nothing.
        while (CLI_IsNotIdentChar(*context->pszCursor) == 0) ++context->pszCursor;
        return 0;
    }
    return (c >= 'a' && c <= 'z') ? CLI_ERR_COMMAND_UNKNOWN : 0;
}

int SOUND_RegisterMeterScriptHandlers()
{
    if (const int e = CLI_RegisterHandler("pam", CLI_HandlePam, 0); e != 0) return e;  // configuring checks for itself
    return CLI_RegisterHandler("counter.", CLI_HandleCounter, 0);
}
