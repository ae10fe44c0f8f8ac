// The web receiver's view of the receiver, read from the radio, the settings and the newest
// buffered spectrum of the main analyser.
#include "media/server/owrx_receiver_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "analysis/analyser_queries.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "display/display_layout.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"

namespace {

// The newest spectrum in the buffer with bins and a bin width, or null.
const T_SPECTRUM* NewestUsableSpectrum()
{
    // Each getter calls this anew, so two values asked for in succession may come from different
    // spectra. Callers need a fallback for null, as before the first spectrum arrives.
    if (MainSpectrumBuffer == nullptr) return nullptr;
    uint64_t index = MainSpectrumBuffer->GetLatestSpectrumIndex();
    const T_SPECTRUM* s = MainSpectrumBuffer->GetNextSpectrum(&index);
    // Written as a negated comparison so that a NaN bin width is rejected too.
    if (s == nullptr || s->iNrOfBins <= 0 || !(s->dblBinWidth_Hz > 0.0)) return nullptr;
    return s;
}

const T_DisplayChannelConfig& MainSection()
{
    return UConfig.Display[0].Section[0];
}

}  // namespace

const char* OWRX_ModulationName(int mode)
{
    switch (mode) {
    case OWRX_MOD_AM: return "am";
    case OWRX_MOD_FM: return "fm";
    case OWRX_MOD_USB: return "usb";
    case OWRX_MOD_LSB: return "lsb";
    case OWRX_MOD_CW: return "cw";
    // OWRX_MOD_SSB and unknown codes both end here; the page templates then turn "ssb" into "usb"
    // or "lsb" by the passband.
    default: return "ssb";
    }
}

// Accepts exactly "ssb", "am" and "fm", in lower case; null and other texts give 0, which is no
// mode code.
int OWRX_ParseModulation(const char* text)
{
    if (text == nullptr) return 0;
    if (std::strcmp(text, "ssb") == 0) return OWRX_MOD_SSB;
    if (std::strcmp(text, "am") == 0) return OWRX_MOD_AM;
    if (std::strcmp(text, "fm") == 0) return OWRX_MOD_FM;
    return 0;
}

int32_t OWRX_GetCenterFreq(int /*channel*/)
{
    if (const T_SPECTRUM* s = NewestUsableSpectrum()) {
        // The middle between the first and the last bin: 5 bins of 10 Hz starting at 7,000,000 Hz
        // give 7,000,000 + 4 * 10 / 2 = 7,000,020 Hz.
        return static_cast<int32_t>(s->dblVfoFreq_Hz + s->dblFreqOffset_Hz +
                                    (s->iNrOfBins - 1) * s->dblBinWidth_Hz / 2.0);
    }
    // Without a spectrum the tuned frequency stands in for the centre, rounded to the nearest Hz.
    return static_cast<int32_t>(UConfig.NcoFreqHz + 0.5);
}

int32_t OWRX_GetSpan(int /*channel*/)
{
    if (const T_SPECTRUM* s = NewestUsableSpectrum()) {
        // Counts the gaps between bins, not the bins: 5 bins of 10 Hz span 40 Hz, in step with
        // OWRX_GetCenterFreq.
        return static_cast<int32_t>((s->iNrOfBins - 1) * s->dblBinWidth_Hz + 0.5);
    }
    double low = 0.0;
    double high = 0.0;
    SPECDISP_GetFrequencyLimits(0, 0, &low, &high, 0);
    return static_cast<int32_t>(high - low + 0.5);
}

int32_t OWRX_GetFftSize(int /*channel*/)
{
    const T_SPECTRUM* s = NewestUsableSpectrum();
    const int32_t n = s != nullptr ? s->iNrOfBins : UConfig.Analyser[0].Channel[0].NrOfSamples;
    // The clamp also covers a configured size of 0 when no spectrum is there yet.
    return std::clamp<int32_t>(n, 64, 4096);
}

int32_t OWRX_GetLinePoints(int channel)
{
    // 4096 points become 502, while 64 stay 64.
    return std::min<int32_t>(OWRX_GetFftSize(channel), OWRX_MAX_LINE_POINTS);
}

int32_t OWRX_GetFftFps(int /*channel*/)
{
    const double interval = SPECDISP_GetLineInterval(0);
    // An interval of 0.25 s gives 4 lines per second. At 0.1 s or less the answer is 10, which
    // caps the rate and avoids dividing by zero.
    return interval > 0.1 ? static_cast<int32_t>(1.0 / interval + 0.5) : 10;
}

// Starts from sideband defaults, lets the radio's filter width replace the passband, then lets the
// radio's mode refine both. Frequencies are audio frequencies in Hz.
void OWRX_GetDemodulator(int /*channel*/, int* mode, int* lowCut, int* highCut, int* audioOffset)
{
    int m = OWRX_MOD_SSB;
    int low = 300;
    int high = 2700;
    int offset = 0;
    const int32_t bandwidth = RigControl.FilterBW;
    if (bandwidth > 0) {
        // The passband is centred on 1500 Hz: a width of 2400 gives 300 to 2700, the same as the
        // defaults.
        low = 1500 - bandwidth / 2;
        high = 1500 + bandwidth / 2;
    }
    // The radio port's worker stores the mode while the web receiver reads it.
    const int32_t opMode = std::atomic_ref<int32_t>(RigControl.OpMode).load(std::memory_order_relaxed);
    // The low four bits select the mode; bit 0x10 is a separate flag that matters only for CW
    // below.
    switch (opMode & 0x0F) {
    case 1: {
        m = OWRX_MOD_CW;
        const int pitch = RigControl.CW_Pitch != 0 ? RigControl.CW_Pitch : 650;
        // CW centres the filter on the pitch instead: pitch 650 and width 500 give 400 to 900. A
        // width of 1 would halve to 0 and leave an empty passband, so it takes the 250 Hz on
        // either side as well.
        if (bandwidth > 1) {
            low = pitch - bandwidth / 2;
            high = pitch + bandwidth / 2;
        } else {
            low = pitch - 250;
            high = pitch + 250;
        }
        // The flag chooses the side: with pitch 650, 0x11 gives +650 and 0x01 gives -650.
        offset = (opMode & 0x10) != 0 ? pitch : -pitch;
        break;
    }
    case 2: m = OWRX_MOD_LSB; break;
    case 3: m = OWRX_MOD_USB; break;
    // Other modes are reported as SSB with the passband worked out above.
    default: break;
    }
    if (mode != nullptr) *mode = m;
    if (lowCut != nullptr) *lowCut = low;
    if (highCut != nullptr) *highCut = high;
    if (audioOffset != nullptr) *audioOffset = offset;
}

int32_t OWRX_GetVfoFreq(int /*channel*/)
{
    return static_cast<int32_t>(UConfig.NcoFreqHz + 0.5);
}

int32_t OWRX_GetSMeter(int /*channel*/)
{
    return RigControl.SMeterLevel;
}

int32_t OWRX_GetWaterfallLevel(int keywordId)
{
    // The ids are those of the template keywords, so OWRX_GetKeywordValue passes its own id
    // straight through. Fractions of a dB are dropped.
    if (keywordId == 21) return static_cast<int32_t>(MainSection().AmplMin);
    if (keywordId == 22) return static_cast<int32_t>(MainSection().AmplMax);
    return OWRX_NO_LEVEL;
}

bool OWRX_UsesAudioCompression()
{
    return true;
}

bool OWRX_UsesFftCompression()
{
    return true;
}

// Either output may be null; the result is true on every call.
bool OWRX_GetReceiverPosition(double* latitude, double* longitude)
{
    if (latitude != nullptr) *latitude = MConfig.InitialLat_asec / 360000.0;
    if (longitude != nullptr) *longitude = MConfig.InitialLon_asec / 360000.0;
    return true;
}
