// The program's command line as the rest of the program reads it: the argument vector that
// main() received, counted and copied one argument at a time, and the removal of enclosing
// double quotes. Main thread only.
#pragma once

#include <string>
#include <vector>

constexpr int WIN_MAX_ARGS = 100;

// Keeps the arguments of main() (argument 0 the program file); at most WIN_MAX_ARGS. The
// arguments beyond them are kept apart, so that the command line can say which it did not read.
void WIN_SetCommandLine(const std::vector<std::string>& args);

// The arguments beyond the first WIN_MAX_ARGS, in their order; empty when all were kept.
const std::vector<std::string>& WIN_GetDroppedArgs();

// Number of arguments, the program file counted as argument 0.
int WIN_GetArgCount();

// Copies argument index into destination (size bytes with the terminator). Returns the
// argument count when index is below it, else -1 and an empty destination. An argument of
// size characters or more leaves the destination empty while still reporting success.
int WIN_GetArg(int index, char* destination, int size);

// Removes a leading and a trailing double quote when the text (looked at within its first
// 2,003 characters) begins and ends with one; a lone double quote becomes the empty text.
void WIN_StripQuotes(char* text);
