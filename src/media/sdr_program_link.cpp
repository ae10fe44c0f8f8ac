// The external SDR program link: the "svc" object and the link's message.
#include "media/sdr_program_link.h"

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/runtime_folder.h"
#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "script/values.h"
#include "util/inter_program_messages.h"

// Turns script access to the svc object into messages for other programs, and their notifications
// back into stored values. Both directions meet in SVC_Values: SVC_Interpret stores an assigned
// value there and then posts it, while SVC_OnLocalMessage unpacks a received message for
// SVC_OnMessage, which overwrites a slot. A script read returns whatever was stored last and sends
// nothing. SVC_Init has to run first, because incoming messages are dropped while g_messageName is
// empty.
int32_t SVC_Values[SVC_NUM_VALUES] = {};

namespace {

// A name's position here indexes both SVC_Values and kValueCodes, so the three must keep one
// order: "fcapture" is keyword 5, lives in SVC_Values[5] and is sent with code 136.
constexpr char kValueNames[] = "fc,fs,fdemod1,fdemod2,demod_mode,fcapture,rfgain,ifgain";
constexpr int kValueCodes[SVC_NUM_VALUES] = {SVC_CODE_FC,         SVC_CODE_FS,       SVC_CODE_FDEMOD1,
                                             SVC_CODE_FDEMOD2,    SVC_CODE_DEMOD_MODE, SVC_CODE_FCAPTURE,
                                             SVC_CODE_RFGAIN,     SVC_CODE_IFGAIN};
// Follows the order of the "start,stop,pause" list in SVC_Interpret, not the numeric order of the
// codes.
constexpr int kCommandCodes[3] = {SVC_CODE_START, SVC_CODE_STOP, SVC_CODE_PAUSE};
constexpr int kNameBytes = sizeof SVC_MESSAGE_NAME;  // with its NUL
// 16 letters and the NUL make 17 bytes, so wParam starts at offset 17 and lParam at 21.
constexpr int kMessageBytes = kNameBytes + 8;
static_assert(kMessageBytes == 25, "name, NUL, wParam and lParam");

std::string g_messageName;

void PutU32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const char* p)
{
    uint32_t v = 0;
    // Without the cast to unsigned char, a byte such as 0x80 could be sign-extended and set all
    // higher bits of the result.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// "Telvoro" followed by digits only.
bool IsInstanceName(const char* name)
{
    // The bare prefix is refused as well: "Telvoro12" passes, "Telvoro" and "Telvoro1a" do not.
    if (std::strncmp(name, "Telvoro", 7) != 0 || name[7] == '\0') return false;
    for (const char* p = name + 7; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

}  // namespace

void SVC_Init()
{
    g_messageName = SVC_MESSAGE_NAME;
    std::memset(SVC_Values, 0, sizeof SVC_Values);
}

int SVC_PostMessage(uint32_t wParam, int32_t lParam)
{
    char data[kMessageBytes];
    std::memcpy(data, SVC_MESSAGE_NAME, kNameBytes);
    PutU32(data + kNameBytes, wParam);
    PutU32(data + kNameBytes + 4, static_cast<uint32_t>(lParam));
    const std::string folder = PLAT_GetRuntimeFolder();
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    // No run-time folder, or one that cannot be opened, counts as nobody listening.
    if (dir == nullptr) return 0;
    int taken = 0;
    // Like a broadcast to all top-level windows: every instance, this one included, and the
    // peer that listens under the message's name.
    while (const dirent* entry = readdir(dir)) {
        if (!IsInstanceName(entry->d_name) && std::strcmp(entry->d_name, SVC_MESSAGE_NAME) != 0) continue;
        taken += IPC_PostMessage(folder + "/" + entry->d_name, SVC_MESSAGE_CODE, data, kMessageBytes);
    }
    closedir(dir);
    return taken;
}

int SVC_OnMessage(uint32_t wParam, int32_t lParam)
{
    // Our own commands come back by the broadcast with bit 31 clear: ignored.
    if ((wParam & SVC_NOTIFICATION) == 0) return 0;
    // With bit 31 removed the codes compare directly: 0x80000050 becomes 80, SVC_CODE_FC.
    // Notifications for fcapture, rfgain and ifgain end in the default case, so slots 5 to 7 keep
    // their values.
    switch (wParam & ~SVC_NOTIFICATION) {
    case SVC_CODE_FC: SVC_Values[0] = lParam; break;
    case SVC_CODE_FS: SVC_Values[1] = lParam; break;
    case SVC_CODE_FDEMOD1: SVC_Values[2] = lParam; break;
    case SVC_CODE_FDEMOD2: SVC_Values[3] = lParam; break;
    case SVC_CODE_DEMOD_MODE: SVC_Values[4] = lParam; break;
    default: break;  // state and the rest: no further effect
    }
    return 0;
}

bool SVC_OnLocalMessage(const char code[4], const char* data, int length)
{
    if (code == nullptr || std::memcmp(code, SVC_MESSAGE_CODE, 4) != 0) return false;
    // The length is tested before the name is compared, so neither the comparison nor the two
    // GetU32 calls read past the data.
    if (data == nullptr || length != kMessageBytes || std::memcmp(data, SVC_MESSAGE_NAME, kNameBytes) != 0 ||
        g_messageName.empty()) {
        return true;  // another registered message, or the link not started: dropped
    }
    SVC_OnMessage(GetU32(data + kNameBytes), static_cast<int32_t>(GetU32(data + kNameBytes + 4)));
    return true;
}

int32_t SVC_ToInt32(double value)
{
    if (std::isnan(value)) return 0;
    // The limits are compared as doubles before the cast, since casting an out-of-range double is
    // undefined; 3e9 gives 2147483647.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);  // towards zero
}

int SVC_Interpret(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    const int variable = CLI_CheckKeywordList(context, kValueNames);
    if (variable >= 0) {
        if (result != nullptr) {
            CLI_SetDouble(result, SVC_Values[variable]);
            return 0;
        }
        // A value name without an assignment is accepted and changes nothing.
        if (!CLI_CheckAssignment(context)) return 0;
        double value = 0.0;
        const int error = CLI_EvalDouble(context, &value);
        if (error != 0) return error;
        // Stored first, so that the message carries the converted number, not the one the script
        // wrote.
        SVC_Values[variable] = SVC_ToInt32(value);
        SVC_PostMessage(static_cast<uint32_t>(kValueCodes[variable]), SVC_Values[variable]);
        return 0;
    }
    const int command = CLI_CheckKeywordList(context, "start,stop,pause");
    if (command >= 0) {
        // Also in an expression, where the operand stays 0.0; a remote caller may not.
        const int refused = CLI_CheckSideEffectAllowed(context);
        if (refused != 0) return refused;
        SVC_PostMessage(static_cast<uint32_t>(kCommandCodes[command]), 0);
        return 0;
    }
    char word[36];
    const char* cursor = context->pszCursor;
    CLI_ParseIdentifier(context, word, 35);
    // The cursor goes back to the start of the unknown word, which is read only to build the error
    // text.
    context->pszCursor = cursor;
    std::snprintf(context->szUnknownName, sizeof context->szUnknownName, "svc.%s", word);
    return CLI_ERR_UNKNOWN_NAME;
}

int SVC_RegisterScriptHandler()
{
    SVC_Init();
    return CLI_RegisterHandler("svc", SVC_Interpret, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
