// The main window's construction and start-up: the constructor's steps (device objects, the
// per-instance file names and caption, the message endpoint, the first command-line pass),
// FormCreate (every subsystem brought into its initial state in a fixed order, the
// configuration loaded) and FormShow (the layout completed when the window first shows).
#pragma once

#include <string>

struct T_MainWindow;

// The constructor's steps after the window object exists. caption: the window's designed
// caption; the instance number is appended for instances after the first.
void MainWindow_Construct(T_MainWindow& form, const std::string& caption);

void FormCreate(T_MainWindow& form);
void FormShow(T_MainWindow& form);

// The default definitions of the 16 macro buttons.
void SetDefaultMacroButtons();

// Stops the audio-via-TCP server when its listening socket exists.
void StopAudioViaTcpServer();

// Everything FormCreate made, for the shut-down to delete: the working spectra.
void MainWindow_DeleteWorkingSpectra();
