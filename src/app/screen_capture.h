// The main window's screen capture: the display composed with its overlays and written as
// BMP, JPEG or PNG, a relative name taken from the program's start directory.
#pragma once

#include <string>

#include "config/action_settings.h"

struct T_MainWindow;

// The status slot that shows "Captured at hh:mm:ss" for ten seconds.
constexpr int APP_SLOT_CAPTURE = 3;
constexpr int APP_CAPTURE_STATUS_LIFETIME_MS = 10000;

// The file a name stands for: relative names are taken from the start directory.
std::string APP_CaptureFilePath(const char* fileName);

// Composes the display with the capture settings' overlays and writes it into the file (the
// format by its extension, JPEG with the quality). Marks the user settings changed, reports
// the capture in the command window (when file messages are on) and in the status line.
void CaptureScreenToFile(T_MainWindow& form, const T_ScreenCaptureConfig* capture, const char* fileName,
                         int jpegQuality);
