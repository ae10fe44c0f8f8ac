// The script objects of the digital modes.
#include "digimodes/digimode_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "digimodes/char_rings.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_hooks.h"
#include "script/handler_registry.h"
#include "script/interpreter.h"
#include "script/string_expressions.h"
#include "script/string_slots.h"
#include "script/values.h"
#include "util/code_pages.h"
#include "util/text_decoding.h"

namespace {

// The digimode object works on this channel alone; only the dgps object lets a script choose
// another.
constexpr int kChannel = 0;
constexpr int kTerminalWindow = 14;  // the terminal of channel 0
constexpr int kTextRoom = 4096;     // 4095 characters and the terminator
constexpr int kHistoryRead = 255;

// Folds any non-negative return into 0, so callers need to test for negative errors only.
int EvalNumber(T_CLI_Context* context, double* value)
{
    const int error = CLI_EvalDouble(context, value);
    return error < 0 ? error : 0;
}

// Raises the terminal's caption request when a written value differs from the block's.
template <typename T>
void NoteChange(T oldValue, T newValue)
{
    // Compares before the store, so callers must run this ahead of their assignment; afterwards
    // both values would be equal and the request would not be raised.
    if (oldValue != newValue) TerminalRefreshRequest[kChannel].store(1);
}

// Handles rx.count and rx.text. A non-null result means the script reads the member; a null one
// means it is used as a command, and without an assignment that ends with 0 and no change.
int ReceiveMember(T_CLI_Context* context, T_CLI_Value* result)
{
    t_DigM_Vars& v = DigiModeVars[kChannel];
    if (!CLI_SkipChar(context, '.')) return CLI_ERR_COMMAND_UNKNOWN;
    if (CLI_CheckKeyword(context, "count")) {
        if (result) return CLI_SetDouble(result, v.RxCharCount.load()) < 0 ? CLI_ERR_FUNCTION_FAILED : 0;
        if (!CLI_CheckAssignment(context)) return 0;
        double x = 0.0;
        const int error = EvalNumber(context, &x);
        if (error < 0) return error;
        v.RxCharCount.store(CLI_TruncToInt32(x));
        return 0;
    }
    if (CLI_CheckKeyword(context, "text")) {
        if (result) {
            char history[kHistoryRead + 1];
            const int n = DIGIMODE_GetRxHistory(kChannel, history, kHistoryRead);
            const std::string utf8 = DIGIMODE_RingTextToUtf8(std::string(history, static_cast<size_t>(n)));
            // Sized after the conversion, since one ring character can become up to three UTF-8
            // bytes: 255 characters may need 765. The minimum of 1 keeps an empty history from
            // asking for a zero-length string.
            if (CLI_AllocString(std::max<int32_t>(static_cast<int32_t>(utf8.size()), 1), result) == 0)
                return CLI_ERR_STRING_TOO_LONG;
            std::memcpy(result->pszString, utf8.c_str(), utf8.size() + 1);
            return 0;
        }
        if (!CLI_CheckAssignment(context)) return 0;
        // The evaluator keeps one byte of its room unused: 4095 characters need 4097 bytes.
        std::vector<char> text(kTextRoom + 1);
        const int n = CLI_EvalString(context, text.data(), kTextRoom + 1);
        if (n < 0) return n;
        // The clear code travels through the same ring as the text and so has to go in first. It
        // is sent only once the expression has been evaluated, so a failing expression leaves the
        // history as it was.
        DIGIMODE_PutRxChar(kChannel, DIGIM_RX_CLEAR_HISTORY);
        const std::string ring = DIGIMODE_Utf8ToRingText(std::string(text.data(), static_cast<size_t>(n)));
        // The unsigned type matters: as a signed char, 0xE4 would go in as -28 instead of 228,
        // outside the ring's 0..255 character range.
        for (unsigned char c : ring) DIGIMODE_PutRxChar(kChannel, c);
        return 0;
    }
    return CLI_ERR_COMMAND_UNKNOWN;
}

// Replaces whatever waits to be sent with the evaluated list and switches the channel to transmit.
// With a result pointer it returns at once and sends nothing.
int Transmit(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result) return 0;
    const bool parenthesis = CLI_SkipChar(context, '(') != 0;
    std::vector<char> text(kTextRoom);
    const int n = CLI_EvalListToText(context, text.data(), kTextRoom - 1);
    if (n < 0) return n;
    // The brackets are optional, and a missing closing one is not reported.
    if (parenthesis) CLI_SkipChar(context, ')');
    const std::string ring = DIGIMODE_Utf8ToRingText(std::string(text.data(), static_cast<size_t>(n)));
    // Cleared only after the evaluation succeeded, so a faulty argument leaves the waiting text
    // alone.
    DIGIMODE_ClearTxBuffer(kChannel);
    // Hell mode takes the text as one string; the other modes take it character by character.
    if (DigiModeSettings[kChannel].OperMode == DIGIM_OPMODE_HELL) {
        if (DIGIMODE_Hooks.ShowWindow) DIGIMODE_Hooks.ShowWindow(kTerminalWindow);
        DIGIMODE_SetHellTxText(kChannel, ring.c_str());
    } else {
        for (unsigned char c : ring) DIGIMODE_PutTxChar(kChannel, c);
    }
    // Comes after the queueing, so the text is already there when the channel is told to transmit.
    DigiModeSettings[kChannel].Active = 1;
    DIGIMODE_SetRxTx(kChannel, DIGIM_RXTX_TRANSMIT);
    return 0;
}

// A numeric member: reads give the value, an assignment stores what `store` does with it.
template <typename Read, typename Store>
int NumberMember(T_CLI_Context* context, T_CLI_Value* result, Read read, Store store)
{
    if (result) {
        CLI_SetDouble(result, read());
        return 0;
    }
    if (!CLI_CheckAssignment(context)) return 0;
    double x = 0.0;
    const int error = EvalNumber(context, &x);
    if (error < 0) return error;
    // Reached only with a valid number. The store returns nothing, so a value it ignores still
    // counts as success for the script.
    store(x);
    return 0;
}

}  // namespace

// Decodes UTF-8 into code points and encodes those as Windows-1252. Bytes that do not form a valid
// sequence are taken one at a time as code-page characters, so text already in that code page gets
// through as well.
std::string DIGIMODE_Utf8ToRingText(const std::string& utf8)
{
    std::vector<uint32_t> codePoints;
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const size_t size = utf8.size();
    for (size_t i = 0; i < size;) {
        const int32_t length = TEXT_Utf8SequenceLength(p[i]);
        // The length test comes first, so the continuation check does not read past the end when
        // the text stops in mid-sequence.
        bool wellFormed = length > 1 && i + static_cast<size_t>(length) <= size;
        for (int32_t k = 1; wellFormed && k < length; ++k)
            wellFormed = TEXT_IsUtf8Continuation(p[i], k, p[i + k]);
        if (!wellFormed) {
            // ASCII, or a stray byte that is already a code-page character.
            codePoints.push_back(p[i] < 0x80 ? p[i] : TEXT_Windows1252ToCodePoint(p[i]));
            ++i;
            continue;
        }
        // The mask strips the length marker from the lead byte. For C3 A4 the length is 2, C3 & 1F
        // gives 3, and 3 << 6 | 24 gives E4, the letter ä.
        uint32_t cp = p[i] & (0xFFu >> (length + 1));
        for (int32_t k = 1; k < length; ++k) cp = (cp << 6) | (p[i + k] & 0x3Fu);
        codePoints.push_back(cp);
        i += static_cast<size_t>(length);
    }
    // Windows-1252 needs one byte per character; the extra one is room for a terminator.
    std::string out(codePoints.size() + 1, '\0');
    const int32_t n = STR_CodePointsToText(codePoints.data(), static_cast<int32_t>(codePoints.size()),
                                           STR_ENCODING_WINDOWS1252, out.data(),
                                           static_cast<int32_t>(out.size()));
    out.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return out;
}

// The reverse of DIGIMODE_Utf8ToRingText: the single byte 80, the euro sign, becomes the three
// bytes E2 82 AC.
std::string DIGIMODE_RingTextToUtf8(const std::string& ringText)
{
    std::string out;
    for (unsigned char c : ringText) {
        uint8_t bytes[4];
        const int32_t n = TEXT_EncodeUtf8(TEXT_Windows1252ToCodePoint(c), bytes);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
    return out;
}

// Dispatches the members of the digimode object. Numeric members write both the saved settings and
// the live parameter block, which have to stay in step.
int DIGIMODE_InterpretObject(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    const char first = CLI_SkipSpaces(context);
    if (first < 'a' || first > 'z') return CLI_ERR_SYNTAX;
    // Tells two errors apart: a letter that starts no member is an unknown command, while a known
    // letter followed by a wrong word falls through to the syntax error at the end.
    if (std::strchr("cdfmrst", first) == nullptr) return CLI_ERR_COMMAND_UNKNOWN;
    t_DigM_Settings& s = DigiModeSettings[kChannel];
    t_DigM_Vars& v = DigiModeVars[kChannel];
    t_DigM_ModeParams& p = v.Params;
    if (CLI_CheckKeyword(context, "codeset"))
        return NumberMember(context, result, [&] { return double(s.CodesetNr); }, [&](double x) {
            NoteChange(p.CodesetNr, CLI_TruncToInt32(x));
            s.CodesetNr = p.CodesetNr = CLI_TruncToInt32(x);
        });
    if (CLI_CheckKeyword(context, "decoder") || CLI_CheckKeyword(context, "de")) {
        if (!CLI_SkipChar(context, '.')) return CLI_ERR_SYNTAX;
        return DIGIMODE_InterpretDecoderObject(context, result);
    }
    if (CLI_CheckKeyword(context, "freq"))
        return NumberMember(context, result, [&] { return s.fc_tx; }, [&](double x) {
            NoteChange(p.TxFrequency, x);
            s.fc_tx = p.TxFrequency = x;
        });
    if (CLI_CheckKeyword(context, "modulation"))
        return NumberMember(context, result, [&] { return double(s.Modulation); }, [&](double x) {
            NoteChange(p.Modulation, CLI_TruncToInt32(x));
            s.Modulation = p.Modulation = CLI_TruncToInt32(x);
        });
    if (CLI_CheckKeyword(context, "mode"))
        return NumberMember(context, result, [&] { return double(s.OperMode); }, [&](double x) {
            NoteChange(p.OperMode, CLI_TruncToInt32(x));
            s.OperMode = p.OperMode = CLI_TruncToInt32(x);
        });
    if (CLI_CheckKeyword(context, "rx")) return ReceiveMember(context, result);
    // Reads the requested mode, not the one in force. Writing 0 withdraws a request, 1 or 2 places
    // one, and any other number is ignored without an error.
    if (CLI_CheckKeyword(context, "state"))
        return NumberMember(context, result, [&] { return double(p.RequestedRxTxMode); }, [&](double x) {
            const int32_t mode = CLI_TruncToInt32(x);
            if (mode == 0) {
                p.RequestedRxTxMode = 0;
            } else if (mode == DIGIM_RXTX_RECEIVE || mode == DIGIM_RXTX_TRANSMIT) {
                // Carried out by the terminal's timer once the switch delay has run out.
                s.Active = 1;
                p.RequestedRxTxMode = mode;
            }
        });
    if (CLI_CheckKeyword(context, "symrate"))
        return NumberMember(context, result, [&] { return p.SymbolRate; }, [&](double x) {
            NoteChange(p.SymbolRate, x);
            s.symbol_rate = p.SymbolRate = x;
        });
    if (CLI_CheckKeyword(context, "tx")) return Transmit(context, result);
    return CLI_ERR_SYNTAX;
}

// Accepts afc.freq alone, as in digimode.decoder.afc.freq. Reads and writes go through the channel
// functions instead of the settings.
int DIGIMODE_InterpretDecoderObject(T_CLI_Context* context, T_CLI_Value* result)
{
    const char first = CLI_SkipSpaces(context);
    if (!std::isalpha(static_cast<unsigned char>(first))) return CLI_ERR_SYNTAX;
    if (first != 'a') return CLI_ERR_COMMAND_UNKNOWN;
    if (!CLI_CheckKeyword(context, "afc") || !CLI_SkipChar(context, '.')) return CLI_ERR_SYNTAX;
    if (!CLI_CheckKeyword(context, "freq")) return CLI_ERR_COMMAND_UNKNOWN;
    return NumberMember(context, result, [] { return DIGIMODE_GetDecoderFrequency(kChannel); },
                        [](double x) { DIGIMODE_SetRxFrequency(kChannel, static_cast<float>(x)); });
}

// Parses forms such as dgps[1].sat[5].prc; without the first index, as in dgps.sat[5].prc, channel
// 0 is used.
int DIGIMODE_InterpretDgpsObject(T_CLI_Context* context, T_CLI_Value* result)
{
    int channel = 0;
    if (CLI_SkipChar(context, '[')) {
        int error = 0;
        channel = CLI_EvalInt(context, &error);
        if (error < 0) return error;
        if (!CLI_SkipChar(context, ']') || channel < 0 || channel >= DIGIM_NUM_CHANNELS)
            return CLI_ERR_BAD_INDEX;
    }
    if (!CLI_SkipChar(context, '.')) return CLI_ERR_COMPONENT_MISSING;
    if (!CLI_CheckKeyword(context, "sat")) return CLI_ERR_COMMAND_UNKNOWN;
    if (!CLI_SkipChar(context, '[')) return CLI_ERR_BRACKET;
    int error = 0;
    const int satellite = CLI_EvalInt(context, &error);
    if (error < 0) return error;
    // Both indices are checked before the decoder is touched. Satellite numbers run from 0 to 32
    // inclusive.
    if (!CLI_SkipChar(context, ']') || satellite < 0 || satellite > 32) return CLI_ERR_BAD_INDEX;
    if (!CLI_SkipChar(context, '.')) return CLI_ERR_COMPONENT_MISSING;
    const CRtcmDec& rtcm = DigiModeVars[channel].Rtcm;
    double value;
    if (CLI_CheckKeyword(context, "prc")) {
        value = rtcm.GetPrc(satellite);
    } else if (CLI_CheckKeyword(context, "rrc")) {
        value = rtcm.GetRrc(satellite);
    } else {
        char name[40] = {};
        CLI_ParseIdentifier(context, name, static_cast<int>(sizeof name) - 1);
        // Leaves the unrecognised word in the context to go with the error code; snprintf cuts it
        // to fit and terminates it.
        std::snprintf(context->szUnknownName, sizeof context->szUnknownName, "%s", name);
        return CLI_ERR_UNKNOWN_NAME;
    }
    if (result) CLI_SetDouble(result, value);
    return 0;
}

void DIGIMODE_RegisterScriptHandlers()
{
    CLI_RegisterHandler("digimode", DIGIMODE_InterpretObject, CLI_HANDLER_SIDE_EFFECT_COMMAND);
    // Registered without the side-effect flag, since this object only reads corrections, whereas
    // digimode can change settings and start a transmission.
    CLI_RegisterHandler("dgps", DIGIMODE_InterpretDgpsObject, 0);
}
