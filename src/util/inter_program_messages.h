// Inter-program command messages: the receiving end point of this instance (a local message
// socket named like the instance's message window, "Telvoro%d"), the queue of 20 received
// messages, and their execution by the main timer. Commands with the code "cmd" carry a second
// instance's command line and go to the command-line handler argument by argument; "CLEC"
// lines run in the interpreter's inter-program context. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/local_messages.h"

constexpr int IPC_QUEUE_SIZE = 20;
constexpr int IPC_MAX_DATA = LMSG_MAX_DATA;
constexpr int IPC_MAX_TOKEN = 380;

constexpr uint32_t IPC_ANSWER_QUEUED = 1;
constexpr uint32_t IPC_ANSWER_REFUSED_TOO_LONG = LMSG_REFUSED_TOO_LONG;
constexpr uint32_t IPC_ANSWER_QUERY = 0x82000000u;

struct T_IPC_Message {
    int32_t Used;       // 0 = free
    long SenderWindow;  // the sender (its process id here)
    char Code[4];
    int32_t Length;
    char Data[IPC_MAX_DATA + 1];  // terminated behind its length
};

// Clears the queue, its write index and the received count.
void IPC_Init();

// Opens this instance's receiving end point under the name (replacing an open one). Returns
// whether it listens.
int IPC_CreateCommWindow(const char* className);
void IPC_DestroyCommWindow();
// The handle of the receiving end point that other programs address: this process's id while
// it listens, else 0.
long IPC_GetCommWindow();

// The receiving half: queues a message, answers a query, or refuses one of more than 1,024
// data bytes. Returns the answer for the sender.
uint32_t IPC_OnCopyData(long senderWindow, const char code[4], int32_t length, const char* data);

// The next queued message whose first and second code characters match ('*' matches any),
// examined once from the entry after the write index; with remove the entry is freed at once
// (its contents stay readable until the next message is queued).
T_IPC_Message* IPC_FetchMessage(char first, char second, bool remove);
void IPC_ReleaseMessage(T_IPC_Message* message);

// Main-timer step: takes what arrived on the end point into the queue, then executes every
// queued command.
void IPC_ProcessReceivedCommands();

// The token reader of "cmd" messages: the next token from *cursor (remaining bytes in
// *remaining) into token (at most 380 characters, terminated). Returns its length; 0 ends.
int IPC_ReadCommandToken(const char** cursor, int* remaining, char* token, int tokenSize);

// Messages queued since start.
int32_t IPC_GetReceivedCount();

// The end point name of an instance: "Telvoro%d" with the instance number + 1.
std::string IPC_CommWindowClassName(int instanceNr);
