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

// The current audio frequency (Hz) of a digimode channel 0..3. No channels yet.
inline double DIGIMODE_GetAudioFrequency(int /*channel*/)
{
    return 0.0;
}

// Applies a channel's settings; ends the engine. Nothing to apply or end yet.
inline void DIGIMODE_SetMode(int /*channel*/, int /*mode*/) {}
inline void DIGIMODE_Exit() {}

// Whether a digimode channel runs (its Active setting), and its switch to receive (mode 1).
inline bool DIGIMODE_IsChannelActive(int /*channel*/)
{
    return false;
}
inline void DIGIMODE_SetRxTx(int /*channel*/, int /*mode*/) {}
