// The digimode engine: the four channels' run-time records, applying their settings, switching
// between off, receive and transmit, and the sound thread's receive and transmit blocks.
#include "digimodes/digimode_channels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "digimodes/char_codes.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_hooks.h"
#include "digimodes/fsk_filter_design.h"
#include "digimodes/mode_plugin.h"
#include "digimodes/psk_det.h"
#include "digimodes/psk_mod.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "dsp/chunk_info.h"
#include "dsp/remez_fir_design.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/memory.h"

// The run-time state of each channel, beside its user settings in DigiModeSettings. The Lock in a
// record has to be recursive: DIGIMODE_SetMode and DIGIMODE_CheckAutoRxTx call DIGIMODE_SetRxTx
// while they hold it.
t_DigM_Vars DigiModeVars[DIGIM_NUM_CHANNELS];
// One DTMF modem serves all channels. Each DIGIMODE_SetMode initialises it with its own channel's
// link, so it works with the rings of the channel that was set last.
C_DTMF_Modem DigiModeDtmf;
std::atomic<bool> DIGIMODE_Initialised{false};
// Turned on by DIGIMODE_SetMode and off first thing in DIGIMODE_Exit; the block functions and the
// character rings refuse work while it is off.
std::atomic<bool> DIGIMODE_Running{false};

t_DigM_Vars::t_DigM_Vars() = default;

// FskWork comes from UTL_NamedMalloc and so goes back through UTL_free; the modems are smart
// pointers and free themselves.
t_DigM_Vars::~t_DigM_Vars()
{
    if (FskWork) UTL_free(FskWork);
    FskWork = nullptr;
}

namespace {

// Circuit nodes the main analyser is flipped between while transmitting: the input (L1, R1)
// and the modulator's output (L5, R5), numbered as the audio engine numbers its nodes.
constexpr int kNodeL1 = 1;
constexpr int kNodeR1 = 2;
constexpr int kNodeL5 = 3;
constexpr int kNodeR5 = 4;
// For samples with a range of 32768 this is a level of about 3.3.
constexpr double kFskSquelchFloor = 1e-4;  // of the chunk's full scale

bool ValidChannel(int channel)
{
    return channel >= 0 && channel < DIGIM_NUM_CHANNELS;
}

// Blocks larger than the engine's chunks are refused (without an engine hook: none).
bool BlockTooLarge(int n)
{
    const int chunk = DIGIMODE_HookChunkSize();
    return chunk > 0 && n > chunk;
}

bool IsPskModulation(int m)
{
    return m == DIGIM_MOD_PSK || m == DIGIM_MOD_BPSK || m == DIGIM_MOD_QPSK || m == DIGIM_MOD_OQPSK;
}

bool IsAskFskModulation(int m)
{
    return m == DIGIM_MOD_ASK || m == DIGIM_MOD_A_FSK || m == DIGIM_MOD_FSK || m == DIGIM_MOD_MFSK;
}

void SetPtt(int on)
{
    SERIAL_SetPTT(on);
}

// Input and output as the channel's duplex setting asks for receive or transmit.
void SwitchAudio(const t_DigM_Settings& s, bool transmit)
{
    if (!DIGIMODE_Hooks.SetInputOutputEnabled) return;
    if (s.HalfDuplex) {
        // Half duplex keeps exactly one side open: the input while receiving, the output while
        // transmitting.
        DIGIMODE_Hooks.SetInputOutputEnabled(!transmit, transmit);
    } else if (!(DIGIMODE_Hooks.SoundCardInAndOut && DIGIMODE_Hooks.SoundCardInAndOut())) {
        // Full duplex needs both sides in either direction, so the hook is called only if they are
        // not both on already.
        DIGIMODE_Hooks.SetInputOutputEnabled(true, true);
    }
}

// Moves the main analyser's sources between the input (L1/R1) and the modulator (L5/R5).
void FlipAnalyser(bool toModulator)
{
    // A source is moved only if it stands on the node it is expected to leave. An analyser
    // connected elsewhere keeps its connection, and a second flip in the same direction changes
    // nothing.
    int32_t& first = UConfig.Analyser[0].ConnectSpectrumTo;
    int32_t& second = UConfig.Analyser[0].ConnectSpectrumTo_Q;
    const int from1 = toModulator ? kNodeL1 : kNodeL5;
    const int to1 = toModulator ? kNodeL5 : kNodeL1;
    const int from2 = toModulator ? kNodeR1 : kNodeR5;
    const int to2 = toModulator ? kNodeR5 : kNodeR1;
    bool changed = false;
    if (first == from1) {
        first = to1;
        changed = true;
    }
    if (second == from2) {
        second = to2;
        changed = true;
    }
    // Told once, after both sources have moved, so the analyser does not run with one old and one
    // new source.
    if (changed && DIGIMODE_Hooks.UpdateFftInputSources) DIGIMODE_Hooks.UpdateFftInputSources();
}

// The modems' hand-overs: the channel's rings, queue, bit decoder and code tables.
int LinkGetNextTxChar(void*, int channel)
{
    return DIGIMODE_GetNextTxChar(channel);
}

void LinkPutRxChar(void*, int channel, int value)
{
    DIGIMODE_PutRxChar(channel, value);
}

void LinkPutRxBit(void*, int channel, float value, double time)
{
    DIGIMODE_PutRxBit(channel, value, time, 0.0);
}

int LinkGetTxMessage(void*, int channel, T_DigM_HellColumn* column)
{
    return DIGIMODE_GetTxMessage(channel, column) > 0 ? 1 : 0;
}

uint16_t LinkEncodeChar(void*, int channel, int codeset, int value, int* numSymbols,
                        int* bitsPerSymbol, int* shiftState)
{
    return DIGIMODE_EncodeChar(channel, codeset, value, numSymbols, bitsPerSymbol, shiftState);
}

// Points the channel's modem link at its own records.
void FillModemLink(int channel)
{
    // The link holds pointers into the channel's records, not copies, so what a modem writes
    // through it is seen at once by the code here. It has to be filled before a modem's Init takes
    // it.
    t_DigM_Vars& v = DigiModeVars[channel];
    T_DigM_ModemLink& link = v.Link;
    link.Channel = channel;
    link.Settings = &DigiModeSettings[channel];
    // This state ties the modulators to the channel: DIGIMODE_CheckAutoRxTx watches it for the end
    // of a transmission.
    link.TxState = &v.Modem.TxState;
    link.RequestedRxTx = &v.Params.RequestedRxTxMode;
    link.StatusText = v.Modem.StatusText;
    link.StatusCounter = &v.Modem.StatusChanges;
    link.BitTiming = &v.Modem.SyncPhase;
    link.Scope = &v.Modem;
    // The callbacks find everything by the channel number, so they need no user pointer.
    link.User = nullptr;
    link.GetNextTxChar = LinkGetNextTxChar;
    link.PutRxChar = LinkPutRxChar;
    link.PutRxBit = LinkPutRxBit;
    link.GetTxMessage = LinkGetTxMessage;
    link.EncodeChar = LinkEncodeChar;
}

// The configured rate stands in while the engine's hook gives none, so filters and modems can be
// designed before audio runs.
double CurrentInputRate()
{
    const double rate = DIGIMODE_HookInputSampleRate();
    return rate > 0.0 ? rate : CFG_GetInputSampleRate();
}

// Takes the block's samples into the tuning scope (two values per sample: I and Q).
void ScopeFromInput(t_DigM_Vars& v, const t_DigM_Settings& s, const float* a, const float* b,
                    int n, double rate, int startBitIndex)
{
    t_DigM_ModemBuffer& m = v.Modem;
    // While the terminal draws, the scope's fields are its own (it works without the lock); the
    // trigger is still followed.
    if (m.ScopeState != DIGIM_SCOPESTATE_DRAWING) {
        m.ScopeSampleRate = static_cast<float>(rate);
        // Brings the request below the array's size, because the capture below runs up to and
        // including the requested index.
        if (m.ScopeRequested >= DIGIM_SCOPE_SAMPLES) m.ScopeRequested = DIGIM_SCOPE_SAMPLES - 1;
    }
    for (int i = 0; i < n; ++i) {
        const float x = a[i];
        if (!m.ScopeTriggered) {
            bool trigger;
            switch (s.ScopeTrigger) {
            // The last value is kept from block to block, so an edge between the end of one block
            // and the start of the next is found as well.
            case DIGIM_TRIGGER_POSITIVE_EDGE: trigger = v.ScopeLastValue <= 0.0f && x > 0.0f; break;
            case DIGIM_TRIGGER_NEGATIVE_EDGE: trigger = v.ScopeLastValue >= 0.0f && x < 0.0f; break;
            // Without a decoder the caller passes -1, which no index matches, so this trigger then
            // does not fire.
            case DIGIM_TRIGGER_BIT_SYNC: trigger = i == startBitIndex; break;
            default: trigger = true;
            }
            if (trigger) m.ScopeTriggered = 1;
        }
        // Followed even when nothing is captured; otherwise the next edge would be judged against
        // an old sample.
        v.ScopeLastValue = x;
        // The count may equal the request, so a request of 256 captures 257 samples, 0 to 256.
        if (m.ScopeTriggered && m.ScopeState != DIGIM_SCOPESTATE_DRAWING &&
            m.ScopeCount >= 0 && m.ScopeCount <= m.ScopeRequested && m.ScopeCount < DIGIM_SCOPE_SAMPLES) {
            t_DigM_ScopeSample& sample = m.Scope[m.ScopeCount++];
            sample.Values[0] = x;
            sample.Values[1] = b ? b[i] : 0.0f;
            m.ScopeChannels = 2;
            m.ScopeState = DIGIM_SCOPESTATE_TRACES;
        }
    }
}

}  // namespace

// Zeroes the records and writes back what zeroing would lose: the channel number and the size
// fields. DIGIMODE_Init calls it under the lock.
void DIGIMODE_ClearSharedRecords(t_DigM_Vars& v)
{
    const int32_t channel = v.Params.Channel;
    std::memset(&v.Params, 0, sizeof v.Params);
    v.Params.Size = DIGIM_MODE_PARAMS_SIZE;
    v.Params.Channel = channel;
    std::memset(&v.Modem, 0, sizeof v.Modem);
    v.Modem.Size = DIGIM_MODEM_BUFFER_SIZE;
    std::memset(&v.RxRing, 0, sizeof v.RxRing);
    v.RxRing.Size = DIGIM_CHAR_RING_SIZE;
    std::memset(&v.TxRing, 0, sizeof v.TxRing);
    v.TxRing.Size = DIGIM_CHAR_RING_SIZE;
    // The history count lies outside the ring record and has to fall with it, or the history would
    // return the zeroed entries as characters.
    v.RxHistoryCount = 0;
}

bool DIGIMODE_ChannelReady(int channel)
{
    return ValidChannel(channel) && DIGIMODE_Initialised.load() && DIGIMODE_Running.load();
}

// Varicode gets differential encoding, every other code set none; the modulation plays no part in
// the choice.
int32_t DIGIMODE_GuessBitEncoding(int32_t codesetNr, int32_t /*modulation*/)
{
    return codesetNr == DIGIM_CODESET_VARICODE ? DIGIM_BITENC_DIFFERENTIAL : DIGIM_BITENC_NONE;
}

// DTMF allows only amplitude over time besides automatic, so for it any other setting, even off,
// becomes automatic. Without settings the scope is off.
int DIGIMODE_GetEffectiveScopeMode(const t_DigM_Settings* settings)
{
    if (!settings) return DIGIM_SCOPE_OFF;
    if (settings->CodesetNr == DIGIM_CODESET_DTMF && settings->ScopeMode != DIGIM_SCOPE_AMPLITUDE_OVER_TIME)
        return DIGIM_SCOPE_AUTOMATIC;
    return settings->ScopeMode;
}

// Prepares the tables, settings and records first and sets the modes last. A second call returns
// at once and leaves running channels alone.
void DIGIMODE_Init()
{
    if (DIGIMODE_Initialised.load()) return;
    DIGIMODE_BuildVaricodeDecodeTable(DIGIMODE_VaricodeDecodeTable);
    const double inputRate = DIGIMODE_HookInputSampleRate();
    // Has to come before the loops, which read the receive frequency and the operating mode from
    // the settings.
    CFG_SetDigimodeDefaults();
    for (int ch = 0; ch < DIGIM_NUM_CHANNELS; ++ch) {
        t_DigM_Vars& v = DigiModeVars[ch];
        std::lock_guard lock(v.Lock);
        // Set before the clearing, which saves this number and puts it back.
        v.Params.Channel = ch;
        DIGIMODE_ClearSharedRecords(v);
        v.Enabled.store(1);
        v.TestTone.store(0);
        v.RawFileDecoding.store(0);
        v.ModeSet.store(0);
        v.Params.RxTxMode = DIGIM_RXTX_OFF;
        v.Params.RequestedRxTxMode = DIGIM_RXTX_NONE;
        v.SwitchDelay = 0.0;
        v.Transmitting.store(0);
        v.Params.InputSampleRate = inputRate;
        v.RxCharCount.store(0);
        v.HellText[0] = '\0';
        v.HellTextIndex = -1;
        // A placeholder length; DIGIMODE_SetMode designs the real mark and space filters once the
        // rate, shift and symbol rate are known.
        DSP_InitFilter(&v.FskMarkFilter, 1);
        DSP_InitFilter(&v.FskSpaceFilter, 1);
        v.FskEnvelope = 0.0f;
        v.FskLevel = 0.0f;
        v.FskOpenSamples = 0;
            for (t_DigM_ScopeSample& s : v.Modem.Scope) s.Values[0] = s.Values[1] = s.Values[2] = s.Values[3] = 0.0f;
        v.Modem.RxFrequency = DIGIMODE_HookToBaseband(DigiModeSettings[ch].fc_rx);
        v.Modem.ScopeSampleRate = 0.0f;
        v.Modem.ScopeCount = 0;
        v.Modem.ScopeRequested = 256;
        v.Modem.ScopeState = DIGIM_SCOPESTATE_XY;
        v.Modem.ScopeTriggered = 0;
        v.Modem.ScopeAutoRangeMask = 255;
        v.QueueHead = v.QueueTail = 0;
        // The starting value only; DIGIMODE_SetMode fits the capacity to the symbol rate.
        v.QueueCapacity = DIGIM_TX_QUEUE_SLOTS;
        v.QueueBusyCount = 0;
    }
    // The flag comes before the loop because DIGIMODE_SetMode returns at once without it. The
    // running flag is then set by the first mode that is ready.
    DIGIMODE_Initialised.store(true);
    for (int ch = 0; ch < DIGIM_NUM_CHANNELS; ++ch) DIGIMODE_SetMode(ch, DigiModeSettings[ch].OperMode);
}

void DIGIMODE_Exit()
{
    // Cleared before anything is released, so that new blocks are turned away. A block already at
    // work holds the channel's lock and is waited for below; one that passed the checks earlier
    // and comes after it finds null modems, which the block functions test for.
    DIGIMODE_Running.store(false);
    SetPtt(0);
    for (int ch = 0; ch < DIGIM_NUM_CHANNELS; ++ch) {
        t_DigM_Vars& v = DigiModeVars[ch];
        {
            std::lock_guard lock(v.Lock);
            v.Transmitting.store(0);
            v.ModeSet.store(0);
            v.AskFskMod.reset();
            v.PskMod.reset();
            v.PskDet.reset();
            v.HellMod.reset();
            v.MskModem.reset();
            v.AsyncCoDec.reset();
            v.MorseRx.reset();
        }
        // Unloaded after the lock is given up, as DIGIMODE_SetMode also does.
        DIGIMODE_UnloadModeDLL(ch);
    }
    DIGIMODE_Initialised.store(false);
}

// Rebuilds a channel from its settings: plug-in, rates, link, modems, detector filters and queue,
// in that order. It replaces the channel's modems, so a character being received or sent is lost.
void DIGIMODE_SetMode(int channel, int operatingMode)
{
    if (!ValidChannel(channel) || !DIGIMODE_Initialised.load()) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    t_DigM_Settings& s = DigiModeSettings[channel];
    // The plug-in is opened outside the lock (it may take a while) and swapped in under it.
    if (s.ModeDllUseIt)
        DIGIMODE_LoadModeDLL(channel, s.ModeDllName);
    else if (v.DllHandle)
        DIGIMODE_UnloadModeDLL(channel);

    std::lock_guard lock(v.Lock);
    s.OperMode = operatingMode;
    v.Params.OperMode = operatingMode;
    const double inputRate = CurrentInputRate();
    v.Params.InputSampleRate = inputRate;
    v.Params.OutputSampleRate = inputRate;
    // Radians per sample: 1000 Hz at 8000 samples per second gives 2 pi / 8, about 0.785. Without
    // a rate it is 0 instead of a division by zero.
    v.TxPhaseIncrement = inputRate > 0.0 ? 2.0 * M_PI * s.fc_tx / inputRate : 0.0;
    v.Modem.RxFrequency = DIGIMODE_HookToBaseband(s.fc_rx);
    v.Modem.ScopeAutoRangeMask = 255;
    // The plug-in is called once the operating mode and the sample rates are in the parameters.
    DIGIMODE_CallDLLSetMode(channel, 0);
    // Resolves an unset bit encoding, as loading the settings does.
    if (s.BitEncoding == DIGIM_BITENC_GUESS)
        s.BitEncoding = DIGIMODE_GuessBitEncoding(s.CodesetNr, s.Modulation);

    FillModemLink(channel);
    const T_DigM_ModemLink& link = v.Link;
    // All mode-dependent modems go first, because from here on a pointer that is set means the
    // mode uses that modem; the block functions decide by it too.
    v.HellMod.reset();
    v.AsyncCoDec.reset();
    v.MorseRx.reset();
    v.MskModem.reset();
    v.PskMod.reset();
    v.PskDet.reset();
    // Kept in every mode, even for PSK or Hell, because the test tone is made with this modulator.
    if (!v.AskFskMod) v.AskFskMod = std::make_unique<C_ASK_FSK_Mod>();

    const bool dll = v.DllLoaded.load();
    const double outputRate = v.Params.OutputSampleRate;
    const int m = s.Modulation;
    // The first matching branch wins, so at most one of these modems is set up. A loaded plug-in
    // replaces the PSK pair.
    if (!dll && IsPskModulation(m)) {
        v.PskMod = std::make_unique<CPSKMod>();
        v.PskDet = std::make_unique<CPSKDet>();
    } else if (operatingMode == DIGIM_OPMODE_HELL) {
        v.HellMod = std::make_unique<CHellMod>();
        v.HellMod->Init(link, static_cast<float>(inputRate));
    } else if (operatingMode == DIGIM_OPMODE_CHARACTERS && m == DIGIM_MOD_MSK) {
        v.MskModem = std::make_unique<C_MSK_Modem>();
        v.MskModem->InitTx(link, outputRate, m, s.CodesetNr, s.BitEncoding, s.fc_tx, s.symbol_rate);
        v.MskModem->InitRx(link, outputRate, m, s.CodesetNr, s.BitEncoding, s.UseDecoderNr,
                           DIGIMODE_HookToBaseband(s.fc_rx), s.symbol_rate);
    } else if (operatingMode == DIGIM_OPMODE_CHARACTERS && IsAskFskModulation(m)) {
        v.AskFskMod->Init(link, outputRate, m, s.CodesetNr, s.fc_tx, s.symbol_rate);
    }
    // The asynchronous decoder reads baseband input (the other modulations besides those
    // above) or, for FSK, the envelope of the built-in detector.
    if (operatingMode == DIGIM_OPMODE_CHARACTERS && !v.PskMod && !v.MskModem &&
        (!IsAskFskModulation(m) || m == DIGIM_MOD_FSK)) {
        // Created with the framing of the settings. For FSK it gets its samples from
        // DIGIMODE_DemodulateFSK, for unmodulated input directly from the receive block.
        v.AsyncCoDec = std::make_unique<CAsyncCoDec>();
        v.AsyncCoDec->Init(link, inputRate, s.symbol_rate, s.CodesetNr,
                           s.AsyncStartBit, s.AsyncDataBits, s.AsyncParityBit, s.AsyncStopBit,
                           s.AsyncMsbFirst);
    }
    // On-off keyed Morse is read from the tone's keying; the serial decoder has no use for it.
    if (operatingMode == DIGIM_OPMODE_CHARACTERS && !dll && m == DIGIM_MOD_ASK && s.CodesetNr == DIGIM_CODESET_MORSE) {
        v.MorseRx = std::make_unique<CMorseReceiver>();
        v.MorseRx->Init(link, inputRate, DIGIMODE_HookToBaseband(s.fc_rx), s.symbol_rate);
    }
    DigiModeDtmf.InitTx(link, outputRate);
    DigiModeDtmf.InitRx(link, inputRate);
    // Drops a half-received character, whose bits belong to the old framing.
    v.SerialState = 0;
    v.SerialRegister = 0;
    v.SerialCount = 0;
    v.Rtcm.Init(link);
    DIGIMODE_DesignFskFilters(DIGIMODE_HookToBaseband(s.fc_rx), s.f_shift, s.symbol_rate, inputRate,
                              &v.FskMarkFilter, &v.FskSpaceFilter);
    const double fskCentre = DIGIMODE_HookToBaseband(s.fc_rx);
    // The tones lie half the shift above and below the centre: 1000 Hz with a shift of 170 Hz
    // gives 1085 for mark and 915 for space. The sign of the shift has no effect here; reversing
    // is done by rev_keying on the envelope.
    v.FskTones.Init(inputRate, s.symbol_rate, fskCentre + 0.5 * std::fabs(s.f_shift), fskCentre - 0.5 * std::fabs(s.f_shift));
    // New settings start a new line: the detector waits for a carrier again.
    v.FskEnvelope = 0.0f;
    v.FskLevel = 0.0f;
    v.FskOpenSamples = 0;

    // Room for about one and a half seconds of columns: 5 symbols per second give 7.5, cut to 7,
    // and from about 21.3 upwards the limit of 32 holds.
    int capacity = static_cast<int>(std::clamp(1.5 * s.symbol_rate, 2.0, 32.0));
    v.QueueCapacity = capacity;
    // An index beyond the smaller capacity would point outside the part of the queue in use, so
    // the waiting columns are dropped.
    if (v.QueueHead >= capacity || v.QueueTail >= capacity) v.QueueHead = v.QueueTail = 0;

    if (v.PskDet) v.PskDet->Init(&s, &v.Params, &v.Modem, inputRate);
    if (v.PskMod) {
        v.PskMod->Init(&s, &v.Params, &v.Modem, outputRate, s.symbol_rate);
        // The modulator is new and has not been started. If the channel is on the air, going
        // through the switch again initialises and starts it.
        if (v.Params.RxTxMode == DIGIM_RXTX_TRANSMIT) DIGIMODE_SetRxTx(channel, DIGIM_RXTX_TRANSMIT);
    }
    // These two flags come last, so on the first call no block is processed before the modems and
    // filters exist.
    DIGIMODE_Running.store(true);
    v.ModeSet.store(1);
}

// Returns 0 only for an invalid channel; a mode it does not know changes nothing and still gives
// 1.
int DIGIMODE_SetRxTx(int channel, int rxTxMode)
{
    if (!ValidChannel(channel)) return 0;
    t_DigM_Vars& v = DigiModeVars[channel];
    t_DigM_Settings& s = DigiModeSettings[channel];
    std::lock_guard lock(v.Lock);
    switch (rxTxMode) {
    case DIGIM_RXTX_OFF:
        v.Transmitting.store(0);
        SetPtt(0);
        v.Params.RxTxMode = DIGIM_RXTX_OFF;
        break;
    case DIGIM_RXTX_RECEIVE:
        // The request is used up here; left standing, DIGIMODE_CheckAutoRxTx would switch again on
        // every call.
        v.Params.RequestedRxTxMode = DIGIM_RXTX_NONE;
        v.Modem.TxState = DIGIM_TXSTATE_RECEIVING;
        SetPtt(0);
        SwitchAudio(s, false);
        if (s.FlipMainAnalyser) FlipAnalyser(false);
        // The MSK receiver starts afresh, so nothing it gathered before or during the transmission
        // reaches the next reception.
        if (v.MskModem)
            v.MskModem->InitRx(v.Link, v.Params.OutputSampleRate, v.Params.Modulation,
                               v.Params.CodesetNr, s.BitEncoding, s.UseDecoderNr,
                               v.Params.RxFrequency, v.Params.SymbolRate);
        v.Transmitting.store(0);
        v.Params.RxTxMode = DIGIM_RXTX_RECEIVE;
        break;
    case DIGIM_RXTX_TRANSMIT: {
        v.Params.RequestedRxTxMode = DIGIM_RXTX_NONE;
        // A call while the transmission is still in its start state moves on to the text; from any
        // other state it begins with the start.
        v.Modem.TxState = v.Modem.TxState == DIGIM_TXSTATE_START ? DIGIM_TXSTATE_TEXT : DIGIM_TXSTATE_START;
        SetPtt(1);
        SwitchAudio(s, true);
        if (s.FlipMainAnalyser) FlipAnalyser(true);
        // Set after the transmitter is keyed and the output switched, because
        // DIGIMODE_GenerateTxBlock makes no samples without it.
        v.Transmitting.store(1);
        const double outputRate = v.Params.OutputSampleRate;
        const bool testTone = v.TestTone.load() != 0;
        if (v.AskFskMod) {
            if (testTone) {
                // The tone has fixed settings, modulation and code set 0 at 20 symbols per second,
                // on the transmit frequency, whatever the channel's own modulation is.
                v.AskFskMod->Init(v.Link, outputRate, 0, 0, v.Params.TxFrequency, 20.0);
                v.AskFskMod->StartTransmission();
            } else if (IsAskFskModulation(v.Params.Modulation)) {
                v.AskFskMod->Init(v.Link, outputRate, v.Params.Modulation, v.Params.CodesetNr,
                                  v.Params.TxFrequency, v.Params.SymbolRate);
                v.AskFskMod->StartTransmission();
            }
        }
        // During the test tone the others stay unstarted, as DIGIMODE_GenerateTxBlock then uses
        // only the ASK/FSK modulator.
        if (!testTone) {
            if (v.PskMod) {
                v.PskMod->Init(&s, &v.Params, &v.Modem, outputRate, s.symbol_rate);
                v.PskMod->StartTransmission();
            }
            if (v.MskModem) {
                v.MskModem->InitTx(v.Link, outputRate, v.Params.Modulation, v.Params.CodesetNr,
                                   s.BitEncoding, v.Params.TxFrequency, v.Params.SymbolRate);
                v.MskModem->StartTransmission();
            }
        }
        v.Params.RxTxMode = DIGIM_RXTX_TRANSMIT;
        break;
    }
    default:
        break;
    }
    return 1;
}

// Carries out the switches that modems, plug-ins or the code below have requested. The end of a
// transmission takes two calls: one sees the finished state and requests receive, a later one
// switches when the delay is over.
void DIGIMODE_CheckAutoRxTx(int channel)
{
    if (!ValidChannel(channel)) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    const int requested = v.Params.RequestedRxTxMode;
    if (requested == DIGIM_RXTX_RECEIVE && v.SwitchDelay <= 0.0)
        DIGIMODE_SetRxTx(channel, DIGIM_RXTX_RECEIVE);
    else if (requested == DIGIM_RXTX_TRANSMIT && v.SwitchDelay <= 0.0)
        DIGIMODE_SetRxTx(channel, DIGIM_RXTX_TRANSMIT);
    if (v.Params.RxTxMode == DIGIM_RXTX_TRANSMIT && v.Modem.TxState == DIGIM_TXSTATE_FINISHED) {
        const double rate = DIGIMODE_HookInputSampleRate();
        // Two chunks of output latency and 0.2 s before the receiver comes back.
        if (rate > 0.0) v.SwitchDelay = DIGIMODE_HookChunkSize() * 2.0 / rate + 0.2;
        // Leaving the finished state keeps the next call from coming in here and starting the
        // delay again.
        v.Modem.TxState = DIGIM_TXSTATE_RECEIVING;
        v.Params.RequestedRxTxMode = DIGIM_RXTX_RECEIVE;
    }
}

void DIGIMODE_OnTimer(int channel)
{
    DIGIMODE_CheckAutoRxTx(channel);
}

int DIGIMODE_SetRxFrequency(int channel, float frequency)
{
    if (!ValidChannel(channel)) return 0;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    // The offset is removed only from a frequency outside plus or minus half the sample rate.
    const double f = DIGIMODE_Hooks.ToBasebandFreq ? DIGIMODE_Hooks.ToBasebandFreq(frequency, 0)
                                                   : frequency;
    v.Modem.RxFrequency = f;
    // The setting has to move along with the run-time value: the receive block limits the
    // frequency to a range around fc_rx and would pull it back otherwise.
    DigiModeSettings[channel].fc_rx = f;
    // The MSK modem keeps a frequency of its own. The Morse receiver and the PSK detector are
    // given theirs with each block, and the FSK detector compares its tones with the setting.
    if (v.MskModem) v.MskModem->SetRxFrequency(f);
    return 1;
}

void DIGIMODE_SetTxFrequency(int channel, float frequency)
{
    if (!ValidChannel(channel)) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    t_DigM_Settings& s = DigiModeSettings[channel];
    std::lock_guard lock(v.Lock);
    s.fc_tx = frequency;
    v.Params.TxFrequency = frequency;
    v.Params.TxFreqMultiplier = s.tx_freq_multiplier;
    // Only the PSK modulator is told at once; the others take the frequency from the parameters at
    // the next switch to transmit.
    if (v.PskMod) v.PskMod->SetTxFrequency(frequency);
}

// Writes the settings only and marks them as changed for the terminal; the channel's modems are
// not rebuilt here.
void DIGIMODE_SetHellPreset(int channel, double txFrequency, double speedFactor)
{
    if (!ValidChannel(channel)) return;
    t_DigM_Settings& s = DigiModeSettings[channel];
    s.OperMode = DIGIM_OPMODE_HELL;
    s.Modulation = DIGIM_MOD_PARALLEL_MT;
    s.CodesetNr = DIGIM_CODESET_ASCII7;
    s.AutoSwitch2Rx = 1;
    s.AutoSwitch2Tx = 0;
    s.HalfDuplex = 0;
    s.FlipMainAnalyser = 0;
    std::strncpy(s.HellFontName, "Arial", sizeof s.HellFontName);
    s.HellFontHeight = -13;
    s.fc_tx = txFrequency;
    // The speed factor scales shift and symbol rate together: a factor of 2 gives 1000 Hz and 10
    // symbols per second.
    s.f_shift = 500.0 * speedFactor;
    s.symbol_rate = 5.0 * speedFactor;
    s.rev_keying = 0;
    s.pulse_shaping = 1;
    s.shape_percent = 25.0;
    s.output_level = 25.0;
    TerminalSettingsChanged[channel].store(1);
}

// Nothing is initialised again: each modulator that exists is told to start its postamble, so a
// running transmission is brought to its end rather than cut off.
void DIGIMODE_ResetModems(int channel)
{
    if (!ValidChannel(channel)) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    std::lock_guard lock(v.Lock);
    if (v.PskMod) v.PskMod->StartPostamble();
    if (v.AskFskMod) v.AskFskMod->StartPostamble();
    if (v.MskModem) v.MskModem->StartPostamble();
    if (v.HellMod) v.HellMod->StartPostamble();
}

// The cutoff is a fraction of the sample rate and has to lie between 0 and 0.5, both excluded.
// Returns 1 on success and 0 on failure, when neither output is written; either output pointer may
// be null.
int DIGIMODE_DesignLowpass(double cutoff, int taps, double* coefficients, float* coefficientsF)
{
    if (taps < 1 || !(cutoff > 0.0 && cutoff < 0.5)) return 0;
    static std::atomic<bool> logged{false};
    // The exchange returns the old value, so exactly one call, whichever thread makes it, writes
    // the log lines.
    const bool first = !logged.exchange(true);
    // The transition narrows as the filter grows: 60 taps give 0.05. The next line keeps it
    // narrower than the passband, so a cutoff of 0.02 has 0.019 instead.
    double w = 3.0 / taps;
    if (0.95 * cutoff < w) w = 0.95 * cutoff;
    // The stopband has to begin below 0.5, or it would have no width left for a cutoff near the
    // top.
    const double bands[4] = {0.0, cutoff, std::min(cutoff + w, 0.4999), 0.5};
    const double desired[2] = {1.0, 0.00005};
    // An error in the stopband counts 20 times as much as one in the passband, which trades
    // passband ripple for attenuation.
    const double weights[2] = {1.0, 20.0};
    std::vector<double> work(static_cast<size_t>(taps));
    if (first) UTL_WriteLog("Calculating Remez filter");
    const int result = REMEZ_DesignFIR(work.data(), taps, 2, bands, desired, weights, REMEZ_BANDPASS);
    if (first) UTL_WriteLog("Remez filter calculation done");
    if (result != 1) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1.0,
                                "Remez-algorithm failed to create filter: \"%s\" !", REMEZ_ErrorText);
        return 0;
    }
    for (int i = 0; i < taps; ++i) {
        if (coefficients) coefficients[i] = work[i];
        if (coefficientsF) coefficientsF[i] = static_cast<float>(work[i]);
    }
    return 1;
}

// The buffer only grows, and its old content is not kept. DIGIMODE_DemodulateFSK calls it for
// every block, so in the usual case it returns at the size check.
bool DIGIMODE_AllocChunkBuffer(int channel, int samples)
{
    if (!ValidChannel(channel) || samples < 1) return false;
    t_DigM_Vars& v = DigiModeVars[channel];
    if (v.FskWork && v.FskWorkCapacity >= samples) return true;
    if (v.FskWork) UTL_free(v.FskWork);
    // Zeroed before the request for memory, so that a failure leaves a null pointer with capacity
    // 0 and the next call tries again.
    v.FskWorkCapacity = 0;
    v.FskWork = static_cast<float*>(UTL_NamedMalloc("DigChunk", samples * static_cast<int32_t>(sizeof(float))));
    if (!v.FskWork) return false;
    v.FskWorkCapacity = samples;
    return true;
}

// Turns a block of audio into a signed envelope, positive for mark and negative for space, and
// feeds it to the asynchronous decoder and the scope. It takes no lock itself;
// DIGIMODE_ProcessRxBlock calls it with the channel's lock held.
void DIGIMODE_DemodulateFSK(int channel, const float* samples, const T_ChunkInfo* chunkInfo)
{
    if (!ValidChannel(channel) || !samples || !chunkInfo) return;
    // The loops below step one value per sample, so interleaved channels cannot be read.
    if (chunkInfo->ChannelsPerSample > 1) return;
    const int n = chunkInfo->NrOfSamplePoints;
    if (n < 1 || !DIGIMODE_AllocChunkBuffer(channel, n)) return;
    t_DigM_Vars& v = DigiModeVars[channel];
    const t_DigM_Settings& s = DigiModeSettings[channel];
    float* mark = static_cast<float*>(UTL_NamedMalloc("DigFSK1", n * static_cast<int32_t>(sizeof(float))));
    float* space = static_cast<float*>(UTL_NamedMalloc("DigFSK2", n * static_cast<int32_t>(sizeof(float))));
    if (mark && space) {
        // These two filter outputs are drawn by the scope only; the decoder's envelope comes from
        // FskTones below.
        DSP_RunFilter(samples, mark, n, &v.FskMarkFilter);
        DSP_RunFilter(samples, space, n, &v.FskSpaceFilter);
        // Silence has no keying to read: below the floor (-80 dB of full scale) the decoder sees
        // the idle level, so the filters' fading ringing does not frame characters. A carrier
        // that starts is read only after one bit time, when the filters have settled: their
        // rise would otherwise pass for a start bit and misframe the first characters.
        const double range = chunkInfo->SampleValueRange > 0.0 ? chunkInfo->SampleValueRange : 1.0;
        const float floor = static_cast<float>(kFskSquelchFloor * range);
        const double rate = chunkInfo->PrecSamplingRate > 0.0 ? chunkInfo->PrecSamplingRate : v.Params.InputSampleRate;
        // One bit time in samples: 48,000 per second at 45.45 symbols per second gives 1056.
        const int32_t settle = s.symbol_rate > 0.0 ? static_cast<int32_t>(rate / s.symbol_rate) : 0;
        // The smoother's constant was chosen at 48,000 S/s; its time constant stays the same at
        // other rates, where it would otherwise smear bits that are only a few samples long.
        const float keep = static_cast<float>(std::pow(0.9, 48000.0 / std::max(rate, 1.0)));
        const double centre = DIGIMODE_HookToBaseband(s.fc_rx);
        const double markHz = centre + 0.5 * std::fabs(s.f_shift);
        const double spaceHz = centre - 0.5 * std::fabs(s.f_shift);
        // Set up again only when the rate or a tone has changed, for example after
        // DIGIMODE_SetRxFrequency; doing it for each block would throw away the detector's state.
        if (!v.FskTones.Matches(rate, s.symbol_rate, markHz, spaceHz)) v.FskTones.Init(rate, s.symbol_rate, markHz, spaceHz);
        v.FskCarrier.resize(static_cast<size_t>(n));
        // The decoder times its bits on the smoothed envelope, which lags the detector by the
        // smoother's half-value time: the carrier detect is handed over as late, so that the
        // middle of a bit sees the window that holds that bit.
        const uint32_t lag = static_cast<uint32_t>(
            std::clamp(std::lround(std::log(0.5) / std::log(static_cast<double>(keep))), 0L,
                       static_cast<long>(v.FskCarrierDelay.size()) - 1));
        float e = v.FskEnvelope;
        float level = v.FskLevel;
        int32_t open = v.FskOpenSamples;
        for (int i = 0; i < n; ++i) {
            float m = 0.0f;
            float sp = 0.0f;
            const uint32_t size = static_cast<uint32_t>(v.FskCarrierDelay.size());
            // The detector writes its carrier value directly into the delay line, so the read
            // below is also right for a lag of 0.
            T_FskCarrier& newest = v.FskCarrierDelay[v.FskCarrierDelayAt % size];
            v.FskTones.Step(samples[i], &m, &sp, &newest);
            // The size is added before the lag is taken off, because the unsigned index must not
            // go below zero. At 48,000 samples per second the lag is 7 samples, at 8000 it is 1.
            v.FskCarrier[static_cast<size_t>(i)] = v.FskCarrierDelay[(v.FskCarrierDelayAt + size - lag) % size];
            ++v.FskCarrierDelayAt;
            e = keep * e + (1.0f - keep) * (m - sp);
            // The sum of both tones stays up whichever of them is sent, so it measures the carrier
            // and not the bit.
            level = keep * level + (1.0f - keep) * (m + sp);
            // Counts the samples since the level rose above the floor and starts over at every
            // drop. It stops at settle + 1, which is enough for the test below and cannot overflow
            // on a long transmission.
            open = level < floor ? 0 : std::min(open + 1, settle + 1);
            v.FskWork[i] = open <= settle ? 0.0f : (s.rev_keying ? -e : e);
        }
        // Carried into the next block, so a bit or a settling carrier that crosses the block's
        // edge goes on without a step.
        v.FskEnvelope = e;
        v.FskLevel = level;
        v.FskOpenSamples = open;
        // Runs before the scope part, which asks the decoder for the position of this block's
        // start bit.
        if (v.AsyncCoDec) v.AsyncCoDec->ProcessSamples(v.FskWork, chunkInfo, v.FskCarrier.data());
        t_DigM_ModemBuffer& m = v.Modem;
        const bool drawing = m.ScopeState == DIGIM_SCOPESTATE_DRAWING;
        if (!drawing && m.ScopeRequested >= DIGIM_SCOPE_SAMPLES) m.ScopeRequested = DIGIM_SCOPE_SAMPLES - 1;
        if (!drawing) m.ScopeSampleRate = static_cast<float>(chunkInfo->PrecSamplingRate);
        // The state is tested again for each sample because the terminal may begin to draw while
        // this loop runs.
        for (int i = 0; !drawing && i < n; ++i) {
            if (m.ScopeState == DIGIM_SCOPESTATE_DRAWING || m.ScopeCount < 0 ||
                m.ScopeCount > m.ScopeRequested || m.ScopeCount >= DIGIM_SCOPE_SAMPLES)
                break;
            if (s.ScopeMode == DIGIM_SCOPE_XY) {
                t_DigM_ScopeSample& p = m.Scope[m.ScopeCount++];
                p.Values[0] = space[i];
                p.Values[1] = mark[i];
                m.ScopeChannels = 2;
                m.ScopeState = DIGIM_SCOPESTATE_XY;
            } else if (s.ScopeMode == DIGIM_SCOPE_AMPLITUDE_OVER_TIME) {
                const float env = v.FskWork[i];
                if (!m.ScopeTriggered) {
                    const bool rising = v.ScopeLastValue <= 0.0f && env > 0.0f;
                    const bool falling = v.ScopeLastValue >= 0.0f && env < 0.0f;
                    const int t = s.ScopeTrigger;
                    // A trigger number above the known ones starts the capture at once, like no
                    // trigger at all.
                    if (t == DIGIM_TRIGGER_NONE || (t == DIGIM_TRIGGER_POSITIVE_EDGE && rising) ||
                        (t == DIGIM_TRIGGER_NEGATIVE_EDGE && falling) ||
                        (t == DIGIM_TRIGGER_BIT_SYNC && v.AsyncCoDec && v.AsyncCoDec->GetStartBitIndex() == i) ||
                        t > DIGIM_TRIGGER_BIT_SYNC)
                        m.ScopeTriggered = 1;
                }
                // Updated after the edge test, which needs the previous sample, and before the
                // jump below, so that waiting samples count too.
                v.ScopeLastValue = env;
                // Goes on with the next sample instead of ending the loop, as the trigger may
                // still come in this block.
                if (!m.ScopeTriggered) continue;
                t_DigM_ScopeSample& p = m.Scope[m.ScopeCount++];
                p.Values[0] = mark[i];
                p.Values[1] = space[i];
                p.Values[2] = env;
                m.ScopeChannels = 3;
                m.ScopeState = DIGIM_SCOPESTATE_TRACES;
            } else {
                // The other scope modes take nothing from this detector.
                break;
            }
        }
    }
    // Tested one by one, since either request for memory may have failed alone.
    if (mark) UTL_free(mark);
    if (space) UTL_free(space);
}

// The cheap tests come before the lock, so a channel that is disabled or not set up does not make
// the sound thread wait. The rest runs under the lock, against which DIGIMODE_SetMode cannot
// exchange the modems.
void DIGIMODE_ProcessRxBlock(int channel, const float* samples, const float* partner,
                             const T_ChunkInfo* chunkInfo)
{
    if (!ValidChannel(channel) || !chunkInfo || !samples) return;
    const int n = chunkInfo->NrOfSamplePoints;
    t_DigM_Vars& v = DigiModeVars[channel];
    if (n < 1 || BlockTooLarge(n) ||
        !DIGIMODE_Initialised.load() || !DIGIMODE_Running.load() || v.RawFileDecoding.load() ||
        !v.ModeSet.load() || !v.Enabled.load())
        return;
    std::lock_guard lock(v.Lock);
    // Only off stops the decoders: while transmitting, blocks that arrive here are still decoded,
    // as full duplex needs.
    if (v.Params.RxTxMode == DIGIM_RXTX_OFF) return;
    const t_DigM_Settings& s = DigiModeSettings[channel];
    // The partner channel counts as the Q part only with complex input; otherwise the demodulators
    // get null and work on real samples.
    const float* q = s.ComplexInput ? partner : nullptr;
    if (v.DllLoaded.load()) {
        // A loaded plug-in takes the place of all built-in decoders, whatever the operating mode,
        // even if it offers no decoding function.
        if (v.DllDecodeAudio)
            v.DllDecodeAudio(const_cast<float*>(samples), const_cast<float*>(partner), n,
                             static_cast<double>(chunkInfo->UnixTime.Get()));
    } else if (v.Params.OperMode == DIGIM_OPMODE_CHARACTERS) {
        switch (s.Modulation) {
        case DIGIM_MOD_NONE:
            if (v.AsyncCoDec) v.AsyncCoDec->ProcessSamples(samples, chunkInfo);
            ScopeFromInput(v, s, samples, partner, n, chunkInfo->PrecSamplingRate,
                           v.AsyncCoDec ? v.AsyncCoDec->GetStartBitIndex() : -1);
            break;
        case DIGIM_MOD_FSK:
            DIGIMODE_DemodulateFSK(channel, samples, chunkInfo);
            break;
        case DIGIM_MOD_ASK:
            if (v.MorseRx) {
                // Passed on with every block, so a retuned frequency takes effect without
                // rebuilding the receiver.
                v.MorseRx->SetFrequency(v.Modem.RxFrequency);
                v.MorseRx->ProcessSamples(samples, chunkInfo);
            }
            break;
        case DIGIM_MOD_BPSK:
        case DIGIM_MOD_QPSK:
        case DIGIM_MOD_OQPSK:
            // The detector takes the current frequency and returns the one it has tracked, which
            // is the starting point for the next block.
            if (v.PskDet) v.Modem.RxFrequency = v.PskDet->ProcessSamples(samples, q, chunkInfo, v.Modem.RxFrequency);
            break;
        case DIGIM_MOD_MSK:
            if (v.MskModem) {
                v.MskModem->ProcessSamples(samples, q, chunkInfo);
                v.Modem.RxFrequency = v.MskModem->GetRxFrequency();
            }
            break;
        case DIGIM_MOD_PARALLEL_MT:
            if (s.CodesetNr == DIGIM_CODESET_DTMF) DigiModeDtmf.ProcessSamples(samples, q, chunkInfo);
            break;
        default:
            break;
        }
    }
    // Keeps the tracking near the set frequency: 1000 Hz with a range of 10 allows 990 to 1010.
    // The range must not be negative, because std::clamp needs its lower limit not above the upper
    // one.
    const double f0 = DIGIMODE_HookToBaseband(s.fc_rx);
    v.Modem.RxFrequency = std::clamp(v.Modem.RxFrequency, f0 - s.afc_tune_range, f0 + s.afc_tune_range);
}

// Returns true when the operating mode takes charge of the block, even if no modem is there to
// write samples. The order of choice is test tone, plug-in, then the built-in modulators.
bool DIGIMODE_GenerateTxBlock(int channel, float* left, float* right, const T_ChunkInfo* chunkInfo)
{
    if (!ValidChannel(channel) || !chunkInfo || !left) return false;
    const int n = chunkInfo->NrOfSamplePoints;
    t_DigM_Vars& v = DigiModeVars[channel];
    if (n < 1 || BlockTooLarge(n) ||
        !v.Transmitting.load() || !DIGIMODE_Initialised.load() || !DIGIMODE_Running.load() ||
        !v.ModeSet.load() || !v.Enabled.load())
        return false;
    std::lock_guard lock(v.Lock);
    // The chunk's measured rate replaces the nominal one, and the next switch to transmit
    // initialises the modulators with it.
    v.Params.InputSampleRate = chunkInfo->PrecSamplingRate;
    v.Params.OutputSampleRate = chunkInfo->PrecSamplingRate;
    // Comes before the plug-in, so the tone works in every mode.
    if (v.TestTone.load()) return v.AskFskMod ? v.AskFskMod->Modulate(left, right, n, chunkInfo) != 0 : false;
    if (v.DllLoaded.load() && v.DllGenerateAudio) {
        v.DllGenerateAudio(left, right, n, static_cast<double>(chunkInfo->UnixTime.Get()));
        return true;
    }
    const t_DigM_Settings& s = DigiModeSettings[channel];
    switch (v.Params.OperMode) {
    case DIGIM_OPMODE_CHARACTERS: {
        const int m = s.Modulation;
        if (IsAskFskModulation(m)) {
            if (v.AskFskMod) v.AskFskMod->Modulate(left, right, n, chunkInfo);
        } else if (IsPskModulation(m)) {
            if (v.PskMod) v.PskMod->Modulate(left, right, n, chunkInfo);
        } else if (m == DIGIM_MOD_MSK) {
            if (v.MskModem) v.MskModem->Modulate(left, right, n, chunkInfo);
        } else if (m == DIGIM_MOD_PARALLEL_MT && s.CodesetNr == DIGIM_CODESET_DTMF) {
            DigiModeDtmf.Modulate(left, right, chunkInfo);
        }
        return true;
    }
    case DIGIM_OPMODE_HELL:
        if (v.HellMod) v.HellMod->Modulate(left, right, n);
        return true;
    default:
        return false;
    }
}

bool DIGIMODE_IsChannelActive(int channel)
{
    return ValidChannel(channel) && DigiModeSettings[channel].Active > 0;
}

// Gives the frequency as tracked by the decoder, not the setting. The lock is needed because the
// receive block writes the value while it works.
double DIGIMODE_GetDecoderFrequency(int channel)
{
    if (!ValidChannel(channel)) return 0.0;
    std::lock_guard lock(DigiModeVars[channel].Lock);
    return DigiModeVars[channel].Modem.RxFrequency;
}
