// Inter-program command messages: the receiving end point of this instance (a local message
// socket named like the instance's message window, "Telvoro%d"), the queue of 20 received
// messages, and their execution by the main timer. Commands with the code "cmd" carry a second
// instance's command line and go to the command-line handler argument by argument; "CLEC"
// lines run in the interpreter's inter-program context, "CLCF" expressions are evaluated and
// their text sent back to the requester.
//
// The sending side: a message sent from this instance's end point is answered by the receiver
// with the value its window procedure returned (a small answer record sent back to the
// sender's socket), for which the sender waits a bounded time. A "window" here is the path of
// a program's socket in the run-time folder; empty means none. Main thread only.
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

// The interpreter's "communication failure": no target, or no end point of our own.
constexpr int IPC_ERR_NO_TARGET = -25;
// How long a sender waits for the receiver's answer before it gives up (answer 0).
constexpr int IPC_ANSWER_TIMEOUT_MS = 500;

// The answer record that goes back to a named sender: this code and the answer as a 32-bit
// little-endian value. Its first byte 0 and third byte 'r' match no query.
constexpr char IPC_ANSWER_CODE[4] = {'\0', '\0', 'r', 'v'};
constexpr int IPC_ANSWER_BYTES = 4;

struct T_IPC_Message {
    int32_t Used;                      // 0 = free
    char SenderWindow[LMSG_MAX_NAME];  // the sender's socket, where answers go; empty: none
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
// The receiving end point's socket path; empty while it does not listen.
std::string IPC_GetCommWindowName();

// The receiving half: queues a message, answers a query, or refuses one of more than 1,024
// data bytes. Returns the answer for the sender.
uint32_t IPC_OnCopyData(const char* senderWindow, const char code[4], int32_t length, const char* data);

// Takes what arrived on the end point through the window procedure (the util hook, else
// IPC_OnCopyData) and answers each named sender of a sent message. The main timer's step
// does this first.
void IPC_PumpMessages();

// One message to send.
struct T_IPC_SendRecord {
    bool FromCommWindow;  // sent from this instance's end point, so that the answer comes back
    char Code[4];
    int32_t Length;
    const char* Data;
};

// Sends the record to the target window and returns the receiver's answer: from the end point,
// the answer it sends back (0 when none comes within IPC_ANSWER_TIMEOUT_MS); without it,
// 1 when the receiver's socket took the message. More than 1,024 data bytes are refused
// before sending (IPC_ANSWER_REFUSED_TOO_LONG). A message to this instance's own end point
// goes straight to its window procedure, so the sender never waits for itself.
uint32_t IPC_SendCopyData(const std::string& targetWindow, const T_IPC_SendRecord& record);

// Posts a message from this instance's end point to the target window without waiting for an
// answer (DDE and the SDR link); 1 when the target's socket took it.
int IPC_PostMessage(const std::string& targetWindow, const char code[4], const char* data, int length);

// The socket of a program's window class in the run-time folder: the class name, else "T"
// followed by the name; empty when no program listens under either.
std::string IPC_FindTargetWindow(const char* className);

// Sends one command to the window handle (a program's process id, as IPC_GetCommWindow gives
// it), or when that is -1 to the window of the class, from this instance's end point. code: two characters, or four when the text has
// exactly four; data up to 1,024 bytes. Returns the receiver's answer, or IPC_ERR_NO_TARGET
// without a target or an end point of our own.
int IPC_SendCommand(const char* targetClass, long targetHandle, const char* code, const char* data);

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
