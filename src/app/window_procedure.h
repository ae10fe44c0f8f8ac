// What reaches the main window from outside its own controls' handlers: keys taken for the
// whole application (Esc brings menus and border back, hot keys run macro buttons), power
// events (audio devices closed before a suspend and opened again after it), inter-program
// messages (WM_COPYDATA's counterpart on the local-message socket), the info text in the menu
// bar's corner, minimising to the notification area, and the log hooks of the socket and
// rig-control modules. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/main_window.h"
#include "util/dde.h"

// Runs the macro of every macro button whose hot key is the key code and whose command text is
// not empty; true when one ran.
bool RunMacroForKey(T_MainWindow& form, int32_t keyCode);
// A key pressed while the main window is active; true when the key was taken (Esc that brought
// menus and border back).
bool OnApplicationKey(T_MainWindow& form, int32_t keyCode);

// Power events of the Windows numbering: 0, 1, 4, 5 and 6 suspend (the engine is asked once to
// close its devices); 7, 8 and 18 resume (they are opened again). Returns 1.
int OnPowerBroadcast(int32_t event);

// An inter-program message (senderWindow: the sender's socket, empty when unnamed): counted;
// none without data (0); an audio block ('A') only while audio by messages is received; else
// the inter-program queue's answer. *posted (when given) tells a message whose sender waits
// for no answer.
uint32_t CopyDataWindowProc(const char* senderWindow, const char code[4], int32_t length,
                            const char* data, bool* posted = nullptr);
int32_t APP_ReceivedCopyDataCount();

// The main window's DDE server and client, started by FormCreate; the callback accepts
// conversations with an application name beginning "Telvoro" (any case), any topic, and
// supplies no item data.
void InitDdeServerAndClient();
int32_t MainWindowDdeCallback(T_DDE_Server* server, void* userData, int event, const char* application,
                              const char* topic, const char* item, int format, int maxLength, char* value);

// The text shown in the menu bar's corner (at most 80 characters); an unchanged or missing
// text does nothing.
void SetCaptionInfoText(T_MainWindow& form, const char* text);
const std::string& APP_CaptionInfoText();

// The application was minimised: with "minimize to system tray" the window goes to the
// notification area; true then.
bool OnApplicationMinimize(T_MainWindow& form);
// A click on the tray icon: back to normal size.
void OnTrayIconClick(T_MainWindow& form);
extern int32_t TrayIconShown;

// Installs the window procedure's parts (start-up phase 6).
void InstallMessageHandlers(T_MainWindow& form);

// The socket and rig-control modules' application callbacks (the error hook lives with the
// socket module, which reports through it).
void WSOCK_AppPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WSOCK_AppOnServerAccept(int socket);
// Receives blocks of up to 2,048 bytes from the socket as long as full blocks arrive; with the
// socket module's verbose flag each block is reported with its leading characters (at most 80
// and never beyond the bytes received, stopping at the first control character).
void WSOCK_AppOnServerRead(int socket);
void WSOCK_AppOnServerClose(int socket, int error);
void WSOCK_AppOnServerWrite(int socket);
void WSOCK_AppOnClientConnect(int socket, int error);
void WSOCK_AppOnClientClose(int socket, int error);
void WSOCK_AppOnClientWrite(int socket);
void WSOCK_AppOnClientRead(int socket);

// The application's help request: command 1 asks for the page of a help context. Clears
// *callHelp (there is no built-in help); true when the page was found.
bool OnApplicationHelp(int command, int data, bool* callHelp);
void LogRigCtrlMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
