// Timers, event words and queued events of the script language.
#include "script/timers_events.h"

#include <cmath>
#include <cstring>

#include "script/interpreter_clock.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "script/values.h"

T_CLI_Timer CLI_Timers[CLI_NUM_TIMERS];
double CLI_QueuedEventTimes[CLI_NUM_QUEUED_EVENTS];

namespace {

uint16_t g_eventWords[CLI_NUM_EVENT_WORDS];

bool IsRunning(const T_CLI_Timer& t)
{
    return t.dblExpiry > 0.0 && (t.iStopped & CLI_TIMER_STOPPED) == 0;
}

bool IsDue(const T_CLI_Timer& t, double now)
{
    return t.dblExpiry < now;
}

// The argument of "start(", "restart(" and "periodic(": an expression and ")".
int ReadSecondsArgument(T_CLI_Context* context, double* seconds)
{
    const int error = CLI_EvalDouble(context, seconds);
    if (error != 0) return error;
    return CLI_SkipChar(context, ')') ? 0 : CLI_ERR_PARENTHESIS;
}

// Consumes the member name at the cursor when it begins so; 1 or 0.
int TakeMember(T_CLI_Context* context, const char* name)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(context->pszCursor, name, length) != 0) return 0;
    context->pszCursor += length;
    return 1;
}

int RunTimerMember(T_CLI_Context* context, T_CLI_Timer& t, double now, double* value)
{
    double seconds = 0.0;
    int error = 0;
    if (TakeMember(context, "start(")) {
        if ((error = ReadSecondsArgument(context, &seconds)) != 0) return error;
        t.iMode = 0;
        t.iStopped &= ~CLI_TIMER_STOPPED;
        t.dblInterval_s = seconds;
        if (t.dblExpiry < now) t.dblExpiry = now + seconds;  // a running timer keeps its expiry
    } else if (TakeMember(context, "stop")) {
        t.iMode = 0;
        t.iStopped |= CLI_TIMER_STOPPED;
        t.dblInterval_s = 0.0;
        t.dblExpiry = 0.0;
    } else if (TakeMember(context, "restart(")) {
        if ((error = ReadSecondsArgument(context, &seconds)) != 0) return error;
        t.iMode = 0;
        t.iStopped &= ~CLI_TIMER_STOPPED;
        t.dblInterval_s = seconds;
        t.dblExpiry = now + seconds;
    } else if (TakeMember(context, "periodic(")) {
        if ((error = ReadSecondsArgument(context, &seconds)) != 0) return error;
        t.iMode = 1;
        t.iStopped &= ~CLI_TIMER_STOPPED;
        t.dblInterval_s = seconds;
        if (t.dblExpiry + seconds < now) t.dblExpiry = now + seconds;
    } else if (TakeMember(context, "expired")) {
        double acknowledge = 0.0;
        if (CLI_SkipChar(context, '(')) {
            if ((error = ReadSecondsArgument(context, &acknowledge)) != 0) return error;
        }
        const bool expired = IsRunning(t) && IsDue(t, now);
        *value = expired ? 1.0 : 0.0;
        if (expired && acknowledge != 0.0) {
            if (t.iMode == 0) {
                t.iStopped |= CLI_TIMER_STOPPED;  // a one-shot timer reports its expiry once
            } else {
                t.dblExpiry += t.dblInterval_s;
                if (t.dblExpiry < now) t.dblExpiry = now + acknowledge;
            }
        }
    } else if (TakeMember(context, "value")) {
        *value = (IsRunning(t) && !IsDue(t, now)) ? t.dblExpiry - now : 0.0;
    } else {
        return CLI_ERR_SYNTAX;
    }
    return 0;
}

}  // namespace

void CLI_InitTimers()
{
    std::memset(CLI_Timers, 0, sizeof CLI_Timers);
}

void CLI_ExitTimers() {}

void CLI_InitEvents()
{
    std::memset(g_eventWords, 0, sizeof g_eventWords);
}

void CLI_ExitEvents() {}

void CLI_InitQueuedEvents()
{
    for (double& t : CLI_QueuedEventTimes) t = 0.0;
}

int CLI_SetEventFlags(int index, uint32_t mask)
{
    if (index < 0 || index >= CLI_NUM_EVENT_WORDS) return CLI_ERR_ILLEGAL_VALUE;
    g_eventWords[index] = static_cast<uint16_t>(g_eventWords[index] | (mask & 0xFFFFu));
    return 0;
}

uint32_t CLI_GetEventFlags(int index)
{
    return (index >= 0 && index < CLI_NUM_EVENT_WORDS) ? g_eventWords[index] : 0u;
}

int CLI_HandleTimer(T_CLI_Context* context, T_CLI_Value* result)
{
    const char* p = context->pszCursor;
    int number = 0;
    for (int digits = 0; digits < 2 && *p >= '0' && *p <= '9'; ++digits) number = number * 10 + (*p++ - '0');
    if (number > CLI_NUM_TIMERS - 1) number = CLI_NUM_TIMERS - 1;
    context->pszCursor = p;
    if (*context->pszCursor != '.') return CLI_ERR_ARGUMENT_MISSING;
    ++context->pszCursor;
    double value = 0.0;
    const int error = RunTimerMember(context, CLI_Timers[number], CLI_GetCurrentUnixTime(), &value);
    if (error == 0 && result != nullptr) CLI_SetDouble(result, value);
    return error;
}

int CLI_HandleEvent(T_CLI_Context* context, T_CLI_Value* result)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    CLI_SkipSpaces(context);
    const int index = CLI_CheckKeyword(context, "init") ? CLI_EVENT_INIT : CLI_EVENT_GENERAL;
    bool consume = false;
    if (CLI_SkipComma(context)) {
        if (CLI_CheckKeyword(context, "r")) {
            consume = true;
        } else {
            double flag = 0.0;
            const int error = CLI_EvalDouble(context, &flag);
            if (error != 0) return error;
            consume = (flag != 0.0);
        }
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    const int kind = context->iCallerKind;
    const uint32_t bit = (kind >= 0 && kind < 16) ? (1u << kind) : 0u;
    const bool set = (g_eventWords[index] & bit) != 0;
    if (set && consume) g_eventWords[index] = static_cast<uint16_t>(g_eventWords[index] & ~bit);
    if (result != nullptr) CLI_SetDouble(result, set ? 1.0 : 0.0);
    return 0;
}

int CLI_HandleQueueEvent(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_PARENTHESIS;
    double time = 0.0;
    double tolerance = 0.0;
    int error = CLI_EvalDouble(context, &time);
    if (error != 0) return error;
    if (!CLI_SkipComma(context)) return CLI_ERR_ARGUMENT_MISSING;
    if ((error = CLI_EvalDouble(context, &tolerance)) != 0) return error;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    for (const double queued : CLI_QueuedEventTimes) {
        if (queued > 0.0 && queued >= time - tolerance && queued <= time + tolerance) return 0;
    }
    for (double& queued : CLI_QueuedEventTimes) {
        if (queued <= 0.0) {
            queued = time;
            break;
        }
    }
    return 0;  // all ten in use: the time is dropped
}

int CLI_PollQueuedEvents()
{
    const double now = CLI_GetCurrentUnixTime();
    int any = 0;
    for (double& queued : CLI_QueuedEventTimes) {
        if (queued > 0.0 && queued <= now) {
            queued = 0.0;
            any = 1;
        }
    }
    return any;
}
