// The queue of received inter-program commands and their execution.
#include "util/inter_program_messages.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/local_messages.h"
#include "platform/runtime_folder.h"
#include "util/util_hooks.h"

namespace {

// Entries circulate: IPC_OnCopyData fills them, IPC_FetchMessage finds them, and clearing Used
// frees them. Their contents are not wiped on release.
T_IPC_Message g_queue[IPC_QUEUE_SIZE];
// Index of the entry filled last, not of the next free one. IPC_OnCopyData tries this entry first
// and moves on only while entries are in use; IPC_FetchMessage starts one behind it to reach the
// oldest message first.
int g_writeIndex = 0;
int32_t g_receivedCount = 0;
CLocalMessageEndpoint g_endpoint;

// The traffic line of the interpreter's message display: the code, and the data up to the
// first control character, with double quotes and backslashes escaped.
void PrintTrafficLine(const char* direction, const char code[4], const char* data, int length)
{
    if (UTL_Hooks.PrintTrafficLine == nullptr) return;
    std::string line = direction;
    line += " cmd=\"";
    // The cast keeps characters above 127 from counting as negative and so as control characters.
    // Zero bytes in a short code show as spaces.
    for (int i = 0; i < 4; ++i) line += static_cast<unsigned char>(code[i]) < 32 ? ' ' : code[i];
    line += "\", dat=\"";
    // Two limits: at most 380 data bytes are read, and the growing line stops at about 390
    // characters, which escaping can reach earlier.
    for (int i = 0; i < length && i < 380 && line.size() < 390; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 32) break;
        if (c == '"' || c == '\\') line += '\\';
        line += static_cast<char>(c);
    }
    line += '"';
    UTL_Hooks.PrintTrafficLine(line.c_str());
}

void ExecuteInterpreterLine(const char* text)
{
    if (UTL_Hooks.ExecuteInterpreterLine != nullptr) UTL_Hooks.ExecuteInterpreterLine(text);
}

void HandOverCommandLine(const T_IPC_Message& message)
{
    // The token reader moves this local cursor and count, so the message itself stays unchanged.
    // The loop ends at the first token of length 0, which is also what a zero byte in the data
    // gives.
    const char* cursor = message.Data;
    int remaining = message.Length;
    char token[IPC_MAX_TOKEN + 1];
    while (IPC_ReadCommandToken(&cursor, &remaining, token, sizeof token) > 0) {
        if (UTL_Hooks.HandleForwardedArgument != nullptr) UTL_Hooks.HandleForwardedArgument(token);
    }
}

// An answer goes out without our end point (a zero sender window), so that the requester's
// own handling of it can never answer back.
void SendAnswerText(const T_IPC_Message& request, const char* text, int length)
{
    if (request.SenderWindow[0] == '\0') return;
    T_IPC_SendRecord answer{false, {}, length, text};
    std::memcpy(answer.Code, request.Code, 4);
    IPC_SendCopyData(request.SenderWindow, answer);
}

void AnswerExpression(const T_IPC_Message& request)
{
    char text[IPC_MAX_DATA];
    // Without an evaluator the requester still gets an answer, an empty text.
    text[0] = '\0';
    if (UTL_Hooks.EvaluateToText != nullptr) UTL_Hooks.EvaluateToText(request.Data, text, sizeof text);
    text[sizeof text - 1] = '\0';
    // The terminator travels with the text: "42" goes out as 3 bytes. The buffer size keeps the
    // longest answer within IPC_MAX_DATA.
    SendAnswerText(request, text, static_cast<int>(std::strlen(text)) + 1);
}

// Executes one message by its code and ignores unknown codes. "CLF" and "cmd" are compared by
// three characters only, so their fourth may be anything.
void Dispatch(const T_IPC_Message& message)
{
    PrintTrafficLine("RCVD", message.Code, message.Data, message.Length);
    // The interpreter and the evaluator take the data as a terminated string of 1 to IPC_MAX_DATA
    // - 1 bytes. "cmd" needs no such check, since its reader works by the length.
    const bool fits = message.Length > 0 && message.Length < IPC_MAX_DATA;
    if (std::strncmp(message.Code, "CLEC", 4) == 0) {
        if (fits) ExecuteInterpreterLine(message.Data);
    } else if (std::strncmp(message.Code, "CLCF", 4) == 0) {
        if (fits) AnswerExpression(message);
    } else if (std::strncmp(message.Code, "CLF", 3) == 0) {
        SendAnswerText(message, "", 1);
    } else if (std::strncmp(message.Code, "cmd", 3) == 0) {
        HandOverCommandLine(message);
    }
}

bool IsAnswerRecord(const T_LocalMessage& message)
{
    // memcmp, because the code starts with a zero byte: a string comparison would stop there and
    // take every query for an answer.
    return std::memcmp(message.Code, IPC_ANSWER_CODE, 4) == 0;
}

// Reads four bytes, lowest first, whatever the machine's byte order; the caller has checked the
// length. Bytes 05 00 00 82 give 0x82000005, the answer to a count query after five messages.
uint32_t ReadAnswer(const T_LocalMessage& message)
{
    const auto* b = reinterpret_cast<const unsigned char*>(message.Data);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The hook, when installed, replaces IPC_OnCopyData altogether. It may set posted to say that the
// sender expects no answer; without a hook posted stays false.
uint32_t CallWindowProcedure(const char* sender, const char code[4], int32_t length, const char* data,
                             bool* posted)
{
    *posted = false;
    if (UTL_Hooks.CopyDataWindowProc != nullptr) {
        return UTL_Hooks.CopyDataWindowProc(sender, code, length, data, posted);
    }
    return IPC_OnCopyData(sender, code, length, data);
}

// One arrived message: through the window procedure, and its answer back to a named sender.
// An answer record outside a wait is late (its sender gave up): dropped.
void HandleArrival(const T_LocalMessage& message)
{
    if (IsAnswerRecord(message)) return;
    bool posted = false;
    const uint32_t answer =
        CallWindowProcedure(message.SenderName, message.Code, message.Length, message.Data, &posted);
    if (posted || message.SenderName[0] == '\0') return;
    const unsigned char bytes[IPC_ANSWER_BYTES] = {
        static_cast<unsigned char>(answer), static_cast<unsigned char>(answer >> 8),
        static_cast<unsigned char>(answer >> 16), static_cast<unsigned char>(answer >> 24)};
    g_endpoint.SendTo(message.SenderName, IPC_ANSWER_CODE, reinterpret_cast<const char*>(bytes),
                      IPC_ANSWER_BYTES);
}

// Waits for the target's answer; messages of others that arrive meanwhile are handled (and
// answered) as usual, so two instances that send to each other at once do not both stall.
uint32_t WaitForAnswer(const std::string& target)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole wait, so messages of others do not restart the time. The
    // steady clock is immune to changes of the system time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(IPC_ANSWER_TIMEOUT_MS);
    T_LocalMessage received;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return 0;
        // The cast above drops fractions of a millisecond; the added one makes the wait reach past
        // the deadline instead of waking just before it.
        if (!g_endpoint.WaitReadable(static_cast<int>(left.count()) + 1)) continue;
        while (g_endpoint.Receive(&received) == 1) {
            if (!IsAnswerRecord(received)) {
                // Handled at once, so the hook or the queue can change while a send is still
                // waiting. Queued commands are not executed here, only by
                // IPC_ProcessReceivedCommands.
                HandleArrival(received);
            } else if (target == received.SenderName && received.Length == IPC_ANSWER_BYTES) {
                // An answer counts only from the target itself and with the right size; other
                // answer records are dropped. A result of 0 can thus mean a timeout or a receiver
                // that returned 0, for instance with its queue full.
                return ReadAnswer(received);
            }
        }
    }
}

}  // namespace

void IPC_Init()
{
    std::memset(g_queue, 0, sizeof g_queue);
    g_writeIndex = 0;
    g_receivedCount = 0;
}

int IPC_CreateCommWindow(const char* className)
{
    if (className == nullptr) return 0;
    const std::string folder = PLAT_GetRuntimeFolder();
    if (folder.empty()) return 0;
    return g_endpoint.Open(folder, className) ? 1 : 0;
}

void IPC_DestroyCommWindow()
{
    g_endpoint.Close();
}

long IPC_GetCommWindow()
{
    // The process id serves as the handle because IPC_SendCommand can find a socket from it again.
    return g_endpoint.IsOpen() ? static_cast<long>(getpid()) : 0;
}

std::string IPC_GetCommWindowName()
{
    return g_endpoint.IsOpen() ? g_endpoint.Path() : std::string();
}

uint32_t IPC_OnCopyData(const char* senderWindow, const char code[4], int32_t length, const char* data)
{
    // Checked before all else, so the copy below stays inside Data. Exactly IPC_MAX_DATA bytes are
    // accepted, as Data has one more place for the terminator.
    if (length > IPC_MAX_DATA) return IPC_ANSWER_REFUSED_TOO_LONG;
    // Queries are answered from the counters without using an entry. Other codes that start with a
    // zero byte go on into the queue, except those with 'l' in third place.
    if (code[0] == 0) {  // queries
        if (code[2] == 'l') {
            if (code[3] == 'c') return IPC_ANSWER_QUERY + static_cast<uint32_t>(g_receivedCount);
            if (code[3] == 'i') return IPC_ANSWER_QUERY + static_cast<uint32_t>(g_writeIndex);
            return 0;
        }
        if (code[2] == 'v') return IPC_ANSWER_QUERY + 1;
    }
    // With entries 0 to 2 in use and the index at 2, the next message steps to 3 and the index
    // follows. When all are in use, the index goes once round to where it began, so the order
    // stays intact, and the message is refused with 0.
    int index = g_writeIndex;
    for (int tries = 0; tries < IPC_QUEUE_SIZE; ++tries) {
        T_IPC_Message& entry = g_queue[index];
        if (entry.Used == 0) {
            ++g_receivedCount;
            entry.Used = 1;
            std::snprintf(entry.SenderWindow, sizeof entry.SenderWindow, "%s",
                          senderWindow != nullptr ? senderWindow : "");
            std::memcpy(entry.Code, code, 4);
            entry.Length = length > 0 ? length : 0;
            if (entry.Length > 0 && data != nullptr) {
                std::memcpy(entry.Data, data, static_cast<size_t>(entry.Length));
            } else {
                // A length without data is stored as an empty message.
                entry.Length = 0;
            }
            entry.Data[entry.Length] = '\0';
            return IPC_ANSWER_QUEUED;
        }
        index = (index + 1) % IPC_QUEUE_SIZE;
        g_writeIndex = index;
    }
    return 0;
}

T_IPC_Message* IPC_FetchMessage(char first, char second, bool remove)
{
    // Arrival order: with messages in entries 0, 1 and 2 and the write index at 2, the scan runs 3
    // to 19, then 0, 1, 2. The entry at the write index, the newest, comes last.
    for (int i = 1; i <= IPC_QUEUE_SIZE; ++i) {
        T_IPC_Message& entry = g_queue[(g_writeIndex + i) % IPC_QUEUE_SIZE];
        if (entry.Used == 0) continue;
        if ((first == '*' || entry.Code[0] == first) && (second == '*' || entry.Code[1] == second)) {
            if (remove) entry.Used = 0;
            // Points into the queue itself. Without remove the entry stays in use until
            // IPC_ReleaseMessage, and the next fetch finds it again.
            return &entry;
        }
    }
    return nullptr;
}

void IPC_ReleaseMessage(T_IPC_Message* message)
{
    if (message != nullptr) message->Used = 0;
}

void IPC_PumpMessages()
{
    T_LocalMessage received;
    while (g_endpoint.Receive(&received) == 1) HandleArrival(received);
}

uint32_t IPC_SendCopyData(const std::string& targetWindow, const T_IPC_SendRecord& record)
{
    if (record.Length > IPC_MAX_DATA) return IPC_ANSWER_REFUSED_TOO_LONG;
    if (targetWindow.empty()) return 0;
    // A negative length or missing data is sent as an empty message.
    const int32_t length = record.Length > 0 && record.Data != nullptr ? record.Length : 0;
    if (g_endpoint.IsOpen() && targetWindow == g_endpoint.Path()) {
        // To our own window: its procedure is called directly, as a window's own sent message
        // would be.
        bool posted = false;
        // An empty sender name tells the receiving side that nobody waits for an answer.
        const std::string self = record.FromCommWindow ? g_endpoint.Path() : std::string();
        return CallWindowProcedure(self.c_str(), record.Code, length, record.Data, &posted);
    }
    // No answer can come back on this way; the result only tells about the delivery.
    if (!record.FromCommWindow) return LMSG_SendToPath(targetWindow, record.Code, record.Data, length);
    if (!g_endpoint.IsOpen()) return 0;
    // A late answer from an earlier send that timed out must not pass for this one's.
    IPC_PumpMessages();
    if (g_endpoint.SendTo(targetWindow, record.Code, record.Data, length) != 1) return 0;
    return WaitForAnswer(targetWindow);
}

int IPC_PostMessage(const std::string& targetWindow, const char code[4], const char* data, int length)
{
    if (targetWindow.empty() || !g_endpoint.IsOpen()) return 0;
    return g_endpoint.SendTo(targetWindow, code, data, length) == 1 ? 1 : 0;
}

std::string IPC_FindTargetWindow(const char* className)
{
    if (className == nullptr || className[0] == '\0') return {};
    const std::string folder = PLAT_GetRuntimeFolder();
    if (folder.empty()) return {};
    const std::string name(className, strnlen(className, 254));
    // The exact name wins over the one with "T" in front, and a name counts only when something
    // listens on its socket.
    for (const std::string& candidate : {name, "T" + name}) {
        if (candidate.find('/') != std::string::npos) continue;  // a class name, never a path
        const std::string path = LMSG_JoinPath(folder, candidate);
        if (LMSG_IsListening(path)) return path;
    }
    return {};
}

int IPC_SendCommand(const char* targetClass, long targetHandle, const char* code, const char* data)
{
    std::string target;
    // Only -1 selects by class. A handle of 0 or another negative one leaves the target empty and
    // ends in IPC_ERR_NO_TARGET.
    if (targetHandle != -1) {
        const std::string folder = PLAT_GetRuntimeFolder();
        if (targetHandle > 0 && !folder.empty()) {
            target = LMSG_FindSocketOfProcess(folder, static_cast<pid_t>(targetHandle));
        }
    } else {
        target = IPC_FindTargetWindow(targetClass);
    }
    if (target.empty() || !g_endpoint.IsOpen()) return IPC_ERR_NO_TARGET;
    T_IPC_SendRecord record{true, {}, 0, data};
    // Looking at up to five characters tells a text of exactly four from a longer one. "abcd" is
    // sent whole; "abc" and "abcde" both go as "ab" and two zero bytes.
    const size_t codeLength = code != nullptr ? strnlen(code, 5) : 0;
    for (size_t i = 0; i < codeLength && i < 4; ++i) {
        if (i < 2 || codeLength == 4) record.Code[i] = code[i];
    }
    // Longer data is cut to IPC_MAX_DATA bytes here rather than refused. The terminator is not
    // sent; the receiving queue adds its own.
    record.Length = data != nullptr ? static_cast<int32_t>(strnlen(data, IPC_MAX_DATA)) : 0;
    const uint32_t answer = IPC_SendCopyData(target, record);
    PrintTrafficLine("SENT", record.Code, data != nullptr ? data : "", record.Length);
    return static_cast<int>(answer);
}

void IPC_ProcessReceivedCommands()
{
    IPC_PumpMessages();
    // Fetches anew each time, so commands that arrive while another one runs are executed in the
    // same step.
    for (;;) {
        T_IPC_Message* entry = IPC_FetchMessage('*', '*', false);
        if (entry == nullptr) break;
        // A copy, so that a command that makes more messages arrive cannot overwrite it.
        const T_IPC_Message message = *entry;
        // Freed before the execution, so the entry can take a new message meanwhile and no later
        // fetch finds this command again.
        IPC_ReleaseMessage(entry);
        Dispatch(message);
    }
}

// Reads a token up to a space, or between double quotes, where spaces belong to it. From /a "b c"
// with 8 bytes remaining, the first call gives /a and leaves 6, the second gives b c and leaves 0,
// the third returns 0. tokenSize must be at least 1 for the terminator.
int IPC_ReadCommandToken(const char** cursor, int* remaining, char* token, int tokenSize)
{
    const char* p = *cursor;
    int left = *remaining;
    while (left > 1 && *p == ' ') {
        ++p;
        --left;
    }
    int n = 0;
    const int limit = tokenSize - 1 < IPC_MAX_TOKEN ? tokenSize - 1 : IPC_MAX_TOKEN;
    if (left > 0 && *p == '"') {
        ++p;
        --left;
        while (left > 0 && *p != '"' && *p != '\0') {
            // Characters beyond the limit are skipped but still consumed, so the next call starts
            // at the next token and not inside this one.
            if (n < limit) token[n++] = *p;
            ++p;
            --left;
        }
        if (left > 0 && *p == '"') {
            ++p;
            --left;
        }
    } else {
        while (left > 0 && *p != ' ' && *p != '\0') {
            if (n < limit) token[n++] = *p;
            ++p;
            --left;
        }
    }
    token[n] = '\0';
    *cursor = p;
    *remaining = left;
    return n;
}

int32_t IPC_GetReceivedCount()
{
    // Refused messages, answered queries and messages that found the queue full are not counted.
    return g_receivedCount;
}

std::string IPC_CommWindowClassName(int instanceNr)
{
    // Instance 0 listens as "Telvoro1".
    return "Telvoro" + std::to_string(instanceNr + 1);
}
