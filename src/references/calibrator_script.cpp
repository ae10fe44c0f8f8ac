// The calibrators' script objects: members dispatched on their first letter, each a value of
// the record read as a double.
#include "references/calibrator_script.h"

#include "references/freq_calibrator.h"
#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "script/values.h"

namespace {

struct Member {
    const char* name;
    double (*read)(const T_FREQ_CALIBRATOR& c);
};

// In the order they are tried: "avrg" before "ampl", "fc" before "fr", "sr" before "systimediff".
const Member kSrMembers[] = {
    {"sr", [](const T_FREQ_CALIBRATOR& c) { return c.CurrentRate; }},
    {"avrg", [](const T_FREQ_CALIBRATOR& c) { return c.AveragedRate; }},
    {"fc", [](const T_FREQ_CALIBRATOR& c) { return c.MeasuredCarrier; }},
    {"fr", [](const T_FREQ_CALIBRATOR& c) { return c.RefFrequency; }},
    {"ampl", [](const T_FREQ_CALIBRATOR& c) { return c.RefAmplitude; }},
    {"delta_phi", [](const T_FREQ_CALIBRATOR& c) { return c.DeltaPhi; }},
    {"systimediff", [](const T_FREQ_CALIBRATOR& c) { return PULSEDET_GetPublishedTimes(&c.PulseDetector).SystemMinusGps; }},
};

const Member kFoMembers[] = {
    {"avrg", [](const T_FREQ_CALIBRATOR& c) { return c.AverageOffset; }},
    {"delta_phi", [](const T_FREQ_CALIBRATOR& c) { return c.DeltaPhi; }},
    {"fc", [](const T_FREQ_CALIBRATOR& c) { return c.NcoFrequency; }},
};

template <size_t N>
int Interpret(const T_FREQ_CALIBRATOR& cal, const Member (&members)[N], T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    const char first = *context->pszCursor;
    if (first < 'a' || first > 'z') return CLI_ERR_SYNTAX;
    bool letterKnown = false;
    for (const Member& m : members) {
        if (m.name[0] != first) continue;
        letterKnown = true;
        if (CLI_CheckKeyword(context, m.name) == 0) continue;
        if (result != nullptr) CLI_SetDouble(result, m.read(cal));
        return 0;
    }
    return letterKnown ? CLI_ERR_SYNTAX : CLI_ERR_COMMAND_UNKNOWN;
}

}  // namespace

int SRCAL_InterpretObject(T_CLI_Context* context, T_CLI_Value* result)
{
    return Interpret(SRCalibrator, kSrMembers, context, result);
}

int FOCAL_InterpretObject(T_CLI_Context* context, T_CLI_Value* result)
{
    return Interpret(FOCalibrator, kFoMembers, context, result);
}

int SRCAL_RegisterScriptHandlers()
{
    const int error = CLI_RegisterHandler("sr_cal", SRCAL_InterpretObject, 0);
    return error != 0 ? error : CLI_RegisterHandler("fo_cal", FOCAL_InterpretObject, 0);
}
