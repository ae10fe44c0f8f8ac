// The script's system objects. Programs are started from an argument vector by posix_spawn,
// never through a shell, so nothing in a script's text is taken as shell syntax; URLs and
// files go to the desktop's handler as one argument.
#include "script/system_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/input_devices.h"
#include "config/user_config.h"
#include "dsp/frequency_counter.h"
#include "dsp/phase_ampl_meter.h"
#include "platform/process_spawn.h"
#include "platform/program_folders.h"
#include "script/interpreter.h"
#include "script/script_hooks.h"

int32_t CLI_EditDialogOpen = 0;
double CLI_SdrFrequency = 0.0;
int32_t CLI_PttPortOutputs[3] = {0, 0, 0};

namespace {

constexpr int kTextSize = 256;    // 255 characters and the terminator
constexpr int kAnchorSize = 80;   // 79 characters
constexpr int kNameSize = 33;     // a variable name of 32 characters

constexpr const char* kNodeNames[] = {"-",  "L1", "R1", "L5", "R5", "L2", "R2", "L3", "R3",
                                      "L4", "R4", "L0", "R0", "L6", "R6", "FFT-in", "X0",
                                      "Y0", "Z0", "X1", "Y1", "Z1", "X6", "Y6", "Z6"};
constexpr int kNumNodeNames = sizeof kNodeNames / sizeof kNodeNames[0];

// Sets a context field for the scope and restores it on every path.
class FieldScope {
public:
    FieldScope(int32_t* field, int32_t value) : field_(field), saved_(*field) { *field = value; }
    ~FieldScope() { *field_ = saved_; }
    FieldScope(const FieldScope&) = delete;
    FieldScope& operator=(const FieldScope&) = delete;

private:
    int32_t* field_;
    int32_t saved_;
};

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// A whole word at the cursor, consumed.
bool Word(T_CLI_Context* context, const char* word)
{
    return CLI_CheckKeyword(context, word) != 0;
}

// The leading characters at the cursor, consumed (no blank skipping).
bool Prefix(T_CLI_Context* context, const char* text)
{
    const std::size_t n = std::strlen(text);
    if (std::strncmp(context->pszCursor, text, n) != 0) return false;
    context->pszCursor += n;
    return true;
}

// A string expression in the string mode.
int EvalText(T_CLI_Context* context, int mode, char* buffer, int size)
{
    FieldScope scope(&context->iStringMode, mode);
    const int length = CLI_EvalString(context, buffer, size);
    return length < 0 ? length : 0;
}

int SetText(T_CLI_Value* result, const char* text)
{
    if (result == nullptr) return 0;
    return CLI_SetString(result, text) != 0 ? 0 : CLI_ERR_OUT_OF_MEMORY;
}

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

constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace

const char* CLI_GetNodeShortName(int id)
{
    if (id >= 0 && id < kNumNodeNames) return kNodeNames[id];
    switch (id) {
        case 0x101: return "L1R1";
        case 0x103: return "L5R5";
        case 0x105: return "L2R2";
        case 0x107: return "L3R3";
        case 0x109: return "L4R4";
        case 0x10B: return "L0R0";
        case 0x10D: return "L6R6";
        default: return "??";
    }
}

int CLI_ParseNodeName(const char* text)
{
    if (text == nullptr) return -1;
    for (int id = 0; id < kNumNodeNames; ++id) {
        if (std::strncmp(text, kNodeNames[id], 2) != 0) continue;
        if (text[0] != '\0' && text[1] != '\0' && (text[2] == 'R' || text[2] == 'Y') &&
            text[3] == text[1]) {
            return id + 0x100;
        }
        return id;
    }
    return -1;
}

// --- exec ---

int CLI_HandleExec(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    char commandLine[kTextSize];
    const int error = EvalText(context, CLI_STRING_QUOTE_ESCAPES, commandLine, kTextSize);
    if (error != 0) return error;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    if (CLI_CheckSideEffectAllowed(context) != 0) return 0;  // remote callers start nothing
    const int failure = PLAT_StartDetachedProgram(commandLine, nullptr);
    if (failure == 0) return 0;
    char text[kTextSize];
    const char* reason = strerror_r(failure, text, sizeof text);
    std::snprintf(CLI_ErrorText, sizeof CLI_ErrorText, "%.254s", reason);
    return CLI_ERR_EXEC_FAILED;
}

// --- edit ---

namespace {

int RunEdit(T_CLI_Context* context)
{
    CLI_SkipChar(context, '(');
    CLI_SkipSpaces(context);
    char name[kNameSize];
    if (CLI_ParseIdentifier(context, name, kNameSize - 1) <= 0) return CLI_ERR_ARGUMENT_MISSING;
    const uint32_t type = CLI_ParseTypeSuffix(context, CLI_TYPE_DOUBLE);
    T_CLI_Variable* variable = CLI_FindOrCreateVariable(name, type);
    if (variable == nullptr) return CLI_ERR_ARGUMENT_MISSING;

    char text[kTextSize] = "";
    const T_CLI_Value& v = variable->value;
    if (v.iType == CLI_TYPE_INT) {
        std::snprintf(text, sizeof text, "%d", v.iValue);
    } else if (v.iType == CLI_TYPE_DOUBLE) {
        CLI_FormatNumber("#0.##", v.dblValue, text, kTextSize - 1);
    } else if (v.iType == CLI_TYPE_STRING && v.pszString != nullptr) {
        std::snprintf(text, sizeof text, "%s", v.pszString);
    }

    char caption[kTextSize];
    std::snprintf(caption, sizeof caption, "Telvoro-script: Edit %s", name);
    char label1[kTextSize] = "";
    char label2[kTextSize] = "";
    {
        FieldScope mode(&context->iStringMode, CLI_STRING_C_ESCAPES);
        if (CLI_SkipComma(context)) {
            int error = EvalText(context, CLI_STRING_C_ESCAPES, caption, kTextSize);
            if (error == 0 && CLI_SkipComma(context)) {
                error = EvalText(context, CLI_STRING_C_ESCAPES, label1, kTextSize);
            }
            if (error == 0 && CLI_SkipComma(context)) {
                error = EvalText(context, CLI_STRING_C_ESCAPES, label2, kTextSize);
            }
            if (error != 0) return error;
        }
    }
    if (CLI_SkipComma(context)) {
        double flags = 0.0;  // read, without effect
        const int error = CLI_EvalDouble(context, &flags);
        if (error != 0) return error;
    }
    CLI_SkipChar(context, ')');

    context->iWaitingInDialog = 1;
    const int answer = CLI_Hooks.RunInputDialog != nullptr
                           ? CLI_Hooks.RunInputDialog(caption, label1, label2, text, kTextSize)
                           : 0;
    context->iWaitingInDialog = 0;
    if (answer != 1) return 0;
    if (variable->value.iType == CLI_TYPE_STRING) {
        return CLI_SetString(&variable->value, text) != 0 ? 0 : CLI_ERR_OUT_OF_MEMORY;
    }
    T_CLI_Context reader = *context;  // reads the typed number without moving the script's cursor
    reader.pszCursor = text;
    CLI_SkipSpaces(&reader);
    const double x = CLI_ParseDouble(&reader);
    if (variable->value.iType == CLI_TYPE_INT) {
        CLI_SetInt(&variable->value, CLI_TruncToInt32(x));
    } else {
        CLI_SetDouble(&variable->value, x);
    }
    return 0;
}

}  // namespace

int CLI_HandleEdit(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result != nullptr) CLI_SetDouble(result, 0.0);
    if (CLI_EditDialogOpen != 0) return CLI_ERR_RECURSIVE_CALL;
    CLI_EditDialogOpen = 1;
    const int error = RunEdit(context);
    CLI_EditDialogOpen = 0;
    return error;
}

// --- rct ---

int CLI_HandleRct(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    if (Prefix(context, "freq")) {
        if (result != nullptr) {
            CLI_SetDouble(result, CLI_Hooks.GetRigFrequency != nullptr ? CLI_Hooks.GetRigFrequency()
                                                                        : 0.0);
            return 0;
        }
        if (!CLI_CheckAssignment(context)) return 0;
        double frequency = 0.0;
        {
            FieldScope units(&context->iUnitSuffixes, 1);
            const int error = CLI_EvalDouble(context, &frequency);
            if (error != 0) return error;
        }
        if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        if (CLI_Hooks.SetRigFrequency == nullptr || CLI_Hooks.SetRigFrequency(frequency) < 0) {
            return CLI_ERR_COMMUNICATION;
        }
        return 0;
    }
    if (Prefix(context, "send")) {
        if (result != nullptr) return CLI_ERR_SYNTAX;
        char text[kTextSize];
        int length = 0;
        {
            FieldScope mode(&context->iStringMode, CLI_STRING_C_ESCAPES);
            CLI_SkipChar(context, '(');
            length = CLI_EvalListToText(context, text, kTextSize - 1);
        }
        if (length < 0) return length;
        CLI_SkipChar(context, ')');
        if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        if (CLI_Hooks.WriteRadioPort == nullptr || CLI_Hooks.WriteRadioPort(text) < 0) {
            return CLI_ERR_COMMUNICATION;
        }
        return 0;
    }
    if (Prefix(context, "mode_string")) {
        if (result == nullptr) return CLI_ERR_SYNTAX;
        const char* mode = CLI_Hooks.RigModeName != nullptr ? CLI_Hooks.RigModeName() : "";
        char text[kTextSize];
        std::snprintf(text, sizeof text, "%s", mode != nullptr ? mode : "");
        return SetText(result, text);
    }
    return CLI_ERR_SYNTAX;
}

// --- sdr ---

int CLI_HandleSdr(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    if (!Word(context, "freq")) return CLI_ERR_SYNTAX;
    FieldScope units(&context->iUnitSuffixes, 1);
    if (result != nullptr) {
        CLI_SetDouble(result, CLI_SdrFrequency);
        return 0;
    }
    if (!CLI_CheckAssignment(context)) return 0;
    double x = 0.0;
    const int error = CLI_EvalDouble(context, &x);
    if (error != 0) return error;
    if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
    const double frequency = static_cast<double>(CLI_TruncToInt64(x + 0.5));
    if (frequency == CLI_SdrFrequency) return 0;
    CLI_SdrFrequency = frequency;
    if (CLI_Hooks.TuneReceiver != nullptr) CLI_Hooks.TuneReceiver(frequency);
    return 0;
}

// --- ptt_port ---

int CLI_HandlePttPort(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    const int line = CLI_CheckKeywordList(context, "cts,dcd,dsr,ri,dtr,rts,txd");
    if (line < 0) return CLI_ERR_SYNTAX;
    auto readLine = [line] {
        return CLI_Hooks.GetPttPortLine != nullptr ? (CLI_Hooks.GetPttPortLine(line) != 0 ? 1 : 0)
                                                   : 0;
    };
    if (line <= CLI_PTT_LINE_DCD) {
        if (result != nullptr) CLI_SetInt(result, readLine());
        return 0;
    }
    if (line <= CLI_PTT_LINE_RI) {
        const int state = readLine();
        if (result != nullptr) CLI_SetInt(result, state);
        return 0;
    }
    int32_t& output = CLI_PttPortOutputs[line - CLI_PTT_LINE_DTR];
    if (result == nullptr && CLI_CheckAssignment(context)) {
        int error = 0;
        const int32_t value = CLI_EvalInt(context, &error);
        if (error != 0) return error;
        if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        output = (value != 0 && value != CLI_INVALID_INT) ? 1 : 0;
        if (CLI_Hooks.SetPttPortLine != nullptr) CLI_Hooks.SetPttPortLine(line, output);
        return 0;
    }
    if (result != nullptr) CLI_SetInt(result, output);
    return 0;
}

// --- pam ---

namespace {

// "(" frequency "," [MSK|CW] bandwidth ["," parameter ["," tap point]] ")".
int ConfigureMeter(T_CLI_Context* context, T_PhaseAmplMeter* meter)
{
    const bool relative = CLI_CheckRfPrefix(context) != 0;
    double frequency = 0.0;
    int error = CLI_EvalDouble(context, &frequency);
    if (error != 0) return error;
    if (relative && CLI_Hooks.RadioFrequency != nullptr) frequency -= CLI_Hooks.RadioFrequency();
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
    const double rate = CLI_Hooks.NodeSampleRate != nullptr ? CLI_Hooks.NodeSampleRate(node) : 0.0;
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
    T_PhaseAmplMeter* meter = CLI_Hooks.PhaseAmplMeter != nullptr ? CLI_Hooks.PhaseAmplMeter(n)
                                                                   : nullptr;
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
    const T_CounterTimer* counter = CLI_Hooks.Counter != nullptr ? CLI_Hooks.Counter() : nullptr;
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
    return IsLower(c) ? CLI_ERR_COMMAND_UNKNOWN : 0;
}

// --- stream ---

int CLI_HandleStream(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    CLI_SkipChar(context, '.');
    if (Word(context, "start_input")) {
        if (CLI_Hooks.RequestStreamInput != nullptr) CLI_Hooks.RequestStreamInput(1);
        return 0;
    }
    if (Word(context, "stop_input")) {
        if (CLI_Hooks.RequestStreamInput != nullptr) CLI_Hooks.RequestStreamInput(2);
        return 0;
    }
    return CLI_ERR_COMMAND_UNKNOWN;
}

// --- system ---

namespace {

int Browse(T_CLI_Context* context)
{
    if (!CLI_SkipChar(context, '(')) return 0;
    char target[kTextSize];
    char anchor[kAnchorSize] = "";
    int error = EvalText(context, CLI_STRING_QUOTE_ESCAPES, target, kTextSize);
    if (error == 0 && CLI_SkipComma(context)) {
        error = EvalText(context, CLI_STRING_QUOTE_ESCAPES, anchor, kAnchorSize);
    }
    if (error != 0) return error;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
    if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
    std::string page = target;
    if (anchor[0] != '\0') page += std::string("#") + anchor;
    if (!page.empty()) PLAT_OpenWithDesktop(page);  // the result is 0 whatever happens
    return 0;
}

}  // namespace

int CLI_HandleSystem(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    CLI_SkipSpaces(context);
    const char c = *context->pszCursor;
    if (!IsLower(c)) return CLI_ERR_SYNTAX;
    if (Word(context, "browse")) return result == nullptr ? Browse(context) : 0;
    if (Word(context, "exe_dir")) {
        char text[kTextSize];
        std::snprintf(text, sizeof text, "%s", PLAT_GetProgramDirectory().c_str());
        return SetText(result, text);
    }
    if (Word(context, "info")) {
        char text[80];
        std::snprintf(text, sizeof text, "%d free vars, %d free strings", CLI_CountFreeVariables(),
                      CLI_CountFreeStrings());
        return SetText(result, text);
    }
    if (c == 'b' || c == 'e' || c == 'i') return CLI_ERR_SYNTAX;
    return CLI_ERR_COMMAND_UNKNOWN;
}

void CLI_RegisterSystemHandlers()
{
    CLI_RegisterHandler("exec", CLI_HandleExec, CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("edit", CLI_HandleEdit, CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("rct", CLI_HandleRct, CLI_HANDLER_SIDE_EFFECT_COMMAND);
    CLI_RegisterHandler("sdr", CLI_HandleSdr, CLI_HANDLER_SIDE_EFFECT_COMMAND);
    CLI_RegisterHandler("ptt_port", CLI_HandlePttPort, CLI_HANDLER_SIDE_EFFECT_COMMAND);
    CLI_RegisterHandler("pam", CLI_HandlePam, 0);  // configuring checks for itself
    CLI_RegisterHandler("counter.", CLI_HandleCounter, 0);
    CLI_RegisterHandler("stream", CLI_HandleStream, CLI_HANDLER_SIDE_EFFECT_COMMAND);
    CLI_RegisterHandler("system", CLI_HandleSystem, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
