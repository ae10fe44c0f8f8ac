// The readout cursors: measuring at a point, the cursor box's reading and the cursor popup.
#include "app/readout_cursors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/main_graph.h"
#include "app/main_window.h"
#include "app/string_edit.h"
#include "app/window_procedure.h"
#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_frequencies.h"
#include "script/formatting.h"
#include "script/interpreter.h"
#include "script/interpreter_context.h"
#include "script/spectrum_functions.h"
#include "script/string_expressions.h"
#include "util/units.h"
#include "util/value_format.h"

T_READOUT_CURSOR ReadoutCursors[2] = {};
double CursorAzimuth = 0.0;
T_PointerView PointerView;

namespace {

void Changed(T_MainWindow& form)
{
    if (form.Hooks.PointerControlsChanged) form.Hooks.PointerControlsChanged();
}

void ImageSize(const T_MainWindow& form, int32_t area, int32_t* w, int32_t* h)
{
    const QImage& image = area == APP_AREA_GRAPH ? form.SpectrumPlotImage : form.WaterfallImage;
    *w = image.width();
    *h = image.height();
}

const T_SPECTRUM* GraphSpectrumOf(int section)
{
    if (section < 0 || section >= 4 || GraphSpectra[section] == nullptr) return nullptr;
    const T_SPECTRUM* s = *GraphSpectra[section];
    return IsValidSpectrum(s) ? s : nullptr;
}

std::string WithUnit(int32_t digits, int32_t unitCode, double value)
{
    char text[96];
    UTL_FormatValueWithUnit(text, 81, UTL_FMT_BLANK_BEFORE_UNIT | (digits & UTL_FMT_WIDTH_MASK), unitCode, value);
    return text;
}

// The expression line, read while the interpreter's spectra are the cursor's.
std::string ExpressionLine()
{
    if (UConfig.UserCursorExpr1[0] == '\0') return "";
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_CURSOR_READOUT, UConfig.UserCursorExpr1);
    if (context == nullptr) return "";
    T_SPECTRUM** first = GraphSpectra[0];
    T_SPECTRUM** second = GraphSpectra[1] != nullptr ? GraphSpectra[1] : GraphSpectra[0];
    if (first != nullptr) CLI_SetSpectrumRefs(first, second);
    char text[81] = "";
    const int result = CLI_EvalString(context, text, sizeof text);
    if (result < 0) std::snprintf(text, sizeof text, "%s", CLI_ErrorCodeToString(context, result));
    CLI_SetSpectrumRefs(nullptr, nullptr);
    CLI_ReleaseContext(context);
    return text;
}

void WriteTexts(T_MainWindow& form, int section, const T_SPECTRUM* spectrum, int32_t bin, double freq,
                double ampl, int32_t unit)
{
    T_PointerView& v = PointerView;
    int32_t digits = 8;
    if (spectrum->dblBinWidth_Hz < 0.1) {
        digits = 10;
    } else if (spectrum->dblBinWidth_Hz < 1.0) {
        digits = 9;
    }
    const int32_t freqUnit = SPECDISP_GetFreqUnitCode(0, section);
    std::string line1, line2;
    if (UConfig.ReadCursorMode == CFG_CURSOR_DELTA) {
        v.CursorGroupCaption = "Cursor [delta]";
        line1 = WithUnit(digits, freqUnit, ReadoutCursors[0].Freq - ReadoutCursors[1].Freq);
        ampl = ReadoutCursors[0].Ampl - ReadoutCursors[1].Ampl;
    } else {
        v.CursorGroupCaption = "Cursor [N]";
        line1 = WithUnit(digits, freqUnit, freq);
        if ((ReadoutCursors[0].Flags & APP_CURSOR_FIXED) != 0) line1 += "(f)";
    }
    const std::string line3 = ExpressionLine();
    char text[96];
    const bool directionFinding = spectrum->iDataType == SPECTRUM_TYPE_RDF;
    if (directionFinding) {
        UTL_FormatValueWithUnit(text, 81, 5, unit, ampl);
        line2 = text;
        if (bin >= 0 && bin < spectrum->iNrOfBins) {
            const T_RdfBin& b = reinterpret_cast<const T_RdfBin*>(SpectrumFloats(spectrum))[bin];
            CursorAzimuth = b.i16Azimuth * 0.1;
            UTL_FormatFloatToWidth(CursorAzimuth, text, 5, sizeof text);
            line2 += std::string(" ") + text + "\xC2\xB0";
            if (ColorDFConfig.AntennaSetup == 0) {
                UTL_FormatFloatToWidth(b.i16Elevation * 0.1, text, 3, sizeof text);
                line2 += std::string(" ") + text + "\xC2\xB0";
            }
        }
    } else {
        line2 = WithUnit(6, unit, ampl);
    }
    v.CursorMemo = line1 + "\n" + line2 + "\n" + line3;
    const bool panelHidden = form.Hooks.IsControlPanelVisible && !form.Hooks.IsControlPanelVisible();
    if (UConfig.ReadCursorMode != CFG_CURSOR_OFF && panelHidden) {
        v.CursorInfoInCaption = true;
        SetCaptionInfoText(form, (line1 + "  " + line2 + "  " + line3).c_str());
    } else if (v.CursorInfoInCaption) {
        SetCaptionInfoText(form, "");
        v.CursorInfoInCaption = false;
    }
}

}  // namespace

bool UpdateReadoutCursor(T_MainWindow& form, int which, const T_PointerPoint& point)
{
    if (point.Area != APP_AREA_GRAPH && point.Area != APP_AREA_WATERFALL) return false;
    int32_t w = 0, h = 0;
    ImageSize(form, point.Area, &w, &h);
    if (w < 1 || h < 1) return false;
    int32_t x = point.X, y = point.Y;
    int graphSection = -1;
    double pointerFreq = 0.0, pointerAmpl = 0.0;
    SPECDISP_GraphXYToSpectrum(w, h, x, y, &graphSection, &pointerFreq, &pointerAmpl);
    const T_SPECTRUM* first = GraphSpectrumOf(0);
    T_SPECDISP_FREQ_AXIS axis{};
    if (SPECDISP_FindSectionAtPixel(first, w, h, x, y, &axis) == 0) return false;
    if (which == 1 || which == 2) {
        const T_READOUT_CURSOR& c = ReadoutCursors[which - 1];
        if ((c.Flags & APP_CURSOR_FIXED) != 0) {
            int section = 0;
            SPECDISP_WaterfallPixelToBin(&UConfig.Display[0], first, w, h, x, y, nullptr, &section, nullptr, nullptr);
            const int32_t p = SPECDISP_FreqAxisFreqToPixel(&axis, c.FixedFreq - CLI_GetFreqOffset(0, section), 0);
            if (UConfig.Display[0].SpectrumOrient == 0) x = p; else y = h - 1 - p;
        }
    }
    int section = -1;
    int32_t perPixel = 0, bin = -1;
    if (!SPECDISP_WaterfallPixelToBin(&UConfig.Display[0], first, w, h, x, y, nullptr, &section, &perPixel, &bin)) {
        return false;
    }
    const T_SPECTRUM* spectrum = GraphSpectrumOf(section);
    if (spectrum == nullptr || bin < 0) return false;
    const int32_t half = std::max(1, static_cast<int32_t>(4.0 * perPixel));
    double peakAmpl = 0.0, peakFreq = 0.0;
    const int32_t peak = CLI_FindSpectrumPeak(spectrum, bin - half, bin + half, &peakAmpl, &peakFreq);
    const int32_t unit = UConfig.Analyser[0].Channel[std::clamp(section, 0, 3)].PhysicalUnit;
    double freq = pointerFreq, ampl = pointerAmpl;
    if (point.Area == APP_AREA_WATERFALL || UConfig.PeakDetCursor != 0) {
        ampl = peakAmpl;
        freq = peakFreq + CLI_GetFreqOffset(0, section);
        if (UConfig.Display[0].SpectrumActive == 0) DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH] = 1;
    } else if ((UConfig.ReadCursorOpts & CFG_CURSOR_AMPLITUDE_FROM_MOUSE) == 0) {
        const double magnitude = GetSpectrumBinMagnitude(spectrum, peak >= 0 ? peak : bin);
        ampl = UTL_ConvertUnits(magnitude, spectrum->iScaleUnit, unit);
    }
    if (which == 1 || which == 2) {
        T_READOUT_CURSOR& c = ReadoutCursors[which - 1];
        c.Freq = freq;
        c.Ampl = ampl;
        c.Time = spectrum->dblUnixTime;
        MainFormDisplay.Cursors[which - 1] = {ampl, freq, spectrum->dblUnixTime};
    }
    if (PointerView.CursorBoxMode == 1) WriteTexts(form, section, spectrum, bin, freq, ampl, unit);
    DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH] = 1;
    Changed(form);
    return true;
}

void UpdateReadoutCursor(T_MainWindow& form, int which)
{
    UpdateReadoutCursor(form, which, PointerView.LastPoint);
}

void CountDownCursorReadout(T_MainWindow& /*form*/)
{
    if (PointerView.ReadoutCountdownMs > 0) {
        PointerView.ReadoutCountdownMs = std::max(0, PointerView.ReadoutCountdownMs - APP_TIMER_INTERVAL_MS);
    }
}

void ApplyCursorTextColours(T_MainWindow& form)
{
    T_PointerView& v = PointerView;
    v.MovingTextColour = UConfig.Display[0].CursorTextColor;
    v.MovingTextBackground = UConfig.Display[0].CursorBkgndColor;
    v.MovingTextOpaque = (UConfig.ReadCursorOpts & CFG_CURSOR_OPAQUE_TEXT) != 0;
    Changed(form);
}

T_CursorPopupState PopupCursorPopup(const T_MainWindow& form)
{
    const T_UConfig& d = UConfig;
    T_CursorPopupState s{};
    s.Off = d.ReadCursorMode == CFG_CURSOR_OFF;
    s.Simple = d.ReadCursorMode == CFG_CURSOR_TWO_INDEPENDENT;
    s.Delta = d.ReadCursorMode == CFG_CURSOR_DELTA;
    s.PeakDetecting = d.PeakDetCursor != 0;
    s.NoAmplitude = (d.ReadCursorOpts & CFG_CURSOR_AMPLITUDE_FROM_MOUSE) != 0;
    s.FollowMouse = (d.ReadCursorOpts & CFG_CURSOR_FOLLOWS_MOUSE) != 0;
    s.MovingInfo = (d.ReadCursorOpts & CFG_CURSOR_TEXT_AT_MOUSE) == 0;
    char freq[64];
    std::snprintf(freq, sizeof freq, "%.1f Hz", form.ClickFreq);
    s.Set1Caption = std::string("Set cursor #1 (red) to ") + freq;
    s.Set2Caption = std::string("Set cursor #2 (green) to ") + freq;
    return s;
}

void MI_Crs_SimpleClick(T_MainWindow&) { UConfig.ReadCursorMode = CFG_CURSOR_TWO_INDEPENDENT; }
void MI_Crs_DeltaClick(T_MainWindow&) { UConfig.ReadCursorMode = CFG_CURSOR_DELTA; }
void MI_Crs_OffClick(T_MainWindow&) { UConfig.ReadCursorMode = CFG_CURSOR_OFF; }
void MI_Crs_PkDetClick(T_MainWindow&) { UConfig.PeakDetCursor = UConfig.PeakDetCursor != 0 ? 0 : 1; }
void MI_Crs_NoAmplMeasClick(T_MainWindow&) { UConfig.ReadCursorOpts ^= CFG_CURSOR_AMPLITUDE_FROM_MOUSE; }
void MI_CrsFollowMouseClick(T_MainWindow&) { UConfig.ReadCursorOpts ^= CFG_CURSOR_FOLLOWS_MOUSE; }
void MI_Crs_MovingInfoClick(T_MainWindow&) { UConfig.ReadCursorOpts ^= CFG_CURSOR_TEXT_AT_MOUSE; }

void MI_Crs_Set1Click(T_MainWindow& form)
{
    UConfig.ReadCursorOpts &= ~CFG_CURSOR_FOLLOWS_MOUSE;
    T_READOUT_CURSOR& c = ReadoutCursors[0];
    c.FixedFreq = c.Freq = form.ClickFreq;
    c.Ampl = PointerView.ClickAmpl;
    MainFormDisplay.Cursors[0].Frequency = c.Freq;
    MainFormDisplay.Cursors[0].Amplitude = c.Ampl;
}

void MI_EditCursorExpressionClick(T_MainWindow& /*form*/)
{
    char text[sizeof UConfig.UserCursorExpr1];
    std::snprintf(text, sizeof text, "%s", UConfig.UserCursorExpr1);
    if (STREDIT_EditString("Edit cursor display macro", "(enter a string expression here)", text, sizeof text, 0) == 0) return;
    std::snprintf(UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1, "%s", text);
}

void PWMenu_FixCrs1Click(T_MainWindow& form)
{
    ReadoutCursors[0].Flags |= APP_CURSOR_FIXED;
    ReadoutCursors[0].FixedFreq = form.ClickFreq;
}

void PWMenu_UnlockCrsClick(T_MainWindow& /*form*/)
{
    ReadoutCursors[0].Flags &= ~APP_CURSOR_FIXED;
}

void MI_Crs_Set2Click(T_MainWindow& form)
{
    T_READOUT_CURSOR& c = ReadoutCursors[1];
    c.FixedFreq = c.Freq = form.ClickFreq;
    c.Ampl = PointerView.ClickAmpl;
    MainFormDisplay.Cursors[1].Frequency = c.Freq;
    MainFormDisplay.Cursors[1].Amplitude = c.Ampl;
}
