// The digimode engine: four channels, each with its settings, its run-time record and the
// modems its settings ask for. The main thread applies settings and switches between off,
// receive and transmit; the sound thread hands each channel its receive blocks and asks it for
// transmit blocks, under the channel's lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "config/digimode_settings.h"
#include "digimodes/ask_fsk_mod.h"
#include "digimodes/async_codec.h"
#include "digimodes/digimode_records.h"
#include "digimodes/dtmf_modem.h"
#include "digimodes/fsk_tone_detector.h"
#include "digimodes/hell_mod.h"
#include "digimodes/modem_channel_link.h"
#include "digimodes/morse_receiver.h"
#include "digimodes/msk_modem.h"
#include "digimodes/terminal_requests.h"
#include "digimodes/rtcm_decoder.h"
#include "dsp/dsp_maths.h"

struct T_ChunkInfo;
class CPSKMod;
class CPSKDet;

constexpr int DIGIM_NUM_CHANNELS = 4;
constexpr int DIGIM_HELL_TEXT_SIZE = 4096;

// Plug-in entry points (plain C names, the argument lists of the plug-in interface).
using T_DIGM_GetParamString = const char* (*)(int index);
using T_DIGM_SetMode = int (*)(int channel, int request, t_DigM_ModeParams* params,
                               t_DigM_ModemBuffer* modem, t_DigM_CharRing* rxRing,
                               t_DigM_CharRing* txRing);
using T_DIGM_DecodeAudio = void (*)(float* first, float* second, int count, double time);
using T_DIGM_GenerateAudio = void (*)(float* left, float* right, int count, double time);

struct t_DigM_Vars {
    t_DigM_Vars();
    ~t_DigM_Vars();

    // Serial bit decoder.
    int32_t SerialState = 0;
    uint16_t SerialRegister = 0;
    int32_t SerialCount = 0;
    // Varicode receive register of the engine's bit decoder.
    uint16_t VaricodeRegister = 0;
    bool VaricodePrevZero = false;

    std::atomic<int32_t> RxCharCount{0};
    std::atomic<int32_t> ModeSet{0};
    std::atomic<int32_t> RawFileDecoding{0};
    std::atomic<int32_t> Enabled{0};
    std::atomic<int32_t> TestTone{0};
    char HellText[DIGIM_HELL_TEXT_SIZE] = {};
    int32_t HellTextIndex = -1;
    std::atomic<int32_t> Transmitting{0};
    double SwitchDelay = 0.0;  // seconds, counted down by the terminal's timer

    std::recursive_mutex Lock;
    double TxPhaseIncrement = 0.0;

    t_DigM_TxMessage Queue[DIGIM_TX_QUEUE_SLOTS] = {};
    int32_t QueueHead = 0;
    int32_t QueueTail = 0;
    int32_t QueueCapacity = DIGIM_TX_QUEUE_SLOTS;
    int32_t QueueBusyCount = 0;  // columns the terminal still has to render

    t_DigM_ModeParams Params{};
    t_DigM_ModemBuffer Modem{};
    t_DigM_CharRing RxRing{};
    t_DigM_CharRing TxRing{};
    // What the built-in modems see of this channel (its records and the ring hand-overs).
    T_DigM_ModemLink Link{};

    std::unique_ptr<C_ASK_FSK_Mod> AskFskMod;
    std::unique_ptr<CPSKMod> PskMod;
    std::unique_ptr<CPSKDet> PskDet;
    std::unique_ptr<CHellMod> HellMod;
    std::unique_ptr<C_MSK_Modem> MskModem;
    std::unique_ptr<CAsyncCoDec> AsyncCoDec;
    std::unique_ptr<CMorseReceiver> MorseRx;  // on-off keyed Morse (CW) reception
    CRtcmDec Rtcm;

    // Built-in FSK detector.
    float* FskWork = nullptr;  // tag "DigChunk"
    int32_t FskWorkCapacity = 0;
    T_DigitalFilter FskMarkFilter{};
    T_DigitalFilter FskSpaceFilter{};
    CFskToneDetector FskTones;  // the envelopes the decoder reads and the carrier detect
    std::vector<T_FskCarrier> FskCarrier;  // per sample: the keyed tone and the noise beside it
    std::array<T_FskCarrier, 16> FskCarrierDelay{};  // the carrier detect's last values
    uint32_t FskCarrierDelayAt = 0;
    float FskEnvelope = 0.0f;
    float FskLevel = 0.0f;  // smoothed |mark| + |space|: below the squelch floor the line is idle
    int32_t FskOpenSamples = 0;  // samples since the level rose above the floor
    float ScopeLastValue = 0.0f;

    // Mode plug-in.
    void* DllHandle = nullptr;
    std::atomic<bool> DllLoaded{false};
    T_DIGM_GetParamString DllGetParamString = nullptr;
    T_DIGM_SetMode DllSetMode = nullptr;
    T_DIGM_DecodeAudio DllDecodeAudio = nullptr;
    T_DIGM_GenerateAudio DllGenerateAudio = nullptr;

    int32_t RxHistoryCount = 0;
};

extern t_DigM_Vars DigiModeVars[DIGIM_NUM_CHANNELS];
extern C_DTMF_Modem DigiModeDtmf;
extern std::atomic<bool> DIGIMODE_Initialised;
extern std::atomic<bool> DIGIMODE_Running;

// Clears the parameter block (keeping its channel number), the modem buffer, both rings and
// the receive history, each with its size word.
void DIGIMODE_ClearSharedRecords(t_DigM_Vars& v);

// True for a channel 0..3 while the engine is initialised and running.
bool DIGIMODE_ChannelReady(int channel);

void DIGIMODE_Init();
void DIGIMODE_Exit();
void DIGIMODE_SetMode(int channel, int operatingMode);
int DIGIMODE_SetRxTx(int channel, int rxTxMode);
void DIGIMODE_OnTimer(int channel);
void DIGIMODE_CheckAutoRxTx(int channel);
int DIGIMODE_SetRxFrequency(int channel, float frequency);
void DIGIMODE_SetTxFrequency(int channel, float frequency);
void DIGIMODE_SetHellPreset(int channel, double txFrequency, double speedFactor);
void DIGIMODE_ResetModems(int channel);
int32_t DIGIMODE_GuessBitEncoding(int32_t codesetNr, int32_t modulation);
int DIGIMODE_GetEffectiveScopeMode(const t_DigM_Settings* settings);
// An equiripple low-pass of `taps` coefficients with its edge at cutoff (fraction of the
// sample rate, 0..0.5), into whichever of the arrays is given. 1 on success, 0 on failure
// (the arrays are left as they were).
int DIGIMODE_DesignLowpass(double cutoff, int taps, double* coefficients, float* coefficientsF);

// Sound thread.
void DIGIMODE_ProcessRxBlock(int channel, const float* samples, const float* partner,
                             const T_ChunkInfo* chunkInfo);
bool DIGIMODE_GenerateTxBlock(int channel, float* left, float* right, const T_ChunkInfo* chunkInfo);

// Internal, exposed for the tests.
void DIGIMODE_DemodulateFSK(int channel, const float* samples, const T_ChunkInfo* chunkInfo);
bool DIGIMODE_AllocChunkBuffer(int channel, int samples);

// Reads of the main thread: whether a channel runs (its Active setting), the AFC's receive
// frequency.
bool DIGIMODE_IsChannelActive(int channel);
double DIGIMODE_GetDecoderFrequency(int channel);
