// Opening an audio file for reading: only a regular file is opened, and never in a way that
// blocks (a FIFO named like a wave file would hold the main thread in open() until some other
// program writes to it). A failed open leaves the reason as the file's error text.
#pragma once

#include <cstdint>
#include <string>

#include "util/qfile.h"

// QFILE_Open of a regular file (mode: the access bits of QFILE_Open). False with *errorText
// set: "_open failed: " and the system's reason (as strerror gives it) when the file cannot be
// opened, or what the name is when it is no
// regular file ("is a directory", "is a FIFO (named pipe)", "is a device", ...).
bool AUDIO_OpenRegularFile(T_QFile* file, const char* fileName, int32_t mode,
                           std::string* errorText);
