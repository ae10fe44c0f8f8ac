// Stand-ins for parts of the digimode engine that are not built yet: only what the
// configuration reaches of it.
#pragma once

#include <cstdint>

// The bit encoding that suits a code set when none was chosen: differential (2) for the PSK31
// Varicode (code set 5), else none (1). The modulation does not decide it.
inline int32_t DIGIMODE_GuessBitEncoding(int32_t codesetNr, int32_t /*modulation*/)
{
    return codesetNr == 5 ? 2 : 1;
}

// The digimode engine's start-up, which gives the four channels its own start values before
// the configuration's defaults. Not built yet: the channels keep what the configuration gives
// them.
inline void DIGIMODE_Init() {}

// The decoder frequency (Hz) of each of the four digimode channels; the engine keeps it in
// its channel variables. Until it exists, 0 or what a test sets.
inline double DigimodeDecoderFrequency[4] = {0.0, 0.0, 0.0, 0.0};
inline double DIGIMODE_GetDecoderFrequency(int channel)
{
    return channel >= 0 && channel < 4 ? DigimodeDecoderFrequency[channel] : 0.0;
}

// The receive and transmit blocks of the four channels. No modem runs yet: nothing is decoded
// and no transmit audio is produced.
struct T_ChunkInfo;
inline void DIGIMODE_ProcessRxBlock(int /*channel*/, const float* /*samples*/,
                                    const float* /*partner*/, const T_ChunkInfo* /*chunkInfo*/)
{
}
inline bool DIGIMODE_GenerateTxBlock(int /*channel*/, float* /*out0*/, float* /*out1*/,
                                     const T_ChunkInfo* /*chunkInfo*/)
{
    return false;
}

// Applies a channel's settings; ends the engine (stops sending, frees the modems). Nothing to
// apply or end yet.
inline void DIGIMODE_SetMode(int /*channel*/, int /*mode*/) {}
inline void DIGIMODE_Exit() {}

// Whether a digimode channel runs (its Active setting), and its switch to receive (mode 1).
inline bool DIGIMODE_IsChannelActive(int /*channel*/)
{
    return false;
}
inline void DIGIMODE_SetRxTx(int /*channel*/, int /*mode*/) {}

// Retunes a channel's decoder (Hz); until the engine exists only the stored frequency follows.
inline void DIGIMODE_SetRxFrequency(int channel, double frequency)
{
    if (channel >= 0 && channel < 4) DigimodeDecoderFrequency[channel] = frequency;
}
