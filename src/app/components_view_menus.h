// The "Components" and "View/Windows" menus: the check marks and captions their shared handler
// sets when either opens, the items that open the windows of the processing chain, its tools and
// the watch, plot and command windows, and "Show command line". Main thread only.
#pragma once

#include <string>

#include "app/main_window.h"
#include "app/popup_menus.h"

// The check marks, the generator's caption and the SDR item's enabled state of both menus.
T_PopupState MI_ViewClick(const T_MainWindow& form);

// The first black box (0..3) with a hum filter, 0 when none has one.
int FirstHumFilterBlackbox();
// Shows the hum-filter panel; the black box it is to be bound to when it is visible, else -1.
int Menu_ShowHumFilterControlPanelClick(T_MainWindow& form);

void Menu_ViewCircuitClick(T_MainWindow& form);
void FilterControlWindow1Click(T_MainWindow& form);
void MI_SDR_ControlClick(T_MainWindow& form);
void Menu_SecondSpectrogramClick(T_MainWindow& form);
void Menu_TimeDomainScopeClick(T_MainWindow& form);
void Menu_SRCalibratorClick(T_MainWindow& form);
void Menu_FOCalibratorClick(T_MainWindow& form);
void DCF77decoderClick(T_MainWindow& form);
// Terminal 0..3.
void Menu_DigimodeTerminalClick(T_MainWindow& form, int terminal);
void Menu_ViewWatchListClick(T_MainWindow& form);
void Menu_ViewPlotWindowClick(T_MainWindow& form);
void Menu_ViewCmdInterpreterClick(T_MainWindow& form);
void MI_ToggleWindowsClick(T_MainWindow& form);

// "Command line parameters :" with every argument after the program's own on a line of its own.
std::string CommandLineText();
void MI_ShowCmdLineClick(T_MainWindow& form);
