// The conditional-action pass, its run state, the table's text form and "ca".
#include "script/conditional_actions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "config/user_config.h"
#include "dsp/spectrum_feed.h"
#include "script/conditional_action_events.h"
#include "script/interpreter.h"
#include "script/periodic_action_window.h"
#include "util/error_history.h"
#include "util/qfile.h"

// Evaluates a table of IF/THEN lines and runs the reactions of the true ones. A pass first moves
// the raised events into their Seen copies, then walks the lines, honouring pause, breakpoints and
// single step, and keeps the outcome in ConditionLineFlags. g_lastContext links passes: while it
// waits in a dialog, a new pass ends before touching the table. The spectrum feed can start passes
// through TakeSpectrumLine. The remaining functions convert the table to and from text, format
// variable values for display and serve the "ca." commands.
int32_t ConditionLineFlags[CA_NUM_LINES] = {};
int32_t ConditionFlagsChanged = 0;
int32_t ConditionBreakpoints[CA_NUM_LINES] = {};
int32_t ConditionalActionsPaused = 0;
int32_t ConditionSingleStep = 0;
int32_t ConditionHaltLine = -1;
int32_t ConditionLastStepLine = -1;
int32_t ConditionStoppedAt = -1;
int32_t CondTestResultState = CA_RESULT_NOTHING;
std::string ConditionWatchText;
T_CondActionView CA_View{};

namespace {

constexpr int kMessageSize = 256;
constexpr int kNearLength = 10;
constexpr int kMaxConditionLength = 254;
// One character less than the field, which leaves room for the terminating zero.
constexpr int kMaxReactionLength = CFG_ACTION_COMMAND_SIZE - 1;
constexpr int kMaxFileLine = 1023;

// The context of the last condition or reaction a pass ran: a pass must not touch it while
// it waits in a modal dialog, or the waiting reaction would lose its place.
T_CLI_Context* g_lastContext = nullptr;

// The main analyser's lines, taken from the spectrum feed: each raises the new-spectrum event,
// and with per-spectrum actions the actions run once per line, before anything else sees it.
T_SpectrumFeedReader g_spectrumReader{0, 0, 0};

void TakeSpectrumLine(int analyser)
{
    // The analyser is tested first, so a call for another analyser does not take a line from the
    // reader.
    if (analyser != 0 || !SPECFEED_Take(&g_spectrumReader)) return;
    NewSpectrumEvent = 1;
    // Without the per-spectrum option the event simply stays raised until another caller starts a
    // pass.
    if ((UConfig.ConditionalActions.Active & CFG_COND_ACTIONS_PER_SPECTRUM) != 0) {
        RunConditionalActions();
        PERISCED_RefreshStatusWhenVisible();
    }
}

// The comma expression registers the consumer during static initialisation; the constant itself
// merely gives that call a place to run.
const bool g_lineStepRegistered = (SPECFEED_AddConsumer(TakeSpectrumLine, 10), true);

// A line is unused when its condition is empty or starts with a blank or control character, even
// if text follows. The unsigned cast keeps bytes from 128 up from looking negative.
bool IsUsed(const char* condition)
{
    return static_cast<unsigned char>(condition[0]) > 32;
}

bool Waiting()
{
    return g_lastContext != nullptr && g_lastContext->iWaitingInDialog != 0;
}

// "%s in condition[%d]" and ", near " with up to 10 characters from the error's place.
std::string DescribeError(const T_CLI_Context* context, int error, const char* what, int line,
                          const char* text)
{
    char message[kMessageSize];
    int n = std::snprintf(message, sizeof message, "%s in %s[%d]",
                          CLI_ErrorCodeToString(context, error), what, line + 1);
    const char* at = context->pszCursor;
    const std::size_t length = std::strlen(text);
    // The cursor is quoted only if it lies inside this text; at the terminating zero, or in
    // another buffer, the message ends after the line number.
    if (n > 0 && at != nullptr && at >= text && at < text + length) {
        std::snprintf(message + n, sizeof message - static_cast<std::size_t>(n), ", near %.*s",
                      kNearLength, at);
    }
    return message;
}

// Without a connected view the result state stays unchanged as well, so an error is marked as
// shown only when it was.
void ShowError(const std::string& message)
{
    if (CA_View.ShowResult == nullptr) return;
    CA_View.ShowResult(message.c_str(), CA_COLOUR_ERROR);
    CondTestResultState = CA_RESULT_ERROR;
}

// Runs line i's reaction; sets or clears the reaction's error bit.
void RunReaction(int line, int32_t* flags)
{
    const char* reaction = UConfig.ConditionalActions.THEN[line];
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, reaction);
    g_lastContext = context;
    context->iCondActionLine = line;
    const int error = CLI_ExecuteLine(context);
    if (error < 0) {
        const std::string message = DescribeError(context, error, "reaction", line, reaction);
        // Tests the stored flags rather than the working copy: a reaction that fails pass after
        // pass is logged once, and again only after its stored error bit was cleared.
        if ((ConditionLineFlags[line] & CA_FLAG_REACTION_ERROR) == 0) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "%s", message.c_str());
        }
        *flags |= CA_FLAG_REACTION_ERROR;
        ShowError(message);
    } else {
        *flags &= ~CA_FLAG_REACTION_ERROR;
    }
    CLI_ReleaseContext(context);
}

// Copying and clearing lets one pass see an event; raising it several times between passes still
// counts once. The pass calls this before its dialog test, so events are taken even if it then
// does nothing.
void PassOnEvents()
{
    InitEventSeen = InitEvent;
    InitEvent = 0;
    TerminatingEventSeen = TerminatingEvent;
    TerminatingEvent = 0;
    NewSpectrumEventSeen = NewSpectrumEvent;
    NewSpectrumEvent = 0;
    NewStripEventSeen = NewStripEvent;
    NewStripEvent = 0;
    RecordingStartedEventSeen = RecordingStartedEvent;
    RecordingStartedEvent = 0;
    RecordingStoppedEventSeen = RecordingStoppedEvent;
    RecordingStoppedEvent = 0;
    // The sound thread may raise it at any moment: taken in one step, so none is lost.
    ReplayStartedEventSeen = ReplayStartedEvent.exchange(0);
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Evaluates the watched name in preview mode at the end of a complete pass, unless the result
// state is other than ready, so an error or breakpoint note stays on display.
void ShowWatchedValue()
{
    if (CA_View.ShowValue == nullptr || ConditionWatchText.empty() ||
        CondTestResultState != CA_RESULT_READY) {
        return;
    }
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_CONDITION_PREVIEW, ConditionWatchText.c_str());
    context->iPreview = 1;
    // Zeroed so that CLI_FreeValue has defined contents to work on even when the evaluation fails.
    T_CLI_Value value{};
    if (CLI_EvalValue(context, &value) == 0) {
        CA_View.ShowValue(ConditionWatchText.c_str(), &value);
    } else {
        // A name that cannot be evaluated is dropped, otherwise it would fail again on each pass.
        ConditionWatchText.clear();
    }
    CLI_FreeValue(&value);
    CLI_ReleaseContext(context);
}

}  // namespace

// Any nonzero value counts as true, so 0.5 does too, and an error counts as false. Just the error
// bit in *flags is changed here; CA_FLAG_TRUE belongs to the calling pass.
bool EvaluateConditionLine(int line, const char* condition, int32_t* flags)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, condition);
    g_lastContext = context;
    context->dblX = 0.0;
    context->ldblNow = 0.0L;
    context->iCondActionLine = line;
    CLI_SetSpectrumRefs(nullptr, nullptr);  // the main analyser's latest spectra
    double value = 0.0;
    const int error = CLI_EvalDouble(context, &value);
    if (error != 0) {
        // Discards whatever a failed evaluation may have left in the value, so the line cannot
        // count as true.
        value = 0.0;
        const std::string message = DescribeError(context, error, "condition", line, condition);
        if ((ConditionLineFlags[line] & CA_FLAG_CONDITION_ERROR) == 0) {
            // The log counts lines from 0, the detail text from 1.
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Error in Conditional Actions[%d]: %s",
                                    line, message.c_str());
        }
        *flags |= CA_FLAG_CONDITION_ERROR;
        ShowError(message);
    } else {
        *flags &= ~CA_FLAG_CONDITION_ERROR;
    }
    CLI_ReleaseContext(context);
    return value != 0.0;
}

void RunConditionalActions()
{
    // The first used line sees neither "else" nor "continuation". Unused lines leave both flags
    // alone, so a gap in the table does not separate an "else" line from its condition.
    ElseFlag = 0;
    ContinuationFlag = 0;
    PassOnEvents();
    if (Waiting()) return;
    ConditionStoppedAt = -1;
    T_ConditionalActionConfig& table = UConfig.ConditionalActions;
    int start = 0;
    bool resume = false;
    // A halted pass goes on at its halt line once the pause is lifted or a step is requested;
    // earlier lines are skipped this time. While still paused, the pass starts at the top but
    // holds back the reactions.
    if (ConditionHaltLine >= 0 && ConditionHaltLine < CA_NUM_LINES &&
        (ConditionSingleStep != 0 || ConditionalActionsPaused == 0)) {
        start = ConditionHaltLine;
        ConditionHaltLine = -1;
        resume = true;
    }
    for (int i = start; i < CA_NUM_LINES; ++i) {
        int32_t f = ConditionLineFlags[i];
        if (!IsUsed(table.IF[i])) {
            f = 0;
        } else {
            const bool r = EvaluateConditionLine(i, table.IF[i], &f);
            if (Waiting()) {
                // The condition itself opened a dialog, so its result is not usable yet; the line
                // is noted and its stored flags stay as they were.
                ConditionStoppedAt = i;
                return;
            }
            // A step without a halt line takes the first true condition as the line to step.
            if (r && ConditionSingleStep != 0 && !resume) resume = true;
            // With resume set, the reaction runs even if its condition has turned false since the
            // halt.
            if (!r && !resume) {
                f &= ~CA_FLAG_TRUE;
                ElseFlag = 1;
                ContinuationFlag = 0;
            } else {
                f |= CA_FLAG_TRUE;
                ElseFlag = 0;
                ContinuationFlag = 1;
                // The resume test lets a halted line get past its own breakpoint; without it the
                // line would halt again at once.
                if (ConditionBreakpoints[i] != 0 && ConditionalActionsPaused == 0 && !resume) {
                    ConditionHaltLine = i;
                    ConditionalActionsPaused = 1;
                    // An error already on display is not overwritten by the breakpoint note.
                    if (CA_View.ShowResult != nullptr && CondTestResultState != CA_RESULT_ERROR) {
                        const std::string note =
                            "Conditional actions hit breakpoint in line " + std::to_string(i + 1);
                        CA_View.ShowResult(note.c_str(), CA_COLOUR_NOTE);
                        CondTestResultState = CA_RESULT_BREAKPOINT;
                    }
                }
                // A breakpoint has just set the pause, so its reaction is held back here. Later
                // lines are still evaluated and flagged, but their reactions do not run either.
                if (ConditionalActionsPaused == 0 || resume) RunReaction(i, &f);
                if (resume && ConditionSingleStep != 0) {
                    ConditionSingleStep = 0;
                    ConditionLastStepLine = i;
                    for (int k = 0, j = i; k < CA_NUM_LINES; ++k) {
                        j = (j + 1) % CA_NUM_LINES;
                        if (!IsUsed(table.IF[j])) continue;
                        // A scratch copy keeps this look-ahead from changing the stored flags.
                        int32_t scratch = ConditionLineFlags[j];
                        if (EvaluateConditionLine(j, table.IF[j], &scratch)) {
                            ConditionHaltLine = j;
                            break;
                        }
                    }
                    return;  // the stepped line keeps its stored flags
                }
            }
            // The reaction is still in its dialog, so the pass ends before the flags are stored or
            // later lines run.
            if (Waiting()) return;
        }
        // Raised on a difference and not lowered again by the pass, so a change stays noticeable
        // over several passes.
        if (f != ConditionLineFlags[i]) ConditionFlagsChanged = 1;
        ConditionLineFlags[i] = f;
        // Resuming applies to the first line visited; the following ones must be true by
        // themselves.
        resume = false;
    }
    ShowWatchedValue();
}

// Clears run state, breakpoints and Seen copies, but leaves the table in UConfig and events that
// are raised and not yet taken.
void CA_ResetRunState()
{
    for (int i = 0; i < CA_NUM_LINES; ++i) {
        ConditionLineFlags[i] = 0;
        ConditionBreakpoints[i] = 0;
    }
    ConditionFlagsChanged = 0;
    ConditionalActionsPaused = 0;
    ConditionSingleStep = 0;
    ConditionHaltLine = -1;
    ConditionLastStepLine = -1;
    ConditionStoppedAt = -1;
    CondTestResultState = CA_RESULT_NOTHING;
    ConditionWatchText.clear();
    g_lastContext = nullptr;
    InitEventSeen = TerminatingEventSeen = ReplayStartedEventSeen = 0;
    NewSpectrumEventSeen = NewStripEventSeen = 0;
    RecordingStartedEventSeen = RecordingStoppedEventSeen = 0;
    ElseFlag = ContinuationFlag = 0;
}

std::string CA_FormatVariableValue(const char* name, const T_CLI_Value& value)
{
    std::string text = std::string(name) + " = ";
    switch (value.iType) {
        case CLI_TYPE_INT: return text + std::to_string(value.iValue) + " (integer)";
        case CLI_TYPE_DOUBLE: {
            char number[64];
            CLI_FormatNumber("#0.##", value.dblValue, number, sizeof number - 1);
            return text + number + " (float)";
        }
        case CLI_TYPE_STRING:
            // Null and empty strings share one text, so the pointer is not dereferenced when null.
            if (value.pszString != nullptr && value.pszString[0] != '\0') {
                return text + "\"" + value.pszString + "\" (string)";
            }
            return text + "\"\" (empty string)";
        default: return std::string(name) + " = ?? (type not supported)";
    }
}

std::string CA_ExportText(const T_ConditionalActionConfig& table)
{
    std::string text = "; Exported \"Conditional Actions\" for Telvoro\r\n\r\n";
    for (int i = 0; i < CA_NUM_LINES; ++i) {
        // Tests for an empty condition, not IsUsed, so a line switched off by a leading blank is
        // still exported. Row numbers are not written, so gaps close up on import.
        if (table.IF[i][0] == '\0') continue;
        text += std::string("if( ") + table.IF[i] + " ) then " + table.THEN[i] + "\r\n";
    }
    return text;
}

namespace {

// One line of the text form into table line `row`; false for a line that is not one.
bool ImportLine(const std::string& line, T_ConditionalActionConfig* table, int row)
{
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    // Case-sensitive, and it also rejects the exported header, whose line starts with a semicolon.
    if (std::strncmp(p, "if(", 3) != 0) return false;
    p += 3;
    while (*p == ' ') ++p;
    const int length = CLI_ScanBalancedLength(p);
    char* condition = table->IF[row];
    // An empty condition or one over 254 characters becomes an empty IF, yet the row is still used
    // and its reaction is read.
    if (length >= 1 && length <= kMaxConditionLength) {
        std::memcpy(condition, p, static_cast<std::size_t>(length));
        condition[length] = '\0';
        // Removes the one blank that the export puts before the closing bracket: "a>1 " becomes
        // "a>1".
        if (condition[length - 1] == ' ') condition[length - 1] = '\0';
    } else {
        condition[0] = '\0';
    }
    p += length;
    while (*p == ' ') ++p;
    if (*p == ')') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    // Both the bracket and "then" are optional; what remains is the reaction, cut to the size of
    // its field.
    if (std::strncmp(p, "then", 4) == 0) p += 4;
    while (*p == ' ') ++p;
    std::snprintf(table->THEN[row], CFG_ACTION_COMMAND_SIZE, "%.*s", kMaxReactionLength, p);
    return true;
}

int ImportLines(const std::vector<std::string>& lines, T_ConditionalActionConfig* table)
{
    int row = 0;
    for (const std::string& line : lines) {
        // Rejected lines do not use up a row, and lines beyond the table's size are ignored.
        if (row >= CA_NUM_LINES) break;
        if (ImportLine(line, table, row)) ++row;
    }
    // Rows not filled are emptied, so text without a single valid line clears the table and
    // returns 0.
    for (int i = row; i < CA_NUM_LINES; ++i) {
        table->IF[i][0] = '\0';
        table->THEN[i][0] = '\0';
    }
    return row;
}

}  // namespace

// Splits the text into the same kind of pieces that CA_ImportFile reads. CR, LF and CR LF each end
// one line, and a UTF-8 byte order mark at the start is skipped.
int CA_ImportText(const std::string& text, T_ConditionalActionConfig* table)
{
    std::vector<std::string> lines;
    std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string line;
    auto finish = [&] {
        lines.push_back(line);
        line.clear();
    };
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            finish();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        // A longer line comes in pieces, as the file reader hands it over.
        if (line.size() == static_cast<std::size_t>(kMaxFileLine)) finish();
        line += c;
    }
    // Keeps a last line that has no line end.
    if (!line.empty()) finish();
    return ImportLines(lines, table);
}

int CA_ImportFile(const char* path, T_ConditionalActionConfig* table)
{
    static T_QFile file;  // large: not on the stack
    // When the file cannot be opened, the table keeps its contents; -1 tells this apart from 0
    // imported lines.
    if (QFILE_Open(&file, path, QFILE_O_RDONLY) == 0) return -1;
    std::vector<std::string> lines;
    char line[kMaxFileLine + 1];
    while (QFILE_ReadLine(&file, line, sizeof line) >= 0) lines.emplace_back(line);
    QFILE_Close(&file);
    return ImportLines(lines, table);
}

// The old flags belong to the previous table. Raising InitEvent lets the next pass see the start
// event for the new one.
void CA_TableLoaded()
{
    for (int32_t& f : ConditionLineFlags) f = 0;
    InitEvent = 1;
}

int CLI_HandleCa(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    if (CLI_CheckKeyword(context, "start")) {
        // "start" changes nothing if the actions are already active, so a per-spectrum mode is not
        // replaced by the periodic one.
        if (UConfig.ConditionalActions.Active == 0) {
            UConfig.ConditionalActions.Active = CFG_COND_ACTIONS_PERIODIC;
            if (CA_View.ShowCallingOptions != nullptr) CA_View.ShowCallingOptions(CFG_COND_ACTIONS_PERIODIC);
            InitEvent = 1;
        }
        return 0;
    }
    if (CLI_CheckKeyword(context, "stop")) {
        // "stop" only pauses: Active stays set and passes still evaluate the conditions, but the
        // reactions wait.
        ConditionalActionsPaused = 1;
        return 0;
    }
    if (CLI_CheckKeyword(context, "init")) {
        InitEvent = 1;
        return 0;
    }
    return CLI_ERR_FUNCTION_FAILED;
}

int CA_RegisterScriptHandler()
{
    return CLI_RegisterHandler("ca.", CLI_HandleCa, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}

// Widens from the index in both directions over letters, digits and underscores: index 4 in
// "a+foo_1>2" gives "foo_1". An index outside the text or on another character gives "", and the
// result is cut at 40 characters counted from the word's start.
std::string CA_IdentifierAt(const std::string& text, int index)
{
    if (index < 0 || index >= static_cast<int>(text.size()) || !IsIdentifierChar(text[static_cast<size_t>(index)])) {
        return "";
    }
    size_t start = static_cast<size_t>(index);
    while (start > 0 && IsIdentifierChar(text[start - 1])) --start;
    size_t end = start;
    while (end < text.size() && end - start < 40 && IsIdentifierChar(text[end])) ++end;
    return text.substr(start, end - start);
}

// On failure *shown is left untouched, while the value and the context are released either way.
bool CA_PreviewWord(const std::string& word, std::string* shown)
{
    if (word.empty()) return false;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_CONDITION_PREVIEW, word.c_str());
    context->iPreview = 1;
    T_CLI_Value value{};
    const bool ok = CLI_EvalValue(context, &value) == 0;
    if (ok) *shown = CA_FormatVariableValue(word.c_str(), value);
    CLI_FreeValue(&value);
    // The word belongs to the caller, so the context must not keep pointing into it after the
    // return.
    context->pszCursor = "";
    CLI_ReleaseContext(context);
    return ok;
}
