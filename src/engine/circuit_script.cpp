// The circuit's script objects: oscillator frequencies, black-box parameters, trigger times.
#include "engine/circuit_script.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include "config/user_config.h"
#include "dsp/time_base.h"
#include "engine/blackboxes.h"
#include "engine/frequency_mixers.h"
#include "engine/tap_points.h"
#include "engine/trigger_times.h"
#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "script/values.h"

// Lets script text read and change oscillator frequencies, black-box members and trigger times. A
// handler takes words off the cursor in the shared context, checks the index where there is one,
// and then looks at its result pointer: with a result it stores a value there, without one it
// evaluates an expression and writes the outcome to UConfig, the running mixer or box, or the
// trigger times. CLI_Circuit only passes the cursor on to the oscillator or black-box handler.
// Since the steps share one cursor, the keyword tests have to stay in the order of the script's
// grammar. The handlers are reachable by keyword once CIRCUIT_RegisterScriptHandlers has run.
double CIRCUIT_AppliedMixerFrequency[2] = {0.0, 0.0};

namespace {

// Looks at the next character without taking it, so the keyword tests that follow still see the
// whole word.
char Next(const T_CLI_Context* context)
{
    return *context->pszCursor;
}

// Compares with the letters directly, so the answer depends on neither the locale nor the sign of
// char, as std::islower would.
bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// The error for a word that names nothing: -4 for a lower-case letter, else -1, with the
// letters that start a known word also giving -1.
int UnknownWord(const T_CLI_Context* context, const char* knownInitials)
{
    // With "f" as the known initials, a cursor at 'f' gives the syntax error and one at 'g' the
    // unknown-command error. A digit, a sign or the end of the text is a syntax error whatever the
    // initials are.
    const char c = Next(context);
    if (!IsLower(c)) return CLI_ERR_SYNTAX;
    for (const char* k = knownInitials; *k != '\0'; ++k) {
        if (*k == c) return CLI_ERR_SYNTAX;
    }
    return CLI_ERR_COMMAND_UNKNOWN;
}

void SetResult(T_CLI_Value* result, double value)
{
    if (result != nullptr) CLI_SetDouble(result, value);
}

// Selects which set of member names applies. CLI_Blackbox takes it from the keyword, and it also
// decides which error an unknown member gives.
enum class Group { Agc, Delay, Nbl };

// The value of a black-box member in function use; false for a name the group does not know.
bool ReadMember(Group group, const char* name, int index, double* value)
{
    // The index is used unchecked in both arrays; CLI_Blackbox has already limited it to 0 ..
    // CFG_NUM_BLACKBOXES - 1.
    const T_BlackboxConfig& c = UConfig.Blackbox[index];
    tSoundBlackbox& box = SOUND_Blackboxes[index];
    const std::string_view n(name);
    switch (group) {
    case Group::Agc:
        // These are stored settings except mom_gain, which is loaded from the running box and so
        // can change between two reads.
        if (n == "mode") *value = c.AGCMode;
        else if (n == "tgt_level") *value = c.AGCTargetLevel;
        else if (n == "min_gain") *value = c.AGCMinGain;
        else if (n == "max_gain") *value = c.AGCMaxGain;
        else if (n == "mom_gain") *value = box.AgcGain.load();
        else if (n == "attack") *value = c.AGCCustomAttack;
        else if (n == "decay") *value = c.AGCCustomDecay;
        else return false;
        return true;
    case Group::Delay:
        if (n == "sec") *value = c.DelaySeconds;
        else if (n == "enabled") *value = (c.CompType & CFG_BB_DELAY_LINE) != 0 ? 1.0 : 0.0;
        else if (n == "input_factor") *value = c.InputGain;
        else if (n == "feedback_factor") *value = c.FeedbackGain;
        else if (n == "bypass_factor") *value = c.BypassGain;
        else return false;
        return true;
    case Group::Nbl:
        // Both names read the running blanker; nothing in this group comes from UConfig.
        if (n == "avrg") *value = box.NoiseBlanker.GetAveragePower();
        else if (n == "avrg_dBfs") *value = box.NoiseBlanker.GetAverageLevel_dB();
        else return false;
        return true;
    }
    return false;
}

// Sets a black-box member; false for a name the group does not know. Settings are taken over
// by the running box when it compares its copy; the momentary gain and the blanker's average
// go to the running box through its atomics.
bool WriteMember(Group group, const char* name, int index, double value)
{
    T_BlackboxConfig& c = UConfig.Blackbox[index];
    tSoundBlackbox& box = SOUND_Blackboxes[index];
    const std::string_view n(name);
    switch (group) {
    case Group::Agc:
        if (n == "mode") c.AGCMode = CLI_TruncToInt32(value);
        else if (n == "tgt_level") c.AGCTargetLevel = value;
        else if (n == "min_gain") c.AGCMinGain = value;
        else if (n == "max_gain") c.AGCMaxGain = value;
        else if (n == "mom_gain") {
            // The request is what the box is asked to take over. AgcGain is stored as well because
            // ReadMember loads that one, so a read just after the write already gives the new gain
            // unless the box has stored another meanwhile.
            box.AgcGainRequest.store(value);
            box.AgcGain.store(value);
        } else if (n == "attack") c.AGCCustomAttack = value;
        else if (n == "decay") c.AGCCustomDecay = value;
        else return false;
        return true;
    case Group::Delay:
        if (n == "sec") c.DelaySeconds = value;
        else if (n == "enabled") {
            // Changes just the one bit, so the other parts of CompType stay as they are. A value
            // such as 0.5 also enables the delay, since only zero clears the bit.
            if (value != 0.0) c.CompType |= CFG_BB_DELAY_LINE;
            else c.CompType &= ~CFG_BB_DELAY_LINE;
        } else if (n == "input_factor") c.InputGain = value;
        else if (n == "feedback_factor") c.FeedbackGain = value;
        else if (n == "bypass_factor") c.BypassGain = value;
        else return false;
        return true;
    case Group::Nbl:
        if (n == "avrg") box.NoiseBlanker.SetAveragePower(value);
        else if (n == "avrg_dBfs") box.NoiseBlanker.SetAverageLevel_dB(value);
        else return false;
        return true;
    }
    return false;
}

// The time in optional parentheses; an evaluation error is not reported, the time is then 0.
double ParseOptionalTime(T_CLI_Context* context)
{
    if (!CLI_SkipChar(context, '(')) return 0.0;
    // Kept because a failed evaluation may stop anywhere in the text. Going back to this point and
    // skipping the balanced length lets parsing resume behind the bad expression.
    const char* start = context->pszCursor;
    double t = 0.0;
    if (CLI_EvalDouble(context, &t) != 0) {
        t = 0.0;
        context->pszCursor = start + CLI_ScanBalancedLength(start);
    }
    // The outcome is ignored, so a missing closing parenthesis is no error.
    CLI_SkipChar(context, ')');
    return t;
}

}  // namespace

int CLI_Circuit(T_CLI_Context* context, T_CLI_Value* result)
{
    if (Next(context) == 'b') {
        // Only the short word leads to the black boxes here.
        if (CLI_CheckKeyword(context, "bb")) return CLI_Blackbox(context, result);
        // Returned directly, because UnknownWord with its empty list of initials would call a word
        // starting with 'b' an unknown command.
        return CLI_ERR_SYNTAX;
    }
    if (CLI_CheckPrefix(context, "osc")) return CLI_CircuitOscillator(context, result);
    return UnknownWord(context, "");
}

int CLI_CircuitOscillator(T_CLI_Context* context, T_CLI_Value* result)
{
    int index = 0;
    // The limit of 1 matches the two entries of CIRCUIT_AppliedMixerFrequency, which is indexed
    // below without a further check.
    const int indexError = CLI_ParseIndex(context, &index, 0, 1);
    if (indexError != 0) return indexError;
    CLI_SkipChar(context, '.');
    if (!CLI_CheckKeyword(context, "freq")) return UnknownWord(context, "f");
    T_FreqMixerConfig& mixer = UConfig.Mixer[index];
    if (result != nullptr) {
        CLI_SetDouble(result, mixer.MixerFrequency);
        return 0;
    }
    CLI_CheckAssignment(context);
    // "1.5k" means 1500 Hz here.
    const int32_t oldUnitSuffixes = context->iUnitSuffixes;
    context->iUnitSuffixes = 1;
    double frequency = 0.0;
    const int error = CLI_EvalDouble(context, &frequency);
    // Restored before the error is looked at; otherwise a failed evaluation would leave the
    // suffixes switched on for later expressions.
    context->iUnitSuffixes = oldUnitSuffixes;
    if (error != 0) return error;
    // Nothing is written until the evaluation has succeeded, so a bad expression leaves both the
    // setting and the running mixer alone.
    mixer.MixerFrequency = frequency;
    SOUND_SetMixerFrequency(&SOUND_FreqMixers[index], static_cast<float>(frequency));
    // Holds the double and not the float given to the mixer, so it compares equal to the setting.
    // A value like 0.1 changes when it is narrowed to float.
    CIRCUIT_AppliedMixerFrequency[index] = frequency;
    return 0;
}

int CLI_Blackbox(T_CLI_Context* context, T_CLI_Value* result)
{
    int index = 0;
    const int indexError = CLI_ParseIndex(context, &index, 0, CFG_NUM_BLACKBOXES - 1);
    if (indexError != 0) return indexError;
    CLI_SkipChar(context, '.');
    if (CLI_CheckKeyword(context, "dc_offset")) {
        // The offset is a measured value that can only be read; command use is a syntax error.
        if (result == nullptr) return CLI_ERR_SYNTAX;
        CLI_SetDouble(result, SOUND_Blackboxes[index].DcAverage);
        return 0;
    }
    Group group;
    if (CLI_CheckKeyword(context, "agc")) group = Group::Agc;
    else if (CLI_CheckKeyword(context, "delay")) group = Group::Delay;
    else if (CLI_CheckKeyword(context, "nbl")) group = Group::Nbl;
    else return UnknownWord(context, "adn");
    CLI_SkipChar(context, '.');
    // Fifteen characters and the terminator: the longest member name, "feedback_factor", just
    // fits.
    char name[16];
    if (CLI_ParseIdentifier(context, name, 15) == 0) return CLI_ERR_COMPONENT_MISSING;
    const int unknown = group == Group::Agc ? CLI_ERR_SYNTAX : CLI_ERR_COMPONENT_UNKNOWN;
    if (result != nullptr) {
        double value = 0.0;
        if (!ReadMember(group, name, index, &value)) return unknown;
        CLI_SetDouble(result, value);
        return 0;
    }
    CLI_CheckAssignment(context);
    double value = 0.0;
    const int error = CLI_EvalDouble(context, &value);
    if (error != 0) return error;
    // The name is checked only after the expression has been evaluated, so when both are wrong the
    // evaluation error is the one returned.
    return WriteMember(group, name, index, value) ? 0 : unknown;
}

int CLI_Trigger(T_CLI_Context* context, T_CLI_Value* result)
{
    if (CLI_CheckKeyword(context, "now")) {
        // Also in an expression: it records, and gives no result of its own.
        if (result != nullptr && CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        const T_SoundAudioTime audioTime = SOUND_AudioTime.Read();
        SOUND_AddTriggerTime(audioTime.UnixTime);
        return 0;
    }
    if (!CLI_CheckKeyword(context, "time")) return UnknownWord(context, "nt");
    bool local = false;
    if (CLI_SkipChar(context, '.')) {
        if (!CLI_CheckKeyword(context, "local")) return CLI_ERR_SYNTAX;
        local = true;
    }
    // Parsed ahead of the result test because both uses accept the parentheses.
    const double t = ParseOptionalTime(context);
    const double localOffset = local ? TIM_LocalTimeOffset.load() : 0.0;
    if (result != nullptr) {
        // The offset goes onto every result, "none" (-1) included, so that a caller comparing
        // local times compares like with like.
        SetResult(result, SOUND_GetNextTriggerTime(t) + localOffset);
        return 0;
    }
    // Trigger times are kept without the local offset, so it is taken off here: with an offset of
    // 3600, a local time of 10000 is stored as 6400.
    SOUND_AddTriggerTime(static_cast<long double>(t - localOffset));
    return 0;
}

int CIRCUIT_RegisterScriptHandlers()
{
    // Handlers and keywords are paired by position, so a new entry needs the same place in both
    // arrays and a higher loop limit.
    const T_CLI_Handler handlers[] = {CLI_Circuit, CLI_Blackbox, CLI_Trigger};
    const char* const keywords[] = {"circuit", "blackbox", "trigger"};
    for (int i = 0; i < 3; ++i) {
        const int error = CLI_RegisterHandler(keywords[i], handlers[i], CLI_HANDLER_SIDE_EFFECT_COMMAND);
        // Stops at the first failure; keywords registered before it are not taken back here.
        if (error != 0) return error;
    }
    return 0;
}
