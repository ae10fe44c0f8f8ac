// The web receiver's client slots, its WebSocket protocol and its housekeeping.
#include "media/server/web_receiver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/user_config.h"
#include "devices/receiver_sources.h"
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "display/display_layout.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "dsp/time_base.h"
#include "media/server/base64_sha1.h"
#include "media/server/http_connections.h"
#include "media/server/http_server.h"
#include "media/server/owrx_receiver_data.h"
#include "media/server/web_receiver_audio.h"
#include "media/server/websocket.h"
#include "util/cpu_load.h"

// Serves the web receiver's clients, one slot per peer address, and feeds them ADPCM audio, text
// messages and spectrum lines over WebSocket. The hello handled in OWRX_OnClientMessage takes a
// slot and is answered with the setup message; from then on OWRX_SendToClient queues what is due
// as far as the connection's transmit space allows. Values set by a client wait in its slot until
// OWRX_Service passes the frequency to the radio; the same call copies changed receiver values
// into the slots and frees silent ones. A slot is free when its state is passive, even though its
// other fields may still hold old values.
T_OWRX_CLIENT OWRX_Clients[OWRX_MAX_CLIENTS] = {};
T_OWRX_VISITOR OWRX_Visitors[OWRX_MAX_VISITORS] = {};
std::atomic<int32_t> OWRX_ConnectedClients{0};

namespace {

// Uses the monotonic clock, so setting the system time neither shortens nor prolongs the silence
// periods measured with it.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Audio goes out in whole frames of this size: 512 samples at 4 bits make 256 bytes, plus the
// 4-byte tag.
constexpr int AUDIO_FRAME_SAMPLES = 512;
// Applies to audio and spectrum separately: one call of OWRX_SendToClient queues at most 10 audio
// frames (5120 samples) and 10 spectrum lines for a connection.
constexpr int MAX_FRAMES_PER_TICK = 10;
// These two are thresholds of free transmit space in bytes for trying a text or a spectrum line at
// all; SendFrame still checks the real length.
constexpr int TEXT_ROOM = 100;
constexpr int SPECTRUM_ROOM = 512;
// The largest header the core puts before a server frame.
constexpr int FRAME_HEADER_ROOM = 14;
constexpr int64_t SILENCE_MS = 10000;
// Silence after which a client that has not become active is dropped. For an active client the
// same span is the unit in which iQuietMinutes counts.
constexpr int32_t GIVE_UP_MS = 60000;
// How long a receiver socket may stay open without the client's hello.
constexpr double HELLO_WAIT_S = 10.0;

const char* PeerText(uint32_t address)
{
    return HTTPSRV_IPToText(address);
}

// Queues one binary frame; false (nothing queued) when it does not fit.
bool SendFrame(T_HTTP_CONNECTION* c, const void* data, int length)
{
    // Reserves the largest header whatever the frame really needs: an audio frame of 260 bytes is
    // queued only with at least 274 bytes free.
    if (HTTPSRV_GetFreeTxSpace(c) - length - FRAME_HEADER_ROOM < 0) return false;
    HTTPSRV_SendWebSocketFrame(c, 0x82, data, length, nullptr);
    return true;
}

// Texts travel as binary frames too: the 0x82 in SendFrame is a final fragment with opcode 2.
bool SendText(T_HTTP_CONNECTION* c, const std::string& text)
{
    return SendFrame(c, text.data(), static_cast<int>(text.size()));
}

// Logs real transitions only and leaves the connected count alone, so a caller that takes or frees
// a slot has to call Recount afterwards.
void SetClientState(T_OWRX_CLIENT* client, int state)
{
    if (client->iState != state) {
        HTTPSRV_Log(128, "OWRX: Client #%d switches from '%s' to '%s'", client->iClientNr,
                    OWRX_ClientStateName(client->iState), OWRX_ClientStateName(state));
    }
    client->iState = state;
}

// Counts the slots afresh instead of adding or subtracting one, so calling it once too often does
// no harm to the total.
void Recount()
{
    OWRX_ConnectedClients.store(OWRX_CountClients(), std::memory_order_release);
}

// Slot 0's output rate reaches the sound thread through one atomic.
void PublishOutputRate()
{
    OWRX_AudioOutputRate.store(OWRX_Clients[0].iOutputRate, std::memory_order_release);
}

// The connection the slot refers to, if the server still has it.
T_HTTP_CONNECTION* LiveConnection(const T_OWRX_CLIENT* client)
{
    // The stored pointer is compared but not dereferenced, because the server may have released
    // that connection since. Callers work with the returned pointer instead.
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
        if (c == client->pConnection) return c;
    }
    return nullptr;
}

// The slot becomes passive before the connection is closed: should closing lead back into
// OWRX_OnConnectionClosed, that function no longer finds the client and cannot move it to another
// state.
void DropClient(T_OWRX_CLIENT* client)
{
    SetClientState(client, OWRX_STATE_PASSIVE);
    if (T_HTTP_CONNECTION* c = LiveConnection(client)) HTTPSRV_SendErrorAndClose(c, HTTP_STATUS_TIMEOUT);
    client->pConnection = nullptr;
    Recount();
}

// A new slot starts with the feed's newest line, so a page shows a spectrum at once.
T_SpectrumFeedReader ReaderAtNewestLine()
{
    const uint64_t newest = SPECFEED_Sequence(0);
    // Starting one before the newest sequence number leaves exactly that line to be read. With
    // nothing published the number is 0, and subtracting 1 would wrap round in the unsigned type.
    return T_SpectrumFeedReader{0, newest > 0 ? newest - 1 : 0, 0};
}

// The line's spectrum of the analyser channel, else its first (a line that holds only one).
const T_SPECTRUM* ChannelSpectrum(const T_SpectrumLine& line, int channel)
{
    for (int i = 0; i < line.Count; ++i) {
        if (line.Spectra[i] != nullptr && line.Spectra[i]->iChannel == channel) return line.Spectra[i];
    }
    // The result is null for an empty line, and the first entry may itself be null, so the caller
    // has to test it.
    return line.Count > 0 ? line.Spectra[0] : nullptr;
}

// Writes the first 16 of the 20 digest bytes as 32 hex digits, so the buffer needs 33 bytes with
// the terminator. The id depends on nothing but the address: the page and the later slot get the
// same one without sharing any state.
void ClientIdOf(uint32_t address, char* out)
{
    T_SHA1_CTX sha;
    uint8_t digest[20];
    SHA1_Init(&sha);
    SHA1_Update(&sha, &address, 4);
    SHA1_Final(&sha, digest);
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02X", digest[i]);
}

// Takes the spectrum's place from the slot, so ReadSpectrumSettings has to run first; the line
// rate and the compression choices are queried at the moment of the call.
std::string SetupMessage(const T_OWRX_CLIENT* client)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "MSG spectrum_center_freq=%ld spectrum_bandwidth=%ld center_freq=%ld bandwidth=%ld "
                  "fft_size=%d fft_fps=%d audio_compression=%s fft_compression=%s max_clients=%d setup",
                  static_cast<long>(client->iCenterFreq), static_cast<long>(client->iSpan),
                  static_cast<long>(client->iCenterFreq), static_cast<long>(client->iSpan), client->iFftSize,
                  static_cast<int>(OWRX_GetFftFps(0)), OWRX_UsesAudioCompression() ? "adpcm" : "none",
                  OWRX_UsesFftCompression() ? "adpcm" : "none", OWRX_MAX_CLIENTS);
    return text;
}

std::string DemodulatorMessage(const T_OWRX_CLIENT* client)
{
    char text[200];
    std::snprintf(text, sizeof text, "MSG mod=%s low_cut=%d high_cut=%d audio_offs=%d vfo_freq=%ld",
                  OWRX_ModulationName(client->iMode), client->iLowCut, client->iHighCut, client->iAudioOffset,
                  static_cast<long>(client->iVfoFreq));
    return text;
}

std::string SpectrumMessage(const T_OWRX_CLIENT* client)
{
    char text[200];
    // Older client pages read the spectrum's place from "center_freq" and "bandwidth".
    std::snprintf(text, sizeof text,
                  "MSG spectrum_center_freq=%ld spectrum_bandwidth=%ld center_freq=%ld bandwidth=%ld fft_size=%d",
                  static_cast<long>(client->iCenterFreq), static_cast<long>(client->iSpan),
                  static_cast<long>(client->iCenterFreq), static_cast<long>(client->iSpan), client->iFftSize);
    return text;
}

// Loads the values directly when a slot is set up or a client says hello. Later changes arrive
// through OWRX_SyncClientParams, which also raises the flag that gets them sent.
void ReadSpectrumSettings(T_OWRX_CLIENT* client)
{
    client->iCenterFreq = OWRX_GetCenterFreq(0);
    client->iSpan = OWRX_GetSpan(0);
    client->iFftSize = OWRX_GetLinePoints(0);
}

// A decimal integer with optional leading blanks and sign; 0 when there is none.
int32_t ParseInt(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        // Saturates at 2147483648 while the remaining digits are still consumed, so a digit string
        // of any length cannot overflow the 64-bit value.
        v = std::min<int64_t>(v * 10 + (*p++ - '0'), 0x80000000LL);
        
    }
    if (negative) v = -v;
    // The clamp matters at the positive end: "3000000000" was held at 2147483648 and becomes
    // 2147483647, while "-3000000000" gives -2147483648, which fits as it is.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Only a differing value counts as a change: it restarts the count of quiet minutes and leaves a
// wish for OWRX_ApplyClientVfo. A page that repeats its settings does neither.
void ChangeByClient(T_OWRX_CLIENT* client, int32_t* field, int32_t value)
{
    if (*field != value) {
        client->iQuietMinutes = 0;
        client->iClientChanged = 1;
    }
    *field = value;
}

// One message may carry several settings divided by blanks. "SET low_cut=300 high_cut=2700" takes
// two rounds of the loop: each matches one key at p, stores its value and moves behind the next
// blank. Unknown keys are passed over. The text must end with a zero byte.
void HandleSet(T_OWRX_CLIENT* client, const char* text)
{
    if (std::strncmp(text, "SET ", 4) != 0) return;
    const char* p = text + 4;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        // Ends at the terminator or a control character. Without the cast, bytes from 0x80 up
        // would be negative where char is signed and would end the loop as well.
        if (static_cast<unsigned char>(*p) <= ' ') break;
        // Returns the start of the value when the key stands exactly at p, else null. As it does
        // not search further along, "mod=" cannot match inside "secondary_mod=".
        const auto key = [&](const char* k) {
            const size_t n = std::strlen(k);
            return std::strncmp(p, k, n) == 0 ? p + n : nullptr;
        };
        if (const char* v = key("output_rate=")) {
            client->iOutputRate = ParseInt(v);
            // The sound thread knows a single output rate, that of slot 0; the other slots just
            // keep their value.
            if (client == &OWRX_Clients[0]) PublishOutputRate();
        } else if (const char* v = key("audio_rate=")) {
            client->iAudioRate = ParseInt(v);
        } else if (const char* v = key("action=")) {
            if (std::strncmp(v, "start", 5) == 0) client->iAction = 1;
            if (std::strncmp(v, "stop", 4) == 0) client->iAction = 2;
        } else if (const char* v = key("secondary_mod=")) {
            // The width of 15 leaves room for the terminator. When no value follows the key,
            // sscanf stores nothing and the parser gets the empty initial word.
            char word[16] = "";
            std::sscanf(v, "%15[^ \t]", word);
            client->iSecondaryMode = OWRX_ParseModulation(word);
        } else if (const char* v = key("mod=")) {
            char word[16] = "";
            std::sscanf(v, "%15[^ \t]", word);
            const int mode = OWRX_ParseModulation(word);
            if (mode != client->iMode) client->iQuietMinutes = 0;
            client->iMode = mode;
        } else if (const char* v = key("low_cut=")) {
            ChangeByClient(client, &client->iLowCut, ParseInt(v));
        } else if (const char* v = key("high_cut=")) {
            ChangeByClient(client, &client->iHighCut, ParseInt(v));
        } else if (const char* v = key("audio_offset=")) {
            ChangeByClient(client, &client->iAudioOffset, ParseInt(v));
        } else if (const char* v = key("vfo_freq=")) {
            ChangeByClient(client, &client->iVfoFreq, ParseInt(v));
        }
        const char* blank = std::strchr(p, ' ');
        if (blank == nullptr) break;
        p = blank + 1;
    }
}

// Packs two 4-bit codes into a byte, the earlier sample in the low half: codes 3 and 10 give 0xA3.
// With an odd count the last high half is 0 and the coder does not advance for it. The output
// takes (count + 1) / 2 bytes, and the state carries on into the next call.
void EncodeNibbles(T_AdpcmState* state, const int16_t* values, int count, uint8_t* out)
{
    for (int i = 0; i < count; i += 2) {
        const int low = ADPCM_EncodeSample(state, values[i]);
        const int high = i + 1 < count ? ADPCM_EncodeSample(state, values[i + 1]) : 0;
        out[i / 2] = static_cast<uint8_t>((low & 0x0F) | ((high & 0x0F) << 4));
    }
}

// What the receiver looked like at the last synchronisation.
struct T_ReceiverSnapshot {
    // OWRX_Service compares whole snapshots to decide whether to synchronise. A value added here
    // must also be filled in CurrentReceiver and copied in OWRX_SyncClientParams, or its change
    // goes unnoticed by the clients.
    int32_t centre, span, points, mode, low, high, vfo;
    bool operator==(const T_ReceiverSnapshot&) const = default;
};
T_ReceiverSnapshot LastSynced{};
// False until the first synchronisation and again after OWRX_Reset, so that the zeroed snapshot is
// not mistaken for a real one.
bool Synced = false;

T_ReceiverSnapshot CurrentReceiver()
{
    T_ReceiverSnapshot s{};
    s.centre = OWRX_GetCenterFreq(0);
    s.span = OWRX_GetSpan(0);
    s.points = OWRX_GetLinePoints(0);
    // Needed for the call but not part of the snapshot: a change of the audio offset alone starts
    // no synchronisation.
    int offset = 0;
    OWRX_GetDemodulator(0, &s.mode, &s.low, &s.high, &offset);
    s.vfo = OWRX_GetVfoFreq(0);
    return s;
}

}  // namespace

// The source of the activity and status times in milliseconds, replaceable through this pointer.
// The hello deadline and the visitor times come from HTTPSRV_Now in seconds instead, so values of
// the two clocks must not be compared.
int64_t (*OWRX_ClockMs)() = SteadyMs;

const char* OWRX_ClientStateName(int state)
{
    switch (state) {
    case OWRX_STATE_PASSIVE: return "passive";
    case OWRX_STATE_OPENED_ROOT: return "opened_root";
    case OWRX_STATE_CLOSED_ROOT: return "closed_root";
    case OWRX_STATE_OPENED_WS: return "opened_ws";
    case OWRX_STATE_ACTIVE: return "active";
    case OWRX_STATE_CLOSED_WS: return "closed_ws";
    default: return "???";
    }
}

// The address alone identifies a client, so several pages or sockets from one address share a
// slot. A freed slot keeps its old address, hence the test of the state; address 0 marks a slot
// without a client and is never found.
T_OWRX_CLIENT* OWRX_FindClient(uint32_t address)
{
    if (address == 0) return nullptr;
    for (T_OWRX_CLIENT& client : OWRX_Clients) {
        if (client.dwAddress == address && client.iState != OWRX_STATE_PASSIVE) return &client;
    }
    return nullptr;
}

bool OWRX_HasClientSlot(uint32_t address)
{
    return OWRX_FindClient(address) != nullptr;
}

// Slots in a closed state count as well, since their client may still come back; they leave the
// total when they turn passive.
int OWRX_CountClients()
{
    int n = 0;
    for (const T_OWRX_CLIENT& client : OWRX_Clients) {
        if (client.dwAddress != 0 && client.iState != OWRX_STATE_PASSIVE) ++n;
    }
    return n;
}

// A single pass looks for the visitor and remembers the first free entry on the way, so a known
// address is updated before a new entry is considered.
void OWRX_TouchVisitor(uint32_t address)
{
    const double now = HTTPSRV_Now();
    T_OWRX_VISITOR* free = nullptr;
    for (T_OWRX_VISITOR& v : OWRX_Visitors) {
        if (v.dwAddress == address) {
            v.dblLastSeen = now;
            return;
        }
        if (v.dwAddress == 0 && free == nullptr) free = &v;
    }
    // With the table full a new visitor goes unrecorded; older entries are not displaced.
    if (free == nullptr) return;
    *free = T_OWRX_VISITOR{};
    free->dwAddress = address;
    free->dblFirstSeen = free->dblLastSeen = now;
}

// The index runs over the visitor table, not the client slots, so visitors who have left are
// reported too, with the state passive. Each output pointer may be null. The user name points into
// the table and changes with its entry.
bool OWRX_GetClientRecord(int n, uint32_t* address, int* state, double* firstVisit, double* lastVisit,
                          const char** userName)
{
    if (n < 0 || n >= OWRX_MAX_VISITORS || OWRX_Visitors[n].dwAddress == 0) return false;
    const T_OWRX_VISITOR& v = OWRX_Visitors[n];
    const T_OWRX_CLIENT* client = OWRX_FindClient(v.dwAddress);
    if (address != nullptr) *address = v.dwAddress;
    if (state != nullptr) *state = client != nullptr ? client->iState : OWRX_STATE_PASSIVE;
    if (firstVisit != nullptr) *firstVisit = v.dblFirstSeen;
    if (lastVisit != nullptr) *lastVisit = v.dblLastSeen;
    if (userName != nullptr) *userName = v.sz20UserName;
    return true;
}

// Clears the tables without closing connections or telling the clients. The rate of 12000 is the
// same default that OWRX_InitClient gives a slot.
void OWRX_Reset()
{
    std::fill(std::begin(OWRX_Clients), std::end(OWRX_Clients), T_OWRX_CLIENT{});
    std::fill(std::begin(OWRX_Visitors), std::end(OWRX_Visitors), T_OWRX_VISITOR{});
    OWRX_ConnectedClients.store(0);
    OWRX_AudioOutputRate.store(12000);
    Synced = false;
}

// Gives the connection's address a slot: the one it already has, else the lowest passive one,
// which is zeroed first. Returns null when all are taken. The state ends at opened_root, and the
// hello handler raises it to active. A given clientId buffer must hold 33 bytes.
T_OWRX_CLIENT* OWRX_InitClient(T_HTTP_CONNECTION* c, char* clientId)
{
    if (c == nullptr) return nullptr;
    const uint32_t address = c->dwPeerAddress;
    T_OWRX_CLIENT* client = OWRX_FindClient(address);
    if (client == nullptr) {
        for (int i = 0; i < OWRX_MAX_CLIENTS && client == nullptr; ++i) {
            if (OWRX_Clients[i].iState == OWRX_STATE_PASSIVE) client = &OWRX_Clients[i];
        }
        if (client == nullptr) return nullptr;
        *client = T_OWRX_CLIENT{};
        // The client number is simply the index in the array, so a later client in the same slot
        // has the same number in the log.
        client->iClientNr = static_cast<int32_t>(client - OWRX_Clients);
        HTTPSRV_Log(512, "OWRX: New client #%d on connection #%d, socket %d, ip=%s .", client->iClientNr,
                    c->iConnectionNumber, c->iSocket, PeerText(address));
    }
    client->dwAddress = address;
    SetClientState(client, OWRX_STATE_OPENED_ROOT);
    client->pConnection = c;
    // The page's connection tells the web receiver when it closes.
    c->iWebReceiverClient = 1;
    HTTPSRV_Log(128, "OWRX: Init client #%d on socket %d, URL=\"%s\"", client->iClientNr, c->iSocket,
                c->sz511UrlPath);
    client->iAnalyserChannel = 0;
    client->iOutputRate = 12000;
    client->iAudioRate = 48000;
    client->iAction = 0;
    // The client starts with the receiver's present mode, passband and frequency instead of
    // imposing its own.
    OWRX_GetDemodulator(0, &client->iMode, &client->iLowCut, &client->iHighCut, &client->iAudioOffset);
    client->iVfoFreq = OWRX_GetVfoFreq(0);
    client->iSecondaryMode = 0;
    // The audio coder is reset here once; OWRX_SendToClient then carries its state from frame to
    // frame.
    ADPCM_Init(&client->AudioCoder);
    ReadSpectrumSettings(client);
    ClientIdOf(address, client->sz32ClientId);
    client->dblAcceptTime = c->dblAcceptTime;
    client->SpectrumReader = ReaderAtNewestLine();
    // Audio starts with what the sound thread writes next, not with the ring's old contents.
    client->iAudioReadIndex = OWRX_AudioWriteIndex.load(std::memory_order_acquire);
    if (clientId != nullptr) std::memcpy(clientId, client->sz32ClientId, 33);
    if (client == &OWRX_Clients[0]) PublishOutputRate();
    OWRX_TouchVisitor(address);
    Recount();
    client->i64ActivityTimeMs = OWRX_ClockMs();
    client->iInactiveMs = 0;
    client->iQuietMinutes = 0;
    return client;
}

// A known address passes even when all slots are taken, because it would reuse its own. The answer
// reserves nothing: another client may take the last slot before the hello arrives, so
// OWRX_InitClient can still fail.
bool OWRX_CanOpenClient(uint32_t address)
{
    if (OWRX_FindClient(address) != nullptr) return true;
    for (const T_OWRX_CLIENT& client : OWRX_Clients) {
        if (client.iState == OWRX_STATE_PASSIVE) return true;
    }
    return false;
}

// Gives a page its id without occupying a slot. If the address has one already, serving the page
// counts as a sign of life and keeps OWRX_ServiceClients from dropping it.
bool OWRX_PageClientId(T_HTTP_CONNECTION* c, char* clientId)
{
    if (c == nullptr || !OWRX_CanOpenClient(c->dwPeerAddress)) return false;
    OWRX_TouchVisitor(c->dwPeerAddress);
    if (T_OWRX_CLIENT* client = OWRX_FindClient(c->dwPeerAddress)) {
        client->i64ActivityTimeMs = OWRX_ClockMs();
        client->iInactiveMs = 0;
    }
    if (clientId != nullptr) ClientIdOf(c->dwPeerAddress, clientId);
    return true;
}

int OWRX_OnWebSocketOpened(T_HTTP_CONNECTION* c)
{
    // A slot is taken by the client's hello, not here: sockets that never say it (or page
    // loads alone) hold none. A socket is refused only while no slot could be had at all.
    T_OWRX_CLIENT* client = OWRX_FindClient(c->dwPeerAddress);
    if (client == nullptr && !OWRX_CanOpenClient(c->dwPeerAddress)) {
        HTTPSRV_Log(260, "OWRX refused to serve WEB SOCKET on socket %d (client hasn't loaded our Javascript)",
                    c->iSocket);
        return 3;
    }
    // Starts the wait for the hello. While the value is above 0, OWRX_SendToClient sends nothing
    // further and closes the socket once the time has passed; the hello sets it back to 0.
    c->dblHelloDue = HTTPSRV_Now() + HELLO_WAIT_S;
    if (client != nullptr) {
        SetClientState(client, OWRX_STATE_OPENED_WS);
        // The new socket takes over the slot, so a late close of the previous one is ignored by
        // OWRX_OnConnectionClosed.
        client->pConnection = c;
    }
    static const char GREETING[] = "CLIENT DE SERVER openwebrx.py";
    // The logs name the slot where there is one, else the connection.
    const char* who = client != nullptr ? "Client" : "Connection";
    const int number = client != nullptr ? client->iClientNr : c->iConnectionNumber;
    // A greeting that cannot be queued is logged, but the socket is accepted all the same.
    if (SendText(c, GREETING)) {
        HTTPSRV_Log(128, "%s #%d: Initial WS frame sent : %s", who, number, GREETING);
    } else {
        HTTPSRV_Log(259, "%s #%d: Failed to send WS frame to IP %s .", who, number, PeerText(c->dwPeerAddress));
    }
    if (client != nullptr) {
        Recount();
        client->i64StatusTimeMs = OWRX_ClockMs();
    }
    return 0;
}

int OWRX_OnClientMessage(T_HTTP_CONNECTION* c, uint8_t firstByte, int length, const uint8_t* payload)
{
    // The low four bits of a WebSocket frame's first byte are its opcode, and 1 means text. Other
    // frames and texts under 3 bytes from a known client still count as activity but are not
    // interpreted.
    const bool text = (firstByte & 0x0F) == 1 && length >= 3 && payload != nullptr;
    const bool hello = text && length >= 16 && std::memcmp(payload, "SERVER DE CLIENT", 16) == 0;
    T_OWRX_CLIENT* client = OWRX_FindClient(c->dwPeerAddress);
    // Only the hello creates a slot. Any other message from an address without one is turned away
    // below with the return value 11.
    if (client == nullptr && hello) {
        client = OWRX_InitClient(c, nullptr);
        if (client == nullptr) {
            HTTPSRV_Log(260, "OWRX refused the hello on socket %d (no client slot left)", c->iSocket);
            HTTPSRV_CloseWebSocket(c, WS_CLOSE_TRY_AGAIN_LATER);
            return 11;
        }
    }
    if (client == nullptr) return 11;
    client->i64ActivityTimeMs = OWRX_ClockMs();
    client->iInactiveMs = 0;
    if (!text) return 0;
    // The payload comes with a length, while HandleSet and ParseInt read up to a zero byte; the
    // string copy supplies that terminator.
    const std::string message(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
    HTTPSRV_Log(64, "OWRX from Clnt #%d : %.*s", client->iClientNr, std::min(length, 900), message.c_str());
    if (hello) {
        c->dblHelloDue = 0.0;
        // With several sockets from one address, the one that said hello last owns the slot.
        client->pConnection = c;
        SetClientState(client, OWRX_STATE_ACTIVE);
        Recount();
        // Repeated for a slot that existed before this hello, whose values may date from an
        // earlier page; the setup message is built from them.
        ReadSpectrumSettings(client);
        const std::string setup = SetupMessage(client);
        if (!SendText(c, setup)) {
            HTTPSRV_Log(259, "Failed to send WS frame to conn #%d, ip=%s .", c->iConnectionNumber,
                        PeerText(c->dwPeerAddress));
            return 11;
        }
        HTTPSRV_Log(64, "OWRX to Client #%d : %s", client->iClientNr, setup.c_str());
    } else if (message.compare(0, 3, "SET") == 0) {
        HandleSet(client, message.c_str());
    }
    return 0;
}

// Resamples the next unread spectrum line to the client's points and writes levels in hundredths
// of a dB. Returns the number of points, or 0 when there is nothing new or nothing usable. Pulling
// moves the client's reader on, so a caller that cannot send the result has to restore the reader.
int OWRX_BuildSpectrumLine(T_OWRX_CLIENT* client, int16_t* values, int maximum)
{
    if (maximum < 2) return 0;
    // The line is held while it is read: a publication meanwhile makes a new one.
    std::shared_ptr<const T_SpectrumLine> line;
    if (!SPECFEED_Pull(&client->SpectrumReader, &line)) return 0;
    const T_SPECTRUM* s = ChannelSpectrum(*line, client->iAnalyserChannel);
    if (s == nullptr) return 0;
    const int count = std::min(maximum, client->iFftSize);
    if (count < 1) return 0;
    // The points span the whole announced width: the step follows the points a line carries.
    const double step = count > 1 ? static_cast<double>(client->iSpan) / (count - 1) : 0.0;
    const double first = client->iCenterFreq - client->iSpan / 2.0;
    int firstUnused = 0;
    for (int j = 0; j < count; ++j) {
        const double f = first + j * step;
        // Converts the frequency into a fractional bin index, counted from the frequency of bin 0.
        // With bin 0 at 7050000 Hz and bins 50 Hz wide, 7075000 Hz is position 500. A bin width of
        // 0 gives -1, which counts as outside.
        const double position = s->dblBinWidth_Hz > 0.0
                                    ? (f - s->dblVfoFreq_Hz - s->dblFreqOffset_Hz) / s->dblBinWidth_Hz
                                    : -1.0;
        // Written as a negation so that a NaN position is rejected too. Positions between -1 and 0
        // are accepted and truncate to bin 0.
        if (!(position > -1.0 && position < s->iNrOfBins)) {
            // Marks a point outside the spectrum with -200.00 dB.
            values[j] = -20000;
            continue;
        }
        const int n = static_cast<int>(position);
        double level = -999.0;
        // With more points than bins, several points fall into one bin, and the later ones read it
        // again. With fewer, a point takes the strongest bin since the previous point, so a narrow
        // signal between two points is not lost: positions 0, 3.5 and 7 use bin 0, bins 1 to 3 and
        // bins 4 to 7.
        if (n < firstUnused) {
            level = GetSpectrumBinDB(s, n);
        } else {
            for (int b = firstUnused; b <= n; ++b) level = std::max(level, GetSpectrumBinDB(s, b));
            firstUnused = n + 1;
        }
        // The fraction is cut off and the range limited to 16 bits: -73.456 dB becomes -7345, and
        // a level of -999 ends at -32768.
        values[j] = static_cast<int16_t>(std::clamp(static_cast<int32_t>(level * 100.0), -32768, 32767));
    }
    return count;
}

// Builds a 4-byte tag, 5 bytes of warm-up and then two points per byte; 5 points make 9 + 3 = 12
// bytes. The coder starts anew for each line, so lines do not depend on each other. At least one
// value is needed, since values[0] is read without looking at count.
int OWRX_EncodeSpectrumFrame(const int16_t* values, int count, uint8_t* frame)
{
    std::memcpy(frame, "FFT ", 4);
    T_AdpcmState state;
    ADPCM_Init(&state);
    // Ten copies of the first value let the adaptive coder approach the line's starting level
    // before the real points come; otherwise the left edge would carry the settling error.
    const int16_t warmUp[10] = {values[0], values[0], values[0], values[0], values[0],
                                values[0], values[0], values[0], values[0], values[0]};
    EncodeNibbles(&state, warmUp, 10, frame + 4);
    EncodeNibbles(&state, values, count, frame + 9);
    return 9 + (count + 1) / 2;
}

// Queues what is due in a fixed order: audio, changed settings, S-meter, spectrum, status. All
// share the connection's transmit space, so when it runs short the later kinds wait. What did not
// fit stays pending in the slot for the next call.
void OWRX_SendToClient(T_HTTP_CONNECTION* c)
{
    // Nothing goes to a socket before its hello, and one that keeps silent is let go.
    if (c->dblHelloDue > 0.0) {
        if (HTTPSRV_Now() > c->dblHelloDue) {
            HTTPSRV_Log(258, "OWRX: Socket %d from %s said no hello within %d seconds.", c->iSocket,
                        PeerText(c->dwPeerAddress), static_cast<int>(HELLO_WAIT_S));
            HTTPSRV_CloseWebSocket(c, WS_CLOSE_POLICY_VIOLATION);
        }
        return;
    }
    T_OWRX_CLIENT* client = OWRX_FindClient(c->dwPeerAddress);
    if (client == nullptr) return;
    // A socket past its hello is being served, so a slot still in a page or closed state is put
    // back to active.
    if (client->iState != OWRX_STATE_OPENED_WS && client->iState != OWRX_STATE_ACTIVE) {
        SetClientState(client, OWRX_STATE_ACTIVE);
        Recount();
    }
    // Audio.
    const int32_t written = OWRX_AudioWriteIndex.load(std::memory_order_acquire);
    for (int frame = 0; frame < MAX_FRAMES_PER_TICK; ++frame) {
        // Adding the ring size keeps the difference positive after the writer has wrapped: a write
        // index of 200 and a read index 312 before the ring's end give 512 samples.
        int available = (written - client->iAudioReadIndex + OWRX_AUDIO_RING_SIZE) % OWRX_AUDIO_RING_SIZE;
        // Turns free bytes into samples at two per byte, less a margin. This is a little looser
        // than SendFrame's own test: 266 free bytes pass here, but SendFrame wants 274 and may
        // still refuse.
        available = std::min(available, 2 * HTTPSRV_GetFreeTxSpace(c) - 20);
        available = std::min(available & ~1, AUDIO_FRAME_SAMPLES);
        // Only full frames are sent; a shorter rest stays in the ring for a later call.
        if (available < AUDIO_FRAME_SAMPLES) break;
        int16_t samples[AUDIO_FRAME_SAMPLES];
        for (int i = 0; i < AUDIO_FRAME_SAMPLES; ++i) {
            samples[i] = OWRX_AudioRing[(client->iAudioReadIndex + i) % OWRX_AUDIO_RING_SIZE];
        }
        uint8_t data[4 + AUDIO_FRAME_SAMPLES / 2];
        std::memcpy(data, "AUD ", 4);
        // Encodes with a copy of the state, which is stored back only when the frame has been
        // queued. Otherwise a refused frame would advance the coder past what the client received,
        // and the retry would not decode correctly.
        T_AdpcmState coder = client->AudioCoder;
        EncodeNibbles(&coder, samples, AUDIO_FRAME_SAMPLES, data + 4);
        if (!SendFrame(c, data, sizeof data)) break;
        client->AudioCoder = coder;
        client->iAudioReadIndex = (client->iAudioReadIndex + AUDIO_FRAME_SAMPLES) % OWRX_AUDIO_RING_SIZE;
    }
    // Texts.
    const auto sendFlagged = [&](int32_t* flag, const std::string& text, bool log) {
        // Without enough room the flag stays set. The text is built from the slot again on the
        // next call, so the client then gets the latest values and not each one in between.
        if (*flag == 0 || HTTPSRV_GetFreeTxSpace(c) <= TEXT_ROOM) return;
        if (!SendText(c, text)) return;
        if (log) HTTPSRV_Log(64, "OWRX to Client #%d : %s", client->iClientNr, text.c_str());
        *flag = 0;
    };
    sendFlagged(&client->iDemodChanged, DemodulatorMessage(client), true);
    sendFlagged(&client->iSpectrumChanged, SpectrumMessage(client), true);
    // Without a radio that reports one there is no S-meter to show, and the page would
    // read the marker value as a level.
    if (client->iSMeter == OWRX_NO_LEVEL) client->iSMeterChanged = 0;
    sendFlagged(&client->iSMeterChanged, "MSG smeter=" + std::to_string(client->iSMeter), false);
    // Spectrum lines.
    for (int frame = 0; frame < MAX_FRAMES_PER_TICK && HTTPSRV_GetFreeTxSpace(c) >= SPECTRUM_ROOM; ++frame) {
        int16_t values[OWRX_MAX_LINE_POINTS];
        // OWRX_BuildSpectrumLine moves the reader on, so its old position is kept to put back if
        // SendFrame refuses. That can happen despite the check of SPECTRUM_ROOM: a line of 1024
        // points would need 521 bytes plus 14 for the header.
        const T_SpectrumFeedReader before = client->SpectrumReader;
        const int n = OWRX_BuildSpectrumLine(client, values, OWRX_MAX_LINE_POINTS);
        if (n <= 0) break;
        uint8_t data[9 + OWRX_MAX_LINE_POINTS / 2];
        const int length = OWRX_EncodeSpectrumFrame(values, n, data);
        if (!SendFrame(c, data, length)) {
            client->SpectrumReader = before;
            break;
        }
    }
    // Status.
    const int64_t now = OWRX_ClockMs();
    // Sent at most every 2 seconds; without room it stays due. The text has at most 79 characters,
    // so with the header reserve it needs no more than 93 bytes and fits once more than 100 are
    // free.
    if (HTTPSRV_GetFreeTxSpace(c) > TEXT_ROOM && now - client->i64StatusTimeMs >= 2000) {
        char text[80];
        std::snprintf(text, sizeof text, "MSG cpu_usage=%d clients=%d", static_cast<int>(UTL_GetCpuLoad() + 0.5),
                      static_cast<int>(OWRX_ConnectedClients.load()));
        SendText(c, text);
        client->i64StatusTimeMs = now;
    }
}

// Keeps the slot for a while instead of freeing it. After a page connection closes, it waits as
// closed_root for the WebSocket; after the WebSocket closes, it waits as closed_ws for a
// reconnect. OWRX_ServiceClients ends either wait.
void OWRX_OnConnectionClosed(T_HTTP_CONNECTION* c)
{
    T_OWRX_CLIENT* client = OWRX_FindClient(c->dwPeerAddress);
    if (client == nullptr) return;
    // Another connection of the same address serves the slot now (a page fetched again, a
    // second socket): its closing does not end the client.
    if (client->pConnection != nullptr && client->pConnection != c) return;
    if (client->iState == OWRX_STATE_OPENED_ROOT || client->iState == OWRX_STATE_CLOSED_ROOT) {
        SetClientState(client, OWRX_STATE_CLOSED_ROOT);
        client->pConnection = nullptr;
        HTTPSRV_Log(128, "OWRX: Keeping client #%d enabled after closing socket %d, URL=\"%s\"", client->iClientNr,
                    c->iSocket, c->sz511UrlPath);
    } else if (client->iState == OWRX_STATE_OPENED_WS || client->iState == OWRX_STATE_ACTIVE) {
        HTTPSRV_Log(512, "OWRX: Closed client #%d on socket %d, URL=\"%s\"", client->iClientNr, c->iSocket,
                    c->sz511UrlPath);
        client->pConnection = nullptr;
        SetClientState(client, OWRX_STATE_CLOSED_WS);
    }
    // The waiting time counts from the closing, not from the client's last message.
    client->i64ActivityTimeMs = OWRX_ClockMs();
    client->iInactiveMs = 0;
    Recount();
}

// Leaves the request itself to the server; it serves only to note that a known client is still
// there.
int OWRX_OnHttpRequest(T_HTTP_CONNECTION* c)
{
    if (T_OWRX_CLIENT* client = OWRX_FindClient(c->dwPeerAddress)) {
        client->i64ActivityTimeMs = OWRX_ClockMs();
        client->iInactiveMs = 0;
    }
    return HTTP_STATUS_NOT_MY_BUSINESS;
}

int OWRX_OnIdleTimeout(T_HTTP_CONNECTION* /*connection*/)
{
    return HTTP_STATUS_TIMEOUT;
}

int OWRX_ServeVersion(T_HTTP_CONNECTION* c)
{
    if (HTTPSRV_RamFileAlloc(c, 1024) == 0) return HTTP_STATUS_UNAVAILABLE;
    c->iRamFile = 1;
    c->iContentKind = HTTP_KIND_TEXT;
    HTTPSRV_RamFileAppendText(c, "v1.271");
    return 1;
}

// Copies the receiver's values into each occupied slot and raises a change flag only where
// something differs, so clients that are up to date get no message. The snapshot is recorded as
// the base for the next comparison in OWRX_Service.
void OWRX_SyncClientParams()
{
    const T_ReceiverSnapshot r = CurrentReceiver();
    LastSynced = r;
    Synced = true;
    double low = 0.0;
    double high = 0.0;
    int scopeMode = 0;
    // The comma expression first lets the call fill scopeMode and then tests it. The call is made
    // only for that spectrum source; the range limits it also returns are not used.
    const bool followVfo = UConfig.Display[0].Section[0].SpectrumSource == 1 &&
                           (RigCtrl_GetScopeFrequencyRange(&RigControl, &low, &high, &scopeMode), scopeMode == 0);
    for (T_OWRX_CLIENT& client : OWRX_Clients) {
        if (client.iState == OWRX_STATE_PASSIVE) continue;
        if (client.iCenterFreq != r.centre || client.iSpan != r.span || client.iFftSize != r.points) {
            client.iCenterFreq = r.centre;
            client.iSpan = r.span;
            client.iFftSize = r.points;
            client.iSpectrumChanged = 1;
        }
        // Remembered because iVfoFreq is overwritten just below, while the centre still has to
        // follow the change further down.
        const bool vfoChanged = client.iVfoFreq != r.vfo;
        if (client.iMode != r.mode || vfoChanged || client.iLowCut != r.low || client.iHighCut != r.high) {
            client.iMode = r.mode;
            client.iVfoFreq = r.vfo;
            client.iLowCut = r.low;
            client.iHighCut = r.high;
            client.iDemodChanged = 1;
        }
        if (vfoChanged && followVfo) {
            client.iCenterFreq = r.vfo;
            client.iSpectrumChanged = 1;
        }
    }
}

// Measures each client's silence and ends the slots that stay quiet too long. Time is gathered in
// portions of more than 10 seconds in iInactiveMs, while i64ActivityTimeMs moves along, so a
// silent client is logged once per portion and not on each call.
void OWRX_ServiceClients()
{
    const int64_t now = OWRX_ClockMs();
    const double unixNow = HTTPSRV_Now();
    for (T_OWRX_CLIENT& client : OWRX_Clients) {
        const int64_t e = now - client.i64ActivityTimeMs;
        const char* ip = PeerText(client.dwAddress);
        if (client.iState != OWRX_STATE_PASSIVE && client.iState != OWRX_STATE_CLOSED_WS) {
            for (T_OWRX_VISITOR& v : OWRX_Visitors) {
                if (v.dwAddress == client.dwAddress) v.dblLastSeen = unixNow;
            }
        }
        switch (client.iState) {
        case OWRX_STATE_OPENED_ROOT:
        case OWRX_STATE_CLOSED_ROOT:
        case OWRX_STATE_OPENED_WS: {
            if (e <= SILENCE_MS) break;
            // With calls a second apart a portion is 11 seconds, as exactly 10 do not suffice. The
            // sum runs 11000, 22000 and so on, and the sixth portion makes 66000, which is above
            // GIVE_UP_MS and drops the client.
            client.iInactiveMs = static_cast<int32_t>(std::min<int64_t>(client.iInactiveMs + e, INT32_MAX));
            client.i64ActivityTimeMs = now;
            const char* what = client.iState == OWRX_STATE_OPENED_ROOT   ? "loads slowly"
                               : client.iState == OWRX_STATE_CLOSED_ROOT ? "doesn't load or run javascript"
                                                                         : "opened WS but doesn't say hello";
            HTTPSRV_Log(130, "OWRX: Client #%d with ip=%s %s (since %d seconds).", client.iClientNr, ip, what,
                        client.iInactiveMs / 1000);
            if (client.iInactiveMs > GIVE_UP_MS) DropClient(&client);
            break;
        }
        case OWRX_STATE_ACTIVE:
            if (e > SILENCE_MS) {
                client.iInactiveMs = static_cast<int32_t>(std::min<int64_t>(client.iInactiveMs + e, INT32_MAX));
                client.i64ActivityTimeMs = now;
            }
            // Turns gathered silence into whole minutes and keeps the rest: 66000 ms gives one
            // minute and leaves 6000. Several minutes can fall due at once after a long gap
            // between calls; the state test stops the loop once DropClient has made the slot
            // passive.
            while (client.iInactiveMs >= GIVE_UP_MS && client.iState == OWRX_STATE_ACTIVE) {
                client.iInactiveMs -= GIVE_UP_MS;
                ++client.iQuietMinutes;
                // Logs at 60, 70 and so on up to 120 quiet minutes; the 121st drops the client.
                if (client.iQuietMinutes >= 60 && client.iQuietMinutes % 10 == 0) {
                    HTTPSRV_Log(258, "OpenWebRX client #%d with ip=%s fell asleep (%d minutes online).",
                                client.iClientNr, ip, client.iQuietMinutes);
                }
                if (client.iQuietMinutes > 120) DropClient(&client);
            }
            break;
        case OWRX_STATE_CLOSED_WS:
            // A closed WebSocket gets a single silence period to come back, without the gathering
            // used for the other states.
            if (e <= SILENCE_MS) break;
            HTTPSRV_Log(512, "OWRX: Client #%d with ip=%s didn't reconnect within 10 seconds.", client.iClientNr, ip);
            SetClientState(&client, OWRX_STATE_PASSIVE);
            client.pConnection = nullptr;
            Recount();
            if ((HTTPSRV_Options & HTTPSRV_OPT_VERBOSE) != 0) {
                const int n = OWRX_ConnectedClients.load();
                if (n > 0) {
                    HTTPSRV_Log(64, "OWRX: %d clients remaining, keep web audio running.", n);
                } else {
                    HTTPSRV_Log(64, "OWRX: All clients are gone, pausing web audio.");
                }
            }
            break;
        default: break;
        }
    }
}

// Passes the frequency wishes to the radio in slot order, so when several clients ask for
// different ones in the same pass, the last slot's remains.
void OWRX_ApplyClientVfo()
{
    for (T_OWRX_CLIENT& client : OWRX_Clients) {
        if (client.iState == OWRX_STATE_PASSIVE || client.iClientChanged == 0) continue;
        // Remote control of the radio is the operator's choice; until then the wish waits.
        if ((HTTPSRV_Options & HTTPSRV_OPT_REMOTE_CONTROL) == 0) continue;
        // Passband changes raise iClientChanged too but do not touch the radio. The flag is
        // cleared below in either case.
        if (client.iVfoFreq != OWRX_GetVfoFreq(0)) {
            const double f = client.iVfoFreq;
            UConfig.NcoFreqHz = f;
            // The radio port's worker writes this field too.
            std::atomic_ref<double>(RigControl.VfoFrequency).store(f, std::memory_order_relaxed);
            SDR_SetReceiverFrequency(f);
            SPECDISP_OnVfoFrequencyChanged(f);
        }
        client.iClientChanged = 0;
    }
}

// Flags a level only when it differs from the slot's last one, so a steady signal causes no
// traffic.
void OWRX_UpdateSMeter()
{
    const int32_t level = OWRX_GetSMeter(0);
    for (T_OWRX_CLIENT& client : OWRX_Clients) {
        if (client.iState == OWRX_STATE_PASSIVE) continue;
        if (client.iSMeter != level) {
            client.iSMeter = level;
            client.iSMeterChanged = 1;
        }
    }
}

// The periodic entry point. Clients' wishes are applied before the synchronisation, because
// OWRX_SyncClientParams overwrites iVfoFreq in the slots with the receiver's value, and a wish not
// yet applied would be lost.
void OWRX_Service()
{
    OWRX_ServiceClients();
    OWRX_ApplyClientVfo();
    OWRX_UpdateSMeter();
    // The receiver's values reach the clients when the radio, the analyser or the display
    // changed them (a client's own passband stays until then).
    if (OWRX_CountClients() > 0 && (!Synced || !(CurrentReceiver() == LastSynced))) OWRX_SyncClientParams();
}
