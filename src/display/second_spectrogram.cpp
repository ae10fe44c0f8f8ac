// The second spectrogram's lines, scales, FFT upkeep and frequency buttons.
#include "display/second_spectrogram.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "analysis/analyser.h"
#include "analysis/analysis_scheduler.h"
#include "config/analyser_settings.h"
#include "config/data_folders.h"
#include "config/display_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "analysis/analyser_queries.h"
#include "display/display_layout.h"
#include "display/frequency_range.h"
#include "display/palettes.h"
#include "display/waterfall_painter.h"
#include "dsp/time_base.h"
#include "engine/tap_points.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_scale.h"
#include "util/crc16.h"
#include "util/palette_files.h"
#include "util/str_lib.h"

namespace {

T_DisplayConfig& Display()
{
    return UConfig.Display[SCNDGRAM_DISPLAY];
}

T_DisplayChannelConfig& Section0()
{
    return Display().Section[0];
}

bool LoadUserPalette(const std::string& path)
{
    T_LogPalette loaded{};
    if (!GRAF_LoadPaletteFile(path.c_str(), &loaded)) return false;
    SpecDispUserPalettes[SCNDGRAM_DISPLAY * CFG_NUM_DISPLAY_SECTIONS] = loaded;
    return true;
}

// A palette never loaded is all black: every line would paint black on black.
bool IsBlankPalette(const T_LogPalette& palette)
{
    for (const T_PaletteEntry& e : palette.palPalEntry) {
        if (e.peRed != 0 || e.peGreen != 0 || e.peBlue != 0) return false;
    }
    return true;
}

// The settings' palette file; when it cannot be read and nothing was loaded before, the
// built-in ramp, so that the lines show what was analysed.
void LoadSettingsPalette()
{
    T_LogPalette& user = SpecDispUserPalettes[SCNDGRAM_DISPLAY * CFG_NUM_DISPLAY_SECTIONS];
    const char* name = Section0().WaterColorPalette;
    const bool loaded = name[0] != '\0' && LoadUserPalette(CFG_ResolvePaletteFile(name));
    if (!loaded && IsBlankPalette(user)) SPECDISP_GetDefaultPalette(&user);
    SPECDISP_ApplyContrastBrightness(SCNDGRAM_DISPLAY, 0);
}

// The line's place in the plot area: where the lw rows or columns of the newest line go.
QRect LineTarget(const T_SecondSpectrogram& s, int32_t lw)
{
    const T_DisplayConfig& d = Display();
    const T_PlotRect& a = s.PlotArea;
    const bool scrolling = d.WaterScrollEnabled != 0;
    if (d.SpectrumOrient != 0) {
        int32_t x = scrolling ? a.right : std::max(a.right - s.LineCounter * lw, a.left);
        const int32_t left = std::max(x - lw + 1, a.left);
        x = std::max(x, left);
        return QRect(left, a.top, x - left + 1, a.bottom - a.top + 1);
    }
    int32_t top = scrolling ? a.top : std::max(a.bottom - s.LineCounter * lw, a.top);
    top = std::max(std::min(top, a.bottom - lw + 1), a.top);
    return QRect(a.left, top, a.right - a.left + 1, std::min(lw, a.bottom - top + 1));
}

void PaintLine(T_SecondSpectrogram* s, TBitmap* bitmap, const T_SpectrumLine& line)
{
    T_DisplayConfig& d = Display();
    const int32_t lw = std::clamp(d.WaterLineWidth, 1, 2);  // what the painter allows
    if (d.WaterScrollEnabled != 0) {
        const uint32_t background = static_cast<uint32_t>(d.SpectrumBgColor);
        if (d.SpectrumOrient != 0) {
            PLOT_ScrollRectLeft(bitmap, &s->PlotArea, lw, background);
        } else {
            PLOT_ScrollRectUp(bitmap, &s->PlotArea, lw, background);
        }
    }
    const QRect target = LineTarget(*s, lw);
    const int depth = SPECDISP_BitmapDepth(&bitmap->Image);
    QImage strip(target.size(), SPECDISP_FormatOfDepth(depth));
    if (!strip.isNull()) {
        if (strip.format() == QImage::Format_Indexed8) {
            const T_LogPalette* palette = SPECDISP_GetPalette(SCNDGRAM_DISPLAY, 0);
            QList<QRgb> table;
            for (const T_PaletteEntry& e : palette->palPalEntry) table.append(qRgb(e.peRed, e.peGreen, e.peBlue));
            strip.setColorTable(table);
        }
        SPECDISP_DrawWaterfallLine(SCNDGRAM_DISPLAY, &d, &strip, 0, line.Spectra, 1, nullptr);
        QPainter painter(&bitmap->Image);
        painter.drawImage(target.topLeft(), strip);
    }
    ++s->LinesDrawn;
    const T_PlotScale& rightScale = s->Scales[SCNDGRAM_RIGHT_SCALE];
    ++s->LineCounter;
    if (s->LineCounter >= rightScale.iPixelEnd - rightScale.iPixelStart) s->LineCounter = 0;
}

void SetScaleTexts(T_PlotScale* scale, const char* caption, const char* format)
{
    STR_SafeStrncpy(scale->szCaption, caption, sizeof scale->szCaption);
    STR_SafeStrncpy(scale->szNumberFormat, format, sizeof scale->szNumberFormat);
}

// -1, 1: half a span lower or higher; 2, -2: zoom in or out.
void MoveOrZoom(int action)
{
    T_DisplayChannelConfig& s = Section0();
    double lo = 0.0;
    double hi = 0.0;
    SPECDISP_GetFrequencyLimits(SCNDGRAM_DISPLAY, 0, &lo, &hi, 1);
    T_FreqRange r{s.FreqMin, s.FreqMax};
    if (action == -1 || action == 1) {
        r = ScrollFreqRange(r, lo, hi, action);
    } else {
        const double binWidth =
            CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[SCNDGRAM_DISPLAY].Channel, 0);
        r = ZoomFreqRange(r, lo, hi, binWidth, action > 0);
    }
    s.FreqMin = r.Min;
    s.FreqMax = r.Max;
}

// The lines kept for a window whose timer is late: beyond them the oldest are dropped and count
// as the reader's gaps (a timer that keeps up takes about one line a tick).
constexpr size_t kMaxPendingLines = 64;

T_SecondSpectrogram* g_shownState = nullptr;

// Every line of the second analyser is kept for the shown window until its timer paints it.
void KeepPublishedLine(int analyser)
{
    if (analyser != SCNDGRAM_DISPLAY || g_shownState == nullptr) return;
    std::shared_ptr<const T_SpectrumLine> line;
    if (!SPECFEED_Pull(&g_shownState->Reader, &line)) return;
    std::deque<std::shared_ptr<const T_SpectrumLine>>& pending = g_shownState->Pending;
    pending.push_back(std::move(line));
    while (pending.size() > kMaxPendingLines) {
        pending.pop_front();
        ++g_shownState->Reader.Gaps;
    }
}

const bool g_lineStepRegistered = (SPECFEED_AddConsumer(KeepPublishedLine, 30), true);

// A line can be painted: the ring has a status, the line width is at least 1 and the plot area
// is not empty. A line interval below the shortest becomes the shortest.
bool LineDrawable(const T_SecondSpectrogram* state)
{
    T_DisplayConfig& d = Display();
    T_BigBuf* ring = ANALYSER_Get(SCNDGRAM_DISPLAY).Ring(0);
    T_BigBufStatus status{};
    const T_PlotRect& area = state->PlotArea;
    if (ring == nullptr || BIGBUF_GetStatus(ring, &status) == 0 || d.WaterLineWidth < 1 ||
        area.right <= area.left || area.bottom <= area.top) {
        return false;
    }
    if (d.WaterScrollInterval < SCNDGRAM_MIN_LINE_INTERVAL) d.WaterScrollInterval = SCNDGRAM_MIN_LINE_INTERVAL;
    return true;
}

// The oldest kept line, else the feed's newest one that the reader has not taken.
bool TakeLine(T_SecondSpectrogram* state, std::shared_ptr<const T_SpectrumLine>* line)
{
    if (state->Pending.empty()) return SPECFEED_Pull(&state->Reader, line);
    *line = std::move(state->Pending.front());
    state->Pending.pop_front();
    return true;
}

}  // namespace

void SCNDGRAM_SetShownState(T_SecondSpectrogram* state)
{
    g_shownState = state;
}

void SCNDGRAM_ForgetState(const T_SecondSpectrogram* state)
{
    if (g_shownState == state) g_shownState = nullptr;
}

bool SCNDGRAM_ServeAnalyser(int64_t now, int64_t counterFrequency)
{
    T_SecondSpectrogram* state = g_shownState;
    if (state == nullptr || Display().SpectrumActive < 1 || !LineDrawable(state)) return false;
    if (SCNDGRAM_SettingsChecksum() != state->AnalyserChecksum) {
        SCNDGRAM_PrepareFft();
        // Taken after the preparation, which may limit the FFT length in the settings.
        state->AnalyserChecksum = SCNDGRAM_SettingsChecksum();
    }
    return ANALYSIS_ServeAnalyser(ANALYSER_Get(SCNDGRAM_DISPLAY), now, counterFrequency, TIM_GetCurrentUnixTime());
}

int32_t SCNDGRAM_SettingsChecksum()
{
    return UTL_CRC16(&UConfig.Analyser[SCNDGRAM_DISPLAY], sizeof(T_AnalyserConfig)) +
           UTL_CRC16(&UConfig.Display[SCNDGRAM_DISPLAY], sizeof(T_DisplayConfig));
}

bool SCNDGRAM_PrepareFft()
{
    T_Analyser& an = ANALYSER_Get(SCNDGRAM_DISPLAY);
    const int paramSet = SPECDISP_GetFftParamSet(SCNDGRAM_DISPLAY, 0);
    T_AnalyserChannelConfig& set = UConfig.Analyser[SCNDGRAM_DISPLAY].Channel[paramSet];
    if (T_BigBuf* ring = an.Ring(0); ring != nullptr && ring->SampleType.load() != set.ComplexFFT) {
        InitBigBuffers(SOUND_RINGS_SECOND_SPECTROGRAM);
    }
    if (set.ComplexFFT != 0 && set.NrOfSamples > SCNDGRAM_MAX_COMPLEX_FFT) set.NrOfSamples = SCNDGRAM_MAX_COMPLEX_FFT;
    const bool complexInput = set.ComplexFFT != 0;
    // The analyser keeps the FFT by the same rule, so it takes this one as it is.
    const bool complexOutput = SPECDISP_GetPhaseMode(SCNDGRAM_DISPLAY, 0) > 0;
    Cfft*& fft = an.ChannelFft[0];
    if (fft != nullptr &&
        (fft->GetFftLength() != CFFT_LimitedLength(set.NrOfSamples) || fft->IsComplexInput() != complexInput ||
         fft->IsComplexOutput() != complexOutput || fft->GetWindowType() != set.WindowFunc)) {
        delete fft;
        fft = nullptr;
    }
    if (fft != nullptr) return false;
    fft = new Cfft(set.NrOfSamples, complexInput, complexOutput, set.WindowFunc, 2);
    an.RestartAveraging = 1;
    an.ClearLineAverageCounts();
    if (!fft->IsValid()) {  // the analyser tries again at its next FFT
        delete fft;
        fft = nullptr;
        return false;
    }
    return true;
}

void SCNDGRAM_UpdateScales(T_SecondSpectrogram* state, TBitmap* bitmap)
{
    T_DisplayConfig& d = Display();
    if (d.ScaleFontName[0] == '\0') STR_SafeStrncpy(d.ScaleFontName, "Arial", sizeof d.ScaleFontName);
    bitmap->Font = TCanvasFont{};
    bitmap->Font.Name = d.ScaleFontName;
    bitmap->Font.Size = d.ScaleFontSize;
    bitmap->Font.Color = static_cast<uint32_t>(d.WaterLabelTextColor);
    bitmap->Pen.Color = static_cast<uint32_t>(d.WaterLabelTextColor);
    bitmap->BrushColor = static_cast<uint32_t>(d.SpectrumBgColor);
    const int32_t qh = bitmap->TextHeight("Q");
    const int32_t qw = bitmap->TextWidth("Q");
    const int32_t w = bitmap->Width();
    const int32_t h = bitmap->Height();

    T_PlotScale* scales = state->Scales;
    std::memset(scales, 0, sizeof state->Scales);
    T_PlotScale& right = scales[SCNDGRAM_RIGHT_SCALE];
    T_PlotScale& bottom = scales[SCNDGRAM_BOTTOM_SCALE];
    STR_SafeStrncpy(right.szFontName, d.ScaleFontName, sizeof right.szFontName);
    right.iFontSize = d.ScaleFontSize;
    right.iChannel = 1;
    right.iMinTickSpacing = 20;
    bottom = right;

    right.rect = T_PlotRect{w - 3 * qw - qh - 10, 0, w - 1, h - 1};
    right.iPixelStart = right.rect.top + 8;
    right.iPixelEnd = right.rect.bottom - 3 * qh;
    right.iType = PLOT_SCALE_RIGHT_UPPER;
    right.iVisible = 1;
    bottom.rect = T_PlotRect{0, right.iPixelEnd + 1, right.rect.left, h - 1};
    bottom.iType = PLOT_SCALE_BOTTOM_UPPER;
    bottom.iVisible = 1;
    bottom.iPixelStart = bottom.rect.left + 8;
    bottom.iPixelEnd = right.rect.left - 1;

    T_PlotScale& time = d.SpectrumOrient != 0 ? bottom : right;
    T_PlotScale& frequency = d.SpectrumOrient != 0 ? right : bottom;
    const int32_t lw = std::max(d.WaterLineWidth, 1);
    time.dblMin = static_cast<double>(time.iPixelEnd - time.iPixelStart) / lw * d.WaterScrollInterval;
    time.dblMax = 0.0;
    SetScaleTexts(&time, "Time / sec", "##0.#");
    frequency.dblMin = Section0().FreqMin;
    frequency.dblMax = Section0().FreqMax;
    SetScaleTexts(&frequency, "Frequency / Hz", "###0.#");

    scales[SCNDGRAM_TOP_MARGIN].rect = T_PlotRect{bottom.rect.left, 0, bottom.rect.right, right.iPixelStart};
    scales[SCNDGRAM_LEFT_MARGIN].rect = T_PlotRect{0, right.rect.top, bottom.iPixelStart, right.rect.bottom};
    state->PlotArea = T_PlotRect{bottom.iPixelStart, right.iPixelStart, bottom.iPixelEnd, right.iPixelEnd};
    for (int margin : {SCNDGRAM_TOP_MARGIN, SCNDGRAM_LEFT_MARGIN}) {
        PLOT_FillRect(bitmap, &scales[margin].rect, static_cast<uint32_t>(d.SpectrumBgColor));
    }
    PLOT_DrawScale(bitmap, &right, true, nullptr);
    PLOT_DrawScale(bitmap, &bottom, true, nullptr);
}

bool SCNDGRAM_FollowSettings(T_SecondSpectrogram* state, TBitmap* bitmap, int* timerMs)
{
    if (timerMs != nullptr) *timerMs = -1;
    const int32_t sum = SCNDGRAM_SettingsChecksum();
    if (sum == state->Checksum) return false;
    state->Checksum = sum;
    SCNDGRAM_PrepareFft();
    SCNDGRAM_UpdateScales(state, bitmap);
    LoadSettingsPalette();
    const double interval = Display().WaterScrollInterval;
    if (timerMs != nullptr && interval >= 0.0) *timerMs = static_cast<int>(std::min(interval * 1000.0, 1e9));
    // What this step wrote into the settings belongs to the state it has seen.
    state->Checksum = SCNDGRAM_SettingsChecksum();
    return true;
}

int SCNDGRAM_DrawNextLine(T_SecondSpectrogram* state, TBitmap* bitmap, const SCNDGRAM_AnalyserStep& analyse)
{
    if (!LineDrawable(state)) return 0;
    if (analyse) analyse();
    std::shared_ptr<const T_SpectrumLine> line;
    if (!TakeLine(state, &line) || line == nullptr || line->Count < 1 ||
        !IsValidSpectrum(line->Spectra[0])) {
        return 1;  // no new line yet: the analyser waits for samples
    }
    PaintLine(state, bitmap, *line);
    return 1;
}

void SCNDGRAM_ScrollLeft()
{
    MoveOrZoom(-1);
}

void SCNDGRAM_ScrollRight()
{
    MoveOrZoom(1);
}

void SCNDGRAM_ZoomIn()
{
    MoveOrZoom(2);
}

void SCNDGRAM_ZoomOut()
{
    MoveOrZoom(-2);
}

bool SCNDGRAM_SelectPalette(const std::string& caption)
{
    const std::string path = CFG_GetPaletteFilePath(caption);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || !LoadUserPalette(path)) return false;
    T_DisplayChannelConfig& s = Section0();
    std::snprintf(s.WaterColorPalette, sizeof s.WaterColorPalette, "%s", caption.c_str());
    SPECDISP_ApplyContrastBrightness(SCNDGRAM_DISPLAY, 0);
    SPECDISP_ApplyContrastBrightness(SCNDGRAM_DISPLAY, 1);
    return true;
}
