// The GPS port of the serial module: a serial GPS receiver whose bytes a worker thread hands
// to the NMEA decoder (and to the raw NMEA log), and the port list of the GPS receiver window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/serial_ports.h"

// Opens the GPS port (closing it first) and starts its reader thread. Refused (0) for the
// sound-card source (-1), a network address, a number outside 1..99 (a device path in the text
// counts as a number), or the port of the PTT line or the transceiver. 1 when the thread runs.
int SERIAL_OpenGpsPort(int portNumber, const char* portText, int baudRate);
// Stops the reader thread and closes the port; nothing when it is closed.
void SERIAL_CloseGpsPort();
bool SERIAL_IsGpsPortOpen();
// Loops, received bytes and read errors of the GPS port since it was last opened.
T_SerialPortCounters SERIAL_GetGpsPortCounters();

// The GPS receiver window's port list: "COM1".. for the ports the machine has, a configured
// port that is missing as "COM<n> *INVALID*" (or a typed device path as itself), then "<None>".
// *selected is the entry of the configured port (-1 for none, as for the sound card).
std::vector<std::string> SERIAL_GpsPortListItems(int portNumber, const char* portText, int* selected);
