// Stand-ins for parts of the digital modes that are not built yet: the modems other than PSK
// (each a class that is never set up and so produces and decodes nothing), the design of the
// built-in FSK detector's filters, and the terminal's request flags and its notice that the
// modulator took a transmit character.
#pragma once

#include <atomic>
#include <cstdint>

struct T_ChunkInfo;
struct t_DigM_Settings;
struct t_DigM_ModeParams;
struct t_DigM_ModemBuffer;
struct t_DigM_CharRing;

// Asynchronous decoder (RTTY, ASCII, CW) of the built-in FSK detector and of baseband input.
class CAsyncCoDec {
public:
    virtual ~CAsyncCoDec() = default;
    void Init(t_DigM_Settings*, t_DigM_ModeParams*, t_DigM_ModemBuffer*, double /*sampleRate*/,
              double /*symbolRate*/, int /*codeset*/, int /*startBit*/, int /*dataBits*/,
              int /*parity*/, int /*stopBits*/, int /*msbFirst*/)
    {
    }
    void ProcessSamples(const float*, const T_ChunkInfo*) {}
    int GetStartBitIndex() const { return -1; }
};

// ASK / FSK / DFCW / MFSK modulator, also the test tone's carrier.
class C_ASK_FSK_Mod {
public:
    virtual ~C_ASK_FSK_Mod() = default;
    void Init(t_DigM_Settings*, t_DigM_ModeParams*, t_DigM_ModemBuffer*, double /*outputRate*/,
              int /*modulation*/, int /*codeset*/, double /*fcTx*/, double /*symbolRate*/)
    {
    }
    int StartTransmission() { return 0; }
    int StartPostamble() { return 0; }
    bool IsIdleLongEnough() const { return true; }
    bool Modulate(float*, float*, int, const T_ChunkInfo*) { return false; }
};

// Hellschreiber modulator.
class CHellMod {
public:
    virtual ~CHellMod() = default;
    void Init(t_DigM_Settings*, t_DigM_ModeParams*, t_DigM_ModemBuffer*, double /*sampleRate*/) {}
    int StartPostamble() { return 0; }
    bool Modulate(float*, float*, int, const T_ChunkInfo*) { return false; }
};

// MSK modem.
class C_MSK_Modem {
public:
    virtual ~C_MSK_Modem() = default;
    void InitTransmitter(t_DigM_Settings*, t_DigM_ModeParams*, t_DigM_ModemBuffer*,
                         double /*outputRate*/, int /*modulation*/, int /*codeset*/,
                         int /*bitEncoding*/, double /*fcTx*/, double /*symbolRate*/)
    {
    }
    void InitReceiver(t_DigM_Settings*, t_DigM_ModeParams*, t_DigM_ModemBuffer*,
                      double /*sampleRate*/, int /*modulation*/, int /*codeset*/,
                      int /*bitEncoding*/, int /*decoderNr*/, double /*fcRx*/, double /*symbolRate*/)
    {
    }
    int StartTransmission() { return 0; }
    int StartPostamble() { return 0; }
    int SetRxFrequency(double) { return 1; }
    double ProcessSamples(const float*, const float*, const T_ChunkInfo*, double frequency)
    {
        return frequency;
    }
    bool Modulate(float*, float*, int, const T_ChunkInfo*) { return false; }
};

// DTMF generator and detector (one for all channels).
class C_DTMF_Modem {
public:
    virtual ~C_DTMF_Modem() = default;
    void InitGenerator(t_DigM_Settings*, t_DigM_ModeParams*, t_DigM_ModemBuffer*, double) {}
    void InitDetector(t_DigM_Settings*, t_DigM_ModeParams*, t_DigM_ModemBuffer*, double) {}
    bool Generate(float*, float*, int, const T_ChunkInfo*) { return false; }
    void ProcessSamples(const float*, const float*, int, const T_ChunkInfo*) {}
};

// RTCM SC-104 decoder, embedded in each channel.
class CRtcmDec {
public:
    virtual ~CRtcmDec() = default;
    void Init(t_DigM_ModeParams*, t_DigM_ModemBuffer*, t_DigM_CharRing*) {}
    void ProcessBit(int /*bit*/, double /*value1*/, double /*value2*/) {}
    double GetPRC(int /*satellite*/) const { return 0.0; }
    double GetRRC(int /*satellite*/) const { return 0.0; }
};

// Designs the built-in FSK detector's mark and space band-passes (the two T_DigitalFilter
// records of the channel's run-time record, DigiModeVars[channel].FskMarkFilter and
// .FskSpaceFilter) from the channel's settings. Until it exists they stay cleared.
inline void DIGIMODE_DesignFskFilters(int /*channel*/) {}

// The terminal's per-channel requests: apply the settings anew, rebuild the caption.
inline std::atomic<int32_t> TerminalSettingsChanged[4] = {};
inline std::atomic<int32_t> TerminalRefreshRequest[4] = {};

// The modulator took a transmit character: the sound thread raises the channel's flag, the
// terminal polls and clears it on its timer and refills the ring.
inline std::atomic<int32_t> TerminalTxCharTaken[4] = {};
inline void NotifyTerminalTxCharTaken(int channel)
{
    if (channel >= 0 && channel < 4) TerminalTxCharTaken[channel].store(1);
}
