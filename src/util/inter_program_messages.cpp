// The queue of received inter-program commands and their execution.
#include "util/inter_program_messages.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/local_messages.h"
#include "platform/runtime_folder.h"
#include "util/util_hooks.h"

namespace {

T_IPC_Message g_queue[IPC_QUEUE_SIZE];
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
    for (int i = 0; i < 4; ++i) line += static_cast<unsigned char>(code[i]) < 32 ? ' ' : code[i];
    line += "\", dat=\"";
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
    const char* cursor = message.Data;
    int remaining = message.Length;
    char token[IPC_MAX_TOKEN + 1];
    while (IPC_ReadCommandToken(&cursor, &remaining, token, sizeof token) > 0) {
        if (UTL_Hooks.HandleForwardedArgument != nullptr) UTL_Hooks.HandleForwardedArgument(token);
    }
}

void Dispatch(const T_IPC_Message& message)
{
    PrintTrafficLine("RCVD", message.Code, message.Data, message.Length);
    if (std::strncmp(message.Code, "CLEC", 4) == 0) {
        if (message.Length > 0 && message.Length < IPC_MAX_DATA) ExecuteInterpreterLine(message.Data);
    } else if (std::strncmp(message.Code, "cmd", 3) == 0) {
        HandOverCommandLine(message);
    }
    // Answers to "CLCF" and "CLF?" need a reply path to the sender, which the local message
    // transport does not keep; they are dropped like unknown codes.
}

void TakeArrivedMessages()
{
    T_LocalMessage received;
    while (g_endpoint.Receive(&received) == 1) {
        IPC_OnCopyData(static_cast<long>(received.SenderPid), received.Code, received.Length,
                       received.Data);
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
    return g_endpoint.IsOpen() ? static_cast<long>(getpid()) : 0;
}

uint32_t IPC_OnCopyData(long senderWindow, const char code[4], int32_t length, const char* data)
{
    if (length > IPC_MAX_DATA) return IPC_ANSWER_REFUSED_TOO_LONG;
    if (code[0] == 0) {  // queries
        if (code[2] == 'l') {
            if (code[3] == 'c') return IPC_ANSWER_QUERY + static_cast<uint32_t>(g_receivedCount);
            if (code[3] == 'i') return IPC_ANSWER_QUERY + static_cast<uint32_t>(g_writeIndex);
            return 0;
        }
        if (code[2] == 'v') return IPC_ANSWER_QUERY + 1;
    }
    int index = g_writeIndex;
    for (int tries = 0; tries < IPC_QUEUE_SIZE; ++tries) {
        T_IPC_Message& entry = g_queue[index];
        if (entry.Used == 0) {
            ++g_receivedCount;
            entry.Used = 1;
            entry.SenderWindow = senderWindow;
            std::memcpy(entry.Code, code, 4);
            entry.Length = length > 0 ? length : 0;
            if (entry.Length > 0 && data != nullptr) {
                std::memcpy(entry.Data, data, static_cast<size_t>(entry.Length));
            } else {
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
    for (int i = 1; i <= IPC_QUEUE_SIZE; ++i) {
        T_IPC_Message& entry = g_queue[(g_writeIndex + i) % IPC_QUEUE_SIZE];
        if (entry.Used == 0) continue;
        if ((first == '*' || entry.Code[0] == first) && (second == '*' || entry.Code[1] == second)) {
            if (remove) entry.Used = 0;
            return &entry;
        }
    }
    return nullptr;
}

void IPC_ReleaseMessage(T_IPC_Message* message)
{
    if (message != nullptr) message->Used = 0;
}

void IPC_ProcessReceivedCommands()
{
    TakeArrivedMessages();
    for (;;) {
        T_IPC_Message* entry = IPC_FetchMessage('*', '*', false);
        if (entry == nullptr) break;
        // A copy, so that a command that makes more messages arrive cannot overwrite it.
        const T_IPC_Message message = *entry;
        IPC_ReleaseMessage(entry);
        Dispatch(message);
    }
}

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
    return g_receivedCount;
}

std::string IPC_CommWindowClassName(int instanceNr)
{
    return "Telvoro" + std::to_string(instanceNr + 1);
}
