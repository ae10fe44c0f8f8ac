// What the web receiver tells its browser clients about the receiver: centre frequency, span,
// points per spectrum line, line rate, demodulator and passband, VFO, S-meter, waterfall levels
// and position, always for analyser channel 0. The getters run on the main thread and read the
// radio, the settings, the newest buffered spectrum and the display settings.
#pragma once

#include <cstdint>

struct T_SPECTRUM;

// Demodulator mode codes and their names in the protocol.
constexpr int OWRX_MOD_SSB = 1;
constexpr int OWRX_MOD_AM = 2;
constexpr int OWRX_MOD_FM = 3;
constexpr int OWRX_MOD_USB = 4;
constexpr int OWRX_MOD_LSB = 5;
constexpr int OWRX_MOD_CW = 6;
const char* OWRX_ModulationName(int mode);
int OWRX_ParseModulation(const char* text);

// A spectrum line carries at most this many points (a frame holds at most 260 bytes).
constexpr int OWRX_MAX_LINE_POINTS = 502;
constexpr int32_t OWRX_NO_LEVEL = static_cast<int32_t>(0x80000001u);

int32_t OWRX_GetCenterFreq(int channel);
int32_t OWRX_GetSpan(int channel);
// The analyser's points per spectrum, limited to 64..4096.
int32_t OWRX_GetFftSize(int channel);
// The points a spectrum line carries and the clients are told: min(FFT size, 502).
int32_t OWRX_GetLinePoints(int channel);
int32_t OWRX_GetFftFps(int channel);
// Any output may be null.
void OWRX_GetDemodulator(int channel, int* mode, int* lowCut, int* highCut, int* audioOffset);
int32_t OWRX_GetVfoFreq(int channel);
int32_t OWRX_GetSMeter(int channel);
// Keyword id 21: the main display's lower level, 22: its upper level (dB); else OWRX_NO_LEVEL.
int32_t OWRX_GetWaterfallLevel(int keywordId);
bool OWRX_UsesAudioCompression();
bool OWRX_UsesFftCompression();
bool OWRX_GetReceiverPosition(double* latitude, double* longitude);
