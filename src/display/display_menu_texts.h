// The texts of the spectrum display's popup menus: a passband mark of an FFT filter with its
// frequency, the FFT settings item with the channel's FFT size and bin width, and an entry of
// the frequency list. Each returns a static buffer, valid until the next call of the same
// function. Main thread only.
#pragma once

#include <cstdint>

// identifier = filter x 256 + mark (0 the filter's zero frequency, 1 and 2 the audio edges
// relative to it, 3 the centre); "filter:?" when the filter has no passband.
const char* SPECDISP_GetFilterMenuText(int32_t identifier);
const char* SPECDISP_GetFftSettingsMenuText(int channel);
// "???" when there is no entry with that id.
const char* SPECDISP_GetFreqListMenuText(int32_t id);
