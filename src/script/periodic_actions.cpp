// The schedule, the periodic action and the script object "periodic". Times of the schedule
// are local seconds of the day, compared on the 24-hour circle so that a row just after
// midnight fires although the previous tick's second is numerically larger; the periodic
// action's window is compared with the UTC second of the day.
#include "script/periodic_actions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/user_config.h"
#include "dsp/time_base.h"
#include "script/interpreter.h"
#include "script/periodic_action_window.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kHalfDay = 43200;
constexpr int32_t kFiringWindow = 4;       // seconds after a row's time in which it still fires
constexpr int32_t kLookAhead = 5939;       // seconds within which the nearest row is reported

int32_t g_lastSeenSecond = -1;
double g_periodicDue = 0.0;  // Unix seconds; 0 = not aligned yet
int32_t g_nearestRow = -1;
int32_t g_nearestSeconds = -1;
int32_t g_periodicSeconds = -1;  // the last cycle's check of the periodic action

int32_t SecondOfDay(int64_t t)
{
    int64_t s = t % kSecondsPerDay;
    if (s < 0) s += kSecondsPerDay;
    return static_cast<int32_t>(s);
}

void RunScheduleRow(int row, const std::string& macro)
{
    if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_SCHEDULED_ACTIONS) != 0) {
        CLI_PrintTimedMessage(3, 0, "Executing schedule macro #%d \"%s\"", row + 1, macro.c_str());
    }
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, macro.c_str());
    const int error = CLI_ExecuteLine(context);
    if (error < 0) {
        const std::string text = CLI_ErrorCodeToString(context, error);
        CLI_PrintTimedMessage(3, 0, "Error in schedule macro #%d : %s", row + 1, text.c_str());
        PERISCED_ShowScheduleResult(
            ("Error in schedule macro #" + std::to_string(row + 1) + " : " + text).c_str());
    }
    CLI_ReleaseContext(context);
}

}  // namespace

int32_t PERISCED_WrapDayDifference(int32_t a, int32_t b)
{
    int32_t d = a - b;
    if (d < -kHalfDay) d += kSecondsPerDay;
    if (d > kHalfDay) d -= kSecondsPerDay;
    return d;
}

std::string PERISCED_FormatTimeOfDay(int32_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", (seconds / 3600) % 60, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

int32_t PERISCED_ParseTimeOfDay(const char* text)
{
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long hours = std::strtol(text, &end, 10);
    int32_t seconds = static_cast<int32_t>(hours) * 3600;
    if (*end != ':') return seconds;
    const long minutes = std::strtol(end + 1, &end, 10);
    seconds += static_cast<int32_t>(minutes) * 60;
    if (*end != ':') return seconds;
    return seconds + static_cast<int32_t>(std::strtol(end + 1, &end, 10));
}

void PERISCED_RunScheduledActions(int64_t localTime)
{
    const int32_t sod = SecondOfDay(localTime);
    if (g_lastSeenSecond == -1) g_lastSeenSecond = sod;
    g_nearestRow = -1;
    g_nearestSeconds = -1;
    T_PeriodicActionConfig& actions = UConfig.PeriodicActions;
    if (actions.ScheduleActive == 0) return;
    if (actions.NumEvents > CFG_NUM_SCHEDULE_ENTRIES) actions.NumEvents = CFG_NUM_SCHEDULE_ENTRIES;
    for (int r = 0; r < actions.NumEvents; ++r) {
        const int32_t time = actions.Schedule[r].Time;
        if (time < 0) continue;
        const int32_t before = PERISCED_WrapDayDifference(g_lastSeenSecond, time);
        const int32_t after = PERISCED_WrapDayDifference(sod, time);
        if (after >= 0 && after <= kFiringWindow && before < 0) {
            // A copy: the macro may change the settings that hold it.
            RunScheduleRow(r, actions.Schedule[r].ActionCmd);
        } else if (after >= -kLookAhead && after < 0) {
            if (g_nearestSeconds == -1 || -after < g_nearestSeconds) {
                g_nearestRow = r;
                g_nearestSeconds = -after;
            }
        }
    }
    g_lastSeenSecond = sod;
}

int PERISCED_CheckPeriodicInterval(int64_t utcTime, long double* outNow)
{
    const T_PeriodicActionConfig& actions = UConfig.PeriodicActions;
    const double interval = actions.TimeInterval;
    if (!(interval >= 1.0)) return -1;
    const auto whole = static_cast<int64_t>(interval);
    if (g_periodicDue <= 0.0) {
        g_periodicDue = static_cast<double>(utcTime) + interval -
                        static_cast<double>(utcTime % whole);
    }
    const double sod = SecondOfDay(utcTime);
    const double from = actions.Time_From;
    const double to = actions.Time_To;
    const bool inWindow = from < to ? (sod >= from && sod <= to) : (sod >= from || sod <= to);
    if (outNow != nullptr) *outNow = static_cast<long double>(utcTime);
    const auto now = static_cast<double>(utcTime);
    if (inWindow && now >= g_periodicDue) {
        g_periodicDue += interval;
        // After a gap (the computer slept) the action runs once and the rhythm restarts.
        if (now > g_periodicDue) g_periodicDue = now + interval;
        return 0;
    }
    if (inWindow) return static_cast<int>(std::trunc(g_periodicDue - now));
    return -1;
}

int PERISCED_SecondsToNextScheduledEvent()
{
    return g_nearestSeconds;
}

int PERISCED_NextScheduledRow()
{
    return g_nearestRow;
}

void PERISCED_ResetPeriodicDueTime()
{
    g_periodicDue = 0.0;
}

void PERISCED_Reset()
{
    g_lastSeenSecond = -1;
    g_periodicDue = 0.0;
    g_nearestRow = -1;
    g_nearestSeconds = -1;
    g_periodicSeconds = -1;
}

void PERISCED_RunDueActions(double nowUtc)
{
    const int64_t utcSecond = static_cast<int64_t>(nowUtc);
    const int64_t localSecond = static_cast<int64_t>(nowUtc + TIM_LocalTimeOffset.load());
    T_PeriodicActionConfig& actions = UConfig.PeriodicActions;
    const bool timerWasActive = actions.TimerActive != 0;
    if (actions.ScheduleActive != 0) PERISCED_RunScheduledActions(localSecond);
    g_periodicSeconds = -1;
    if (!timerWasActive && actions.TimerActive == 0) return;
    long double nowSeen = 0.0L;
    const int result = PERISCED_CheckPeriodicInterval(utcSecond, &nowSeen);
    g_periodicSeconds = result;
    if (result != 0) return;
    for (const char* macro : actions.PeriodicAction) {
        if (macro[0] == '\0' || static_cast<unsigned char>(macro[0]) > 127) continue;
        if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_SCHEDULED_ACTIONS) != 0) {
            CLI_PrintTimedMessage(9, 0, "Executing periodic macro \"%s\"", macro);
        }
        T_CLI_Context* context = CLI_GetContext(3, macro);
        context->ldblNow = nowSeen;
        CLI_ExecuteLine(context);
        CLI_ReleaseContext(context);
    }
}

int PERISCED_SecondsToNextPeriodicAction()
{
    return g_periodicSeconds;
}

int CLI_HandlePeriodic(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    const char c = CLI_SkipSpaces(context);
    if (c < 'a' || c > 'z') return CLI_ERR_SYNTAX;
    if (c != 's') return CLI_ERR_COMMAND_UNKNOWN;
    T_PeriodicActionConfig& actions = UConfig.PeriodicActions;
    if (CLI_CheckKeyword(context, "start")) {
        if (CLI_SkipChar(context, '(')) {
            double seconds = 0.0;
            const int error = CLI_EvalDouble(context, &seconds);
            if (error != 0 || !(seconds >= 1.0)) return CLI_ERR_ILLEGAL_VALUE;
            actions.TimeInterval = seconds;
            CLI_SkipChar(context, ')');
        }
        actions.TimerActive = 1;
        const double now = CLI_GetCurrentUnixTime();
        const auto second = static_cast<int64_t>(now);
        const auto whole = static_cast<int64_t>(actions.TimeInterval);
        int64_t p = second;
        if (actions.TimeInterval > 1.0 && whole > 0) {
            p -= p % whole;
            while (p < second) p += whole;
        }
        g_periodicDue = static_cast<double>(p);
        PERISCED_ShowPeriodicState(1, actions.TimeInterval);
        return 0;
    }
    if (CLI_CheckKeyword(context, "stop")) {
        actions.TimerActive = 0;
        PERISCED_ShowPeriodicState(0, actions.TimeInterval);
        return 0;
    }
    return CLI_ERR_SYNTAX;
}

int PERISCED_RegisterScriptHandler()
{
    return CLI_RegisterHandler("periodic", CLI_HandlePeriodic, CLI_HANDLER_SIDE_EFFECT);
}
