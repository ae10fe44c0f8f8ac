// The program-wide socket services every network user shares: start-up and clean-up, the own
// host name and IPv4 addresses, and the texts of socket error codes. Error codes are the
// WinSock numbers the program has always logged; errno values are mapped onto them.
#pragma once

// Start-up from the main window's creation: remembers the owner; true when the sockets can
// be used (a second call reports success at once).
bool WSOCK_Init(const void* ownerWindow);
// Clean-up when the main window closes.
void WSOCK_Exit();
bool WSOCK_IsInitialised();

// The computer's host name; on failure the error code is recorded, the buffer emptied and
// the result false.
bool WSOCK_GetOwnHostName(char* buffer, int size);

// The index-th IPv4 address (0..9) of the own host in dotted form into dest (at least 16
// characters). No such address: empty text and false. A failed lookup is recorded and
// reported in the error history ("Winsock: GetOwnIPaddress failed (...)").
bool GetOwnIPaddress(int index, char* dest);

// The constant text of a socket error code; an unknown code is formatted into one buffer of
// the calling thread ("Other WINSOCK error, code %d").
const char* WSOCK_ErrorCodeToString(int code);

// The socket error code that matches an errno value (0 stays 0).
int WSOCK_ErrnoToCode(int errnoValue);
// The code of the last failed operation of this module.
int WSOCK_GetLastError();

// The application's error hook: "Winsock: %s (%s)" at level 20 into the error history.
void WSOCK_AppReportError(const char* message, int code);

// Non-zero: the application's server callbacks report what they receive (main thread).
extern int WSOCK_Verbose;
