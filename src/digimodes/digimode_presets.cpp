/*
 * Builds a fixed table of digimode parameter sets and finds entries in it by caption. MakePresets
 * appends the entries in menu order; a helper per family starts from Make and then sets the
 * switches its family needs. The table is built on the first call of DIGIMODE_Presets and kept
 * from then on, so lookups hand out pointers into it. DIGIMODE_SlowModeFit stands beside the
 * table: it takes a dot time, such as an entry's SlowModeT, with the display's present state and
 * judges the one against the other.
 */
#include "digimodes/digimode_presets.h"

#include <cstdio>

#include "config/digimode_settings.h"

#include "digimodes/terminal_logic.h"

namespace {

// Sets just the fields each entry has to give. The switches, the serial framing and the status
// keep their defaults, -1 or empty, which leave the dialog's controls alone, so a caller must set
// whatever its mode depends on.
T_DigiPreset Make(const char* caption, const char* submenu, int32_t operMode, int32_t modulation, int32_t codeset,
                  int32_t encoding, int32_t shaping, std::string rate, std::string shift, std::string shapePercent,
                  std::string level, std::string squelch)
{
    T_DigiPreset p;
    p.Caption = caption;
    p.Submenu = submenu;
    p.OperMode = operMode;
    p.Modulation = modulation;
    p.CodesetNr = codeset;
    p.BitEncoding = encoding;
    p.PulseShaping = shaping;
    p.SymbolRate = std::move(rate);
    p.Shift = std::move(shift);
    p.ShapePercent = std::move(shapePercent);
    p.OutputLevel = std::move(level);
    p.Squelch = std::move(squelch);
    return p;
}

T_DigiPreset Psk(const char* caption, double r, const char* status)
{
    T_DigiPreset p = Make(caption, "PSK 31 && Variants (QY0QV Varicode)", 1, 8, 5, 2, 1,
                   TERM_FormatFloat(r, "##0.########"), "", "100", "100", "25");
    // The AFC goes on for 31.25 bit/s and faster; the 8, 2 and 1 bit/s entries get 0.
    p.Afc = r > 30 ? 1 : 0;
    p.NarrowAfc = 1;
    p.AutoSwitch2Tx = 0;
    p.AutoSwitch2Rx = 0;
    p.Status = status;
    return p;
}

// The two AutoSwitch fields stay at -1 here, unlike in Psk, so choosing an MSK entry keeps the
// user's setting. The codeset is a parameter because the Varicode and the RTCM entries share this
// helper.
T_DigiPreset Msk(const char* caption, const char* submenu, double r, int codeset, const char* status)
{
    T_DigiPreset p = Make(caption, submenu, 1, 11, codeset, 1, 0, TERM_FormatFloat(r, "##0.########"), "", "100", "100", "25");
    p.Afc = 0;
    p.NarrowAfc = 1;
    p.MskScope = true;
    p.Status = status;
    return p;
}

// The rate is passed as text beside n because it does not follow from n by a formula: 1, 3 and 10
// go with 2.7, 0.67 and 0.35.
T_DigiPreset ChirpedHell(const char* caption, const char* rate, int n)
{
    T_DigiPreset p = Make(caption, "Slow Hellschreiber Modes", 3, 14, 0, 1, 1, rate, "10", "100", "100", "25");
    p.Afc = p.NarrowAfc = 0;
    p.AutoSwitch2Tx = 0;
    p.AutoSwitch2Rx = 1;
    p.FlipMainAnalyser = 1;
    // Must be a time that DIGIMODE_SlowModeFit has a case for, otherwise the display check answers
    // with preset 0.
    p.SlowModeT = n;
    char status[80];
    std::snprintf(status, sizeof status, "params set for Chirped HELL / QRSS %d", n);
    p.Status = status;
    return p;
}

// One helper serves three modulations: 2 is QRSS, 3 is DFCW and 13 is CASTLE. The rate is about 1
// / T symbols per second, so 30 seconds per dot gives 0.03333.
T_DigiPreset SlowCw(const char* caption, int T, int modulation)
{
    const bool dfcw = modulation == 3;
    const bool castle = modulation == 13;
    std::string rate;
    std::string shift;
    switch (T) {
    case 3: rate = dfcw ? "0.3" : "0.3333", shift = "2"; break;
    case 10: rate = "0.10", shift = "0.66"; break;
    case 30: rate = "0.03333", shift = "0.3"; break;
    // Serves T = 60, and any T without a case of its own would get the same values.
    default: rate = "0.01667", shift = "0.15"; break;
    }
    // CASTLE replaces the shift from the switch but keeps its rate. The shift shrinks as the dots
    // get longer: 8 / 10 gives 0.8 and 8 / 60 about 0.133.
    if (castle) shift = TERM_FormatFloat(8.0 / T, "#0.0###");
    T_DigiPreset p = Make(caption, "Slow CW (\"QRSS\" + \"DFCW\" + \"CASTLE\" )", 1, modulation, 1, 1, castle ? 0 : 1,
                   rate, shift, dfcw ? "10" : "25", "99", "25");
    p.Afc = p.NarrowAfc = 0;
    p.AutoSwitch2Rx = 1;
    p.SlowModeT = T;
    char status[80];
    std::snprintf(status, sizeof status, "parameters set for slow morse (\"%s %d\") .", dfcw ? "DFCW" : "QRSS", T);
    p.Status = status;
    return p;
}

std::vector<T_DigiPreset> MakePresets()
{
    std::vector<T_DigiPreset> v;
    const char* qrss[] = {"QRSS 3 (slow morse, 3 seconds per dot)", "QRSS 10 ( ' ' , 10 seconds per dot )",
                          "QRSS 30 ( ' ' , 30 seconds per dot )", "QRSS 60 ( ' ' , 60 seconds per dot )"};
    const char* dfcw[] = {"DFCW 3 (dual-frequency morse...)", "DFCW 10 ( ' ' , 10 seconds per dot )",
                          "DFCW 30 ( ' ' , 30 seconds per dot )", "DFCW 60 ( ' ' , 60 seconds per dot )"};
    const char* castle[] = {"CASTLE 3 (multi-frequency morse, 3 sec / dot)", "CASTLE 10 ( ' ', 10 sec / dot )",
                            "CASTLE 30 ( ' ', 30 sec / dot )", "CASTLE 60 ( ' ', 60 sec / dot )"};
    const int times[] = {3, 10, 30, 60};
    // Captions and times are paired by index, so the three caption arrays and times must keep the
    // same order and length.
    for (int i = 0; i < 4; ++i) v.push_back(SlowCw(qrss[i], times[i], 2));
    for (int i = 0; i < 4; ++i) v.push_back(SlowCw(dfcw[i], times[i], 3));
    for (int i = 0; i < 4; ++i) v.push_back(SlowCw(castle[i], times[i], 13));
    v.push_back(Psk("PSK 31 (Varicode, standard , 31.25 bit/sec)", 31.25, "Standard parameters set for PSK31"));
    v.push_back(Psk("PSK 08 (slow PSK)", 8, "Standard parameters set for PSK08"));
    v.push_back(Psk("PSK 02 (very slow PSK)", 2, "Standard parameters set for PSK02"));
    v.push_back(Psk("PSK 01 (ultra slow PSK)", 1, "Standard parameters set for PSK01"));
    v.push_back(Psk("PSK 62.5 bit/sec (double speed)", 62.5, "Parameters set for PSK62.5"));
    v.push_back(Psk("PSK 125 bit/sec (quad speed)", 125, "Parameters set for PSK125"));
    v.push_back(Psk("PSK 250 bit/sec (exaggerated speed)", 250, "Parameters set for PSK250"));
    const char* pskMenu = "PSK 31 && Variants (QY0QV Varicode)";
    v.push_back(Msk("MSK 31 (Varicode, minimum shift keying)", pskMenu, 31.25, 5, "Standard parameters set for MSK31"));
    v.push_back(Msk("MSK 08 (Varicode, \" \" \", 8 symbols / second)", pskMenu, 8, 5, "Standard parameters set for MSK08"));

    // Amateur RTTY: 45.45 Bd Baudot, 170 Hz shift with the mark on the upper tone, one start
    // bit, five data bits, no parity and one and a half stop bits.
    T_DigiPreset rtty = Make("RTTY (ham radio)", "", 1, 5, 2, 1, 0, "45.45", "170", "", "100", "25");
    rtty.Afc = 0;
    rtty.AsyncStartBit = DIGIM_START_BIT_LOW;
    rtty.AsyncDataBits = 5;
    rtty.AsyncParity = DIGIM_PARITY_NONE;
    rtty.AsyncStopBit = DIGIM_STOP_BITS_ONE_AND_HALF;
    rtty.Status = "Standard parameters set for RTTY (45.45 Bd, 170 Hz shift)";
    // The vector stores a copy, so every field has to be set before this call.
    v.push_back(rtty);

    T_DigiPreset pmt = Make("parallel MT Hell (PMT)", "Slow Hellschreiber Modes", 3, 7, 0, 1, 1, "0.70", "10", "100", "100", "25");
    pmt.Afc = pmt.NarrowAfc = 0;
    pmt.SwitchMainWindow = true;
    pmt.Status = "parameters set for narrow parallel multi-tone HELL / QRSS3";
    v.push_back(pmt);
    T_DigiPreset smt = Make("sequential MT Hell (MFSK)", "Slow Hellschreiber Modes", 3, 13, 0, 1, 1, "0.5", "20", "25", "100", "25");
    smt.Afc = smt.NarrowAfc = 0;
    smt.Status = "parameters set for narrow sequential multi-tone HELL";
    v.push_back(smt);
    v.push_back(ChirpedHell("Chirped Hell for \"QRSS 1\"-viewers", "2.7", 1));
    v.push_back(ChirpedHell("Chirped Hell for \"QRSS 3\"-viewers", "0.67", 3));
    v.push_back(ChirpedHell("Chirped Hell for \"QRSS 10\"-viewers", "0.35", 10));

    v.push_back(Msk("MSK, 100 bps, RTCM V2", "DGPS / RTCM SC-104", 100, 11, "Standard parameters set for DGPS / 100bps"));
    v.push_back(Msk("MSK, 200 bps, RTCM V2", "DGPS / RTCM SC-104", 200, 11, "Standard parameters set for DGPS / 200bps"));

    T_DigiPreset dtmf = Make("DTMF (Dual-frequency Multi Frequency / \"touch tones\"", "", 1, 7, 12, 1, 0, "10.0", "963", "0", "50", "10");
    dtmf.TxCentre = "1165";
    dtmf.UseDll = 0;
    dtmf.TxMultiplier = 1;
    v.push_back(dtmf);
    return v;
}

}  // namespace

// The static is initialised once, even when several threads make the first call together. The
// vector is const and lives until the program ends, which keeps references and entry pointers
// valid.
const std::vector<T_DigiPreset>& DIGIMODE_Presets()
{
    static const std::vector<T_DigiPreset> presets = MakePresets();
    return presets;
}

// Compares the whole caption exactly, case and punctuation included, so changing a menu text also
// changes its key. An unknown caption gives nullptr.
const T_DigiPreset* DIGIMODE_FindPreset(const std::string& caption)
{
    for (const T_DigiPreset& p : DIGIMODE_Presets()) {
        if (caption == p.Caption) return &p;
    }
    return nullptr;
}

T_SlowModeFit DIGIMODE_SlowModeFit(int T, int sampleRate, int spectrumOrient, double binWidth, double scrollInterval)
{
    struct Row {
        int preset;
        double wLo, wHi, sLo, sHi;
    };
    Row row{};
    switch (T) {
    case 1: row = {1, 0.8, 1.6, 0.1, 0.2}; break;
    case 3: row = {2, 0.2, 0.4, 0.3, 0.8}; break;
    case 10: row = {3, 0.08, 0.16, 1, 2}; break;
    // These four times share preset 4 and its limits; SecondParameter carries T to tell them
    // apart.
    case 30:
    case 60:
    case 90:
    case 120: row = {4, 0.025, 0.05, 1, 2}; break;
    default: return {};
    }
    T_SlowModeFit fit;
    fit.Preset = row.preset;
    fit.SecondParameter = row.preset == 4 ? T : 0.0;
    // All limits are inclusive. With T = 60, 11025 Hz, orientation 1, a bin width of 0.04 and a
    // scroll interval of 1.5 the display is suited; a bin width of 0.06 still returns preset 4,
    // but with Suited false.
    fit.Suited = sampleRate <= 11025 && spectrumOrient == 1 && binWidth >= row.wLo && binWidth <= row.wHi &&
                 scrollInterval >= row.sLo && scrollInterval <= row.sHi;
    return fit;
}
