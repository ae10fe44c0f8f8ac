// Registered handlers of the script objects, their side-effect flags and the keyword
// matcher of the dispatch tables.
#include "script/handler_registry.h"

#include <cstring>

#include "script/scanner.h"

namespace {

struct SlotInfo {
    const char* keywords;   // the keywords that name the slot, separated by '|'
    uint32_t knownFlags;    // side effects the interpreter knows of
};

// Indexed by T_CLI_HandlerSlot.
constexpr SlotInfo kSlots[] = {
    {"enb", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // switches the blanker
    {"application", 0},
    {"blackbox|bb", 0},
    {"button", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // changes the macro buttons
    {"capture|cap", CLI_HANDLER_SIDE_EFFECT},  // writes image files
    {"ca.|ca", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // starts and pauses the conditional actions
    {"cfg.|config.|cfg|config", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // changes and loads settings
    {"circuit|ci", 0},
    {"digimode|di", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // sends and switches modes
    {"dgps", 0},
    {"exec", CLI_HANDLER_SIDE_EFFECT},         // starts programs
    {"export", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // writes export files
    {"edit", CLI_HANDLER_SIDE_EFFECT},         // opens a dialog
    {"filter", 0},
    {"fft", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // changes the analyser
    {"fopen", CLI_HANDLER_SIDE_EFFECT},        // file access
    {"fclose", CLI_HANDLER_SIDE_EFFECT},
    {"fread|fr", CLI_HANDLER_SIDE_EFFECT},
    {"freadln|frln", CLI_HANDLER_SIDE_EFFECT},
    {"fwrite|fw", CLI_HANDLER_SIDE_EFFECT},
    {"fprint|fp", CLI_HANDLER_SIDE_EFFECT},
    {"FileExists", CLI_HANDLER_SIDE_EFFECT},
    {"fmarker", 0},
    {"generator|gen", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // changes the test signal
    {"periodic", CLI_HANDLER_SIDE_EFFECT},  // starts and stops the periodic action
    {"plot", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // changes the plotter
    {"ptt_port", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // switches serial-port lines
    {"rct", CLI_HANDLER_SIDE_EFFECT_COMMAND},       // tunes and sends to the radio
    {"rec", CLI_HANDLER_SIDE_EFFECT_COMMAND},       // records into files
    {"sdr", CLI_HANDLER_SIDE_EFFECT_COMMAND},       // tunes the receiver
    {"spa", CLI_HANDLER_SIDE_EFFECT_COMMAND},
    {"spectrum|sp", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // changes the display
    {"sref", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // loads and saves reference spectra
    {"stream", CLI_HANDLER_SIDE_EFFECT_COMMAND},    // starts and stops the stream input
    {"svc", CLI_HANDLER_SIDE_EFFECT_COMMAND},
    {"system", CLI_HANDLER_SIDE_EFFECT_COMMAND},    // opens the browser
    {"tds|tds.", 0},
    {"trigger", 0},
    {"water", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // changes the waterfall
    {"wave", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // records and plays files
    {"window", 0},
    {"wv", CLI_HANDLER_SIDE_EFFECT_COMMAND},  // changes the watch list
    {"counter.|counter", 0},
    {"cursor", 0},
    {"fo_cal", 0},
    {"gps_dec|dpg", 0},
    {"pam", 0},
    {"sr_cal", 0},
    {"time_dec", 0},
    {"avrg", 0},
    {"azim", 0},
    {"elev", 0},
    {"noise", 0},
    {"peak", 0},
    {"sigma", 0},
    {"sinad", 0},
    {"veff", 0},
};

static_assert(sizeof kSlots / sizeof kSlots[0] == CLI_NUM_HANDLER_SLOTS,
              "one row per handler slot");

struct Registration {
    T_CLI_Handler handler;
    uint32_t flags;
};

Registration g_registrations[CLI_NUM_HANDLER_SLOTS];

// Whether `word` is one of the '|'-separated alternatives of `list`.
bool ListContains(const char* list, const char* word)
{
    const std::size_t length = std::strlen(word);
    for (const char* p = list; p != nullptr && *p != '\0';) {
        const char* end = std::strchr(p, '|');
        const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (n == length && std::strncmp(p, word, n) == 0) return true;
        p = end != nullptr ? end + 1 : nullptr;
    }
    return false;
}

// Consumes `text` [0, n) at the cursor when it stands there.
bool TakeText(T_CLI_Context* context, const char* text, std::size_t n)
{
    if (n == 0 || std::strncmp(context->pszCursor, text, n) != 0) return false;
    context->pszCursor += n;
    return true;
}

}  // namespace

int CLI_FindHandlerSlot(const char* keyword)
{
    if (keyword == nullptr) return -1;
    for (int slot = 0; slot < CLI_NUM_HANDLER_SLOTS; ++slot) {
        if (ListContains(kSlots[slot].keywords, keyword)) return slot;
    }
    return -1;
}

int CLI_RegisterHandler(const char* keyword, T_CLI_Handler handler, uint32_t flags)
{
    const int slot = CLI_FindHandlerSlot(keyword);
    if (slot < 0) return CLI_ERR_ILLEGAL_VALUE;
    g_registrations[slot].handler = handler;
    g_registrations[slot].flags = handler != nullptr ? flags : 0u;
    return 0;
}

T_CLI_Handler CLI_GetHandler(int slot)
{
    return (slot >= 0 && slot < CLI_NUM_HANDLER_SLOTS) ? g_registrations[slot].handler : nullptr;
}

uint32_t CLI_GetHandlerFlags(int slot)
{
    if (slot < 0 || slot >= CLI_NUM_HANDLER_SLOTS) return 0;
    return g_registrations[slot].flags | kSlots[slot].knownFlags;
}

int CLI_CheckSideEffectAllowed(const T_CLI_Context* context)
{
    return (context != nullptr && context->iCallerKind == CLI_KIND_REMOTE) ? CLI_ERR_REMOTE_DENIED
                                                                            : 0;
}

int CLI_CallHandler(int slot, T_CLI_Context* context, T_CLI_Value* result, const char* name)
{
    const uint32_t use = result == nullptr ? CLI_HANDLER_SIDE_EFFECT_COMMAND
                                           : CLI_HANDLER_SIDE_EFFECT_FUNCTION;
    if ((CLI_GetHandlerFlags(slot) & use) != 0 && CLI_CheckSideEffectAllowed(context) != 0) {
        return CLI_ERR_REMOTE_DENIED;
    }
    const T_CLI_Handler handler = CLI_GetHandler(slot);
    if (handler == nullptr) {
        if (result == nullptr) return CLI_ERR_COMMAND_UNKNOWN;
        std::strncpy(context->szUnknownName, name != nullptr ? name : "", CLI_UNKNOWN_NAME_MAX);
        context->szUnknownName[CLI_UNKNOWN_NAME_MAX] = '\0';
        return CLI_ERR_UNKNOWN_NAME;
    }
    if (result != nullptr) {
        if (result->iType == CLI_TYPE_VOID) result->iType = CLI_TYPE_DOUBLE;
        result->dblValue = 0.0;
        result->iValue = 0;
    }
    return handler(context, result);
}

int CLI_MatchKeywordRule(T_CLI_Context* context, const T_CLI_KeywordRule& rule,
                         uint32_t* tailsMatched)
{
    const char* start = context->pszCursor;
    bool matched = false;
    for (const char* p = rule.words; p != nullptr && *p != '\0' && !matched;) {
        const char* end = std::strchr(p, '|');
        const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (std::strncmp(start, p, n) == 0 &&
            (rule.match == T_CLI_KeywordMatch::Prefix || CLI_IsNotIdentChar(start[n]))) {
            context->pszCursor = start + n;
            matched = true;
        }
        p = end != nullptr ? end + 1 : nullptr;
    }
    if (!matched) return 0;
    uint32_t bits = 0;
    uint32_t bit = 1;
    for (const char* p = rule.tails; p != nullptr && *p != '\0'; bit <<= 1) {
        const char* end = std::strchr(p, '|');
        const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (TakeText(context, p, n)) bits |= bit;
        p = end != nullptr ? end + 1 : nullptr;
    }
    if (rule.optionalDot && *context->pszCursor == '.') ++context->pszCursor;
    if (tailsMatched != nullptr) *tailsMatched = bits;
    return 1;
}
