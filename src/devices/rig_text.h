// The short texts that describe decoded CI-V frames, formatted without the C library's
// general printf machinery: a frame's text costs more than its decoding otherwise.
#pragma once

#include <cstdarg>

// Formats into out (size bytes, always terminated, cut like vsnprintf) when the format uses
// only %s, %d, %ld, %lld, %X, %02X and %%; false, with args untouched, for any other format.
bool RigCtrl_FormatShortText(char* out, int size, const char* format, va_list args);
