// The DDE server and client of the main window, carried over the local message socket: other
// programs of the same user open conversations with an instance by its application name and
// request or advise items. A message has the code "DDE" plus a kind letter; its data are the
// Windows message's fields in order, 16-bit values little-endian, atoms as NUL-terminated names
// (an empty name for atom 0), the DDEDATA and DDEADVISE flags as their bit words. The sender's
// socket is the "window" of the conversation, where answers go. Main thread only.
//
//   I initiate   application NUL, topic NUL
//   A ack        to an initiate: application NUL, topic NUL; else: status word, item NUL
//   R request    clipboard format, item NUL
//   D data       DDEDATA flags word, clipboard format, item NUL, value bytes
//   V advise     DDEADVISE flags word, clipboard format, item NUL
//   T terminate, U unadvise, P poke, E execute: not served
#pragma once

#include <cstdint>
#include <string>

constexpr char DDE_KIND_INITIATE = 'I';
constexpr char DDE_KIND_ACK = 'A';
constexpr char DDE_KIND_TERMINATE = 'T';
constexpr char DDE_KIND_REQUEST = 'R';
constexpr char DDE_KIND_DATA = 'D';
constexpr char DDE_KIND_ADVISE = 'V';
constexpr char DDE_KIND_UNADVISE = 'U';
constexpr char DDE_KIND_POKE = 'P';
constexpr char DDE_KIND_EXECUTE = 'E';

// DDEDATA, DDEADVISE and DDEACK bits of their flag words.
constexpr uint16_t DDE_FLAG_RESPONSE = 0x1000;
constexpr uint16_t DDE_FLAG_RELEASE = 0x2000;
constexpr uint16_t DDE_FLAG_DEFER_UPDATES = 0x4000;
constexpr uint16_t DDE_FLAG_ACK_REQUESTED = 0x8000;
constexpr uint16_t DDE_ACK_POSITIVE = 0x8000;

constexpr int DDE_MAX_NAMES = 3;
constexpr int DDE_MAX_CONVERSATIONS = 10;
constexpr int DDE_MAX_ITEMS = 200;
constexpr int DDE_NAME_SIZE = 80;
constexpr int DDE_ITEM_NAME_SIZE = 256;
constexpr int DDE_VALUE_SIZE = 1024;
constexpr int DDE_CLIENT_WINDOW_SIZE = 108;

constexpr int DDE_EVENT_INITIATE = 0;
constexpr int DDE_EVENT_REQUEST = 1;

struct T_DDE_Server;
// Decides for the server: initiate (third text empty; > 0 accepts), request or advise (third
// text the item; >= 0 is the value length written into value, < 0 refuses).
using T_DDE_Callback = int32_t (*)(T_DDE_Server* server, void* userData, int event, const char* application,
                                   const char* topic, const char* third, int format, int maxLength, char* value);

struct T_DDE_Name {
    char Name[DDE_NAME_SIZE];
    uint16_t Atom;  // non-zero while the entry is in use
};

struct T_DDE_Item {
    int32_t State;  // 0 free, 2 in use
    int32_t Application;
    int32_t Topic;
    char Name[DDE_ITEM_NAME_SIZE];
    char Value[DDE_VALUE_SIZE];
    int32_t ValueLength;
    int32_t Format;
};

struct T_DDE_Conversation {
    char ClientWindow[DDE_CLIENT_WINDOW_SIZE];  // empty = free
    int32_t Application;
    int32_t Topic;
    int32_t AdviseMode;  // 1 plain, 2 deferred updates, 3 acknowledgement requested
};

struct T_DDE_Server {
    std::string OwnerWindow;
    T_DDE_Callback Callback;
    void* UserData;
    char Data[DDE_VALUE_SIZE];  // the data of every data message
    int32_t DataLength;
    int32_t DataFormat;
    T_DDE_Name Applications[DDE_MAX_NAMES];
    T_DDE_Name Topics[DDE_MAX_NAMES];
    T_DDE_Item Items[DDE_MAX_ITEMS];
    T_DDE_Conversation Conversations[DDE_MAX_CONVERSATIONS];
    uint16_t NextAtom;
};

struct T_DDE_Client {
    std::string OwnerWindow;
    T_DDE_Callback Callback;
};

void DDE_ServerInit(T_DDE_Server* server, const std::string& ownerWindow, T_DDE_Callback callback,
                    void* userData = nullptr);
// One arrived DDE message (code "DDE" + kind) from the client window. Returns non-zero when it
// counts as handled (an accepted initiate), with the result in *result.
int DDE_ServerOnMessage(T_DDE_Server* server, const char* clientWindow, const char code[4], const char* data,
                        int length, int32_t* result);

void DDE_ClientInit(T_DDE_Client* client, const std::string& ownerWindow, T_DDE_Callback callback);
// The client starts no conversation and handles nothing: *result 0, returns 0.
int DDE_ClientOnMessage(T_DDE_Client* client, const char* clientWindow, const char code[4], const char* data,
                        int length, int32_t* result);

// True for a code of the DDE exchange.
bool DDE_IsDdeCode(const char code[4]);
