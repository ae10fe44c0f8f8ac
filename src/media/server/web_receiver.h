// The web receiver: browsers running an OpenWebRX client page watch the analyser's spectrum as
// a waterfall and hear the processed audio over the HTTP server's WebSocket connections. Up to
// 10 client slots, one per IPv4 address; spectrum lines and audio go out as IMA ADPCM frames,
// the radio's state as "MSG" texts, and a client's "SET" commands set its demodulator and VFO.
// Everything runs on the main thread except OWRX_EnterAudio (web_receiver_audio.h), which the
// sound thread calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/ima_adpcm.h"
#include "dsp/spectrum_feed.h"

struct T_HTTP_CONNECTION;

constexpr int OWRX_MAX_CLIENTS = 10;
constexpr int OWRX_MAX_VISITORS = 100;

// OWRX_ClientState.
constexpr int OWRX_STATE_PASSIVE = 0;
constexpr int OWRX_STATE_OPENED_ROOT = 1;
constexpr int OWRX_STATE_CLOSED_ROOT = 2;
constexpr int OWRX_STATE_OPENED_WS = 3;
constexpr int OWRX_STATE_ACTIVE = 4;
constexpr int OWRX_STATE_CLOSED_WS = 5;

struct T_OWRX_CLIENT {
    uint32_t dwAddress;  // as the connection holds it; 0 = never used
    int32_t iClientNr;
    int32_t iAnalyserChannel;
    char sz32ClientId[33];
    double dblAcceptTime;
    int32_t iState;
    T_SpectrumFeedReader SpectrumReader;  // its place in analyser 0's spectrum feed
    int32_t iCenterFreq;
    int32_t iSpan;
    int32_t iFftSize;  // points per spectrum line, as announced
    int32_t iVfoFreq;
    int32_t iAudioReadIndex;
    T_AdpcmState AudioCoder;
    int32_t iOutputRate;
    int32_t iAudioRate;
    int32_t iAction;
    int32_t iMode;
    int32_t iLowCut;
    int32_t iHighCut;
    int32_t iAudioOffset;
    int32_t iSecondaryMode;
    int32_t iSMeter;
    int32_t iSMeterChanged;
    int32_t iClientChanged;
    int32_t iDemodChanged;
    int32_t iSpectrumChanged;
    int64_t i64StatusTimeMs;
    int64_t i64ActivityTimeMs;
    int32_t iInactiveMs;
    int32_t iQuietMinutes;
    T_HTTP_CONNECTION* pConnection;
};

struct T_OWRX_VISITOR {
    uint32_t dwAddress;  // 0 = free
    char sz20UserName[21];
    double dblFirstSeen;
    double dblLastSeen;
};

extern T_OWRX_CLIENT OWRX_Clients[OWRX_MAX_CLIENTS];
extern T_OWRX_VISITOR OWRX_Visitors[OWRX_MAX_VISITORS];
// Slots in use; the sound thread feeds web audio only while it is above 0.
extern std::atomic<int32_t> OWRX_ConnectedClients;

// The clock of the watchdog and the status messages (milliseconds of a steady clock); tests
// put in their own.
extern int64_t (*OWRX_ClockMs)();

const char* OWRX_ClientStateName(int state);
T_OWRX_CLIENT* OWRX_FindClient(uint32_t address);
bool OWRX_HasClientSlot(uint32_t address);
int OWRX_CountClients();
void OWRX_TouchVisitor(uint32_t address);
// The visitor n (0..99) with the state of its address's slot: false for a free entry.
bool OWRX_GetClientRecord(int n, uint32_t* address, int* state, double* firstVisit, double* lastVisit,
                          const char** userName);
// Forgets every slot and visitor (the program's start, and tests).
void OWRX_Reset();

// The HTTP application's calls.
T_OWRX_CLIENT* OWRX_InitClient(T_HTTP_CONNECTION* connection, char* clientId);
// True when the address has a slot or one is free (its WebSocket would be served).
bool OWRX_CanOpenClient(uint32_t address);
// The client id a page served to the connection carries (clientId: 33 characters), without
// taking a slot: false when no slot is left for its address.
bool OWRX_PageClientId(T_HTTP_CONNECTION* connection, char* clientId);
int OWRX_OnWebSocketOpened(T_HTTP_CONNECTION* connection);
int OWRX_OnClientMessage(T_HTTP_CONNECTION* connection, uint8_t firstByte, int length, const uint8_t* payload);
void OWRX_SendToClient(T_HTTP_CONNECTION* connection);
void OWRX_OnConnectionClosed(T_HTTP_CONNECTION* connection);
int OWRX_OnHttpRequest(T_HTTP_CONNECTION* connection);
int OWRX_OnIdleTimeout(T_HTTP_CONNECTION* connection);
int OWRX_ServeVersion(T_HTTP_CONNECTION* connection);

// A spectrum line for the slot from the newest line of the spectrum feed that it has not sent
// yet (a slot that fell behind skips to the newest): the values (hundredths of a dB) written, 0
// when there is none.
int OWRX_BuildSpectrumLine(T_OWRX_CLIENT* client, int16_t* values, int maximum);
// The frame of one spectrum line: "FFT ", 5 bytes of warm-up codes, the codes; its length.
int OWRX_EncodeSpectrumFrame(const int16_t* values, int count, uint8_t* frame);

// Housekeeping of the main timer.
void OWRX_SyncClientParams();
void OWRX_ServiceClients();
void OWRX_ApplyClientVfo();
void OWRX_UpdateSMeter();
// Every 32nd tick: synchronisation when the receiver changed, watchdog, VFO, S-meter.
void OWRX_Service();
