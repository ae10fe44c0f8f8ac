// The generator's script object: oscillator frequency, amplitude, level and burst length, and
// the generator's on/off switch.
#include "engine/generator_script.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "config/user_config.h"
#include "engine/signal_generator.h"
#include "script/interpreter_context.h"
#include "script/handler_registry.h"
#include "script/scanner.h"
#include "script/values.h"
#include "util/units.h"

// Lets scripts read and assign the generator's settings. CLI_Generator parses the oscillator index
// and the member name, then either returns the value through ReadMember or evaluates the assigned
// expression and passes it to WriteMember. Most members live in the user configuration, while the
// burst counter belongs to the running oscillator. The hook is called only after an assignment
// that changed something the window shows.
void (*GENERATOR_WindowRefreshHook)() = nullptr;

namespace {

enum class Member { Ampl, Freq, Level, On, TriggerCycles };

// -4 for a word whose first letter starts no member, -1 for other words and for anything that
// does not begin with a lower-case letter.
int ParseMember(T_CLI_Context* context, Member* member)
{
    // Kept for the error code when no keyword matches: "foo" shares its first letter with "freq"
    // and gives the syntax error, "xyz" the unknown command.
    const char c = *context->pszCursor;
    if (c < 'a' || c > 'z') return CLI_ERR_SYNTAX;
    if (CLI_CheckKeyword(context, "ampl")) *member = Member::Ampl;
    else if (CLI_CheckKeyword(context, "freq")) *member = Member::Freq;
    else if (CLI_CheckKeyword(context, "level")) *member = Member::Level;
    else if (CLI_CheckKeyword(context, "on")) *member = Member::On;
    else if (CLI_CheckKeyword(context, "trigger_cycles")) *member = Member::TriggerCycles;
    else if (c == 'a' || c == 'f' || c == 'l' || c == 'o' || c == 't') return CLI_ERR_SYNTAX;
    else return CLI_ERR_COMMAND_UNKNOWN;
    return 0;
}

double ReadMember(Member member, int index)
{
    const T_OscillatorConfig& osc = UConfig.Generator.Osc[index];
    switch (member) {
    case Member::Ampl: return osc.SinAmpl;
    case Member::Freq: return osc.SinFreq;
    // The level has no storage of its own: it is the amplitude in dB, so assigning either member
    // changes what the other reads.
    case Member::Level: return UTL_LinToDb(osc.SinAmpl);
    case Member::On: return UConfig.StartSignalGenerator != 0 ? 1.0 : 0.0;
    case Member::TriggerCycles: return GENERATOR_Oscillators[index].BurstCounter.load();
    }
    return 0.0;
}

// Writes the member; returns whether the window shows something new, or -8 through *error for
// a burst length that no 32-bit counter holds (the counter keeps its value).
bool WriteMember(Member member, int index, double value, int* error)
{
    T_OscillatorConfig& osc = UConfig.Generator.Osc[index];
    // Stays null only for On and TriggerCycles, which return inside the switch; a new member must
    // set it or return there as well.
    double* field = nullptr;
    double newValue = value;
    switch (member) {
    case Member::Ampl: field = &osc.SinAmpl; break;
    case Member::Freq: field = &osc.SinFreq; break;
    case Member::Level:
        field = &osc.SinAmpl;
        newValue = UTL_DbToLin(value);
        break;
    case Member::On: {
        // NaN fails the comparison and switches the generator off.
        const int32_t on = value > 0.0 ? 1 : 0;
        const bool changed = on != UConfig.StartSignalGenerator;
        UConfig.StartSignalGenerator = on;
        return changed;
    }
    case Member::TriggerCycles:
        // Written so that NaN is refused as well; -2147483648 itself is also refused, since its
        // magnitude equals the limit. Without the test the cast below would be undefined.
        if (!(std::fabs(value) < 2147483648.0)) {
            *error = CLI_ERR_ILLEGAL_VALUE;
            return false;
        }
        // The cast drops the fraction: 2.9 stores 2.
        GENERATOR_Oscillators[index].BurstCounter.store(static_cast<int32_t>(value));
        return false;
    }
    const bool changed = *field != newValue;
    *field = newValue;
    // Set even when the value is the same; only the window refresh depends on a real change.
    osc.ParamsChanged = 1;
    return changed;
}

}  // namespace

int CLI_Generator(T_CLI_Context* context, T_CLI_Value* result)
{
    int index = 0;
    const int indexError = CLI_ParseIndex(context, &index, 0, CFG_NUM_OSCILLATORS - 1);
    if (indexError != 0) return indexError;
    CLI_SkipChar(context, '.');
    Member member = Member::Ampl;
    const int memberError = ParseMember(context, &member);
    if (memberError != 0) return memberError;
    // A query ends here, before anything is evaluated or written.
    if (result != nullptr) {
        CLI_SetDouble(result, ReadMember(member, index));
        return 0;
    }
    CLI_CheckAssignment(context);
    // "1.5k" means 1500 Hz for the frequency.
    const int32_t oldUnitSuffixes = context->iUnitSuffixes;
    if (member == Member::Freq) context->iUnitSuffixes = 1;
    double value = 0.0;
    int error = CLI_EvalDouble(context, &value);
    // Restored before the error check, so that a failed expression does not leave the suffixes
    // switched on for the rest of the script.
    context->iUnitSuffixes = oldUnitSuffixes;
    if (error != 0) return error;
    const bool changed = WriteMember(member, index, value, &error);
    if (changed && GENERATOR_WindowRefreshHook != nullptr) GENERATOR_WindowRefreshHook();
    return error;
}

int GENERATOR_RegisterScriptHandler()
{
    return CLI_RegisterHandler("generator", CLI_Generator, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
