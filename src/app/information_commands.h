// The "Help" menu's information commands: the report on the audio device, the command line that
// last started the help browser, the about box, and the test-signal generator's window. Main
// thread only.
#pragma once

#include <string>

struct T_MainWindow;

// The report on the audio device in use, as "Audio Device Info" shows it: the device as it was
// opened (sound card, SDR-IQ / SDR-14 or Perseus, by the configured input's kind) and the
// program's start and data folders.
std::string APP_AudioDeviceReport();

// "Audio Device Info", "Show last browser command", "About" and "Test Signal Generator".
void MI_ASysInfoClick(T_MainWindow& form);
void MI_LastBrowserCmdClick(T_MainWindow& form);
void About1Click(T_MainWindow& form);
void MultiToneGenerator1Click();
