// The main window's construction and start-up: the constructor's steps (device objects, the
// per-instance file names and caption, the message endpoint, the first command-line pass),
// FormCreate (every subsystem brought into its initial state in a fixed order, the
// configuration loaded) and FormShow (the layout completed when the window first shows). The
// init steps that the component table (app/components.h) runs are declared here too.
#pragma once

#include <string>

#include "app/components.h"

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

// --- Init steps of the component table, in the order of start-up ---
// In the constructor.
void InitAsioWrapper();
void CreateReceiverDevices();
void CreateSoundDevice();  // again in phase 7, should the constructor not have made it
// In FormCreate.
void InitDde();
void ResetConditionalActionsPeriod(T_MainWindow& form);
void InitDigimodes();
void LoadConfiguration(T_MainWindow& form);
void InitCompassDisplay();
void InitSpectrumDisplay();
void InitWatchWindow();
void InitGpsDecoder();
void InitSerialPorts();
void CreateWorkingSpectra();
void LoadReferenceSpectrum();
// The Perseus and SDR-IQ ripple-compensation tables from their files, when they are named.
void LoadReceiverCompensation();
void InitSoundEngine();
void InitGenerator();
void ResetWindowLayout(T_MainWindow& form);
void LoadFrequencyList();
void CreateFrequencyMarkers(T_MainWindow& form);
void LoadPalettes();
void InitWaterfallStates();
void ClearInputBuffers(T_MainWindow& form);
void InitDisplayAreaAndHelp(T_MainWindow& form);
void InitInterProgramMessages();
// In the count-down phases of the main timer (app/startup_phases.cpp).
void RedirectMessageHandlers(T_MainWindow& form);    // 6
void ApplyHiddenBorderAndMenus(T_MainWindow& form);  // 5
void CreateSoundThread();                            // 5
void OpenSpectrumBuffer(T_MainWindow& form);         // 3
void RunNetworkSelfTest();                           // 2
void StartHttpServer();                              // 2
void ScanWinampPlugins();                            // 2
void ResetActionEvents();                            // 1
void ShowEndOfInitialisation(T_MainWindow& form);    // 0
void ShowMenuText();                                 // 0
void StartVisibleTerminals();                        // 0
