// The Quick-Settings presets: one table per preset of the fields it sets. Each preset is
// applied three times, on the defaults and on the settings that two other presets leave, and
// its table must hold every time, so a field the preset really sets is told apart from one
// that merely kept a default.
#include "config/quick_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/data_folders.h"
#include "config/defaults.h"
#include "config/digimode_settings.h"
#include "config/display_settings.h"
#include "config/freq_marker_settings.h"
#include "config/machine_config.h"
#include "config/macro_settings.h"
#include "config/sample_rates.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "plugin_rate.h"
#include "display/display_layout.h"
#include "display/display_arrangement.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace quick_settings_test {

namespace quick_settings_test {

namespace {

// A byte-exact copy of a record (padding included), kept on the heap: the user record is large.
template <typename T>
std::unique_ptr<T> Snapshot(const T& record)
{
    // Copying the bytes rather than assigning carries the padding over as well, so a later memcmp
    // over the whole record compares like with like. The cast to void pointer tells the compiler
    // that overwriting the object's raw bytes is intended.
    auto copy = std::make_unique<T>();
    std::memcpy(static_cast<void*>(copy.get()), &record, sizeof record);
    return copy;
}

// These short accessors return references into UConfig, so the same spelling serves to arrange a
// field and to check it. They are free functions, which lets the captureless lambdas of the tables
// call them, and their text becomes the field name in a failure message.
T_AnalyserConfig& A0()
{
    return UConfig.Analyser[0];
}
// Channel of the first analyser; the index is not checked and must stay below
// CFG_NUM_ANALYSER_CHANNELS. Several tables check channel 3 next to channel 0 to show that a
// setting reached the other channels too.
T_AnalyserChannelConfig& C(int c)
{
    return UConfig.Analyser[0].Channel[c];
}
T_DisplayConfig& D0()
{
    return UConfig.Display[0];
}
T_DisplayChannelConfig& S(int s)
{
    return UConfig.Display[0].Section[s];
}
T_FreqMarker& M(int i)
{
    return UConfig.FreqMarkers.Marker[i];
}
T_OscillatorConfig& Osc(int i)
{
    return UConfig.Generator.Osc[i];
}
T_FftFilterConfig& Filter(int n)
{
    return UConfig.FftFilters.Filter[n];
}

// Section 0's range divided by (its width in pixels x the bin width): 1 when the display shows
// one FFT bin per pixel.
double BinsPerPixel()
{
    // The layout is worked out afresh from the current image size, so the result is 1 only if the
    // preset fitted the range to that same size. With 2 Hz per bin and a section 400 pixels wide,
    // the range must span 800 Hz.
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, DisplayImageWidth[0], DisplayImageHeight[0], 0, &layout);
    const double bin =
        CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[0].Channel, 0);
    return (S(0).FreqMax - S(0).FreqMin) / (layout.SectionSize[0] * bin);
}

// Presets that fit the range to the bins choose its width from the display size, so their tables
// check the centre of section 0 rather than its two edges.
double Middle0()
{
    return (S(0).FreqMin + S(0).FreqMax) / 2.0;
}

// The tables call this from inside TEXT, so the path is made when the field is compared, while the
// fixture's temporary data directory is in force.
std::string Palette(const char* name)
{
    return CFG_GetPaletteFilePath(name);
}

// Builds the cursor read-out script around a time format: "hh:mm:ss" gives
// str("hh:mm:ss",cursor.spectrum.time.local). The formats in the tables differ in how many
// decimals of a second they show.
std::string CursorExpression(const char* format)
{
    return std::string("str(\"") + format + "\",cursor.spectrum.time.local)";
}

// One numeric check. Get reads the live setting each time it is called, so one table can be
// checked again after every prior state, while Expected is fixed when the table is built.
struct Field {
    std::string Name;
    std::function<double()> Get;
    double Expected;
};
// One text check. Unlike in Field, the expected side is a function too, because a palette path
// depends on the data directory at the time of the comparison.
struct Text {
    std::string Name;
    std::function<std::string()> Get;
    std::function<std::string()> Expected;
};

// A numeric field and the value the preset must leave in it; a text field likewise.
#define NUM(expr, value) \
    Field { #expr, [] { return static_cast<double>(expr); }, static_cast<double>(value) }
// The lambdas here and in NUM capture nothing, so the checked expression may name globals and
// functions but not ordinary local variables of the table function. NUM converts both sides to
// double, which holds 32-bit integers exactly. The stringised expression becomes the name that a
// failure prints.
#define TEXT(expr, value) \
    Text { #expr, [] { return std::string(expr); }, [] { return std::string(value); } }

// One row of the tables: a preset number with its two parameters, the state to set up first, and
// the fields to check afterwards. An empty list checks nothing of its kind. Entries are
// independent, so a field listed twice must satisfy both.
struct PresetCase {
    std::string Name;
    uint32_t Preset;
    double P1;
    double P2;
    std::function<void()> Arrange;  // what the preset reads, set after the earlier preset
    std::vector<Field> Numbers;
    std::vector<Text> Texts;
};

// Presets look at the device name to tell a sound card from a receiver with I/Q output, so this is
// how a case selects the input kind. ComplexFftByInputKind lists names of each kind with the
// outcome.
void SetInputDevice(const char* name)
{
    cfg_io::CopyText(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver,
                     name);
}

// The size must be that of the destination array, so callers pass sizeof the member itself. The
// cast matches the 32-bit length that CopyText receives here.
void SetText(char* field, size_t size, const char* text)
{
    cfg_io::CopyText(field, static_cast<int32_t>(size), text);
}

// The inputs every case starts from: a sound card at 11025 samples per second, one channel,
// no decimation, no offsets.
void Baseline()
{
    // Runs after the prior preset and before a case's own Arrange. It resets just the inputs
    // below; the other fields keep what the prior preset left, which is what lets the tables tell
    // a set field from a kept default. Adding a field here would hide the prior state of that
    // field.
    SetInputDevice("default");
    MConfig.PerseusAdcClockFrequency = 0.0;
    // The plug-in rate is kept outside the user record, so a rate left by an ExtIO case has to be
    // cleared by hand.
    SetPluginHardwareRate(0.0);
    UConfig.SampleRate = 11025;
    UConfig.SampleRateDivisor = 1;
    UConfig.ADC_Channels = 1;
    UConfig.ConsADCactive = 0;
    // 100 lies below 2000, the limit from which a preset keeps the slider range, so the last step
    // of a preset replaces it. At 11025 samples per second that gives 11025 / 2, cut to the 5512
    // in the tables.
    UConfig.FSliderMax = 100;
    C(0).CenterFrequency = 0.0;
    D0().FreqOffset = 0.0;
    // The digimode channels are a global of their own next to UConfig. With the decoder off, the
    // MT Hell presets use their fixed frequency range unless a case switches it on.
    DigiModeSettings[0].Active = 0;
    DigiModeSettings[0].fc_rx = 0.0;
}

// Arrange is called for every case without a test for emptiness, and calling an empty
// std::function throws, so cases without preparation need this function.
void NoArrangement() {}

// ---- the tables ----

// Presets 1 to 4: slow Morse.
std::vector<PresetCase> SlowMorseCases()
{
    // Checks shared by all slow Morse rows. BinsPerPixel must be 1 in each of them, whatever FFT
    // size and divisor the speed leads to, so the range has to be fitted after these are chosen.
    const std::vector<Field> slowCommon = {
        NUM(D0().SpectrumOrient, 1),       NUM(D0().AutoScrollSpeed, 1),
        NUM(D0().AutoScrollOverlap, 3),    NUM(D0().WaterFreqGrid, 0),
        NUM(S(0).OnePixelPerBin, 1),       NUM(BinsPerPixel(), 1),
        NUM(C(0).Average, 1),              NUM(A0().Same4AllChnls, 1),
    };
    // Takes the row's own checks by value and appends the shared ones. Nothing is overridden: a
    // row that needs another value for a shared field cannot use the shared list that holds it.
    auto with = [&](std::vector<Field> own) {
        own.insert(own.end(), slowCommon.begin(), slowCommon.end());
        return own;
    };
    // The tone in P1 can force a higher rate: 6000 Hz lies above 11025 / 2 = 5512.5, so the rate
    // becomes 22050, and the FFT doubles from 32768 to 65536 points to keep the bins at about 0.34
    // Hz. With the file server active, rate and size stay as they were. A tone below 10 Hz is
    // replaced by 650 Hz. For the slowest speeds the product of points and divisor grows: 131072 x
    // 2 at 30 s, 262144 x 2 at 60 s and 262144 x 4 at 120 s.
    return {
        {"1 s/dot", 1, 800, 0, NoArrangement,
         with({NUM(UConfig.SampleRate, 11025), NUM(D0().WaterScrollInterval, 0.2),
               NUM(C(0).ComplexFFT, 0), NUM(C(0).NrOfSamples, 32768), NUM(C(0).RateDivisor, 1),
               NUM(C(3).NrOfSamples, 32768), NUM(C(3).RateDivisor, 1), NUM(Middle0(), 800),
               NUM(D0().TimeGridSeconds, 30), NUM(D0().WaterTimeLabel, 3),
               NUM(UConfig.ADC_Channels, 1)}),
         {TEXT(UConfig.MenuText, "\"QRSS 1\""),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.s"))}},
        {"1 s/dot raises the rate for a high tone", 1, 6000, 0, NoArrangement,
         with({NUM(UConfig.SampleRate, 22050), NUM(C(0).NrOfSamples, 65536),
               NUM(C(0).RateDivisor, 1), NUM(Middle0(), 6000)}),
         {}},
        {"1 s/dot keeps the file server's rate", 1, 6000, 0,
         [] { UConfig.ConsADCactive = 1; },
         with({NUM(UConfig.SampleRate, 11025), NUM(C(0).NrOfSamples, 32768),
               NUM(Middle0(), 6000)}),
         {}},
        {"1 s/dot below 10 Hz centres on 650 Hz", 1, 5, 0, NoArrangement,
         with({NUM(Middle0(), 650), NUM(UConfig.SampleRate, 11025)}), {}},
        {"1 s/dot on an I/Q plug-in", 1, 800, 0, [] { SetInputDevice("extio_rtl.so"); },
         with({NUM(C(0).ComplexFFT, 2), NUM(UConfig.ADC_Channels, 2),
               NUM(C(0).NrOfSamples, 32768), NUM(C(3).ComplexFFT, 2)}),
         {}},
        {"3 s/dot", 2, 800, 0, NoArrangement,
         with({NUM(D0().WaterScrollInterval, 0.5), NUM(D0().TimeGridSeconds, 60),
               NUM(D0().WaterTimeLabel, 2), NUM(C(0).NrOfSamples, 32768),
               NUM(C(0).RateDivisor, 1), NUM(C(0).ComplexFFT, 0), NUM(Middle0(), 800)}),
         {TEXT(UConfig.MenuText, "\"QRSS 3\""),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.s"))}},
        {"10 s/dot", 3, 800, 0, NoArrangement,
         with({NUM(C(0).ComplexFFT, 1), NUM(C(0).CenterFrequency, 800),
               NUM(C(3).CenterFrequency, 800), NUM(C(0).NrOfSamples, 32768),
               NUM(C(0).RateDivisor, 3), NUM(C(3).RateDivisor, 3),
               NUM(D0().WaterScrollInterval, 1.5), NUM(D0().TimeGridSeconds, 60),
               NUM(D0().WaterTimeLabel, 2), NUM(Middle0(), 800), NUM(UConfig.SampleRate, 11025)}),
         {TEXT(UConfig.MenuText, "\"QRSS 10\""),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss"))}},
        {"10 s/dot below 10 Hz", 3, 5, 0, NoArrangement,
         with({NUM(C(0).CenterFrequency, 650), NUM(Middle0(), 650),
               NUM(UConfig.SampleRate, 11025)}),
         {}},
        {"30 s/dot", 4, 800, 30, [] { A0().AntiAlias = 0; },
         with({NUM(C(0).ComplexFFT, 1), NUM(C(0).CenterFrequency, 800),
               NUM(C(0).NrOfSamples, 131072), NUM(C(0).RateDivisor, 2), NUM(A0().AntiAlias, 1),
               NUM(D0().WaterScrollInterval, 5), NUM(D0().TimeGridSeconds, 300),
               NUM(D0().WaterTimeLabel, 2), NUM(Middle0(), 800)}),
         {TEXT(UConfig.MenuText, "\"QRSS 30\""),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss"))}},
        {"60 s/dot", 4, 800, 60, NoArrangement,
         with({NUM(C(0).NrOfSamples, 262144), NUM(C(0).RateDivisor, 2),
               NUM(D0().TimeGridSeconds, 300)}),
         {TEXT(UConfig.MenuText, "\"QRSS 60\"")}},
        {"120 s/dot", 4, 800, 120, NoArrangement,
         with({NUM(C(0).NrOfSamples, 262144), NUM(C(0).RateDivisor, 4),
               NUM(D0().TimeGridSeconds, 900)}),
         {TEXT(UConfig.MenuText, "\"QRSS 120\"")}},
    };
}

std::vector<PresetCase> MorseTapeCases()
{
    return {
        {"Morse tape", 7, 0, 0,
         [] {
             // Each value set here differs from the one the table expects (divisor 1, strip 100,
             // smooth scrolling 1, trigger options 0), so the row fails if the preset stops
             // setting one of them.
             UConfig.SampleRateDivisor = 4;
             D0().WaterStripPixels = 7;
             D0().SmoothScroll = 0;
             A0().TrigOptions = 1;
         },
         {NUM(C(0).ComplexFFT, 0), NUM(C(0).NrOfSamples, 1024), NUM(C(0).RateDivisor, 1),
          NUM(C(0).Average, 0), NUM(D0().SpectrumOrient, 1), NUM(D0().DrawingOptions, 16),
          NUM(D0().SpectrumStyleNPos, 0), NUM(D0().WaterLineWidth, 2),
          NUM(D0().WaterScrollEnabled, 0), NUM(D0().WaterScrollInterval, 0.02),
          NUM(D0().AutoScrollOverlap, 2), NUM(UConfig.SampleRateDivisor, 1),
          NUM(D0().FreqScaleOptions, 1), NUM(D0().WaterTimeLabel, 1),
          NUM(D0().WaterStripPixels, 100), NUM(D0().SmoothScroll, 1), NUM(A0().TrigOptions, 0),
          NUM(S(0).FreqMin, 0), NUM(S(0).FreqMax, 2000), NUM(D0().TimeGridSeconds, 1)},
         {TEXT(UConfig.MenuText, "Morse Tape"),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.ss"))}},
    };
}

void ArrangeQrssWithCalibration()
{
    // The tables expect this centre again in channels 2 and 3 and in the middle of section 0, so
    // it is an input of the preset and not merely a value to be overwritten. Baseline has set it
    // to 0 just before.
    C(0).CenterFrequency = 1000.0;
    // From here on the fields get values the preset must undo: 24 bits become 16, the chained
    // channels are separated, and the sound output, generator and filter that were running must be
    // off afterwards.
    UConfig.BitsPerSample = 24;
    UConfig.ChainBothChannels = 1;
    UConfig.PrimaryTimeSource = 0;
    UConfig.StartSoundOutput = 1;
    UConfig.StartSignalGenerator = 1;
    UConfig.Generator.NoiseOn = 1;
    UConfig.StartDigitalFilter = 1;
    UConfig.DigitalFilterBypass = 1;
    UConfig.SampleRateDivisor = 2;
    // All oscillators start enabled and modulated. The table wants the first two still enabled,
    // the third off and the modulation gone, so leaving an oscillator untouched shows up.
    for (T_OscillatorConfig& osc : UConfig.Generator.Osc) {
        osc.Enabled = 1;
        osc.AmMod = 1;
        osc.FmMod = 1;
    }
    // Contrast control and scale size are moved off their expected 0, since a preset that skipped
    // them could otherwise pass on the defaults.
    S(0).VisualAGCMode = 2;
    D0().ChnIndividualContrast = 1;
    D0().FreqScaleFixedSize = 20;
}

std::vector<PresetCase> QrssWithCalibrationCases()
{
    // Shared by every step length. The slider range 5512 is half of 11025 without the fraction,
    // and the amplitude 0.316227766 is the square root of 0.1. Channel 1 has a centre and a
    // display range of its own near 11904 Hz, while the channels 2 and 3 follow the centre of
    // channel 0, so a plain copy of channel 0 to all others would fail.
    const std::vector<Field> common = {
        NUM(UConfig.BitsPerSample, 16), NUM(UConfig.ADC_Channels, 1),
        NUM(UConfig.ChainBothChannels, 0), NUM(UConfig.DAC_Switches, 9),
        NUM(UConfig.FSliderMax, 5512), NUM(UConfig.PrimaryTimeSource, 1),
        NUM(UConfig.StartSoundInput, 1), NUM(UConfig.StartSoundOutput, 0),
        NUM(UConfig.StartSignalGenerator, 0), NUM(UConfig.Generator.NoiseOn, 0),
        NUM(UConfig.ConnectGeneratorToInput, 0), NUM(UConfig.ConnectGeneratorToOutput, 3),
        NUM(UConfig.StartDigitalFilter, 0), NUM(UConfig.DigitalFilterBypass, 0),
        NUM(Osc(0).Enabled, 1), NUM(Osc(1).Enabled, 1), NUM(Osc(2).Enabled, 0),
        NUM(Osc(0).AmMod, 0), NUM(Osc(1).FmMod, 0), NUM(Osc(2).AmMod, 0), NUM(Osc(2).FmMod, 0),
        NUM(Osc(0).SinAmpl, 0.316227766), NUM(Osc(2).SinAmpl, 0.316227766),
        NUM(Osc(0).SinFreq, 1000), NUM(UConfig.SampleRateDivisor, 1),
        NUM(A0().ConnectSpectrumTo, 1), NUM(A0().ConnectSpectrumTo_Q, 0),
        NUM(A0().ConnectSpectrumCh2To, 1), NUM(A0().ConnectSpectrumCh2To_Q, 0),
        NUM(C(0).ComplexFFT, 1), NUM(A0().AntiAlias, 1), NUM(A0().Same4AllChnls, 0),
        NUM(A0().ApplyFOCalib, 0), NUM(A0().TrigOptions, 0), NUM(C(0).PhysicalUnit, 9),
        NUM(C(0).NrOfSamples, 262144), NUM(C(3).NrOfSamples, 262144),
        NUM(D0().SpecialDisplayMode, 1), NUM(D0().SpectrumOrient, 1),
        NUM(D0().SpectrumStyleNPos, 2), NUM(D0().SpecGraphArea, 150), NUM(D0().AmplitudeBar, 1),
        NUM(D0().WaterTimeGrid, 3), NUM(D0().AutoScrollSpeed, 0), NUM(D0().AutoScrollOverlap, 3),
        NUM(D0().WaterFreqGrid, 0), NUM(D0().WaterfallAveraging, 1), NUM(S(0).VisualAGCMode, 0),
        NUM(S(0).VisualAGCRef, -100), NUM(S(0).AmplMin, -140), NUM(S(0).AmplMax, -40),
        NUM(S(0).ColorPalContrast, 140), NUM(S(0).ColorPalBrightness, 140),
        NUM(S(0).ColorPalSaturation, 128), NUM(D0().ChnIndividualContrast, 0),
        NUM(D0().FreqOffset, 0), NUM(D0().SplitFreqPercent[0], 75),
        NUM(D0().FreqScaleOptions, 32), NUM(D0().FreqScaleFixedSize, 0),
        NUM(S(0).OnePixelPerBin, 1), NUM(Middle0(), 1000), NUM(BinsPerPixel(), 1),
        NUM(D0().WaterTimeLabel, 2), NUM(C(1).CenterFrequency, 11904.7619),
        NUM(C(2).CenterFrequency, 1000), NUM(C(3).CenterFrequency, 1000),
        NUM(S(1).FreqMin, 11903.5), NUM(S(1).FreqMax, 11905.5), NUM(S(1).OnePixelPerBin, 0),
    };
    auto with = [&](std::vector<Field> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // A Text can be kept in a variable and put into a row like one written in place, because its
    // lambdas carry all they need.
    const Text frequencyLists =
        TEXT(UConfig.FrequencyListFile, "frequencies/default.txt, frequencies/Eu_NDB_list.txt");
    // P1 is the step in seconds and P2 the resolution in Hz. The time grid is 60 steps: 60 s gives
    // 3600, 600 s gives 36000. The divisor follows P2: 11025 / 9 / 262144 is about 4.7 mHz and
    // 11025 / 36 / 262144 about 1.2 mHz. A step of 2.9 is raised to 3 before anything is derived
    // from it, so the grid is 180 and the title says 3s.
    return {
        {"60 s/step, 4 mHz", 8, 60, 0.004, ArrangeQrssWithCalibration,
         with({NUM(C(0).RateDivisor, 9), NUM(D0().WaterScrollInterval, 60),
               NUM(D0().TimeGridSeconds, 3600)}),
         {frequencyLists, TEXT(UConfig.MenuText, "QRSSS 4.0mHz 60s"),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss"))}},
        {"600 s/step, 1 mHz", 8, 600, 0.001, ArrangeQrssWithCalibration,
         with({NUM(C(0).RateDivisor, 36), NUM(D0().WaterScrollInterval, 600),
               NUM(D0().TimeGridSeconds, 36000)}),
         {TEXT(UConfig.MenuText, "QRSSS 1.0mHz 600s")}},
        {"a step below 3 s counts as 3 s", 8, 2.9, 0.004, ArrangeQrssWithCalibration,
         with({NUM(D0().WaterScrollInterval, 3), NUM(D0().TimeGridSeconds, 180)}),
         {TEXT(UConfig.MenuText, "QRSSS 4.0mHz 3s")}},
    };
}

void ArrangeCwFilter()
{
    // The expected display ranges include this offset: 100 to 2100 for a sound card is 0 to 2000
    // moved up by 100, and -1900 to 2100 for an I/Q input is 2000 either side of 100. Changing it
    // means changing both FreqMin values and FreqMax.
    D0().FreqOffset = 100.0;
    // A sound card must end with no separate output rate and a nominal rate equal to its input
    // rate, 11025, so both fields start away from that. The I/Q rows expect a separate output rate
    // of 48000.
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 48000;
    // The receiver settings start off their expected values: the Perseus row wants bitstream 0 and
    // the SDR-IQ row wants filter 2. The other rows do not check them.
    UConfig.PerseusBitstreamNr = 3;
    UConfig.SdrIqFilterNr = 5;
    UConfig.StartSoundOutput = 0;
    UConfig.DigitalFilterBypass = 3;
    D0().AmplBarShowChannelsFromWatchWindow = 5;
    UConfig.FreqMarkers.Hidden = 0;
    UConfig.FreqMarkers.ShowInScreenshot = 1;
    // An active band-pass in box 2 must be removed, and the table then expects the gain control
    // and hum filter values of the same box.
    UConfig.Blackbox[2].CompType = CFG_BB_BANDPASS;
}

std::vector<PresetCase> CwFilterCases()
{
    // Shared by the sound card and the I/Q rows, so a field whose value depends on the input, such
    // as FreqMin, ComplexFFT or the options of filter 0, belongs in the lists further down
    // instead.
    const std::vector<Field> common = {
        NUM(UConfig.SampleRateDivisor, 1), NUM(C(0).NeedPhaseInfo, 2), NUM(C(0).WindowFunc, 2),
        NUM(C(0).NrOfSamples, 4096), NUM(C(0).RateDivisor, 1), NUM(C(0).Average, 0),
        NUM(C(0).PhysicalUnit, 9), NUM(A0().TrigOptions, 0), NUM(C(3).NrOfSamples, 4096),
        NUM(C(3).NeedPhaseInfo, 2), NUM(D0().SpectrumOrient, 0), NUM(D0().DrawingOptions, 0),
        NUM(D0().SpectrumStyleNPos, 2), NUM(D0().WaterLineWidth, 2),
        NUM(D0().WaterScrollEnabled, 1), NUM(D0().SmoothScroll, 1),
        NUM(D0().WaterScrollInterval, 0.02), NUM(D0().AutoScrollSpeed, 1),
        NUM(D0().AutoScrollOverlap, 1), NUM(D0().FreqScaleOptions, 1),
        NUM(D0().WaterTimeLabel, 1), NUM(D0().WaterStripPixels, 100), NUM(D0().WaterFreqGrid, 0),
        NUM(S(0).AmplMin, -120), NUM(S(0).AmplMax, 0), NUM(S(0).FreqMax, 2100),
        NUM(D0().TimeGridSeconds, 1), NUM(D0().AmplitudeBar, 1), NUM(D0().AmplitudeBarOpts, 2),
        NUM(D0().AmplitudeBarSize, 75), NUM(D0().AmplitudeBarRange, 10),
        NUM(D0().AmplBarShowChannelsFromWatchWindow, 0), NUM(UConfig.StartSoundInput, 1),
        NUM(UConfig.StartSoundOutput, 1), NUM(UConfig.DigitalFilterBypass, 0),
        NUM(UConfig.FftFilters.DisplayOptions, 3),
        // both filters from template 2, whatever p1 and p2 say
        NUM(Filter(0).FftFilterFC, 650), NUM(Filter(0).FftFilterBW, 100),
        NUM(Filter(0).FftFilterSW, 20), NUM(Filter(0).FilterFftSize, 65536),
        NUM(Filter(0).FftSame4All, 1), NUM(Filter(0).GraphMinLevel, -130),
        NUM(Filter(1).FftFilterFC, 650), NUM(Filter(1).FftFilterBW, 100),
        NUM(Filter(1).FftFilterOptions, 0x8100), NUM(UConfig.FreqMarkers.Hidden, 1),
        NUM(UConfig.FreqMarkers.ShowInScreenshot, 0), NUM(UConfig.Blackbox[2].CompType, 0),
        NUM(UConfig.Blackbox[2].AGCMode, 3), NUM(UConfig.Blackbox[2].AGCMaxGain, 70),
        NUM(UConfig.Blackbox[2].HumFiltTrackAlgo, 12),
    };
    // Each SetProc is the inverse of its GetFunc. With a centre of 650 and a bandwidth of 100 the
    // second marker reads 650 + 100 / 2 = 700; writing x = 750 there gives a bandwidth of 2 * (750
    // - 650) = 200, after which it reads 750. Changing one formula alone breaks that pairing.
    const std::vector<Text> markers = {
        TEXT(M(0).Name, "filter center frequency"),
        TEXT(M(0).SetProc, "filter[0].fft.fc=x"),
        TEXT(M(0).GetFunc, "filter[0].fft.fc"),
        TEXT(M(1).Name, "filter bandwidth (upper edge)"),
        TEXT(M(1).SetProc, "filter[0].fft.bw=2*(x-filter[0].fft.fc)"),
        TEXT(M(1).GetFunc, "filter[0].fft.fc+filter[0].fft.bw/2"),
        TEXT(M(2).Name, "audio pitch shift"),
        TEXT(M(2).SetProc, "filter[0].fft.fs=x"),
        TEXT(M(2).GetFunc, "filter[0].fft.fs"),
        TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.ss")),
    };
    auto with = [&](std::vector<Field> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // Does for the texts what the lambda above does for the numbers. Rows that only vary the
    // numbers leave it out and check few texts or none.
    auto withTexts = [&](std::vector<Text> own) {
        own.insert(own.end(), markers.begin(), markers.end());
        return own;
    };
    // The sound card's own results: real input, one channel in and out, and filter 0 without the
    // 0x100 bit that filter 1 carries. The row with parameters 1234 and 5 uses this same list,
    // which pins down that the parameters have no influence on it.
    const std::vector<Field> audio = {
        NUM(UConfig.UseDifferentOutputSR, 0), NUM(UConfig.NominalOutputSampleRate, 11025),
        NUM(UConfig.SampleRate, 11025), NUM(C(0).ComplexFFT, 0), NUM(S(0).FreqMin, 100),
        NUM(UConfig.ADC_Channels, 1), NUM(UConfig.DAC_Channels, 1),
        NUM(UConfig.StartDigitalFilter, 1), NUM(Filter(0).FftFilterOptions, 0x8000),
    };
    // Adds first the results common to all I/Q inputs and then, through the lambda above, those
    // common to every input. Each row supplies just its sample rate and its receiver setting. Here
    // both filters have the options 0x8100.
    auto iq = [&](std::vector<Field> own) {
        const std::vector<Field> shared = {
            NUM(UConfig.UseDifferentOutputSR, 1), NUM(UConfig.NominalOutputSampleRate, 48000),
            NUM(C(0).ComplexFFT, 2), NUM(C(3).ComplexFFT, 2), NUM(S(0).FreqMin, -1900),
            NUM(UConfig.ADC_Channels, 2), NUM(UConfig.DAC_Channels, 2),
            NUM(UConfig.StartDigitalFilter, 1), NUM(Filter(0).FftFilterOptions, 0x8100)};
        own.insert(own.end(), shared.begin(), shared.end());
        return with(own);
    };
    return {
        {"sound card", 10, 650, 100, ArrangeCwFilter, with(audio),
         withTexts({TEXT(UConfig.MenuText, "CW Audio Filter")})},
        {"sound card, other parameters", 10, 1234, 5, ArrangeCwFilter, with(audio), {}},
        {"sound card with two channels", 10, 650, 100,
         [] {
             // Two channels must be set after the shared arrangement and the baseline, which puts
             // the count at 1. The row expects StartDigitalFilter 3, the value for more than one
             // channel, next to a final channel count of 1, so the count found on entry still
             // matters. That is why it cannot reuse the sound card list, which holds 1.
             ArrangeCwFilter();
             UConfig.ADC_Channels = 2;
         },
         with({NUM(UConfig.StartDigitalFilter, 3), NUM(UConfig.ADC_Channels, 1),
               NUM(UConfig.DAC_Channels, 1), NUM(C(0).ComplexFFT, 0)}),
         {}},
        {"Perseus", 10, 650, 100,
         [] {
             ArrangeCwFilter();
             SetInputDevice("Perseus");
             // The sample rate of this receiver comes from its clock: the expected 125781 is
             // 80.5e6 / 640 = 125781.25 without the fraction. Baseline sets the clock to 0 again
             // before the next case.
             MConfig.PerseusAdcClockFrequency = 80.5e6;
         },
         iq({NUM(UConfig.PerseusBitstreamNr, 0), NUM(UConfig.SampleRate, 125781)}),
         withTexts({TEXT(UConfig.MenuText, "IQ CW Audio Filter")})},
        {"SDR-IQ", 10, 650, 100,
         [] {
             ArrangeCwFilter();
             SetInputDevice("SDR-IQ / SDR-14");
         },
         iq({NUM(UConfig.SdrIqFilterNr, 2), NUM(UConfig.SampleRate, 37793)}),
         {TEXT(UConfig.MenuText, "IQ CW Audio Filter")}},
        {"ExtIO plug-in", 10, 650, 100,
         [] {
             ArrangeCwFilter();
             SetInputDevice("ExtIO_RTL.dll");
             // For a plug-in the hardware rate is taken over as the sample rate, so the row
             // expects 2048000 instead of the 11025 from the baseline.
             SetPluginHardwareRate(2048000.0);
         },
         iq({NUM(UConfig.SampleRate, 2048000)}), {TEXT(UConfig.MenuText, "IQ CW Audio Filter")}},
    };
}

std::vector<PresetCase> MtHellCases()
{
    // Holds for both speeds. FFT size, scroll interval and frequency range vary with the speed or
    // the decoder and are given per row.
    const std::vector<Field> common = {
        NUM(UConfig.SampleRateDivisor, 1), NUM(D0().SpectrumOrient, 1), NUM(C(0).ComplexFFT, 0),
        NUM(A0().TrigOptions, 0),          NUM(D0().TimeGridSeconds, 10),
        NUM(D0().WaterTimeLabel, 1),
    };
    auto with = [&](std::vector<Field> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // Makes an Arrange function for a given decoder state. The inner lambda must capture by value,
    // since it runs long after the parameters of this one are gone.
    auto decoder = [](int32_t active, double fcRx) {
        return [active, fcRx] {
            C(0).CenterFrequency = 100.0;
            // Divisor and trigger options are moved away from the 1 and 0 that the shared list
            // expects.
            UConfig.SampleRateDivisor = 3;
            A0().TrigOptions = 1;
            DigiModeSettings[0].Active = active;
            DigiModeSettings[0].fc_rx = fcRx;
        };
    };
    // With the decoder active and its frequency from 40 to 3000 Hz, both ends included, the 10 Hz
    // preset shows 80 to 120 Hz above it: 1000 gives 1080 to 1120, and 40 gives 120 to 160. At 39
    // or 3000.5 the range falls back to the fixed 600 to 950. Doubling the speed from 5 to 10 Hz
    // halves both the FFT size and the scroll interval.
    return {
        {"5 Hz, decoder off", 11, 0, 0, decoder(0, 1000),
         with({NUM(C(0).NrOfSamples, 32768), NUM(C(3).NrOfSamples, 32768),
               NUM(D0().WaterScrollInterval, 0.74), NUM(S(0).FreqMin, 600),
               NUM(S(0).FreqMax, 950)}),
         {TEXT(UConfig.MenuText, "MT Hell, 5 Hz"),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.s"))}},
        {"10 Hz, decoder at 1000 Hz", 12, 0, 0, decoder(1, 1000),
         with({NUM(C(0).NrOfSamples, 16384), NUM(D0().WaterScrollInterval, 0.37),
               NUM(S(0).FreqMin, 1080), NUM(S(0).FreqMax, 1120)}),
         {TEXT(UConfig.MenuText, "MT Hell, 10 Hz")}},
        {"10 Hz, decoder at 40 Hz", 12, 0, 0, decoder(1, 40),
         with({NUM(S(0).FreqMin, 120), NUM(S(0).FreqMax, 160)}), {}},
        {"10 Hz, decoder at 3000 Hz", 12, 0, 0, decoder(1, 3000),
         with({NUM(S(0).FreqMin, 3080), NUM(S(0).FreqMax, 3120)}), {}},
        {"10 Hz, decoder above 3000 Hz", 12, 0, 0, decoder(1, 3000.5),
         with({NUM(S(0).FreqMin, 600), NUM(S(0).FreqMax, 950)}), {}},
        {"10 Hz, decoder below 40 Hz", 12, 0, 0, decoder(2, 39),
         with({NUM(S(0).FreqMin, 600), NUM(S(0).FreqMax, 950)}), {}},
    };
}

std::vector<PresetCase> DcReceiverCases()
{
    auto arrange = [] {
        // The centres and the offset must all return to 0, because the expected ranges lie
        // symmetrically around zero. Channel 1 gets a different centre from channel 0 so that each
        // is seen to be cleared.
        C(0).CenterFrequency = 100.0;
        C(1).CenterFrequency = 200.0;
        D0().FreqOffset = 100.0;
        UConfig.BitsPerSample = 24;
        UConfig.ChainBothChannels = 1;
        S(0).OnePixelPerBin = 1;
        UConfig.FreqMarkers.Hidden = 0;
    };
    // The same for every rate. Both input channels feed one complex spectrum, hence two channels,
    // ComplexFFT 2 and a second source in ConnectSpectrumTo_Q, while the second spectrum stays
    // unconnected.
    const std::vector<Field> common = {
        NUM(UConfig.SampleRateDivisor, 1), NUM(UConfig.BitsPerSample, 16),
        NUM(UConfig.ADC_Channels, 2), NUM(UConfig.DAC_Channels, 2),
        NUM(UConfig.ChainBothChannels, 0), NUM(UConfig.DAC_Switches, 9),
        NUM(C(0).CenterFrequency, 0), NUM(C(1).CenterFrequency, 0), NUM(C(0).NrOfSamples, 32768),
        NUM(C(0).RateDivisor, 1), NUM(C(0).Average, 0), NUM(C(0).PhysicalUnit, 9),
        NUM(C(0).ComplexFFT, 2), NUM(C(0).NeedPhaseInfo, 2), NUM(C(0).WindowFunc, 2),
        NUM(C(3).NrOfSamples, 32768), NUM(C(3).ComplexFFT, 2), NUM(A0().ConnectSpectrumTo, 1),
        NUM(A0().ConnectSpectrumTo_Q, 2), NUM(A0().ConnectSpectrumCh2To, 0),
        NUM(A0().ConnectSpectrumCh2To_Q, 0), NUM(D0().AutoScrollSpeed, 1),
        NUM(D0().AutoScrollOverlap, 1), NUM(D0().SpectrumOrient, 0),
        NUM(D0().SpectrumStyleNPos, 2), NUM(D0().SpecGraphArea, 100), NUM(D0().AmplitudeBar, 1),
        NUM(D0().WaterTimeGrid, 3), NUM(D0().TimeGridStyle, 2), NUM(D0().WaterLineWidth, 1),
        NUM(D0().WaterScrollEnabled, 1), NUM(D0().SmoothScroll, 1),
        NUM(D0().WaterScrollInterval, 0.15), NUM(D0().WaterFreqGrid, 0),
        NUM(S(0).OnePixelPerBin, 0), NUM(S(0).AmplMin, -130), NUM(S(0).AmplMax, 0),
        NUM(D0().FreqOffset, 0), NUM(D0().TimeGridSeconds, 30), NUM(D0().WaterTimeLabel, 3),
        NUM(UConfig.FreqMarkers.Hidden, 1), NUM(UConfig.FreqMarkers.ShowInScreenshot, 0),
    };
    auto with = [&](std::vector<Field> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // P1 is the sample rate. The range is half of it to either side, computed before the fraction
    // is dropped: 196078.43 gives 98039.215, although the stored integer rate is 196078, whose
    // half would be 98039. The title shows whole kilohertz, 196k.
    return {
        {"192 kHz", 13, 192000, 0, arrange,
         with({NUM(UConfig.SampleRate, 192000), NUM(S(0).FreqMin, -96000),
               NUM(S(0).FreqMax, 96000)}),
         {TEXT(UConfig.MenuText, "DC Receiver 192k"),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.s"))}},
        {"SDR-IQ's 196 kHz", 13, 196078.43, 0, arrange,
         with({NUM(UConfig.SampleRate, 196078), NUM(S(0).FreqMin, -98039.215),
               NUM(S(0).FreqMax, 98039.215)}),
         {TEXT(UConfig.MenuText, "DC Receiver 196k")}},
    };
}

void ArrangeFastWaterfall()
{
    // Three presets share this preparation: sferics, animal voices and the bat converter. The
    // values contradict what their shared table expects, for instance a save rate of 8000 against
    // 22050.
    UConfig.Downsampled = 1;
    UConfig.WaveSaveSampleRate = 8000.0;
    UConfig.SampleRateDivisor = 2;
    UConfig.FreqMarkers.Hidden = 0;
    // These connections serve two purposes. With one input channel the presets must clear them to
    // 0, and with two channels they must come through as 5, 5 and 6, which would be invisible if
    // they started at 0.
    A0().ConnectSpectrumTo_Q = 5;
    A0().ConnectSpectrumCh2To = 5;
    A0().ConnectSpectrumCh2To_Q = 6;
    A0().TrigOptions = 1;
    // All boxes are filled, not just the one the filter presets use, because the table expects the
    // component type of boxes 0 to 3 to be cleared.
    for (T_BlackboxConfig& box : UConfig.Blackbox) box.CompType = CFG_BB_BANDPASS;
    UConfig.Trigger.TrigSource = 3;
    D0().SplitFreqScale = 1;
    D0().FreqOffset = 100.0;
    S(1).OnePixelPerBin = 1;
}

std::vector<PresetCase> FastWaterfallCases()
{
    // What the three fast waterfalls have in common. The connections are left out since they
    // depend on the channel count, and FreqMax is left out since it follows the sample rate.
    const std::vector<Field> common = {
        NUM(UConfig.Downsampled, 0), NUM(UConfig.WaveSaveSampleRate, 22050),
        NUM(UConfig.SampleRateDivisor, 1), NUM(UConfig.FreqMarkers.Hidden, 1),
        NUM(UConfig.FreqMarkers.ShowInScreenshot, 0), NUM(C(0).RateDivisor, 1),
        NUM(C(0).Average, 0), NUM(C(0).ComplexFFT, 0), NUM(A0().TrigOptions, 0),
        NUM(C(0).PhysicalUnit, 9), NUM(UConfig.Trigger.TrigSource, 0),
        NUM(D0().SpectrumOrient, 1), NUM(D0().SpectrumStyleNPos, 0), NUM(D0().SplitFreqScale, 0),
        NUM(D0().WaterTimeGrid, 3), NUM(D0().TimeGridStyle, 2), NUM(D0().WaterScrollEnabled, 0),
        NUM(D0().SmoothScroll, 1), NUM(D0().WaterFreqGrid, 0), NUM(D0().WaterLineWidth, 2),
        NUM(S(0).AmplMin, -130), NUM(D0().FreqOffset, 0), NUM(S(0).FreqMin, 0),
        NUM(D0().WaterTimeLabel, 1), NUM(D0().AutoScrollSpeed, 1),
        NUM(D0().AutoScrollOverlap, 1), NUM(S(0).OnePixelPerBin, 0),
        NUM(S(1).OnePixelPerBin, 0), NUM(D0().AmplitudeBar, 1), NUM(D0().AmplitudeBarSize, 75),
        NUM(S(0).ColorPalContrast, 100), NUM(S(0).ColorPalBrightness, 128),
        NUM(UConfig.Blackbox[0].CompType, 0), NUM(UConfig.Blackbox[1].CompType, 0),
        NUM(UConfig.Blackbox[2].CompType, 0), NUM(UConfig.Blackbox[3].CompType, 0),
    };
    auto with = [&](std::vector<Field> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // One Text shared by several rows. The path is still looked up at each comparison, not here.
    const Text sunrise = TEXT(S(0).WaterColorPalette, Palette("sunrise"));
    const std::vector<Field> mono = {NUM(A0().ConnectSpectrumTo_Q, 0),
                                     NUM(A0().ConnectSpectrumCh2To, 0),
                                     NUM(A0().ConnectSpectrumCh2To_Q, 0)};
    // For rows that end with one input channel: adds the cleared connections and then the shared
    // list. Rows that keep two channels call the plain lambda and state the connections they
    // expect themselves.
    auto withMono = [&](std::vector<Field> own) {
        own.insert(own.end(), mono.begin(), mono.end());
        return with(own);
    };
    // The upper display edge is half the sample rate in each row that gives both: 48000 leads to
    // 24000, 22050 to 11025 and 96000 to 48000. With the file server active the preset may not
    // choose a rate, so 11025 stays and the edge is 5512.5, with its fraction kept.
    return {
        {"sferics", 14, 0, 0, ArrangeFastWaterfall,
         withMono({NUM(UConfig.SampleRate, 48000), NUM(UConfig.UseDifferentOutputSR, 0),
                   NUM(C(0).NrOfSamples, 512), NUM(C(3).NrOfSamples, 512),
                   NUM(S(0).AmplMax, 0), NUM(S(0).FreqMax, 24000), NUM(D0().TimeGridSeconds, 1),
                   NUM(D0().AmplitudeBarRange, 100), NUM(D0().WaterScrollInterval, 0.002)}),
         {sunrise, TEXT(UConfig.MenuText, "Sferics && Tweeks"),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.sss"))}},
        {"sferics from two input channels", 14, 0, 0,
         [] {
             // The second channel is added last because the baseline has just set the count to 1.
             // The connections of the preparation must then survive the preset.
             ArrangeFastWaterfall();
             UConfig.ADC_Channels = 2;
         },
         with({NUM(A0().ConnectSpectrumTo_Q, 5), NUM(A0().ConnectSpectrumCh2To, 5),
               NUM(A0().ConnectSpectrumCh2To_Q, 6), NUM(UConfig.ADC_Channels, 2)}),
         {}},
        {"sferics through the file server", 14, 0, 0,
         [] {
             ArrangeFastWaterfall();
             UConfig.ConsADCactive = 1;
         },
         withMono({NUM(UConfig.SampleRate, 11025), NUM(S(0).FreqMax, 5512.5)}), {}},
        {"animal voices", 15, 0, 0, ArrangeFastWaterfall,
         withMono({NUM(UConfig.SampleRate, 22050), NUM(C(0).NrOfSamples, 1024),
                   NUM(S(0).FreqMax, 11025), NUM(D0().WaterScrollInterval, 0.02)}),
         {sunrise, TEXT(UConfig.MenuText, "Animal voices"),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.ss"))}},
        {"bat converter", 16, 0, 0,
         [] {
             // Both channel counts and the filter bypass start wrong for this preset, which
             // without a file server goes down to one channel in and out and starts the filter
             // unbypassed.
             ArrangeFastWaterfall();
             UConfig.ADC_Channels = 2;
             UConfig.DAC_Channels = 2;
             UConfig.DigitalFilterBypass = 1;
         },
         withMono({NUM(UConfig.SampleRate, 96000), NUM(UConfig.ADC_Channels, 1),
                   NUM(UConfig.DAC_Channels, 1), NUM(C(0).NrOfSamples, 512),
                   NUM(D0().AmplitudeBarRange, 2), NUM(S(0).AmplMax, -50),
                   NUM(D0().WaterScrollInterval, 0.001), NUM(D0().TimeGridSeconds, 0.1),
                   NUM(S(0).FreqMax, 48000), NUM(UConfig.StartSoundInput, 1),
                   NUM(UConfig.StartSoundOutput, 1), NUM(UConfig.StartDigitalFilter, 1),
                   NUM(UConfig.DigitalFilterBypass, 0), NUM(UConfig.FftFilters.DisplayOptions, 3),
                   NUM(Filter(0).FftFilterFC, 5500), NUM(Filter(0).FftFilterBW, 10000),
                   NUM(Filter(0).FftFilterSW, 500), NUM(Filter(0).FftFreqShift, 40000),
                   NUM(Filter(0).FftFilterOptions, 2), NUM(Filter(1).FftFreqShift, 40000),
                   NUM(UConfig.Blackbox[2].AGCMode, 3)}),
         {sunrise, TEXT(UConfig.MenuText, "Bat Converter"),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.sss"))}},
        {"bat converter through the file server", 16, 0, 0,
         [] {
             // With the file server the preset keeps both the rate and the two channels. The
             // filter switches therefore become 3 instead of 1, the output gets two channels, and
             // the connection of the second spectrum stays at 5.
             ArrangeFastWaterfall();
             UConfig.ConsADCactive = 1;
             UConfig.ADC_Channels = 2;
         },
         with({NUM(UConfig.SampleRate, 11025), NUM(UConfig.ADC_Channels, 2),
               NUM(UConfig.StartDigitalFilter, 3), NUM(UConfig.DAC_Channels, 2),
               NUM(A0().ConnectSpectrumCh2To, 5)}),
         {}},
    };
}

std::vector<PresetCase> HydrophoneCases()
{
    auto arrange = [] {
        // Two channels on entry make the mono row meaningful, since it must bring the count down
        // to 1. The connections are set to values that none of the three modes expects.
        UConfig.ADC_Channels = 2;
        UConfig.SampleRateDivisor = 2;
        A0().TrigOptions = 1;
        A0().ConnectSpectrumTo = 5;
        A0().ConnectSpectrumTo_Q = 6;
        A0().ConnectSpectrumCh2To_Q = 6;
        UConfig.Trigger.TrigSource = 3;
        D0().SplitFreqScale = 1;
        D0().FreqOffset = 100.0;
        S(1).OnePixelPerBin = 1;
        for (T_BlackboxConfig& box : UConfig.Blackbox) box.CompType = CFG_BB_BANDPASS;
    };
    // Common to all three modes. Channel 2 keeps the 16384 points that every preset first gives to
    // all channels, as the test of the presets without own settings shows; 8192 there would mean
    // that the copy goes further than channel 1.
    const std::vector<Field> common = {
        NUM(UConfig.SampleRate, 44100), NUM(UConfig.UseDifferentOutputSR, 0),
        NUM(UConfig.SampleRateDivisor, 1), NUM(UConfig.FreqMarkers.Hidden, 1),
        NUM(UConfig.FreqMarkers.ShowInScreenshot, 0), NUM(A0().TrigOptions, 0),
        NUM(C(0).RateDivisor, 1), NUM(C(0).Average, 0), NUM(C(0).ComplexFFT, 0),
        NUM(C(0).PhysicalUnit, 9), NUM(C(0).NrOfSamples, 8192), NUM(C(1).NrOfSamples, 8192),
        NUM(C(1).PhysicalUnit, 9),
        NUM(C(2).NrOfSamples, 16384),  // only channel 1 gets the copy
        NUM(UConfig.Trigger.TrigSource, 0), NUM(D0().SpectrumOrient, 1),
        NUM(D0().SpectrumStyleNPos, 0), NUM(D0().SplitFreqScale, 0), NUM(D0().WaterTimeGrid, 3),
        NUM(D0().TimeGridStyle, 2), NUM(D0().WaterScrollEnabled, 1), NUM(D0().SmoothScroll, 1),
        NUM(D0().WaterFreqGrid, 0), NUM(D0().WaterLineWidth, 2), NUM(D0().LogFreqScale, 1),
        NUM(S(0).FreqMin, 50), NUM(S(0).FreqMax, 15500), NUM(S(1).FreqMin, 50),
        NUM(S(1).FreqMax, 15500), NUM(D0().FreqOffset, 0), NUM(S(0).AmplMin, -100),
        NUM(S(0).AmplMax, -20), NUM(D0().TimeGridSeconds, 1), NUM(D0().WaterTimeLabel, 1),
        NUM(D0().AutoScrollSpeed, 1), NUM(D0().AutoScrollOverlap, 1),
        NUM(S(0).OnePixelPerBin, 0), NUM(S(1).OnePixelPerBin, 0), NUM(D0().AmplitudeBar, 1),
        NUM(D0().AmplitudeBarSize, 75), NUM(D0().AmplitudeBarRange, 25),
        NUM(S(0).ColorPalContrast, 160), NUM(S(0).ColorPalBrightness, 128),
        NUM(D0().WaterScrollInterval, 0.1), NUM(UConfig.Blackbox[0].CompType, 0),
        NUM(UConfig.Blackbox[3].CompType, 0), NUM(A0().ConnectSpectrumTo, 1),
        NUM(A0().ConnectSpectrumTo_Q, 0), NUM(A0().ConnectSpectrumCh2To_Q, 0),
    };
    auto with = [&](std::vector<Field> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // P1 selects the mode and is rounded, not cut: 1.6 counts as 2 and gives stereo, where
    // truncation would give the two-channel mode. Stereo differs from two channels in the palette,
    // the title and the drawing option 4096.
    return {
        {"mono", 17, 0, 0, arrange,
         with({NUM(UConfig.ADC_Channels, 1), NUM(D0().DrawingOptions, 0),
               NUM(A0().ConnectSpectrumCh2To, 0)}),
         {TEXT(S(0).WaterColorPalette, Palette("sunrise")),
          TEXT(UConfig.MenuText, "Hydro Mono WF"),
          TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.s"))}},
        {"two channels", 17, 1, 0, arrange,
         with({NUM(UConfig.ADC_Channels, 2), NUM(D0().DrawingOptions, 0),
               NUM(A0().ConnectSpectrumCh2To, 2), NUM(UConfig.DAC_Channels, 2)}),
         {TEXT(S(0).WaterColorPalette, Palette("sunrise")),
          TEXT(UConfig.MenuText, "Hydro 2 channel")}},
        {"stereo", 17, 1.6, 0, arrange,
         with({NUM(UConfig.ADC_Channels, 2), NUM(D0().DrawingOptions, 4096),
               NUM(A0().ConnectSpectrumCh2To, 2), NUM(UConfig.DAC_Channels, 2)}),
         {TEXT(S(0).WaterColorPalette, Palette("stereo3d_cyan_red")),
          TEXT(UConfig.MenuText, "Hydro Stereo")}},
    };
}

void ArrangeTestSignals()
{
    // Prepares the generator presets. Unlike the calibrator preset they need the sound output and
    // the generator running, so those start at 0 here, while the filter starts on and must end
    // off.
    UConfig.BitsPerSample = 24;
    UConfig.ADC_Channels = 2;
    UConfig.ChainBothChannels = 1;
    UConfig.PrimaryTimeSource = 0;
    UConfig.StartSoundOutput = 0;
    UConfig.StartSignalGenerator = 0;
    UConfig.Generator.NoiseOn = 1;
    UConfig.StartDigitalFilter = 1;
    UConfig.DigitalFilterBypass = 1;
    for (T_OscillatorConfig& osc : UConfig.Generator.Osc) {
        osc.Enabled = 1;
        osc.AmMod = 1;
        osc.FmMod = 1;
    }
    // A marker the presets do not use themselves. It must lose its name and get its default colour
    // back, which shows that all old markers are cleared before the new ones are written.
    SetText(M(5).Name, sizeof M(5).Name, "an old marker");
    M(5).Color = 1;
    // The intermodulation markers exist beforehand, so the SINAD and audio signal rows can show
    // that they are removed, while the two-tone row expects them with their formulas.
    SetText(M(2).Name, sizeof M(2).Name, "IMD3_a");
    SetText(M(3).Name, sizeof M(3).Name, "IMD3_b");
    UConfig.FreqMarkers.Hidden = 1;
    UConfig.FreqMarkers.ShowInScreenshot = 1;
    A0().TrigOptions = 1;
    UConfig.Trigger.TrigSource = 3;
    D0().FreqOffset = 100.0;
    S(1).FreqMin = 7.0;
    // The caption is a script expression, so the quotes are part of the text. Two tones and SINAD
    // replace it; the audio signal preset must leave it.
    SetText(MacroButtonTable[0].Caption, sizeof MacroButtonTable[0].Caption, "\"mine\"");
    // The two-tone preset writes a caption for this second button but keeps its command, whereas
    // SINAD replaces both. The macro table lies outside the user record, so the test resets it
    // with its own call.
    SetText(MacroButtonTable[1].Commands, sizeof MacroButtonTable[1].Commands, "keep me");
    MacroButtonTable[0].Options = 0;
}

std::vector<PresetCase> TestSignalCases()
{
    // Valid for all three signals. Colours are compared with the function that supplies the
    // defaults, so a new default colour needs no change here. The markers are visible, in contrast
    // to the filter and waterfall presets, which hide them.
    const std::vector<Field> common = {
        NUM(UConfig.BitsPerSample, 16), NUM(UConfig.ADC_Channels, 1),
        NUM(UConfig.ChainBothChannels, 0), NUM(UConfig.DAC_Switches, 9),
        NUM(UConfig.FSliderMax, 5512), NUM(UConfig.PrimaryTimeSource, 1),
        NUM(UConfig.StartSoundInput, 1), NUM(UConfig.StartSoundOutput, 1),
        NUM(UConfig.StartSignalGenerator, 1), NUM(UConfig.Generator.NoiseOn, 0),
        NUM(UConfig.ConnectGeneratorToInput, 0), NUM(UConfig.ConnectGeneratorToOutput, 3),
        NUM(UConfig.StartDigitalFilter, 0), NUM(UConfig.DigitalFilterBypass, 0),
        NUM(Osc(0).Enabled, 1), NUM(Osc(2).Enabled, 0), NUM(Osc(0).AmMod, 0),
        NUM(Osc(1).AmMod, 0), NUM(Osc(2).FmMod, 0), NUM(Osc(1).SinAmpl, 0.316227766),
        NUM(Osc(2).SinAmpl, 0.316227766), NUM(Osc(2).SinFreq, 1000),
        NUM(M(5).Color, CFG_DefaultFreqMarkerColor(5)),
        NUM(M(39).Color, CFG_DefaultFreqMarkerColor(39)),
        NUM(UConfig.FreqMarkers.Hidden, 0), NUM(UConfig.FreqMarkers.ShowInScreenshot, 0),
        NUM(A0().ConnectSpectrumTo, 3), NUM(A0().ConnectSpectrumTo_Q, 0),
        NUM(A0().ConnectSpectrumCh2To, 1), NUM(A0().ConnectSpectrumCh2To_Q, 0),
        NUM(D0().SpectrumOrient, 0), NUM(D0().SpectrumStyleNPos, 3),
        NUM(D0().WaterScrollInterval, 0.1), NUM(D0().WaterfallAveraging, 1),
        NUM(D0().WaterFreqGrid, 0), NUM(D0().FreqOffset, 0), NUM(S(0).FreqMin, 0),
        NUM(S(1).FreqMin, 0), NUM(D0().TimeGridSeconds, 60), NUM(D0().WaterTimeLabel, 2),
        NUM(C(0).RateDivisor, 1), NUM(C(0).NrOfSamples, 16384), NUM(C(0).ComplexFFT, 0),
        NUM(A0().TrigOptions, 0), NUM(C(3).NrOfSamples, 16384),
        NUM(UConfig.Trigger.TrigSource, 0),
    };
    auto with = [&](std::vector<Field> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // The first two markers read and set the generator tones, and the formulas are the same
    // whether the second tone is enabled or not.
    const std::vector<Text> markers = {
        TEXT(M(5).Name, ""),
        TEXT(M(0).Name, "Tone #1"),
        TEXT(M(0).SetProc, "gen[0].freq=x"),
        TEXT(M(0).GetFunc, "gen[0].freq"),
        TEXT(M(1).Name, "Tone #2"),
        TEXT(M(1).SetProc, "gen[1].freq=x"),
        TEXT(M(1).GetFunc, "gen[1].freq"),
        TEXT(UConfig.UserCursorExpr1, CursorExpression("hh:mm:ss.s")),
    };
    auto withTexts = [&](std::vector<Text> own) {
        own.insert(own.end(), markers.begin(), markers.end());
        return own;
    };
    // With tones at 1200 and 1700 Hz the third-order products lie at 2 * 1200 - 1700 = 700 and 2 *
    // 1700 - 1200 = 2200 Hz, inside the displayed 0 to 3500. Each caption subtracts the peak
    // within 20 Hz of a product from the peak within 20 Hz of a tone. For SINAD the tone of P1
    // appears as the number 1000 in both captions. The audio signal shows up to 5512, half the
    // sample rate.
    return {
        {"two tones", 18, 1200, 1700, ArrangeTestSignals,
         with({NUM(Osc(1).Enabled, 1), NUM(Osc(0).SinFreq, 1200), NUM(Osc(1).SinFreq, 1700),
               NUM(Osc(0).SinAmpl, 0.316227766), NUM(D0().SpecialDisplayMode, 1),
               NUM(S(0).FreqMax, 3500), NUM(S(1).FreqMax, 3500),
               NUM(D0().SplitFreqPercent[0], 25), NUM(D0().SplitFreqPercent[1], 25),
               NUM(MacroButtonTable[0].Options, 2), NUM(MacroButtonTable[1].Options, 2)}),
         withTexts({
             TEXT(M(2).Name, "IMD3_a"),
             TEXT(M(2).GetFunc, "2*gen[0].freq-gen[1].freq"),
             TEXT(M(3).Name, "IMD3_b"),
             TEXT(M(3).GetFunc, "2*gen[1].freq-gen[0].freq"),
             TEXT(MacroButtonTable[0].Caption,
                  "\"IMD3_a: \"+str(\"00.00\",peak_a(#2,gen[0].freq-20,gen[0].freq+20)-peak_a(#2,"
                  "2*gen[0].freq-gen[1].freq-20,2*gen[0].freq-gen[1].freq+20))+\" dB\""),
             TEXT(MacroButtonTable[0].Commands, "REM IMD3 at 2*F1 - F2"),
             TEXT(MacroButtonTable[1].Caption,
                  "\"IMD3_b: \"+str(\"00.00\",peak_a(#2,gen[1].freq-20,gen[1].freq+20)-peak_a(#2,"
                  "2*gen[1].freq-gen[0].freq-20,2*gen[1].freq-gen[0].freq+20))+\" dB\""),
             TEXT(MacroButtonTable[1].Commands, "keep me"),
             TEXT(UConfig.MenuText, "Two Tone Test (IMD3)"),
         })},
        {"SINAD", 19, 1000, 0, ArrangeTestSignals,
         with({NUM(Osc(1).Enabled, 0), NUM(Osc(0).SinFreq, 1000), NUM(Osc(0).SinAmpl, 0.7071),
               NUM(D0().SpecialDisplayMode, 1), NUM(S(0).FreqMax, 3500), NUM(S(1).FreqMax, 3500),
               NUM(D0().SplitFreqPercent[0], 25), NUM(D0().SplitFreqPercent[1], 25),
               NUM(MacroButtonTable[0].Options, 2), NUM(MacroButtonTable[1].Options, 2)}),
         withTexts({
             TEXT(M(2).Name, ""),
             TEXT(M(3).Name, ""),
             TEXT(MacroButtonTable[0].Caption,
                  "\"SINAD_i: \"+str(\"00.00\",sinad(#2,1000,30,1))+\" dB\""),
             TEXT(MacroButtonTable[0].Commands, "REM calculate SINAD for device under test"),
             TEXT(MacroButtonTable[1].Caption,
                  "\"SINAD_g: \"+str(\"00.00\",sinad(#1,1000,30,1))+\" dB\""),
             TEXT(MacroButtonTable[1].Commands, "REM calculate SINAD for generator (internal)"),
             TEXT(UConfig.MenuText, "SINAD Test"),
         })},
        {"audio test signal", 20, 1000, 0, ArrangeTestSignals,
         with({NUM(Osc(1).Enabled, 1), NUM(Osc(0).SinFreq, 1000), NUM(Osc(1).SinFreq, 0),
               NUM(Osc(0).SinAmpl, 0.316227766), NUM(D0().SpecialDisplayMode, 0),
               NUM(S(0).FreqMax, 5512), NUM(S(1).FreqMax, 5512),
               NUM(D0().SplitFreqPercent[0], 50), NUM(MacroButtonTable[0].Options, 0)}),
         withTexts({
             TEXT(M(2).Name, ""),
             TEXT(MacroButtonTable[0].Caption, "\"mine\""),
             TEXT(UConfig.MenuText, "AF Test Signal"),
         })},
    };
}

// The tables' macros end here: files compiled after this one in the same unit keep these names.
#undef NUM
#undef TEXT

std::vector<PresetCase> AllCases()
{
    std::vector<PresetCase> all;
    // The elements of an initialiser list are const, so the loop variable must be a copy for the
    // moves in the body to be real moves. A new table function has to be added to this list, or
    // its cases never run.
    for (auto cases : {SlowMorseCases(), MorseTapeCases(), QrssWithCalibrationCases(),
                       CwFilterCases(), MtHellCases(), DcReceiverCases(), FastWaterfallCases(),
                       HydrophoneCases(), TestSignalCases()}) {
        for (PresetCase& c : cases) all.push_back(std::move(c));
    }
    return all;
}

// The presets that leave the settings in another state before the preset under test runs.
struct Prior {
    const char* Name;
    // Preset 0 stands for no prior preset: the test then skips this step and starts from the plain
    // defaults.
    uint32_t Preset;
    double P1;
};
// The two presets leave very different states behind, one with a logarithmic real spectrum in
// stereo, the other with a complex spectrum around zero. P1 is the mode for the first and the
// sample rate for the second; P2 is passed as 0.
constexpr Prior kPriors[] = {
    {"defaults", 0, 0},
    {"after the stereo hydrophone", 17, 2},
    {"after the DC receiver", 13, 96000},
};

// The settings are process-wide globals, so the fixture puts them into a known state before each
// test and cleans up after it. The image size is not part of that; a test that changes it must put
// it back.
class QuickSettings : public testing::Test {
  protected:
    void SetUp() override
    {
        // The old directory must be read before it is replaced, as TearDown has nothing else to
        // restore it from. The defaults come before the baseline, which would otherwise be
        // overwritten by them.
        savedDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
        CFG_LoadDefaults();
        Baseline();
    }
    void TearDown() override
    {
        // The baseline comes first because it also resets the plug-in rate and the digimode
        // channel. The defaults follow, so that their values and not the test's inputs are left
        // for whatever runs next.
        Baseline();
        CFG_LoadDefaults();
        InitDefaultMacroButtons();
        APP_SetDataFilesDirectory(savedDir_);
    }

    // As a member the directory lives until after TearDown, so the application no longer points at
    // it when it is destroyed.
    test_support::TempDir dir_;
    std::string savedDir_;
};

TEST_F(QuickSettings, EachPresetSetsTheFieldsOfItsTable)
{
    for (const PresetCase& c : AllCases()) {
        for (const Prior& prior : kPriors) {
            // The order matters: clean defaults and buttons, the prior preset, the baseline
            // inputs, the case's own inputs, then the preset under test. Running the baseline
            // before the prior preset would let that preset's rate and channel count leak into the
            // case, and arranging earlier would let the baseline undo it.
            CFG_LoadDefaults();
            InitDefaultMacroButtons();
            if (prior.Preset != 0) CFG_ApplyQuickSettings(prior.Preset, prior.P1, 0.0);
            Baseline();
            c.Arrange();
            CFG_ApplyQuickSettings(c.Preset, c.P1, c.P2);
            const std::string where =
                "preset " + std::to_string(c.Preset) + " (" + c.Name + "), " + prior.Name;
            for (const Field& f : c.Numbers) {
                const double value = f.Get();
                // The tolerance is relative above 1 and absolute below: for 11904.7619 about
                // 0.000012 is allowed, for 0.002 it is 0.000000001. Integers therefore have to
                // match exactly in practice. The check is not fatal, so one run reports every
                // wrong field.
                EXPECT_NEAR(value, f.Expected, 1e-9 * std::max(1.0, std::fabs(f.Expected)))
                    << f.Name << " in " << where;
            }
            for (const Text& t : c.Texts) {
                EXPECT_EQ(t.Get(), t.Expected()) << t.Name << " in " << where;
            }
        }
    }
}

// What every preset does besides its own settings, shown by the presets that have none.
TEST_F(QuickSettings, PresetsWithoutOwnSettingsStillResetTheAnalyserAndTheWaterfall)
{
    for (uint32_t preset : {5u, 6u, 9u}) {
        // Starting from a preset with many settings of its own gives the resets something to undo,
        // such as two channels, a complex FFT and phase information.
        CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER, 96000, 0);
        Baseline();
        T_UConfig& u = UConfig;
        // Every field set from here to the title is placed away from the value expected below, so
        // each expectation proves a write and not a leftover default.
        C(0).BinSmoothing = 3;
        A0().ApplyFOCalib = 1;
        SetText(D0().UserDbOffset, sizeof D0().UserDbOffset, "-10");
        D0().SpectrumActive = 0;
        D0().DrawingOptions = 5;
        D0().SpectrumMirror = 1;
        D0().LogFreqScale = 1;
        D0().SpectrumMathOptions = 2;
        D0().SpecialDisplayMode = 2;
        D0().ReassignmentFlags = 1;
        D0().AmplitudeGrid = 0;
        D0().WaterScrollEnabled = 0;
        D0().PeakInterval = 1.0;
        D0().LTAvrgHalfLife = 3.0;
        u.MonitorScopes.CurveColor[1] = 7;
        u.MonitorScopes.BackgndColor[0] = 7;
        // The flag is cleared in all oscillators because a preset must raise it again even if it
        // changes none of their parameters.
        for (T_OscillatorConfig& osc : u.Generator.Osc) osc.ParamsChanged = 0;
        u.StartSoundThread = 0;
        u.FreeRunningSpeedPcnt = 50;
        u.DCF77Active = 1;
        // 1999 is just under the limit of 2000, so the slider range is recomputed from the rate:
        // 3000 / 2 gives the 1500 expected at the end.
        u.SampleRate = 3000;
        u.FSliderMax = 1999;
        SetText(u.MenuText, sizeof u.MenuText, "unchanged");

        CFG_ApplyQuickSettings(preset, 0, 0);
        const std::string where = "preset " + std::to_string(preset);
        // The reset covers all channels of the analyser, not just the first, although the defaults
        // are then the same for each.
        for (int ch = 0; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) {
            EXPECT_EQ(C(ch).NrOfSamples, 16384) << where;
            EXPECT_EQ(C(ch).RateDivisor, 1) << where;
            EXPECT_EQ(C(ch).Average, 1) << where;
            EXPECT_EQ(C(ch).BinSmoothing, 0) << where;
            EXPECT_EQ(C(ch).ComplexFFT, 0) << where;
            EXPECT_EQ(C(ch).NeedPhaseInfo, 0) << where;
        }
        EXPECT_EQ(A0().Same4AllChnls, 1) << where;
        EXPECT_EQ(A0().ApplyFOCalib, 0) << where;
        EXPECT_STREQ(D0().UserDbOffset, "0.0") << where;
        EXPECT_EQ(D0().SpectrumActive, 1) << where;
        EXPECT_EQ(D0().SpectrumOrient, 0) << where;
        EXPECT_EQ(D0().SpecGraphArea, 100) << where;
        EXPECT_EQ(D0().DrawingOptions, 0) << where;
        EXPECT_EQ(D0().SpectrumMirror, 0) << where;
        EXPECT_EQ(D0().LogFreqScale, 0) << where;
        EXPECT_EQ(D0().SpectrumStyleNPos, 2) << where;
        EXPECT_EQ(D0().SpectrumMathOptions, 0) << where;
        EXPECT_EQ(D0().SpecialDisplayMode, 0) << where;
        EXPECT_EQ(D0().ReassignmentFlags, 0) << where;
        EXPECT_EQ(D0().AmplitudeGrid, 1) << where;
        EXPECT_EQ(D0().WaterLineWidth, 1) << where;
        EXPECT_EQ(D0().WaterScrollEnabled, 1) << where;
        // Exact comparison is enough here, as these are constants the preset stores and not
        // results of a calculation.
        EXPECT_EQ(D0().WaterScrollInterval, 0.3) << where;
        EXPECT_EQ(D0().AutoScrollSpeed, 1) << where;
        EXPECT_EQ(D0().AutoScrollOverlap, 2) << where;
        EXPECT_EQ(D0().WaterfallAveraging, 1) << where;
        EXPECT_EQ(D0().PeakInterval, 5.0) << where;
        EXPECT_EQ(D0().LTAvrgHalfLife, 0.0) << where;
        for (int m = 0; m < 2; ++m) {
            EXPECT_EQ(u.MonitorScopes.BackgndColor[m], 0) << where;
            EXPECT_EQ(u.MonitorScopes.GridColor[m], 8421504) << where;
            EXPECT_EQ(u.MonitorScopes.CurveColor[m], 65280) << where;
            EXPECT_EQ(u.MonitorScopes.ClippedCurveColor[m], 255) << where;
        }
        for (const T_OscillatorConfig& osc : u.Generator.Osc) {
            EXPECT_EQ(osc.ParamsChanged, 1) << where;
        }
        EXPECT_EQ(u.StartSoundThread, 1) << where;
        EXPECT_EQ(u.FreeRunningSpeedPcnt, 100) << where;
        EXPECT_EQ(u.DCF77Active, 0) << where;
        // The final steps: the generator's slider range and the cursor read-out.
        EXPECT_EQ(u.FSliderMax, 1500) << where;
        EXPECT_STREQ(u.UserCursorExpr1, CursorExpression("hh:mm:ss.s").c_str()) << where;
        // A preset without settings of its own also leaves the menu title alone.
        EXPECT_STREQ(u.MenuText, "unchanged") << where;
    }
}

TEST_F(QuickSettings, SliderRangeIsKeptFromTwoKilohertzOn)
{
    UConfig.SampleRate = 48000;
    UConfig.FSliderMax = 2000;
    CFG_ApplyQuickSettings(5, 0, 0);
    EXPECT_EQ(UConfig.FSliderMax, 2000);
    // One below the limit the range is replaced by half the sample rate, 48000 / 2 = 24000, while
    // exactly 2000 was kept above.
    UConfig.FSliderMax = 1999;
    CFG_ApplyQuickSettings(5, 0, 0);
    EXPECT_EQ(UConfig.FSliderMax, 24000);
}

TEST_F(QuickSettings, UnknownPresetsChangeNothing)
{
    // 512 differs from the 16384 points that every known preset resets to first, so an unknown
    // number that got as far as the common part would be noticed.
    UConfig.Analyser[0].Channel[0].NrOfSamples = 512;
    SetText(UConfig.MenuText, sizeof UConfig.MenuText, "mine");
    const auto before = Snapshot(UConfig);
    CFG_ApplyQuickSettings(21, 0, 0);
    // The largest unsigned value would be -1 in a signed comparison and so pass a check against
    // the last preset number; both ends of the invalid range are tried for that reason.
    CFG_ApplyQuickSettings(0xFFFFFFFFu, 0, 0);
    EXPECT_EQ(std::memcmp(before.get(), &UConfig, sizeof UConfig), 0);
}

// A preset changes only what it sets: sections it does not name stay as they were, and the
// machine settings are never touched.
TEST_F(QuickSettings, PresetsLeaveOtherSettingsAlone)
{
    CFG_ApplyQuickSettings(CFG_QS_HYDROPHONE, 2, 0);
    // Distinct values in sections that no preset names, so that a preset which reset them to
    // defaults would be caught as well as one that changed them.
    UConfig.Gps.ExportColumnSeparator = 59;
    UConfig.TDScope.Channel[1].PenColor = 123;
    UConfig.PeriodicActions.TimeInterval = 77.0;
    MConfig.HttpPortNr = 8081;
    const auto saved = Snapshot(UConfig);
    // A reference into the heap copy, which avoids a second copy of the large record and is valid
    // as long as the pointer above lives.
    const T_UConfig& before = *saved;
    const auto machine = Snapshot(MConfig);
    // The presets run one after another without a reset between them, so from the first change on,
    // every later number reports it too; the lowest one printed is the culprit. Preset 0 is left
    // out because it restores the factory settings.
    for (uint32_t preset = 1; preset <= CFG_QS_LAST; ++preset) {
        CFG_ApplyQuickSettings(preset, 1000, 30);
        EXPECT_EQ(std::memcmp(machine.get(), &MConfig, sizeof MConfig), 0) << preset;
        // Through the references sizeof gives the size of the whole section, so both arguments
        // must have the same type. Padding is compared too, which works because the saved record
        // is a byte copy.
        auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        EXPECT_TRUE(same(before.Export, UConfig.Export)) << preset;
        EXPECT_TRUE(same(before.Gps, UConfig.Gps)) << preset;
        EXPECT_TRUE(same(before.TDScope, UConfig.TDScope)) << preset;
        EXPECT_TRUE(same(before.PeriodicActions, UConfig.PeriodicActions)) << preset;
        EXPECT_TRUE(same(before.Display[1], UConfig.Display[1])) << preset;
        EXPECT_TRUE(same(before.Analyser[1], UConfig.Analyser[1])) << preset;
    }
}

// ---- the helpers ----

TEST_F(QuickSettings, FftSizeForBinWidth)
{
    // Bin width is rate / divisor / size, so 48000 at 0.001 Hz needs 48000 / 262144 / 0.001, about
    // 183, which becomes 192. In the row with minimum 6 the largest FFT would need a divisor of
    // just 5, so the size is halved; the exact divisor would then be 10, and 9 is the expected
    // choice. 531441 is 3 to the power of 12.
    const struct {
        int32_t sampleRate;
        int32_t minDecimation;
        double binWidth;
        int32_t size;
        int32_t divisor;
    } cases[] = {
        {11025, 1, 0.3, 32768, 1},
        {11025, 2, 0.09, 32768, 3},
        {11025, 2, 1.25 / 30, 131072, 2},
        {11025, 2, 1.25 / 120, 262144, 4},
        {11025, 1, 10.0, 1024, 1},
        {11025, 1, 100.0, 1024, 1},   // never below 1024 points
        {48000, 1, 0.001, 262144, 192},  // 183 is no product of twos and threes
        {48000, 5, 48000.0 / 262144 / 5, 262144, 6},  // 5 is between 4 and 6: fewer twos win
        {48000, 6, 48000.0 / 262144 / 5, 131072, 9},
        {11025, 1, 0.0, 262144, 531441},  // the finest resolution: the most decimation
        {11025, 1, -1.0, 1024, 1},        // a negative width: none
    };
    for (const auto& c : cases) {
        // Only the rate varies per row; the input divisor stays at the 1 of the baseline, so the
        // expected divisor is entirely the function's own.
        UConfig.SampleRate = c.sampleRate;
        CFG_PresetFftSizeForBinWidth(c.minDecimation, c.binWidth);
        const std::string where = std::to_string(c.sampleRate) + " " +
                                  std::to_string(c.minDecimation) + " " +
                                  std::to_string(c.binWidth);
        EXPECT_EQ(C(0).NrOfSamples, c.size) << where;
        EXPECT_EQ(C(0).RateDivisor, c.divisor) << where;
    }
}

TEST_F(QuickSettings, FitDisplayToBinsKeepsTheMiddle)
{
    // These four numbers give the 2 Hz: 48000 / 2 / 3 = 8000 samples per second, over 4000 points.
    UConfig.SampleRate = 48000;
    UConfig.SampleRateDivisor = 2;
    C(0).RateDivisor = 3;
    C(0).NrOfSamples = 4000;  // 2 Hz per bin at the decimated rate
    // Everything that would take pixels from section 0 or add another spectrum is switched off, so
    // that its width is the full image width in the first check.
    D0().SpectrumOrient = 0;
    D0().AmplitudeBar = 0;
    D0().CorrelogramVisible = 0;
    A0().ConnectSpectrumCh2To = 0;
    A0().ConnectSpectrumCh3To = 0;
    A0().ConnectSpectrumCh4To = 0;
    S(0).FreqMin = 1000.0;
    S(0).FreqMax = 3000.0;
    DisplayImageWidth[0] = 400;
    CFG_FitDisplayToBins(0, 0);
    // 400 pixels at 2 Hz each make 800 Hz, placed evenly around the old middle of (1000 + 3000) /
    // 2 = 2000.
    EXPECT_DOUBLE_EQ(S(0).FreqMin, 2000.0 - 400.0);
    EXPECT_DOUBLE_EQ(S(0).FreqMax, 2000.0 + 400.0);

    // With the amplitude bar the section is narrower; a vertical axis takes the height.
    D0().AmplitudeBar = 1;
    // The bar takes its 96 pixels and 4 more, leaving 300 of 400, so the range shrinks to 600 Hz.
    D0().AmplitudeBarSize = 96;
    CFG_FitDisplayToBins(0, 0);
    EXPECT_DOUBLE_EQ(S(0).FreqMax - S(0).FreqMin, 2.0 * (400 - 4 - 96));
    D0().SpectrumOrient = 1;
    // With the frequency axis vertical the height counts: 300 - 4 - 96 leaves 200 pixels and 400
    // Hz. The width is still 400, so using it by mistake would give 600.
    DisplayImageHeight[0] = 300;
    CFG_FitDisplayToBins(0, 0);
    EXPECT_DOUBLE_EQ(S(0).FreqMax - S(0).FreqMin, 2.0 * (300 - 4 - 96));
    EXPECT_DOUBLE_EQ((S(0).FreqMin + S(0).FreqMax) / 2, 2000.0);
    // The fixture does not restore the image size, so this is done here for the tests that follow.
    // The checks above are not fatal, so these lines are reached even when one of them fails.
    DisplayImageWidth[0] = 1024;
    DisplayImageHeight[0] = 600;
}

TEST_F(QuickSettings, StartFilteredAudio)
{
    // Four input channels show that the output count stops at 2 and does not follow the input.
    for (int32_t channels : {1, 2, 4}) {
        UConfig.ADC_Channels = channels;
        UConfig.StartSoundInput = 0;
        UConfig.StartSoundOutput = 0;
        UConfig.DAC_Channels = 0;
        UConfig.StartDigitalFilter = 0;
        UConfig.DigitalFilterBypass = 3;
        CFG_PresetStartFilteredAudio();
        EXPECT_EQ(UConfig.StartSoundInput, 1);
        EXPECT_EQ(UConfig.StartSoundOutput, 1);
        EXPECT_EQ(UConfig.DAC_Channels, channels > 1 ? 2 : 1);
        EXPECT_EQ(UConfig.StartDigitalFilter, channels > 1 ? 3 : 1);
        EXPECT_EQ(UConfig.DigitalFilterBypass, 0);
    }
}

TEST_F(QuickSettings, ComplexFftByInputKind)
{
    // For sound cards and network streams the requested mode is taken as it is and the channel
    // count stays, even for mode 2. For the receivers the request is ignored: type 2 and two
    // channels result whether 0 or 1 was asked for.
    const struct {
        const char* device;
        int32_t mode;
        int32_t fftType;
        int32_t channels;
    } cases[] = {
        {"default", 0, 0, 1},        {"default", 1, 1, 1},        {"hw:0,0", 2, 2, 1},
        {"http://h/s", 1, 1, 1},     {"ExtIO_RTL.dll", 0, 2, 2},  {"Perseus", 1, 2, 2},
        {"SDR-IQ / SDR-14", 0, 2, 2},
    };
    for (const auto& c : cases) {
        SetInputDevice(c.device);
        // Must be reset for each row, since the receiver rows raise it to 2 and the next sound
        // card row would inherit that.
        UConfig.ADC_Channels = 1;
        CFG_PresetComplexFFT(c.mode);
        EXPECT_EQ(C(0).ComplexFFT, c.fftType) << c.device << " " << c.mode;
        EXPECT_EQ(UConfig.ADC_Channels, c.channels) << c.device << " " << c.mode;
    }
}

TEST_F(QuickSettings, IQFiltersAndFilterMarkers)
{
    UConfig.StartDigitalFilter = 0;
    UConfig.DigitalFilterBypass = 1;
    // A value that differs from filter 0, so the byte comparison below fails unless filter 1 is
    // written as well.
    Filter(1).FftFilterFC = 9.0;
    // The bandwidth comes first and the centre second, as the checks in the loop show.
    CFG_PresetIQFftFilters(3000, 1500);
    EXPECT_EQ(UConfig.StartSoundInput, 1);
    EXPECT_EQ(UConfig.StartSoundOutput, 1);
    EXPECT_EQ(UConfig.StartDigitalFilter, 1);
    EXPECT_EQ(UConfig.DigitalFilterBypass, 0);
    EXPECT_EQ(UConfig.FftFilters.DisplayOptions, 3);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(Filter(n).FftFilterOptions, 0x8100) << n;
        EXPECT_EQ(Filter(n).FftFilterBW, 3000.0) << n;
        EXPECT_EQ(Filter(n).FftFilterFC, 1500.0) << n;
        EXPECT_EQ(Filter(n).FftFilterSW, 20.0) << n;
    }
    EXPECT_EQ(std::memcmp(&Filter(0), &Filter(1), sizeof Filter(0)), 0);
    EXPECT_EQ(UConfig.Blackbox[2].AGCMode, 3);

    // the narrow variant
    CFG_PresetIQFftFilters(100, 650);
    EXPECT_EQ(Filter(1).FftFilterBW, 100.0);
    EXPECT_EQ(Filter(1).FftFilterFC, 650.0);

    // The second half starts from the opposite of each expected result: markers visible, a marker
    // flag set and the options of filter 0 cleared. Filter 1 must keep its 0x8100 while filter 0
    // gets 0x8000.
    UConfig.FreqMarkers.Hidden = 0;
    M(1).FreqIncludesVFO = 1;
    Filter(0).FftFilterOptions = 0;
    CFG_PresetFilterMarkers();
    EXPECT_EQ(UConfig.FreqMarkers.Hidden, 1);
    EXPECT_EQ(UConfig.FreqMarkers.ShowInScreenshot, 0);
    EXPECT_STREQ(M(0).Name, "VFO");
    EXPECT_STREQ(M(0).SetProc, "filter[0].fft.fs=x-filter[0].fft.fc");
    EXPECT_STREQ(M(0).GetFunc, "filter[0].fft.fs+filter[0].fft.fc");
    EXPECT_STREQ(M(1).Name, "Zero Beat");
    // The first assignment has to come first because it uses the old shift, which the second
    // replaces. The sum of centre and shift stays the same: with a centre of 650, a shift of 10000
    // and x = 10100, the centre becomes 550 and the shift 10100, still 10650 in total, so the VFO
    // marker does not move.
    EXPECT_STREQ(M(1).SetProc,
                 "filter[0].fft.fc=filter[0].fft.fc+filter[0].fft.fs-x : filter[0].fft.fs=x");
    EXPECT_STREQ(M(1).GetFunc, "filter[0].fft.fs");
    EXPECT_STREQ(M(2).Name, "AudioBW");
    EXPECT_STREQ(M(2).SetProc, "filter[0].fft.bw=2*(x-filter[0].fft.fs-filter[0].fft.fc)");
    EXPECT_STREQ(M(2).GetFunc, "filter[0].fft.fs+filter[0].fft.fc+0.5*filter[0].fft.bw");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(M(i).FreqIncludesVFO, 0) << i;
    EXPECT_EQ(Filter(0).FftFilterOptions, 0x8000);
    EXPECT_EQ(Filter(1).FftFilterOptions, 0x8100);
}

TEST_F(QuickSettings, SfericsFilterLeavesTheBlackBoxes)
{
    // The I/Q filter preset sets this mode to 3, so 0 is the value that would reveal the same step
    // being taken here.
    UConfig.Blackbox[2].AGCMode = 0;
    CFG_PresetSfericsFftFilter(14000, 7400);
    EXPECT_EQ(Filter(0).FftFilterOptions, 0x2002);
    // Width and bandwidth are read from filter 1 although the options were checked on filter 0,
    // which shows that both filters are filled.
    EXPECT_EQ(Filter(1).FftFilterSW, 1000.0);
    EXPECT_EQ(Filter(1).FftFilterBW, 14000.0);
    EXPECT_EQ(UConfig.StartDigitalFilter, 1);
    EXPECT_EQ(UConfig.Blackbox[2].AGCMode, 0);
}

TEST_F(QuickSettings, GeneratorTones)
{
    // The argument only decides whether the generator is started; the tones and the connection to
    // the input must be the same either way.
    for (int32_t start : {0, 1}) {
        CFG_PresetGeneratorTones(start);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Osc(i).Enabled, 1);
            // The tones are 10.2 Hz apart: 50, 60.2 and 70.4. The comparison allows for rounding,
            // since the sum may be formed in a different order in the function.
            EXPECT_DOUBLE_EQ(Osc(i).SinFreq, 50.0 + 10.2 * i);
            EXPECT_EQ(Osc(i).SinAmpl, 0.1);
            EXPECT_EQ(Osc(i).Wave, 3);
            EXPECT_EQ(Osc(i).AmMod, 0);
            EXPECT_EQ(Osc(i).FmMod, 0);
        }
        EXPECT_EQ(UConfig.ConnectGeneratorToInput, 3);
        EXPECT_EQ(UConfig.StartSignalGenerator, start);
    }
}

}  // namespace

}  // namespace quick_settings_test

}  // namespace quick_settings_test
