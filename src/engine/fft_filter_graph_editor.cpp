// The mouse editor of the FFT filter's response graph.
#include "engine/fft_filter_graph_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dsp/dsp_maths.h"
#include "engine/fft_filter_graph.h"
#include "config/user_config.h"
#include "engine/fft_filter_hooks.h"
#include "engine/fft_filter_setup.h"
#include "engine/node_rates.h"

namespace {

// Turns mouse events on the response graph into edits of the response curve, the limiter
// threshold, the frequency shift or the visible range. HandleMouse converts the position to a
// frequency, a curve index and a level, then hands it to CurveEvent or ZoomFrameEvent by target,
// and commits when a curve or the shift changed. The last point and the Drawing flag link the
// events of one stroke, while FftGraphDrag carries the rubber band to the painter. Zooming and
// scrolling work on the visible range in the window's settings, and smoothing starts from a backup
// of the edited curve.
constexpr int32_t kShowPassband = CFG_FFTF_SHOW_PASSBAND;
constexpr int kMaxIndex = FFTFILT_MAX_RESPONSE_POINTS - 1;

bool ValidIndex(int k)
{
    return k == 0 || k == 1;
}

T_FftFilterConfig& SettingsOf(int k)
{
    return UConfig.FftFilters.Filter[k];
}

// Out-of-range values and NaN give 0, unlike the painter's version, which saturates.
int Truncate(double v)
{
    if (!(std::fabs(v) < 2147483647.0)) return 0;
    return static_cast<int>(v);
}

// The curve a target edits, or null.
float* CurveOf(int k, int target)
{
    if (target == FFTGE_TARGET_RESPONSE) return FftFilterResponses[k].ResponseRe;
    if (target == FFTGE_TARGET_LIMITER) return FftFilterResponses[k].LimiterThrsh;
    return nullptr;
}

double Level(double fraction, double lmin, double lmax)
{
    return lmin + (lmax - lmin) * fraction;
}

// The value of a point at a height fraction: linear in lin mode, linear in dB in log mode.
float PointValue(double fraction, bool logScale, double lmin, double lmax)
{
    if (!logScale) return static_cast<float>(fraction);
    // The inverse of the painter's amplitude scale: a fraction of 0.8 in a range of -100 to 0 dB
    // is -20 dB, stored as 0.1.
    return static_cast<float>(std::pow(10.0, Level(fraction, lmin, lmax) / 20.0));
}

std::string Readout(double hz, double fraction, double level, bool logScale)
{
    char text[128];
    int n;
    if (FFTFILT_ScaleShowsRadioFrequency()) {
        const double rf = SOUND_GetRadioFrequency();
        n = std::snprintf(text, sizeof text, "%.0f  Hz(RF), ", std::trunc(rf) + Truncate(hz));
    } else {
        n = std::snprintf(text, sizeof text, "%d  Hz , ", Truncate(hz));
    }
    // n is the write position for the second half, so an error or a cut-off first half must not
    // get past here.
    if (n < 0 || n >= static_cast<int>(sizeof text)) return {};
    if (logScale) {
        std::snprintf(text + n, sizeof text - n, "%.1f dB", level);
    } else {
        std::snprintf(text + n, sizeof text - n, "%.2f x", fraction);
    }
    return text;
}

}  // namespace

CFftGraphEditor::CFftGraphEditor() : Backup(FFTFILT_MAX_RESPONSE_POINTS, 0.0f) {}

// An I/Q filter spans both sides of zero, for example -24000 to 24000 Hz at a rate of 48000; other
// filters start at 0. An invalid k is treated as a filter without I/Q.
void CFftGraphEditor::Band(int k, double* low, double* high)
{
    const double rate = FFTFILT_InputRate();
    const int32_t options = ValidIndex(k) ? SettingsOf(k).FftFilterOptions : 0;
    *high = rate / 2.0;
    *low = (options & (CFG_FFTF_IQ_INPUT | CFG_FFTF_IQ_OUTPUT)) != 0 ? -rate / 2.0 : 0.0;
}

// Returns 1 when something was set. Only a custom filter stores the value at the index; for a
// designed one both are ignored and hz becomes the centre or cut-off.
int CFftGraphEditor::SetCurvePoint(int k, int target, int index, float value, double hz)
{
    if (!ValidIndex(k) || index < 0 || index > kMaxIndex) return 0;
    T_FftFilterResponse& r = FftFilterResponses[k];
    if (target == FFTGE_TARGET_RESPONSE) {
        T_FftFilterConfig& s = SettingsOf(k);
        if (s.FftFilterType == CFG_FFTF_TYPE_CUSTOM) {
            r.ResponseRe[index] = value;
        } else {
            // A designed filter follows the click with its centre or cut-off; the apply step
            // designs the curve again. The setting follows too, so that the next reading of the
            // controls does not undo the click.
            r.CenterFreq = hz;
            s.FftFilterFC = hz;
        }
        return 1;
    }
    if (target == FFTGE_TARGET_LIMITER) {
        r.LimiterThrsh[index] = value;
        return 1;
    }
    return 0;
}

// Fills each index between the previous mouse point and this one, because a fast mouse skips
// points and would leave gaps. From index 10 at 0.2 to index 14 at 0.6 the fractions are 0.2, 0.3,
// 0.4, 0.5 and 0.6. Interpolating the fraction rather than the value gives straight lines on
// screen in log mode too.
void CFftGraphEditor::SetPointRange(int k, int target, int index, double fraction, bool logScale, double lmin,
                                    double lmax)
{
    // The lower index first, so that a stroke drawn either way sets the very same values.
    int i0 = LastIndex, i1 = index;
    double f0 = LastFraction, f1 = fraction;
    if (i1 < i0) {
        std::swap(i0, i1);
        std::swap(f0, f1);
    }
    for (int i = i0; i <= i1; ++i) {
        // When both points share one index the newer fraction wins, and the division by zero is
        // avoided.
        const double f = i1 > i0 ? f0 + (f1 - f0) * static_cast<double>(i - i0) / static_cast<double>(i1 - i0) : f1;
        SetCurvePoint(k, target, i, PointValue(f, logScale, lmin, lmax), MouseFreq);
    }
}

// Returns true only when curve values or the filter's centre were set, which makes HandleMouse
// commit. In points mode each move writes; in polygon mode moves only stretch the rubber line and
// a click writes the segment.
bool CFftGraphEditor::CurveEvent(int k, int target, const T_FftGraphMouse& m, int index, double fraction,
                                 bool logScale, T_FftGraphEditResult* result)
{
    const T_FftFilterConfig& s = SettingsOf(k);
    const double lmin = s.GraphMinLevel, lmax = s.GraphMaxLevel;
    bool changed = false;
    if (Mode == FFTGE_MODE_POINTS) {
        // Removes a rubber band left over from another mode.
        if (FftGraphDrag.State != FFTGE_BAND_NONE) {
            FftGraphDrag.State = FFTGE_BAND_NONE;
            result->Redraw = true;
        }
        if (m.Event == FFTGE_MOUSE_DOWN) {
            Drawing = true;
            Moved = false;
            LastIndex = index;
            LastFraction = fraction;
            changed = SetCurvePoint(k, target, index, PointValue(fraction, logScale, lmin, lmax), MouseFreq) != 0;
        } else if (m.Event == FFTGE_MOUSE_MOVE && Drawing) {
            Moved = true;
            SetPointRange(k, target, index, fraction, logScale, lmin, lmax);
            LastIndex = index;
            LastFraction = fraction;
            changed = true;
        } else if (m.Event == FFTGE_MOUSE_UP) {
            Drawing = false;
        }
    } else if (Mode == FFTGE_MODE_POLYGON) {
        if (m.Right) Drawing = false;  // the right button ends the polygon
        // The first click only fixes the starting corner; there is no segment to write yet.
        if (m.Event == FFTGE_MOUSE_DOWN && !Drawing) {
            Drawing = true;
            FftGraphDrag.State = FFTGE_BAND_NONE;
            FftGraphDrag.F1 = MouseFreq;
            FftGraphDrag.L1 = MouseLevel;
            result->Redraw = true;
        } else if (m.Event == FFTGE_MOUSE_DOWN) {
            // Needs the previous corner, so it must run before the Last values are replaced below.
            SetPointRange(k, target, index, fraction, logScale, lmin, lmax);
            FftGraphDrag = {FFTGE_BAND_SEGMENT, LastFreq, LastLevel, MouseFreq, MouseLevel};
            result->Redraw = true;
            changed = true;
        } else if (m.Event == FFTGE_MOUSE_MOVE && Drawing) {
            FftGraphDrag = {FFTGE_BAND_SEGMENT, LastFreq, LastLevel, MouseFreq, MouseLevel};
            result->Redraw = true;
            // Nothing was written, and the Last values keep the previous corner as the anchor of
            // the line.
            return false;
        }
        if (m.Event == FFTGE_MOUSE_DOWN) {
            LastIndex = index;
            LastFraction = fraction;
            LastFreq = MouseFreq;
            LastLevel = MouseLevel;
        }
    }
    return changed;
}

// Changes no curve, so it returns false and reports through the result's flags. The frame takes
// effect on release, and only if the mouse moved, so a plain click leaves the view alone.
bool CFftGraphEditor::ZoomFrameEvent(int k, const T_FftGraphMouse& m, T_FftGraphEditResult* result)
{
    T_FftFilterConfig& s = SettingsOf(k);
    if (m.Event == FFTGE_MOUSE_DOWN) {
        FftGraphDrag.F1 = MouseFreq;
        FftGraphDrag.L1 = MouseLevel;
        Drawing = true;
        Moved = false;
    } else if (m.Event == FFTGE_MOUSE_MOVE && Drawing) {
        Moved = true;
        FftGraphDrag.F2 = MouseFreq;
        FftGraphDrag.L2 = MouseLevel;
        FftGraphDrag.State = FFTGE_BAND_FRAME;
        result->Redraw = true;
    } else if (m.Event == FFTGE_MOUSE_UP && Drawing) {
        FftGraphDrag.F2 = MouseFreq;
        FftGraphDrag.L2 = MouseLevel;
        FftGraphDrag.State = FFTGE_BAND_NONE;
        Drawing = false;
        result->Redraw = true;
        if (Moved) {
            const T_FftGraphWindowSettings w = FFTFILT_GraphWindowSettings();
            // A frame without width keeps the old frequency range, since an empty one would stop
            // HandleMouse and the painter; the levels are treated alike below.
            if (FftGraphDrag.F1 != FftGraphDrag.F2) {
                *w.Fmin = std::min(FftGraphDrag.F1, FftGraphDrag.F2);
                *w.Fmax = std::max(FftGraphDrag.F1, FftGraphDrag.F2);
            }
            if (FftGraphDrag.L1 != FftGraphDrag.L2) {
                s.GraphMinLevel = std::min(FftGraphDrag.L1, FftGraphDrag.L2);
                s.GraphMaxLevel = std::max(FftGraphDrag.L1, FftGraphDrag.L2);
                result->LevelsChanged = true;
            }
            double low, high;
            Band(k, &low, &high);
            // The mouse frequency is not limited to the image, so a drag past its edge can leave
            // the filter's band.
            if (*w.Fmin < low) *w.Fmin = low;
            if (*w.Fmax > high) *w.Fmax = high;
        }
    }
    return false;
}

// Valid stays false when the index, the ranges or the image size cannot be used, and nothing is
// edited then.
T_FftGraphEditResult CFftGraphEditor::HandleMouse(int k, int target, const T_FftGraphMouse& m,
                                                   const T_FftGraphImage& image)
{
    T_FftGraphEditResult result;
    if (!ValidIndex(k)) return result;
    const T_FftFilterConfig& s = SettingsOf(k);
    const T_FftGraphWindowSettings w = FFTFILT_GraphWindowSettings();
    const double fmin = *w.Fmin, fmax = *w.Fmax;
    // Written as negated comparisons so that NaN limits are rejected too.
    if (!(s.GraphMinLevel < s.GraphMaxLevel) || !(fmax > fmin)) return result;
    *w.EditSel = target;
    const T_FftFilterResponse& r = FftFilterResponses[k];
    const int plotWidth = image.Width;
    const int plotHeight = image.Height - image.Margin;
    const double rate = FFTFILT_InputRate();
    const double pixelsPerHz = plotWidth / (fmax - fmin);
    const double hzPerPoint = r.FftSize > 0 ? rate / r.FftSize : 0.0;
    if (plotWidth <= 10 || plotHeight <= 10 || r.NumPoints <= 1 || !(pixelsPerHz > 0.0) || !(hzPerPoint > 0.0)) {
        return result;
    }
    result.Valid = true;
    double low, high;
    Band(k, &low, &high);
    const double offset = low;  // -rate/2 for I/Q filters, else 0
    // The inverse of FFTFILT_FreqToX, using the size of the image passed in rather than the shared
    // graph state.
    MouseFreq = m.X / pixelsPerHz + fmin;
    // Index 0 lies at the low end of the band. For an I/Q filter at 48000 Hz with 4096 points the
    // spacing is 11.71875 Hz, so a click at 0 Hz gives 24000 / 11.71875 = 2048.
    const int index = std::clamp(Truncate((MouseFreq - offset) / hzPerPoint), 0, kMaxIndex);
    // A drag below the plot or beyond the image stays on the plot's bottom or top line.
    const double fraction = std::clamp(static_cast<double>(plotHeight - m.Y) / plotHeight, 0.0, 1.0);
    MouseLevel = Level(fraction, s.GraphMinLevel, s.GraphMaxLevel);
    const bool logScale = *w.LogScale != 0;
    result.Readout = Readout(MouseFreq, fraction, MouseLevel, logScale);

    bool changed = false;
    switch (target) {
        case FFTGE_TARGET_RESPONSE:
        case FFTGE_TARGET_LIMITER:
            changed = CurveEvent(k, target, m, index, fraction, logScale, &result);
            break;
        case FFTGE_TARGET_SHIFT:
            if (m.Event == FFTGE_MOUSE_DOWN || (m.Event == FFTGE_MOUSE_MOVE && m.Left)) {
                // Setting and response record change together, so the commit below and the painter
                // see the same shift.
                SettingsOf(k).FftFreqShift = MouseFreq;
                FftFilterResponses[k].FreqShift = MouseFreq;
                changed = true;
            }
            break;
        case FFTGE_TARGET_ZOOM_FRAME:
            ZoomFrameEvent(k, m, &result);
            break;
        default:
            break;
    }
    if (changed) {
        // Once per event, after the whole stroke segment is written, because the commit applies
        // the filter settings again.
        FFTFILT_CommitGraphEdit(k);
        result.Changed = true;
        result.Redraw = true;
    }
    return result;
}

// Positive steps narrow the view and negative ones widen it: 1 halves the span, 2 leaves a third,
// -1 doubles it and 0 keeps it. A centre outside the band, or exactly at its low end, is replaced
// by the middle of the view.
void CFftGraphEditor::ZoomGraph(int k, double centre, int steps)
{
    const T_FftGraphWindowSettings w = FFTFILT_GraphWindowSettings();
    double& fmin = *w.Fmin;
    double& fmax = *w.Fmax;
    double low, high;
    Band(k, &low, &high);
    if (fmin < low) fmin = low;
    if (!(fmax > fmin) || fmax > high) fmax = high;
    if (centre <= low || centre > high) centre = (fmin + fmax) / 2.0;
    const double span = fmax - fmin;
    const double newSpan = steps < 0 ? span * (1 - steps) : span / (steps + 1);
    fmin = centre - newSpan / 2.0;
    fmax = centre + newSpan / 2.0;
    // A view past the band's edge is slid back rather than cut, so it keeps its span: -1000 to
    // 3000 becomes 0 to 4000 in a band starting at 0.
    if (fmin < low) {
        fmin = low;
        fmax = fmin + newSpan;
    }
    if (fmax > high) {
        fmax = high;
        fmin = fmax - newSpan;
    }
    // Matters when the new span is wider than the band, where sliding cannot fit it; the view then
    // becomes the whole band.
    fmin = std::clamp(fmin, low, high);
    fmax = std::clamp(fmax, low, high);
}

T_FftZoomButtons CFftGraphEditor::ZoomButtons(int k, int imageWidth) const
{
    const T_FftGraphWindowSettings w = FFTFILT_GraphWindowSettings();
    double low, high;
    Band(k, &low, &high);
    const int size = ValidIndex(k) ? FftFilterResponses[k].FftSize : 0;
    // Zooming in stops where one FFT bin is 4 pixels wide.
    const double scale = size > 0 ? static_cast<double>(imageWidth) / size : imageWidth;
    T_FftZoomButtons b;
    // At 48000 Hz with 4096 points and 800 pixels the limit is 0.5 * 24000 * 800 / 4096 = 2343.75
    // Hz, which is 200 bins of 4 pixels each.
    b.ZoomIn = *w.Fmax - *w.Fmin > 0.5 * high * scale;
    // The 1 Hz of slack keeps rounding differences from enabling a button at the band's edge.
    b.ZoomOut = low + 1.0 < *w.Fmin || high - 1.0 > *w.Fmax;
    b.ScrollLeft = low + 1.0 < *w.Fmin;
    b.ScrollRight = high - 1.0 > *w.Fmax;
    return b;
}

// Gives the centre of a view moved by a quarter of its span, held so that the view stays inside
// the band: 4000 to 8000 Hz scrolled left gives 5000. The view itself is not moved.
double CFftGraphEditor::ScrollCentre(int k, bool left) const
{
    const T_FftGraphWindowSettings w = FFTFILT_GraphWindowSettings();
    double low, high;
    Band(k, &low, &high);
    const double half = (*w.Fmax - *w.Fmin) / 2.0;
    const double middle = (*w.Fmin + *w.Fmax) / 2.0;
    if (left) return std::max(middle - half / 2.0, low + half);
    return std::min(middle + half / 2.0, high - half);
}

// Only ever widens: -60 to 20 dB becomes -100 to 20. The defaults are -100 to 0 dB in log mode and
// 0 to 1 in linear mode.
void CFftGraphEditor::WidenLevels(int k)
{
    if (!ValidIndex(k)) return;
    T_FftFilterConfig& s = SettingsOf(k);
    const bool logScale = *FFTFILT_GraphWindowSettings().LogScale != 0;
    s.GraphMinLevel = std::min(s.GraphMinLevel, logScale ? -100.0 : 0.0);
    s.GraphMaxLevel = std::max(s.GraphMaxLevel, logScale ? 0.0 : 1.0);
}

void CFftGraphEditor::SetEditMode(int mode)
{
    Mode = mode;
    // Ends a stroke in progress, so the new mode does not connect to a point of the old one.
    Drawing = false;
}

void CFftGraphEditor::StopDrawing()
{
    Drawing = false;
    FftGraphDrag.State = FFTGE_BAND_NONE;
}

// Copies the full array rather than the points in use. Without a curve for the target, the
// previous backup stays.
void CFftGraphEditor::BackupEditCurve(int k, int target)
{
    if (!ValidIndex(k)) return;
    const float* curve = CurveOf(k, target);
    if (curve == nullptr) return;
    std::copy(curve, curve + FFTFILT_MAX_RESPONSE_POINTS, Backup.begin());
    BackupTarget = target;
}

// Works only in smooth mode. It reads the backup and writes the live curve, so repeated calls with
// other settings do not smooth an already smoothed curve. The result is not committed here.
bool CFftGraphEditor::ApplySmoothing(int k, int target, double g1, double g2)
{
    if (!ValidIndex(k) || Mode != FFTGE_MODE_SMOOTH) return false;
    float* curve = CurveOf(k, target);
    if (curve == nullptr) return false;
    if (BackupTarget != target) BackupEditCurve(k, target);
    const int last = std::min(SettingsOf(k).FilterFftSize, FFTFILT_MAX_RESPONSE_POINTS) - 1;
    // The settings are squared, which gives finer control at the low end: 0.5 becomes a cutoff of
    // 0.25.
    return FFTFILT_SmoothCurve(Backup.data(), curve, 0, last, g1 * g1, g2 * g2) != 0;
}

// Makes an edit take effect. With shared settings the whole record is copied to the other filter,
// and both are applied.
void FFTFILT_CommitGraphEdit(int k)
{
    if (!ValidIndex(k)) return;
    T_FftFilterResponse& r = FftFilterResponses[k];
    // Counted before the copy, so both records carry the same count.
    ++r.ChangeCount;
    const bool same = SettingsOf(0).FftSame4All != 0;
    if (same) std::memcpy(&FftFilterResponses[1 - k], &r, sizeof r);
    FFTFILT_ApplyFilterSettings(k);
    if (same) FFTFILT_ApplyFilterSettings(1 - k);
    if ((SettingsOf(0).FftFilterOptions & kShowPassband) != 0 && FFTFILT_Hooks.RedrawFrequencyScale != nullptr) {
        FFTFILT_Hooks.RedrawFrequencyScale();
    }
}

// Converts the three curves in place, so that an index keeps meaning the same frequency in each.
// Counts outside the arrays' size, or equal ones, leave them untouched.
void FFTFILT_ResampleResponseCurves(T_FftFilterResponse* response, int oldCount, int newCount)
{
    if (response == nullptr || oldCount < 1 || newCount < 1 || oldCount > FFTFILT_MAX_RESPONSE_POINTS ||
        newCount > FFTFILT_MAX_RESPONSE_POINTS || oldCount == newCount) {
        return;
    }
    for (float* curve : {response->ResponseRe, response->ResponseIm, response->LimiterThrsh}) {
        DSP_ResampleLinear(curve, oldCount, newCount);
    }
}
