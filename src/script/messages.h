// Error texts of the interpreter and the message output: the lines that the interpreter and
// other subsystems write for the user into the command window's message list. The output may
// be called from any thread; lines wait in a bounded queue until the main thread hands them
// to the command window.
#pragma once

#include <cstdint>
#include <string>

#include "script/interpreter_types.h"

// A handler that wants a specific report writes its complete text here ("Error: ...") before
// returning its code; CLI_ExecuteLine empties it at the start of every line.
extern char CLI_ErrorText[CLI_ERROR_TEXT_SIZE];

// Text of an error code. -2 names the context's unknown word when there is one. Texts with a
// number in them are formatted into one static buffer that the next such call overwrites.
const char* CLI_ErrorCodeToString(const T_CLI_Context* context, int code);

// Formats one line (printf rules, at most 2047 characters) for the message list. The line is
// kept only while the message window is ready (created and shown); otherwise it is lost.
// kind and level are for the callers' information only.
void CLI_PrintMessage(int kind, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The same with the UTC time of day first ("hh:mm:ss "); the whole line at most 300
// characters. Worker threads call this one.
void CLI_PrintTimedMessage(int kind, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// --- The hand-over to the main thread ---

// Lines that can wait for the main thread; further lines are dropped until it drains.
constexpr int CLI_MESSAGE_QUEUE_SIZE = 256;
constexpr int CLI_MESSAGE_MAX_LENGTH = 2047;
constexpr int CLI_TIMED_MESSAGE_MAX_LENGTH = 300;

// Receives each line on the main thread (the command window's message list).
using T_CLI_MessageSink = void (*)(void* user, const char* line);

// The command window sets its sink when it is created and clears it (null) when destroyed.
void CLI_SetMessageSink(T_CLI_MessageSink sink, void* user);

// The command window's ready flag: 1 while it exists and is shown. Lines written while it is
// 0 are lost.
void CLI_SetMessageWindowReady(int ready);

// Main thread: hands every waiting line, oldest first, to the sink (lines are discarded when
// no sink is set). Returns the number of lines taken from the queue.
int CLI_DrainMessages();

// Takes the oldest waiting line without a sink; false when none waits.
bool CLI_FetchQueuedMessage(std::string* line);

// Number of lines dropped so far because the queue was full.
int64_t CLI_GetDroppedMessageCount();
